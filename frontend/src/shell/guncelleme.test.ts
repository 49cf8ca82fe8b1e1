import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DownloadEvent, Update } from './api';

const api = vi.hoisted(() => ({
  check: vi.fn<() => Promise<Update | null>>(),
  download: vi.fn<(u: Update, on: (e: DownloadEvent) => void) => Promise<void>>(),
  install: vi.fn<(u: Update) => Promise<null>>(),
  close: vi.fn<(u: Update) => Promise<null>>(),
  relaunch: vi.fn<() => Promise<null>>(),
}));
vi.mock('./api', () => ({
  updater: { check: api.check, download: api.download, install: api.install, close: api.close },
  relaunch: api.relaunch,
}));

import { chatStore } from '../chatStore';

const update: Update = { rid: 7, version: '1.5.2', currentVersion: '1.5.1', date: null, body: null };
const toasts = () => chatStore.getState().toasts.map((t) => [t.message, t.type, (t.eylemler ?? []).map((e) => e.etiket)]);
const press = (label: string) => {
  const t = chatStore.getState().toasts.find((x) => x.eylemler?.some((e) => e.etiket === label));
  if (!t) throw new Error(`no toast with ${label}`);
  t.eylemler!.find((e) => e.etiket === label)!.fn(t.id);
};
const flush = () => new Promise((r) => setTimeout(r, 0));

let errors: unknown[][];
beforeEach(() => {
  vi.clearAllMocks();
  chatStore.setState({ toasts: [] });
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...a: unknown[]) => void errors.push(a));
});
afterEach(() => vi.restoreAllMocks());

describe('checkUpdate', () => {
  it('downloads a newer version under a progress toast, then installs and restarts from the ready toast', async () => {
    api.check.mockResolvedValue(update);
    const seen: string[] = [];
    api.download.mockImplementation(async (u, on) => {
      expect(u).toBe(update);
      on({ event: 'Started', data: { contentLength: 200 } });
      seen.push(chatStore.getState().toasts[1].message);
      for (const chunk of [50, 49, 120]) {
        on({ event: 'Progress', data: { chunkLength: chunk } });
        seen.push(chatStore.getState().toasts[1].message);
      }
      on({ event: 'Finished', data: {} });
    });
    api.install.mockResolvedValue(null);
    api.relaunch.mockResolvedValue(null);

    await chatStore.getState().checkUpdate(true);
    expect(seen).toEqual([
      'Yeni sürüm v1.5.2 indiriliyor…',
      'Yeni sürüm v1.5.2 indiriliyor… %25',
      'Yeni sürüm v1.5.2 indiriliyor… %50',
      'Yeni sürüm v1.5.2 indiriliyor… %100', // more than announced never shows more than 100
    ]);
    expect(toasts()).toEqual([
      ['Güncellemeler kontrol ediliyor...', 'info', []],
      ['Yeni sürüm hazır (v1.5.2)', 'success', ['Şimdi yeniden başlat', 'Sonra']],
    ]);

    press('Şimdi yeniden başlat');
    await flush();
    expect(api.install).toHaveBeenCalledWith(update);
    expect(api.relaunch).toHaveBeenCalledTimes(1);
    expect(api.install.mock.invocationCallOrder[0]).toBeLessThan(api.relaunch.mock.invocationCallOrder[0]);
    expect(toasts()).toEqual([['Güncellemeler kontrol ediliyor...', 'info', []]]);
  });

  it('keeps the text without a percentage while no length is announced; "Sonra" closes the update unused', async () => {
    api.check.mockResolvedValue(update);
    api.close.mockResolvedValue(null);
    let during = '';
    api.download.mockImplementation(async (_u, on) => {
      on({ event: 'Started', data: { contentLength: null } });
      on({ event: 'Progress', data: { chunkLength: 10 } });
      during = chatStore.getState().toasts[0].message;
    });
    await chatStore.getState().checkUpdate(false);
    expect(during).toBe('Yeni sürüm v1.5.2 indiriliyor…');
    press('Sonra');
    await flush();
    expect(toasts()).toEqual([]);
    expect(api.install).not.toHaveBeenCalled();
    expect(api.close).toHaveBeenCalledWith(update);
  });

  it('runs one check at a time: a manual call during a download says so, an automatic one stays silent', async () => {
    api.check.mockResolvedValue(update);
    let finish!: () => void;
    api.download.mockImplementation(() => new Promise<void>((r) => (finish = r)));
    const first = chatStore.getState().checkUpdate(false);
    await flush();
    await chatStore.getState().checkUpdate(true);
    await chatStore.getState().checkUpdate(false);
    expect(toasts()).toEqual([
      ['Yeni sürüm v1.5.2 indiriliyor…', 'info', []],
      ['Güncelleme zaten indiriliyor', 'info', []],
    ]);
    expect(api.check).toHaveBeenCalledTimes(1);
    finish();
    await first;
    // The busy period is over: the next check runs.
    api.check.mockResolvedValue(null);
    await chatStore.getState().checkUpdate(true);
    expect(api.check).toHaveBeenCalledTimes(2);
  });

  const fault = new Error('boom');
  it.each([
    {
      when: 'a failed manual check',
      manual: true,
      arrange: () => api.check.mockRejectedValue('güncelleme sunucusunun yanıtı: 500 Internal Server Error'),
      shown: [
        ['Güncellemeler kontrol ediliyor...', 'info', []],
        ['Güncelleme kontrol edilemedi: güncelleme sunucusunun yanıtı: 500 Internal Server Error', 'error', []],
      ],
      logged: 'Güncelleme kontrolü:',
    },
    {
      when: 'a failed automatic check',
      manual: false,
      arrange: () => api.check.mockRejectedValue('offline'),
      shown: [],
      logged: 'Güncelleme kontrolü:',
    },
    {
      when: 'a manual check with nothing newer',
      manual: true,
      arrange: () => api.check.mockResolvedValue(null),
      shown: [
        ['Güncellemeler kontrol ediliyor...', 'info', []],
        ['Uygulamanız güncel!', 'success', []],
      ],
      logged: null,
    },
    {
      when: 'an automatic check with nothing newer',
      manual: false,
      arrange: () => api.check.mockResolvedValue(null),
      shown: [],
      logged: null,
    },
    {
      when: 'a download refused (an error object)',
      manual: false,
      arrange: () => {
        api.check.mockResolvedValue(update);
        api.download.mockRejectedValue(fault);
      },
      shown: [['Güncelleme indirilemedi: Error: boom', 'error', ['Kapat']]],
      logged: 'Güncelleme hatası:',
    },
  ])('$when', async ({ manual, arrange, shown, logged }) => {
    arrange();
    await chatStore.getState().checkUpdate(manual);
    expect(toasts()).toEqual(shown);
    expect(errors.map((e) => e[0])).toEqual(logged ? [logged] : []);
    if (shown.some((s) => (s[2] as string[]).includes('Kapat'))) {
      press('Kapat');
      expect(toasts()).toEqual(shown.slice(0, -1));
    }
  });

  it('a refused install is a persistent "Güncelleme kurulamadı" and no restart', async () => {
    api.check.mockResolvedValue(update);
    api.download.mockResolvedValue();
    api.install.mockRejectedValue('program klasörüne yazılamadı: /opt/morvane: Permission denied');
    await chatStore.getState().checkUpdate(false);
    press('Şimdi yeniden başlat');
    await flush();
    expect(toasts()).toEqual([
      ['Güncelleme kurulamadı: program klasörüne yazılamadı: /opt/morvane: Permission denied', 'error', ['Kapat']],
    ]);
    expect(errors.map((e) => e[0])).toEqual(['Güncelleme kurulumu:']);
    expect(api.relaunch).not.toHaveBeenCalled();
  });
});
