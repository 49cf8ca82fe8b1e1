// Up to four watched channels beside the open one: each has its own
// subscription on the realtime client and its own short message list.
import { foldCase, trimText } from '../../shell/text';
import { fetchChannelInfo } from '../platform/channel';
import { siteHost } from '../platform/kickPlatform';
import { bindWatchedChannel } from '../platform/realtime';
import { dropWatchedSubscriptions, rt } from './chatRuntime';
import type { ChatPart, IzlenenKanal } from './chatTypes';
import { clear, deleteById, deleteByUser } from './lists';

export const MAX_WATCHED = 4;

/** A typed channel name or address reduced to the bare slug. */
export function normaliseWatchInput(input: string): string {
  let s = foldCase(trimText(input));
  const host = siteHost.replace(/^www\./, '').replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  s = s.replace(new RegExp(`^https?://(?:www\\.)?${host}/`), '');
  if (s.startsWith('@')) s = s.slice(1);
  const cut = s.search(/[/?#]/);
  return cut < 0 ? s : s.slice(0, cut);
}

type WatchedActions =
  | 'izlemeEkle'
  | 'izlemeKaldir'
  | 'izlemeSec'
  | 'izlemeMesajSil'
  | 'izlemeKullaniciSil'
  | 'izlemeTemizle'
  | 'izlemeleriTemizle';

export const watchedChannels: ChatPart<WatchedActions> = (set, get) => {
  /** Applies `fn` to the watched list of `slug`; no update when it returns the same list. */
  const mapMessages = (slug: string, fn: (list: IzlenenKanal['mesajlar']) => IzlenenKanal['mesajlar']) => {
    rt.flushPending();
    const list = get().izlenenler;
    const i = list.findIndex((k) => k.slug === slug);
    if (i < 0) return;
    const mesajlar = fn(list[i].mesajlar);
    if (mesajlar === list[i].mesajlar) return;
    const copy = list.slice();
    copy[i] = { ...list[i], mesajlar };
    set({ izlenenler: copy });
  };

  return {
    izlemeEkle: async (input) => {
      const slug = normaliseWatchInput(input);
      const s = get();
      if (!slug) return { ok: false, hata: 'Kanal adı boş.' };
      if (slug === foldCase(s.channelSlug)) return { ok: false, hata: 'Bu zaten bağlı olduğun kanal.' };
      if (s.izlenenler.some((k) => k.slug === slug)) return { ok: false, hata: 'Bu kanal zaten listede.' };
      if (s.izlenenler.length >= MAX_WATCHED) return { ok: false, hata: 'En fazla 4 ek kanal izlenebilir.' };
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
      const now = get();
      if (now.izlenenler.some((k) => k.slug === slug || k.chatroomId === chatroomId))
        return { ok: false, hata: 'Bu kanal zaten listede.' };
      if (now.izlenenler.length >= MAX_WATCHED) return { ok: false, hata: 'En fazla 4 ek kanal izlenebilir.' };
      // The open room under another name: sharing its subscription would let
      // a later removal unbind the main chat.
      if (chatroomId === now.chatroomId) return { ok: false, hata: 'Bu zaten bağlı olduğun kanal.' };
      try {
        const client = rt.pusherClient;
        if (!client || gen !== rt.connectionGeneration) throw new Error('no client');
        const sub = client.subscribe(`chatrooms.${chatroomId}.v2`);
        bindWatchedChannel(sub, {
          message: (m) => get().addMessage(m, slug),
          deleted: (id) => get().izlemeMesajSil(slug, id),
          banned: (user) => get().izlemeKullaniciSil(slug, user),
          cleared: () => get().izlemeTemizle(slug),
        });
        rt.watchedSubscriptions.set(slug, sub);
      } catch {
        return { ok: false, hata: 'Kanala abone olunamadı.' };
      }
      set({ izlenenler: get().izlenenler.concat({ slug, chatroomId, mesajlar: [], okunmamis: 0 }) });
      get().addToast(`${slug} izleniyor`, 'success');
      return { ok: true };
    },
    izlemeKaldir: (slug) => {
      rt.flushPending();
      const sub = rt.watchedSubscriptions.get(slug);
      try {
        sub?.unbind_all();
      } catch {
        /* ignored */
      }
      const s = get();
      const k = s.izlenenler.find((x) => x.slug === slug);
      if (rt.pusherClient && k?.chatroomId) {
        try {
          rt.pusherClient.unsubscribe(`chatrooms.${k.chatroomId}.v2`);
        } catch {
          /* ignored */
        }
      }
      rt.watchedSubscriptions.delete(slug);
      set({
        izlenenler: s.izlenenler.filter((x) => x.slug !== slug),
        ...(s.aktifIzleme === slug ? { aktifIzleme: '' } : {}),
      });
    },
    izlemeSec: (slug) => {
      rt.flushPending();
      const s = get();
      set({
        aktifIzleme: slug,
        izlenenler: s.izlenenler.map((k) => (k.slug === slug && k.okunmamis !== 0 ? { ...k, okunmamis: 0 } : k)),
      });
    },
    izlemeMesajSil: (slug, id) => mapMessages(slug, (list) => deleteById(list, id)),
    izlemeKullaniciSil: (slug, username) => mapMessages(slug, (list) => deleteByUser(list, username)),
    izlemeTemizle: (slug) => mapMessages(slug, clear),
    // Does not unsubscribe: it runs only when the client itself is being
    // closed or replaced.
    izlemeleriTemizle: () => {
      dropWatchedSubscriptions();
      set({ izlenenler: [], aktifIzleme: '' });
    },
  };
};
