// Opening and closing the open channel's chat: the realtime client, the bot
// enrolment, the history merge and the reset of everything on a disconnect.
import { hesapServisi } from '../../shell/hesapServisi';
import { openPusherClient } from '../platform/realtime';
import { getPusherKey } from '../platform/realtimeKey';
import { closeConnection, dropEffects, loadPusher, rt } from './chatRuntime';
import type { ChatPart } from './chatTypes';
import { loadArchive, loadPlatformHistory, mergeHistory, prependHistory } from './history';

export const connection: ChatPart<'connectPusher' | 'disconnectPusher' | 'gecmisiYukle'> = (set, get, api) => ({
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
        openPusherClient(Lib, key, chatroomId, api);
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
