// One typed function per back-end command. Components and stores call these,
// never `invoke` with a command name, so a name or an argument key is written
// once on the page and the compiler checks every caller.
import { invoke } from './api';

/** Reply of the session commands (status, save, refresh). */
export interface LoginStatus {
  girisli: boolean;
  kullanici: string | null;
}

/** Reply of the pairing poll: "hazir" (a session is stored), "yok" (code unknown or expired), else pending. */
export interface PairingStatus {
  durum: string;
  kullanici: string | null;
}

/** Realtime credentials as the back end answers them. */
export interface RealtimeKey {
  app_key: string;
  cluster: string;
  kaynak: string;
}

export interface OllamaMessage {
  role: string;
  content: string;
}

export interface OllamaRequest {
  model: string;
  messages: OllamaMessage[];
  stream: boolean;
  options?: unknown;
}

export interface OllamaGenerateRequest {
  model: string;
  prompt: string;
  stream: boolean;
  format?: string | null;
  options?: unknown;
}

export interface CustomAiRequest {
  endpoint: string;
  payload: unknown;
}

/** Payload of the `pull_progress` event. */
export interface PullProgress {
  status: string;
  completed: number;
  total: number;
}

/** Payload of the `download_progress` event. */
export interface DownloadProgress {
  downloaded: number;
  total: number;
}

export const commands = {
  // chat
  getUserInfo: <T = unknown>(username: string) => invoke<T>('get_user_info', { username }),
  kickRealtimeAnahtar: () => invoke<Partial<RealtimeKey> | null>('kick_realtime_anahtar'),

  // account service
  /** Raw proxy call; only `hesapServisi.ts` makes it, one typed function per service path. */
  morvaneIstek: <T = unknown>(args: { yol: string; yontem?: string; govde?: string }) =>
    invoke<T>('morvane_istek', args),
  morvaneOturumDurumu: () => invoke<LoginStatus>('morvane_oturum_durumu'),
  morvaneOturumKaydet: (oturum: string) => invoke<LoginStatus>('morvane_oturum_kaydet', { oturum }),
  morvaneOturumYenile: () => invoke<LoginStatus>('morvane_oturum_yenile'),
  morvaneCikis: () => invoke<null>('morvane_cikis'),
  morvaneKodUret: () => invoke<string>('morvane_kod_uret'),
  morvaneKodKaydet: (kod: string) => invoke<null>('morvane_kod_kaydet', { kod }),
  morvaneEslesmeAdresi: (kod: string) => invoke<string>('morvane_eslesme_adresi', { kod }),
  morvaneEslesmeYokla: (kod: string) => invoke<PairingStatus>('morvane_eslesme_yokla', { kod }),

  // AI
  aiAnahtarKaydet: (anahtar: string, endpoint: string) => invoke<null>('ai_anahtar_kaydet', { anahtar, endpoint }),
  aiAnahtarVar: () => invoke<boolean>('ai_anahtar_var'),
  callOllama: (payload: OllamaRequest) => invoke<string>('call_ollama', { payload }),
  callOllamaGenerate: (payload: OllamaGenerateRequest) => invoke<string>('call_ollama_generate', { payload }),
  checkOllamaStatus: () => invoke<boolean>('check_ollama_status'),
  pullOllamaModel: (model: string) => invoke<null>('pull_ollama_model', { model }),
  downloadOllama: () => invoke<string>('download_ollama'),
  installOllama: () => invoke<null>('install_ollama'),
  callCustomAi: (req: CustomAiRequest) => invoke<string>('call_custom_ai', { req }),
  fetchTurkeyTrends: (query?: string | null, timeframe?: string | null) => {
    const args: Record<string, unknown> = {};
    if (query !== undefined) args.query = query;
    if (timeframe !== undefined) args.timeframe = timeframe;
    return invoke<string>('fetch_turkey_trends', args);
  },
} as const;
