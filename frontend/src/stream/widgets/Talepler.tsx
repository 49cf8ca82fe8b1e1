// Dashboard widget `talepler`: the reward claims waiting on the channel.
import { hesapServisi } from '../../shell/hesapServisi';
import { rowKeys } from '../../shell/rowKeys';
import { BosKutu, Yukleniyor, numberText } from '../bicim';
import { liste, metin, sayiya, useBirKezYukle, type WidgetProps } from './ortak';

interface OdulTalebi {
  id: string | number;
  kullanici?: string;
  odul_ad?: string;
  maliyet?: number | string;
}

export function Talepler(_: WidgetProps) {
  const veri = useBirKezYukle<OdulTalebi>(() =>
    hesapServisi.oduller().then((c) => liste<OdulTalebi>(c?.talepler)),
  );
  if (veri === null) return <Yukleniyor />;
  if (veri.length === 0) return <BosKutu metin="Bekleyen talep yok." />;
  const talepler = veri.slice(0, 14);
  const anahtarlar = rowKeys(talepler, (t) => t.id);
  return (
    <div className="ymp-satirlar">
      {talepler.map((t, k) => {
        const maliyet = sayiya(t.maliyet);
        return (
          <div key={anahtarlar[k]}>
            <span>{metin(t.kullanici)}</span>
            <small>
              {metin(t.odul_ad)}
              {maliyet !== 0 && ` · ${numberText(maliyet)} XP`}
            </small>
          </div>
        );
      })}
    </div>
  );
}
