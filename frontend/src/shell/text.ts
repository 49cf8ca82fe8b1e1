// Text rules shared by the whole page, each written once: case folding for
// names, the error-to-text rule, trimming, and the time of day.

/**
 * A name folded for comparison ignoring letter case (user names, slugs,
 * badge keys). Locale-independent on purpose: the platform's slugs and the
 * account service's keys are lower-cased the same way.
 */
export function foldCase(text: string): string {
  return text.toLowerCase();
}

/** True when both names are non-empty and equal ignoring letter case. */
export function sameName(a: string | null | undefined, b: string | null | undefined): boolean {
  return !!a && !!b && foldCase(a) === foldCase(b);
}

/**
 * Text with white space cut from both ends. Unicode-aware: no-break spaces,
 * the other Zs spaces, line terminators and the byte-order mark go too.
 */
export function trimText(text: string): string {
  return text.trim();
}

/** The text of a failure as the page shows it: an Error's message, anything else as a string. */
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

/**
 * A moment as local 24-hour "HH:MM": a Date, epoch milliseconds or a date
 * text. An empty text for anything else, for a blank text and for a moment
 * that is no valid date.
 */
export function timeText(v: unknown): string {
  let ms = NaN;
  if (v instanceof Date || typeof v === 'number' || (typeof v === 'string' && v.trim() !== '')) ms = new Date(v).getTime();
  if (!Number.isFinite(ms)) return '';
  const d = new Date(ms);
  return `${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}`;
}
