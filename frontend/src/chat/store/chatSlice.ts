// The chat slice of the global store: the open channel, its messages with
// history, per-user badges, watched channels, pinned and featured messages,
// and the realtime connection's open and close.
import type { StateCreator } from 'zustand';
import type { ChatStore } from '../../chatStore';
import { morvaneIstek } from '../../stream/morvaneIstek';
import { bildir } from '../../shell/bildirim';
import { fetchChannelInfo, type ChannelInfo, type SubscriberBadge } from '../platform/channel';
import { loadPusher, rt, toast } from './chatRuntime';
import { loadArchive, loadPlatformHistory, mergeHistory, prependHistory } from './history';
import { siteHost } from '../platform/kickPlatform';
import type { ChatMessage } from '../platform/messages';
import { bindWatchedChannel, openPusherClient } from '../platform/realtime';
import { getPusherKey } from '../platform/realtimeKey';

/** One user's badge from the account service. */
export interface Rozet {
  seviye: number | null;
  yayinSayisi: number;
  sadik: boolean;
  ilkKez: boolean;
}

/** One watched channel. */
export interface IzlenenKanal {
  slug: string;
  chatroomId: number;
  mesajlar: ChatMessage[];
  okunmamis: number;
}

/** A message featured in the ticker, copied when it was featured. */
export interface FeaturedMessage {
  id: string;
  displayName: string;
  username: string;
  color: string;
  content: string;
}

/** Result of `izlemeEkle`. */
export type IzlemeSonucu = { ok: true } | { ok: false; hata: string };

export interface ChatSlice {
  connected: boolean;
  connecting: boolean;
  channelSlug: string;
  channelInfo: ChannelInfo | null;
  chatroomId: number | null;
  morvaneKullanici: string | null;
  messages: ChatMessage[];
  maxMessages: number;
  filterText: string;
  lastTechnicalAlert: number;
  izlenenler: IzlenenKanal[];
  aktifIzleme: string;
  maxIzlemeMesaj: number;
  subscribersMode: boolean;
  canModerate: boolean;
  isSubscriber: boolean;
  rozetler: Record<string, Rozet>;
  subscriberBadges: SubscriberBadge[];
  pinnedMessage: ChatMessage | null;
  featuredMessages: FeaturedMessage[];
  maxFeatured: number;

  setChannelSlug: (slug: string) => void;
  setMorvaneKullanici: (name: string | null) => void;
  setChannelInfo: (info: ChannelInfo) => void;
  refreshModStatus: () => void;
  setFilterText: (text: string) => void;
  addMessage: (message: ChatMessage, slug?: string) => void;
  deleteMessageById: (id: string) => void;
  clearMessages: () => void;
  setPinnedMessage: (message: ChatMessage) => void;
  clearPinnedMessage: () => void;
  toggleFeatured: (message: ChatMessage) => void;
  clearFeatured: () => void;
  rozetIste: (username: string) => void;
  rozetleriCek: () => Promise<void>;
  gecmisiYukle: (slug: string, channelId: number | null | undefined, generation: number) => Promise<void>;
  izlemeEkle: (input: string) => Promise<IzlemeSonucu>;
  izlemeKaldir: (slug: string) => void;
  izlemeSec: (slug: string) => void;
  izlemeMesajSil: (slug: string, id: string) => void;
  izlemeKullaniciSil: (slug: string, username: string) => void;
  izlemeTemizle: (slug: string) => void;
  izlemeleriTemizle: () => void;
  connectPusher: (chatroomId: number, options?: { botAktif?: boolean }) => void;
  disconnectPusher: () => void;
}

export const MAX_IZLENEN = 4;
export const ROZET_GECIKME_MS = 800;
export const ROZET_PARTI = 100;
export const TEKNIK_ARALIK_MS = 60_000;
const MAX_OKUNMAMIS = 999;

/** Whole-word technical complaints (sound gone, lag, freeze…). */
export const teknikSikayetKalibi =
  /(^|[^\p{L}\p{N}])(kasıyor|ses yok|dondu|lag|drop var|ses kaymış)(?=$|[^\p{L}\p{N}])/u;

// ---- badge queue (module state, no redraws) ----
const rozetKuyrugu = new Set<string>();
const rozetSorulanlar = new Set<string>();
let rozetZamanlayici: ReturnType<typeof setTimeout> | null = null;
const duyurulanSadiklar = new Set<string>();

// ---- coalesced message updates ----
// A busy channel sends hundreds of messages a second. They are collected and
// applied once per animation frame (with a timer as a backstop for hidden
// windows, where frames stop), so each frame builds one new list and causes
// one redraw. Every action that reads or rewrites the lists applies the
// pending ones first, so the outcome equals applying them one by one.
interface PendingWatched {
  msgs: ChatMessage[];
  ids: Set<string>;
  added: number;
}
const pending = {
  main: [] as ChatMessage[],
  mainIds: new Set<string>(),
  watched: new Map<string, PendingWatched>(),
  frame: null as number | null,
  timer: null as ReturnType<typeof setTimeout> | null,
};
const FLUSH_BACKSTOP_MS = 100;

// Side effects of new messages (complaint toast, badge request) run after
// the state change, in one zero-delay timer for all messages of a burst.
let effects: ChatMessage[] = [];
let effectsTimer: ReturnType<typeof setTimeout> | null = null;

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

function cancelScheduled() {
  if (pending.frame !== null && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(pending.frame);
  if (pending.timer !== null) clearTimeout(pending.timer);
  pending.frame = null;
  pending.timer = null;
}

function dropPending() {
  cancelScheduled();
  pending.main = [];
  pending.mainIds = new Set();
  pending.watched.clear();
}

function dropEffects() {
  effects = [];
  if (effectsTimer !== null) clearTimeout(effectsTimer);
  effectsTimer = null;
}

function tail<T>(list: T[], max: number): T[] {
  return list.length > max ? list.slice(list.length - max) : list;
}

function cancelRozetTimer() {
  if (rozetZamanlayici !== null) clearTimeout(rozetZamanlayici);
  rozetZamanlayici = null;
}

export const createChatSlice: StateCreator<ChatStore, [], [], ChatSlice> = (set, get, api) => {
  const self = get;
  const put = (patch: Partial<ChatSlice>) => set(patch);
  rt.store = api;

  const flush = () => {
    cancelScheduled();
    if (pending.main.length === 0 && pending.watched.size === 0) return;
    const s = self();
    const patch: Partial<ChatSlice> = {};
    if (pending.main.length > 0) {
      patch.messages = tail(s.messages.concat(pending.main), s.maxMessages);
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
          mesajlar: tail(k.mesajlar.concat(p.msgs), s.maxIzlemeMesaj),
          okunmamis: k.slug === s.aktifIzleme ? 0 : Math.min(MAX_OKUNMAMIS, k.okunmamis + p.added),
        };
      });
    }
    put(patch);
  };
  rt.flushPending = flush;

  const schedule = () => {
    if (pending.timer !== null) return;
    pending.timer = setTimeout(flush, FLUSH_BACKSTOP_MS);
    if (typeof requestAnimationFrame === 'function') pending.frame = requestAnimationFrame(flush);
  };

  const runEffects = () => {
    effectsTimer = null;
    const batch = effects;
    effects = [];
    for (const m of batch) {
      const now = Date.now();
      if (
        teknikSikayetKalibi.test(m.content.toLocaleLowerCase('tr')) &&
        now - self().lastTechnicalAlert > TEKNIK_ARALIK_MS
      ) {
        put({ lastTechnicalAlert: now });
        toast(`Teknik şikâyet olabilir: "${m.content}"`, 'info');
      }
      if (m.username) self().rozetIste(m.username);
    }
  };

  const raiseGeneration = () => {
    rt.connectionGeneration += 1;
    dropEffects();
    return rt.connectionGeneration;
  };

  const mapWatched = (slug: string, fn: (k: IzlenenKanal) => IzlenenKanal) => {
    flush();
    const list = self().izlenenler;
    const i = list.findIndex((k) => k.slug === slug);
    if (i < 0) return;
    const next = fn(list[i]);
    if (next === list[i]) return;
    const copy = list.slice();
    copy[i] = next;
    put({ izlenenler: copy });
  };

  return {
    connected: false,
    connecting: false,
    channelSlug: '',
    channelInfo: null,
    chatroomId: null,
    morvaneKullanici: null,
    messages: [],
    maxMessages: 300,
    filterText: '',
    lastTechnicalAlert: 0,
    izlenenler: [],
    aktifIzleme: '',
    maxIzlemeMesaj: 150,
    subscribersMode: false,
    canModerate: false,
    isSubscriber: false,
    rozetler: {},
    subscriberBadges: [],
    pinnedMessage: null,
    featuredMessages: [],
    maxFeatured: 16,

    setChannelSlug: (slug) => put({ channelSlug: slug }),
    setMorvaneKullanici: (name) => put({ morvaneKullanici: name ? name : null }),
    setChannelInfo: (info) =>
      put({
        channelInfo: info,
        chatroomId: info?.chatroom?.id ? info.chatroom.id : null,
        subscribersMode: Boolean(info?.chatroom?.subscribers_mode),
        subscriberBadges: Array.isArray(info?.subscriber_badges) ? info.subscriber_badges : [],
      }),
    refreshModStatus: () => {
      const { channelSlug, morvaneKullanici } = self();
      if (!channelSlug || morvaneKullanici === null) {
        put({ canModerate: false, isSubscriber: false });
        return;
      }
      put({ canModerate: true, isSubscriber: channelSlug.toLowerCase() === morvaneKullanici.toLowerCase() });
    },
    setFilterText: (text) => put({ filterText: text }),

    addMessage: (message, slug) => {
      if (slug) {
        const k = self().izlenenler.find((x) => x.slug === slug);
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
        return;
      }
      if (pending.mainIds.has(message.id) || idsOf(self().messages).has(message.id)) return;
      pending.main.push(message);
      pending.mainIds.add(message.id);
      // Frames can stall (hidden window): keep the buffer bounded, as the list is.
      const max = self().maxMessages;
      if (pending.main.length >= 2 * max) {
        pending.main = pending.main.slice(pending.main.length - max);
        pending.mainIds = new Set(pending.main.map((m) => m.id));
      }
      schedule();
      if (message.type !== 'system') {
        effects.push(message);
        if (effectsTimer === null) effectsTimer = setTimeout(runEffects, 0);
      }
    },
    deleteMessageById: (id) => {
      flush();
      const { messages } = self();
      const i = messages.findIndex((m) => m.id === id);
      if (i < 0 || messages[i].deleted) return;
      const copy = messages.slice();
      copy[i] = { ...copy[i], deleted: true };
      put({ messages: copy });
    },
    clearMessages: () => {
      pending.main = [];
      pending.mainIds = new Set();
      put({ messages: [] });
    },
    setPinnedMessage: (message) => put({ pinnedMessage: message }),
    clearPinnedMessage: () => put({ pinnedMessage: null }),
    toggleFeatured: (message) => {
      const { featuredMessages, maxFeatured } = self();
      if (featuredMessages.some((f) => f.id === message.id)) {
        put({ featuredMessages: featuredMessages.filter((f) => f.id !== message.id) });
        return;
      }
      if (featuredMessages.length >= maxFeatured) {
        toast(`En fazla ${maxFeatured} mesaj öne çıkarılabilir`, 'warning');
        return;
      }
      const { id, displayName, username, color, content } = message;
      put({ featuredMessages: featuredMessages.concat({ id, displayName, username, color, content }) });
    },
    clearFeatured: () => put({ featuredMessages: [] }),

    rozetIste: (username) => {
      const name = username.toLowerCase().trim();
      if (!name || rozetSorulanlar.has(name) || rozetKuyrugu.has(name)) return;
      rozetKuyrugu.add(name);
      if (rozetZamanlayici === null) {
        rozetZamanlayici = setTimeout(() => {
          rozetZamanlayici = null;
          void self().rozetleriCek();
        }, ROZET_GECIKME_MS);
      }
    },
    rozetleriCek: async () => {
      const batch: string[] = [];
      for (const n of rozetKuyrugu) {
        if (batch.length >= ROZET_PARTI) break;
        batch.push(n);
      }
      for (const n of batch) rozetKuyrugu.delete(n);
      const { channelSlug, morvaneKullanici } = self();
      if (batch.length === 0 || !channelSlug || morvaneKullanici === null) return;
      for (const n of batch) rozetSorulanlar.add(n);
      // Answers that outlive their connection belong to another channel (or
      // none): they are dropped, so no loyal-viewer notice fires for it.
      const gen = rt.connectionGeneration;
      try {
        const ans = await morvaneIstek(
          `/api/panel/sohbet-rozet?kanal=${encodeURIComponent(channelSlug)}&kullanicilar=${encodeURIComponent(batch.join(','))}`,
        );
        if (gen === rt.connectionGeneration) {
          const raw = (ans as { rozetler?: unknown } | null)?.rozetler;
          const entries =
            typeof raw === 'object' && raw !== null && !Array.isArray(raw)
              ? (Object.entries(raw) as [string, Rozet][])
              : [];
          if (entries.length > 0) {
            put({ rozetler: { ...self().rozetler, ...Object.fromEntries(entries) } });
            const settings = self().settings;
            if (settings?.bildirimSadik) {
              for (const [key, r] of entries) {
                if (!r || r.sadik !== true || duyurulanSadiklar.has(key)) continue;
                duyurulanSadiklar.add(key);
                let body = `${key} · ${r.yayinSayisi} yayındır geliyor`;
                if (r.seviye) body += ` · seviye ${r.seviye}`;
                void bildir(settings, 'sadik', 'Sadık izleyici yazdı', body).catch(() => {});
              }
            }
          }
        }
      } catch {
        if (gen === rt.connectionGeneration) for (const n of batch) rozetSorulanlar.delete(n);
      }
      if (rozetKuyrugu.size > 0 && rozetZamanlayici === null) {
        rozetZamanlayici = setTimeout(() => {
          rozetZamanlayici = null;
          void self().rozetleriCek();
        }, ROZET_GECIKME_MS);
      }
    },

    gecmisiYukle: async (slug, channelId, generation) => {
      const [platform, archive] = await Promise.all([loadPlatformHistory(channelId), loadArchive(slug)]);
      if (rt.connectionGeneration !== generation) return;
      const history = mergeHistory(platform, archive);
      if (history.length === 0) return;
      flush();
      const s = self();
      const next = prependHistory(s.messages, history, s.maxMessages);
      if (next !== s.messages) put({ messages: next });
    },

    izlemeEkle: async (input) => {
      const slug = normaliseWatchInput(input);
      const s = self();
      if (!slug) return { ok: false, hata: 'Kanal adı boş.' };
      if (slug === s.channelSlug.toLowerCase()) return { ok: false, hata: 'Bu zaten bağlı olduğun kanal.' };
      if (s.izlenenler.some((k) => k.slug === slug)) return { ok: false, hata: 'Bu kanal zaten listede.' };
      if (s.izlenenler.length >= MAX_IZLENEN) return { ok: false, hata: 'En fazla 4 ek kanal izlenebilir.' };
      if (!rt.pusherClient) return { ok: false, hata: 'Önce bir kanala bağlan.' };
      const gen = rt.connectionGeneration;
      const notFound = { ok: false as const, hata: `"${slug}" bulunamadı ya da sohbeti okunamıyor.` };
      let chatroomId: number;
      try {
        const info = await fetchChannelInfo(slug);
        const id = info?.chatroom?.id;
        if (!id) return notFound;
        chatroomId = id;
      } catch {
        return notFound;
      }
      // The lookup took a while: two adds may have overlapped, or the chat
      // moved on. Check again before subscribing.
      const now = self();
      if (now.izlenenler.some((k) => k.slug === slug || k.chatroomId === chatroomId))
        return { ok: false, hata: 'Bu kanal zaten listede.' };
      if (now.izlenenler.length >= MAX_IZLENEN) return { ok: false, hata: 'En fazla 4 ek kanal izlenebilir.' };
      // The open room under another name: sharing its subscription would let
      // a later removal unbind the main chat.
      if (chatroomId === now.chatroomId) return { ok: false, hata: 'Bu zaten bağlı olduğun kanal.' };
      try {
        const client = rt.pusherClient;
        if (!client || gen !== rt.connectionGeneration) throw new Error('no client');
        const sub = client.subscribe(`chatrooms.${chatroomId}.v2`);
        bindWatchedChannel(sub, slug);
        rt.watchedSubscriptions.set(slug, sub);
      } catch {
        return { ok: false, hata: 'Kanala abone olunamadı.' };
      }
      put({ izlenenler: self().izlenenler.concat({ slug, chatroomId, mesajlar: [], okunmamis: 0 }) });
      toast(`${slug} izleniyor`, 'success');
      return { ok: true };
    },
    izlemeKaldir: (slug) => {
      flush();
      const sub = rt.watchedSubscriptions.get(slug);
      try {
        sub?.unbind_all();
      } catch {
        /* ignored */
      }
      const s = self();
      const k = s.izlenenler.find((x) => x.slug === slug);
      if (rt.pusherClient && k?.chatroomId) {
        try {
          rt.pusherClient.unsubscribe(`chatrooms.${k.chatroomId}.v2`);
        } catch {
          /* ignored */
        }
      }
      rt.watchedSubscriptions.delete(slug);
      put({
        izlenenler: s.izlenenler.filter((x) => x.slug !== slug),
        ...(s.aktifIzleme === slug ? { aktifIzleme: '' } : {}),
      });
    },
    izlemeSec: (slug) => {
      flush();
      const s = self();
      put({
        aktifIzleme: slug,
        izlenenler: s.izlenenler.map((k) => (k.slug === slug && k.okunmamis !== 0 ? { ...k, okunmamis: 0 } : k)),
      });
    },
    izlemeMesajSil: (slug, id) =>
      mapWatched(slug, (k) => {
        const i = k.mesajlar.findIndex((m) => m.id === id);
        if (i < 0 || k.mesajlar[i].deleted) return k;
        const mesajlar = k.mesajlar.slice();
        mesajlar[i] = { ...mesajlar[i], deleted: true };
        return { ...k, mesajlar };
      }),
    izlemeKullaniciSil: (slug, username) =>
      mapWatched(slug, (k) => {
        const name = username.toLowerCase();
        const hit = (m: ChatMessage) => !m.deleted && m.username.toLowerCase() === name;
        if (!k.mesajlar.some(hit)) return k;
        return { ...k, mesajlar: k.mesajlar.map((m) => (hit(m) ? { ...m, deleted: true } : m)) };
      }),
    izlemeTemizle: (slug) => mapWatched(slug, (k) => (k.mesajlar.length ? { ...k, mesajlar: [] } : k)),
    izlemeleriTemizle: () => {
      for (const sub of rt.watchedSubscriptions.values()) {
        try {
          sub.unbind_all();
        } catch {
          /* ignored */
        }
      }
      rt.watchedSubscriptions.clear();
      pending.watched.clear();
      put({ izlenenler: [], aktifIzleme: '' });
    },

    connectPusher: (chatroomId, options) => {
      if (rt.pusherClient) {
        try {
          rt.pusherClient.disconnect();
        } catch {
          /* ignored */
        }
        rt.pusherClient = null;
        rt.mainChannel = null;
        self().izlemeleriTemizle();
      }
      put({ connecting: true });
      const { channelSlug, channelInfo } = self();
      if (channelSlug && chatroomId && options?.botAktif) {
        morvaneIstek('/api/panel/bot-kanal-ekle', 'POST', { channelSlug, chatroomId }).catch((e: unknown) => console.error('Bot connection error:', e));
      }
      const gen = raiseGeneration();
      void self().gecmisiYukle(channelSlug, channelInfo?.id ?? null, gen);
      Promise.all([loadPusher(), getPusherKey(false)])
        .then(([Lib, key]) => {
          if (gen !== rt.connectionGeneration) return;
          openPusherClient(Lib, key, chatroomId);
        })
        .catch((e: unknown) => {
          console.error('Pusher yüklenemedi:', e);
          if (gen !== rt.connectionGeneration) return;
          put({ connecting: false });
          toast('Pusher yüklenemedi', 'error');
        });
    },
    disconnectPusher: () => {
      raiseGeneration();
      rt.extraChannelNames = [];
      rt.noticeSeen.clear();
      try {
        rt.mainChannel?.unbind_all();
      } catch {
        /* ignored */
      }
      rt.mainChannel = null;
      self().izlemeleriTemizle();
      try {
        rt.pusherClient?.disconnect();
      } catch {
        /* ignored */
      }
      rt.pusherClient = null;
      rozetKuyrugu.clear();
      rozetSorulanlar.clear();
      duyurulanSadiklar.clear();
      cancelRozetTimer();
      dropPending();
      put({
        connected: false,
        connecting: false,
        channelInfo: null,
        chatroomId: null,
        messages: [],
        canModerate: false,
        isSubscriber: false,
        subscriberBadges: [],
        pinnedMessage: null,
        featuredMessages: [],
        rozetler: {},
      });
    },
  };
};

/** A typed channel name or address reduced to the bare slug. */
export function normaliseWatchInput(input: string): string {
  let s = input.trim().toLowerCase();
  const host = siteHost.replace(/^www\./, '').replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  s = s.replace(new RegExp(`^https?://(?:www\\.)?${host}/`), '');
  if (s.startsWith('@')) s = s.slice(1);
  const cut = s.search(/[/?#]/);
  return cut < 0 ? s : s.slice(0, cut);
}
