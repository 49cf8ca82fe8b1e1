import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const { bildir } = vi.hoisted(() => ({ bildir: vi.fn() }));
vi.mock('../../shell/hesapServisi', async (asil) => (await import('../../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));
vi.mock('../../shell/bildirim', () => ({ bildir }));

import { chatStore } from '../../chatStore';
import { hesapServisi, type YayinDurumu } from '../../shell/hesapServisi';
import { YAYIN_YOKLAMA_MS, yamaUygula, yayinModulunuSifirla } from './yayinSlice';

const s = () => chatStore.getState();
const ayarla = (alanlar: Partial<ReturnType<typeof s>['settings']>) =>
  chatStore.setState({ settings: { ...s().settings, ...alanlar } });

let cevaplar: Array<YayinDurumu | Error>;
beforeEach(() => {
  yayinModulunuSifirla();
  chatStore.setState({ yayinDurumu: null, yayinHata: null });
  ayarla({ bildirimPatlama: true, bildirimCekilis: true });
  cevaplar = [];
  bildir.mockReset().mockResolvedValue(undefined);
  vi.mocked(hesapServisi.yayinDurumu).mockReset().mockImplementation(() => {
    const c = cevaplar.shift();
    return c instanceof Error ? Promise.reject(c.message) : Promise.resolve(c ?? {});
  });
});
afterEach(() => {
  yayinModulunuSifirla();
  vi.useRealTimers();
});

describe('patch rule', () => {
  const yama = { baslik: 'Kayıtlı', kategori: { id: 15, ad: 'Just Chatting' }, slug: 'ben' };
  it.each([
    ['no patch', { baslik: '' }, null, { baslik: '' }, null],
    ['no answer', null, yama, null, yama],
    ['other channel', { slug: 'sen', baslik: '' }, yama, { slug: 'sen', baslik: '' }, yama],
    ['live drops the patch', { slug: 'ben', canli: true, baslik: '' }, yama, { slug: 'ben', canli: true, baslik: '' }, null],
    ['offline, empty fields filled', { slug: 'ben', canli: false, baslik: '', kategori: null }, yama,
      { slug: 'ben', canli: false, baslik: 'Kayıtlı', kategori: yama.kategori }, yama],
    ['offline, missing fields filled', { slug: 'ben' }, yama, { slug: 'ben', baslik: 'Kayıtlı', kategori: yama.kategori }, yama],
    ['values the answer carries win', { slug: 'ben', baslik: 'Servis', kategori: { id: 7, ad: 'Minecraft' } }, yama,
      { slug: 'ben', baslik: 'Servis', kategori: { id: 7, ad: 'Minecraft' } }, yama],
    ['a patch without slug applies to any channel', { slug: 'sen' }, { baslik: 'X', slug: null }, { slug: 'sen', baslik: 'X' }, { baslik: 'X', slug: null }],
    ['only the members the patch holds', { slug: 'ben', baslik: '' }, { kategori: null, slug: 'ben' }, { slug: 'ben', baslik: '', kategori: null }, { kategori: null, slug: 'ben' }],
  ] as const)('%s', (_ad, cevap, kayitli, beklenen, kalanYama) => {
    const { durum, yama: kalan } = yamaUygula(cevap as YayinDurumu | null, kayitli as never);
    expect(durum).toEqual(beklenen);
    expect(kalan).toEqual(kalanYama);
  });

  it('a saved title shows over empty answers until the stream is live', async () => {
    cevaplar.push({ slug: 'ben', canli: false, baslik: '' });
    await s().yayinDurumYenile();
    s().yayinDurumuYamala({ baslik: 'Yeni başlık' });
    expect(s().yayinDurumu?.baslik).toBe('Yeni başlık');
    cevaplar.push({ slug: 'ben', canli: false, baslik: '' }, { slug: 'ben', canli: true, baslik: 'Servisin' }, { slug: 'ben', canli: false, baslik: '' });
    expect((await s().yayinDurumYenile())?.baslik).toBe('Yeni başlık');
    expect((await s().yayinDurumYenile())?.baslik).toBe('Servisin');
    expect((await s().yayinDurumYenile())?.baslik).toBe('');
  });

  it('a patch saved for another channel replaces the earlier one', async () => {
    cevaplar.push({ slug: 'a', baslik: '' });
    await s().yayinDurumYenile();
    s().yayinDurumuYamala({ baslik: 'A başlığı' });
    cevaplar.push({ slug: 'b', baslik: '' });
    await s().yayinDurumYenile();
    s().yayinDurumuYamala({ kategori: { id: 1, ad: 'K' } });
    cevaplar.push({ slug: 'b', baslik: '', kategori: null });
    // The title saved for "a" does not travel to "b".
    expect(await s().yayinDurumYenile()).toEqual({ slug: 'b', baslik: '', kategori: { id: 1, ad: 'K' } });
  });
});

describe('alerts', () => {
  const patlama = (p: boolean, kat?: number): YayinDurumu => ({ patlama: { patlama: p, kat } });
  const kazanan = (ad: string, katilimci?: number, durum = 'kazanan'): YayinDurumu => ({ cekilis: { durum, kazanan: ad, katilimci } });
  type Adim = [YayinDurumu, Partial<{ bildirimPatlama: boolean; bildirimCekilis: boolean }>?];

  it.each<[string, Adim[], Array<[string, string, string] | null>]>([
    ['a burst alerts on its rising edge only',
      [[patlama(false)], [patlama(true, 3)], [patlama(true, 3)], [patlama(false)], [patlama(true, 2.5)]],
      [null, ['patlama', 'Chat patlıyor', "Son 30 saniye normalin 3×'i — klip anı olabilir."], null, null,
        ['patlama', 'Chat patlıyor', "Son 30 saniye normalin 2.5×'i — klip anı olabilir."]]],
    ['a burst while the switch is off is remembered',
      [[patlama(false)], [patlama(true), { bildirimPatlama: false }], [patlama(true), { bildirimPatlama: true }], [patlama(false)], [patlama(true, 0)]],
      [null, null, null, null, ['patlama', 'Chat patlıyor', 'Klip anı olabilir.']]],
    ['one winner alerts once; another, and the same after a new draw, alert again',
      [[kazanan('A', 12)], [kazanan('A', 12)], [kazanan('B')], [kazanan('B', 0, 'toplaniyor')], [kazanan('B', 3)]],
      [['cekilis', 'Çekiliş bitti', 'Kazanan: A · 12 katılımcı'], null, ['cekilis', 'Çekiliş bitti', 'Kazanan: B'], null,
        ['cekilis', 'Çekiliş bitti', 'Kazanan: B · 3 katılımcı']]],
    ['an empty winner changes nothing; a missing giveaway forgets the winner',
      [[kazanan('A')], [kazanan('')], [kazanan('A')], [{}], [kazanan('A')]],
      [['cekilis', 'Çekiliş bitti', 'Kazanan: A'], null, null, null, ['cekilis', 'Çekiliş bitti', 'Kazanan: A']]],
    ['a winner drawn while the switch is off is remembered',
      [[kazanan('A'), { bildirimCekilis: false }], [kazanan('A'), { bildirimCekilis: true }]],
      [null, null]],
  ])('%s', (_ad, adimlar, beklenen) => {
    const gercek = adimlar.map(([durum, ayar]) => {
      if (ayar) ayarla(ayar);
      bildir.mockClear();
      s().yayinOlaylariniDegerlendir(durum);
      return bildir.mock.calls.length ? (bildir.mock.calls[0].slice(1) as [string, string, string]) : null;
    });
    expect(gercek).toEqual(beklenen);
  });

  it('stop and start lets a burst that is still going on alert again', async () => {
    vi.useFakeTimers();
    cevaplar.push(patlama(true), patlama(true), patlama(true));
    s().yayinYoklamaBaslat();
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(YAYIN_YOKLAMA_MS);
    expect(bildir).toHaveBeenCalledTimes(1);
    s().yayinYoklamaDurdur();
    s().yayinYoklamaBaslat();
    await vi.advanceTimersByTimeAsync(0);
    expect(bildir).toHaveBeenCalledTimes(2);
  });
});

describe('polling', () => {
  it('starts once, refreshes at once and every 20 s, and stops', async () => {
    vi.useFakeTimers();
    s().yayinYoklamaBaslat();
    s().yayinYoklamaBaslat();
    await vi.advanceTimersByTimeAsync(0);
    const istek = vi.mocked(hesapServisi.yayinDurumu);
    expect(istek).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(YAYIN_YOKLAMA_MS * 2);
    expect(istek).toHaveBeenCalledTimes(3);
    s().yayinYoklamaDurdur();
    await vi.advanceTimersByTimeAsync(YAYIN_YOKLAMA_MS * 2);
    expect(istek).toHaveBeenCalledTimes(3);
  });

  it('a failed refresh keeps the last status, sets the error and raises no alert; the next success clears it', async () => {
    cevaplar.push({ slug: 'ben', izleyici: 5 }, new Error('Sunucu hatası (502 Bad Gateway)'), { slug: 'ben', izleyici: 6, patlama: { patlama: true } });
    await s().yayinDurumYenile();
    expect(await s().yayinDurumYenile()).toBeNull();
    expect(s().yayinDurumu).toEqual({ slug: 'ben', izleyici: 5 });
    expect(s().yayinHata).toBe('Sunucu hatası (502 Bad Gateway)');
    expect(bildir).not.toHaveBeenCalled();
    await s().yayinDurumYenile();
    expect(s().yayinHata).toBeNull();
    expect(s().yayinDurumu?.izleyici).toBe(6);
    expect(bildir).toHaveBeenCalledTimes(1);
  });
});
