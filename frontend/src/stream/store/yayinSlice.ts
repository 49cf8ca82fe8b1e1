// The own stream's status as the account service reports it, refreshed while a
// channel view is open, and the two alerts raised from it (chat burst and a
// drawn giveaway winner). It also keeps a just-saved title and category
// visible while the service cannot read them back from the platform.
import type { StateCreator } from 'zustand';
import { bildir } from '../../shell/bildirim';
import { hesapServisi, type Kategori, type YayinDurumu } from '../../shell/hesapServisi';
import type { SettingsSlice } from '../../shell/settings';

export interface YayinYamasi {
  baslik?: string;
  kategori?: Kategori | null;
}

export interface YayinSlice {
  yayinDurumu: YayinDurumu | null;
  yayinHata: string | null;
  yayinDurumYenile: () => Promise<YayinDurumu | null>;
  yayinOlaylariniDegerlendir: (durum: YayinDurumu) => void;
  yayinDurumuYamala: (yama: YayinYamasi) => void;
  yayinYoklamaBaslat: () => void;
  yayinYoklamaDurdur: () => void;
}

export const YAYIN_YOKLAMA_MS = 20_000;

interface KayitliYama extends YayinYamasi {
  slug: string | null;
}

// Beside the store: nothing here is rendered.
let zamanlayici: ReturnType<typeof setInterval> | null = null;
let patlamaHafizasi = false;
let sonKazanan: string | null = null;
let kayitliYama: KayitliYama | null = null;

/** Forgets the module state; for tests, which build a fresh store each time. */
export function yayinModulunuSifirla(): void {
  if (zamanlayici !== null) clearInterval(zamanlayici);
  zamanlayici = null;
  patlamaHafizasi = false;
  sonKazanan = null;
  kayitliYama = null;
}

const doluMetin = (v: unknown) => typeof v === 'string' && v !== '';

/**
 * The saved title and category over an answer that lacks them, until the
 * stream is live (then the service reads them back itself) — and only for the
 * channel they were saved for. Pure apart from forgetting the patch on `canli`.
 */
export function yamaUygula(cevap: YayinDurumu | null, yama: KayitliYama | null): { durum: YayinDurumu | null; yama: KayitliYama | null } {
  if (!yama || !cevap) return { durum: cevap, yama };
  if (doluMetin(yama.slug) && doluMetin(cevap.slug) && yama.slug !== cevap.slug) return { durum: cevap, yama };
  if (cevap.canli === true) return { durum: cevap, yama: null };
  const kopya: YayinDurumu = { ...cevap };
  if ('baslik' in yama && !doluMetin(cevap.baslik)) kopya.baslik = yama.baslik;
  if ('kategori' in yama && (cevap.kategori === undefined || cevap.kategori === null)) kopya.kategori = yama.kategori;
  return { durum: kopya, yama };
}

const sifirdanFarkliSayi = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v !== 0;

export const createYayinSlice: StateCreator<YayinSlice & SettingsSlice, [], [], YayinSlice> = (set, get) => ({
  yayinDurumu: null,
  yayinHata: null,

  yayinDurumYenile: async () => {
    let cevap: YayinDurumu | null;
    try {
      cevap = await hesapServisi.yayinDurumu();
    } catch (e) {
      set({ yayinHata: String(e) });
      return null;
    }
    // Anything but an object is no status.
    if (cevap === null || typeof cevap !== 'object' || Array.isArray(cevap)) cevap = null;
    const { durum, yama } = yamaUygula(cevap, kayitliYama);
    kayitliYama = yama;
    set({ yayinDurumu: durum, yayinHata: null });
    if (durum) get().yayinOlaylariniDegerlendir(durum);
    return durum;
  },

  yayinOlaylariniDegerlendir: (durum) => {
    const ayarlar = get().settings;
    const patlama = durum.patlama && typeof durum.patlama === 'object' ? durum.patlama : undefined;
    const patliyor = !!patlama?.patlama;
    if (patliyor && !patlamaHafizasi && ayarlar.bildirimPatlama) {
      const kat = patlama?.kat;
      const govde = sifirdanFarkliSayi(kat) ? `Son 30 saniye normalin ${kat}×'i — klip anı olabilir.` : 'Klip anı olabilir.';
      void bildir(ayarlar, 'patlama', 'Chat patlıyor', govde).catch(() => {});
    }
    patlamaHafizasi = patliyor;

    const cekilis = durum.cekilis && typeof durum.cekilis === 'object' ? durum.cekilis : undefined;
    if (cekilis?.durum === 'kazanan') {
      const kazanan = cekilis.kazanan;
      if (doluMetin(kazanan) && kazanan !== sonKazanan) {
        sonKazanan = kazanan as string;
        if (ayarlar.bildirimCekilis) {
          let govde = `Kazanan: ${kazanan}`;
          if (sifirdanFarkliSayi(cekilis.katilimci)) govde += ` · ${cekilis.katilimci} katılımcı`;
          void bildir(ayarlar, 'cekilis', 'Çekiliş bitti', govde).catch(() => {});
        }
      }
    } else {
      sonKazanan = null;
    }
  },

  yayinDurumuYamala: (yama) => {
    const onceki = get().yayinDurumu;
    const slug = doluMetin(onceki?.slug) ? (onceki!.slug as string) : null;
    const eski = kayitliYama && kayitliYama.slug === slug ? kayitliYama : null;
    const { slug: _eskiSlug, ...eskiAlanlar } = eski ?? { slug: null };
    kayitliYama = { ...eskiAlanlar, ...yama, slug };
    set({ yayinDurumu: { ...(onceki ?? {}), ...yama } });
  },

  yayinYoklamaBaslat: () => {
    if (zamanlayici !== null) return;
    zamanlayici = setInterval(() => void get().yayinDurumYenile(), YAYIN_YOKLAMA_MS);
    void get().yayinDurumYenile();
  },

  yayinYoklamaDurdur: () => {
    if (zamanlayici !== null) clearInterval(zamanlayici);
    zamanlayici = null;
    patlamaHafizasi = false;
    sonKazanan = null;
  },
});
