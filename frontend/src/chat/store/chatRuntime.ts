// Module state of the chat beside the store: the realtime client and its
// subscriptions, the connection generation and the notice dedupe map. None of
// it is store state, so changing it never redraws anything.
import type { StoreApi } from 'zustand';
import type Pusher from 'pusher-js';
import type { Channel } from 'pusher-js';
import type { ChatStore } from '../../chatStore';
import type { ToastType } from '../../shell/toasts';

export type PusherClient = Pusher;
export type PusherChannel = Channel;
export type PusherLibrary = typeof Pusher;
export type ChatStoreApi = StoreApi<ChatStore>;

export const rt = {
  /** The store the chat slice lives in (set when the slice is created). */
  store: null as ChatStoreApi | null,
  pusherClient: null as PusherClient | null,
  mainChannel: null as PusherChannel | null,
  extraChannelNames: [] as string[],
  /** Notice key → when it was last shown (ms). */
  noticeSeen: new Map<string, number>(),
  /** Raised by every connect and disconnect; older async results are dropped. */
  connectionGeneration: 0,
  watchedSubscriptions: new Map<string, PusherChannel>(),
  /** Applies chat updates that are still waiting for the next frame. */
  flushPending: (): void => {},
};

export function chatStoreApi(): ChatStoreApi {
  if (!rt.store) throw new Error('chat store not created');
  return rt.store;
}

/** Raises a toast through the shell's toast slice. */
export function toast(message: string, type: ToastType): void {
  rt.store?.getState().addToast(message, type);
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
