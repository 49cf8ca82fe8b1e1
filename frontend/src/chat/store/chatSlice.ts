// The chat slice of the global store: the open channel, its messages with
// history, per-user badges, watched channels, pinned and featured messages,
// and the realtime connection's open and close. The members and the simple
// setters are here; the message batching, the badge queue, the watched
// channels and the connection are parts of their own, combined below.
import type { StateCreator } from 'zustand';
import { sameName } from '../../shell/text';
import { badgeQueue } from './badgeQueue';
import type { ChatSlice, ChatState } from './chatTypes';
import { connection } from './connection';
import { messageBatching } from './messageBatching';
import { watchedChannels } from './watchedChannels';

export type { ArsivMesaji, ChatSlice, FeaturedMessage, IzlemeSonucu, IzlenenKanal, Rozet } from './chatTypes';
export { ROZET_BATCH, ROZET_DELAY_MS } from './badgeQueue';
export { TECHNICAL_ALERT_GAP_MS, teknikSikayetKalibi } from './messageBatching';
export { MAX_WATCHED, normaliseWatchInput } from './watchedChannels';

export const createChatSlice: StateCreator<ChatState, [], [], ChatSlice> = (set, get, api) => ({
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

  setChannelSlug: (slug) => set({ channelSlug: slug }),
  setMorvaneKullanici: (name) => set({ morvaneKullanici: name ? name : null }),
  setChannelInfo: (info) =>
    set({
      channelInfo: info,
      chatroomId: info?.chatroom?.id ? info.chatroom.id : null,
      subscribersMode: Boolean(info?.chatroom?.subscribers_mode),
      subscriberBadges: Array.isArray(info?.subscriber_badges) ? info.subscriber_badges : [],
    }),
  refreshModStatus: () => {
    const { channelSlug, morvaneKullanici } = get();
    if (!channelSlug || morvaneKullanici === null) {
      set({ canModerate: false, isSubscriber: false });
      return;
    }
    set({ canModerate: true, isSubscriber: sameName(channelSlug, morvaneKullanici) });
  },
  setFilterText: (text) => set({ filterText: text }),
  setPinnedMessage: (message) => set({ pinnedMessage: message }),
  clearPinnedMessage: () => set({ pinnedMessage: null }),
  toggleFeatured: (message) => {
    const { featuredMessages, maxFeatured } = get();
    if (featuredMessages.some((f) => f.id === message.id)) {
      set({ featuredMessages: featuredMessages.filter((f) => f.id !== message.id) });
      return;
    }
    if (featuredMessages.length >= maxFeatured) {
      get().addToast(`En fazla ${maxFeatured} mesaj öne çıkarılabilir`, 'warning');
      return;
    }
    const { id, displayName, username, color, content } = message;
    set({ featuredMessages: featuredMessages.concat({ id, displayName, username, color, content }) });
  },
  clearFeatured: () => set({ featuredMessages: [] }),

  ...messageBatching(set, get, api),
  ...badgeQueue(set, get, api),
  ...watchedChannels(set, get, api),
  ...connection(set, get, api),
});
