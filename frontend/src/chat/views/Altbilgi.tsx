// The footer under the chat list: the message count, the moderation log, the
// filter toggle and the clear button.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useChatStore } from '../../chatStore';
import { aktifListe, aktifSekmeyiTemizle, hedefKanal } from './activeTab';
import { FiltreIkon } from './FiltreCubugu';
import { ModEkip } from './ModEkip';

export function Altbilgi({ filtreAcik, onFiltre }: { filtreAcik: boolean; onFiltre: () => void }) {
  const { t } = useTranslation();
  const sayi = useChatStore((s) => aktifListe(s).length);
  const kanal = useChatStore(hedefKanal);
  const [modAcik, setModAcik] = useState(false);
  return (
    <div className="chat-footer">
      <span className="chat-count" data-testid="chat-count">
        {t('chat.msg_count', '{{count}} mesaj', { count: sayi })}
      </span>
      <span className="chat-footer-gap" />
      <ModEkip kanal={kanal} acik={modAcik} onAcKapat={() => setModAcik((v) => !v)} />
      <button
        type="button"
        className={filtreAcik ? 'btn-icon chat-footer-btn active' : 'btn-icon chat-footer-btn'}
        title="Filtrele"
        aria-label="Filtrele"
        aria-pressed={filtreAcik}
        data-testid="chat-filter-toggle"
        onClick={onFiltre}
      >
        <FiltreIkon />
      </button>
      <button
        type="button"
        className="btn-icon chat-footer-btn"
        title="Geçmişi Temizle"
        aria-label="Geçmişi Temizle"
        data-testid="chat-clear"
        onClick={() => {
          if (window.confirm('Chat geçmişini temizle?')) aktifSekmeyiTemizle();
        }}
      >
        <svg viewBox="0 0 24 24" width="13" height="13" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2">
          <path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13" strokeLinejoin="round" />
        </svg>
      </button>
    </div>
  );
}
