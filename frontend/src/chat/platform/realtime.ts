// The realtime chat client: opens the connection, subscribes the open chat
// room's channels, reports their events to the chat and renews the key when
// the service refuses it. It holds no chat state: what it hears and what it
// needs to know go through the callbacks the store hands it (`OpenChat`,
// `RoomEvents`).
import type Pusher from 'pusher-js';
import type { Channel } from 'pusher-js';
import type { ToastType } from '../../shell/toasts';
import { realtimeEndpoint } from './kickPlatform';
import type { BannedUser, ChatMessage } from './message';
import { mapSystemNotice, parseChatMessage, obj } from './messages';
import { getPusherKey, keyState, KEY_REFRESH_GAP_MS, type KeyRecord } from './realtimeKey';

export type PusherClient = Pusher;
export type PusherChannel = Channel;
export type PusherLibrary = typeof Pusher;

export const NOTICE_WINDOW_MS = 15_000;

/** What a chat room's channel reports. The store hands one for the open room and one for each watched room. */
export interface RoomEvents {
  message: (m: ChatMessage) => void;
  deleted: (id: string) => void;
  banned: (user: BannedUser) => void;
  cleared: () => void;
}

/** The open chat as the client reports to it and asks it, handed by the store. */
export interface OpenChat extends RoomEvents {
  pinned: (m: ChatMessage) => void;
  unpinned: () => void;
  /** The connection's state changed. */
  state: (patch: { connected?: boolean; connecting?: boolean }) => void;
  toast: (message: string, type: ToastType) => void;
  /** `client` is the chat's client from now on. */
  opened: (client: PusherClient) => void;
  /** The chat room's channel of the chat's client. */
  subscribed: (main: PusherChannel) => void;
  /** Whether `client` is still the chat's client: a new connect or a disconnect replaces it. */
  isCurrent: (client: PusherClient) => boolean;
  /** The connection generation, raised by every connect and disconnect: older async results are dropped. */
  generation: () => number;
  /** The open channel's id, whose own event channel is subscribed too. */
  channelId: () => number | null | undefined;
  /** Closes the chat's client and drops the watched channels, before the reopen with a renewed key. */
  close: () => void;
}

/**
 * The longest realtime frame the page reads, in UTF-16 units of its text; a
 * longer one is dropped before the library parses it, and the connection goes
 * on. A chat event is a few hundred bytes: its sender, badges and a message
 * the platform cuts at about 500 characters. The largest event the chat keeps,
 * a message of MAX_CONTENT_CHARS quoting another one as long, written wholly
 * in characters that the platform escapes as \uXXXX inside the event's data
 * text, which is itself JSON inside the frame's JSON (7 units for each), comes
 * to about 56,000 units: 64 KiB holds it, and a frame of megabytes is never
 * parsed.
 */
export const MAX_FRAME_CHARS = 64 * 1024;

/**
 * Lets through `socket` only the frames within MAX_FRAME_CHARS: the handler
 * the library sets as `onmessage` is called for those alone. The browser's
 * socket calls the handler set through its prototype's `onmessage`; other
 * sockets (the one under Node) read the field, so it reads the checked one.
 */
export function capFrames<S extends object>(socket: S): S {
  type Handler = (this: unknown, ev: unknown) => unknown;
  let handler: Handler | null = null;
  const checked = function (this: unknown, ev: unknown): unknown {
    const data: unknown = (ev as { data?: unknown } | null)?.data;
    if (typeof data === 'string' && data.length > MAX_FRAME_CHARS) {
      console.warn(`Realtime çerçevesi atlandı: ${data.length} karakter, sınır ${MAX_FRAME_CHARS}`);
      return undefined;
    }
    return handler?.call(this, ev);
  };
  let setNative: ((v: unknown) => void) | undefined;
  for (let o: object | null = Object.getPrototypeOf(socket); o && !setNative; o = Object.getPrototypeOf(o)) {
    setNative = Object.getOwnPropertyDescriptor(o, 'onmessage')?.set;
  }
  Object.defineProperty(socket, 'onmessage', {
    configurable: true,
    enumerable: true,
    get: () => (handler ? checked : null),
    set: (h: unknown) => {
      handler = typeof h === 'function' ? (h as Handler) : null;
      setNative?.call(socket, handler ? checked : null);
    },
  });
  return socket;
}

type SocketRuntime = { createWebSocket: (url: string) => object };
const cappedRuntimes = new WeakSet<object>();

/** Every socket the library opens from now on goes through `capFrames`. */
export function capLibraryFrames(Lib: PusherLibrary): void {
  const runtime = Lib.Runtime as unknown as SocketRuntime;
  if (cappedRuntimes.has(runtime)) return;
  cappedRuntimes.add(runtime);
  const open = runtime.createWebSocket;
  runtime.createWebSocket = function (this: SocketRuntime, url: string) {
    return capFrames(open.call(this, url));
  };
}

let pusherLoad: Promise<PusherLibrary> | null = null;

/** Loads the realtime client library on demand (its own chunk). */
export function loadPusher(): Promise<PusherLibrary> {
  if (!pusherLoad) {
    pusherLoad = import('pusher-js')
      .then((m) => ((m as unknown as { default?: PusherLibrary }).default ?? (m as unknown as PusherLibrary)))
      .catch((e: unknown) => {
        pusherLoad = null;
        throw e;
      });
  }
  return pusherLoad;
}

/** Notice key → when it was last shown (ms): one notice over several channels shows once. */
const noticeSeen = new Map<string, number>();

/** Forgets the notices shown (a disconnect). */
export function forgetNotices(): void {
  noticeSeen.clear();
}

/**
 * How long the chat may stay without a connection before it shows the
 * connection failure. The library reports nothing for some failures (a host
 * that does not resolve) and keeps retrying for good; the view must not say
 * "Bağlanıyor..." for ever meanwhile. Tests shorten it.
 */
export const realtimeTiming = { noConnectionMs: 20_000 };

export const handledChatEvents: ReadonlySet<string> = new Set([
  'App\\Events\\ChatMessageEvent',
  'App\\Events\\ChatMessageDeletedEvent',
  'App\\Events\\MessageDeletedEvent',
  'App\\Events\\UserBannedEvent',
  'App\\Events\\ChatroomClearEvent',
  'App\\Events\\PinnedMessageCreatedEvent',
  'App\\Events\\PinnedMessageDeletedEvent',
]);

const has = (v: unknown) => v !== undefined && v !== null && v !== '';

/** The user a ban event names, or none when it names nobody. */
function bannedUser(data: unknown): BannedUser | null {
  const user = obj(obj(data).user);
  const text = (v: unknown) => (has(v) ? String(v) : null);
  const banned = { id: text(user.id), slug: text(user.slug), username: text(user.username) };
  return banned.id || banned.slug || banned.username ? banned : null;
}

/** The refusal code of a connection error event, if any. */
function errorCode(ev: unknown): unknown {
  const e = obj(ev);
  const inner = obj(e.error).data;
  return inner !== undefined && inner !== null ? obj(inner).code : obj(e.data).code;
}

function isRefusal(code: unknown): boolean {
  return typeof code === 'number' && code >= 4000 && code <= 4099;
}

/**
 * Builds the catch-all handler that turns platform events into system
 * notices; `seen` remembers the notices shown, so the handlers sharing it
 * show each once per NOTICE_WINDOW_MS.
 */
export function systemNoticeHandler(report: (m: ChatMessage) => void, seen: Map<string, number>) {
  return (eventName: unknown, payload: unknown): void => {
    if (typeof payload !== 'object' || payload === null) return;
    if (typeof eventName !== 'string' || eventName.startsWith('pusher')) return;
    if (handledChatEvents.has(eventName)) return;
    const notice = mapSystemNotice(eventName, payload);
    if (!notice) return;
    const now = Date.now();
    for (const [key, at] of seen) {
      if (now - at > NOTICE_WINDOW_MS) seen.delete(key);
    }
    if (seen.has(notice.anahtar)) return;
    seen.set(notice.anahtar, now);
    const message: ChatMessage = {
      id: String(now + Math.random()),
      content: notice.content,
      username: notice.username,
      displayName: notice.username,
      color: notice.color,
      badges: [],
      timestamp: new Date(now),
      deleted: false,
      type: 'system',
      metadata: null,
    };
    report(message);
  };
}

/** Opens a client with `key`, subscribes the chat room's channels and binds them. */
export function openPusherClient(Lib: PusherLibrary, key: KeyRecord, chatroomId: number, chat: OpenChat): void {
  capLibraryFrames(Lib);
  const toast = chat.toast;
  const ep = realtimeEndpoint(key.cluster);
  const client: PusherClient = new Lib(key.app_key, {
    cluster: key.cluster,
    wsHost: ep.wsHost,
    wsPort: ep.wsPort,
    wssPort: ep.wssPort,
    forceTLS: ep.forceTLS,
    enableStats: false,
    enabledTransports: ['ws', 'wss'],
  });
  chat.opened(client);
  const main = client.subscribe(`chatrooms.${chatroomId}.v2`);
  chat.subscribed(main);
  const current = () => chat.isCurrent(client);

  // One refusal arrives as several errors (the handshake's, the socket's
  // close); only the first one of this client acts.
  let refusalHandled = false;

  // Without a connection for `noConnectionMs`: the failure state and toast,
  // once per outage, while the library goes on retrying.
  let watchdog: ReturnType<typeof setTimeout> | null = null;
  let outageShown = false;
  const disarm = () => {
    if (watchdog !== null) clearTimeout(watchdog);
    watchdog = null;
  };
  const arm = () => {
    if (watchdog !== null || outageShown) return;
    watchdog = setTimeout(() => {
      watchdog = null;
      if (!current() || client.connection.state === 'connected') return;
      outageShown = true;
      chat.state({ connected: false, connecting: false });
      toast('Bağlantı hatası', 'error');
    }, realtimeTiming.noConnectionMs);
  };
  client.connection.bind('state_change', (change: { current?: string }) => {
    const state = change?.current;
    if (!current() || state === 'connected' || state === 'disconnected' || state === 'failed') disarm();
    else arm();
  });
  arm();

  client.connection.bind('connected', () => {
    disarm();
    outageShown = false;
    if (!current()) return;
    chat.state({ connected: true, connecting: false });
    toast("Chat'e bağlandı ✓", 'success');
  });
  client.connection.bind('disconnected', () => {
    if (!current()) return;
    chat.state({ connected: false });
  });
  client.connection.bind('error', (ev: unknown) => {
    console.error('Pusher error:', ev);
    if (!current()) return;
    chat.state({ connected: false, connecting: false });
    if (refusalHandled) return;
    if (isRefusal(errorCode(ev))) {
      refusalHandled = true;
      void recoverPusherKey(key, chatroomId, chat);
    } else {
      // The failure is shown; the watchdog would only say it again.
      disarm();
      outageShown = true;
      toast('Bağlantı hatası', 'error');
    }
  });

  main.bind('App\\Events\\ChatMessageEvent', (data: unknown) => {
    if (!current()) return;
    const m = parseChatMessage(data);
    if (m) chat.message(m);
  });
  const onDeleted = (data: unknown) => {
    if (!current()) return;
    const id = obj(obj(data).message).id;
    if (has(id)) chat.deleted(String(id));
  };
  main.bind('App\\Events\\MessageDeletedEvent', onDeleted);
  main.bind('App\\Events\\ChatMessageDeletedEvent', onDeleted);
  main.bind('App\\Events\\UserBannedEvent', (data: unknown) => {
    if (!current()) return;
    const user = bannedUser(data);
    if (!user) return;
    chat.banned(user);
    toast(`${user.username ?? user.slug ?? user.id} banlandı`, 'warning');
  });
  main.bind('App\\Events\\ChatroomClearEvent', () => {
    if (!current()) return;
    chat.cleared();
    toast('Chat temizlendi', 'warning');
  });
  main.bind('App\\Events\\PinnedMessageCreatedEvent', (data: unknown) => {
    if (!current()) return;
    const d = obj(data);
    const m = parseChatMessage(d.message !== undefined && d.message !== null ? d.message : data);
    if (!m) return;
    chat.pinned(m);
    toast('Bir mesaj sabitlendi 📌', 'success');
  });
  main.bind('App\\Events\\PinnedMessageDeletedEvent', () => {
    if (!current()) return;
    chat.unpinned();
  });

  const notices = systemNoticeHandler(chat.message, noticeSeen);
  const onAny = (name: unknown, data: unknown) => {
    if (current()) notices(name, data);
  };
  main.bind_global(onAny);

  const channelId = chat.channelId();
  const extraChannelNames = [`chatroom_${chatroomId}`];
  if (channelId !== undefined && channelId !== null) extraChannelNames.push(`channel_${channelId}`);
  for (const name of extraChannelNames) {
    try {
      client.subscribe(name).bind_global(onAny);
    } catch (e) {
      console.error(`${name} aboneliği kurulamadı:`, e);
    }
  }
}

/** Renews a refused key (at most once per 300,000 ms) and reopens the chat with it. */
export async function recoverPusherKey(refused: KeyRecord, chatroomId: number, chat: OpenChat): Promise<void> {
  const toast = chat.toast;
  const now = Date.now();
  if (now - keyState.lastKeyRefresh < KEY_REFRESH_GAP_MS) {
    toast('Bağlantı hatası', 'error');
    return;
  }
  keyState.lastKeyRefresh = now;
  const gen = chat.generation();
  const key = await getPusherKey(true);
  if (chat.generation() !== gen) return;
  if (key.app_key === refused.app_key && key.cluster === refused.cluster) {
    toast('Kick sohbet sunucusu bağlantıyı reddetti', 'error');
    return;
  }
  console.warn(`Kick Pusher anahtarı değişti (${refused.cluster} → ${key.cluster}), yeniden bağlanılıyor`);
  chat.close();
  chat.state({ connecting: true });
  try {
    const Lib = await loadPusher();
    if (chat.generation() !== gen) return;
    openPusherClient(Lib, key, chatroomId, chat);
  } catch (e) {
    console.error('Pusher yüklenemedi:', e);
    if (chat.generation() !== gen) return;
    chat.state({ connecting: false });
    toast('Pusher yüklenemedi', 'error');
  }
}

/** Binds a watched chat room's events to the room's callbacks (no toasts, pins or notices). */
export function bindWatchedChannel(sub: PusherChannel, room: RoomEvents): void {
  sub.bind('App\\Events\\ChatMessageEvent', (data: unknown) => {
    const m = parseChatMessage(data);
    if (m) room.message(m);
  });
  const onDeleted = (data: unknown) => {
    const id = obj(obj(data).message).id;
    if (has(id)) room.deleted(String(id));
  };
  sub.bind('App\\Events\\MessageDeletedEvent', onDeleted);
  sub.bind('App\\Events\\ChatMessageDeletedEvent', onDeleted);
  sub.bind('App\\Events\\UserBannedEvent', (data: unknown) => {
    const user = bannedUser(data);
    if (user) room.banned(user);
  });
  sub.bind('App\\Events\\ChatroomClearEvent', () => {
    room.cleared();
  });
}
