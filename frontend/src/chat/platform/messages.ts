// The chat message model and the pure functions that build it from the
// platform's payloads: messages, badges, name colours and system notices.
import type { SubscriberBadge } from './channel';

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
  color: string;
  badges: MessageBadge[];
  timestamp: Date;
  deleted: boolean;
  type: string;
  metadata: Record<string, unknown> | null;
  gecmis?: boolean;
}

/** A system notice before it becomes a chat line. */
export interface SystemNotice {
  anahtar: string;
  content: string;
  username: string;
  color: string;
}

export type Obj = Record<string, unknown>;

function isObj(v: unknown): v is Obj {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** The value as a record to read fields from; anything else reads as empty. */
export function obj(v: unknown): Obj {
  return isObj(v) ? v : {};
}

/** "Else" of the notice and message rules: missing, null, "", 0 and false give way. */
function given(v: unknown): boolean {
  return v !== undefined && v !== null && v !== '' && v !== 0 && v !== false;
}

function pick(...vals: unknown[]): unknown {
  for (const v of vals) if (given(v)) return v;
  return undefined;
}

function present(v: unknown): boolean {
  return v !== undefined && v !== null;
}

function text(v: unknown): string {
  return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v);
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

/** One `MessageBadge` per platform badge, in order. */
export function mapMessageBadges(list: unknown[]): MessageBadge[] {
  return list.map((raw) => {
    const b = obj(raw);
    let type = typeof b.type === 'string' && b.type ? b.type : '';
    if (!type) type = typeof b.text === 'string' && b.text ? b.text.toLowerCase() : 'unknown';
    const badge: MessageBadge = { type };
    if (typeof b.count === 'number') badge.count = b.count;
    return badge;
  });
}

let localIdSeq = 0;

/** A page-unique id for a message the platform sent without one. */
export function localMessageId(now: number = Date.now()): string {
  localIdSeq += 1;
  return `${now}-${localIdSeq}`;
}

/** Builds a chat line from a platform message payload, or none (logged). */
export function parseChatMessage(payload: unknown): ChatMessage | null {
  try {
    if (payload === undefined || payload === null) throw new Error('boş mesaj');
    const p = obj(payload);
    const sender = obj(p.sender);
    const identity = obj(sender.identity);
    const rawBadges = identity.badges;
    if (present(rawBadges) && !Array.isArray(rawBadges)) throw new Error('rozet listesi liste değil');
    const senderName = typeof sender.username === 'string' ? sender.username : '';
    const created = p.created_at;
    const id = p.id;
    return {
      id: present(id) && id !== '' ? String(id) : localMessageId(),
      content: text(p.content),
      username: text(pick(sender.username, sender.slug)) || 'Bilinmeyen',
      displayName: text(pick(sender.username)) || 'Bilinmeyen',
      color: isCssHexColor(identity.color) ? identity.color : kullaniciRengi(senderName),
      badges: Array.isArray(rawBadges) ? mapMessageBadges(rawBadges) : [],
      timestamp: present(created) && created !== '' ? new Date(text(created)) : new Date(),
      deleted: false,
      type: text(pick(p.type)) || 'message',
      metadata: isObj(p.metadata) ? p.metadata : null,
    };
  } catch (e) {
    console.error('Mesaj parse hatası:', e, payload);
    return null;
  }
}

/**
 * The subscriber badge for a month count: the one with the most months not
 * above the count, else the one with the fewest months; earlier wins ties.
 */
export function subscriberBadgeImage(
  badges: SubscriberBadge[] | unknown,
  months: unknown,
): { src: string; months: number | undefined } | null {
  if (!Array.isArray(badges) || badges.length === 0) return null;
  const num = (v: unknown) => {
    const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
    return Number.isFinite(n) ? n : 0;
  };
  const m = num(months);
  let best: Obj | null = null;
  let bestMonths = -Infinity;
  let lowest: Obj | null = null;
  let lowestMonths = Infinity;
  for (const raw of badges) {
    const b = obj(raw);
    const bm = num(b.months);
    if (bm <= m && bm > bestMonths) {
      best = b;
      bestMonths = bm;
    }
    if (bm < lowestMonths) {
      lowest = b;
      lowestMonths = bm;
    }
  }
  const chosen = best ?? lowest;
  if (!chosen) return null;
  const img = obj(chosen.badge_image);
  const src = pick(img.src, img.srcset);
  if (typeof src !== 'string') return null;
  return { src, months: chosen.months as number | undefined };
}

const EVENT_PREFIX = 'App\\Events\\';

/** Turns a platform event into a system notice, or none. */
export function mapSystemNotice(eventName: string, payload: unknown): SystemNotice | null {
  const d = obj(payload);
  const name = eventName.startsWith(EVENT_PREFIX) ? eventName.slice(EVENT_PREFIX.length) : eventName;
  const user = obj(d.user);
  const sender = obj(d.sender);

  if (name === 'SubscriptionEvent') {
    const who = text(pick(d.username)) || 'Biri';
    const content = given(d.months) ? `${who} abone oldu! (${text(d.months)} ay)` : `${who} abone oldu!`;
    return { anahtar: `abone:${who}`, content, username: who, color: '#feca57' };
  }
  if (name === 'ChannelSubscriptionEvent') {
    const who = text(pick(d.username, user.username));
    if (!who) return null;
    return { anahtar: `abone:${who}`, content: `${who} abone oldu!`, username: who, color: '#feca57' };
  }
  if (name === 'GiftedSubscriptionsEvent' || name === 'LuckyUsersWhoGotGiftSubscriptionsEvent') {
    const who = text(pick(d.gifter_username)) || 'Biri';
    const list = Array.isArray(d.gifted_usernames) ? d.gifted_usernames : Array.isArray(d.usernames) ? d.usernames : null;
    const count = list && list.length > 0 ? list.length : 1;
    return {
      anahtar: `hediye:${who}`,
      content: `${who}, ${count} kişiye abonelik hediye etti!`,
      username: who,
      color: '#feca57',
    };
  }
  if (name === 'StreamHostEvent') {
    const who = text(pick(d.host_username)) || 'Sistem';
    const viewers = present(d.number_viewers) ? text(d.number_viewers) : '0';
    return {
      anahtar: `host:${who}`,
      content: `${who}, yayını hostladı! (${viewers} izleyici)`,
      username: who,
      color: '#48dbfb',
    };
  }
  const gift = obj(d.gift);
  if (
    name.toLowerCase().includes('kicksgifted') ||
    (name.includes('Kicks') && (present(d.gift) || given(d.amount)))
  ) {
    const who = text(pick(sender.username, d.username, user.username)) || 'Biri';
    const amount = present(gift.amount) ? gift.amount : present(d.amount) ? d.amount : undefined;
    const amountText = amount === undefined ? '' : text(amount);
    const anahtar = given(d.gift_transaction_id)
      ? `kicks:${text(d.gift_transaction_id)}`
      : `kicks:${who}:${amountText}`;
    let content = `${who}, `;
    if (amount !== undefined) content += `${amountText} `;
    content += 'KICKs gönderdi!';
    if (present(gift.name)) content += ` (${text(gift.name)})`;
    return { anahtar, content, username: who, color: '#10ac84' };
  }
  const reward = obj(d.reward);
  if (
    name.includes('RewardRedeemed') ||
    name.includes('Redemption') ||
    given(d.reward_title) ||
    given(reward.cost)
  ) {
    const who = text(pick(d.username, d.user_name, user.username, obj(d.redeemer).username)) || 'Biri';
    const title = text(pick(d.reward_title, reward.title, d.title)) || 'bir ödül';
    let content = `${who}, kanal ödülü kullandı: '${title}'`;
    if (given(d.user_input)) content += ` — ${text(d.user_input)}`;
    return {
      anahtar: `odul:${text(pick(d.id))}:${who}:${title}`,
      content,
      username: who,
      color: '#10ac84',
    };
  }
  if (name.includes('ItemBuy') || (given(d.item_name) && given(d.cost))) {
    const who = text(pick(d.username, user.username, sender.username)) || 'Biri';
    const item = text(pick(d.item_name, d.title)) || 'bir eşya';
    return { anahtar: `esya:${who}:${item}`, content: `${who}, '${item}' aldı!`, username: who, color: '#10ac84' };
  }
  return null;
}
