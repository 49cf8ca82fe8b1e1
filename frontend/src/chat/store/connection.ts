// Opening and closing the open channel's chat: the realtime client, the bot
// enrolment, the history merge and the reset of everything on a disconnect.
import { hesapServisi } from '../../shell/hesapServisi';
import { loadPusher, openPusherClient, type OpenChat } from '../platform/realtime';
import { getPusherKey } from '../platform/realtimeKey';
import { closeConnection, dropEffects, rt } from './chatRuntime';
import type { ChatPart } from './chatTypes';
import { loadArchive, loadPlatformHistory, mergeHistory, prependHistory } from './history';
import { deleteByUser } from './lists';

type Creator = Parameters<ChatPart<never>>;

/** What the realtime client reports about the open chat, and what it asks of it. */
const openChat = (set: Creator[0], get: Creator[1]): OpenChat => ({
  message: (m) => get().addMessage(m),
  deleted: (id) => get().deleteMessageById(id),
  banned: (user) => {
    rt.flushPending();
    const { messages } = get();
    const next = deleteByUser(messages, user);
    if (next !== messages) set({ messages: next });
  },
  cleared: () => get().clearMessages(),
  pinned: (m) => get().setPinnedMessage(m),
  unpinned: () => get().clearPinnedMessage(),
  state: (patch) => set(patch),
  toast: (message, type) => get().addToast(message, type),
  opened: (client) => {
    rt.pusherClient = client;
  },
  subscribed: (main) => {
    rt.mainChannel = main;
  },
  isCurrent: (client) => rt.pusherClient === client,
  generation: () => rt.connectionGeneration,
  channelId: () => get().channelInfo?.id,
  close: () => {
    closeConnection();
    get().izlemeleriTemizle();
  },
});

export const connection: ChatPart<'connectPusher' | 'disconnectPusher' | 'gecmisiYukle'> = (set, get) => ({
  gecmisiYukle: async (slug, channelId, generation) => {
    const [platform, archive] = await Promise.all([loadPlatformHistory(channelId), loadArchive(slug)]);
    if (rt.connectionGeneration !== generation) return;
    const history = mergeHistory(platform, archive);
    if (history.length === 0) return;
    rt.flushPending();
    const s = get();
    const next = prependHistory(s.messages, history, s.maxMessages);
    if (next !== s.messages) set({ messages: next });
  },

  connectPusher: (chatroomId, options) => {
    if (rt.pusherClient) {
      closeConnection();
      get().izlemeleriTemizle();
    }
    set({ connecting: true });
    const { channelSlug, channelInfo } = get();
    if (channelSlug && chatroomId && options?.botAktif) {
      hesapServisi.botKanalEkle(channelSlug, chatroomId).catch((e: unknown) =>
        console.error('Bot connection error:', e),
      );
    }
    rt.connectionGeneration += 1;
    dropEffects();
    const gen = rt.connectionGeneration;
    void get().gecmisiYukle(channelSlug, channelInfo?.id ?? null, gen);
    Promise.all([loadPusher(), getPusherKey(false)])
      .then(([Lib, key]) => {
        if (gen !== rt.connectionGeneration) return;
        openPusherClient(Lib, key, chatroomId, openChat(set, get));
      })
      .catch((e: unknown) => {
        console.error('Pusher yüklenemedi:', e);
        if (gen !== rt.connectionGeneration) return;
        set({ connecting: false });
        get().addToast('Pusher yüklenemedi', 'error');
      });
  },

  disconnectPusher: () => {
    rt.reset();
    get().izlemeleriTemizle();
    set({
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
});
