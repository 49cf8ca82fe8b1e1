// New messages, batched. A busy channel sends hundreds of messages a second.
// They are collected and applied once per animation frame (with a timer as a
// backstop for hidden windows, where frames stop), so each frame builds one
// new list and causes one redraw. Every action that reads or rewrites the
// lists applies the pending ones first (`rt.flushPending`), so the outcome
// equals applying them one by one.
import type { ChatMessage } from './message';
import { cancelScheduled, rt } from './chatRuntime';
import type { ChatPart, ChatSlice } from './chatTypes';
import { append, clear, deleteById } from './lists';

export const TECHNICAL_ALERT_GAP_MS = 60_000;
const FLUSH_BACKSTOP_MS = 100;
const MAX_UNREAD = 999;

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

  const flush = () => {
    cancelScheduled();
    if (pending.main.length === 0 && pending.watched.size === 0) return;
    const s = get();
    const patch: Partial<ChatSlice> = {};
    if (pending.main.length > 0) {
      patch.messages = append(s.messages, pending.main, s.maxMessages);
      pending.main = [];
      pending.mainIds = new Set();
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
  };
  rt.flushPending = flush;

  const schedule = () => {
    if (pending.timer !== null) return;
    pending.timer = setTimeout(flush, FLUSH_BACKSTOP_MS);
    if (typeof requestAnimationFrame === 'function') pending.frame = requestAnimationFrame(flush);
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
