// New messages, batched. A busy channel sends hundreds of messages a second.
// They are collected and applied once per animation frame (with a timer as a
// backstop for hidden windows, where frames stop), so each frame builds one
// new list and causes one redraw. Every action that reads or rewrites the
// lists applies the pending ones first (`rt.flushPending`), so the outcome
// equals applying them one by one.
//
// A frame brings the main-list messages the list can show in the time since
// the last frame (`setFramePace`: the rows in view per sixtieth of a second,
// so a frame 8 ms after the last brings half as many), and never more than
// the view holds: more would push rows out before they were ever on screen,
// however long the frame took. The rest wait for the next frames, but none
// longer than MAX_WAIT_MS: then all go in, so the chat never falls behind.
import type { ChatMessage } from '../platform/message';
import { cancelScheduled, rt } from './chatRuntime';
import type { ChatPart, ChatSlice } from './chatTypes';
import { append, clear, deleteById } from './lists';

export const TECHNICAL_ALERT_GAP_MS = 60_000;
const FLUSH_BACKSTOP_MS = 100;
const MAX_UNREAD = 999;
/** The frame time the pace is given for. */
const PACE_FRAME_MS = 1000 / 60;
/** The longest a main-list message waits for a frame to take it. */
export const MAX_WAIT_MS = 130;

const clock = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

/**
 * How many new messages a frame may add to the main list per sixtieth of a
 * second since the last frame: the rows that fit its view while it shows the
 * newest messages. Anything else (no view, a filter, reading older messages,
 * another tab) lifts the limit.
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

/**
 * `append(list, added, max)` with the id set of `list`, if built, carried
 * over to the result: a busy chat makes a new list every frame, and building
 * the set anew for each was a good part of the work of its messages.
 */
function appendKeepingIds(list: ChatMessage[], added: readonly ChatMessage[], max: number): ChatMessage[] {
  const next = append(list, added, max);
  const ids = idIndex.get(list);
  if (!ids || next === list) return next;
  idIndex.delete(list);
  for (const m of added) ids.add(m.id);
  const dropped = list.length + added.length - next.length;
  for (let i = 0; i < dropped; i++) ids.delete(i < list.length ? list[i].id : added[i - list.length].id);
  idIndex.set(next, ids);
  return next;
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
      if (now.length > limit) {
        now = pending.main.slice(0, limit);
        pending.main = pending.main.slice(limit);
        pending.arrived = pending.arrived.slice(limit);
        for (const m of now) pending.mainIds.delete(m.id);
      } else {
        pending.main = [];
        pending.mainIds = new Set();
        pending.arrived = [];
      }
      patch.messages = appendKeepingIds(s.messages, now, s.maxMessages);
    }
    if (pending.watched.size > 0) {
      const changes = pending.watched;
      pending.watched = new Map();
      patch.izlenenler = s.izlenenler.map((k) => {
        const p = changes.get(k.slug);
        if (!p) return k;
        return {
          ...k,
          mesajlar: appendKeepingIds(k.mesajlar, p.msgs, s.maxIzlemeMesaj),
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
  // A view of 16.6 rows takes 16 or 17 a frame at 60 frames a second, 16.6
  // on the average; at 120 a second half that. A slower frame takes no more
  // than the view holds (the screen showed nothing in between). The time runs
  // from the last frame, or from the oldest waiting message if it came later.
  // Once the oldest would wait past MAX_WAIT_MS by the next frame (as far off
  // as this one was), all of them go in now: taking only the late ones would
  // keep every later message waiting nearly that long for as long as the
  // burst lasts, and would bring no more of them on screen.
  const frame = () => {
    if (pending.perFrame === Infinity) {
      apply(Infinity);
      return;
    }
    const t = clock();
    const oldest = pending.arrived[0] ?? t;
    // Messages that came after the last frame get at least one sixtieth.
    const elapsed = oldest > pending.lastFrame ? Math.max(PACE_FRAME_MS, t - oldest) : t - pending.lastFrame;
    pending.lastFrame = t;
    const budget = pending.fraction + Math.min(pending.perFrame, (pending.perFrame * elapsed) / PACE_FRAME_MS);
    let take = Math.floor(budget);
    pending.fraction = budget - take;
    if ((pending.arrived[0] ?? Infinity) <= t + elapsed - MAX_WAIT_MS) take = Infinity;
    // A frame that takes all, by time or by the limit, leaves nothing over.
    if (take >= pending.main.length) pending.fraction = 0;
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
      pending.arrived.push(clock());
      // Frames can stall (hidden window): keep the buffer bounded, as the list is.
      const max = get().maxMessages;
      if (pending.main.length >= 2 * max) {
        pending.main = pending.main.slice(pending.main.length - max);
        pending.arrived = pending.arrived.slice(pending.arrived.length - max);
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
      pending.arrived = [];
      set({ messages: clear(get().messages) });
    },
  };
};
