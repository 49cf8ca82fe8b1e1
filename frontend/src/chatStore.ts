// The page's one global store, combined from one slice per subsystem. Each
// slice lives in its subsystem's folder and owns its members and actions;
// components select the narrowest value they render.
import { create } from 'zustand';
import { createSettingsSlice, type SettingsSlice } from './shell/settings';
import { createToastSlice, type ToastSlice } from './shell/toasts';
import { createChatSlice, type ChatSlice } from './chat/store/chatSlice';
import { createGuncellemeSlice, type GuncellemeSlice } from './shell/guncelleme';
import { createAiSlice, type AiSlice } from './ai/store/aiSlice';
import { createOllamaKurulumSlice, type OllamaKurulumSlice } from './ai/store/ollamaKurulum';
import { createYayinSlice, type YayinSlice } from './stream/store/yayinSlice';

export interface ChatStore extends SettingsSlice, ToastSlice, ChatSlice, GuncellemeSlice, AiSlice, OllamaKurulumSlice, YayinSlice {}

export const chatStore = create<ChatStore>()((...a) => ({
  ...createSettingsSlice(...a),
  ...createToastSlice(...a),
  ...createChatSlice(...a),
  ...createGuncellemeSlice(...a),
  ...createAiSlice(...a),
  ...createOllamaKurulumSlice(...a),
  ...createYayinSlice(...a),
}));
export const useChatStore = chatStore;
