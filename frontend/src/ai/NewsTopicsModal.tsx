// The news items of one analysis: pick a headline and talk about it with the
// assistant. Headlines and descriptions come from the news feed and are shown
// as text.
import { useEffect, useMemo, useState } from 'react';
import { chatStore, useChatStore } from '../chatStore';
import { AiChatView } from './AiChatView';
import { AiOverlay } from './AiParts';
import { konuAnahtari, sohbet, type AiAnalysis } from './store/aiSlice';
import { Icon } from './icons';
import { konulariAyikla, type Konu } from './store/prompts';

const TEXTS = {
  generating: 'Strateji Üretiliyor...',
  firstAnswerLabel: '⚡ ANA STRATEJİ',
  typing: 'Yapay zeka yazıyor...',
  placeholder: 'Bu haberle ilgili bir şey sor...',
  send: 'Gönder',
};

interface Props {
  isOpen: boolean;
  onClose: () => void;
  analysis: AiAnalysis;
}

export function NewsTopicsModal({ isOpen, onClose, analysis }: Props) {
  const [picked, setPicked] = useState<Konu | null>(null);
  const topics = useMemo(() => konulariAyikla(analysis.newsData), [analysis]);
  const topicChats = useChatStore((s) => s.topicChats);
  const generateTopicStrategy = useChatStore((s) => s.generateTopicStrategy);
  const sendTopicChatMessage = useChatStore((s) => s.sendTopicChatMessage);

  // Every opening starts on the topic list.
  useEffect(() => {
    if (!isOpen) setPicked(null);
  }, [isOpen]);

  if (!isOpen) return null;

  const pick = (topic: Konu) => {
    setPicked(topic);
    // The store's map, not this render's: a second quick click finds the first start.
    if (!sohbet(chatStore.getState().topicChats, konuAnahtari(analysis.id, topic))) {
      void generateTopicStrategy(analysis.id, topic);
    }
  };

  return (
    <AiOverlay onClose={onClose} width={800} fixedHeight className="ai-news-card">
      {picked ? (
        <AiChatView
          title={picked.title}
          subtitle="Yapay zeka ile bu konu hakkında konuşuyorsunuz."
          backText="Geri"
          onBack={() => setPicked(null)}
          chat={sohbet(topicChats, konuAnahtari(analysis.id, picked))}
          texts={TEXTS}
          onSend={(text) => void sendTopicChatMessage(analysis.id, picked, text)}
        />
      ) : (
        <>
          <div className="ai-news-head">
            {Icon.trend(18)}
            <span>Gündem Başlıkları (Analiz İçin Seçin)</span>
          </div>
          <div className="ai-news-list">
            {topics.length === 0 ? (
              <div className="ai-empty-text">Gündem bulunamadı.</div>
            ) : (
              topics.map((topic, i) => (
                <div key={i} className="ai-news-item" role="button" tabIndex={0} onClick={() => pick(topic)}>
                  <div className="ai-news-title">{topic.title}</div>
                  <div className="ai-news-desc">{topic.desc.slice(0, 150)}...</div>
                </div>
              ))
            )}
          </div>
        </>
      )}
    </AiOverlay>
  );
}
