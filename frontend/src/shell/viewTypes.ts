// The root's views and the props it hands the components it places. Kept
// apart from the slot table (views.tsx), which imports those components, so
// the components can use these types without importing the shell back.
import type { ComponentType } from 'react';

export type AppView = 'connect' | 'yayin' | 'chat' | 'analysis';

export interface ModBarProps {
  view: AppView;
  onViewChange: (view: AppView) => void;
  onDisconnect: () => void;
  kendiKanalim: boolean;
}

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
