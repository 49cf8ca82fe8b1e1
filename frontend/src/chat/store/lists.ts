// Pure operations on a message list, the same for the main list, every
// watched list and the realtime client. Each returns a new list, or the very
// same list when nothing changes, so callers can skip the store update and
// views that select the list do not redraw.
import { foldCase } from '../../shell/text';
import type { ChatMessage } from './message';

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

/** Every message of that user, compared ignoring letter case, marked deleted. */
export function deleteByUser(list: ChatMessage[], username: string): ChatMessage[] {
  const name = foldCase(username);
  const hit = (m: ChatMessage) => !m.deleted && foldCase(m.username) === name;
  if (!list.some(hit)) return list;
  return list.map((m) => (hit(m) ? { ...m, deleted: true } : m));
}

/** The empty list. */
export function clear(list: ChatMessage[]): ChatMessage[] {
  return list.length === 0 ? list : [];
}
