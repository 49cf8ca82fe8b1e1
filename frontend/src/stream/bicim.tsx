// Formatters and boxes that every dashboard widget uses, and the two small
// guards for outside data: ids made from the clock and links to open.
import { openUrl } from '../shell/api';

const sayiBicimi = new Intl.NumberFormat('tr-TR', { maximumFractionDigits: 3 });

/** A number in the Turkish style ("12.345,5"); anything else, text included, is "—". */
export function numberText(v: unknown): string {
  return typeof v === 'number' && Number.isFinite(v) ? sayiBicimi.format(v) : '—';
}

function zamanMs(v: unknown): number | null {
  if (typeof v !== 'number' && typeof v !== 'string') return null;
  if (typeof v === 'string' && v.trim() === '') return null;
  const t = new Date(v).getTime();
  return Number.isFinite(t) ? t : null;
}

/** Time since a start: "1s 2dk", "5dk", "0dk" under a minute or for a start in the future. */
export function gecenSure(baslangic: unknown, simdi = Date.now()): string {
  const t = zamanMs(baslangic);
  if (t === null) return '—';
  const s = Math.max(0, Math.floor((simdi - t) / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}s ${m}dk` : `${m}dk`;
}

const iki = (n: number) => String(n).padStart(2, '0');

/** Seconds as h:mm:ss (3725 → "1:02:05"); "—" when not a finite number. */
export function sureMetni(v: unknown): string {
  if (typeof v !== 'number' || !Number.isFinite(v)) return '—';
  const saat = Math.floor(v / 3600);
  const dakika = Math.floor((v % 3600) / 60);
  const saniye = v % 60;
  return `${saat}:${iki(dakika)}:${iki(saniye)}`;
}

/**
 * The most entries of a list from the service that a widget draws, one row
 * (or chip) each: well above what the service sends, and low enough that a
 * hostile answer of its full byte cap cannot bury the page in rows.
 */
export const ROW_LIMIT = 200;

/** The first `n` entries of a list from outside; none when it is no list. */
export function firstItems<T>(v: unknown, n: number): T[] {
  if (!Array.isArray(v)) return [];
  return (v.length > n ? v.slice(0, n) : v) as T[];
}

export function Yukleniyor() {
  return (
    <div className="ymp-yukle">
      <div className="spinner" />
    </div>
  );
}

export function BosKutu({ metin }: { metin: string }) {
  return <div className="ymp-bos">{metin}</div>;
}

// The last clock value handed out, so two ids asked for in the same
// millisecond still differ.
let sonZaman = 0;

/**
 * An id of a prefix and the time in base 36. It never repeats within the page
 * and, given the ids already in use, never collides with one of them either.
 */
export function zamanId(onek: string, kullanilan: Iterable<string> = []): string {
  const dolu = new Set(kullanilan);
  let t = Math.max(Date.now(), sonZaman + 1);
  while (dolu.has(onek + t.toString(36))) t += 1;
  sonZaman = t;
  return onek + t.toString(36);
}

/** Only http(s) addresses with a host; anything else is none. */
export function webAdresi(adres: string): string | null {
  try {
    const u = new URL(adres);
    return (u.protocol === 'https:' || u.protocol === 'http:') && u.hostname ? u.href : null;
  } catch {
    return null;
  }
}

/** Opens an http(s) address in the system browser; any other address is not opened. */
export function disAdresAc(adres: string): void {
  const url = webAdresi(adres);
  if (url) void openUrl(url).catch(() => {});
}
