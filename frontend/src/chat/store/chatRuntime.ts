// Module state of the chat beside the store: the realtime client and its
// subscriptions, the connection generation, the badge queue and the messages
// waiting for the next frame. None of it is store state, so changing it never
// redraws anything. It lives in one object so a disconnect (and a test) can
// put all of it back with one `reset()`. Only the chat slice writes it; the
// realtime client reports through the callbacks the slice hands it.
import type { ChatMessage } from '../platform/message';
import { forgetNotices, type PusherChannel, type PusherClient } from '../platform/realtime';

/** Messages of one watched channel waiting for the next frame. */
export interface PendingWatched {
  msgs: ChatMessage[];
  ids: Set<string>;
  added: number;
}

type Timer = ReturnType<typeof setTimeout>;

export const rt = {
  pusherClient: null as PusherClient | null,
  mainChannel: null as PusherChannel | null,
  /** Raised by every connect and disconnect; older async results are dropped. */
  connectionGeneration: 0,
  watchedSubscriptions: new Map<string, PusherChannel>(),

  // badge queue
  rozetKuyrugu: new Set<string>(),
  rozetSorulanlar: new Set<string>(),
  rozetZamanlayici: null as Timer | null,
  duyurulanSadiklar: new Set<string>(),

  // messages waiting for the next frame, and their side effects
  pending: {
    main: [] as ChatMessage[],
    mainIds: new Set<string>(),
    /** When each of `main` came (performance.now()), in the same order. */
    arrived: [] as number[],
    watched: new Map<string, PendingWatched>(),
    frame: null as number | null,
    timer: null as Timer | null,
    /** New main-list rows a frame may bring (the rows that fit the view while it follows the newest), or no limit; set only by the list's view. */
    perFrame: Infinity,
    /** The part of a row the last frames' limits left over. */
    fraction: 0,
    /** When the last frame took messages (performance.now()). */
    lastFrame: -Infinity,
  },
  effects: [] as ChatMessage[],
  effectsTimer: null as Timer | null,
  /** Applies chat updates that are still waiting for the next frame (set by the store). */
  flushPending: (): void => {},

  /**
   * Back to the state after a disconnect: a new generation (so late answers
   * of the old one are dropped; the counter never goes back), the client
   * closed, every queue and timer dropped.
   */
  reset(): void {
    rt.connectionGeneration += 1;
    closeConnection();
    forgetNotices();
    rt.rozetKuyrugu.clear();
    rt.rozetSorulanlar.clear();
    rt.duyurulanSadiklar.clear();
    if (rt.rozetZamanlayici !== null) clearTimeout(rt.rozetZamanlayici);
    rt.rozetZamanlayici = null;
    dropPending();
    dropEffects();
  },
};

/** Runs a teardown step of a client that may already be gone; its errors do not matter. */
function quietly(step: () => void): void {
  try {
    step();
  } catch {
    /* a closed or replaced client may throw; nothing to do */
  }
}

/** Unbinds and forgets every watched subscription (the client is left alone). */
export function dropWatchedSubscriptions(): void {
  for (const sub of rt.watchedSubscriptions.values()) quietly(() => sub.unbind_all());
  rt.watchedSubscriptions.clear();
  rt.pending.watched.clear();
}

/**
 * Closes the realtime client: the main channel's handlers, the watched
 * subscriptions and the connection. Used by a disconnect, by a new connect
 * and by a key recovery; the watched list in the store is emptied by the
 * caller (`izlemeleriTemizle`).
 */
export function closeConnection(): void {
  quietly(() => rt.mainChannel?.unbind_all());
  rt.mainChannel = null;
  dropWatchedSubscriptions();
  quietly(() => rt.pusherClient?.disconnect());
  rt.pusherClient = null;
}

/** Cancels the frame (and backstop timer) that would apply the pending messages. */
export function cancelScheduled(): void {
  const p = rt.pending;
  if (p.frame !== null && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(p.frame);
  if (p.timer !== null) clearTimeout(p.timer);
  p.frame = null;
  p.timer = null;
}

function dropPending(): void {
  cancelScheduled();
  rt.pending.main = [];
  rt.pending.mainIds = new Set();
  rt.pending.arrived = [];
  rt.pending.watched.clear();
  rt.pending.fraction = 0;
  rt.pending.lastFrame = -Infinity;
}

/** Drops the side effects of messages not yet run (they belong to an old connection). */
export function dropEffects(): void {
  rt.effects = [];
  if (rt.effectsTimer !== null) clearTimeout(rt.effectsTimer);
  rt.effectsTimer = null;
}
