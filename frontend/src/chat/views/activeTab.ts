// What the chat view's parts read of the active tab: its list, the channel the
// panel acts on, whether we may write, and the filter over the list.
import { chatStore, type ChatStore } from '../../chatStore';
import { foldCase } from '../../shell/text';
import type { ChatMessage } from '../platform/message';

const BOS: readonly ChatMessage[] = Object.freeze([]) as readonly ChatMessage[];

/** The list of the active tab: the watched channel's (empty when gone), else the main channel's. */
export const aktifListe = (s: ChatStore): readonly ChatMessage[] =>
  s.aktifIzleme ? (s.izlenenler.find((k) => k.slug === s.aktifIzleme)?.mesajlar ?? BOS) : s.messages;

/** The channel the panel acts on: the active watched tab, else the main channel. */
export const hedefKanal = (s: ChatStore) => s.aktifIzleme || s.channelSlug;

/** The main channel is for subscribers only and we are neither its moderator nor its owner. */
export const aboneEngeli = (s: ChatStore) => s.subscribersMode && !s.canModerate && !s.isSubscriber;

/** Anything can be sent: the main channel's chat room is known and not closed to us. */
export const canWrite = (s: ChatStore) => s.chatroomId !== null && s.chatroomId !== 0 && !aboneEngeli(s);

/** Empties the active tab's list. */
export function aktifSekmeyiTemizle() {
  const s = chatStore.getState();
  if (s.aktifIzleme) s.izlemeTemizle(s.aktifIzleme);
  else s.clearMessages();
}

export function filterMessages(liste: readonly ChatMessage[], filtre: string): readonly ChatMessage[] {
  if (!filtre) return liste;
  const f = foldCase(filtre);
  return liste.filter((m) => foldCase(m.content).includes(f) || foldCase(m.username).includes(f));
}

/**
 * How many messages of `yeni` are new at its end compared with `eski`. The
 * store applies a burst of messages as one new list, so one change can bring
 * several messages.
 */
export function countAppended(eski: readonly ChatMessage[], yeni: readonly ChatMessage[]): number {
  if (yeni.length === 0) return 0;
  if (eski.length > 0) {
    const sonId = eski[eski.length - 1].id;
    for (let i = yeni.length - 1; i >= 0; i--) if (yeni[i].id === sonId) return yeni.length - 1 - i;
  }
  const eskiIdler = new Set(eski.map((m) => m.id));
  let n = 0;
  for (let i = yeni.length - 1; i >= 0 && !eskiIdler.has(yeni[i].id); i--) n++;
  return n;
}
