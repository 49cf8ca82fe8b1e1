// The user's settings record: defaults, normalisation of what local storage
// holds, loading and saving, and the store slice that owns it.
import type { StateCreator } from 'zustand';
import { hosts } from '../config';
import { isThemeId, type ThemeId } from './themes';

export const SETTINGS_KEY = 'morvane:settings';
const OBSOLETE_KEYS = ['morvane:xp_data'];

export interface Settings {
  theme: ThemeId;
  temaSecildi: boolean;
  fontSize: number;
  lineHeight: number;
  messageGap: number;
  timestamps: boolean;
  compact: boolean;
  aiAnalysisInterval: number;
  aiFeaturesEnabled: boolean;
  aiApiProvider: 'local' | 'custom';
  aiCustomEndpoint: string;
  aiCustomModel: string;
  autoUpdateEnabled: boolean;
  bildirimMasaustu: boolean;
  bildirimSes: boolean;
  bildirimPatlama: boolean;
  bildirimSadik: boolean;
  bildirimCekilis: boolean;
}

export const defaultSettings: Readonly<Settings> = Object.freeze({
  theme: 'gece',
  temaSecildi: false,
  fontSize: 12,
  lineHeight: 1.4,
  messageGap: 5,
  timestamps: true,
  compact: false,
  aiAnalysisInterval: 100,
  aiFeaturesEnabled: true,
  aiApiProvider: 'local',
  aiCustomEndpoint: hosts.customAiDefault,
  aiCustomModel: 'gpt-4o-mini',
  autoUpdateEnabled: true,
  bildirimMasaustu: true,
  bildirimSes: true,
  bildirimPatlama: true,
  bildirimSadik: true,
  bildirimCekilis: true,
});

const finite = (v: unknown, d: number) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
const text = (v: unknown, d: string) => (typeof v === 'string' ? v : d);
const flagOr = (v: unknown, d: boolean) => (v === undefined ? d : Boolean(v));

/**
 * Brings a stored object into the record's shape. Known keys come first in the
 * record's order; any other key the object carried follows unchanged, except
 * `aiCustomApiKey`, a secret that must never live in local storage.
 */
export function normalizeSettings(stored: object): Settings {
  const s = stored as Record<string, unknown>;
  const temaSecildi = Boolean(s.temaSecildi);
  let theme: ThemeId = isThemeId(s.theme) ? s.theme : 'gece';
  if (!temaSecildi && theme === 'terminal') theme = 'gece';
  const out: Settings = {
    theme,
    temaSecildi,
    fontSize: finite(s.fontSize, defaultSettings.fontSize),
    lineHeight: finite(s.lineHeight, defaultSettings.lineHeight),
    messageGap: finite(s.messageGap, defaultSettings.messageGap),
    timestamps: Boolean(s.timestamps),
    compact: Boolean(s.compact),
    aiAnalysisInterval: finite(s.aiAnalysisInterval, defaultSettings.aiAnalysisInterval),
    aiFeaturesEnabled: flagOr(s.aiFeaturesEnabled, true),
    aiApiProvider: s.aiApiProvider === 'custom' ? 'custom' : 'local',
    aiCustomEndpoint: text(s.aiCustomEndpoint, defaultSettings.aiCustomEndpoint),
    aiCustomModel: text(s.aiCustomModel, defaultSettings.aiCustomModel),
    autoUpdateEnabled: flagOr(s.autoUpdateEnabled, true),
    bildirimMasaustu: flagOr(s.bildirimMasaustu, true),
    bildirimSes: flagOr(s.bildirimSes, true),
    bildirimPatlama: flagOr(s.bildirimPatlama, true),
    bildirimSadik: flagOr(s.bildirimSadik, true),
    bildirimCekilis: flagOr(s.bildirimCekilis, true),
  };
  for (const key of Object.keys(s)) {
    if (Object.hasOwn(defaultSettings, key) || key === 'aiCustomApiKey') continue;
    // defineProperty: a stored "__proto__" key stays a plain key.
    Object.defineProperty(out, key, { value: s[key], enumerable: true, writable: true, configurable: true });
  }
  return out;
}

export function loadSettings(): Settings {
  try {
    const raw = localStorage.getItem(SETTINGS_KEY);
    if (raw) {
      const parsed: unknown = JSON.parse(raw);
      if (parsed !== null && typeof parsed === 'object') return normalizeSettings(parsed);
    }
  } catch {
    /* unreadable storage or a broken entry: defaults for this run */
  }
  return { ...defaultSettings };
}

export function saveSettings(settings: Settings): void {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    /* the in-memory record still changes */
  }
}

/** Removes storage keys of features the program no longer has. */
export function removeObsoleteKeys(): void {
  for (const key of OBSOLETE_KEYS) {
    try {
      localStorage.removeItem(key);
    } catch {
      /* nothing to do */
    }
  }
}

/**
 * Minutes between automatic chat analyses for a stored interval: 100 when it
 * is missing or 0, otherwise held to the 1–300 range the settings offer, so a
 * hand-edited record cannot arm a timer that fires every few milliseconds.
 */
export function analysisIntervalMinutes(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value === 0) return 100;
  return Math.min(300, Math.max(1, value));
}

export interface SettingsSlice {
  settings: Settings;
  setSetting: <K extends keyof Settings>(key: K, value: Settings[K]) => void;
  resetSettings: () => void;
}

export const createSettingsSlice: StateCreator<SettingsSlice, [], [], SettingsSlice> = (set, get) => {
  removeObsoleteKeys();
  return {
    settings: loadSettings(),
    setSetting: (key, value) => {
      const next: Settings = { ...get().settings, [key]: value };
      if (key === 'theme') next.temaSecildi = true;
      saveSettings(next);
      set({ settings: next });
    },
    resetSettings: () => {
      saveSettings(defaultSettings);
      set({ settings: { ...defaultSettings } });
    },
  };
};
