// Where the settings popover places the components of other subsystems: the
// AI settings and the bot and overlay cards of the stream centre. Part of the
// composition, so it imports them from below; an empty slot renders nothing.
import type { ComponentType } from 'react';
import { AiBlock, AiIntervalRow } from '../ai/AiAyarlari';
import { OllamaManualDialog } from '../ai/OllamaManualDialog';
import { BotKontrolKarti } from '../stream/BotKontrolKarti';
import { OverlayKarti } from '../stream/OverlayKarti';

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
  BotKontrolKarti,
  OverlayKarti,
};
