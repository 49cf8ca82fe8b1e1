import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hesapServisi } from '../shell/hesapServisi';
import { BotKontrolKarti } from './BotKontrolKarti';
import { KOPYA_SURESI_MS, OverlayKarti, overlayBaglantilari } from './OverlayKarti';

vi.mock('../shell/hesapServisi', async (asil) => (await import('../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));

// Service calls stay open until the test settles them, so their order is the test's.
interface Bekleyen {
  ad: string;
  govde: unknown;
  coz: (v: unknown) => void;
  reddet: (e: unknown) => void;
}
let bekleyenler: Bekleyen[];

beforeEach(() => {
  bekleyenler = [];
  for (const ad of ['botAyarlari', 'botAyarlariYaz', 'overlay'] as const)
    vi.mocked(hesapServisi[ad]).mockReset().mockImplementation(
      (govde?: unknown) => new Promise<never>((coz, reddet) => bekleyenler.push({ ad, govde, coz: coz as (v: unknown) => void, reddet })),
    );
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const cevapla = (b: Bekleyen, v: unknown) => act(async () => b.coz(v));
const reddet = (b: Bekleyen, e: string) => act(async () => b.reddet(e));
const kutu = (ad: string) => screen.getByRole('checkbox', { name: new RegExp(`^${ad}`) }) as HTMLInputElement;
const ayarlar = { games_enabled: true, seviye_duyuru: true, hosgeldin_aktif: false, sarki_aktif: true, sarki_yetki: 'abone', sarki_onay: false };

describe('BotKontrolKarti', () => {
  it('shows the answered record, never the value sent: a refused change rolls back with the error', async () => {
    render(<BotKontrolKarti />);
    expect(screen.getByRole('status')).toBeInTheDocument();
    expect(bekleyenler[0].ad).toBe('botAyarlari');
    await cevapla(bekleyenler[0], ayarlar);
    expect(screen.getByText('Bu anahtarlar morvane.test panelindekiyle aynı ayarı yazar.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Aboneler' })).toHaveClass('toggle-btn active');

    fireEvent.click(kutu('Hoş geldin mesajı'));
    expect(bekleyenler[1]).toMatchObject({ ad: 'botAyarlariYaz', govde: { hosgeldin_aktif: true } });
    expect(kutu('Hoş geldin mesajı')).not.toBeChecked();
    expect(kutu('Hoş geldin mesajı')).toBeDisabled();
    expect(kutu('Chat oyunları')).toBeEnabled();
    await reddet(bekleyenler[1], 'Ayar yazılamadı (500 Internal Server Error)');
    expect(kutu('Hoş geldin mesajı')).not.toBeChecked();
    expect(kutu('Hoş geldin mesajı')).toBeEnabled();
    expect(document.querySelector('.ym-hata')).toHaveTextContent(/^Ayar yazılamadı$/);

    // The next change clears the error; its answer is the record shown.
    fireEvent.click(screen.getByRole('button', { name: 'Moderatörler' }));
    expect(bekleyenler[2]).toMatchObject({ ad: 'botAyarlariYaz', govde: { sarki_yetki: 'mod' } });
    expect(document.querySelector('.ym-hata')).toBeNull();
    expect(screen.getByRole('button', { name: 'Herkes' })).toBeDisabled();
    await cevapla(bekleyenler[2], { ...ayarlar, sarki_yetki: 'mod' });
    expect(screen.getByRole('button', { name: 'Moderatörler' })).toHaveClass('active');
  });

  it('hides the song choices and the approval switch once the service answers song requests off', async () => {
    render(<BotKontrolKarti />);
    await cevapla(bekleyenler[0], ayarlar);
    expect(kutu('İstekler onay beklesin')).toBeInTheDocument();
    fireEvent.click(kutu('Şarkı isteği'));
    expect(screen.getByText('Şarkı isteyebilecekler')).toBeInTheDocument();
    await cevapla(bekleyenler[1], { ...ayarlar, sarki_aktif: false });
    expect(screen.queryByText('Şarkı isteyebilecekler')).toBeNull();
    expect(screen.queryByRole('checkbox', { name: /^İstekler onay beklesin/ })).toBeNull();
  });

  it('a load error shows the heading, the first line and the error, without switches', async () => {
    render(<BotKontrolKarti />);
    await reddet(bekleyenler[0], 'Giriş yapılmamış');
    expect(screen.getByText('Giriş yapılmamış')).toHaveClass('ym-hata');
    expect(screen.queryAllByRole('checkbox')).toEqual([]);
  });
});

describe('OverlayKarti', () => {
  it('builds the five links from the service origin, the channel and the token as received', () => {
    expect(overlayBaglantilari('https://site.test', 'Kanal_1', 'a+b').map((l) => [l.anahtar, l.adres])).toEqual([
      ['liderlik', 'https://site.test/overlay/Kanal_1/liderlik?t=a+b'],
      ['alert', 'https://site.test/overlay/Kanal_1/alert?t=a+b'],
      ['takip', 'https://site.test/overlay/Kanal_1/alert?t=a+b&tur=takip'],
      ['cekilis', 'https://site.test/overlay/Kanal_1/cekilis?t=a+b'],
      ['muzik', 'https://site.test/overlay/Kanal_1/muzik?t=a+b'],
    ]);
  });

  it.each([
    ['no token', {}],
    ['an empty token', { token: '' }],
  ])('asks to bind the channel when the answer has %s', async (_n, cevap) => {
    render(<OverlayKarti kanal="yayinci" />);
    await cevapla(bekleyenler[0], cevap);
    expect(screen.getByText('Overlay anahtarı alınamadı. Kanalın bağlı olduğundan emin ol.')).toBeInTheDocument();
    expect(document.querySelector('.ym-linkler')).toBeNull();
  });

  it('copies an address; two copies within the pause move the mark, each ends 1,500 ms after its own copy', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn((_t: string) => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    render(<OverlayKarti kanal="yayinci" />);
    await cevapla(bekleyenler[0], { token: 'tok' });
    const dugmeler = () => screen.getAllByRole('button').map((b) => b.textContent);

    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Kopyala' })[2]));
    expect(writeText).toHaveBeenLastCalledWith('https://morvane.test/overlay/yayinci/alert?t=tok&tur=takip');
    expect(dugmeler()).toEqual(['Kopyala', 'Kopyala', 'Kopyalandı', 'Kopyala', 'Kopyala']);

    await act(() => vi.advanceTimersByTimeAsync(1000));
    await act(async () => fireEvent.click(screen.getAllByRole('button')[0]));
    expect(dugmeler()).toEqual(['Kopyalandı', 'Kopyala', 'Kopyala', 'Kopyala', 'Kopyala']);
    await act(() => vi.advanceTimersByTimeAsync(KOPYA_SURESI_MS - 1));
    expect(dugmeler()[0]).toBe('Kopyalandı');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(dugmeler()[0]).toBe('Kopyala');

    // A refused clipboard write shows nothing.
    writeText.mockRejectedValueOnce(new Error('NotAllowedError'));
    await act(async () => fireEvent.click(screen.getAllByRole('button')[4]));
    expect(dugmeler()).toEqual(['Kopyala', 'Kopyala', 'Kopyala', 'Kopyala', 'Kopyala']);
  });
});
