// Places in the chat views for components of the moderation tools and the AI
// setup, filled with one assignment when those land. An empty slot renders
// nothing and its button does nothing.
import type { ComponentType } from 'react';
import { ConnectAiBlock } from '../../ai/OllamaInstallBox';
import { ModEkip } from './ModEkip';
import { ProfileDialog } from './ProfileDialog';
import { TimeoutDialog } from './TimeoutDialog';

export interface TimeoutDialogProps {
  username: string;
  onConfirm: (saniye: number) => void;
  onClose: () => void;
}

export interface ProfileDialogProps {
  username: string;
  color: string;
  /** The user's platform slug, when the message carried one; the profile is looked up by it. */
  slug?: string;
  onClose: () => void;
  onBan: () => void;
  onTimeout: () => void;
}

export interface ModEkipProps {
  kanal: string;
  acik: boolean;
  onAcKapat: () => void;
}

export interface ChatUiSlots {
  /** The timeout length dialog of a message row. */
  TimeoutDialog: ComponentType<TimeoutDialogProps> | null;
  /** A chat user's profile card of a message row. */
  ProfileDialog: ComponentType<ProfileDialogProps> | null;
  /** The moderation-log popover in the chat panel's footer. */
  ModEkip: ComponentType<ModEkipProps> | null;
  /** The connect screen's AI block (dashed frame with the install box). */
  ConnectAiBlock: ComponentType<{ onManualOpen: () => void }> | null;
}

export const chatUiSlots: ChatUiSlots = {
  TimeoutDialog,
  ProfileDialog,
  ModEkip,
  ConnectAiBlock,
};
