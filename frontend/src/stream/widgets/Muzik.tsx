// Dashboard widget `muzik`: the song-request queue, refreshed while shown,
// and a button that skips to the next song.
import { useEffect, useRef, useState } from 'react';
import { hesapServisi } from '../../shell/hesapServisi';
import { rowKeys } from '../../shell/rowKeys';
import { BosKutu, Yukleniyor } from '../bicim';
import { liste, metin, type WidgetProps } from './ortak';

interface Sarki {
  id: string | number;
  link?: string;
  isteyen?: string;
}

export const MUZIK_YENILEME_MS = 10_000;

/** A song link for display: without its http(s) scheme and a "www." right after it. */
export const sarkiMetni = (link: unknown) =>
  typeof link === 'string' && link ? link.replace(/^https?:\/\//i, '').replace(/^www\./i, '') : '—';

export function Muzik(_: WidgetProps) {
  const [kuyruk, setKuyruk] = useState<Sarki[] | null>(null);
  const yukle = useRef<() => void>(() => {});
  useEffect(() => {
    let bitti = false;
    yukle.current = () => {
      hesapServisi.muzikDurumu().then(
        (c) => !bitti && setKuyruk(liste<Sarki>(Array.isArray(c?.kuyruk) ? c?.kuyruk : c?.sarkilar)),
        () => !bitti && setKuyruk([]),
      );
    };
    yukle.current();
    const id = setInterval(() => yukle.current(), MUZIK_YENILEME_MS);
    return () => {
      bitti = true;
      clearInterval(id);
    };
  }, []);

  const atla = async () => {
    await hesapServisi.muzikKontrol({ atla: true }).catch(() => {});
    yukle.current();
  };

  if (kuyruk === null) return <Yukleniyor />;
  const sarkilar = kuyruk.slice(0, 10);
  const anahtarlar = rowKeys(sarkilar, (s) => s.id);
  return (
    <div className="ymp-dikey">
      {kuyruk.length === 0 ? (
        <BosKutu metin="Kuyruk boş." />
      ) : (
        <div className="ymp-satirlar">
          {sarkilar.map((s, k) => (
            <div key={anahtarlar[k]}>
              <span title={metin(s.link)}>{sarkiMetni(s.link)}</span>
              <small>{metin(s.isteyen)}</small>
            </div>
          ))}
        </div>
      )}
      <button type="button" className="btn" onClick={() => void atla()}>
        Sıradakine geç
      </button>
    </div>
  );
}
