// @vitest-environment node
// The realtime client with the real pusher-js against a fake realtime server.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { create } from 'zustand';
import { servisiYonlendir } from '../../../test/hesapServisiSahtesi';
import type { ChatStore } from '../../chatStore';
import { hesapServisi } from '../../shell/hesapServisi';
import { createSettingsSlice } from '../../shell/settings';
import { createToastSlice } from '../../shell/toasts';
import { createChatSlice } from '../store/chatSlice';
import { keyState } from './realtimeKey';
import { MAX_FRAME_CHARS, realtimeTiming } from './realtime';
import { MAX_CONTENT_CHARS } from './message';
import { createConnection, createServer, type Server, type Socket } from 'node:net';
import { startFakePusher, type FakePusher } from '../../../test/fakePusherServer.mjs';

const api = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock('../../shell/api', () => ({ invoke: api.invoke }));
vi.mock('../../shell/hesapServisi', async (asil) => (await import('../../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));
const endpoint = vi.hoisted(() => ({ port: 0 }));
vi.mock('./kickPlatform', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./kickPlatform')>()),
  realtimeEndpoint: () => ({ wsHost: '127.0.0.1', wsPort: endpoint.port, wssPort: endpoint.port, forceTLS: false }),
}));

let server: FakePusher;
let store: ReturnType<typeof makeStore>;
let firstConn = 0;
let keyReplies: (() => Promise<unknown>)[];
let logged: { error: MockInstance<(...args: unknown[]) => void>; warn: MockInstance<(...args: unknown[]) => void> };

function makeStore() {
  return create<ChatStore>()(
    (...a) =>
      ({ ...createSettingsSlice(...a), ...createToastSlice(...a), ...createChatSlice(...a) }) as unknown as ChatStore,
  );
}

async function until(check: () => boolean, what: string, ms = 4_000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}
/** Connections made by the current test. */
const conns = () => server.connections.slice(firstConn);
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const toasts = () => store.getState().toasts.map((t) => `${t.type}:${t.message}`);
const keyCalls = () => api.invoke.mock.calls.filter(([cmd]) => cmd === 'kick_realtime_anahtar').length;
const key = (app_key: string) => () => Promise.resolve({ app_key, cluster: 'us2', kaynak: 'kick' });

function connect(options?: { botAktif?: boolean }) {
  const s = store.getState();
  s.setChannelSlug('kanal');
  s.setChannelInfo({ id: 55, chatroom: { id: 9 }, user: { username: 'Kanal' } });
  s.connectPusher(9, options);
}

beforeAll(async () => {
  server = await startFakePusher();
  endpoint.port = server.port;
});
afterAll(() => server.close());

beforeEach(() => {
  keyState.keyCache = null;
  keyState.lastKeyRefresh = 0;
  keyReplies = [];
  api.invoke.mockReset();
  api.invoke.mockImplementation((cmd: string, args: { username?: string }) => {
    if (cmd === 'kick_realtime_anahtar') return (keyReplies.shift() ?? (() => Promise.reject('kick: HTTP 500')))();
    if (cmd === 'get_user_info') return Promise.resolve({ chatroom: { id: args.username === 'b' ? 20 : 0 } });
    return Promise.resolve({});
  });
  servisiYonlendir(hesapServisi, () => Promise.resolve({}));
  vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 })));
  logged = {
    error: vi.spyOn(console, 'error').mockImplementation(() => {}),
    warn: vi.spyOn(console, 'warn').mockImplementation(() => {}),
  };
  server.refuse.clear();
  firstConn = server.connections.length;
  store = makeStore();
});

afterEach(async () => {
  store.getState().disconnectPusher();
  await until(() => server.open().length === 0, 'sockets to close');
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('realtime client', () => {
  it('subscribes the three channels and applies every chat event', async () => {
    keyReplies.push(key('goodkey01'));
    connect({ botAktif: true });
    expect(store.getState().connecting).toBe(true);
    expect(hesapServisi.botKanalEkle).toHaveBeenCalledWith('kanal', 9);
    await until(() => store.getState().connected, 'connected');
    expect(store.getState().connecting).toBe(false);
    expect(toasts()).toContain("success:Chat'e bağlandı ✓");
    const conn = server.open()[0];
    expect(conn.key).toBe('goodkey01');
    await until(() => conn.subscriptions.size === 3, 'subscriptions');
    expect([...conn.subscriptions].sort()).toEqual(['channel_55', 'chatroom_9', 'chatrooms.9.v2']);

    const main = 'chatrooms.9.v2';
    const chat = (id: string, username: string, content: string) => ({
      id,
      content,
      created_at: '2024-05-01T10:00:00Z',
      sender: { username, slug: username.toLowerCase(), identity: { color: '#00ff00', badges: [] } },
    });
    server.send(main, 'App\\Events\\ChatMessageEvent', chat('m1', 'Ali', 'selam'));
    server.send(main, 'App\\Events\\ChatMessageEvent', chat('m2', 'ALI', 'nasılsın'));
    server.send(main, 'App\\Events\\ChatMessageEvent', chat('m3', 'veli', 'iyi'));
    // the same gift on the main and an extra channel shows once
    const gift = { gifter_username: 'g', gifted_usernames: ['x', 'y'] };
    server.send(main, 'App\\Events\\GiftedSubscriptionsEvent', gift);
    server.send('chatroom_9', 'App\\Events\\GiftedSubscriptionsEvent', gift);
    server.send('channel_55', 'App\\Events\\StreamHostEvent', { host_username: 'h', number_viewers: 3 });
    await until(() => store.getState().messages.length === 5, 'five lines');
    const lines = () => store.getState().messages.map((m) => `${m.username}:${m.content}:${m.deleted}`);
    expect(lines()).toEqual([
      'Ali:selam:false',
      'ALI:nasılsın:false',
      'veli:iyi:false',
      'g:g, 2 kişiye abonelik hediye etti!:false',
      'h:h, yayını hostladı! (3 izleyici):false',
    ]);

    server.send(main, 'App\\Events\\MessageDeletedEvent', { message: { id: 'm3' } });
    server.send(main, 'App\\Events\\UserBannedEvent', { user: { slug: 'ali', username: 'Ali' } });
    await until(() => store.getState().messages.filter((m) => m.deleted).length === 3, 'deletions');
    expect(toasts()).toContain('warning:Ali banlandı');

    server.send(main, 'App\\Events\\PinnedMessageCreatedEvent', { message: chat('p1', 'mod', 'kurallar') });
    await until(() => store.getState().pinnedMessage?.id === 'p1', 'pin');
    expect(toasts()).toContain('success:Bir mesaj sabitlendi 📌');
    server.send(main, 'App\\Events\\PinnedMessageDeletedEvent', {});
    await until(() => store.getState().pinnedMessage === null, 'unpin');

    // a watched channel gets its own list, not the main one
    expect(await store.getState().izlemeEkle('b')).toEqual({ ok: true });
    await until(() => conn.subscriptions.has('chatrooms.20.v2'), 'watched subscription');
    server.send('chatrooms.20.v2', 'App\\Events\\ChatMessageEvent', chat('w1', 'zeynep', 'merhaba'));
    server.send('chatrooms.20.v2', 'App\\Events\\GiftedSubscriptionsEvent', { gifter_username: 'q' });
    await until(() => store.getState().izlenenler[0]?.mesajlar.length === 1, 'watched message');
    expect(store.getState().izlenenler[0].okunmamis).toBe(1);
    store.getState().izlemeKaldir('b');
    await until(() => !conn.subscriptions.has('chatrooms.20.v2'), 'watched unsubscribe');

    server.send(main, 'App\\Events\\ChatroomClearEvent', {});
    await until(() => store.getState().messages.length === 0, 'clear');
    expect(toasts()).toContain('warning:Chat temizlendi');

    store.getState().disconnectPusher();
    await until(() => conn.closed, 'socket closed on disconnect');
    expect(store.getState().connected).toBe(false);
  });

  it('drops a frame or a message text over its limit, keeps the connection and shows what follows', async () => {
    keyReplies.push(key('goodkey01'));
    connect();
    await until(() => store.getState().connected, 'connected');
    const main = 'chatrooms.9.v2';
    const conn = server.open()[0];
    await until(() => conn.subscriptions.has(main), 'subscription');

    const event = 'App\\Events\\ChatMessageEvent';
    const chat = (id: string, content: string, metadata?: object) => ({
      id,
      content,
      created_at: '2024-05-01T10:00:00Z',
      sender: { username: 'ali', slug: 'ali', identity: { color: '#00ff00', badges: [] } },
      ...(metadata ? { metadata } : {}),
    });
    // A short message padded (outside its text) to a frame of exactly `chars`, as the server frames it.
    const frameLength = (p: object) => JSON.stringify({ event, channel: main, data: JSON.stringify(p) }).length;
    const framed = (id: string, chars: number) => {
      const pad = chars - frameLength(chat(id, 'kısa', { pad: '' }));
      const p = chat(id, 'kısa', { pad: 'a'.repeat(pad) });
      expect(frameLength(p)).toBe(chars);
      return p;
    };
    const quote = (content: string) => ({ original_message: { id: 'q1', content }, original_sender: { username: 'veli' } });
    const sent: [payload: object, shown: boolean][] = [
      [framed('frame-over', MAX_FRAME_CHARS + 1), false],
      [framed('frame-at', MAX_FRAME_CHARS), true],
      [chat('text-over', 'y'.repeat(MAX_CONTENT_CHARS + 1)), false],
      [chat('quote-over', 'cevap', quote('q'.repeat(MAX_CONTENT_CHARS + 1))), false],
      [chat('text-at', 'w'.repeat(MAX_CONTENT_CHARS), quote('q'.repeat(MAX_CONTENT_CHARS))), true],
      [chat('normal', 'selam'), true],
    ];
    for (const [p] of sent) server.send(main, event, p);
    await until(() => store.getState().messages.some((m) => m.id === 'normal'), 'the normal message');
    expect(store.getState().messages.map((m) => m.id)).toEqual(sent.filter(([, shown]) => shown).map(([p]) => (p as { id: string }).id));
    expect(store.getState().messages.find((m) => m.id === 'text-at')?.content).toHaveLength(MAX_CONTENT_CHARS);
    expect(conns()).toHaveLength(1);
    expect(conn.closed).toBe(false);
    expect(store.getState().connected).toBe(true);
  });

  it('a refused key is renewed once and the chat reopens with the new key', async () => {
    keyReplies.push(key('oldkey001'), key('newkey002'));
    server.refuse.add('oldkey001');
    connect();
    await until(() => server.open().some((c) => c.key === 'newkey002' && c.subscriptions.has('chatrooms.9.v2')), 'reopen');
    await until(() => store.getState().connected, 'connected');
    await pause(200);
    expect(keyCalls()).toBe(2);
    expect(conns().map((c) => c.key)).toEqual(['oldkey001', 'newkey002']);
    expect(toasts().filter((t) => t.startsWith('error:'))).toEqual([]);
    expect(logged.warn).toHaveBeenCalledWith('Kick Pusher anahtarı değişti (us2 → us2), yeniden bağlanılıyor');

    // A second refusal within five minutes: one toast, no new key, no new client,
    // although the library reports the refusal more than once.
    const errorsBefore = logged.error.mock.calls.filter(([t]) => t === 'Pusher error:').length;
    server.refuseOpen(server.open()[0]);
    await until(() => toasts().includes('error:Bağlantı hatası'), 'toast');
    await pause(300);
    expect(logged.error.mock.calls.filter(([t]) => t === 'Pusher error:').length - errorsBefore).toBeGreaterThan(1);
    expect(toasts().filter((t) => t === 'error:Bağlantı hatası')).toHaveLength(1);
    expect(keyCalls()).toBe(2);
    expect(conns()).toHaveLength(2);
    expect(store.getState().connected).toBe(false);
  });

  it('a refresh that brings back the same key ends in one refusal toast', async () => {
    keyReplies.push(key('samekey01'), key('samekey01'));
    server.refuse.add('samekey01');
    connect();
    await until(() => toasts().includes('error:Kick sohbet sunucusu bağlantıyı reddetti'), 'refusal toast');
    await pause(300);
    expect(toasts().filter((t) => t.startsWith('error:'))).toEqual(['error:Kick sohbet sunucusu bağlantıyı reddetti']);
    expect(keyCalls()).toBe(2);
    expect(conns()).toHaveLength(1);
    expect(store.getState().connecting).toBe(false);
  });

  it('a disconnect while the recovery waits for its key opens nothing', async () => {
    let giveKey!: (v: unknown) => void;
    keyReplies.push(key('oldkey001'), () => new Promise((r) => (giveKey = r)));
    server.refuse.add('oldkey001');
    connect();
    await until(() => keyCalls() === 2, 'forced refresh');
    store.getState().disconnectPusher();
    giveKey({ app_key: 'newkey002', cluster: 'us2', kaynak: 'kick' });
    await pause(300);
    expect(conns().map((c) => c.key)).toEqual(['oldkey001']);
    expect(store.getState().connecting).toBe(false);
    expect(toasts().filter((t) => t.startsWith('error:'))).toEqual([]);
  });

  it('an error outside the refusal range only toasts', async () => {
    keyReplies.push(key('goodkey01'));
    connect();
    await until(() => store.getState().connected, 'connected');
    server.refuseOpen(server.open()[0], 4100);
    await until(() => toasts().includes('error:Bağlantı hatası'), 'toast');
    expect(keyCalls()).toBe(1);
  });

  it('without a connection for the set time: the failure state and one toast, while the library keeps trying', async () => {
    // A host that takes the connection and drops it: no error event of the
    // library, only retries. Later it passes the sockets on to the server.
    let passOn = false;
    const sockets: Socket[] = [];
    const silent: Server = createServer((sock) => {
      sockets.push(sock);
      if (!passOn) return void sock.destroy();
      const up = createConnection(server.port, '127.0.0.1');
      sockets.push(up);
      sock.pipe(up).pipe(sock);
      sock.on('error', () => up.destroy());
      up.on('error', () => sock.destroy());
    });
    await new Promise<void>((r) => silent.listen(0, '127.0.0.1', r));
    const realPort = endpoint.port;
    endpoint.port = (silent.address() as { port: number }).port;
    const before = realtimeTiming.noConnectionMs;
    realtimeTiming.noConnectionMs = 300;
    try {
      keyReplies.push(key('goodkey01'));
      connect();
      expect(store.getState().connecting).toBe(true);
      await until(() => toasts().includes('error:Bağlantı hatası'), 'the failure toast');
      expect(store.getState()).toMatchObject({ connected: false, connecting: false });
      const tried = sockets.length;
      await until(() => sockets.length > tried, 'the library to try again', 10_000);
      await pause(600);
      expect(toasts().filter((t) => t === 'error:Bağlantı hatası')).toHaveLength(1);

      passOn = true;
      await until(() => store.getState().connected, 'the retry to connect', 20_000);
      expect(toasts()).toContain("success:Chat'e bağlandı ✓");
    } finally {
      realtimeTiming.noConnectionMs = before;
      endpoint.port = realPort;
      store.getState().disconnectPusher();
      for (const sock of sockets) sock.destroy();
      await new Promise((r) => silent.close(r));
      // The passed-on sockets were cut under the server's feet: end them there too.
      for (const c of conns()) c.ws.terminate();
    }
  }, 30_000);
});
