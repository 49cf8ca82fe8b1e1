// Dashboard widget `olaylar`: the live feed's channel events (follows,
// subscriptions, gifts, rewards), each outside text drawn as a text node.
import type { AkisOlayi } from '../../shell/hesapServisi';
import { rowKeys } from '../../shell/rowKeys';
import { timeText } from '../../shell/text';
import { BosKutu, Yukleniyor } from '../bicim';
import { metin, type WidgetProps } from './ortak';

/** Label, text and highlight of one live event. */
export function olaySatiri(o: AkisOlayi): { etiket: string; metin: string; vurgu: boolean } {
  const ad = metin(o.ad);
  const ek = (v: unknown, son = '') => (v !== undefined && v !== null && v !== '' ? ` · ${metin(v)}${son}` : '');
  switch (o.tur) {
    case 'takip':
      return { etiket: 'TAKİP', metin: ad, vurgu: false };
    case 'abone':
      return {
        etiket: 'ABONE',
        metin: o.hediye === true ? `${ad} · ${metin(o.adet)} hediye` : ad + ek(o.ay, ' ay'),
        vurgu: true,
      };
    case 'hediye':
      return { etiket: 'HEDİYE', metin: `${ad} · ${o.adet === undefined || o.adet === null || o.adet === 0 ? 1 : metin(o.adet)} abonelik`, vurgu: true };
    case 'seri':
      return { etiket: 'SERİ', metin: ad + ek(o.kademe), vurgu: false };
    case 'odul':
      return { etiket: 'ÖDÜL', metin: ad + ek(o.odul), vurgu: false };
    case 'kicks':
      return { etiket: 'KICKS', metin: `${ad} · ${o.miktar ?? 0} KICKs`, vurgu: true };
    case 'kanalodul':
      return { etiket: 'PUAN', metin: ad + ek(o.odul), vurgu: false };
    default:
      return { etiket: 'OLAY', metin: ad || '—', vurgu: false };
  }
}

export function Olaylar({ akis }: WidgetProps) {
  const olaylar = akis.olaylar;
  if (olaylar === null) return <Yukleniyor />;
  if (olaylar.length === 0) return <BosKutu metin="Henüz etkinlik yok." />;
  const anahtarlar = rowKeys(olaylar, (o) => o.id);
  return (
    <div className="ymp-akis">
      {olaylar.map((o, k) => {
        const s = olaySatiri(o);
        return (
          <div key={anahtarlar[k]} className={s.vurgu ? 'ymp-akis-satir vurgu' : 'ymp-akis-satir'}>
            <span className="ymp-akis-etiket">{s.etiket}</span>
            <span className="ymp-akis-ad">{s.metin}</span>
            <span className="ymp-akis-zaman">{timeText(o.ts)}</span>
          </div>
        );
      })}
    </div>
  );
}
