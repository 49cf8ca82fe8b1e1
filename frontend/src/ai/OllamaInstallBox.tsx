// The one-click set-up of the local AI server and its model, with its
// progress. It stands on the connect screen and in the settings popover; both
// show the same store state, so a set-up started in one shows in the other.
import type { CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { useChatStore } from '../chatStore';
import './ollama-kurulum.css';

export function OllamaInstallBox({ onManualOpen }: { onManualOpen: () => void }) {
  const { t } = useTranslation();
  const suruyor = useChatStore((s) => s.isDownloadingOllama);
  const ilerleme = useChatStore((s) => s.ollamaDownloadProgress);
  const yazi = useChatStore((s) => s.ollamaDownloadText);
  const startOllamaDownload = useChatStore((s) => s.startOllamaDownload);

  // Only a set-up under way shows the bar; once it has ended, successfully
  // or not, the buttons are offered again.
  if (suruyor) {
    // The fill and the label's two colours follow one property, so the label
    // changes colour exactly where the fill ends.
    return (
      <div
        className="ollama-ilerleme"
        data-testid="ollama-ilerleme"
        style={{ '--ollama-dolgu': `${ilerleme}%` } as CSSProperties}
      >
        <div className="ollama-ilerleme-dolgu" />
        <span className="ollama-ilerleme-yazi">{yazi || `İndiriliyor: %${ilerleme}`}</span>
      </div>
    );
  }
  return (
    <div className="ollama-butonlar">
      <button type="button" className="terminal-btn primary" onClick={() => void startOllamaDownload()}>
        {t('connect.download_auto', 'Otomatik İndir ve Kur')}
      </button>
      <button type="button" className="terminal-btn ghost" onClick={onManualOpen}>
        {t('connect.download_manual', 'Manuel Kurulum')}
      </button>
    </div>
  );
}

/** The connect screen's AI part: heading, description and the install box in a dashed frame. */
export function ConnectAiBlock({ onManualOpen }: { onManualOpen: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="connect-ai-kutu">
      <div className="terminal-line connect-ai-baslik">{t('connect.ai_support', '# Yapay Zeka (AI) Desteği')}</div>
      <div className="terminal-line dim connect-ai-aciklama">
        {t(
          'connect.ai_desc',
          'Yayın analizi sekmeleri için yerel bir model (Ollama) veya harici bir API kullanabilirsiniz. Bu özellikler tamamen opsiyoneldir ve ayarlardan kapatılabilir.',
        )}
      </div>
      <OllamaInstallBox onManualOpen={onManualOpen} />
    </div>
  );
}
