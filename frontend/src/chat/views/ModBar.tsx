// The channel header above every channel view: avatar, name and live state,
// connection state and viewers, the view buttons and the disconnect button.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useChatStore } from '../../chatStore';
import type { AppView, ModBarProps } from '../../shell/viewTypes';
import { useBlink } from './blink';
import { viewerCountText } from './chatUiText';
import './chat-ui.css';

function KisilerIkon() {
  return (
    <svg viewBox="0 0 24 24" width="11" height="11" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2">
      <circle cx="9" cy="8" r="3.5" />
      <path d="M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6M16 4.6a3.5 3.5 0 0 1 0 6.8M18.5 14.4c1.9.8 3 2.9 3 5.6" />
    </svg>
  );
}

function KesIkon() {
  return (
    <svg viewBox="0 0 24 24" width="14" height="14" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
      <path d="M12 3v8M6.3 6.8a8 8 0 1 0 11.4 0" />
    </svg>
  );
}

/** The channel picture; the name's first letter when there is none or it does not load. */
function Avatar({ resim, ad }: { resim: string | null; ad: string }) {
  const [bozuk, setBozuk] = useState<string | null>(null);
  if (resim && bozuk !== resim)
    return (
      <img className="mod-bar-avatar" src={resim} alt="" draggable={false} onError={() => setBozuk(resim)} />
    );
  return <div className="mod-bar-avatar placeholder">{Array.from(ad)[0]?.toUpperCase()}</div>;
}

export function ModBar({ view, onViewChange, onDisconnect, kendiKanalim = false }: ModBarProps) {
  const { t } = useTranslation();
  const kullanici = useChatStore((s) => s.channelInfo?.user ?? null);
  const canli = useChatStore((s) => s.channelInfo?.livestream?.is_live === true);
  const izleyici = useChatStore((s) => s.channelInfo?.livestream?.viewer_count);
  const channelSlug = useChatStore((s) => s.channelSlug);
  const connected = useChatStore((s) => s.connected);
  const connecting = useChatStore((s) => s.connecting);
  const aiAcik = useChatStore((s) => s.settings.aiFeaturesEnabled);

  const ad = kullanici?.username || channelSlug || '—';
  const resim = typeof kullanici?.profile_pic === 'string' && kullanici.profile_pic ? kullanici.profile_pic : null;
  const durum = connected ? 'connected' : connecting ? 'connecting' : 'disconnected';
  // Connected: 2 s a blink; connecting: 1 s; the live dot 1.5 s.
  const statusDot = useBlink<HTMLSpanElement>(connected ? 2000 : connecting ? 1000 : null);
  const liveDot = useBlink<HTMLSpanElement>(1500);
  const durumMetni = connected
    ? t('app.connected_status', 'Bağlı')
    : connecting
      ? t('app.connecting_status', 'Bağlanıyor...')
      : t('app.disconnected_status', 'Bağlı değil');

  const sekmeler: { id: AppView; etiket: string }[] = [];
  if (kendiKanalim) sekmeler.push({ id: 'yayin', etiket: t('app.tab_yayin', 'Yayın') });
  sekmeler.push({ id: 'chat', etiket: t('app.tab_chat', 'Chat') });
  if (aiAcik) sekmeler.push({ id: 'analysis', etiket: t('app.tab_ai', 'AI Analiz') });

  return (
    <div className="mod-bar" data-testid="mod-bar">
      <Avatar resim={resim} ad={ad} />
      <div className="mod-bar-info">
        <div className="mod-bar-name-row">
          <span className="mod-bar-name">{ad}</span>
          {canli && (
            <span className="live-badge">
              <span className="live-dot" ref={liveDot} />
              LIVE
            </span>
          )}
        </div>
        <div className="mod-bar-status">
          <span className={`status-dot ${durum}`} ref={statusDot} />
          <span>{durumMetni}</span>
          {typeof izleyici === 'number' && izleyici > 0 && (
            <>
              <span className="mod-bar-sep">•</span>
              <KisilerIkon />
              <span className="mod-bar-viewers">{viewerCountText(izleyici)}</span>
            </>
          )}
        </div>
      </div>
      <div className="mod-bar-tabs" role="tablist">
        {sekmeler.map((s) => (
          <button
            key={s.id}
            type="button"
            role="tab"
            aria-selected={view === s.id}
            className={view === s.id ? 'mod-bar-tab active' : 'mod-bar-tab'}
            data-testid={`view-tab-${s.id}`}
            onClick={() => onViewChange(s.id)}
          >
            {s.etiket}
          </button>
        ))}
      </div>
      <button
        type="button"
        className="btn-icon mod-bar-disconnect"
        title="Bağlantıyı kes"
        aria-label="Bağlantıyı kes"
        data-testid="disconnect-button"
        onClick={onDisconnect}
      >
        <KesIkon />
      </button>
    </div>
  );
}
