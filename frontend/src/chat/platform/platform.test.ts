import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchChannelInfo } from './channel';
import { getPusherKey, keyState } from './realtimeKey';
import { channelPageUrl, chatHistoryUrl, emoteImageUrl, playerUrl, realtimeEndpoint, siteHost, videoPageUrl } from './kickPlatform';

const api = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock('../../shell/api', () => ({ invoke: api.invoke }));

let fetchMock: ReturnType<typeof vi.fn>;
beforeEach(() => {
  api.invoke.mockReset();
  fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('fetchChannelInfo', () => {
  const json = (body: string, status = 200) => async () => new Response(body, { status });
  it.each<[string, () => Promise<unknown>, (() => Promise<Response>) | null, unknown]>([
    ['back end answers', async () => ({ id: 1 }), null, { id: 1 }],
    ['back end says 404: no second try', async () => Promise.reject('Kanal bulunamadı (404)'), null, 'Kanal bulunamadı (404)'],
    ['403, page succeeds', async () => Promise.reject('Kick erişimi engelledi (403)'), json('{"id":2}'), { id: 2 }],
    ['403, page refused by the web view', async () => Promise.reject('Kick erişimi engelledi (403)'), async () => { throw new TypeError('Load failed'); }, 'Kick erişimi engelledi (403)'],
    ['500, page says 404', async () => Promise.reject('Kick erişimi engelledi (500)'), json('', 404), 'Kanal bulunamadı (404)'],
    ['HTML page, page says 429', async () => Promise.reject('Kick JSON yerine başka bir sayfa döndü (403)'), json('', 429), 'Kick JSON yerine başka bir sayfa döndü (403)'],
    ['403, page answers HTML', async () => Promise.reject('Kick erişimi engelledi (403)'), json('<html>'), 'Kick erişimi engelledi (403)'],
  ])('%s', async (_name, backend, page, expected) => {
    api.invoke.mockImplementation(backend);
    if (page) fetchMock.mockImplementation(page);
    const run = fetchChannelInfo('a/b? ş');
    if (typeof expected === 'string') {
      const err = await run.then(
        () => null,
        (e: unknown) => e,
      );
      expect([String(err), (err as Error).message]).toEqual([expected, expected]);
    } else {
      await expect(run).resolves.toEqual(expected);
    }
    expect(api.invoke).toHaveBeenCalledWith('get_user_info', { username: 'a/b? ş' });
    if (page) {
      expect(fetchMock).toHaveBeenCalledWith('https://kick.test/api/v2/channels/a%2Fb%3F%20%C5%9F', {
        headers: { Accept: 'application/json' },
      });
    } else {
      expect(fetchMock).not.toHaveBeenCalled();
    }
  });
});

describe('getPusherKey', () => {
  beforeEach(() => {
    keyState.keyCache = null;
    keyState.lastKeyRefresh = 0;
  });

  it('caches an accepted key, refreshes only when forced, falls back to the cache', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    api.invoke.mockResolvedValueOnce({ app_key: 'abcdef123', cluster: 'eu-west-1', kaynak: 'morvane' });
    expect(await getPusherKey(false)).toEqual({ app_key: 'abcdef123', cluster: 'eu-west-1' });
    expect(await getPusherKey(false)).toEqual({ app_key: 'abcdef123', cluster: 'eu-west-1' });
    expect(api.invoke).toHaveBeenCalledTimes(1);
    expect(api.invoke).toHaveBeenCalledWith('kick_realtime_anahtar');

    api.invoke.mockRejectedValueOnce('Pusher anahtarı alınamadı (kick: HTTP 403; morvane: HTTP 404)');
    expect(await getPusherKey(true)).toEqual({ app_key: 'abcdef123', cluster: 'eu-west-1' });
    expect(api.invoke).toHaveBeenCalledTimes(2);
    expect(warn).toHaveBeenCalledWith('Pusher anahtarı alınamadı, eldeki kullanılıyor:', expect.stringContaining('kick: HTTP 403'));
  });

  it.each<[string, () => Promise<unknown>, boolean]>([
    ['command fails', () => Promise.reject('x'), true],
    ['cluster in capitals', () => Promise.resolve({ app_key: 'abcdef123', cluster: 'US2' }), false],
    ['empty app_key', () => Promise.resolve({ app_key: '', cluster: 'us2' }), false],
    ['null reply', () => Promise.resolve(null), false],
  ])('%s: the default key, warning only for a failure', async (_name, reply, warns) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    api.invoke.mockImplementation(reply);
    expect(await getPusherKey(false)).toEqual({ app_key: '0123456789abcdef0123', cluster: 'us2' });
    expect(keyState.keyCache).toBeNull();
    expect(warn).toHaveBeenCalledTimes(warns ? 1 : 0);
  });
});

describe('realtimeEndpoint', () => {
  it('puts the cluster into the host, TLS on the configured port', () => {
    expect(realtimeEndpoint('eu')).toEqual({ wsHost: 'ws-eu.realtime.test', wsPort: 443, wssPort: 443, forceTLS: true });
  });
});

describe('platform addresses', () => {
  it.each([
    [chatHistoryUrl(77), 'https://web.kick.test/api/v1/chat/77/history'],
    [emoteImageUrl(123), 'https://files.kick.test/emotes/123/fullsize'],
    [channelPageUrl('a b'), 'https://kick.test/a%20b'],
    [playerUrl('kanal'), 'https://player.kick.test/kanal?muted=true&autoplay=true'],
    [videoPageUrl('kanal', 'v/1', 90), 'https://kick.test/kanal/videos/v%2F1?t=90'],
    [siteHost, 'kick.test'],
  ])('%s', (got, want) => {
    expect(got).toBe(want);
  });
});
