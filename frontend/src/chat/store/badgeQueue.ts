// Per-user badges of the account service, asked in batches: the first name
// queued while no batch is pending starts the timer, later names join it,
// and each name is asked once per connection.
import { bildir } from '../../shell/bildirim';
import { hesapServisi } from '../../shell/hesapServisi';
import { foldCase, trimText } from '../../shell/text';
import { rt } from './chatRuntime';
import type { ChatPart, Rozet } from './chatTypes';

export const ROZET_DELAY_MS = 800;
export const ROZET_BATCH = 100;

export const badgeQueue: ChatPart<'rozetIste' | 'rozetleriCek'> = (set, get) => {
  const startTimer = () => {
    rt.rozetZamanlayici = setTimeout(() => {
      rt.rozetZamanlayici = null;
      void get().rozetleriCek();
    }, ROZET_DELAY_MS);
  };

  return {
    rozetIste: (username) => {
      const name = trimText(foldCase(username));
      if (!name || rt.rozetSorulanlar.has(name) || rt.rozetKuyrugu.has(name)) return;
      rt.rozetKuyrugu.add(name);
      if (rt.rozetZamanlayici === null) startTimer();
    },
    rozetleriCek: async () => {
      const batch: string[] = [];
      for (const n of rt.rozetKuyrugu) {
        if (batch.length >= ROZET_BATCH) break;
        batch.push(n);
      }
      for (const n of batch) rt.rozetKuyrugu.delete(n);
      const { channelSlug, morvaneKullanici } = get();
      if (batch.length === 0 || !channelSlug || morvaneKullanici === null) return;
      for (const n of batch) rt.rozetSorulanlar.add(n);
      // Answers that outlive their connection belong to another channel (or
      // none): they are dropped, so no loyal-viewer notice fires for it.
      const gen = rt.connectionGeneration;
      try {
        const ans = await hesapServisi.sohbetRozetleri(channelSlug, batch);
        if (gen === rt.connectionGeneration) {
          const raw = ans?.rozetler;
          const entries =
            typeof raw === 'object' && raw !== null && !Array.isArray(raw)
              ? (Object.entries(raw) as [string, Rozet][])
              : [];
          if (entries.length > 0) {
            set({ rozetler: { ...get().rozetler, ...Object.fromEntries(entries) } });
            const settings = get().settings;
            if (settings?.bildirimSadik) {
              for (const [key, r] of entries) {
                if (!r || r.sadik !== true || rt.duyurulanSadiklar.has(key)) continue;
                rt.duyurulanSadiklar.add(key);
                let body = `${key} · ${r.yayinSayisi} yayındır geliyor`;
                if (r.seviye) body += ` · seviye ${r.seviye}`;
                void bildir(settings, 'sadik', 'Sadık izleyici yazdı', body).catch(() => {});
              }
            }
          }
        }
      } catch {
        if (gen === rt.connectionGeneration) for (const n of batch) rt.rozetSorulanlar.delete(n);
      }
      if (rt.rozetKuyrugu.size > 0 && rt.rozetZamanlayici === null) startTimer();
    },
  };
};
