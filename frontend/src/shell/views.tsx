// Where the root and the settings popover place the components of the other
// subsystems. Each subsystem fills its slot here with one import when its
// component lands; until then the slot renders an empty container and the
// store actions below are simply absent (their calls do nothing).
import type { ComponentType } from 'react';
import type { ChatStore } from '../chatStore';
import { ChatPanel } from '../chat/ChatPanel';
import { ConnectScreen } from '../chat/ConnectScreen';
import { ModBar } from '../chat/ModBar';
import { AiBlock, AiIntervalRow } from '../ai/AiAyarlari';
import { OllamaManualDialog } from '../ai/OllamaManualDialog';

export type AppView = 'connect' | 'yayin' | 'chat' | 'analysis';

export interface ModBarProps {
  view: AppView;
  onViewChange: (view: AppView) => void;
  onDisconnect: () => void;
  kendiKanalim: boolean;
}

export interface ViewSlots {
  /** chat/ConnectScreen.tsx: `onConnected(kendiKanalim)` moves to `yayin` (true) or `chat` (false). */
  ConnectScreen: ComponentType<{ onConnected: (kendiKanalim: boolean) => void }> | null;
  /** chat/ModBar.tsx: shown above every channel view. */
  ModBar: ComponentType<ModBarProps> | null;
  /** stream/YayinMerkezi.tsx: view `yayin`, only while the channel is the user's own. */
  YayinMerkezi: ComponentType | null;
  /** chat/ChatPanel.tsx: view `chat`. */
  ChatPanel: ComponentType | null;
  /** ai/AiTab.tsx: view `analysis`. */
  AiTab: ComponentType | null;
  /** ai/ResearchDialog.tsx: always rendered, open while `isOpen`. */
  ResearchDialog: ComponentType<{ isOpen: boolean; onClose: () => void }> | null;
}

export const viewSlots: ViewSlots = {
  ConnectScreen,
  ModBar,
  YayinMerkezi: null,
  ChatPanel,
  AiTab: null,
  ResearchDialog: null,
};

export interface SettingsSlots {
  /** ai/: the AI analysis interval row (a `SliderRow` bound to `aiAnalysisInterval`). */
  AiIntervalRow: ComponentType | null;
  /** ai/: the AI block after the update button; `onManualOpen` shows the manual install dialog. */
  AiBlock: ComponentType<{ onManualOpen: () => void }> | null;
  /** ai/: the manual install dialog, rendered after the popover while open. */
  OllamaManualDialog: ComponentType<{ onClose: () => void }> | null;
  /** stream/: the bot switches (section `bot`). */
  BotKontrolKarti: ComponentType | null;
  /** stream/: the overlay links for channel `kanal` (section `overlay`). */
  OverlayKarti: ComponentType<{ kanal: string }> | null;
}

export const settingsSlots: SettingsSlots = {
  AiIntervalRow,
  AiBlock,
  OllamaManualDialog,
  BotKontrolKarti: null,
  OverlayKarti: null,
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
