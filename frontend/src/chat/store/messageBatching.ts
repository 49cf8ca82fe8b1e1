// New messages, batched. A busy channel sends hundreds of messages a second.
// They are collected and applied once per animation frame (with a timer as a
// backstop for hidden windows, where frames stop), so each frame builds one
// new list and causes one redraw. Every action that reads or rewrites the
// lists applies the pending ones first (`rt.flushPending`), so the outcome
// equals applying them one by one.
//
// A frame brings at most as many main-list messages as the list can show
// (`setFramePace`): more would push rows out before they were ever on screen.
// The rest wait for the next frame, unless more than a few frames' worth have
// piled up: then all of them go in, so the chat never falls behind.
import type { ChatMessage } from './message';
import { cancelScheduled, rt } from './chatRuntime';
import type { ChatPart, ChatSlice } from './chatTypes';
import { append, clear, deleteById } from './lists';

export const TECHNICAL_ALERT_GAP_MS = 60_000;
const FLUSH_BACKSTOP_MS = 100;
const MAX_UNREAD = 999;
/** Frames' worth of messages that may wait before a frame takes them all. */
const PACE_FRAMES = 8;

/**
 * How many new messages a frame may add to the main list: the rows that fit
 * its view while it shows the newest messages. Anything else (no view, a
 * filter, reading older messages, another tab) lifts the limit.
 */
export function setFramePace(rows: number): void {
  rt.pending.perFrame = Number.isFinite(rows) && rows >= 1 ? rows : Infinity;
}

/** Whole-word technical complaints (sound gone, lag, freeze…). */
export const teknikSikayetKalibi =
  /(^|[^\p{L}\p{N}])(kasıyor|ses yok|dondu|lag|drop var|ses kaymış)(?=$|[^\p{L}\p{N}])/u;

// The id set of a list, built once per list object.
const idIndex = new WeakMap<readonly ChatMessage[], Set<string>>();
function idsOf(list: readonly ChatMessage[]): Set<string> {
  let ids = idIndex.get(list);
  if (!ids) {
    ids = new Set();
    for (const m of list) ids.add(m.id);
    idIndex.set(list, ids);
  }
  return ids;
}

export const messageBatching: ChatPart<'addMessage' | 'deleteMessageById' | 'clearMessages'> = (set, get) => {
  const pending = rt.pending;

  const apply = (limit: number) => {
    cancelScheduled();
    if (pending.main.length === 0 && pending.watched.size === 0) return;
    const s = get();
    const patch: Partial<ChatSlice> = {};
    if (pending.main.length > 0) {
      let now = pending.main;
      if (now.length > limit && now.length <= limit * PACE_FRAMES) {
        now = pending.main.slice(0, limit);
        pending.main = pending.main.slice(limit);
        for (const m of now) pending.mainIds.delete(m.id);
      } else {
        pending.main = [];
        pending.mainIds = new Set();
      }
      patch.messages = append(s.messages, now, s.maxMessages);
    }
    if (pending.watched.size > 0) {
      const changes = pending.watched;
      pending.watched = new Map();
      patch.izlenenler = s.izlenenler.map((k) => {
        const p = changes.get(k.slug);
        if (!p) return k;
        return {
          ...k,
          mesajlar: append(k.mesajlar, p.msgs, s.maxIzlemeMesaj),
          okunmamis: k.slug === s.aktifIzleme ? 0 : Math.min(MAX_UNREAD, k.okunmamis + p.added),
        };
      });
    }
    set(patch);
    if (pending.main.length > 0) schedule();
  };
  // Actions and the backstop (a hidden window, where nobody sees the list)
  // take everything; a frame takes what the view can show.
  const flush = () => apply(Infinity);
  // A view of 16.6 rows takes 16 or 17 a frame, 16.6 on the average.
  const frame = () => {
    const budget = pending.fraction + pending.perFrame;
    const take = Math.floor(budget);
    pending.fraction = Number.isFinite(budget) ? budget - take : 0;
    apply(take);
  };
  rt.flushPending = flush;

  const schedule = () => {
    if (pending.timer !== null) return;
    pending.timer = setTimeout(flush, FLUSH_BACKSTOP_MS);
    if (typeof requestAnimationFrame === 'function') pending.frame = requestAnimationFrame(frame);
  };

  // Side effects of new messages (complaint toast, badge request) run after
  // the state change, in one zero-delay timer for all messages of a burst.
  const runEffects = () => {
    rt.effectsTimer = null;
    const batch = rt.effects;
    rt.effects = [];
    for (const m of batch) {
      const now = Date.now();
      if (
        teknikSikayetKalibi.test(m.content.toLocaleLowerCase('tr')) &&
        now - get().lastTechnicalAlert > TECHNICAL_ALERT_GAP_MS
      ) {
        set({ lastTechnicalAlert: now });
        get().addToast(`Teknik şikâyet olabilir: "${m.content}"`, 'info');
      }
      if (m.username) get().rozetIste(m.username);
    }
  };

  const addWatched = (message: ChatMessage, slug: string) => {
    const k = get().izlenenler.find((x) => x.slug === slug);
    if (!k) return;
    let p = pending.watched.get(slug);
    if (idsOf(k.mesajlar).has(message.id) || p?.ids.has(message.id)) return;
    if (!p) {
      p = { msgs: [], ids: new Set(), added: 0 };
      pending.watched.set(slug, p);
    }
    p.msgs.push(message);
    p.ids.add(message.id);
    p.added += 1;
    schedule();
  };

  return {
    addMessage: (message, slug) => {
      if (slug) {
        addWatched(message, slug);
        return;
      }
      if (pending.mainIds.has(message.id) || idsOf(get().messages).has(message.id)) return;
      pending.main.push(message);
      pending.mainIds.add(message.id);
      // Frames can stall (hidden window): keep the buffer bounded, as the list is.
      const max = get().maxMessages;
      if (pending.main.length >= 2 * max) {
        pending.main = pending.main.slice(pending.main.length - max);
        pending.mainIds = new Set(pending.main.map((m) => m.id));
      }
      schedule();
      if (message.type !== 'system') {
        rt.effects.push(message);
        if (rt.effectsTimer === null) rt.effectsTimer = setTimeout(runEffects, 0);
      }
    },
    deleteMessageById: (id) => {
      flush();
      const { messages } = get();
      const next = deleteById(messages, id);
      if (next !== messages) set({ messages: next });
    },
    clearMessages: () => {
      pending.main = [];
      pending.mainIds = new Set();
      set({ messages: clear(get().messages) });
    },
  };
};
