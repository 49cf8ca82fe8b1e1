// How to install the local AI server by hand, with the model command to copy
// and the vendor's download page.
import { useEffect, useRef, useState } from 'react';
import { hosts } from '../config';
import { openUrl } from '../shell/api';
import './ollama-kurulum.css';

const KOMUT = 'ollama run llama3';
export const KOPYA_MS = 2000;

export function OllamaManualDialog({ onClose }: { onClose: () => void }) {
  const [kopyalandi, setKopyalandi] = useState(false);
  const zamanlayici = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (zamanlayici.current) clearTimeout(zamanlayici.current);
    },
    [],
  );

  const kopyala = () => {
    // The label changes whether or not the page may write the clipboard.
    Promise.resolve()
      .then(() => navigator.clipboard.writeText(KOMUT))
      .catch(() => {});
    setKopyalandi(true);
    if (zamanlayici.current) return;
    zamanlayici.current = setTimeout(() => {
      zamanlayici.current = null;
      setKopyalandi(false);
    }, KOPYA_MS);
  };

  return (
    <div className="settings-popover ollama-elle" role="dialog">
      <div className="settings-pop-header">
        <span className="terminal-ps1">morvane:~$</span>
        <span className="settings-pop-title">install --ollama --manual</span>
      </div>
      <div className="settings-pop-body">
        <p className="dim">
          Yapay zeka asistanı yerel (offline) modda tamamen ücretsiz ve reklamsız çalışabilmek için Ollama isimli açık
          kaynaklı yapay zeka aracına ihtiyaç duyar.
        </p>
        <ol className="ollama-elle-adimlar">
          <li>
            Aşağıdaki butona tıklayarak Ollama'nın Linux arşivini indirin, size ait bir klasöre açın ve o klasörün bin
            dizinini PATH'e ekleyin.
          </li>
          <li>Bir terminal açın ve Ollama sunucusunu "ollama serve" komutuyla başlatın; bu terminal açık kalsın.</li>
          <li>Yeni bir terminalde aşağıdaki komutu girerek gerekli (llama3) dil modelini indirin:</li>
        </ol>
        <div className="ollama-elle-komut">
          <code>{KOMUT}</code>
          <button type="button" className="terminal-btn ghost" id="copy-ollama-btn" onClick={kopyala}>
            {kopyalandi ? 'Kopyalandı!' : 'Kopyala'}
          </button>
        </div>
        <p className="dim">Model indikten sonra uygulamadaki yapay zeka özelliklerini hemen kullanmaya başlayabilirsiniz.</p>
        <div className="settings-divider" />
        <div className="ollama-elle-butonlar">
          <button type="button" className="terminal-btn ghost" onClick={onClose}>
            Kapat
          </button>
          <button
            type="button"
            className="terminal-btn primary"
            onClick={() => void openUrl(hosts.ollamaDownloadPage).catch((e) => console.error(e))}
          >
            İndirme Sayfasına Git ↗
          </button>
        </div>
      </div>
    </div>
  );
}
