// The moderation-log button and popover of the chat footer. The channel's
// public log is polled whether the popover is open or not; entries newer than
// the last ones seen are counted on the button.
import { useEffect, useRef, useState } from 'react';
import { hesapServisi } from '../../shell/hesapServisi';
import { rowKeys } from '../../shell/rowKeys';
import { modLogAge, modLogId, modLogLabel, readModLog, topModLogId, unseenText, type ModLogKaydi } from './moderationText';
import './moderation.css';

export interface ModEkipProps {
  kanal: string;
  acik: boolean;
  onAcKapat: () => void;
}

export const MODLOG_POLL_MS = 15_000;
export const MODLOG_LIMIT = 30;

const text = (v: unknown) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));

export function ModEkip({ kanal, acik, onAcKapat }: ModEkipProps) {
  const [liste, setListe] = useState<ModLogKaydi[]>([]);
  const [hata, setHata] = useState(false);
  const [gorulmemis, setGorulmemis] = useState(0);
  // The highest id seen; 0 means not yet set.
  const taban = useRef(0);

  useEffect(() => {
    setListe([]);
    setHata(false);
    setGorulmemis(0);
    taban.current = 0;
    if (!kanal) return;
    // Answers for a channel the panel has left are dropped.
    let bitti = false;
    const yukle = async () => {
      try {
        const l = readModLog(await hesapServisi.modKayitlari(kanal, MODLOG_LIMIT));
        if (bitti) return;
        setListe(l);
        setHata(false);
        if (taban.current === 0) {
          taban.current = topModLogId(l);
          setGorulmemis(0);
        } else {
          const t = taban.current;
          setGorulmemis(l.filter((e) => modLogId(e) > t).length);
        }
      } catch {
        if (!bitti) setHata(true);
      }
    };
    void yukle();
    const zamanlayici = setInterval(() => void yukle(), MODLOG_POLL_MS);
    return () => {
      bitti = true;
      clearInterval(zamanlayici);
    };
  }, [kanal]);

  // While open, everything shown counts as seen.
  useEffect(() => {
    if (!acik) return;
    taban.current = Math.max(taban.current, topModLogId(liste));
    setGorulmemis(0);
  }, [acik, liste]);

  const sayi = acik ? '' : unseenText(gorulmemis);
  const anahtarlar = rowKeys(liste, (e) => e.id);
  return (
    <>
      <button
        type="button"
        className={acik ? 'btn-icon chat-footer-btn mod-ekip-btn active' : 'btn-icon chat-footer-btn mod-ekip-btn'}
        title="Mod ekibi — son moderasyon işlemleri"
        aria-pressed={acik}
        data-testid="mod-ekip"
        onClick={onAcKapat}
      >
        Mod
        {sayi && (
          <span className="mod-ekip-sayi" data-testid="mod-ekip-sayi">
            {sayi}
          </span>
        )}
      </button>
      {acik && (
        <div className="mod-ekip-popover" data-testid="mod-ekip-popover">
          {hata ? (
            <div className="mod-ekip-not">Moderasyon kaydı okunamadı.</div>
          ) : liste.length === 0 ? (
            <div className="mod-ekip-not">Bu kanalda kayıtlı moderasyon işlemi yok.</div>
          ) : (
            liste.map((e, i) => (
              <div key={anahtarlar[i]} className="mod-ekip-satir" data-testid="mod-ekip-satir">
                <span className="mod-ekip-mod">{text(e.moderator) || 'bilinmiyor'}</span>
                <span className="mod-ekip-ok">→</span>
                <span className="mod-ekip-hedef">{text(e.kick_username) || '—'}</span>
                <span className="mod-ekip-islem">{modLogLabel(e.action)}</span>
                <span className="mod-ekip-zaman">{modLogAge(e.created_at)}</span>
              </div>
            ))
          )}
        </div>
      )}
    </>
  );
}
