// Dashboard widget `kanalEylem`: the channel's chat modes as the account
// service's bot holds them. A switch flips at once and goes back when the
// service refuses; changes of different keys may run side by side, and each
// failure takes back only its own keys.
import { useEffect, useRef, useState } from 'react';
import { hataMetni, hesapServisi, type KanalAyar } from '../../shell/hesapServisi';
import { BosKutu, Yukleniyor } from '../bicim';
import '../../chat/views/moderation.css';

type AnahtarKey = 'slow_mode' | 'subscribers_mode' | 'emotes_mode' | 'followers_mode' | 'account_age_mode' | 'allow_link';

export const KANAL_ANAHTARLARI: ReadonlyArray<readonly [AnahtarKey, string, string]> = [
  ['slow_mode', 'Yavaş mod', 'Herkes aralıklı yazar'],
  ['subscribers_mode', 'Abone modu', 'Yalnız aboneler yazar'],
  ['emotes_mode', 'Emote modu', 'Yalnız emote gönderilir'],
  ['followers_mode', 'Takipçi modu', 'Yalnız takipçiler yazar'],
  ['account_age_mode', 'Hesap yaşı', 'Yeni hesaplar yazamaz'],
  ['allow_link', 'Link izni', 'Sohbette link paylaşılabilir'],
];

export const YAVAS_MOD_ARALIKLARI: readonly number[] = [3, 5, 10, 15, 30, 60, 120];

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The `ayar` of an answer, or none. */
const ayarOf = (cevap: unknown): KanalAyar | null => (isRecord(cevap) && isRecord(cevap.ayar) ? (cevap.ayar as KanalAyar) : null);

/** The widget receives the live feed like every widget, and does not read it. */
export function KanalEylem(_: { akis?: unknown }) {
  // undefined: the first answer is awaited; null: no record (refused or none).
  const [ayar, setAyar] = useState<KanalAyar | null | undefined>(undefined);
  const [hata, setHata] = useState('');
  const [mesgul, setMesgul] = useState<ReadonlySet<string>>(new Set());
  const canli = useRef(true);

  useEffect(() => {
    canli.current = true;
    let bitti = false;
    hesapServisi.kanalAyari().then(
      (cevap) => !bitti && setAyar(ayarOf(cevap)),
      (e: unknown) => {
        if (bitti) return;
        setAyar(null);
        setHata(hataMetni(e));
      },
    );
    return () => {
      bitti = true;
      canli.current = false;
    };
  }, []);

  const mesgulYap = (anahtar: string, on: boolean) =>
    setMesgul((m) => {
      const yeni = new Set(m);
      if (on) yeni.add(anahtar);
      else yeni.delete(anahtar);
      return yeni;
    });

  /** Applies `degisiklik` at once and sends it; on failure only its own keys go back. */
  const gonder = async (mesgulAnahtar: string, degisiklik: KanalAyar) => {
    if (!ayar) return;
    const onceki: KanalAyar = {};
    for (const k of Object.keys(degisiklik)) onceki[k] = ayar[k];
    mesgulYap(mesgulAnahtar, true);
    setHata('');
    setAyar((a) => (a ? { ...a, ...degisiklik } : a));
    try {
      const yeni = ayarOf(await hesapServisi.kanalAyariYaz(degisiklik));
      if (canli.current && yeni) setAyar(yeni);
    } catch (e) {
      if (!canli.current) return;
      setAyar((a) => (a ? { ...a, ...onceki } : a));
      setHata(hataMetni(e));
    } finally {
      if (canli.current) mesgulYap(mesgulAnahtar, false);
    }
  };

  if (ayar === undefined) return <Yukleniyor />;
  if (ayar === null) return <BosKutu metin={hata || 'Bu kanalda bot moderatör değil.'} />;

  const aralik = typeof ayar.message_interval === 'number' ? ayar.message_interval : 0;
  return (
    <div className="ymp-anahtarlar" data-testid="kanal-eylem">
      {KANAL_ANAHTARLARI.map(([k, ad, aciklama]) => {
        const on = ayar[k] === true;
        const yavas = k === 'slow_mode';
        return (
          <div key={k} className="ymp-anahtar-grup">
            <button
              type="button"
              role="switch"
              aria-checked={on}
              className={on ? 'setting-toggle ymp-anahtar on' : 'setting-toggle ymp-anahtar'}
              data-testid={`kanal-anahtar-${k}`}
              disabled={mesgul.has(k)}
              onClick={() => void gonder(k, { [k]: !on })}
            >
              <span className="ymp-anahtar-metin">
                <span className="setting-toggle-text">{ad}</span>
                <small>{yavas && on && aralik > 0 ? `Her ${aralik} sn'de bir mesaj` : aciklama}</small>
              </span>
              <span className="setting-switch">
                <span className="setting-knob" />
              </span>
            </button>
            {yavas && on && (
              <div className="ymp-araliklar" role="group" aria-label="Yavaş mod aralığı">
                {YAVAS_MOD_ARALIKLARI.map((n) => (
                  <button
                    key={n}
                    type="button"
                    className={n === aralik ? 'terminal-btn ymp-aralik on' : 'terminal-btn ymp-aralik'}
                    aria-pressed={n === aralik}
                    data-testid={`kanal-aralik-${n}`}
                    disabled={mesgul.has('message_interval')}
                    onClick={() => n !== aralik && void gonder('message_interval', { slow_mode: true, message_interval: n })}
                  >
                    {`${n} sn`}
                  </button>
                ))}
              </div>
            )}
          </div>
        );
      })}
      {hata && (
        <div className="ymp-hata" role="alert" data-testid="kanal-eylem-hata">
          {hata}
        </div>
      )}
    </div>
  );
}
