import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Pano } from '../shell/hesapServisi';
import { gecenSure, numberText, sureMetni, webAdresi, zamanId } from './bicim';
import {
  EN_ALT_SATIR,
  EN_FAZLA_OGE,
  duzenSil,
  enAzBoyut,
  konumlariAl,
  ogeCikar,
  ogeEkle,
  panoyuDuzelt,
  readKatalog,
  varsayilanBoyut,
  yeniDuzen,
  yenidenAdlandir,
  type KatalogOgesi,
} from './pano';

afterEach(() => vi.useRealTimers());

describe('formatters', () => {
  const simdi = Date.parse('2026-12-16T12:00:00Z');
  it.each([
    ['numberText 12345.5', numberText(12345.5), '12.345,5'],
    ['numberText 1.23456', numberText(1.23456), '1,235'],
    ['numberText of a numeric text', numberText('12'), '—'],
    ['numberText NaN', numberText(NaN), '—'],
    ['gecenSure 3725 s', gecenSure(simdi - 3_725_000, simdi), '1s 2dk'],
    ['gecenSure under a minute', gecenSure(simdi - 30_000, simdi), '0dk'],
    ['gecenSure in the future', gecenSure(simdi + 60_000, simdi), '0dk'],
    ['gecenSure of a date text', gecenSure('2026-12-16T11:50:00Z', simdi), '10dk'],
    ['gecenSure missing', gecenSure(undefined, simdi), '—'],
    ['gecenSure invalid', gecenSure('dün', simdi), '—'],
    ['sureMetni 59', sureMetni(59), '0:00:59'],
    ['sureMetni 3725', sureMetni(3725), '1:02:05'],
    ['sureMetni text', sureMetni('59'), '—'],
  ])('%s', (_ad, gercek, beklenen) => expect(gercek).toBe(beklenen));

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

describe('a dashboard record from the service', () => {
  const KATALOG: KatalogOgesi[] = [
    { tur: 'istatistik', ad: 'Canlı istatistik', minW: 6, minH: 3, varW: 6, varH: 4 },
    { tur: 'nabiz', ad: 'Sohbet nabzı', minW: 3, minH: 4, varW: 4, varH: 6 },
    { tur: 'gelecek', ad: 'Sonraki sürümün widgetı' },
  ];
  // Kinds this program has; "gelecek" only the catalogue knows.
  const bilinen = (tur: string) => ['istatistik', 'nabiz', 'olaylar'].includes(tur) || KATALOG.some((k) => k.tur === tur);
  const duzelt = (ogeler: unknown) =>
    panoyuDuzelt({ aktif: 'd1', duzenler: [{ id: 'd1', ad: 'Ana', ogeler }] }, KATALOG, bilinen)!.duzenler[0].ogeler;
  const gecerli = { i: 'v', tur: 'olaylar', x: 6, y: 2, w: 6, h: 8, renk: 'mavi' };
  const kirk = Array.from({ length: 40 }, (_, k) => ({ i: `o${k}`, tur: 'olaylar', x: 0, y: k, w: 3, h: 3 }));

  it.each([
    ['huge sizes and positions', { i: 'a', tur: 'nabiz', x: 1e9, y: 1e9, w: 1e9, h: 1e9 }, { x: 0, y: EN_ALT_SATIR, w: 12, h: 64 }],
    ['negative ones', { i: 'a', tur: 'nabiz', x: -1e9, y: -1e9, w: -1e9, h: -1e9 }, { x: 0, y: 0, w: 3, h: 4 }],
    ['1e308 and 1e12', { i: 'a', tur: 'nabiz', x: 1e12, y: 1e308, w: 5, h: 1e308 }, { x: 7, y: EN_ALT_SATIR, w: 5, h: 64 }],
    // Not numbers: the kind's default size, column 0, the last row (compaction lifts it).
    ['numbers as texts', { i: 'a', tur: 'nabiz', x: 'NaN', y: '1e9', w: 'Infinity', h: null }, { x: 0, y: EN_ALT_SATIR, w: 4, h: 6 }],
    ['fractions', { i: 'a', tur: 'nabiz', x: 2.6, y: 3.4, w: 4.5, h: 5.5 }, { x: 3, y: 3, w: 5, h: 6 }],
    ['below the kind\'s minimum, past the right edge', { i: 'a', tur: 'istatistik', x: 10, y: 0, w: 2, h: 1 }, { x: 6, y: 0, w: 6, h: 3 }],
    ['a kind the catalogue lacks: 3 by 3 at least', { i: 'a', tur: 'olaylar', x: 11, y: 0, w: 1, h: 0 }, { x: 9, y: 0, w: 3, h: 3 }],
  ])('%s are brought into the grid', (_ad, oge, beklenen) => {
    expect(duzelt([oge, gecerli])).toEqual([{ i: 'a', tur: oge.tur, ...beklenen }, gecerli]);
  });

  it.each([
    ['unknown kinds', [{ ...gecerli, i: 'a', tur: 'yok' }, { ...gecerli, i: 'b', tur: 42 }, { ...gecerli, i: 'c', tur: '' }, { i: 'd' }]],
    ['items without a text id', [{ ...gecerli, i: 7 }, { ...gecerli, i: '' }, { ...gecerli, i: undefined }]],
    ['what is no item', [null, 'oge', [gecerli], 5]],
  ])('%s are dropped, the rest is kept', (_ad, kotu) => {
    const gelecek = { i: 'g', tur: 'gelecek', x: 0, y: 0, w: 4, h: 6 };
    expect(duzelt([...kotu, gelecek, gecerli])).toEqual([gelecek, gecerli]);
  });

  it('keeps the first of two items with one id, and repeats of a kind', () => {
    const ikinci = { ...gecerli, i: 'w', x: 0 };
    expect(duzelt([gecerli, { ...gecerli, x: 0, renk: 'kirmizi' }, ikinci])).toEqual([gecerli, ikinci]);
  });

  it(`keeps the first ${EN_FAZLA_OGE} items of a layout, and adding stops there`, () => {
    const ogeler = duzelt(kirk);
    expect(ogeler.map((o) => o.i)).toEqual(kirk.slice(0, EN_FAZLA_OGE).map((o) => o.i));
    const p: Pano = { aktif: 'd1', duzenler: [{ id: 'd1', ad: 'Ana', ogeler }] };
    expect(ogeEkle(p, 'nabiz', undefined)).toBe(p);
    expect(ogeEkle(ogeCikar(p, 'o0'), 'nabiz', undefined).duzenler[0].ogeler).toHaveLength(EN_FAZLA_OGE);
  });

  it('keeps six layouts with a text id each, names of 40 characters and every field it did not know', () => {
    const duzenler = [
      { id: 'd1', ad: 'x'.repeat(100), renk: 'yesil', ogeler: [gecerli] },
      { id: 'd1', ad: 'ikinci aynı kimlik', ogeler: [] },
      { ad: 'kimliksiz', ogeler: [] },
      'duzen',
      { id: 'd2', ad: { metin: 'nesne' }, ogeler: 'yok' },
      ...Array.from({ length: 10 }, (_, k) => ({ id: `e${k}`, ad: `E${k}`, ogeler: [] })),
    ];
    const p = panoyuDuzelt({ aktif: 'd2', surum: 3, duzenler }, KATALOG, bilinen)!;
    expect(p).toMatchObject({ aktif: 'd2', surum: 3 });
    expect(p.duzenler.map((d) => d.id)).toEqual(['d1', 'd2', 'e0', 'e1', 'e2', 'e3']);
    expect(p.duzenler[0]).toEqual({ id: 'd1', ad: 'x'.repeat(40), renk: 'yesil', ogeler: [gecerli] });
    expect(p.duzenler[1]).toEqual({ id: 'd2', ad: '', ogeler: [] });
    expect(panoyuDuzelt({ duzenler: {} }, KATALOG, bilinen)).toBeNull();
    expect(panoyuDuzelt([], KATALOG, bilinen)).toBeNull();
  });

  it('catalogue: entries with a key, the first of each key, 64 at most; sizes within the grid', () => {
    const katalog = readKatalog([
      { tur: 'nabiz', ad: 'Sohbet nabzı', aciklama: { x: 1 }, minW: 1e9, minH: -4, varW: 1e308, varH: 2.4 },
      { tur: 'nabiz', ad: 'ikinci' },
      { ad: 'türsüz' },
      null,
      { tur: 'olaylar', ad: 5, aciklama: 'Olaylar' },
      ...Array.from({ length: 100 }, (_, k) => ({ tur: `t${k}`, ad: `T${k}` })),
    ]);
    expect(katalog).toHaveLength(64);
    expect(katalog[0]).toMatchObject({ tur: 'nabiz', ad: 'Sohbet nabzı' });
    expect(katalog[0].aciklama).toBeUndefined();
    expect(katalog[1]).toMatchObject({ tur: 'olaylar', ad: '', aciklama: 'Olaylar' });
    expect(enAzBoyut(katalog[0])).toEqual({ minW: 12, minH: 1 });
    expect(varsayilanBoyut(katalog[0])).toEqual({ w: 12, h: 2 });
    expect(varsayilanBoyut({ tur: 'x', ad: 'X', minH: 1e6, varH: 1e6 })).toEqual({ w: 4, h: 64 });
    expect(readKatalog({ tur: 'nabiz' })).toEqual([]);
  });
});
