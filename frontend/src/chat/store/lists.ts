// Pure operations on a message list, the same for the main list, every
// watched list and the realtime client. Each returns a new list, or the very
// same list when nothing changes, so callers can skip the store update and
// views that select the list do not redraw.
import { foldCase } from '../../shell/text';
import type { BannedUser, ChatMessage } from '../platform/message';

/** The list with `items` after it, keeping only the newest `max`. */
export function append<T>(list: T[], items: readonly T[], max: number): T[] {
  const all = items.length > 0 ? list.concat(items) : list;
  return all.length > max ? all.slice(all.length - max) : all;
}

/** The message with that id marked deleted. */
export function deleteById(list: ChatMessage[], id: string): ChatMessage[] {
  const i = list.findIndex((m) => m.id === id);
  if (i < 0 || list[i].deleted) return list;
  const copy = list.slice();
  copy[i] = { ...copy[i], deleted: true };
  return copy;
}

/**
 * Whether a message was sent by the banned user. The platform's slug is not
 * the user name in lower case ("2PAC_SHAKUR" has the slug "2pac-shakur"), so
 * the strongest key both sides carry decides: the user id, else the sender's
 * slug, else the names ignoring letter case (history entries carry neither
 * id nor slug; a ban without a name is matched by its slug).
 */
export function isSentBy(m: ChatMessage, user: BannedUser): boolean {
  if (m.userId && user.id) return m.userId === user.id;
  if (m.slug && user.slug) return foldCase(m.slug) === foldCase(user.slug);
  const name = user.username || user.slug;
  return !!name && foldCase(m.username) === foldCase(name);
}

/** Every message of that user (a name compared ignoring letter case, or a ban's user) marked deleted. */
export function deleteByUser(list: ChatMessage[], user: string | BannedUser): ChatMessage[] {
  const target: BannedUser = typeof user === 'string' ? { username: user } : user;
  const hit = (m: ChatMessage) => !m.deleted && isSentBy(m, target);
  if (!list.some(hit)) return list;
  return list.map((m) => (hit(m) ? { ...m, deleted: true } : m));
}

/** The empty list. */
export function clear(list: ChatMessage[]): ChatMessage[] {
  return list.length === 0 ? list : [];
}
