// One chat message: time, badges, per-user marks, the name, the text with
// emotes and links, the quote of a reply with its chain, the feature and
// moderation buttons, and the right-click web search.
//
// Rows are memoised on their message object, which the store replaces only
// when that message changes, and on what they show of the store (the
// sender's badge, featured, the moderation buttons, the subscriber badges),
// which the list reads for all its rows: a new message elsewhere in the list
// redraws no row.
import { memo, useContext, useEffect, useState, type CSSProperties, type FocusEvent, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { chatStore, useChatStore } from '../../chatStore';
import { errorText, timeText } from '../../shell/text';
import { useShallow } from 'zustand/react/shallow';
import type { ChatStore } from '../../chatStore';
import { BadgeIcon } from './BadgeIcon';
import type { Rozet } from '../store/chatSlice';
import type { ChatMessage } from '../platform/message';
import type { SubscriberBadge } from '../platform/channel';
import { MessageText } from './MessageText';
import { modIslem } from '../store/modIslem';
import { ReplyChain } from './ReplyChain';
import { findRozet, safeColor } from './senderLook';
import { searchWeb } from './linkify';
import { EntranceContext } from './entrance';
import { banla, modKanali, RowDialogHost, useRowDialog } from './rowDialogs';
import { RowHoldContext, type RowHold } from './virtualWindow';


const toast = (mesaj: string, tur: 'success' | 'error' | 'warning' | 'info') =>
  chatStore.getState().addToast(mesaj, tur);

const Spinner = () => <span className="mini-spinner" aria-hidden="true" />;

function YildizIkon({ dolu }: { dolu: boolean }) {
  return (
    <svg viewBox="0 0 24 24" width="12" height="12" aria-hidden="true">
      <path
        d="m12 2 2.9 6.3 6.9.8-5.1 4.7 1.4 6.8L12 17.2l-6.1 3.4 1.4-6.8L2.2 9.1l6.9-.8z"
        fill={dolu ? 'currentColor' : 'none'}
        stroke="currentColor"
        strokeWidth="1.8"
        strokeLinejoin="round"
      />
    </svg>
  );
}

function RozetIsaretleri({ rozet }: { rozet: Rozet }) {
  return (
    <>
      {rozet.seviye !== null && rozet.seviye !== undefined && (
        <span className="rozet-isaret seviye" title={`Morvane seviyesi ${rozet.seviye}`}>
          Lvl.{rozet.seviye}
        </span>
      )}
      {rozet.ilkKez ? (
        <span className="rozet-isaret yeni" title="Bu yayında ilk kez yazıyor">
          YENİ
        </span>
      ) : (
        rozet.sadik && (
          <span className="rozet-isaret sadik" title={`Son 20 yayının ${rozet.yayinSayisi} tanesinde yazdı`}>
            ★{rozet.yayinSayisi}
          </span>
        )
      )}
    </>
  );
}

type Mesgul = null | 'ban' | 'delete';

interface MessageRowProps {
  message: ChatMessage;
  /** The row's key in a list that draws only some of its rows. */
  vkey?: string;
  /** Kept mounted but not shown: the list drew it only because the user works with it. */
  held?: boolean;
}

const HIDDEN = { display: 'none' } as const;

/** What a row shows of the store besides its message. */
export interface RowLook {
  rozet: Rozet | undefined;
  oneCikan: boolean;
  modButonlari: boolean;
  subscriberBadges: SubscriberBadge[] | null;
}

/** The parts of the store the rows of a list read. */
export const rowStore = (s: ChatStore) => ({
  rozetler: s.rozetler,
  featuredMessages: s.featuredMessages,
  modButonlari: s.canModerate || s.aktifIzleme !== '',
  subscriberBadges: s.subscriberBadges,
});

/** How the row of message `m` looks with those parts of the store. */
export function rowLook(s: ReturnType<typeof rowStore>, m: ChatMessage): RowLook {
  return {
    rozet: findRozet(s.rozetler, m.username),
    oneCikan: s.featuredMessages.some((f) => f.id === m.id),
    modButonlari: s.modButonlari,
    subscriberBadges: m.badges.length > 0 ? s.subscriberBadges : null,
  };
}

function MessageRowImpl({
  message: m,
  vkey,
  held = false,
  rozet,
  oneCikan,
  modButonlari,
  subscriberBadges,
}: MessageRowProps & RowLook) {

  const diyalogAc = useRowDialog();
  const [zincirAcik, setZincirAcik] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [mesgul, setMesgul] = useState<Mesgul>(null);
  // Whether the row slides in is decided once, when it is first drawn.
  const gate = useContext(EntranceContext);
  const [slideIn] = useState(() => gate?.slideIn ?? false);
  // The action buttons exist only while the pointer is over the row or focus
  // is inside it (and on a featured row): a list of hundreds of rows then
  // carries no buttons nobody looks at.
  const [ustunde, setUstunde] = useState(false);
  const [odakta, setOdakta] = useState(false);

  // While the user works with this row, the list keeps it mounted even when
  // it scrolls out of the drawn range.
  const hold = useContext(RowHoldContext);
  const inUse = menu !== null || mesgul !== null || odakta;

  const alinti = m.reply && (m.type === 'reply' || m.reply.username !== null) ? m.reply : undefined;
  const alintiVar = alinti !== undefined;

  const sil = async () => {
    const s = chatStore.getState();
    if (!s.chatroomId || mesgul) return;
    const sekme = s.aktifIzleme;
    setMesgul('delete');
    try {
      await modIslem('mesaj-sil', { kanal: modKanali(s), hedef: m.username, mesajId: m.id });
      const st = chatStore.getState();
      if (sekme) st.izlemeMesajSil(sekme, m.id);
      else st.deleteMessageById(m.id);
      toast('Mesaj silindi', 'success');
    } catch (e) {
      toast(`Silme başarısız: ${errorText(e)}`, 'error');
    } finally {
      setMesgul(null);
    }
  };

  const renk = safeColor(m);
  const hedef = { username: m.username, slug: m.slug, color: renk };

  const sagTik = (e: MouseEvent<HTMLDivElement>) => {
    // Events of the dialogs (rendered elsewhere in the page) bubble here too.
    if (!e.currentTarget.contains(e.target as Node)) return;
    if (m.deleted || !m.content) return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY });
  };

  const sinif = ['chat-message', m.gecmis ? 'gecmis' : 'new-message'];
  if (slideIn && !m.gecmis) sinif.push('slide-in');
  if (m.deleted) sinif.push('deleted');
  if (oneCikan) sinif.push('is-featured');
  const eylemler = !m.deleted && (ustunde || odakta || oneCikan || mesgul !== null);
  if (eylemler) sinif.push('has-actions');

  return (
    <div
      className={sinif.join(' ')}
      data-testid="chat-message"
      data-id={m.id}
      data-username={m.username}
      data-vkey={vkey}
      data-held={held ? '' : undefined}
      style={held ? HIDDEN : undefined}
      title="Tarayıcıda aramak için sağ tıklayın"
      tabIndex={0}
      onContextMenu={sagTik}
      onMouseEnter={() => setUstunde(true)}
      onMouseLeave={() => setUstunde(false)}
      onFocus={() => setOdakta(true)}
      onBlur={(e: FocusEvent<HTMLDivElement>) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOdakta(false);
      }}
    >
      {alintiVar && (
        <div className="msg-reply" title="Aralarındaki geçmişi gör" onClick={() => setZincirAcik((v) => !v)}>
          {`@${alinti.username ?? ''}: `}
          <i>
            <MessageText content={alinti.content} links={false} />
          </i>
        </div>
      )}
      {alintiVar && zincirAcik && <ReplyChain currentMessage={m} />}
      <span className="msg-timestamp">{timeText(m.timestamp)}</span>
      {m.badges.length > 0 && (
        <span className="msg-badges">
          {m.badges.map((b, i) => (
            <BadgeIcon key={i} badge={b} subscriberBadges={subscriberBadges ?? []} />
          ))}
        </span>
      )}
      {rozet && <RozetIsaretleri rozet={rozet} />}
      <span
        className="msg-username kullanici-renk"
        style={{ '--kullanici-renk': renk } as CSSProperties}
        onClick={() => diyalogAc({ tur: 'profil', hedef })}
      >
        {m.displayName}
      </span>
      {/* Bare text in the row's muted colour: one element fewer in every row. */}
      {': '}
      <span className="msg-content">
        {m.deleted ? <i className="msg-silindi">[Mesaj silindi]</i> : <MessageText content={m.content} />}
      </span>
      {eylemler && (
        <div className="msg-actions">
          <button
            type="button"
            className={oneCikan ? 'msg-action feature active' : 'msg-action feature'}
            title={oneCikan ? 'Şeritten çıkar' : 'Öne çıkar (şeride ekle)'}
            data-caption={oneCikan ? 'Çıkar' : 'Öne çıkar'}
            onClick={() => chatStore.getState().toggleFeatured(m)}
          >
            <YildizIkon dolu={oneCikan} />
          </button>
          {modButonlari && (
            <>
              <button type="button" className="msg-action info" data-caption="Profil" onClick={() => diyalogAc({ tur: 'profil', hedef })}>
                Profil
              </button>
              <button type="button" className="msg-action timeout" data-caption="Timeout" onClick={() => diyalogAc({ tur: 'timeout', hedef })}>
                Timeout
              </button>
              <button
                type="button"
                className="msg-action delete"
                data-caption="Sil"
                disabled={mesgul === 'delete'}
                onClick={() => void sil()}
              >
                {mesgul === 'delete' ? <Spinner /> : 'Sil'}
              </button>
              <button
                type="button"
                className="msg-action ban"
                data-caption="Ban"
                disabled={mesgul === 'ban'}
                onClick={() => {
                  if (!mesgul) void banla(m.username, (v) => setMesgul(v ? 'ban' : null));
                }}
              >
                {mesgul === 'ban' ? <Spinner /> : 'Ban'}
              </button>
            </>
          )}
        </div>
      )}
      {menu && <BaglamMenusu menu={menu} content={m.content} setMenu={setMenu} />}
      {hold && inUse && <SatiriTut hold={hold} id={vkey ?? m.id} />}
    </div>
  );
}

// The row's effects live in parts drawn only while they are needed: a busy
// list mounts and unmounts rows every frame, and a row without effects costs
// React less on both.

/** While drawn, the list keeps the row mounted even when it scrolls out of the drawn range. */
function SatiriTut({ hold, id }: { hold: RowHold; id: string }) {
  useEffect(() => {
    hold(id, true);
    return () => hold(id, false);
  }, [hold, id]);
  return null;
}

/** The right-click menu of a row; any click anywhere closes it. */
function BaglamMenusu({
  menu,
  content,
  setMenu,
}: {
  menu: { x: number; y: number };
  content: string;
  setMenu: (menu: null) => void;
}) {
  useEffect(() => {
    const kapat = () => setMenu(null);
    document.addEventListener('click', kapat);
    document.addEventListener('contextmenu', kapat, true);
    return () => {
      document.removeEventListener('click', kapat);
      document.removeEventListener('contextmenu', kapat, true);
    };
  }, [menu, setMenu]);
  return createPortal(
    <div
      className="msg-context-menu"
      style={{ left: Math.max(0, Math.min(menu.x, window.innerWidth - 170)), top: Math.max(0, Math.min(menu.y, window.innerHeight - 40)) }}
      role="menu"
    >
      <button
        type="button"
        role="menuitem"
        onClick={() => {
          setMenu(null);
          searchWeb(content);
        }}
      >
        🔍 Tarayıcıda Ara
      </button>
    </div>,
    document.body,
  );
}

/**
 * A row of a list that reads the store once for all its rows (`rowStore`,
 * `rowLook`): every store change runs every subscription, and a busy chat
 * changes the store every frame while its list mounts and unmounts rows.
 */
export const ListedMessageRow = memo(MessageRowImpl);

/** A row on its own, reading the store itself and holding its own dialogs. */
export const MessageRow = memo(function MessageRow(props: MessageRowProps) {
  const look = useChatStore(useShallow((s: ChatStore) => rowLook(rowStore(s), props.message)));
  return (
    <RowDialogHost>
      <MessageRowImpl {...props} {...look} />
    </RowDialogHost>
  );
});
