import { beforeEach, describe, expect, it, vi } from 'vitest';
import { en, es, it as itTable, tr } from './locales';

async function freshI18n() {
  vi.resetModules();
  return (await import('./index')).default;
}

const flat = (t: object, prefix = ''): Record<string, string> =>
  Object.entries(t).reduce<Record<string, string>>(
    (acc, [k, v]) => (typeof v === 'string' ? { ...acc, [prefix + k]: v } : { ...acc, ...flat(v, `${prefix}${k}.`) }),
    {},
  );

describe('translations', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    { stored: null, lang: 'tr', text: 'Bağlantı Yok' },
    { stored: '', lang: 'tr', text: 'Bağlantı Yok' },
    { stored: 'en', lang: 'en', text: 'Not Connected' },
    { stored: 'es', lang: 'es', text: 'Sin Conexión' },
    { stored: 'tr-TR', lang: 'tr-TR', text: 'Bağlantı Yok' },
    { stored: 'de', lang: 'de', text: 'Not Connected' },
  ])('stored $stored starts in $lang', async ({ stored, lang, text }) => {
    if (stored !== null) localStorage.setItem('morvane:lang', stored);
    const i18n = await freshI18n();
    expect(i18n.language).toBe(lang);
    expect(i18n.t('app.disconnected')).toBe(text);
    expect(document.documentElement.lang).toBe(lang);
  });

  it('marks the root with the language chosen later', async () => {
    const { setLanguage } = await import('./index');
    setLanguage('it');
    expect(document.documentElement.lang).toBe('it');
    setLanguage('tr');
    expect(document.documentElement.lang).toBe('tr');
  });

  it('has the same keys in all four tables, keeps placeholders and the command words', () => {
    const base = flat(tr);
    expect(Object.keys(base)).toHaveLength(80);
    for (const table of [en, itTable, es]) {
      const f = flat(table);
      expect(Object.keys(f)).toEqual(Object.keys(base));
      for (const [k, v] of Object.entries(base)) {
        for (const ph of v.match(/\{\{\w+\}\}/g) ?? []) expect(f[k]).toContain(ph);
        if (v.startsWith('# ')) expect(f[k].startsWith('# ')).toBe(true);
        expect(f[k]).not.toBe('');
      }
      expect(f['connect.cli_title']).toBe(base['connect.cli_title']);
      expect(f['connect.btn_connect']).toBe('connect ↵');
      expect(f['settings.reset'].startsWith('--reset (')).toBe(true);
    }
  });

  it('inserts values unescaped, one form for every count', async () => {
    localStorage.setItem('morvane:lang', 'en');
    const i18n = await freshI18n();
    expect([0, 1, 5].map((count) => i18n.t('chat.msg_count', { count }))).toEqual(['0 messages', '1 messages', '5 messages']);
    expect(i18n.t('ai_tab.update_interval', { interval: '<b>5</b>' })).toBe('Auto update: Every <b>5</b> minutes.');
  });
});
