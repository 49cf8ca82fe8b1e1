// Dashboard widget `klipler`: the clip markers of the current stream. The
// only link (a recording's video page) is built from the platform's host and
// opens through the system opener.
import { useEffect, useRef, useState } from 'react';
import { useChatStore } from '../../chatStore';
import { hosts } from '../../config';
import { hataMetni, hesapServisi } from '../../shell/hesapServisi';
import { rowKeys } from '../../shell/rowKeys';
import { BosKutu, ROW_LIMIT, Yukleniyor, disAdresAc, firstItems, sureMetni } from '../bicim';
import { metin, useBirKezYukle, type WidgetProps } from './ortak';

interface KlipIsareti {
  id: string | number;
  saniye?: number;
  not_metni?: string | null;
  vod_uuid?: string | null;
}

/** The platform's video page of a recording at a second. */
export function vodAdresi(slug: string, vod: string, saniye: unknown): string {
  return `${hosts.site}/${encodeURIComponent(slug)}/videos/${encodeURIComponent(vod)}?t=${encodeURIComponent(metin(saniye))}`;
}

export function Klipler(_: WidgetProps) {
  const slug = useChatStore((s) => s.yayinDurumu?.slug);
  const yuklenen = useBirKezYukle<KlipIsareti>(() =>
    hesapServisi.klipIsaretleri('aktif').then((c) => firstItems<KlipIsareti>(c?.isaretler, ROW_LIMIT)),
  );
  const [silinen, setSilinen] = useState<Set<string>>(() => new Set());
  const [hata, setHata] = useState<string | null>(null);
  const bitti = useRef(false);
  useEffect(() => {
    bitti.current = false;
    return () => {
      bitti.current = true;
    };
  }, []);

  if (yuklenen === null) return <Yukleniyor />;
  const isaretler = yuklenen.filter((k) => !silinen.has(metin(k.id)));
  if (isaretler.length === 0) return <BosKutu metin="Bu yayında işaret yok." />;
  const anahtarlar = rowKeys(isaretler, (k) => k.id);

  const sil = async (id: string | number) => {
    try {
      await hesapServisi.klipIsaretiSil(metin(id));
      if (!bitti.current) setSilinen((s) => new Set(s).add(metin(id)));
    } catch (e) {
      if (!bitti.current) setHata(hataMetni(e));
    }
  };

  return (
    <div className="ymp-dikey">
      {hata && <div className="ymp-hata">{hata}</div>}
      <div className="ymp-isaretler">
        {isaretler.map((k, i) => {
          const vod = typeof k.vod_uuid === 'string' && k.vod_uuid && typeof slug === 'string' && slug ? vodAdresi(slug, k.vod_uuid, k.saniye) : null;
          return (
            <div key={anahtarlar[i]} className="ymp-isaret">
              <span className="ymp-damga">{sureMetni(k.saniye)}</span>
              <span className="ymp-isaret-not">{k.not_metni || '—'}</span>
              {vod && (
                <a
                  href={vod}
                  target="_blank"
                  rel="noopener noreferrer"
                  referrerPolicy="no-referrer"
                  onClick={(e) => {
                    // The window never navigates: the system browser opens it.
                    e.preventDefault();
                    disAdresAc(vod);
                  }}
                >
                  VOD
                </a>
              )}
              <button type="button" className="btn-icon" onClick={() => void sil(k.id)}>
                Sil
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}
