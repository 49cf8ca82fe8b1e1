// Chat history at connect: the platform's recent messages and the account
// service's archive, merged without repeats and put in front of the live list.
import { hesapServisi } from '../../shell/hesapServisi';
import { foldCase } from '../../shell/text';
import { readBoundedText } from '../platform/boundedFetch';
import { chatHistoryUrl } from '../platform/kickPlatform';
import { obj, parseChatMessage, readText } from '../platform/messages';
import type { ArsivMesaji } from './chatTypes';
import { kullaniciRengi, type ChatMessage } from '../platform/message';

export type { ArsivMesaji };

export const HISTORY_LIMIT = 50;
export const SIMILAR_WINDOW_MS = 5_000;


/** The platform's recent messages of a channel; any failure gives none. */
export async function loadPlatformHistory(channelId: number | null | undefined): Promise<ChatMessage[]> {
  if (channelId === undefined || channelId === null) return [];
  try {
    const res = await fetch(chatHistoryUrl(channelId));
    if (!res.ok) return [];
    const body = obj(JSON.parse(await readBoundedText(res)));
    const list = obj(body.data).messages;
    if (!Array.isArray(list)) return [];
    const out: ChatMessage[] = [];
    for (const p of list) {
      const m = parseChatMessage(p);
      if (m) out.push(m);
    }
    return out;
  } catch {
    return [];
  }
}

/** Archive entry `j` as a chat line. */
export function archiveToMessage(raw: unknown, j: number): ChatMessage {
  const a = obj(raw) as Partial<Record<keyof ArsivMesaji, unknown>>;
  const ts = readText(a.ts);
  const kullanici = readText(a.kullanici);
  return {
    id: `arsiv:${ts}:${kullanici}:${j}`,
    content: readText(a.icerik),
    username: kullanici || 'Bilinmeyen',
    displayName: kullanici || 'Bilinmeyen',
    color: kullaniciRengi(kullanici),
    badges: [],
    timestamp: ts ? new Date(ts.replace(' ', 'T')) : new Date(NaN),
    deleted: a.silindi !== null && a.silindi !== '' && a.silindi !== undefined && Number(a.silindi) === 1,
    type: 'message',
    metadata: null,
  };
}

/** The account service's archive of a channel (7 days, 50 entries); any failure gives none. */
export async function loadArchive(slug: string): Promise<ChatMessage[]> {
  if (!slug) return [];
  try {
    const ans = obj(await hesapServisi.sohbetArsivi(slug));
    return Array.isArray(ans.veri) ? ans.veri.map(archiveToMessage) : [];
  } catch {
    return [];
  }
}

/** Index for "similar" lookups: same user (any case), same text, < 5 s apart. */
class SimilarIndex {
  private byKey = new Map<string, number[]>();
  constructor(list: readonly ChatMessage[] = []) {
    for (const m of list) this.add(m);
  }
  private static key(m: ChatMessage) {
    return `${foldCase(m.username)}\u0000${m.content}`;
  }
  add(m: ChatMessage) {
    const k = SimilarIndex.key(m);
    const times = this.byKey.get(k);
    if (times) times.push(m.timestamp.getTime());
    else this.byKey.set(k, [m.timestamp.getTime()]);
  }
  has(m: ChatMessage): boolean {
    const times = this.byKey.get(SimilarIndex.key(m));
    if (!times) return false;
    const t = m.timestamp.getTime();
    return times.some((u) => Math.abs(t - u) < SIMILAR_WINDOW_MS);
  }
}

/**
 * History from both sources: platform entries, then archive entries that
 * repeat none of them; invalid times dropped, oldest first, the last 50,
 * each marked `gecmis`.
 */
export function mergeHistory(platform: readonly ChatMessage[], archive: readonly ChatMessage[]): ChatMessage[] {
  const idx = new SimilarIndex(platform);
  const all = platform.concat(archive.filter((a) => !idx.has(a)));
  const valid = all.filter((m) => !Number.isNaN(m.timestamp.getTime()));
  valid.sort((a, b) => a.timestamp.getTime() - b.timestamp.getTime());
  return valid.slice(-HISTORY_LIMIT).map((m) => ({ ...m, gecmis: true }));
}

/**
 * Puts history in front of the live list, leaving out entries already there
 * (same id, or similar to a live message); keeps the last `max`.
 * Returns the same list when nothing is added.
 */
export function prependHistory(messages: ChatMessage[], history: readonly ChatMessage[], max: number): ChatMessage[] {
  const ids = new Set(messages.map((m) => m.id));
  const idx = new SimilarIndex(messages);
  const front = history.filter((h) => !ids.has(h.id) && !idx.has(h));
  if (front.length === 0) return messages;
  const all = front.concat(messages);
  return all.length > max ? all.slice(all.length - max) : all;
}
