import { describe, expect, it } from 'vitest';
import { durationText, sendErrorText, viewerCountText, readManualId, SESSION_LOST_TEXT } from './chatUiText';

describe('send-error texts', () => {
  it.each<[unknown, string]>([
    // the proxy's own not-logged-in texts
    ['Giriş yapılmamış', SESSION_LOST_TEXT],
    ['Oturum süresi doldu — yeniden giriş yap', SESSION_LOST_TEXT],
    ['Not Authenticated (401)', SESSION_LOST_TEXT],
    // order decides: the earlier rule wins over a later piece in the same text
    ['Subscriber only; timeout (403)', 'Bu kanal abone modunda — yazmak için abone olmalısın'],
    ['Abone modu açık', 'Bu kanal abone modunda — yazmak için abone olmalısın'],
    ['error: slow_mode (400)', 'Yavaş mod aktif — biraz bekleyip tekrar dene'],
    ['User is BANNED (401)', 'Bu kanalda yazmaktan engellendiniz'],
    ['Kullanıcı banlı', 'Bu kanalda yazmaktan engellendiniz'],
    ['Timeout active', 'Timeout cezası devam ediyor — süre dolunca tekrar deneyebilirsin'],
    ['Followers only (403)', 'Bu kanal yalnızca takipçilere açık'],
    ['İstek başarısız (429)', 'Çok hızlı mesaj gönderiyorsun — biraz bekle'],
    ['Rate limit', 'Çok hızlı mesaj gönderiyorsun — biraz bekle'],
    ['İstek başarısız (401)', SESSION_LOST_TEXT],
    // anything else: the text as it came
    ['Bağlantı hatası: Could not connect', 'Hata: Bağlantı hatası: Could not connect'],
    [new Error('İstek başarısız (500)'), 'Hata: İstek başarısız (500)'],
  ])('%s', (hata, metin) => {
    expect(sendErrorText(hata)).toBe(metin);
  });
});

describe('number texts', () => {
  it.each<[string, () => unknown, unknown]>([
    ['45 s', () => durationText(45), '45 saniye'],
    ['90 s', () => durationText(90), '1 dakika 30 saniye'],
    ['600 s', () => durationText(600), '10 dakika'],
    ['3661 s', () => durationText(3661), '1 saat 1 dakika'],
    ['86400 s', () => durationText(86400), '24 saat'],
    ['999 viewers', () => viewerCountText(999), '999'],
    ['1000 viewers', () => viewerCountText(1000), '1.0K'],
    ['1150 viewers (a half goes up)', () => viewerCountText(1150), '1.2K'],
    ['12,500 viewers', () => viewerCountText(12_500), '12.5K'],
    ['1,250,000 viewers', () => viewerCountText(1_250_000), '1250.0K'],
    ['manual id 12.7', () => readManualId(' 12.7 '), 12],
    ['manual id 0.5', () => readManualId('0.5'), null],
    ['manual id abc', () => readManualId('abc'), null],
    ['manual id, the largest read exactly', () => readManualId('9007199254740991'), 9007199254740991],
    ['manual id past it (read as …992)', () => readManualId('9007199254740993'), null],
  ])('%s', (_ad, f, beklenen) => {
    expect(f()).toBe(beklenen);
  });
});
