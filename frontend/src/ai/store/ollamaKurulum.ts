// Setting up the local AI server from the window: check it, download and
// install it when it is missing, wait until it answers, then pull the model.
// The install boxes of the connect screen and the settings show this state.
import type { StateCreator } from 'zustand';
import { listen, type UnlistenFn } from '../../shell/api';
import { commands, type DownloadProgress, type PullProgress } from '../../shell/commands';
import { errorText } from '../../shell/text';
import type { ToastSlice } from '../../shell/toasts';

/** Payload of `ollama_exited`: the started server process ended. */
export interface OllamaExited {
  code: number;
  log: string;
}

export interface OllamaKurulumSlice {
  isDownloadingOllama: boolean;
  ollamaDownloadProgress: number;
  ollamaDownloadText: string;
  startOllamaDownload: () => Promise<void>;
  pullLlamaModel: () => Promise<void>;
}

export const OLLAMA_YOKLAMA_MS = 3000;

const yuzde = (kismi: number, toplam: number) => Math.round((kismi * 100) / toplam);

export const createOllamaKurulumSlice: StateCreator<OllamaKurulumSlice & ToastSlice, [], [], OllamaKurulumSlice> = (set, get) => {
  const hata = (e: unknown) => {
    console.error(e);
    set({ isDownloadingOllama: false, ollamaDownloadProgress: 0 });
    get().addToast('İndirme/Kurulum hatası: ' + errorText(e), 'error');
  };

  // Polls the server until it answers. A server that ends without ever
  // answering ends the wait too, with the failure toast, so the user can
  // start again instead of waiting forever.
  const sunucuyuBekle = (cikisDinle: UnlistenFn, cikis: { bildirim: ((c: OllamaExited) => void) | null }) => {
    let bitti = false;
    const bitir = () => {
      bitti = true;
      clearInterval(zamanlayici);
      cikisDinle();
    };
    const zamanlayici = setInterval(() => {
      commands.checkOllamaStatus().then(
        (cevap) => {
          if (bitti || cevap !== true) return;
          bitir();
          get().addToast('Ollama başlatıldı! Llama3 modeli indiriliyor...', 'success');
          void get().pullLlamaModel();
        },
        () => {},
      );
    }, OLLAMA_YOKLAMA_MS);
    cikis.bildirim = (c) => {
      if (bitti) return;
      bitir();
      hata(`Ollama sunucusu yanıt vermeden kapandı (çıkış kodu ${c.code}); ayrıntılar: ${c.log}`);
    };
  };

  return {
    isDownloadingOllama: false,
    ollamaDownloadProgress: 0,
    ollamaDownloadText: '',

    startOllamaDownload: async () => {
      try {
        if ((await commands.checkOllamaStatus()) === true) {
          await get().pullLlamaModel();
          return;
        }
      } catch {
        // An unanswered check means no server: set one up.
      }
      set({ isDownloadingOllama: true, ollamaDownloadProgress: 0, ollamaDownloadText: 'Ollama İndiriliyor...' });
      try {
        const birak = await listen<DownloadProgress>('download_progress', (p) => {
          if (!(p.total > 0)) return;
          const v = yuzde(p.downloaded, p.total);
          set({ ollamaDownloadProgress: v, ollamaDownloadText: 'Ollama İndiriliyor: %' + v });
        });
        get().addToast('Ollama indirmesi başladı...', 'success');
        try {
          await commands.downloadOllama();
        } finally {
          birak();
        }
        get().addToast('İndirme tamamlandı. Arşiv size özel bir klasöre kuruluyor ve Ollama sunucusu (ollama serve) başlatılıyor...', 'success');
        set({ ollamaDownloadText: 'Kurulumun bitmesi bekleniyor...' });
        // Listening before the start, so an at-once exit is not missed.
        const cikis: { bildirim: ((c: OllamaExited) => void) | null; erken: OllamaExited | null } = {
          bildirim: null,
          erken: null,
        };
        const cikisDinle = await listen<OllamaExited>('ollama_exited', (c) => {
          if (cikis.bildirim) cikis.bildirim(c);
          else cikis.erken = c;
        });
        try {
          await commands.installOllama();
        } catch (e) {
          cikisDinle();
          throw e;
        }
        sunucuyuBekle(cikisDinle, cikis);
        if (cikis.erken) cikis.bildirim?.(cikis.erken);
      } catch (e) {
        hata(e);
      }
    },

    pullLlamaModel: async () => {
      set({ isDownloadingOllama: true, ollamaDownloadProgress: 0, ollamaDownloadText: 'Llama3 İndiriliyor...' });
      try {
        const birak = await listen<PullProgress>('pull_progress', (p) => {
          if (p.total > 1) {
            const v = yuzde(p.completed, p.total);
            set({ ollamaDownloadProgress: v, ollamaDownloadText: 'Llama3 İndiriliyor: %' + v });
          } else {
            set({ ollamaDownloadText: 'Durum: ' + p.status });
          }
        });
        get().addToast(
          'Llama3 modeli çekiliyor, bu işlem internet hızınıza bağlı olarak birkaç dakika sürebilir...',
          'success',
        );
        try {
          await commands.pullOllamaModel('llama3');
        } finally {
          birak();
        }
        set({ isDownloadingOllama: false, ollamaDownloadProgress: 100 });
        get().addToast(
          'Llama3 modeli başarıyla yüklendi! Artık yapay zeka özelliklerini kullanabilirsiniz.',
          'success',
        );
      } catch (e) {
        console.error(e);
        set({ isDownloadingOllama: false, ollamaDownloadProgress: 0 });
        get().addToast('Model indirme hatası: ' + errorText(e), 'error');
      }
    },
  };
};
