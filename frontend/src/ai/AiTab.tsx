// The analysis view: the newest chat analysis in four boxes, up to five earlier
// ones, the refresh and query controls, and the news modal of the newest one.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useChatStore } from '../chatStore';
import { AiItemList, AiSectionBox, listeHali, metinHali, ModalErrorBoundary } from './AiParts';
import { Icon } from './icons';
import { NewsTopicsModal } from './NewsTopicsModal';
import './ai.css';

const saat = (ms: number) => new Date(ms).toLocaleTimeString();

export function AiTab() {
  const { t, i18n } = useTranslation();
  const aiAnalyses = useChatStore((s) => s.aiAnalyses);
  const isAnalyzing = useChatStore((s) => s.isAnalyzing);
  const runAiAnalysis = useChatStore((s) => s.runAiAnalysis);
  const interval = useChatStore((s) => s.settings.aiAnalysisInterval);
  const [query, setQuery] = useState('');
  const [timeFilter, setTimeFilter] = useState('');
  const [newsOpen, setNewsOpen] = useState(false);

  const latest = aiAnalyses[0];
  const history = aiAnalyses.slice(1, 6);
  const noSummary = t('ai_tab.no_summary_found', 'Özet bulunamadı');
  const summary = latest ? metinHali(latest.news_summary) : '';

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    const q = query.trim();
    if (q === '' || isAnalyzing) return;
    void runAiAnalysis(q, timeFilter);
  };

  return (
    <div className="chat-panel ai-tab">
      <div className="ai-tab-head">
        <div>
          <div className="ai-tab-title">{t('ai_tab.title', 'Akıllı Chat Asistanı')}</div>
          <div className="ai-tab-interval">
            {t('ai_tab.update_interval', 'Otomatik güncelleme: {{interval}} dakikada bir.', { interval })}
          </div>
        </div>
        <button className="btn btn-primary" disabled={isAnalyzing} onClick={() => void runAiAnalysis(null, timeFilter)}>
          {isAnalyzing ? (
            <>
              <span className="spinner" /> ...
            </>
          ) : (
            t('ai_tab.btn_refresh', 'Şimdi Yenile')
          )}
        </button>
      </div>

      <form className="ai-query-form" onSubmit={submit}>
        <input
          className="form-input ai-query-input"
          value={query}
          placeholder={t('ai_tab.placeholder', "Özel analiz iste (örn: 'İzleyiciler ne istiyor?')")}
          onChange={(e) => setQuery(e.target.value)}
        />
        <select className="form-input ai-time-filter" value={timeFilter} onChange={(e) => setTimeFilter(e.target.value)}>
          <option value="">{t('ai_tab.always', 'Her Zaman')}</option>
          <option value="1d">{t('ai_tab.last_24h', 'Son 24 Saat')}</option>
          <option value="3d">{t('ai_tab.last_3d', 'Son 3 Gün')}</option>
          <option value="7d">{t('ai_tab.last_7d', 'Son 1 Hafta')}</option>
        </select>
        <button className="btn" type="submit" disabled={query.trim() === '' || isAnalyzing}>
          {t('ai_tab.btn_analyze', 'Analiz Et')}
        </button>
      </form>

      {!latest && !isAnalyzing && (
        <div className="empty-state">
          <div className="empty-state-title">{t('ai_tab.waiting', 'Bekleniyor...')}</div>
          <div className="empty-state-desc">
            {t(
              'ai_tab.waiting_desc',
              'Chat verileri toplandıktan sonra "Şimdi Yenile" butonuna basarak veya bir konu aratarak analizi başlatabilirsiniz.',
            )}
          </div>
        </div>
      )}

      {latest && (
        <div className="ai-latest">
          <div className="ai-updated">
            Son Güncelleme: <strong>{saat(latest.timestamp)}</strong>
          </div>
          <div className="ai-box-grid">
            <AiSectionBox title={t('ai_tab.missed_questions', 'Gözden Kaçan Sorular')} icon={Icon.question()} color="var(--mod-timeout)">
              <AiItemList items={latest.questions} emptyText={t('ai_tab.no_questions', 'Şu an için belirgin bir soru tespit edilmedi.')} />
            </AiSectionBox>
            <AiSectionBox title={t('ai_tab.agenda_topics', 'Gündem / Konu Başlıkları')} icon={Icon.bubble()} color="var(--mod-info)">
              <AiItemList items={latest.topics} emptyText={t('ai_tab.no_agenda', 'Chat şu an sakin, belirgin bir gündem yok.')} />
            </AiSectionBox>
            <AiSectionBox title={t('ai_tab.technical_status', 'Teknik Durum')} icon={Icon.warning()} color="var(--mod-ban)">
              <AiItemList
                items={latest.technicalIssues}
                emptyText={t('ai_tab.no_technical_issues', 'Yayında donma veya kasma şikayeti bulunmuyor.')}
              />
            </AiSectionBox>
          </div>
          <AiSectionBox
            title={t('ai_tab.kick_trends', 'Kick Trendleri & Tavsiyeler')}
            icon={Icon.trend()}
            color="var(--accent-text)"
            className="ai-trends-box"
          >
            <div className="ai-summary-box">
              <div className="ai-summary-title">
                {t('ai_tab.live_internet_agenda', '📡 Anlık İnternet Gündemi (Kısa)').toLocaleUpperCase(i18n.language)}
              </div>
              <div className="ai-summary-text">{summary !== '' ? summary : noSummary}</div>
            </div>
            <button className="btn btn-primary ai-news-btn" onClick={() => setNewsOpen(true)}>
              {Icon.info(14)}
              <span>{t('ai_tab.review_news_btn', 'Haberleri İncele & Taktik Al')}</span>
            </button>
            <ModalErrorBoundary>
              <NewsTopicsModal isOpen={newsOpen} onClose={() => setNewsOpen(false)} analysis={latest} />
            </ModalErrorBoundary>
          </AiSectionBox>
        </div>
      )}

      {history.length > 0 && (
        <div className="ai-history">
          <div className="ai-history-title">{t('ai_tab.past_summaries', 'GEÇMİŞ ÖZETLER (Son 5)')}</div>
          {history.map((a) => {
            const first = listeHali(a.topics)[0];
            return (
              <div key={a.id} className="ai-history-row">
                <span>{saat(a.timestamp)}</span>
                <em>{first !== undefined ? metinHali(first) : noSummary}</em>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
