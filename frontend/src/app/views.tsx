// Where the root places the components of the other subsystems. Each
// subsystem fills its slot here with one import when its component lands;
// until then the slot renders an empty container and the store actions below
// are simply absent (their calls do nothing). The view types live in
// viewTypes.ts and the settings popover's slots in settingsSlots.ts, so the
// placed components never import this file back.
import type { ChatStore } from '../chatStore';
import { ChatPanel } from '../chat/views/ChatPanel';
import { ConnectScreen } from '../chat/views/ConnectScreen';
import { ModBar } from '../chat/views/ModBar';
import { AiTab } from '../ai/AiTab';
import { ResearchDialog } from '../ai/ResearchDialog';
import { YayinMerkezi } from '../stream/YayinMerkezi';
import type { ViewSlots } from '../shell/viewTypes';

export type { AppView, ModBarProps, ViewSlots } from '../shell/viewTypes';

export const viewSlots: ViewSlots = {
  ConnectScreen,
  ModBar,
  YayinMerkezi,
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
