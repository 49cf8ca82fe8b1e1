import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HesapEslestirme, YOKLAMA_ARALIGI_MS, YOKLAMA_SINIRI_MS } from './HesapEslestirme';
import type { PairingStatus } from '../shell/commands';

const { invoke, openUrl } = vi.hoisted(() => ({ invoke: vi.fn(), openUrl: vi.fn() }));
vi.mock('../shell/api', () => ({ invoke, openUrl }));

interface Bekleyen {
  kod: string;
  coz: (c: PairingStatus) => void;
  reddet: (e: unknown) => void;
}

// The back end as the panel sees it. Poll requests stay open until the test
// answers them, so their order of arrival is the test's choice.
let oturum: { girisli: boolean; kullanici: string | null };
let kodNo: number;
let yoklamalar: Bekleyen[];
let hatalar: Partial<Record<string, unknown>>;

function arka(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  if (cmd in hatalar) return Promise.reject(hatalar[cmd]);
  switch (cmd) {
    case 'morvane_oturum_durumu':
      return Promise.resolve(oturum);
    case 'morvane_kod_uret':
      return Promise.resolve(`kod${++kodNo}`);
    case 'morvane_kod_kaydet':
    case 'morvane_cikis':
      return Promise.resolve(null);
    case 'morvane_eslesme_adresi':
      return Promise.resolve(`https://hesap.test/masaustu?kod=${String(args.kod)}`);
    case 'morvane_eslesme_yokla':
      return new Promise((coz, reddet) => yoklamalar.push({ kod: String(args.kod), coz, reddet }));
    default:
      return Promise.reject(`unexpected ${cmd}`);
  }
}

const ilerle = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const bosalt = () => act(() => vi.advanceTimersByTimeAsync(0));
const cevapla = (b: Bekleyen, c: PairingStatus) => act(async () => b.coz(c));
const yoklamaSayisi = () => invoke.mock.calls.filter(([c]) => c === 'morvane_eslesme_yokla').length;

async function kur(girisli = false, kullanici: string | null = null) {
  oturum = { girisli, kullanici };
  const onGiris = vi.fn();
  render(<HesapEslestirme onGiris={onGiris} />);
  await bosalt();
  return onGiris;
}

async function eslestirmeyeBasla() {
  fireEvent.click(screen.getByRole('button', { name: 'Kick ile giriş yap' }));
  await bosalt();
}

beforeEach(() => {
  vi.useFakeTimers();
  kodNo = 0;
  yoklamalar = [];
  hatalar = {};
  invoke.mockReset().mockImplementation(arka);
  openUrl.mockReset().mockResolvedValue(null);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('HesapEslestirme', () => {
  it('pairs: code, browser, pending polls, then ready reports the user', async () => {
    const onGiris = await kur();
    expect(screen.getByText('bağlı değil')).toBeInTheDocument();

    await eslestirmeyeBasla();
    expect(invoke).toHaveBeenCalledWith('morvane_kod_kaydet', { kod: 'kod1' });
    expect(openUrl).toHaveBeenCalledWith('https://hesap.test/masaustu?kod=kod1');
    expect(screen.getByText('tarayıcıda onay bekleniyor…')).toBeInTheDocument();
    expect(yoklamaSayisi()).toBe(0);

    await ilerle(YOKLAMA_ARALIGI_MS);
    expect(yoklamalar.map((y) => y.kod)).toEqual(['kod1']);
    await cevapla(yoklamalar[0], { durum: 'bekliyor', kullanici: null });
    expect(screen.getByText('tarayıcıda onay bekleniyor…')).toBeInTheDocument();

    // A failed poll is only logged; the next tick polls again.
    const uyari = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await ilerle(YOKLAMA_ARALIGI_MS);
    await act(async () => yoklamalar[1].reddet('Sunucuya ulaşılamadı: timeout'));
    expect(uyari).toHaveBeenCalledWith('eşleştirme yoklaması:', 'Sunucuya ulaşılamadı: timeout');
    uyari.mockRestore();

    await ilerle(YOKLAMA_ARALIGI_MS);
    await cevapla(yoklamalar[2], { durum: 'hazir', kullanici: 'Ayşe' });
    expect(screen.getByText('Ayşe')).toBeInTheDocument();
    expect(onGiris).toHaveBeenCalledExactlyOnceWith('Ayşe');

    // The poll has stopped.
    await ilerle(YOKLAMA_ARALIGI_MS * 4);
    expect(yoklamaSayisi()).toBe(3);
  });

  it.each([
    ['a stored session', { girisli: true, kullanici: 'ayse' }, 'ayse', ['ayse']],
    ['a session whose token names nobody', { girisli: true, kullanici: null }, 'çıkış', [null]],
    ['no session', { girisli: false, kullanici: null }, 'bağlı değil', []],
    ['a failed check', null, 'bağlı değil', []],
  ])('mount check with %s', async (_ad, cevap, gorunen, cagrilar) => {
    if (cevap === null) hatalar.morvane_oturum_durumu = 'Anahtarlık açılamadı: x';
    const onGiris = await kur(cevap?.girisli, cevap?.kullanici);
    expect(screen.getByText(gorunen)).toBeInTheDocument();
    expect(onGiris.mock.calls).toEqual(cagrilar.map((c) => [c]));
    expect(screen.queryByText(/^✗/)).toBeNull();
  });

  it('gives up at the first tick past 540,000 ms, without a request', async () => {
    await kur();
    await eslestirmeyeBasla();
    const limitTiki = YOKLAMA_SINIRI_MS / YOKLAMA_ARALIGI_MS;
    await ilerle(YOKLAMA_SINIRI_MS);
    expect(yoklamaSayisi()).toBe(limitTiki);
    expect(screen.getByText('tarayıcıda onay bekleniyor…')).toBeInTheDocument();

    await ilerle(YOKLAMA_ARALIGI_MS);
    expect(yoklamaSayisi()).toBe(limitTiki);
    expect(screen.getByText('✗ Süre doldu — tekrar dene.')).toBeInTheDocument();
    await ilerle(YOKLAMA_ARALIGI_MS * 4);
    expect(yoklamaSayisi()).toBe(limitTiki);
  });

  it('ends the wait when the service no longer knows the code', async () => {
    await kur();
    await eslestirmeyeBasla();
    await ilerle(YOKLAMA_ARALIGI_MS);
    await cevapla(yoklamalar[0], { durum: 'yok', kullanici: null });
    expect(screen.getByText('✗ Kodun süresi doldu — tekrar dene.')).toBeInTheDocument();
    await ilerle(YOKLAMA_ARALIGI_MS * 2);
    expect(yoklamaSayisi()).toBe(1);
  });

  it('a late "yok" after "hazir" of the same attempt keeps the account', async () => {
    const onGiris = await kur();
    await eslestirmeyeBasla();
    await ilerle(YOKLAMA_ARALIGI_MS * 2); // two polls in flight
    await cevapla(yoklamalar[0], { durum: 'hazir', kullanici: 'Ayşe' });
    await cevapla(yoklamalar[1], { durum: 'yok', kullanici: null });
    expect(screen.getByText('Ayşe')).toBeInTheDocument();
    expect(screen.queryByText(/Kodun süresi doldu/)).toBeNull();
    expect(onGiris).toHaveBeenCalledExactlyOnceWith('Ayşe');
  });

  it.each([
    ['yok', { durum: 'yok', kullanici: null }],
    ['hazir', { durum: 'hazir', kullanici: 'eski' }],
  ])('an answer "%s" of an earlier attempt leaves the current one alone', async (_ad, gec) => {
    const onGiris = await kur();
    await eslestirmeyeBasla();
    await ilerle(YOKLAMA_ARALIGI_MS);
    fireEvent.click(screen.getByRole('button', { name: 'vazgeç' }));
    await eslestirmeyeBasla();
    await ilerle(YOKLAMA_ARALIGI_MS);
    expect(yoklamalar.map((y) => y.kod)).toEqual(['kod1', 'kod2']);

    await cevapla(yoklamalar[0], gec);
    expect(screen.getByText('tarayıcıda onay bekleniyor…')).toBeInTheDocument();
    expect(onGiris).not.toHaveBeenCalled();
    // The current attempt still polls and finishes on its own answer.
    await ilerle(YOKLAMA_ARALIGI_MS);
    expect(yoklamaSayisi()).toBe(3);
    await cevapla(yoklamalar[2], { durum: 'hazir', kullanici: 'yeni' });
    expect(onGiris).toHaveBeenCalledExactlyOnceWith('yeni');
  });

  it('a "hazir" arriving after "vazgeç" still pairs (the session is stored)', async () => {
    const onGiris = await kur();
    await eslestirmeyeBasla();
    await ilerle(YOKLAMA_ARALIGI_MS);
    fireEvent.click(screen.getByRole('button', { name: 'vazgeç' }));
    expect(screen.getByText('bağlı değil')).toBeInTheDocument();
    await cevapla(yoklamalar[0], { durum: 'hazir', kullanici: 'Ayşe' });
    expect(screen.getByText('Ayşe')).toBeInTheDocument();
    expect(onGiris).toHaveBeenCalledExactlyOnceWith('Ayşe');
  });

  it('a failed start shows the back end text and polls nothing; a new start clears it', async () => {
    await kur();
    openUrl.mockRejectedValueOnce('Not allowed to open url');
    await eslestirmeyeBasla();
    expect(screen.getByText('✗ Not allowed to open url')).toBeInTheDocument();
    await ilerle(YOKLAMA_ARALIGI_MS * 2);
    expect(yoklamaSayisi()).toBe(0);

    await eslestirmeyeBasla();
    fireEvent.click(screen.getByRole('button', { name: 'vazgeç' }));
    expect(screen.getByText('bağlı değil')).toBeInTheDocument();
    expect(screen.queryByText(/^✗/)).toBeNull();

    hatalar.morvane_kod_kaydet = 'Eşleştirme başlatılamadı (409 Conflict)';
    await eslestirmeyeBasla();
    // Shown as the back end wrote it, status included.
    expect(screen.getByText('✗ Eşleştirme başlatılamadı (409 Conflict)')).toBeInTheDocument();
  });

  it('"vazgeç" before the browser opens: no page, no poll', async () => {
    await kur();
    let adresVer: (a: string) => void = () => {};
    invoke.mockImplementation((cmd: string, args?: Record<string, unknown>) =>
      cmd === 'morvane_eslesme_adresi' ? new Promise((coz) => (adresVer = coz)) : arka(cmd, args),
    );
    await eslestirmeyeBasla();
    fireEvent.click(screen.getByRole('button', { name: 'vazgeç' }));
    await act(async () => adresVer('https://hesap.test/masaustu?kod=kod1'));
    await ilerle(YOKLAMA_ARALIGI_MS * 3);
    expect(openUrl).not.toHaveBeenCalled();
    expect(yoklamaSayisi()).toBe(0);
    expect(screen.getByText('bağlı değil')).toBeInTheDocument();
  });

  it('logout: a failure keeps the account and shows later under "bağlı değil"', async () => {
    const onGiris = await kur(true, 'ayse');
    hatalar.morvane_cikis = 'Çıkış yapılamadı: locked';
    fireEvent.click(screen.getByRole('button', { name: 'çıkış' }));
    await bosalt();
    expect(screen.getByText('ayse')).toBeInTheDocument();
    expect(screen.queryByText(/Çıkış yapılamadı/)).toBeNull();

    delete hatalar.morvane_cikis;
    fireEvent.click(screen.getByRole('button', { name: 'çıkış' }));
    await bosalt();
    expect(onGiris.mock.calls).toEqual([['ayse'], [null]]);
    expect(screen.getByText('✗ Çıkış yapılamadı: locked')).toBeInTheDocument();
  });

  it('unmounting stops the poll', async () => {
    oturum = { girisli: false, kullanici: null };
    const { unmount } = render(<HesapEslestirme onGiris={() => {}} />);
    await bosalt();
    await eslestirmeyeBasla();
    await ilerle(YOKLAMA_ARALIGI_MS);
    unmount();
    await ilerle(YOKLAMA_ARALIGI_MS * 3);
    expect(yoklamaSayisi()).toBe(1);
  });
});
