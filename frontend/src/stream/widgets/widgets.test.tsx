import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const { openUrl } = vi.hoisted(() => ({ openUrl: vi.fn() }));
vi.mock('../../shell/api', () => ({ invoke: vi.fn(() => Promise.reject('unexpected')), openUrl }));
vi.mock('../../shell/hesapServisi', async (asil) => (await import('../../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));

import { servisiYonlendir, type ServisIstegi } from '../../../test/hesapServisiSahtesi';
import { chatStore } from '../../chatStore';
import { hesapServisi, type YayinDurumu } from '../../shell/hesapServisi';
import type { AkisDegeri } from '../pano';
import { yayinModulunuSifirla } from '../store/yayinSlice';
import { Istatistik } from './Istatistik';
import { Klipler } from './Klipler';
import { Liderlik } from './Liderlik';
import { MUZIK_YENILEME_MS, Muzik, sarkiMetni } from './Muzik';
import { NOT_SURESI_MS, Nabiz } from './Nabiz';
import { olaySatiri } from './Olaylar';
import { Onizleme } from './Onizleme';
import { Talepler } from './Talepler';
import { ARAMA_BEKLEME_MS, EnIyiBasliklar, YayinBilgi } from './YayinBilgi';

const akis: AkisDegeri = { olaylar: null, modlog: null };
type Istek = ServisIstegi;
let istekler: Istek[];
let cevap: (i: Istek) => Promise<unknown>;

beforeEach(() => {
  vi.useFakeTimers();
  yayinModulunuSifirla();
  cevap = () => new Promise(() => {});
  istekler = servisiYonlendir(hesapServisi, (i) => cevap(i));
  openUrl.mockReset().mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const durum = (d: YayinDurumu | null) => act(async () => chatStore.setState({ yayinDurumu: d, yayinHata: null }));
const ilerle = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('live events', () => {
  it.each([
    [{ tur: 'takip', ad: 'ali' }, 'TAKİP', 'ali', false],
    [{ tur: 'abone', ad: 'ali', hediye: true, adet: 5 }, 'ABONE', 'ali · 5 hediye', true],
    [{ tur: 'abone', ad: 'ali', hediye: true }, 'ABONE', 'ali ·  hediye', true],
    [{ tur: 'abone', ad: 'ali', ay: 3 }, 'ABONE', 'ali · 3 ay', true],
    [{ tur: 'abone', ad: 'ali' }, 'ABONE', 'ali', true],
    [{ tur: 'hediye', ad: 'ali' }, 'HEDİYE', 'ali · 1 abonelik', true],
    [{ tur: 'hediye', ad: 'ali', adet: 0 }, 'HEDİYE', 'ali · 1 abonelik', true],
    [{ tur: 'hediye', ad: 'ali', adet: 10 }, 'HEDİYE', 'ali · 10 abonelik', true],
    [{ tur: 'seri', ad: 'ali', kademe: 'altın' }, 'SERİ', 'ali · altın', false],
    [{ tur: 'odul', ad: 'ali', odul: 'Şarkı' }, 'ÖDÜL', 'ali · Şarkı', false],
    [{ tur: 'kicks', ad: 'ali' }, 'KICKS', 'ali · 0 KICKs', true],
    [{ tur: 'kanalodul', ad: 'ali', odul: 'Selam' }, 'PUAN', 'ali · Selam', false],
    [{ tur: 'baska' }, 'OLAY', '—', false],
  ])('%o', (olay, etiket, metin, vurgu) => {
    expect(olaySatiri({ id: 1, ...olay })).toEqual({ etiket, metin, vurgu });
  });
});

describe('figures, preview and pulse', () => {
  it('offline figures show dashes but the subscriber count', async () => {
    render(<Istatistik akis={akis} />);
    await durum({ canli: false, izleyici: 1500, aboneSayisi: 42, nabizVar: false });
    const degerler = [...document.querySelectorAll('.ymp-istat-deger')].map((e) => e.textContent);
    expect(degerler).toEqual(['—', '—', '42', '—']);
    expect(screen.getByText('KAPALI')).toBeInTheDocument();
    await durum({ canli: true, izleyici: 1500, aboneSayisi: 42, nabizVar: true, mesajDk: 17, basladi: Date.now() - 3_725_000 });
    expect([...document.querySelectorAll('.ymp-istat-deger')].map((e) => e.textContent)).toEqual(['1.500', '1s 2dk', '42', '17']);
  });

  it('the preview frame is sandboxed without same-origin and points at the player', async () => {
    render(<Onizleme akis={akis} />);
    await durum({ canli: true, slug: 'a b/c' });
    fireEvent.click(screen.getByRole('button', { name: 'Önizlemeyi aç' }));
    const frame = screen.getByTitle('Yayın önizleme');
    expect(frame).toHaveAttribute('src', 'https://player.kick.test/a%20b%2Fc?muted=true&autoplay=true');
    const sandbox = frame.getAttribute('sandbox') ?? '';
    expect(frame.hasAttribute('sandbox')).toBe(true);
    expect(sandbox).not.toMatch(/allow-same-origin/);
    expect(sandbox).not.toMatch(/allow-top-navigation/);
    fireEvent.click(screen.getByRole('button', { name: 'kapat' }));
    expect(screen.queryByTitle('Yayın önizleme')).toBeNull();
  });

  it('bars: bare numbers like entries, all zeros at 3 %, tooltips with chatters', async () => {
    render(<Nabiz akis={akis} />);
    await durum({ nabizVar: true, canli: false, seri: [{ sayi: 10, tekil: 4 }, 5, 0, { sayi: 20 }], patlama: { patlama: true, kat: 3 } });
    const cubuklar = [...document.querySelectorAll<HTMLElement>('.ymp-cubuk')];
    expect(cubuklar.map((c) => c.style.height)).toEqual(['50%', '25%', '3%', '100%']);
    expect(cubuklar.map((c) => c.title)).toEqual(['10 mesaj · 4 kişi', '5 mesaj', '0 mesaj', '20 mesaj']);
    expect(cubuklar.map((c) => c.classList.contains('son'))).toEqual([false, true, true, true]);
    expect(screen.getByText('PATLIYOR 3×')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Klip anı işaretle' })).toBeDisabled();
    await durum({ nabizVar: true, seri: [0, 0] });
    expect([...document.querySelectorAll<HTMLElement>('.ymp-cubuk')].map((c) => c.style.height)).toEqual(['3%', '3%']);
    expect(screen.getByRole('img')).toHaveAttribute('aria-label', 'Son 5 dakika mesaj yoğunluğu, tepe 0');
  });

  it('marking shows the moment, then clears after 4 s; an error shows as the note', async () => {
    cevap = () => Promise.resolve({ isaret: { saniye: 3725 } });
    render(<Nabiz akis={akis} />);
    await durum({ nabizVar: true, canli: true, sohbetci5dk: 12 });
    expect(screen.getByText('son 5 dk · 12 sohbetçi')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Klip anı işaretle' }));
    await ilerle(0);
    expect(istekler).toEqual([{ ad: 'klipIsaretle', args: [null] }]);
    expect(screen.getByText('İşaretlendi — 1:02:05')).toBeInTheDocument();
    await ilerle(NOT_SURESI_MS);
    expect(screen.getByText('son 5 dk · 12 sohbetçi')).toBeInTheDocument();
    cevap = () => Promise.reject('Yayın kapalı (409 Conflict)');
    fireEvent.click(screen.getByRole('button', { name: 'Klip anı işaretle' }));
    await ilerle(0);
    expect(screen.getByText('Yayın kapalı')).toBeInTheDocument();
  });
});

describe('lists', () => {
  // A list of the service's full byte cap would draw hundreds of thousands of rows.
  const cok = <T,>(n: number, f: (k: number) => T) => Array.from({ length: n }, (_, k) => f(k));
  it.each([
    ['the pulse, its last 60 minutes', async () => {
      render(<Nabiz akis={akis} />);
      await durum({ nabizVar: true, seri: cok(1000, (k) => k) });
    }, '.ymp-cubuk', 60, '999 mesaj'],
    ['clip markers, the first 200', async () => {
      cevap = () => Promise.resolve({ isaretler: cok(1000, (k) => ({ id: k, saniye: k })) });
      render(<Klipler akis={akis} />);
      await ilerle(0);
    }, '.ymp-isaret', 200, null],
    ['best titles, the first 200', async () => {
      render(<EnIyiBasliklar liste={cok(1000, (k) => ({ baslik: `b${k}` }))} onDegistir={() => {}} />);
    }, '.ymp-kendi-satir', 200, null],
  ])('a long list from the service: %s', async (_ad, ciz, secici, adet, sonBaslik) => {
    await ciz();
    const satirlar = document.querySelectorAll<HTMLElement>(secici);
    expect(satirlar).toHaveLength(adet);
    if (sonBaslik) expect(satirlar[adet - 1].title).toBe(sonBaslik);
  });

  it('clip markers: VOD link only with a recording, opened through the opener; a failed delete keeps the row', async () => {
    await durum({ slug: 'ben' });
    cevap = (i) =>
      i.ad === 'klipIsaretiSil'
        ? Promise.reject('İşaret bulunamadı (404 Not Found)')
        : Promise.resolve({ isaretler: [{ id: 1, saniye: 65, not_metni: 'gol', vod_uuid: 'v/1' }, { id: 2, saniye: 5 }] });
    render(<Klipler akis={akis} />);
    await ilerle(0);
    expect(istekler[0]).toEqual({ ad: 'klipIsaretleri', args: ['aktif'] });
    const linkler = screen.getAllByRole('link', { name: 'VOD' });
    expect(linkler).toHaveLength(1);
    expect(linkler[0]).toHaveAttribute('href', 'https://kick.test/ben/videos/v%2F1?t=65');
    expect(linkler[0].getAttribute('rel')).toMatch(/noreferrer/);
    fireEvent.click(linkler[0]);
    expect(openUrl).toHaveBeenCalledWith('https://kick.test/ben/videos/v%2F1?t=65');
    fireEvent.click(screen.getAllByRole('button', { name: 'Sil' })[1]);
    await ilerle(0);
    expect(istekler.at(-1)).toEqual({ ad: 'klipIsaretiSil', args: ['2'] });
    expect(screen.getByText('İşaret bulunamadı')).toHaveClass('ymp-hata');
    expect(screen.getAllByRole('button', { name: 'Sil' })).toHaveLength(2);
  });

  it('leaderboard and reward claims read numeric texts; a failed load is the empty text', async () => {
    cevap = (i) =>
      i.ad === 'xpLiderlik'
        ? Promise.resolve({ liderlik: [{ kick_username: 'a', xp: '1500' }, { kick_username: 'b', xp: 'abc' }] })
        : Promise.resolve({ talepler: [{ id: 1, kullanici: 'c', odul_ad: 'Şarkı', maliyet: '2000' }, { id: 2, kullanici: 'd', odul_ad: 'Selam', maliyet: 0 }] });
    render(<><Liderlik akis={akis} /><Talepler akis={akis} /></>);
    await ilerle(0);
    expect([...document.querySelectorAll('.ymp-lider-deger')].map((e) => e.textContent)).toEqual(['1.500', '0']);
    expect(screen.getByText('Şarkı · 2.000 XP')).toBeInTheDocument();
    expect(screen.getByText('Selam')).toBeInTheDocument();
    cleanup();
    cevap = () => Promise.reject('Sunucu hatası');
    render(<Liderlik akis={akis} />);
    await ilerle(0);
    expect(screen.getByText('Henüz veri yok.')).toBeInTheDocument();
  });

  it('song queue refreshes every 10 s until removed; skip reloads at once', async () => {
    cevap = (i) => (i.ad === 'muzikDurumu' ? Promise.resolve({ sarkilar: [{ id: 1, link: 'https://www.youtube.com/watch?v=x', isteyen: 'ali' }] }) : Promise.reject('x'));
    const { unmount } = render(<Muzik akis={akis} />);
    await ilerle(0);
    expect(screen.getByText('youtube.com/watch?v=x')).toHaveAttribute('title', 'https://www.youtube.com/watch?v=x');
    await ilerle(MUZIK_YENILEME_MS);
    expect(istekler).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Sıradakine geç' }));
    await ilerle(0);
    expect(istekler.slice(2)).toEqual([
      { ad: 'muzikKontrol', args: [{ atla: true }] },
      { ad: 'muzikDurumu', args: [] },
    ]);
    unmount();
    await ilerle(MUZIK_YENILEME_MS * 3);
    expect(istekler).toHaveLength(4);
    expect(sarkiMetni('http://www.a.com')).toBe('a.com');
    expect(sarkiMetni(undefined)).toBe('—');
  });
});

describe('title and category', () => {
  const kategori = { id: 15, ad: 'Just Chatting', gorsel: null };
  async function kur(d: YayinDurumu = { slug: 'ben', canli: false, baslik: 'Eski', kategori }) {
    render(<YayinBilgi akis={akis} />);
    await durum(d);
  }
  const aramaIstekleri = () => istekler.filter((i) => i.ad === 'kategoriAra').map((i) => i.args[0]);

  it('searches once per pause and drops an answer to an older text', async () => {
    const bekleyen: Array<(v: unknown) => void> = [];
    cevap = () => new Promise((r) => bekleyen.push(r));
    await kur();
    const ara = screen.getByPlaceholderText('Kategori ara…');
    fireEvent.change(ara, { target: { value: 'gr' } });
    await ilerle(200);
    fireEvent.change(ara, { target: { value: 'gra' } });
    await ilerle(ARAMA_BEKLEME_MS);
    expect(aramaIstekleri()).toEqual(['gra']);
    fireEvent.change(ara, { target: { value: 'grand t' } });
    await ilerle(ARAMA_BEKLEME_MS);
    expect(aramaIstekleri()).toEqual(['gra', 'grand t']);
    await act(async () => bekleyen[1]({ kategoriler: [{ id: 28, ad: 'Grand Theft Auto V' }] }));
    await act(async () => bekleyen[0]({ kategoriler: Array.from({ length: 10 }, (_, k) => ({ id: k, ad: `Eski ${k}` })) }));
    expect(screen.getByRole('button', { name: 'Grand Theft Auto V' })).toBeInTheDocument();
    expect(screen.queryByText('Eski 0')).toBeNull();
    fireEvent.change(ara, { target: { value: '   ' } });
    await ilerle(ARAMA_BEKLEME_MS);
    expect(aramaIstekleri()).toHaveLength(2);
    expect(screen.queryByText('Aranıyor…')).toBeNull();
  });

  it('shows at most 8 results; a failed search offers a retry', async () => {
    let hata = true;
    cevap = () => (hata ? Promise.reject('Sunucu hatası') : Promise.resolve({ kategoriler: Array.from({ length: 10 }, (_, k) => ({ id: k, ad: `K${k}` })) }));
    await kur();
    fireEvent.change(screen.getByPlaceholderText('Kategori ara…'), { target: { value: 'k' } });
    await ilerle(ARAMA_BEKLEME_MS);
    expect(screen.getByText(/Arama yapılamadı —/)).toBeInTheDocument();
    hata = false;
    fireEvent.click(screen.getByRole('button', { name: 'tekrar dene' }));
    await ilerle(ARAMA_BEKLEME_MS);
    expect(document.querySelectorAll('.ymp-kat-btn')).toHaveLength(8);
  });

  it('saves only the changed field and hands the result to the store', async () => {
    cevap = (i) =>
      i.ad === 'yayinBilgisiKaydet' ? Promise.resolve({ kategori: { id: 28, ad: 'GTA V' }, dogrulanamadi: true }) : Promise.resolve({ kategoriler: [{ id: 28, ad: 'GTA V' }] });
    await kur();
    const kaydet = screen.getByRole('button', { name: 'Kaydet' });
    // Blanks around an unchanged title are no change.
    fireEvent.change(screen.getByPlaceholderText('Yayın başlığı'), { target: { value: '  Eski ' } });
    expect(kaydet).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText('Kategori ara…'), { target: { value: 'gta' } });
    await ilerle(ARAMA_BEKLEME_MS);
    fireEvent.click(screen.getByRole('button', { name: 'GTA V' }));
    fireEvent.click(kaydet);
    await ilerle(0);
    const kayit = istekler.find((i) => i.ad === 'yayinBilgisiKaydet')!;
    expect(kayit.args).toStrictEqual([{ kategoriId: 28 }]);
    expect(screen.getByText('Kaydedildi — bir sonraki yayına uygulanır.')).toHaveClass('ymp-ok');
    expect(chatStore.getState().yayinDurumu).toMatchObject({ baslik: '  Eski ', kategori: { id: 28, ad: 'GTA V' } });
  });

  it('a title with blanks around it is sent as typed; a failed save keeps it', async () => {
    cevap = () => Promise.reject('Kick reddetti (502 Bad Gateway)');
    await kur();
    fireEvent.change(screen.getByPlaceholderText('Yayın başlığı'), { target: { value: ' Yeni ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Kaydet' }));
    await ilerle(0);
    expect(istekler[0]).toStrictEqual({ ad: 'yayinBilgisiKaydet', args: [{ baslik: ' Yeni ' }] });
    expect(screen.getByText('Kick reddetti')).toHaveClass('ymp-hata');
    // The next status leaves the user's text alone.
    await durum({ slug: 'ben', baslik: 'Servis', kategori });
    expect(screen.getByPlaceholderText('Yayın başlığı')).toHaveValue(' Yeni ');
    fireEvent.click(screen.getByRole('button', { name: 'Geri al' }));
    expect(screen.getByPlaceholderText('Yayın başlığı')).toHaveValue('Servis');
  });

  // The status carries the title as it was saved, blanks included: after a
  // save, and at the next start, such a title is no change.
  it.each([
    ['saved now', 'Eski', 'Yeni '],
    ['saved earlier', 'Yeni ', null],
  ])('a title ending with a blank, %s, reads as saved', async (_ne, durumBasligi, yazilan) => {
    cevap = () => Promise.resolve({ dogrulanamadi: false });
    await kur({ slug: 'ben', canli: true, baslik: durumBasligi, kategori });
    if (yazilan !== null) {
      fireEvent.change(screen.getByPlaceholderText('Yayın başlığı'), { target: { value: yazilan } });
      fireEvent.click(screen.getByRole('button', { name: 'Kaydet' }));
      await ilerle(0);
      expect(istekler).toStrictEqual([{ ad: 'yayinBilgisiKaydet', args: [{ baslik: 'Yeni ' }] }]);
      expect(screen.getByText('Kaydedildi.')).toHaveClass('ymp-ok');
    }
    expect(chatStore.getState().yayinDurumu?.baslik).toBe('Yeni ');
    expect(screen.getByPlaceholderText('Yayın başlığı')).toHaveValue('Yeni ');
    expect(screen.getByRole('button', { name: 'Kaydet' })).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Geri al' })).toBeNull();
  });

  it('suggestions: a pattern is appended within 255 characters; another category hides them', async () => {
    cevap = () =>
      Promise.resolve({ yeterliVeri: true, ornek: 1200, kanalSayisi: 40, kelimeKaliplari: [{ desen: 'ÇEKİLİŞ', kat: 1.8, kanal: 12, gozlem: 90 }], bicimKaliplari: [], kendiEnIyi: [] });
    await kur({ slug: 'ben', baslik: 'x'.repeat(250), kategori });
    fireEvent.click(screen.getByRole('button', { name: 'Başlık önerisi' }));
    await ilerle(0);
    expect(istekler[0]).toEqual({ ad: 'baslikOnerisi', args: [15] });
    expect(screen.getByText('40 Türkçe kanalın 1.200 başlığından ölçüldü. Sayılar, AYNI kanalın o kalıbı kullanmadığı yayınlarına göre.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /ÇEKİLİŞ/ }));
    const deger = (screen.getByPlaceholderText('Yayın başlığı') as HTMLInputElement).value;
    expect(deger).toBe(`${'x'.repeat(250)} ÇEKİ`);
    expect(screen.getByRole('button', { name: 'Öneriyi kapat' })).toBeInTheDocument();
  });
});
