// Self-update from the page's side: ask the back end for a newer version,
// download it at once under a progress toast, and offer to install it and
// restart. Every outcome is a toast; a check is never run twice at once.
import type { StateCreator } from 'zustand';
import { relaunch, updater, type Update } from './api';
import type { ToastSlice } from './toasts';

export interface GuncellemeSlice {
  /** Resolves when the check (and the download, if any) is over; never rejects. */
  checkUpdate: (manual?: boolean) => Promise<void>;
}

type Arayuz = typeof updater;

// Page-wide: true from the start of a check to the end of its download.
let mesgul = false;

// The page interfaces of the self-update facility and of the process control,
// fetched when first needed.
const arayuzYukle = async (): Promise<Arayuz> => updater;
const yenidenBaslatYukle = async () => relaunch;

/** The error's text form: a message as it came, an error object as "Kind: message". */
const metin = (e: unknown) => String(e);

export const createGuncellemeSlice: StateCreator<GuncellemeSlice & ToastSlice, [], [], GuncellemeSlice> = (_set, get) => {
  const kapatEylemi = { etiket: 'Kapat', fn: (id: number) => get().toastKapat(id) };

  const kurVeBaslat = async (arayuz: Arayuz, guncelleme: Update) => {
    try {
      await arayuz.install(guncelleme);
      const yenidenBaslat = await yenidenBaslatYukle();
      await yenidenBaslat();
    } catch (e) {
      console.error('Güncelleme kurulumu:', e);
      get().addToast('Güncelleme kurulamadı: ' + metin(e), 'error', { kalici: true, eylemler: [kapatEylemi] });
    }
  };

  return {
    checkUpdate: async (manual = false) => {
      const { addToast, toastGuncelle, toastKapat } = get();
      if (mesgul) {
        if (manual) addToast('Güncelleme zaten indiriliyor', 'info');
        return;
      }
      mesgul = true;
      let ilerlemeId: number | null = null;
      try {
        const arayuz = await arayuzYukle();
        if (manual) addToast('Güncellemeler kontrol ediliyor...', 'info');

        let guncelleme: Update | null;
        try {
          guncelleme = await arayuz.check();
        } catch (e) {
          console.error('Güncelleme kontrolü:', e);
          if (manual) addToast('Güncelleme kontrol edilemedi: ' + metin(e), 'error');
          return;
        }
        if (!guncelleme) {
          if (manual) addToast('Uygulamanız güncel!', 'success');
          return;
        }

        const surum = guncelleme.version;
        const baslik = `Yeni sürüm v${surum} indiriliyor…`;
        const id = addToast(baslik, 'info', { kalici: true });
        ilerlemeId = id;
        let alinan = 0;
        let toplam = 0;
        await arayuz.download(guncelleme, (olay) => {
          if (olay.event === 'Started') {
            toplam = olay.data.contentLength ?? 0;
          } else if (olay.event === 'Progress') {
            alinan += olay.data.chunkLength;
            if (toplam > 0) {
              const yuzde = Math.min(100, Math.round((alinan / toplam) * 100));
              toastGuncelle(id, { message: `${baslik} %${yuzde}` });
            }
          }
        });
        toastKapat(id);
        ilerlemeId = null;

        const bulunan = guncelleme;
        addToast(`Yeni sürüm hazır (v${surum})`, 'success', {
          kalici: true,
          eylemler: [
            {
              etiket: 'Şimdi yeniden başlat',
              fn: (hazirId) => {
                get().toastKapat(hazirId);
                void kurVeBaslat(arayuz, bulunan);
              },
            },
            {
              etiket: 'Sonra',
              // Put off: the downloaded package is not kept for later.
              fn: (hazirId) => {
                get().toastKapat(hazirId);
                void arayuz.close(bulunan).catch((e) => console.error('Güncelleme kapatma:', e));
              },
            },
          ],
        });
      } catch (e) {
        console.error('Güncelleme hatası:', e);
        if (ilerlemeId !== null) toastKapat(ilerlemeId);
        addToast('Güncelleme indirilemedi: ' + metin(e), 'error', { kalici: true, eylemler: [kapatEylemi] });
      } finally {
        mesgul = false;
      }
    },
  };
};
