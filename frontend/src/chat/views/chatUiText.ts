// Small text rules of the chat views: durations, viewer counts, the manual
// chat-room id and the send-error texts (message times: `timeText` of shell/text).
import { errorText, foldCase, trimText } from '../../shell/text';

/** Turkish duration text of whole seconds: "1 dakika 30 saniye", "1 saat 1 dakika". */
export function durationText(saniye: number): string {
  const h = Math.floor(saniye / 3600);
  const m = Math.floor((saniye % 3600) / 60);
  const s = saniye % 60;
  if (saniye < 60) return `${s} saniye`;
  if (saniye < 3600) return s !== 0 ? `${m} dakika ${s} saniye` : `${m} dakika`;
  return m !== 0 ? `${h} saat ${m} dakika` : `${h} saat`;
}

/** Viewer count of the mod bar: 999, 1.0K, 12.5K, 1250.0K (halves go up). */
export function viewerCountText(sayi: number): string {
  if (sayi < 1000) return String(sayi);
  // Rounding the count in hundreds keeps exact halves exact (1150 → 1.2K).
  return `${(Math.round(sayi / 100) / 10).toFixed(1)}K`;
}

/**
 * The chat-room id typed in the manual form: read as a base-10 integer up to
 * the first character that is not a digit (a leading sign allowed). None for
 * no number, 0, or a number past Number.MAX_SAFE_INTEGER, which would be read
 * as a nearby one and name another room.
 */
export function readManualId(metin: string): number | null {
  const n = parseInt(trimText(metin), 10);
  if (!Number.isSafeInteger(n) || n === 0) return null;
  return n;
}

export const SESSION_LOST_TEXT = 'Morvane oturumun düştü — Bağlan ekranından tekrar giriş yap';

// Tried in order; the first rule with a piece in the lower-cased text wins.
const SEND_ERROR_RULES: ReadonlyArray<readonly [readonly string[], string]> = [
  [['not authenticated', 'unauthenticated', 'oturum süresi', 'giriş yapılmamış'], SESSION_LOST_TEXT],
  [['subscriber', 'abone mod'], 'Bu kanal abone modunda — yazmak için abone olmalısın'],
  [['slow mode', 'slow_mode'], 'Yavaş mod aktif — biraz bekleyip tekrar dene'],
  [['banned', 'banlı'], 'Bu kanalda yazmaktan engellendiniz'],
  [['timeout'], 'Timeout cezası devam ediyor — süre dolunca tekrar deneyebilirsin'],
  [['follower', 'takipçi'], 'Bu kanal yalnızca takipçilere açık'],
  [['rate limit', '429'], 'Çok hızlı mesaj gönderiyorsun — biraz bekle'],
  [['401'], SESSION_LOST_TEXT],
];

/** The toast text for a failed chat send. */
export function sendErrorText(hata: unknown): string {
  const metin = errorText(hata);
  const kucuk = foldCase(metin);
  for (const [parcalar, sonuc] of SEND_ERROR_RULES) {
    if (parcalar.some((p) => kucuk.includes(p))) return sonuc;
  }
  return `Hata: ${metin}`;
}
