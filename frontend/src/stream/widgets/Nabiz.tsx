// Dashboard widget `nabiz`: the chat's messages per minute as bars, the burst
// mark, and the button that marks this moment for a clip.
import { useEffect, useRef, useState } from 'react';
import { useChatStore } from '../../chatStore';
import { hataMetni, hesapServisi, type SeriDakika } from '../../shell/hesapServisi';
import { BosKutu, Yukleniyor, sureMetni } from '../bicim';
import { liste, metin, type WidgetProps } from './ortak';

const sayiMi = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export const NOT_SURESI_MS = 4000;
/** The pulse draws at most the last hour's minutes; the service sends five. */
export const NABIZ_DAKIKA = 60;

const seriSayisi = (e: SeriDakika | number) => (typeof e === 'number' ? e : sayiMi(e?.sayi) ? e.sayi : 0);

export function Nabiz(_: WidgetProps) {
  const d = useChatStore((s) => s.yayinDurumu);
  const [isaretleniyor, setIsaretleniyor] = useState(false);
  const [not, setNot] = useState<string | null>(null);
  const notZamani = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(notZamani.current), []);

  if (!d) return <Yukleniyor />;
  if (!d.nabizVar) return <BosKutu metin="Bu kanalın sohbetini henüz toplamıyoruz, nabız çizilemiyor." />;
  const canli = d.canli === true;
  const seri = liste<SeriDakika | number>(d.seri).slice(-NABIZ_DAKIKA);
  const sayilar = seri.map(seriSayisi);
  const tepe = Math.max(0, ...sayilar);
  const patlama = d.patlama && typeof d.patlama === 'object' ? d.patlama : undefined;

  const isaretle = async () => {
    setIsaretleniyor(true);
    try {
      const c = await hesapServisi.klipIsaretle(null);
      setNot(`İşaretlendi — ${sureMetni(c?.isaret?.saniye)}`);
    } catch (e) {
      setNot(hataMetni(e));
    }
    setIsaretleniyor(false);
    clearTimeout(notZamani.current);
    notZamani.current = setTimeout(() => setNot(null), NOT_SURESI_MS);
  };

  return (
    <div className="ymp-dikey">
      <div className="ymp-nabiz-ust">
        <span className="ymp-nabiz-dk">{metin(d.mesajDk)}</span>
        <span className="ymp-nabiz-birim">mesaj/dk</span>
        {patlama?.patlama === true && <span className="ymp-patla">PATLIYOR {metin(patlama.kat)}×</span>}
      </div>
      <div className="ymp-cubuklar" aria-label={`Son 5 dakika mesaj yoğunluğu, tepe ${tepe}`} role="img">
        {seri.map((e, k) => {
          const sayi = sayilar[k];
          const tekil = typeof e === 'object' && e !== null ? e.tekil : undefined;
          return (
            <div
              key={k}
              className={k >= seri.length - 3 ? 'ymp-cubuk son' : 'ymp-cubuk'}
              style={{ height: `${tepe > 0 ? Math.max(3, (sayi / tepe) * 100) : 3}%` }}
              title={`${sayi} mesaj${tekil !== undefined && tekil !== null ? ` · ${tekil} kişi` : ''}`}
            />
          );
        })}
      </div>
      <div className="ymp-nabiz-alt">
        <button
          type="button"
          className="btn btn-primary"
          disabled={isaretleniyor || !canli}
          title={canli ? 'Şu anı işaretle' : 'Yalnız yayın açıkken'}
          onClick={() => void isaretle()}
        >
          {isaretleniyor ? '…' : 'Klip anı işaretle'}
        </button>
        <span className="ymp-ipucu">{not ?? `son 5 dk · ${d.sohbetci5dk ?? '—'} sohbetçi`}</span>
      </div>
    </div>
  );
}
