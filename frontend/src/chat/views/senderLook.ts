// How a sender looks wherever a message is drawn (the row, the profile card,
// the ticker): the colour a style may use and the account service's badge.
import { foldCase } from '../../shell/text';
import { isCssHexColor, kullaniciRengi, type ChatMessage } from '../platform/message';
import type { Rozet } from '../store/chatTypes';

/** A user's badge: by the name as written, then by its lower-cased form. */
export function findRozet(rozetler: Record<string, Rozet>, username: string): Rozet | undefined {
  if (Object.hasOwn(rozetler, username)) return rozetler[username];
  const folded = foldCase(username);
  return Object.hasOwn(rozetler, folded) ? rozetler[folded] : undefined;
}

/** A colour usable in a style: the message's own hex colour, else the name's. */
export function safeColor(m: Pick<ChatMessage, 'color' | 'username'>): string {
  return isCssHexColor(m.color) ? m.color : kullaniciRengi(m.username);
}
