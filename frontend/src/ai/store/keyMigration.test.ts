import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();
vi.mock('../../shell/api', () => ({ invoke: (...a: unknown[]) => invoke(...a) }));

import { migrateAiAnahtar } from './keyMigration';
import { defaultSettings, SETTINGS_KEY } from '../../shell/settings';

const stored = () => localStorage.getItem(SETTINGS_KEY);

describe('migrateAiAnahtar', () => {
  beforeEach(() => {
    localStorage.clear();
    invoke.mockReset();
    vi.restoreAllMocks();
  });

  const untouched: { name: string; raw: string | null }[] = [
    { name: 'nothing stored', raw: null },
    { name: 'not JSON', raw: '{"aiCustomApiKey":' },
    { name: 'a JSON array', raw: '["aiCustomApiKey"]' },
    { name: 'a record without the key', raw: '{"theme":"gece"}' },
  ];
  it.each(untouched)('leaves storage alone: $name', async ({ raw }) => {
    if (raw !== null) localStorage.setItem(SETTINGS_KEY, raw);
    await migrateAiAnahtar();
    expect(invoke).not.toHaveBeenCalled();
    expect(stored()).toBe(raw);
  });

  const moved: { name: string; record: Record<string, unknown>; call: [string, string] | null }[] = [
    { name: 'a blank key is only removed', record: { aiCustomApiKey: '   ', theme: 'komur' }, call: null },
    { name: 'a key that is not text counts as empty', record: { aiCustomApiKey: 42, theme: 'komur' }, call: null },
    {
      name: 'the trimmed key goes to the keyring for the record endpoint',
      record: { theme: 'komur', aiCustomApiKey: '  sk-eski  ', aiCustomEndpoint: 'https://api.example/v1' },
      call: ['sk-eski', 'https://api.example/v1'],
    },
    {
      name: 'an empty endpoint means the default one',
      record: { theme: 'komur', aiCustomApiKey: 'sk-eski', aiCustomEndpoint: '' },
      call: ['sk-eski', defaultSettings.aiCustomEndpoint],
    },
  ];
  it.each(moved)('$name, and the key leaves local storage', async ({ record, call }) => {
    invoke.mockResolvedValue(null);
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(record));
    await migrateAiAnahtar();
    if (call) expect(invoke).toHaveBeenCalledWith('ai_anahtar_kaydet', { anahtar: call[0], endpoint: call[1] });
    else expect(invoke).not.toHaveBeenCalled();
    const after = JSON.parse(stored()!);
    expect(after).not.toHaveProperty('aiCustomApiKey');
    expect(after.theme).toBe('komur');
  });

  it('a refused save warns and still removes the key', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    invoke.mockRejectedValue('API adresi https olmalı');
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ aiCustomApiKey: 'sk', aiCustomEndpoint: 'http://example.com' }));
    await migrateAiAnahtar();
    expect(warn).toHaveBeenCalledWith('AI anahtarı anahtarlığa taşınamadı:', 'API adresi https olmalı');
    expect(JSON.parse(stored()!)).toEqual({ aiCustomEndpoint: 'http://example.com' });
  });
});
