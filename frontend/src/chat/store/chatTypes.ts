// The chat slice's members and records, apart from the parts that build it.
import type { StateCreator } from 'zustand';
import type { SettingsSlice } from '../../shell/settings';
import type { ToastSlice } from '../../shell/toasts';
import type { ChannelInfo, SubscriberBadge } from '../platform/channel';
import type { BannedUser, ChatMessage } from '../platform/message';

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

/** One entry of the account service's chat archive, as it arrives. */
export interface ArsivMesaji {
  ts: string;
  kullanici: string;
  icerik: string;
  silindi: number | string;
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
  /** Marks that user's messages deleted: a name, or a ban's user (id, slug, name). */
  izlemeKullaniciSil: (slug: string, username: string | BannedUser) => void;
  izlemeTemizle: (slug: string) => void;
  izlemeleriTemizle: () => void;
  connectPusher: (chatroomId: number, options?: { botAktif?: boolean }) => void;
  disconnectPusher: () => void;
}

/** What the chat slice reads and writes of the store: itself, the settings and the toasts. */
export type ChatState = ChatSlice & SettingsSlice & ToastSlice;

/** One part of the chat slice: the creator's arguments in, some of its actions out. */
export type ChatPart<K extends keyof ChatSlice> = (
  ...a: Parameters<StateCreator<ChatState, [], [], ChatSlice>>
) => Pick<ChatSlice, K>;
