// The realtime chat client: opens the connection, subscribes the open chat
// room's channels, feeds their events to the store and renews the key when
// the service refuses it.
import type { ToastType } from '../../shell/toasts';
import { closeConnection, loadPusher, rt } from '../store/chatRuntime';
import type { ChatStoreApi, PusherChannel, PusherClient, PusherLibrary } from '../store/chatRuntime';
import { deleteByUser, type BannedUser } from '../store/lists';
import type { ChatMessage } from './message';
import { realtimeEndpoint } from './kickPlatform';
import { mapSystemNotice, parseChatMessage, obj } from './messages';
import { getPusherKey, keyState, KEY_REFRESH_GAP_MS, type KeyRecord } from './realtimeKey';

export const NOTICE_WINDOW_MS = 15_000;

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

/** A toast through the store's toast slice. */
function toaster(store: ChatStoreApi) {
  return (message: string, type: ToastType) => store.getState().addToast(message, type);
}

/** Builds the catch-all handler that turns platform events into system notices. */
export function systemNoticeHandler(store: ChatStoreApi) {
  return (eventName: unknown, payload: unknown): void => {
    if (typeof payload !== 'object' || payload === null) return;
    if (typeof eventName !== 'string' || eventName.startsWith('pusher')) return;
    if (handledChatEvents.has(eventName)) return;
    const notice = mapSystemNotice(eventName, payload);
    if (!notice) return;
    const now = Date.now();
    for (const [key, at] of rt.noticeSeen) {
      if (now - at > NOTICE_WINDOW_MS) rt.noticeSeen.delete(key);
    }
    if (rt.noticeSeen.has(notice.anahtar)) return;
    rt.noticeSeen.set(notice.anahtar, now);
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
    store.getState().addMessage(message);
  };
}

/** Opens a client with `key`, subscribes the chat room's channels and binds them. */
export function openPusherClient(Lib: PusherLibrary, key: KeyRecord, chatroomId: number, store: ChatStoreApi): void {
  const toast = toaster(store);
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
  rt.pusherClient = client;
  const main = client.subscribe(`chatrooms.${chatroomId}.v2`);
  rt.mainChannel = main;
  const current = () => rt.pusherClient === client;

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
      store.setState({ connected: false, connecting: false });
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
    store.setState({ connected: true, connecting: false });
    toast("Chat'e bağlandı ✓", 'success');
  });
  client.connection.bind('disconnected', () => {
    if (!current()) return;
    store.setState({ connected: false });
  });
  client.connection.bind('error', (ev: unknown) => {
    console.error('Pusher error:', ev);
    if (!current()) return;
    store.setState({ connected: false, connecting: false });
    if (refusalHandled) return;
    if (isRefusal(errorCode(ev))) {
      refusalHandled = true;
      void recoverPusherKey(key, chatroomId, store);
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
    if (m) store.getState().addMessage(m);
  });
  const onDeleted = (data: unknown) => {
    if (!current()) return;
    const id = obj(obj(data).message).id;
    if (has(id)) store.getState().deleteMessageById(String(id));
  };
  main.bind('App\\Events\\MessageDeletedEvent', onDeleted);
  main.bind('App\\Events\\ChatMessageDeletedEvent', onDeleted);
  main.bind('App\\Events\\UserBannedEvent', (data: unknown) => {
    if (!current()) return;
    const user = bannedUser(data);
    if (!user) return;
    rt.flushPending();
    const { messages } = store.getState();
    const next = deleteByUser(messages, user);
    if (next !== messages) store.setState({ messages: next });
    toast(`${user.username ?? user.slug ?? user.id} banlandı`, 'warning');
  });
  main.bind('App\\Events\\ChatroomClearEvent', () => {
    if (!current()) return;
    store.getState().clearMessages();
    toast('Chat temizlendi', 'warning');
  });
  main.bind('App\\Events\\PinnedMessageCreatedEvent', (data: unknown) => {
    if (!current()) return;
    const d = obj(data);
    const m = parseChatMessage(d.message !== undefined && d.message !== null ? d.message : data);
    if (!m) return;
    store.getState().setPinnedMessage(m);
    toast('Bir mesaj sabitlendi 📌', 'success');
  });
  main.bind('App\\Events\\PinnedMessageDeletedEvent', () => {
    if (!current()) return;
    store.getState().clearPinnedMessage();
  });

  const notices = systemNoticeHandler(store);
  const onAny = (name: unknown, data: unknown) => {
    if (current()) notices(name, data);
  };
  main.bind_global(onAny);

  const channelId = store.getState().channelInfo?.id;
  rt.extraChannelNames = [`chatroom_${chatroomId}`];
  if (channelId !== undefined && channelId !== null) rt.extraChannelNames.push(`channel_${channelId}`);
  for (const name of rt.extraChannelNames) {
    try {
      client.subscribe(name).bind_global(onAny);
    } catch (e) {
      console.error(`${name} aboneliği kurulamadı:`, e);
    }
  }
}

/** Renews a refused key (at most once per 300,000 ms) and reopens the chat with it. */
export async function recoverPusherKey(refused: KeyRecord, chatroomId: number, store: ChatStoreApi): Promise<void> {
  const toast = toaster(store);
  const now = Date.now();
  if (now - keyState.lastKeyRefresh < KEY_REFRESH_GAP_MS) {
    toast('Bağlantı hatası', 'error');
    return;
  }
  keyState.lastKeyRefresh = now;
  const gen = rt.connectionGeneration;
  const key = await getPusherKey(true);
  if (rt.connectionGeneration !== gen) return;
  if (key.app_key === refused.app_key && key.cluster === refused.cluster) {
    toast('Kick sohbet sunucusu bağlantıyı reddetti', 'error');
    return;
  }
  console.warn(`Kick Pusher anahtarı değişti (${refused.cluster} → ${key.cluster}), yeniden bağlanılıyor`);
  closeConnection();
  store.getState().izlemeleriTemizle();
  store.setState({ connecting: true });
  try {
    const Lib = await loadPusher();
    if (rt.connectionGeneration !== gen) return;
    openPusherClient(Lib, key, chatroomId, store);
  } catch (e) {
    console.error('Pusher yüklenemedi:', e);
    if (rt.connectionGeneration !== gen) return;
    store.setState({ connecting: false });
    toast('Pusher yüklenemedi', 'error');
  }
}

/** Binds a watched chat room's events to the watched-channel actions (no toasts, pins or notices). */
export function bindWatchedChannel(sub: PusherChannel, slug: string, store: ChatStoreApi): void {
  sub.bind('App\\Events\\ChatMessageEvent', (data: unknown) => {
    const m = parseChatMessage(data);
    if (m) store.getState().addMessage(m, slug);
  });
  const onDeleted = (data: unknown) => {
    const id = obj(obj(data).message).id;
    if (has(id)) store.getState().izlemeMesajSil(slug, String(id));
  };
  sub.bind('App\\Events\\MessageDeletedEvent', onDeleted);
  sub.bind('App\\Events\\ChatMessageDeletedEvent', onDeleted);
  sub.bind('App\\Events\\UserBannedEvent', (data: unknown) => {
    const user = bannedUser(data);
    if (user) store.getState().izlemeKullaniciSil(slug, user);
  });
  sub.bind('App\\Events\\ChatroomClearEvent', () => {
    store.getState().izlemeTemizle(slug);
  });
}
