// The AI rows of the settings popover: the analysis interval, and the AI
// block with the on/off switch, the provider, the local install box and the
// custom endpoint's address, key and model. The key goes to the credential
// store when its field loses the focus; the settings never hold it.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { chatStore, useChatStore } from '../chatStore';
import { hosts } from '../config';
import { commands } from '../shell/commands';
import { SliderRow, ToggleRow } from '../shell/controls';
import { errorText } from '../shell/text';
import { OllamaInstallBox } from './OllamaInstallBox';
import './ollama-kurulum.css';

export function AiIntervalRow() {
  const { t } = useTranslation();
  const aralik = useChatStore((s) => s.settings.aiAnalysisInterval);
  const setSetting = useChatStore((s) => s.setSetting);
  return (
    <SliderRow
      label={t('settings.ai_interval', 'AI Analiz Sıklığı')}
      value={aralik}
      min={1}
      max={300}
      step={1}
      unit=" dk"
      onChange={(v) => setSetting('aiAnalysisInterval', v)}
    />
  );
}

export function AiBlock({ onManualOpen }: { onManualOpen: () => void }) {
  const { t } = useTranslation();
  const settings = useChatStore((s) => s.settings);
  const setSetting = useChatStore((s) => s.setSetting);
  const addToast = useChatStore((s) => s.addToast);
  const [kayitli, setKayitli] = useState(false);
  // The key typed since opening or since the last save; null: not edited.
  const [yazilan, setYazilan] = useState<string | null>(null);

  useEffect(() => {
    let canli = true;
    Promise.resolve()
      .then(() => commands.aiAnahtarVar())
      .then(
        (var_) => {
          if (canli) setKayitli(var_ === true);
        },
        () => {},
      );
    return () => {
      canli = false;
    };
  }, []);

  const anahtariKaydet = async () => {
    if (yazilan === null) return;
    const anahtar = yazilan.trim();
    try {
      await commands.aiAnahtarKaydet(anahtar, chatStore.getState().settings.aiCustomEndpoint);
      setKayitli(anahtar !== '');
      setYazilan(null);
      addToast(anahtar !== '' ? 'API anahtarı kaydedildi' : 'API anahtarı silindi', 'success');
    } catch (e) {
      addToast(errorText(e), 'error');
    }
  };

  return (
    <div className="ai-ayarlar">
      <div className="settings-divider" />
      <span className="settings-label accent">{t('settings.ai_settings', 'Yapay Zeka (AI) Ayarları')}</span>
      <ToggleRow
        label={t('settings.ai_enable', 'Yapay Zeka Özelliklerini Aktif Et')}
        checked={settings.aiFeaturesEnabled}
        onChange={(v) => setSetting('aiFeaturesEnabled', v)}
      />
      {settings.aiFeaturesEnabled && (
        <div className="ai-saglayici-kutu">
          <div className="setting-row">
            <span className="dim">{t('settings.provider', 'Sağlayıcı:')}</span>
            <select
              className="terminal-input ai-saglayici-sec"
              aria-label={t('settings.provider', 'Sağlayıcı:')}
              value={settings.aiApiProvider}
              onChange={(e) => setSetting('aiApiProvider', e.target.value === 'custom' ? 'custom' : 'local')}
            >
              <option value="local">{t('settings.local', 'Yerel (Ollama)')}</option>
              <option value="custom">{t('settings.custom_api', 'Özel API (Custom)')}</option>
            </select>
          </div>
          {settings.aiApiProvider === 'local' ? (
            <>
              <div className="dim ai-aciklama">
                {t(
                  'settings.ollama_desc',
                  'Yerel model kullanabilmek için bilgisayarınızda Ollama yüklü olmalı ve arka planda çalışmalıdır (llama3 modeli ile).',
                )}
              </div>
              <OllamaInstallBox onManualOpen={onManualOpen} />
            </>
          ) : (
            <>
              <div className="dim ai-aciklama">
                {t('settings.custom_desc', "OpenAI, Groq vb. OpenAI uyumlu API'leri kullanabilirsiniz.")}
              </div>
              <label className="terminal-prompt">
                <span className="terminal-ps1">URL:</span>
                <input
                  className="terminal-input"
                  value={settings.aiCustomEndpoint}
                  placeholder={hosts.customAiDefault}
                  spellCheck={false}
                  onChange={(e) => setSetting('aiCustomEndpoint', e.target.value)}
                />
              </label>
              <label className="terminal-prompt">
                <span className="terminal-ps1">Key:</span>
                <input
                  className="terminal-input"
                  type="password"
                  data-testid="ai-anahtar"
                  value={yazilan ?? ''}
                  placeholder={kayitli ? '•••••••• (kayıtlı)' : 'sk-...'}
                  autoComplete="off"
                  spellCheck={false}
                  onChange={(e) => setYazilan(e.target.value)}
                  onBlur={() => void anahtariKaydet()}
                />
              </label>
              <label className="terminal-prompt">
                <span className="terminal-ps1">Model:</span>
                <input
                  className="terminal-input"
                  value={settings.aiCustomModel}
                  placeholder="gpt-4o-mini"
                  spellCheck={false}
                  onChange={(e) => setSetting('aiCustomModel', e.target.value)}
                />
              </label>
            </>
          )}
        </div>
      )}
    </div>
  );
}
