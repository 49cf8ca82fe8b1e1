import { beforeEach, describe, expect, it, vi } from 'vitest';
import { hataMetni, hesapServisi } from './hesapServisi';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('./api', () => ({ invoke }));

beforeEach(() => {
  invoke.mockReset();
});

describe('hataMetni', () => {
  it.each([
    ['İstek başarısız (404 Not Found)', 'İstek başarısız'],
    ['Kanal bulunamadı (404)', 'Kanal bulunamadı'],
    ['İstek başarısız (599 <unknown status code>)', 'İstek başarısız'],
    ['Yayın kapalı (409 Conflict)  ', 'Yayın kapalı'],
    ['Eşleştirme başlatılamadı(500 Internal Server Error)', 'Eşleştirme başlatılamadı'],
    // Not a status: kept whole.
    ['Oturum süresi doldu — yeniden giriş yap', 'Oturum süresi doldu — yeniden giriş yap'],
    ['Bilinmeyen ayar (sarki_onay)', 'Bilinmeyen ayar (sarki_onay)'],
    ['Kod (42)', 'Kod (42)'],
    ['Hata (404 Not Found) sonra', 'Hata (404 Not Found) sonra'],
    ['(404) başta', '(404) başta'],
    // Only the last one goes.
    ['A (404) B (500)', 'A (404) B'],
  ])('%j → %j', (girdi, beklenen) => {
    expect(hataMetni(girdi)).toBe(beklenen);
  });

  it('converts any error value to text first', () => {
    expect(hataMetni(new Error('Bağlantı hatası (502 Bad Gateway)'))).toBe('Error: Bağlantı hatası');
    expect(hataMetni(404)).toBe('404');
  });
});

// What each call hands the proxy: the one place a test spells the service's
// paths. Page tests replace this module instead.
type Arg = { yol: string; yontem?: string; govde?: string };
const pano = { aktif: 'd1', duzenler: [{ id: 'd1', ad: 'Ana', ogeler: [], bilinmeyen: 1 }] };
const ozet = { stream_id: 7, ozet_md: '## a', oneriler_md: null, istatistik: { mesaj: 3 }, model: 'llama3' };

type Cagri = keyof typeof hesapServisi;
const wire: Array<[Cagri, unknown[], Arg]> = [
  ['yayinDurumu', [], { yol: '/api/panel/yayin-durum' }],
  ['akis', [], { yol: '/api/panel/akis' }],
  ['akis', [0], { yol: '/api/panel/akis?bekle=0' }],
  ['pano', [], { yol: '/api/panel/pano' }],
  ['panoKaydet', [pano], { yol: '/api/panel/pano', yontem: 'POST', govde: JSON.stringify(pano) }],
  ['overlay', [], { yol: '/api/panel/overlay' }],
  ['botAyarlari', [], { yol: '/api/panel/settings' }],
  ['botAyarlariYaz', [{ sarki_yetki: 'mod' }], { yol: '/api/panel/settings', yontem: 'POST', govde: '{"sarki_yetki":"mod"}' }],
  ['rapor', [], { yol: '/api/panel/report' }],
  ['yayinOzeti', ['st/7'], { yol: '/api/panel/yayin-ozet?stream_id=st%2F7' }],
  ['yayinOzeti', [42], { yol: '/api/panel/yayin-ozet?stream_id=42' }],
  ['yayinOzetiKaydet', [ozet], { yol: '/api/panel/yayin-ozet', yontem: 'POST', govde: JSON.stringify(ozet) }],
  ['baslikOnerisi', [15], { yol: '/api/panel/baslik-oneri?kategori_id=15' }],
  ['kategoriAra', ['grand t&a=1'], { yol: '/api/panel/kategori-ara?q=grand%20t%26a%3D1' }],
  ['yayinBilgisiKaydet', [{ baslik: ' a"b ', kategoriId: 28 }], { yol: '/api/panel/yayin-bilgi', yontem: 'POST', govde: '{"baslik":" a\\"b ","kategoriId":28}' }],
  ['klipIsaretle', [null], { yol: '/api/panel/klip-isaret', yontem: 'POST', govde: '{"not":null}' }],
  ['klipIsaretleri', ['aktif'], { yol: '/api/panel/klip-isaret?stream_id=aktif' }],
  ['klipIsaretiSil', ['3/4'], { yol: '/api/panel/klip-isaret?id=3%2F4', yontem: 'DELETE' }],
  ['xpLiderlik', [], { yol: '/api/panel/xp-liderlik' }],
  ['muzikDurumu', [], { yol: '/api/panel/muzik-durum' }],
  ['muzikKontrol', [{ atla: true }], { yol: '/api/panel/muzik-kontrol', yontem: 'POST', govde: '{"atla":true}' }],
  ['oduller', [], { yol: '/api/panel/oduller' }],
  ['kanalAyari', [], { yol: '/api/panel/kanal-ayar' }],
  ['kanalAyariYaz', [{ slow_mode: true, message_interval: 30 }], { yol: '/api/panel/kanal-ayar', yontem: 'POST', govde: '{"slow_mode":true,"message_interval":30}' }],
  ['modKayitlari', ['ana kanal/ş', 30], { yol: '/api/public/modlogs/ana%20kanal%2F%C5%9F?limit=30' }],
  ['kullaniciGecmisi', ['izlenen', 'a&b=c'], { yol: '/api/panel/kullanici-gecmis?kanal=izlenen&kullanici=a%26b%3Dc' }],
  ['sohbetGonder', ['kanal', 'merhaba "dünya"'], { yol: '/api/panel/sohbet/gonder', yontem: 'POST', govde: '{"kanal":"kanal","icerik":"merhaba \\"dünya\\""}' }],
  ['sohbetRozetleri', ['kanal', ['ali', 'veli', 'c&n']], { yol: '/api/panel/sohbet-rozet?kanal=kanal&kullanicilar=ali%2Cveli%2Cc%26n' }],
  ['sohbetArsivi', ['a b'], { yol: '/api/public/v1/search?kanal=a%20b&limit=50&gun=7' }],
  ['botKanalEkle', ['kanal', 42], { yol: '/api/panel/bot-kanal-ekle', yontem: 'POST', govde: '{"channelSlug":"kanal","chatroomId":42}' }],
  ['moderasyon', [{ islem: 'timeout', kanal: 'k', hedef: 'h', dakika: 5 }], { yol: '/api/panel/moderasyon', yontem: 'POST', govde: '{"islem":"timeout","kanal":"k","hedef":"h","dakika":5}' }],
];

describe('the wire of every call', () => {
  it.each(wire)('%s %j', async (ad, args, beklenen) => {
    invoke.mockResolvedValue({ ok: true });
    await expect((hesapServisi[ad] as (...a: unknown[]) => Promise<unknown>)(...args)).resolves.toEqual({ ok: true });
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0][0]).toBe('morvane_istek');
    // Exact keys: nothing absent may travel as an undefined member.
    expect(Object.keys(invoke.mock.calls[0][1]).sort()).toEqual(Object.keys(beklenen).sort());
    expect(invoke.mock.calls[0][1]).toEqual(beklenen);
  });

  it('has a row for every call of the client', () => {
    expect(new Set(wire.map(([ad]) => ad))).toEqual(new Set(Object.keys(hesapServisi)));
  });

  it("rejects with the back end's text unchanged", async () => {
    invoke.mockRejectedValue('Oturum süresi doldu — yeniden giriş yap');
    await expect(hesapServisi.botAyarlari()).rejects.toBe('Oturum süresi doldu — yeniden giriş yap');
  });
});
