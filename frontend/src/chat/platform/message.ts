// The chat model: one chat line and its badges, the same in every producer
// (realtime, history, archive, notices), the user a ban names, and the
// colour a name gets.

/** One platform badge of a sender. */
export interface MessageBadge {
  type: string;
  count?: number;
}

/** One chat line, in every producer (realtime, history, archive, notices). */
export interface ChatMessage {
  id: string;
  content: string;
  username: string;
  displayName: string;
  /** The sender's platform user id, when the platform sent one. */
  userId?: string;
  /** The sender's platform slug (lower case, "_" as "-"), when the platform sent one. */
  slug?: string;
  color: string;
  badges: MessageBadge[];
  timestamp: Date;
  deleted: boolean;
  type: string;
  /** The platform's metadata as sent; views read `reply` instead. */
  metadata: Record<string, unknown> | null;
  /** The quoted message of a reply, read from `metadata` when the message was parsed. */
  reply?: MessageReply;
  gecmis?: boolean;
}

/**
 * The longest message text (content, or the quoted content of a reply) the
 * chat takes, in UTF-16 units; a longer one is refused whole. The platform
 * cuts a message at about 500 characters, so a real one never comes near;
 * eight times that keeps any change of the platform's limit, while the
 * work and the drawing of one line stay small whatever a sender tries.
 */
export const MAX_CONTENT_CHARS = 4_000;

/** The user a ban names: any of the platform's id, slug and user name. */
export interface BannedUser {
  id?: string | null;
  slug?: string | null;
  username?: string | null;
}

/** The quoted message of a reply (the platform's `original_message` and `original_sender`). */
export interface MessageReply {
  /** The quoted message's id; null when the platform sent none. */
  id: string | null;
  content: string;
  /** The quoted sender's user name; null when the platform sent no sender. */
  username: string | null;
}

export const USER_COLORS = [
  '#ff6b6b', '#feca57', '#48dbfb', '#ff9ff3', '#54a0ff',
  '#5f27cd', '#00d2d3', '#ff9f43', '#10ac84', '#ee5a24',
  '#0abde3', '#8395a7', '#c8d6e5', '#576574', '#222f3e',
] as const;

/**
 * A name's colour. The running value is kept exactly (it leaves the 32-bit
 * range for longer names); only the shifted term is a 32-bit quantity.
 * Doubles hold it exactly for any name shorter than about four million units.
 */
export function kullaniciRengi(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; i++) {
    const t = h << 5; // ToInt32(h) shifted within 32 bits, read as signed
    h = name.charCodeAt(i) + t - h;
  }
  return USER_COLORS[Math.abs(h) % 15];
}

const CSS_HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

/** True for a CSS hex colour (#rgb, #rgba, #rrggbb, #rrggbbaa) and nothing else. */
export function isCssHexColor(v: unknown): v is string {
  return typeof v === 'string' && CSS_HEX.test(v);
}
