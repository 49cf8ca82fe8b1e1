// The root: the current view, the title bar, the overlays available in every
// view, the appearance of the document and the page-wide timers.
import { useEffect, useLayoutEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import '../i18n';
import { chatStore, useChatStore } from '../chatStore';
import { commands } from '../shell/commands';
import { sameName } from '../shell/text';
import { applyAppearance, ensureWebFont } from '../shell/appearance';
import { analysisIntervalMinutes } from '../shell/settings';
import { SettingsPopover } from './SettingsPopover';
import { TitleBar } from '../shell/TitleBar';
import { ToastStack } from './ToastStack';
import type { AppView } from '../shell/viewTypes';
import { loadLaterViews, peers, viewSlots } from './views';

export const SESSION_REFRESH_MS = 360 * 60 * 1000;
export const FIRST_UPDATE_CHECK_MS = 5000;

const store = () => peers(chatStore.getState());

export function App() {
  const { t } = useTranslation();
  const [view, setView] = useState<AppView>('connect');
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [researchOpen, setResearchOpen] = useState(false);

  const settings = useChatStore((s) => s.settings);
  const channelSlug = useChatStore((s) => peers(s).channelSlug);
  const morvaneKullanici = useChatStore((s) => peers(s).morvaneKullanici);
  const kanalAdi = useChatStore((s) => peers(s).channelInfo?.user?.username ?? undefined);

  const kendiKanalim = sameName(morvaneKullanici, channelSlug);
  const { aiFeaturesEnabled, aiAnalysisInterval, aiApiProvider, aiCustomEndpoint, autoUpdateEnabled } = settings;

  // View rules: the analysis view needs AI features, the stream centre the own channel.
  useEffect(() => {
    if (!aiFeaturesEnabled && view === 'analysis') setView('chat');
    else if (view === 'yayin' && !kendiKanalim) setView('chat');
  }, [aiFeaturesEnabled, view, kendiKanalim]);

  // The working front end has replaced the static connect screen of
  // index.html, whose input took typing until now (bench/startup.mjs reports
  // the take-over at this mark).
  useLayoutEffect(() => void performance.mark('morvane:interactive'), []);

  // Views the first screen does not show load after its first frame.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => loadLaterViews().catch((e: unknown) => console.error(e)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);

  // Appearance of the document.
  useLayoutEffect(() => applyAppearance(settings), [settings]);
  useEffect(() => ensureWebFont(), []);

  // Session refresh at mount and every 360 minutes; its answer does not matter.
  useEffect(() => {
    const yenile = () => void commands.morvaneOturumYenile().catch(() => {});
    yenile();
    const id = setInterval(yenile, SESSION_REFRESH_MS);
    return () => clearInterval(id);
  }, []);

  // First update check, 5 s after automatic updates are on at mount or turn on.
  useEffect(() => {
    if (!autoUpdateEnabled) return;
    const id = setTimeout(() => {
      const checkUpdate = store().checkUpdate;
      if (checkUpdate) Promise.resolve().then(() => checkUpdate(false)).catch((e) => console.error(e));
    }, FIRST_UPDATE_CHECK_MS);
    return () => clearTimeout(id);
  }, [autoUpdateEnabled]);

  // Stream-status polling: restarted on every change between channel views.
  useEffect(() => {
    if (view !== 'connect') store().yayinYoklamaBaslat?.();
    return () => store().yayinYoklamaDurdur?.();
  }, [view]);

  // Automatic chat analyses, re-armed whenever the view or an AI setting changes.
  useEffect(() => {
    if (view === 'connect' || !aiFeaturesEnabled) return;
    const aiHazirMi = store().aiHazirMi;
    if (!aiHazirMi) return;
    const dakika = analysisIntervalMinutes(aiAnalysisInterval);
    let iptal = false;
    let timer: ReturnType<typeof setInterval> | undefined;
    Promise.resolve()
      .then(() => aiHazirMi())
      .then((hazir) => {
        if (!hazir || iptal) return;
        timer = setInterval(() => {
          const run = store().runAiAnalysis;
          if (run) Promise.resolve().then(() => run(null, null, { otomatik: true })).catch((e) => console.error(e));
        }, dakika * 60_000);
      })
      .catch((e) => console.error(e));
    return () => {
      iptal = true;
      if (timer !== undefined) clearInterval(timer);
    };
  }, [view, aiFeaturesEnabled, aiAnalysisInterval, aiApiProvider, aiCustomEndpoint]);

  const onDisconnect = () => {
    store().disconnectPusher?.();
    setView('connect');
  };

  const { ConnectScreen, ModBar, YayinMerkezi, ChatPanel, AiTab, ResearchDialog } = viewSlots;
  const slot = (name: string, content: ReactNode) => (
    <div className="view-slot" data-slot={name}>
      {content}
    </div>
  );

  return (
    <div className="app-container">
      <TitleBar
        subtitle={view === 'connect' ? t('app.disconnected', 'Bağlantı Yok') : kanalAdi || undefined}
        onOpenSettings={() => setSettingsOpen(true)}
        onOpenResearch={() => setResearchOpen(true)}
      />
      {view === 'connect' ? (
        slot('ConnectScreen', ConnectScreen && <ConnectScreen onConnected={(own) => setView(own ? 'yayin' : 'chat')} />)
      ) : (
        <>
          {ModBar && <ModBar view={view} onViewChange={setView} onDisconnect={onDisconnect} kendiKanalim={kendiKanalim} />}
          {view === 'yayin' && kendiKanalim && slot('YayinMerkezi', YayinMerkezi && <YayinMerkezi />)}
          {view === 'chat' && slot('ChatPanel', ChatPanel && <ChatPanel />)}
          {view === 'analysis' && slot('AiTab', AiTab && <AiTab />)}
        </>
      )}
      {settingsOpen && <SettingsPopover onClose={() => setSettingsOpen(false)} />}
      {ResearchDialog && <ResearchDialog isOpen={researchOpen} onClose={() => setResearchOpen(false)} />}
      <ToastStack />
    </div>
  );
}
