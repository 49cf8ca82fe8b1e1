// The views the root places, and the components of other subsystems placed
// inside the connect screen. This is the composition: every component comes
// in from below here, so the placed components never import the root back.
import { useEffect, useState, type ComponentType } from 'react';
// The stylesheet's parts are bundled in the order of these imports: keep it.
import type { ChatStore } from '../chatStore';
import { ChatPanel } from '../chat/views/ChatPanel';
import { HesapEslestirme } from '../stream/HesapEslestirme';
import { ConnectScreen } from '../chat/views/ConnectScreen';
import { chatUiSlots } from '../chat/views/uiSlots';
import { ConnectAiBlock } from '../ai/OllamaInstallBox';
import { OllamaManualDialog } from '../ai/OllamaManualDialog';
import { ModBar } from '../chat/views/ModBar';
import { AiTab } from '../ai/AiTab';
import { ResearchDialog } from '../ai/ResearchDialog';
import type { AppView, ModBarProps } from '../shell/viewTypes';

export type { AppView, ModBarProps };

export interface ViewSlots {
  /** chat/views/ConnectScreen.tsx: `onConnected(kendiKanalim)` moves to `yayin` (true) or `chat` (false). */
  ConnectScreen: ComponentType<{ onConnected: (kendiKanalim: boolean) => void }> | null;
  /** chat/views/ModBar.tsx: shown above every channel view. */
  ModBar: ComponentType<ModBarProps> | null;
  /** stream/YayinMerkezi.tsx: view `yayin`, only while the channel is the user's own. */
  YayinMerkezi: ComponentType | null;
  /** chat/views/ChatPanel.tsx: view `chat`. */
  ChatPanel: ComponentType | null;
  /** ai/AiTab.tsx: view `analysis`. */
  AiTab: ComponentType | null;
  /** ai/ResearchDialog.tsx: always rendered, open while `isOpen`. */
  ResearchDialog: ComponentType<{ isOpen: boolean; onClose: () => void }> | null;
}

// The stream centre comes in a chunk of its own: setting up its dashboard's
// grid library took about 11 ms, which the first screen's input would wait
// for. The root asks for it once the first screen is up (loadLaterViews), long
// before the user's own channel can open; a stream centre opened sooner than
// that is drawn as soon as its chunk has run.
let yayinMerkezi: ComponentType | null = null;
let yayinMerkeziLoading: Promise<ComponentType> | null = null;

export function loadLaterViews(): Promise<ComponentType> {
  yayinMerkeziLoading ??= import('../stream/YayinMerkezi').then(
    (m) => (yayinMerkezi = m.YayinMerkezi),
    (e: unknown) => {
      yayinMerkeziLoading = null;
      throw e;
    },
  );
  return yayinMerkeziLoading;
}

function YayinMerkeziWhenLoaded() {
  const [Loaded, setLoaded] = useState(() => yayinMerkezi);
  useEffect(() => {
    if (Loaded) return;
    let live = true;
    loadLaterViews().then(
      (c) => live && setLoaded(() => c),
      (e: unknown) => console.error(e),
    );
    return () => {
      live = false;
    };
  }, [Loaded]);
  return Loaded ? <Loaded /> : null;
}

export const viewSlots: ViewSlots = {
  ConnectScreen,
  ModBar,
  YayinMerkezi: YayinMerkeziWhenLoaded,
  ChatPanel,
  AiTab,
  ResearchDialog,
};

// The connect screen hosts the account pairing and the AI setup.
chatUiSlots.HesapEslestirme = HesapEslestirme;
chatUiSlots.ConnectAiBlock = ConnectAiBlock;
chatUiSlots.OllamaManualDialog = OllamaManualDialog;

/**
 * Store members of later subsystems that the root reads. They are optional
 * here so the root works while a slice is left out (as its tests do).
 */
export interface ShellPeers {
  channelInfo: { user?: { username?: string | null } | null } | null;
  channelSlug: string | null;
  morvaneKullanici: string | null;
  disconnectPusher: () => void;
  checkUpdate: (manual?: boolean) => Promise<void>;
  yayinYoklamaBaslat: () => void;
  yayinYoklamaDurdur: () => void;
  yayinDurumu: { slug?: string | null } | null;
  aiHazirMi: () => Promise<boolean>;
  runAiAnalysis: (query?: string | null, timeframe?: string | null, options?: { otomatik?: boolean }) => Promise<void>;
}

export const peers = (s: ChatStore) => s as ChatStore & Partial<ShellPeers>;
