// The free research assistant: a query, fresh news about it, an answer with a
// short streaming tactic and follow-up questions. Conversations live in the
// store and outlive the dialog; closing it forgets only which one is shown.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { chatStore, useChatStore } from '../chatStore';
import { AiChatView } from './AiChatView';
import { AiOverlay } from './AiParts';
import { sohbet } from './store/aiSlice';
import { Icon } from './icons';

export function ResearchDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState<string | null>(null);
  const chats = useChatStore((s) => s.customResearchChats);
  const startCustomResearch = useChatStore((s) => s.startCustomResearch);
  const sendCustomResearchMessage = useChatStore((s) => s.sendCustomResearchMessage);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!isOpen) {
      setSelected(null);
      setQuery('');
    }
  }, [isOpen]);

  useEffect(() => {
    if (isOpen && selected === null) inputRef.current?.focus();
  }, [isOpen, selected]);

  if (!isOpen) return null;

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    const q = query.trim();
    if (q === '') return;
    setSelected(q);
    if (!sohbet(chatStore.getState().customResearchChats, q)) void startCustomResearch(q);
  };

  return (
    <AiOverlay onClose={onClose} width={800} fixedHeight className="ai-research-card">
      {selected === null ? (
        <div className="ai-research-start">
          <div className="ai-research-icon">{Icon.search(64)}</div>
          <h2 className="ai-research-title">{t('research.title', 'Ne Araştırmak İstiyorsunuz?')}</h2>
          <p className="ai-research-desc">
            {t('research.desc', 'İnternette taze haberleri tarar ve doğrudan size özel bir yayın taktiği sunar.')}
          </p>
          <form className="ai-research-form" onSubmit={submit}>
            <input
              ref={inputRef}
              className="ai-research-input"
              value={query}
              placeholder={t('research.placeholder', 'Örn: GTA 6 ne zaman çıkacak?')}
              onChange={(e) => setQuery(e.target.value)}
            />
            <button className="ai-send-btn" type="submit">
              {t('research.btn', 'Araştır')}
            </button>
          </form>
        </div>
      ) : (
        <AiChatView
          title={selected}
          subtitle={t('research.subtitle', 'İnternet bağlantılı serbest araştırma asistanı.')}
          backText={t('research.back', 'Geri')}
          onBack={() => setSelected(null)}
          chat={sohbet(chats, selected)}
          texts={{
            generating: t('research.generating', 'İnternet taranıyor ve strateji üretiliyor...'),
            firstAnswerLabel: t('research.result_title', '⚡ ARAŞTIRMA SONUCU'),
            typing: t('research.searching', 'Araştırılıyor...'),
            placeholder: t('research.ask_placeholder', 'Bu konu hakkında daha derin bir soru sor...'),
            send: t('research.ask_btn', 'Sor'),
          }}
          onSend={(text) => void sendCustomResearchMessage(selected, text)}
        />
      )}
    </AiOverlay>
  );
}
