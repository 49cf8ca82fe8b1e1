// Dashboard widget `istatistik`: the live figures of the own stream.
import { useChatStore } from '../../chatStore';
import { Yukleniyor, gecenSure, numberText } from '../bicim';
import { metin, type WidgetProps } from './ortak';

export function Istatistik(_: WidgetProps) {
  const d = useChatStore((s) => s.yayinDurumu);
  if (!d) return <Yukleniyor />;
  const canli = d.canli === true;
  const hucreler: Array<[string, string]> = [
    ['İzleyici', canli ? numberText(d.izleyici) : '—'],
    ['Süre', canli ? gecenSure(d.basladi) : '—'],
    ['Abone', d.aboneSayisi === undefined || d.aboneSayisi === null ? '—' : metin(d.aboneSayisi)],
    ['Mesaj/dk', d.nabizVar ? metin(d.mesajDk) : '—'],
  ];
  return (
    <div className="ymp-istat">
      <div className={canli ? 'ymp-istat-canli on' : 'ymp-istat-canli'}>
        <span className="ymp-canli-nokta" />
        {canli ? 'CANLI' : 'KAPALI'}
      </div>
      <div className="ymp-istat-satir">
        {hucreler.map(([et, deger]) => (
          <div key={et} className="ymp-istat-oge">
            <div className="ymp-istat-deger">{deger}</div>
            <div className="ymp-istat-et">{et}</div>
          </div>
        ))}
      </div>
    </div>
  );
}
