// The earlier messages of a reply, followed back through the quoted ids.
import { memo, useMemo, type CSSProperties } from 'react';
import { useChatStore } from '../../chatStore';
import { rowKeys } from '../../shell/rowKeys';
import { BadgeIcon } from './BadgeIcon';
import { MessageText } from './MessageText';
import type { ChatMessage } from '../platform/message';

export const CHAIN_LIMIT = 10;

const NO_MESSAGES: readonly ChatMessage[] = Object.freeze([]);

export interface ChainEntry {
  id: string;
  content: string;
  displayName: string;
  color: string;
  badges: ChatMessage['badges'];
  deleted: boolean;
  /** The quoted message is no longer in the list; only the quote is known. */
  substitute: boolean;
}


/** The chain of earlier messages, oldest first, at most ten. */
export function replyChain(mesajlar: readonly ChatMessage[], current: ChatMessage): ChainEntry[] {
  const zincir: ChainEntry[] = [];
  let m = current;
  let butce = CHAIN_LIMIT;
  let byId: Map<string, ChatMessage> | null = null;
  while (butce > 0) {
    const id = m.reply?.id ?? null;
    if (id === null) break;
    byId ??= new Map(mesajlar.map((x) => [x.id, x]));
    const bulunan = byId.get(id);
    if (!bulunan) {
      zincir.unshift({
        id,
        content: m.reply?.content ?? '',
        displayName: m.reply?.username ?? '',
        color: '',
        badges: [],
        deleted: false,
        substitute: true,
      });
      break;
    }
    zincir.unshift({
      id: bulunan.id,
      content: bulunan.content,
      displayName: bulunan.displayName,
      color: bulunan.color,
      badges: bulunan.badges,
      deleted: bulunan.deleted,
      substitute: false,
    });
    m = bulunan;
    butce -= 1;
  }
  return zincir;
}

export const ReplyChain = memo(function ReplyChain({ currentMessage }: { currentMessage: ChatMessage }) {
  // A reply is followed back within its own channel's list: the watched tab's, else the main one.
  const mesajlar = useChatStore((s) =>
    s.aktifIzleme ? (s.izlenenler.find((k) => k.slug === s.aktifIzleme)?.mesajlar ?? NO_MESSAGES) : s.messages,
  );
  const subscriberBadges = useChatStore((s) => s.subscriberBadges);
  const zincir = useMemo(() => replyChain(mesajlar, currentMessage), [mesajlar, currentMessage]);
  if (zincir.length === 0) return null;
  const anahtarlar = rowKeys(zincir, (z) => z.id);
  return (
    <div className="reply-chain">
      <div className="reply-chain-baslik">ALINTI AKIŞI</div>
      {zincir.map((z, i) => (
        <div key={anahtarlar[i]} className={z.substitute ? 'reply-chain-oge yedek' : 'reply-chain-oge'}>
          {z.badges.map((b, j) => (
            <BadgeIcon key={j} badge={b} subscriberBadges={subscriberBadges} />
          ))}
          {z.substitute ? (
            <span className="msg-username yedek-ad">{z.displayName}</span>
          ) : (
            <span className="msg-username kullanici-renk" style={{ '--kullanici-renk': z.color } as CSSProperties}>
              {z.displayName}
            </span>
          )}
          <span className="msg-colon">:</span>{' '}
          <span className={z.deleted ? 'reply-chain-icerik silik' : 'reply-chain-icerik'}>
            <MessageText content={z.content} links={false} />
          </span>
        </div>
      ))}
    </div>
  );
});
