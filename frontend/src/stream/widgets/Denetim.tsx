// Dashboard widget `denetim`: the moderation actions of the live feed.
import { denetimLabel } from '../../chat/views/moderationText';
import { rowKeys } from '../../shell/rowKeys';
import { timeText } from '../../shell/text';
import { BosKutu, Yukleniyor } from '../bicim';
import '../../chat/views/moderation.css';

/** The live feed as the dashboard hands it to every widget; only `modlog` is read here. */
export interface DenetimProps {
  akis: { modlog: readonly Record<string, unknown>[] | null };
}

const text = (v: unknown) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));

export function Denetim({ akis }: DenetimProps) {
  const kayitlar = akis.modlog;
  if (kayitlar === null) return <Yukleniyor />;
  if (kayitlar.length === 0) return <BosKutu metin="Denetim kaydı yok." />;
  const anahtarlar = rowKeys(kayitlar, (e) => e.id);
  return (
    <div className="ymp-akis">
      {kayitlar.map((e, i) => (
        <div key={anahtarlar[i]} className="ymp-akis-satir" data-testid="denetim-satir">
          <span className="ymp-akis-etiket">{denetimLabel(e.action)}</span>
          <span className="ymp-akis-ad">
            {text(e.kick_username)}
            <small>{text(e.moderator) || 'bilinmiyor'}</small>
          </span>
          <span className="ymp-akis-zaman">{timeText(e.created_at)}</span>
        </div>
      ))}
    </div>
  );
}
