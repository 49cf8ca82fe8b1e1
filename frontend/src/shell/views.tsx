// Where the root places the components of the other subsystems. Each
// subsystem fills its slot here with one import when its component lands;
// until then the slot renders an empty container and the store actions below
// are simply absent (their calls do nothing). The view types live in
// viewTypes.ts and the settings popover's slots in settingsSlots.ts, so the
// placed components never import this file back.
import { useEffect, useState, type ComponentType } from 'react';
import type { ChatStore } from '../chatStore';
import { ChatPanel } from '../chat/views/ChatPanel';
import { ConnectScreen } from '../chat/views/ConnectScreen';
import { ModBar } from '../chat/views/ModBar';
import { AiTab } from '../ai/AiTab';
import { ResearchDialog } from '../ai/ResearchDialog';
import type { ViewSlots } from './viewTypes';

export type { AppView, ModBarProps, ViewSlots } from './viewTypes';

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

/**
 * Store members of later subsystems that the shell reads. They are optional
 * here so the shell works before those slices exist.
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
