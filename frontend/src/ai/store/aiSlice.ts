// The AI slice of the global store: chat analyses, the topic chats about their
// news items and the free research chats, and the one model call through
// which the chats reach the provider chosen in the settings. Everything here
// lives in memory only and outlives a chat disconnect.
import type { StateCreator } from 'zustand';
import type { ChatSlice } from '../../chat/store/chatTypes';
import i18n from '../../i18n';
import { commands } from '../../shell/commands';
import type { SettingsSlice } from '../../shell/settings';
import { errorText } from '../../shell/text';
import type { ToastSlice } from '../../shell/toasts';
import {
  analizCevabiniOku,
  analizPromptu,
  arastirmaPromptu,
  arastirmaSistemi,
  arastirmaTakipSistemi,
  ARASTIRMA_TAKIP_EKI,
  chatMetni,
  dilSecimi,
  haberSatirlari,
  KONU_SISTEM_MESAJI,
  KONU_TAKIP_EKI,
  konuPromptu,
  konuTakipSistemi,
  listeAlani,
  ozelIstekBlogu,
  type HaberTuru,
  type Konu,
} from './prompts';

/** One finished chat analysis. The three lists hold what the model gave (normally texts). */
export interface AiAnalysis {
  id: number;
  timestamp: number;
  customQuery: string | null;
  newsData: string;
  questions: unknown;
  topics: unknown;
  technicalIssues: unknown;
  news_summary?: unknown;
}

export interface AiMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

/** One topic or research conversation. */
export interface AiChat {
  chatHistory?: AiMessage[];
  isGenerating: boolean;
  /** Research chats: the news context of the first request. */
  context?: string;
  /** The first answer, or the failure text when the first request failed. */
  strategy?: string;
}

export type AiChatMap = Record<string, AiChat>;

export interface AiSlice {
  aiAnalyses: AiAnalysis[];
  isAnalyzing: boolean;
  topicChats: AiChatMap;
  customResearchChats: AiChatMap;
  aiHazirMi: () => Promise<boolean>;
  runAiAnalysis: (query?: string | null, timeframe?: string | null, options?: { otomatik?: boolean }) => Promise<void>;
  generateTopicStrategy: (analysisId: number, topic: Konu) => Promise<void>;
  sendTopicChatMessage: (analysisId: number, topic: Konu, text: string) => Promise<void>;
  startCustomResearch: (query: string) => Promise<void>;
  sendCustomResearchMessage: (query: string, text: string) => Promise<void>;
}

/** What the AI slice reads of the store besides itself: the settings, the toasts and the chat's messages. */
type AiState = AiSlice & SettingsSlice & ToastSlice & Pick<ChatSlice, 'messages'>;

export const MAX_ANALIZ = 50;
export const GUNDEM_YOK = 'Gündem bulunamadı.';
export const ILK_CEVAP_YOK = 'Detaylı analiz oluşturulamadı.';
export const ILK_CEVAP_HATASI = 'Yazı üretilirken hata oluştu.';
export const OLLAMA_HATASI = 'Ollama bağlantı hatası. Yerel Ollama (llama3) çalışıyor mu?';
const LOCAL_MODEL = 'llama3';
const CUSTOM_MODEL_VARSAYILAN = 'gpt-4o-mini';

// The news feed has no time-out of its own and a page request can be lost, so
// the page gives up waiting: a stalled feed counts as a failed feed, a stalled
// model call as a failed call (the back end's own model time-out is 120 s).
// Without this a stall would leave an analysis or a chat "running" for good.
export const HABER_BEKLEME_MS = 30_000;
export const MODEL_BEKLEME_MS = 130_000;

function sinirla<T>(p: Promise<T>, ms: number, neIcin: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const zamanAsimi = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(`${neIcin} zaman aşımına uğradı`), ms);
  });
  return Promise.race([p, zamanAsimi]).finally(() => clearTimeout(timer));
}

/** A conversation under `key`, own keys only (a query "constructor" is not Object's). */
export function sohbet(map: AiChatMap, key: string): AiChat | undefined {
  return Object.hasOwn(map, key) ? map[key] : undefined;
}

export const konuAnahtari = (analysisId: number, topic: Konu) => `${analysisId}_${topic.title}`;

// The store's getter, for `callAiModel`, which is a function of this module and
// not a store member.
let storeGet: (() => AiState) | null = null;
const ayarlar = () => {
  if (!storeGet) throw new Error('AI slice not created');
  return storeGet().settings;
};

const nesne = (v: unknown): Record<string, unknown> | null =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;

/**
 * The one place that picks the provider: sends `custom` (with the configured
 * model) to the custom endpoint, or runs `yerel` against the local server,
 * bounded by MODEL_BEKLEME_MS, and answers the reply parsed as JSON with
 * whether the custom provider gave it. Rejects when the command fails or the
 * answer is not JSON.
 */
async function saglayiciyaSor(
  custom: Record<string, unknown>,
  yerel: () => Promise<string>,
): Promise<{ custom: boolean; j: Record<string, unknown> | null }> {
  const s = ayarlar();
  const ozel = s.aiApiProvider === 'custom';
  const cevap = await sinirla(
    ozel
      ? commands.callCustomAi({
          endpoint: s.aiCustomEndpoint,
          payload: { model: s.aiCustomModel || CUSTOM_MODEL_VARSAYILAN, ...custom },
        })
      : yerel(),
    MODEL_BEKLEME_MS,
    'Yapay zeka isteği',
  );
  return { custom: ozel, j: nesne(JSON.parse(cevap)) };
}

/**
 * Sends a conversation to the configured provider with the chats' fixed
 * sampling and resolves to the reply text, or to nothing when the reply has
 * none. Rejects when the command fails or the answer is not JSON.
 */
export async function callAiModel(messages: AiMessage[]): Promise<string | undefined> {
  const { custom, j } = await saglayiciyaSor({ messages, temperature: 0.5, top_p: 0.9, max_tokens: 1024 }, () =>
    commands.callOllama({
      model: LOCAL_MODEL,
      messages,
      stream: false,
      options: { temperature: 0.5, top_p: 0.9, num_predict: 1024 },
    }),
  );
  const choices = custom ? j?.choices : undefined;
  const mesaj = custom && Array.isArray(choices) && choices.length > 0 ? nesne(choices[0])?.message : j?.message;
  const content = nesne(mesaj)?.content;
  return typeof content === 'string' ? content : undefined;
}

/** The analysis's JSON-mode call: low temperature, JSON output, no token limit. Resolves to the reply text. */
async function analizCagrisi(prompt: string): Promise<unknown> {
  const { custom, j } = await saglayiciyaSor(
    {
      messages: [{ role: 'user', content: prompt }],
      temperature: 0.1,
      top_p: 0.9,
      response_format: { type: 'json_object' },
    },
    () =>
      commands.callOllamaGenerate({
        model: LOCAL_MODEL,
        prompt,
        stream: false,
        format: 'json',
        options: { temperature: 0.1, top_p: 0.9 },
      }),
  );
  if (custom) {
    const choices = j?.choices;
    if (!Array.isArray(choices) || choices.length === 0) return '{}';
    const mesaj = nesne(nesne(choices[0])?.message);
    if (!mesaj) throw new Error('Yanıtın ilk seçeneğinde mesaj yok');
    return mesaj.content;
  }
  if (!j || !Object.hasOwn(j, 'response')) throw new Error('Yanıtta response alanı yok');
  return j.response;
}

/** The feed's answer for the chats' news lines; a failure is logged under `log` and means no news. */
async function haberler(sorgu: string, tur: HaberTuru, log: string): Promise<string> {
  let cevap: unknown = '';
  try {
    cevap = await sinirla(commands.fetchTurkeyTrends(sorgu, null), HABER_BEKLEME_MS, 'Haber isteği');
  } catch (e) {
    console.error(log, e);
  }
  return haberSatirlari(cevap, tur);
}

const ilkCevap = (reply: string | undefined) => reply?.trim() || ILK_CEVAP_YOK;

export const createAiSlice: StateCreator<AiState, [], [], AiSlice> = (set, get) => {
  storeGet = get;

  const konuYaz = (key: string, chat: AiChat) => set((s) => ({ topicChats: { ...s.topicChats, [key]: chat } }));
  const arastirmaYaz = (key: string, chat: AiChat) =>
    set((s) => ({ customResearchChats: { ...s.customResearchChats, [key]: chat } }));

  /** One follow-up of either kind: the question is stored as typed, sent with the suffix. */
  async function takip(
    chat: AiChat,
    yaz: (chat: AiChat) => void,
    sistem: string,
    ek: string,
    text: string,
  ): Promise<void> {
    const gecmis: AiMessage[] = [...(chat.chatHistory ?? []), { role: 'user', content: text }];
    yaz({ ...chat, chatHistory: gecmis, isGenerating: true });
    const giden: AiMessage[] = [
      { role: 'system', content: sistem },
      ...gecmis.map((m, i) => (i === gecmis.length - 1 ? { ...m, content: m.content + ek } : m)),
    ];
    try {
      const reply = await callAiModel(giden);
      const son = reply ? [...gecmis, { role: 'assistant' as const, content: reply.trim() }] : [...gecmis];
      yaz({ ...chat, chatHistory: son, isGenerating: false });
    } catch (e) {
      console.error('Chat hatası:', e);
      yaz({ ...chat, chatHistory: [...gecmis], isGenerating: false });
    }
  }

  return {
    aiAnalyses: [],
    isAnalyzing: false,
    topicChats: {},
    customResearchChats: {},

    aiHazirMi: async () => {
      const s = get().settings;
      if (!s.aiFeaturesEnabled) return false;
      if (s.aiApiProvider === 'custom') return String(s.aiCustomEndpoint ?? '').trim() !== '';
      try {
        return (await commands.checkOllamaStatus()) === true;
      } catch {
        return false;
      }
    },

    runAiAnalysis: async (query = null, timeframe = null, options) => {
      const otomatik = options?.otomatik ?? false;
      const bildir = otomatik ? () => {} : get().addToast;
      if (get().isAnalyzing) return;
      const messages = get().messages ?? [];
      if (messages.length === 0 && (query === null || query === '')) {
        bildir('Analiz edilecek mesaj yok.', 'warning');
        return;
      }
      set({ isAnalyzing: true });
      try {
        const chat = chatMetni(messages);
        let newsData: string;
        try {
          const cevap = await sinirla(commands.fetchTurkeyTrends(query, timeframe), HABER_BEKLEME_MS, 'Haber isteği');
          newsData = typeof cevap === 'string' ? cevap : String(cevap ?? '');
        } catch (e) {
          console.error('Trend çekme hatası:', e);
          newsData = GUNDEM_YOK;
        }
        const prompt = analizPromptu({ dil: dilSecimi(i18n.language), sorgu: query, haberler: newsData, chat });
        const cevap = analizCevabiniOku(await analizCagrisi(prompt));
        const id = Date.now();
        const analiz: AiAnalysis = {
          id,
          timestamp: Date.now(),
          customQuery: query,
          newsData,
          questions: listeAlani(cevap.questions),
          topics: listeAlani(cevap.topics),
          technicalIssues: listeAlani(cevap.technical_issues),
        };
        if (cevap.news_summary !== undefined) analiz.news_summary = cevap.news_summary;
        set((s) => ({ aiAnalyses: [analiz, ...s.aiAnalyses].slice(0, MAX_ANALIZ) }));
        bildir('AI Analizi tamamlandı!', 'success');
      } catch (e) {
        console.error('AI Analiz Hatası:', e);
        // The provider is read now: a switch during the run names the new one.
        const custom = get().settings.aiApiProvider === 'custom';
        bildir(custom ? `Özel API hatası: ${errorText(e)}` : OLLAMA_HATASI, 'error');
      } finally {
        set({ isAnalyzing: false });
      }
    },

    generateTopicStrategy: async (analysisId, topic) => {
      const analiz = get().aiAnalyses.find((a) => a.id === analysisId);
      if (!analiz) return;
      const key = konuAnahtari(analysisId, topic);
      konuYaz(key, { ...sohbet(get().topicChats, key), isGenerating: true });
      const ekHaberler = await haberler(topic.title, 'konu', 'Ekstra arama hatası:');
      const prompt = konuPromptu(topic, ekHaberler, ozelIstekBlogu(analiz.customQuery));
      try {
        const reply = await callAiModel([
          { role: 'system', content: KONU_SISTEM_MESAJI },
          { role: 'user', content: prompt },
        ]);
        const ilk = ilkCevap(reply);
        konuYaz(key, { chatHistory: [{ role: 'assistant', content: ilk }], isGenerating: false, strategy: ilk });
      } catch (e) {
        console.error('Konu analiz hatası:', e);
        konuYaz(key, { chatHistory: [], isGenerating: false, strategy: ILK_CEVAP_HATASI });
      }
    },

    sendTopicChatMessage: async (analysisId, topic, text) => {
      const key = konuAnahtari(analysisId, topic);
      const chat = sohbet(get().topicChats, key);
      if (!chat) return;
      await takip(chat, (c) => konuYaz(key, c), konuTakipSistemi(topic), KONU_TAKIP_EKI, text);
    },

    startCustomResearch: async (query) => {
      arastirmaYaz(query, { isGenerating: true, chatHistory: [], context: '' });
      const context = await haberler(query, 'arastirma', 'Arama hatası:');
      const { dil } = dilSecimi(i18n.language);
      try {
        const reply = await callAiModel([
          { role: 'system', content: arastirmaSistemi(dil) },
          { role: 'user', content: arastirmaPromptu(query, context, dil) },
        ]);
        const ilk = ilkCevap(reply);
        arastirmaYaz(query, { chatHistory: [{ role: 'assistant', content: ilk }], isGenerating: false, context, strategy: ilk });
      } catch (e) {
        console.error('Araştırma hatası:', e);
        arastirmaYaz(query, { chatHistory: [], isGenerating: false, context, strategy: ILK_CEVAP_HATASI });
      }
    },

    sendCustomResearchMessage: async (query, text) => {
      const chat = sohbet(get().customResearchChats, query);
      if (!chat) return;
      await takip(
        chat,
        (c) => arastirmaYaz(query, c),
        arastirmaTakipSistemi(query, chat.context ?? ''),
        ARASTIRMA_TAKIP_EKI,
        text,
      );
    },
  };
};
