import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  analysisIntervalMinutes,
  defaultSettings,
  loadSettings,
  normalizeSettings,
  SETTINGS_KEY,
} from './settings';

const D = defaultSettings;

describe('normalizeSettings', () => {
  const cases: { name: string; stored: object; expect: Record<string, unknown> }[] = [
    { name: 'empty record: every key default except the stored-false booleans', stored: {}, expect: { ...D, timestamps: false } },
    { name: 'terminal without a pick migrates to gece', stored: { theme: 'terminal' }, expect: { theme: 'gece', temaSecildi: false } },
    { name: 'terminal picked stays', stored: { theme: 'terminal', temaSecildi: true }, expect: { theme: 'terminal', temaSecildi: true } },
    { name: 'picked flag by truthiness', stored: { theme: 'terminal', temaSecildi: 1 }, expect: { theme: 'terminal', temaSecildi: true } },
    { name: 'unknown theme id', stored: { theme: 'neon', temaSecildi: true }, expect: { theme: 'gece' } },
    { name: 'light theme kept', stored: { theme: 'pastel-nane' }, expect: { theme: 'pastel-nane' } },
    { name: 'number held as text gives the default', stored: { fontSize: '14', lineHeight: '2', messageGap: null }, expect: { fontSize: 12, lineHeight: 1.4, messageGap: 5 } },
    { name: 'numbers are not clamped', stored: { fontSize: 40, aiAnalysisInterval: 0 }, expect: { fontSize: 40, aiAnalysisInterval: 0 } },
    { name: 'compact without timestamps', stored: { compact: true }, expect: { compact: true, timestamps: false, aiFeaturesEnabled: true, bildirimSes: true } },
    { name: 'booleans by truthiness', stored: { aiFeaturesEnabled: 0, autoUpdateEnabled: '', bildirimSadik: 'x', bildirimMasaustu: null }, expect: { aiFeaturesEnabled: false, autoUpdateEnabled: false, bildirimSadik: true, bildirimMasaustu: false } },
    { name: 'provider outside the two', stored: { aiApiProvider: 'openai' }, expect: { aiApiProvider: 'local' } },
    { name: 'custom provider kept', stored: { aiApiProvider: 'custom' }, expect: { aiApiProvider: 'custom' } },
    { name: 'texts of the wrong type', stored: { aiCustomEndpoint: 5, aiCustomModel: ['x'] }, expect: { aiCustomEndpoint: D.aiCustomEndpoint, aiCustomModel: 'gpt-4o-mini' } },
    { name: 'unknown keys kept, the stored secret dropped', stored: { extra: { a: 1 }, aiCustomApiKey: 'sk-secret' }, expect: { extra: { a: 1 } } },
  ];
  it.each(cases)('$name', ({ stored, expect: want }) => {
    const got = normalizeSettings(stored) as unknown as Record<string, unknown>;
    expect(got).toMatchObject(want);
    expect(got).not.toHaveProperty('aiCustomApiKey');
  });

  it('keeps the record order with extra keys last, and a stored "__proto__" stays a plain key', () => {
    const stored = JSON.parse('{"zz":1,"theme":"komur","__proto__":{"polluted":true},"toString":2}');
    const got = normalizeSettings(stored);
    expect(Object.keys(got)).toEqual([...Object.keys(D), 'zz', '__proto__', 'toString']);
    expect((got as unknown as Record<string, unknown>).polluted).toBeUndefined();
    expect(JSON.parse(JSON.stringify(got)).__proto__).toEqual({ polluted: true });
  });
});

describe('loadSettings', () => {
  beforeEach(() => localStorage.clear());
  const cases: { name: string; raw: string | null; expect: Record<string, unknown> }[] = [
    { name: 'nothing stored', raw: null, expect: { ...D } },
    { name: 'broken JSON', raw: '{theme:', expect: { ...D } },
    { name: 'JSON null', raw: 'null', expect: { ...D } },
    { name: 'a bare number', raw: '7', expect: { ...D } },
    { name: 'an array counts as an object, its elements become index keys', raw: '["a",true]', expect: { ...D, timestamps: false, 0: 'a', 1: true } },
    { name: 'a stored record', raw: '{"theme":"pastel-mor","timestamps":true,"fontSize":15}', expect: { theme: 'pastel-mor', fontSize: 15, timestamps: true } },
  ];
  it.each(cases)('$name', ({ raw, expect: want }) => {
    if (raw !== null) localStorage.setItem(SETTINGS_KEY, raw);
    expect(loadSettings()).toMatchObject(want);
  });

  it('falls back to the defaults when storage cannot be read', () => {
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(loadSettings()).toEqual({ ...D });
    spy.mockRestore();
  });
});

describe('analysisIntervalMinutes', () => {
  it.each([
    [undefined, 100],
    [0, 100],
    [Number.NaN, 100],
    ['5', 100],
    [1, 1],
    [45, 45],
    [300, 300],
    [0.001, 1],
    [-20, 1],
    [100000, 300],
  ])('%s → %s', (stored, minutes) => expect(analysisIntervalMinutes(stored)).toBe(minutes));
});

describe('the settings slice', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it('removes the obsolete key and loads the stored record when the store is created', async () => {
    localStorage.setItem('morvane:xp_data', '{"x":1}');
    localStorage.setItem(SETTINGS_KEY, '{"theme":"terminal","temaSecildi":true,"aiCustomApiKey":"sk-1"}');
    const { chatStore } = await import('../chatStore');
    expect(localStorage.getItem('morvane:xp_data')).toBeNull();
    expect(chatStore.getState().settings.theme).toBe('terminal');
    expect(chatStore.getState().settings).not.toHaveProperty('aiCustomApiKey');
  });

  it('setSetting saves the whole record, marks a theme pick; reset brings gece back', async () => {
    localStorage.setItem(SETTINGS_KEY, '{"theme":"komur","extra":1,"timestamps":true}');
    const { chatStore } = await import('../chatStore');
    const { setSetting, resetSettings } = chatStore.getState();
    setSetting('theme', 'komur');
    setSetting('fontSize', 16);
    const stored = JSON.parse(localStorage.getItem(SETTINGS_KEY)!);
    expect(stored).toMatchObject({ theme: 'komur', temaSecildi: true, fontSize: 16, extra: 1 });
    expect(chatStore.getState().settings.temaSecildi).toBe(true);

    resetSettings();
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!)).toEqual({ ...D });
    expect(chatStore.getState().settings).toEqual({ ...D });
  });

  it('keeps working in memory when storage cannot be written', async () => {
    const { chatStore } = await import('../chatStore');
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    chatStore.getState().setSetting('compact', true);
    expect(chatStore.getState().settings.compact).toBe(true);
    spy.mockRestore();
  });
});
