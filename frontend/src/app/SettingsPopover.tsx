// The one place where the user changes the program's settings. Three
// sections; every change is saved at once.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { chatStore, useChatStore } from '../chatStore';
import { setLanguage } from '../i18n';
import { bildir } from '../shell/bildirim';
import { LanguagePicker, SliderRow, ThemeGrid, ToggleRow } from '../shell/controls';
import { settingsSlots } from './settingsSlots';
import { peers } from './views';

export const settingsSections = [
  { id: 'gorunum', label: 'Görünüm' },
  { id: 'bot', label: 'Bot' },
  { id: 'overlay', label: 'Overlay' },
] as const;

type SectionId = (typeof settingsSections)[number]['id'];

export function SettingsPopover({ onClose }: { onClose: () => void }) {
  const [active, setActive] = useState<SectionId>('gorunum');
  const [manualOpen, setManualOpen] = useState(false);
  const { OllamaManualDialog } = settingsSlots;

  return (
    <>
      <div className="settings-backdrop" onClick={onClose} />
      <div className={`settings-popover${active === 'gorunum' ? '' : ' genis'}`} role="dialog">
        <div className="settings-pop-header">
          <span className="terminal-ps1">morvane:~$</span>
          <span className="settings-pop-title">config --{active}</span>
        </div>
        <div className="settings-bolumler" role="tablist" aria-label="Ayar bölümleri">
          {settingsSections.map((s) => (
            <button
              key={s.id}
              type="button"
              role="tab"
              aria-selected={s.id === active}
              className={`settings-bolum${s.id === active ? ' active' : ''}`}
              onClick={() => setActive(s.id)}
            >
              {s.label}
            </button>
          ))}
        </div>
        {active === 'gorunum' && <GorunumBolumu onManualOpen={() => setManualOpen(true)} />}
        {active === 'bot' && <BotBolumu />}
        {active === 'overlay' && <OverlayBolumu />}
      </div>
      {manualOpen && OllamaManualDialog && <OllamaManualDialog onClose={() => setManualOpen(false)} />}
    </>
  );
}

function BotBolumu() {
  const { BotKontrolKarti } = settingsSlots;
  return (
    <div className="settings-pop-body settings-gomulu">
      {BotKontrolKarti && <BotKontrolKarti />}
    </div>
  );
}

function OverlayBolumu() {
  const { OverlayKarti } = settingsSlots;
  const slug = useChatStore((s) => peers(s).yayinDurumu?.slug ?? null);
  return (
    <div className="settings-pop-body settings-gomulu">
      {!OverlayKarti ? null : slug ? (
        <OverlayKarti kanal={slug} />
      ) : (
        <p className="ymp-uyari">
          Kanal bilgisi henüz gelmedi. Overlay adresleri kanalına bağlı — Yayın ekranını bir kez aç, sonra buraya dön.
        </p>
      )}
    </div>
  );
}

async function bildirimDene() {
  const { settings, addToast } = chatStore.getState();
  await bildir(
    { bildirimSes: settings.bildirimSes, bildirimMasaustu: settings.bildirimMasaustu },
    'patlama',
    'Morvane bildirimi',
    'Bildirimler çalışıyor.',
  );
  addToast('Bildirim denendi', 'success');
}

function guncellemeDenetle() {
  const checkUpdate = peers(chatStore.getState()).checkUpdate;
  if (checkUpdate) Promise.resolve().then(() => checkUpdate(true)).catch((e) => console.error(e));
}

function GorunumBolumu({ onManualOpen }: { onManualOpen: () => void }) {
  const { t, i18n } = useTranslation();
  const settings = useChatStore((s) => s.settings);
  const setSetting = useChatStore((s) => s.setSetting);
  const resetSettings = useChatStore((s) => s.resetSettings);
  const addToast = useChatStore((s) => s.addToast);
  const { AiIntervalRow, AiBlock } = settingsSlots;

  return (
    <div className="settings-pop-body">
      <span className="settings-label">{t('settings.language', 'Uygulama Dili')}</span>
      <LanguagePicker value={i18n.language ?? ''} onChange={setLanguage} />
      <span className="settings-label">{t('settings.theme', 'Görünüm Teması')}</span>
      <ThemeGrid value={settings.theme} onChange={(id) => setSetting('theme', id)} />
      <div className="settings-divider" />
      <SliderRow
        label={t('settings.font_size', 'Yazı boyutu')}
        value={settings.fontSize}
        min={10}
        max={20}
        step={1}
        unit="px"
        onChange={(v) => setSetting('fontSize', v)}
      />
      <SliderRow
        label={t('settings.line_height', 'Satır aralığı')}
        value={settings.lineHeight}
        min={1}
        max={2.2}
        step={0.1}
        onChange={(v) => setSetting('lineHeight', Math.round(v * 10) / 10)}
      />
      <SliderRow
        label={t('settings.msg_gap', 'Mesaj arası boşluk')}
        value={settings.messageGap}
        min={0}
        max={14}
        step={1}
        unit="px"
        onChange={(v) => setSetting('messageGap', v)}
      />
      <div className="settings-divider" />
      <ToggleRow
        label={t('settings.timestamp', 'Saat damgası')}
        checked={settings.timestamps}
        onChange={(v) => setSetting('timestamps', v)}
      />
      <ToggleRow
        label={t('settings.compact_mode', 'Sıkışık mod')}
        checked={settings.compact}
        onChange={(v) => setSetting('compact', v)}
      />
      <div className="settings-divider" />
      {AiIntervalRow && <AiIntervalRow />}
      <div className="settings-divider" />
      <span className="settings-label accent">{t('settings.updates', 'Güncellemeler')}</span>
      <ToggleRow
        label={t('settings.auto_update', 'Otomatik Güncellemeleri Denetle')}
        checked={settings.autoUpdateEnabled}
        onChange={(v) => setSetting('autoUpdateEnabled', v)}
      />
      <span className="settings-label ust-bosluk">Bildirimler</span>
      <ToggleRow label="Masaüstü bildirimi" checked={settings.bildirimMasaustu} onChange={(v) => setSetting('bildirimMasaustu', v)} />
      <ToggleRow label="Bildirim sesi" checked={settings.bildirimSes} onChange={(v) => setSetting('bildirimSes', v)} />
      <ToggleRow
        label="Chat patlaması (klip anı)"
        checked={settings.bildirimPatlama}
        onChange={(v) => setSetting('bildirimPatlama', v)}
      />
      <ToggleRow label="Sadık izleyici yazdı" checked={settings.bildirimSadik} onChange={(v) => setSetting('bildirimSadik', v)} />
      <ToggleRow label="Çekiliş bitti" checked={settings.bildirimCekilis} onChange={(v) => setSetting('bildirimCekilis', v)} />
      <button type="button" className="terminal-btn full" onClick={() => void bildirimDene()}>
        Bildirimi dene
      </button>
      <button type="button" className="terminal-btn primary full" onClick={guncellemeDenetle}>
        {t('settings.check_update', 'Güncellemeleri Denetle')}
      </button>
      {AiBlock && <AiBlock onManualOpen={onManualOpen} />}
      <div className="settings-divider" />
      <button
        type="button"
        className="terminal-btn ghost full"
        onClick={() => {
          resetSettings();
          addToast('Ayarlar sıfırlandı', 'success');
        }}
      >
        {t('settings.reset', '--reset (varsayılan)')}
      </button>
    </div>
  );
}
