import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen, openUrl } from './api';

afterEach(() => {
  delete window.__MORVANE__;
});

describe('api', () => {
  it('rejects with a text when the bridge is missing instead of throwing', async () => {
    await expect(invoke('get_user_info', { username: 'x' })).rejects.toBe('Masaüstü köprüsü yok');
  });

  it('passes built-ins as group|command and rejects with the error text', async () => {
    const calls: Array<[string, unknown]> = [];
    window.__MORVANE__ = {
      invoke: (cmd, args) => {
        calls.push([cmd, args]);
        return cmd === 'opener|open_url' ? Promise.reject('Not allowed to open url file:///x') : Promise.resolve(null);
      },
      listen: () => 1,
      unlisten: () => {},
    };
    await expect(openUrl('file:///x')).rejects.toBe('Not allowed to open url file:///x');
    expect(calls).toEqual([['opener|open_url', { url: 'file:///x' }]]);
  });

  it('listen registers with the back end and unlisten removes the page handler', async () => {
    const unlistened: number[] = [];
    const invoke = vi.fn(() => Promise.resolve(null));
    window.__MORVANE__ = { invoke, listen: () => 7, unlisten: (id) => unlistened.push(id) };
    const stop = await listen('pull_progress', () => {});
    expect(invoke).toHaveBeenCalledWith('event|listen', { event: 'pull_progress' });
    stop();
    expect(unlistened).toEqual([7]);
  });
});
