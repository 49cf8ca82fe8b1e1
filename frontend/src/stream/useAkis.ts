// The dashboard's one live feed: a long poll of recent channel events and
// moderation actions. The service holds a request that carries `bekle` until
// its feed's version differs from it.
import { useEffect, useState } from 'react';
import { hesapServisi, type Akis } from '../shell/hesapServisi';
import { ROW_LIMIT, firstItems } from './bicim';
import type { AkisDegeri } from './pano';

export const AKIS_HATA_BEKLEME_MS = 5000;
/**
 * The least time between the starts of two feed requests. A service that
 * answers at once (with an unchanged version, or a proxy that does not hold
 * requests) would otherwise keep the page busy in a tight loop.
 */
export const AKIS_EN_AZ_ARALIK_MS = 1000;

const oturumYok = (metin: string) => metin.includes('Giriş yapılmamış') || metin.includes('Oturum süresi doldu');

export function useAkis(): AkisDegeri {
  const [deger, setDeger] = useState<AkisDegeri>({ olaylar: null, modlog: null });

  useEffect(() => {
    let bitti = false;
    let bekleme: ReturnType<typeof setTimeout> | undefined;
    let sonVersiyon = -1;
    const bekle = (ms: number) =>
      new Promise<void>((coz) => {
        bekleme = setTimeout(coz, ms);
      });

    (async () => {
      while (!bitti) {
        const basladi = Date.now();
        let cevap: Akis | null;
        try {
          cevap = await hesapServisi.akis(sonVersiyon >= 0 ? sonVersiyon : undefined);
        } catch (e) {
          if (bitti) return;
          if (oturumYok(String(e))) return;
          await bekle(AKIS_HATA_BEKLEME_MS);
          continue;
        }
        if (bitti) return;
        const c = cevap && typeof cevap === 'object' ? cevap : {};
        sonVersiyon = typeof c.versiyon === 'number' && Number.isFinite(c.versiyon) ? c.versiyon : 0;
        setDeger({
          olaylar: firstItems(c.olaylar, ROW_LIMIT),
          modlog: firstItems(c.modlog, ROW_LIMIT),
        });
        const kalan = AKIS_EN_AZ_ARALIK_MS - (Date.now() - basladi);
        if (kalan > 0) await bekle(kalan);
      }
    })();

    return () => {
      bitti = true;
      if (bekleme !== undefined) clearTimeout(bekleme);
    };
  }, []);

  return deger;
}
