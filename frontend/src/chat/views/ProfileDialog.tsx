// A chat user's profile: the platform's channel record, the user's level from
// the account service, and the message history kept by the service's bot.
// Every outside text (name, bio, history) is drawn as a text node.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { useChatStore } from '../../chatStore';
import { hesapServisi } from '../../shell/hesapServisi';
import { errorText } from '../../shell/text';
import { fetchChannelInfo, type ChannelInfo } from '../platform/channel';
import { channelPageUrl, siteHost } from '../platform/kickPlatform';
import { openExternal } from './linkify';
import { followerText, historyTimeText, type GecmisKaydi } from './moderationText';
import { findRozet } from './senderLook';
import './moderation.css';

export interface ProfileDialogProps {
  username: string;
  color: string;
  /** The user's platform slug, when the message carried one; the profile is looked up by it. */
  slug?: string;
  onClose: () => void;
  onBan: () => void;
  onTimeout: () => void;
}

const Spinner = () => <span className="mini-spinner" aria-hidden="true" />;

/** An address an image may load from: http(s) only. */
const imageUrl = (v: unknown): string | null => (typeof v === 'string' && /^https?:\/\//i.test(v) ? v : null);

/** The meta line: followers, affiliate, banned; each piece only when it applies. */
export function profileMeta(info: ChannelInfo | null): string {
  if (!info) return '';
  let meta = '';
  if (typeof info.followers_count === 'number') meta += `${followerText(info.followers_count)} takipçi`;
  if (info.is_affiliate === true) meta += ' • Affiliate';
  // The platform puts `is_banned` on the channel record itself; older records
  // carried it under `user`.
  if (info.is_banned === true || info.user?.is_banned === true) meta += ' • 🚫 Banlı';
  return meta;
}

function Bio({ text }: { text: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const [tasiyor, setTasiyor] = useState(false);
  const [acik, setAcik] = useState(false);

  useLayoutEffect(() => {
    const el = ref.current;
    if (el && !acik) setTasiyor(el.scrollHeight > el.clientHeight + 1);
  }, [text, acik]);

  const cevir = () => {
    // A click that ends a text selection copies, it does not toggle.
    const secim = window.getSelection();
    if (secim && !secim.isCollapsed && secim.toString() !== '') return;
    setAcik((v) => !v);
  };
  const tus = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      setAcik((v) => !v);
    }
  };
  const dugme = tasiyor || acik;
  return (
    <div
      ref={ref}
      className={acik ? 'profile-bio open' : 'profile-bio'}
      data-testid="profile-bio"
      {...(dugme ? { role: 'button', tabIndex: 0, 'aria-expanded': acik, onClick: cevir, onKeyDown: tus } : {})}
    >
      {text}
    </div>
  );
}

type Gecmis = { durum: 'yok' } | { durum: 'yukleniyor' } | { durum: 'hata'; metin: string } | { durum: 'tamam'; liste: GecmisKaydi[] };

export function ProfileDialog({ username, color, slug, onClose, onBan, onTimeout }: ProfileDialogProps) {
  const [info, setInfo] = useState<ChannelInfo | null>(null);
  const [yukleniyor, setYukleniyor] = useState(true);
  const [gecmis, setGecmis] = useState<Gecmis>({ durum: 'yok' });
  const [gecmisAcik, setGecmisAcik] = useState(false);
  const rozet = useChatStore((s) => findRozet(s.rozetler, username));
  // The history of the channel the row belongs to: the watched tab's, else the main one's.
  const kanal = useChatStore((s) => s.aktifIzleme || s.channelSlug);
  // The platform's page and record are named by the slug, which may differ from the name.
  const hesap = slug || username;

  useEffect(() => {
    let bitti = false;
    setYukleniyor(true);
    setInfo(null);
    fetchChannelInfo(hesap).then(
      (v) => !bitti && setInfo(v && typeof v === 'object' ? v : null),
      (e: unknown) => console.error('Profil alınamadı:', errorText(e)),
    ).finally(() => !bitti && setYukleniyor(false));
    return () => {
      bitti = true;
    };
  }, [hesap]);

  const gecmisDugmesi = async () => {
    if (gecmis.durum === 'tamam') {
      setGecmisAcik((v) => !v);
      return;
    }
    setGecmisAcik(true);
    setGecmis({ durum: 'yukleniyor' });
    try {
      const cevap = await hesapServisi.kullaniciGecmisi(kanal, username);
      if (!Array.isArray(cevap)) throw new Error('Beklenmeyen yanıt');
      setGecmis({ durum: 'tamam', liste: cevap.filter((e): e is GecmisKaydi => typeof e === 'object' && e !== null) });
    } catch (e) {
      setGecmis({ durum: 'hata', metin: errorText(e) });
    }
  };

  const user = info?.user ?? null;
  const resim = imageUrl(user?.profile_pic);
  const meta = profileMeta(info);
  const bio = typeof user?.bio === 'string' && user.bio !== '' ? user.bio : null;
  const sayfa = channelPageUrl(hesap);

  return (
    <div className="mod-backdrop" data-testid="profile-dialog" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="mod-dialog profile-dialog" role="dialog" aria-modal="true" aria-labelledby="profil-baslik">
        <div className="mod-dialog-head">
          <div className="mod-dialog-title" id="profil-baslik">
            Kullanıcı Profili
          </div>
        </div>
        {yukleniyor ? (
          <div className="profile-loading">
            <Spinner />
          </div>
        ) : (
          <div className="profile-card">
            {resim ? (
              <img className="profile-avatar" src={resim} alt="" />
            ) : (
              <div className="profile-avatar initial" style={{ color, background: `color-mix(in srgb, ${color} 13.3%, transparent)` } as CSSProperties}>
                {username.charAt(0).toUpperCase()}
              </div>
            )}
            <div className="profile-who">
              <div className="profile-name" data-testid="profile-name" style={{ color }}>
                {username}
              </div>
              {meta && (
                <div className="profile-meta" data-testid="profile-meta">
                  {meta}
                </div>
              )}
            </div>
          </div>
        )}
        {rozet && typeof rozet.seviye === 'number' && rozet.seviye !== 0 && (
          <div className="profile-level" data-testid="profile-level">
            <span>{`Seviye ${rozet.seviye}`}</span>
            {rozet.yayinSayisi !== 0 && <span>{`${rozet.yayinSayisi} yayın`}</span>}
          </div>
        )}
        {bio && <Bio text={bio} />}
        <a
          className="profile-link"
          href={sayfa}
          target="_blank"
          rel="noopener noreferrer"
          onClick={(e) => {
            e.preventDefault();
            openExternal(sayfa);
          }}
        >
          {`${siteHost}/${username} →`}
        </a>
        <button
          type="button"
          className="terminal-btn full"
          data-testid="profile-history"
          disabled={gecmis.durum === 'yukleniyor'}
          onClick={() => void gecmisDugmesi()}
        >
          {gecmisAcik ? 'Geçmişi Gizle' : '📜 Tüm Mesaj Geçmişini Gör (Bot)'}
        </button>
        {gecmisAcik && (
          <div className="profile-history" data-testid="profile-history-box">
            {gecmis.durum === 'yukleniyor' ? (
              <div className="profile-history-note">
                <Spinner /> Bot'tan Getiriliyor...
              </div>
            ) : gecmis.durum === 'hata' ? (
              <div className="profile-history-note hata">
                <div>Bot bağlantı hatası.</div>
                <div>{gecmis.metin}</div>
                <br />
                <div>Bot henüz açık değilse sadece anlık oturum kayıtlarını görebilirsiniz.</div>
              </div>
            ) : gecmis.durum === 'tamam' && gecmis.liste.length === 0 ? (
              <div className="profile-history-note">Botun veritabanında henüz bu kullanıcıya ait mesaj yok.</div>
            ) : gecmis.durum === 'tamam' ? (
              gecmis.liste.map((e, i) => (
                <div key={i} className="profile-history-entry" data-testid="profile-history-entry">
                  <span className="profile-history-time">{historyTimeText(e)}</span>{' '}
                  <span className={e.deleted === true ? 'profile-history-text silik' : 'profile-history-text'}>
                    {typeof e.content === 'string' ? e.content : e.content === undefined || e.content === null ? '' : String(e.content)}
                  </span>
                </div>
              ))
            ) : null}
          </div>
        )}
        <div className="mod-dialog-buttons">
          <button type="button" className="terminal-btn profile-timeout" data-testid="profile-timeout" onClick={onTimeout}>
            ⏱ Timeout
          </button>
          <button
            type="button"
            className="terminal-btn profile-ban"
            data-testid="profile-ban"
            onClick={() => {
              onClose();
              onBan();
            }}
          >
            🚫 Banla
          </button>
        </div>
        <button type="button" className="terminal-btn ghost full" onClick={onClose}>
          Kapat
        </button>
      </div>
    </div>
  );
}
