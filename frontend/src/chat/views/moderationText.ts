// Rules and texts of the moderation tools: timeout lengths, follower counts,
// moderation-log entries with their labels and ages, and the user history.

export interface TimeoutPreset {
  label: string;
  saniye: number;
}

export const TIMEOUT_PRESETS: readonly TimeoutPreset[] = [
  { label: '1 Dakika', saniye: 60 },
  { label: '5 Dakika', saniye: 300 },
  { label: '10 Dakika', saniye: 600 },
  { label: '30 Dakika', saniye: 1800 },
  { label: '1 Saat', saniye: 3600 },
  { label: '1 Gün', saniye: 86400 },
];

/** The longest timeout the platform accepts: 7 days, in minutes. */
export const TIMEOUT_MAX_DAKIKA = 7 * 24 * 60;

export const TIMEOUT_INVALID_TEXT = `Süre 1 ile ${TIMEOUT_MAX_DAKIKA} dakika (7 gün) arasında bir tam sayı olmalı`;

/**
 * The chosen timeout in seconds: the selected preset's, else the custom
 * minutes. Custom text must be a whole number of minutes from 1 to 7 days;
 * anything else (a fraction, zero, a sign, letters, too much) is refused
 * with null, and nothing may be sent for it.
 */
export function timeoutSeconds(preset: number | null, custom: string): number | null {
  if (preset !== null) return preset;
  const text = custom.trim();
  if (!/^\d+$/.test(text)) return null;
  const dakika = Number(text);
  return dakika >= 1 && dakika <= TIMEOUT_MAX_DAKIKA ? dakika * 60 : null;
}

/** A follower count: 999, 1.5K, 2.3M. */
export function followerText(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1000) return `${(n / 1000).toFixed(1)}K`;
  return String(n);
}

/** One moderation action of the public log or of the live feed. */
export interface ModLogKaydi {
  id?: number | string;
  action?: string;
  kick_username?: string;
  moderator?: string | null;
  created_at?: string;
  [k: string]: unknown;
}

/** The log answer as a list: the answer itself, else its `logs`, else empty. */
export function readModLog(cevap: unknown): ModLogKaydi[] {
  const list = Array.isArray(cevap)
    ? cevap
    : typeof cevap === 'object' && cevap !== null && Array.isArray((cevap as { logs?: unknown }).logs)
      ? (cevap as { logs: unknown[] }).logs
      : [];
  return list.filter((e): e is ModLogKaydi => typeof e === 'object' && e !== null && !Array.isArray(e));
}

/** An entry's id as a number (a numeric text counts); NaN for anything else. */
export function modLogId(e: ModLogKaydi): number {
  const v = e.id;
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '') return Number(v);
  return NaN;
}

/** The highest id of a list; 0 for an empty list or ids that are not numbers. */
export function topModLogId(list: readonly ModLogKaydi[]): number {
  let top = 0;
  for (const e of list) {
    const id = modLogId(e);
    if (Number.isFinite(id) && id > top) top = id;
  }
  return top;
}

/** The small count on the log button: nothing at 0, "9+" above 9. */
export function unseenText(n: number): string {
  return n <= 0 ? '' : n > 9 ? '9+' : String(n);
}

const POPOVER_LABELS: Record<string, string> = {
  ban: 'ban',
  timeout: 'timeout',
  unban: 'ban kaldırma',
  warning: 'uyarı',
  delete_message: 'mesaj silme',
};

const DENETIM_LABELS: Record<string, string> = {
  ban: 'YASAK',
  timeout: 'SUSTUR',
  unban: 'AÇILDI',
  delete: 'SİLİNDİ',
  unmute: 'AÇILDI',
  warning: 'UYARI',
};

const text = (v: unknown) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));

/** The log popover's label of an action; any other action as its own text. */
export function modLogLabel(action: unknown): string {
  const a = text(action);
  return Object.hasOwn(POPOVER_LABELS, a) ? POPOVER_LABELS[a] : a;
}

/** The moderation widget's label of an action; any other in capitals. */
export function denetimLabel(action: unknown): string {
  const a = text(action);
  return Object.hasOwn(DENETIM_LABELS, a) ? DENETIM_LABELS[a] : a.toLocaleUpperCase('tr-TR');
}

/** Age of a log entry: "12 sn önce", "3 dk önce", "2 sa önce", "4 gün önce"; "—" for an unreadable time. */
export function modLogAge(createdAt: unknown, now = Date.now()): string {
  const t = typeof createdAt === 'string' || typeof createdAt === 'number' ? new Date(createdAt).getTime() : NaN;
  if (!Number.isFinite(t)) return '—';
  const s = Math.max(0, Math.floor((now - t) / 1000));
  if (s < 60) return `${s} sn önce`;
  if (s < 3600) return `${Math.floor(s / 60)} dk önce`;
  if (s < 86400) return `${Math.floor(s / 3600)} sa önce`;
  return `${Math.floor(s / 86400)} gün önce`;
}

/** One entry of a user's history kept by the account service's bot. */
export interface GecmisKaydi {
  id?: unknown;
  content?: unknown;
  created_at?: unknown;
  timestamp?: unknown;
  deleted?: unknown;
}

/** A history entry's time in the Turkish style ("05.03.2026 14:07"): `created_at`, else `timestamp`, else now. */
export function historyTimeText(e: GecmisKaydi, now = Date.now()): string {
  const given = (v: unknown) => v !== undefined && v !== null && v !== '';
  const raw = given(e.created_at) ? e.created_at : given(e.timestamp) ? e.timestamp : now;
  const d = new Date(raw as string | number);
  if (!Number.isFinite(d.getTime())) return '';
  return d.toLocaleString('tr-TR', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}
