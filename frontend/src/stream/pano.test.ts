import { afterEach, describe, expect, it, vi } from 'vitest';
import { gecenSure, saatDakika, sayiMetni, sureMetni, webAdresi, zamanId } from './bicim';
import { duzenSil, enAzBoyut, konumlariAl, ogeCikar, ogeEkle, yeniDuzen, yenidenAdlandir, type Pano } from './pano';

afterEach(() => vi.useRealTimers());

describe('formatters', () => {
  const simdi = Date.parse('2026-12-16T12:00:00Z');
  it.each([
    ['sayiMetni 12345.5', sayiMetni(12345.5), '12.345,5'],
    ['sayiMetni 1.23456', sayiMetni(1.23456), '1,235'],
    ['sayiMetni of a numeric text', sayiMetni('12'), '—'],
    ['sayiMetni NaN', sayiMetni(NaN), '—'],
    ['gecenSure 3725 s', gecenSure(simdi - 3_725_000, simdi), '1s 2dk'],
    ['gecenSure under a minute', gecenSure(simdi - 30_000, simdi), '0dk'],
    ['gecenSure in the future', gecenSure(simdi + 60_000, simdi), '0dk'],
    ['gecenSure of a date text', gecenSure('2026-12-16T11:50:00Z', simdi), '10dk'],
    ['gecenSure missing', gecenSure(undefined, simdi), '—'],
    ['gecenSure invalid', gecenSure('dün', simdi), '—'],
    ['sureMetni 59', sureMetni(59), '0:00:59'],
    ['sureMetni 3725', sureMetni(3725), '1:02:05'],
    ['sureMetni text', sureMetni('59'), '—'],
    ['saatDakika invalid', saatDakika('olmaz'), ''],
    ['saatDakika empty', saatDakika(''), ''],
  ])('%s', (_ad, gercek, beklenen) => expect(gercek).toBe(beklenen));

  it('saatDakika gives two-digit local hours and minutes', () => {
    const d = new Date(2026, 0, 2, 7, 5);
    expect(saatDakika(d.getTime())).toBe('07:05');
  });

  it.each([
    ['https://kick.com/a', 'https://kick.com/a'],
    ['http://x.test/', 'http://x.test/'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['kick.com/a', null],
  ])('webAdresi(%s)', (adres, beklenen) => expect(webAdresi(adres)).toBe(beklenen));
});

describe('ids from the clock', () => {
  it('do not collide within one millisecond nor with ids in use', () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    const t = (1_700_000_000_000).toString(36);
    const a = zamanId('w_');
    const b = zamanId('w_');
    expect(a).not.toBe(b);
    // An id already in the layout (say, saved from another machine) is skipped.
    const sonraki = (Number.parseInt(b.slice(2), 36) + 1).toString(36);
    const c = zamanId('w_', [`w_${sonraki}`]);
    expect(new Set([a, b, c, `w_${sonraki}`]).size).toBe(4);
    expect(a.startsWith('w_')).toBe(true);
    expect(Number.parseInt(a.slice(2), 36)).toBeGreaterThanOrEqual(Number.parseInt(t, 36));
  });

  it('two widgets added in the same millisecond get different ids', () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    let p = pano();
    p = ogeEkle(ogeEkle(p, 'nabiz', undefined), 'nabiz', undefined);
    const idler = p.duzenler[0].ogeler.map((o) => o.i);
    expect(new Set(idler).size).toBe(idler.length);
  });
});

function pano(): Pano {
  return {
    aktif: 'd1',
    surum: 3,
    duzenler: [
      { id: 'd1', ad: 'Ana', renk: 'yesil', ogeler: [{ i: 's1', tur: 'istatistik', x: 0, y: 0, w: 6, h: 4, kilit: true }] },
      { id: 'd2', ad: 'İkinci', ogeler: [] },
    ],
  };
}

describe('dashboard edits', () => {
  it('keep the fields the service sent on the record, its layouts and items', () => {
    let p = pano();
    p = konumlariAl(p, [{ i: 's1', x: 2, y: 1, w: 6, h: 4 }])!;
    p = ogeEkle(p, 'olaylar', { tur: 'olaylar', ad: 'Olaylar', varW: 0 });
    p = yenidenAdlandir(p, 'Yeni');
    const geri = JSON.parse(JSON.stringify(p));
    expect(geri.surum).toBe(3);
    expect(geri.duzenler[0]).toMatchObject({ id: 'd1', ad: 'Yeni', renk: 'yesil' });
    expect(geri.duzenler[0].ogeler[0]).toEqual({ i: 's1', tur: 'istatistik', x: 2, y: 1, w: 6, h: 4, kilit: true });
    // varW 0 counts as missing.
    expect(geri.duzenler[0].ogeler[1]).toMatchObject({ tur: 'olaylar', x: 0, y: 999, w: 4, h: 6 });
    expect(geri.duzenler[1]).toEqual(pano().duzenler[1]);
  });

  it('a report of the same positions is no edit', () => {
    expect(konumlariAl(pano(), [{ i: 's1', x: 0, y: 0, w: 6, h: 4 }])).toBeNull();
  });

  it('act on the first layout when `aktif` names none', () => {
    const p = { ...pano(), aktif: 'yok' };
    expect(ogeCikar(p, 's1').duzenler[0].ogeler).toEqual([]);
    expect(duzenSil(p).duzenler.map((d) => d.id)).toEqual(['d2']);
  });

  it('new layout: named by count, one full-width figure item, active; none beyond six', () => {
    const p = yeniDuzen(pano());
    expect(p.duzenler).toHaveLength(3);
    const yeni = p.duzenler[2];
    expect(yeni.ad).toBe('Düzen 3');
    expect(yeni.id).toMatch(/^d_[0-9a-z]+$/);
    expect(p.aktif).toBe(yeni.id);
    expect(yeni.ogeler).toEqual([{ i: 's1', tur: 'istatistik', x: 0, y: 0, w: 12, h: 3 }]);
    let alti = p;
    while (alti.duzenler.length < 6) alti = yeniDuzen(alti);
    expect(yeniDuzen(alti)).toBe(alti);
  });

  it('rename keeps 40 characters; delete makes the first remaining layout active', () => {
    expect(yenidenAdlandir(pano(), 'x'.repeat(50)).duzenler[0].ad).toBe('x'.repeat(40));
    expect(yenidenAdlandir(pano(), '').duzenler[0].ad).toBe('');
    const p = { ...pano(), aktif: 'd2' };
    expect(duzenSil(p)).toMatchObject({ aktif: 'd1', duzenler: [{ id: 'd1' }] });
    expect(duzenSil(duzenSil(p))).toEqual(duzenSil(p));
  });

  it('minimum sizes are 3 when the catalogue lacks them', () => {
    expect(enAzBoyut(undefined)).toEqual({ minW: 3, minH: 3 });
    expect(enAzBoyut({ tur: 'x', ad: 'X', minW: 0, minH: 5 })).toEqual({ minW: 3, minH: 5 });
  });
});
