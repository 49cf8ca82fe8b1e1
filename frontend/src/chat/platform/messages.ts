// Reading the platform's chat payloads: messages with their badges and
// replies, subscriber badge images and system notices. The records they
// build are the chat model of store/message.ts.
import { foldCase } from '../../shell/text';
import {
  isCssHexColor,
  kullaniciRengi,
  MAX_CONTENT_CHARS,
  type ChatMessage,
  type MessageBadge,
  type MessageReply,
} from './message';
import type { SubscriberBadge } from './channel';

export { isCssHexColor, kullaniciRengi, USER_COLORS } from './message';
export type { ChatMessage, MessageBadge, MessageReply } from './message';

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

/** A field as text: missing and null read as the empty text. */
export function readText(v: unknown): string {
  return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v);
}

/** One `MessageBadge` per platform badge, in order. */
export function mapMessageBadges(list: unknown[]): MessageBadge[] {
  return list.map((raw) => {
    const b = obj(raw);
    let type = typeof b.type === 'string' && b.type ? b.type : '';
    if (!type) type = typeof b.text === 'string' && b.text ? foldCase(b.text) : 'unknown';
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

/**
 * The quoted message of a reply's metadata, or none when it quotes nothing
 * (`original_message` missing or null).
 */
export function readReply(metadata: Obj | null): MessageReply | undefined {
  if (!metadata || !present(metadata.original_message)) return undefined;
  const original = obj(metadata.original_message);
  return {
    id: present(original.id) && original.id !== '' ? String(original.id) : null,
    content: readText(original.content),
    username: metadata.original_sender ? readText(obj(metadata.original_sender).username) : null,
  };
}

/** The length of a message text as sent when it is over MAX_CONTENT_CHARS, else 0. */
function overLimit(text: unknown): number {
  return typeof text === 'string' && text.length > MAX_CONTENT_CHARS ? text.length : 0;
}

/**
 * Builds a chat line from a platform message payload, or none (logged). A
 * payload whose content or quoted content is longer than MAX_CONTENT_CHARS is
 * refused before anything else is read; only its length is logged.
 */
export function parseChatMessage(payload: unknown): ChatMessage | null {
  const p = obj(payload);
  const over = overLimit(p.content) || overLimit(obj(obj(p.metadata).original_message).content);
  if (over) {
    console.warn(`Mesaj atlandı: metni ${over} karakter, sınır ${MAX_CONTENT_CHARS}`);
    return null;
  }
  try {
    if (payload === undefined || payload === null) throw new Error('boş mesaj');
    const sender = obj(p.sender);
    const identity = obj(sender.identity);
    const rawBadges = identity.badges;
    if (present(rawBadges) && !Array.isArray(rawBadges)) throw new Error('rozet listesi liste değil');
    const senderName = typeof sender.username === 'string' ? sender.username : '';
    const created = p.created_at;
    const id = p.id;
    const metadata = isObj(p.metadata) ? p.metadata : null;
    const reply = readReply(metadata);
    const message: ChatMessage = {
      id: present(id) && id !== '' ? String(id) : localMessageId(),
      content: readText(p.content),
      username: readText(pick(sender.username, sender.slug)) || 'Bilinmeyen',
      displayName: readText(pick(sender.username)) || 'Bilinmeyen',
      color: isCssHexColor(identity.color) ? identity.color : kullaniciRengi(senderName),
      badges: Array.isArray(rawBadges) ? mapMessageBadges(rawBadges) : [],
      timestamp: present(created) && created !== '' ? new Date(readText(created)) : new Date(),
      deleted: false,
      type: readText(pick(p.type)) || 'message',
      metadata,
    };
    if (present(sender.id) && sender.id !== '') message.userId = String(sender.id);
    if (typeof sender.slug === 'string' && sender.slug) message.slug = sender.slug;
    if (reply) message.reply = reply;
    return message;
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
    const who = readText(pick(d.username)) || 'Biri';
    const content = given(d.months) ? `${who} abone oldu! (${readText(d.months)} ay)` : `${who} abone oldu!`;
    return { anahtar: `abone:${who}`, content, username: who, color: '#feca57' };
  }
  if (name === 'ChannelSubscriptionEvent') {
    const who = readText(pick(d.username, user.username));
    if (!who) return null;
    return { anahtar: `abone:${who}`, content: `${who} abone oldu!`, username: who, color: '#feca57' };
  }
  if (name === 'GiftedSubscriptionsEvent' || name === 'LuckyUsersWhoGotGiftSubscriptionsEvent') {
    const who = readText(pick(d.gifter_username)) || 'Biri';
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
    const who = readText(pick(d.host_username)) || 'Sistem';
    const viewers = present(d.number_viewers) ? readText(d.number_viewers) : '0';
    return {
      anahtar: `host:${who}`,
      content: `${who}, yayını hostladı! (${viewers} izleyici)`,
      username: who,
      color: '#48dbfb',
    };
  }
  const gift = obj(d.gift);
  if (
    foldCase(name).includes('kicksgifted') ||
    (name.includes('Kicks') && (present(d.gift) || given(d.amount)))
  ) {
    const who = readText(pick(sender.username, d.username, user.username)) || 'Biri';
    const amount = present(gift.amount) ? gift.amount : present(d.amount) ? d.amount : undefined;
    const amountText = amount === undefined ? '' : readText(amount);
    const anahtar = given(d.gift_transaction_id)
      ? `kicks:${readText(d.gift_transaction_id)}`
      : `kicks:${who}:${amountText}`;
    let content = `${who}, `;
    if (amount !== undefined) content += `${amountText} `;
    content += 'KICKs gönderdi!';
    if (present(gift.name)) content += ` (${readText(gift.name)})`;
    return { anahtar, content, username: who, color: '#10ac84' };
  }
  const reward = obj(d.reward);
  if (
    name.includes('RewardRedeemed') ||
    name.includes('Redemption') ||
    given(d.reward_title) ||
    given(reward.cost)
  ) {
    const who = readText(pick(d.username, d.user_name, user.username, obj(d.redeemer).username)) || 'Biri';
    const title = readText(pick(d.reward_title, reward.title, d.title)) || 'bir ödül';
    let content = `${who}, kanal ödülü kullandı: '${title}'`;
    if (given(d.user_input)) content += ` — ${readText(d.user_input)}`;
    return {
      anahtar: `odul:${readText(pick(d.id))}:${who}:${title}`,
      content,
      username: who,
      color: '#10ac84',
    };
  }
  if (name.includes('ItemBuy') || (given(d.item_name) && given(d.cost))) {
    const who = readText(pick(d.username, user.username, sender.username)) || 'Biri';
    const item = readText(pick(d.item_name, d.title)) || 'bir eşya';
    return { anahtar: `esya:${who}:${item}`, content: `${who}, '${item}' aldı!`, username: who, color: '#10ac84' };
  }
  return null;
}
