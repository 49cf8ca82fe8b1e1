// Dashboard widget `liderlik`: the channel's XP leaderboard.
import { hesapServisi } from '../../shell/hesapServisi';
import { rowKeys } from '../../shell/rowKeys';
import { BosKutu, Yukleniyor, numberText } from '../bicim';
import { liste, metin, sayiya, useBirKezYukle, type WidgetProps } from './ortak';

interface LiderlikSatiri {
  kick_username?: string;
  xp?: number | string;
}

export function Liderlik(_: WidgetProps) {
  const veri = useBirKezYukle<LiderlikSatiri>(() =>
    hesapServisi.xpLiderlik().then((c) => liste<LiderlikSatiri>(c?.liderlik)),
  );
  if (veri === null) return <Yukleniyor />;
  if (veri.length === 0) return <BosKutu metin="Henüz veri yok." />;
  const satirlar = veri.slice(0, 12);
  const anahtarlar = rowKeys(satirlar, (s) => s.kick_username);
  return (
    <ol className="ymp-lider">
      {satirlar.map((s, k) => (
        <li key={anahtarlar[k]}>
          <span className="ymp-sira">{k + 1}</span>
          <span className="ymp-lider-ad">{metin(s.kick_username)}</span>
          <span className="ymp-lider-deger">{numberText(sayiya(s.xp))}</span>
        </li>
      ))}
    </ol>
  );
}
