// The page's one global store, combined from one slice per subsystem. Each
// slice lives in its subsystem's folder and owns its members and actions;
// components select the narrowest value they render.
import { create } from 'zustand';

// Slices are added here as their subsystems land, e.g.
//   import { createSettingsSlice, type SettingsSlice } from './shell/settingsSlice';
// and spread into the creator below.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface ChatStore {}

export const chatStore = create<ChatStore>()(() => ({}));
export const useChatStore = chatStore;
