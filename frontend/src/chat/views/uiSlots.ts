// Places in the connect screen for the components of other subsystems: the
// account pairing (stream centre), the AI block and its manual install dialog
// (AI). The chat views sit below those subsystems and do not import them; the
// page's composition (app/) fills these slots at start. An empty slot renders
// nothing.
import type { ComponentType } from 'react';

export interface ChatUiSlots {
  /** The account pairing box; `onGiris` hands over the paired account's name, or null when it is gone. */
  HesapEslestirme: ComponentType<{ onGiris: (kullanici: string | null) => void }> | null;
  /** The connect screen's AI block (dashed frame with the install box). */
  ConnectAiBlock: ComponentType<{ onManualOpen: () => void }> | null;
  /** The manual install dialog of the AI server, rendered while open. */
  OllamaManualDialog: ComponentType<{ onClose: () => void }> | null;
}

export const chatUiSlots: ChatUiSlots = {
  HesapEslestirme: null,
  ConnectAiBlock: null,
  OllamaManualDialog: null,
};
