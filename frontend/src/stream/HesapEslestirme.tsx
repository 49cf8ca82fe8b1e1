// The connect screen's account panel: shows whether this program is paired
// with an account of the account service, pairs it through the browser with a
// one-time code, and logs out. Every change of the paired account goes to the
// parent through `onGiris`.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { openUrl } from '../shell/api';
import { commands } from '../shell/commands';
import './HesapEslestirme.css';

export const YOKLAMA_ARALIGI_MS = 2500;
export const YOKLAMA_SINIRI_MS = 540_000;

type Gorunum = 'yukleniyor' | 'girisli' | 'kapali' | 'bekliyor';

// One press of "Kick ile giriş yap". Poll answers carry their attempt, so an
// answer of an earlier attempt never touches the current one, and once an
// attempt has its session ("hazir") its later answers (a "yok" for the code
// the service has just used up) change nothing.
interface Deneme {
  hazir: boolean;
  iptal: boolean;
}

export interface HesapEslestirmeProps {
  onGiris: (kullanici: string | null) => void;
}

export function HesapEslestirme({ onGiris }: HesapEslestirmeProps) {
  const [gorunum, setGorunum] = useState<Gorunum>('yukleniyor');
  const [kullanici, setKullanici] = useState<string | null>(null);
  const [hata, setHata] = useState('');

  const zamanlayici = useRef<ReturnType<typeof setInterval> | null>(null);
  const baslangic = useRef(0);
  const deneme = useRef<Deneme | null>(null);
  const takili = useRef(false);
  const onGirisRef = useRef(onGiris);
  useLayoutEffect(() => {
    onGirisRef.current = onGiris;
  });

  const yoklamayiDurdur = () => {
    if (zamanlayici.current !== null) {
      clearInterval(zamanlayici.current);
      zamanlayici.current = null;
    }
  };

  useEffect(() => {
    let canli = true;
    takili.current = true;
    commands.morvaneOturumDurumu().then(
      (durum) => {
        if (!canli) return;
        if (durum?.girisli) {
          const ad = durum.kullanici ?? null;
          setKullanici(ad);
          setGorunum('girisli');
          onGirisRef.current(ad);
        } else {
          setGorunum('kapali');
        }
      },
      () => {
        if (canli) setGorunum('kapali');
      },
    );
    return () => {
      canli = false;
      takili.current = false;
      yoklamayiDurdur();
    };
  }, []);

  const yokla = (d: Deneme, kod: string) => {
    if (Date.now() - baslangic.current > YOKLAMA_SINIRI_MS) {
      yoklamayiDurdur();
      setGorunum('kapali');
      setHata('Süre doldu — tekrar dene.');
      return;
    }
    commands.morvaneEslesmeYokla(kod).then(
      (cevap) => {
        // Applied also after a cancel or a time-out of this attempt: a "hazir"
        // means the back end has stored the session.
        if (deneme.current !== d || d.hazir) return;
        if (cevap.durum === 'hazir') {
          d.hazir = true;
          yoklamayiDurdur();
          const ad = cevap.kullanici ?? null;
          setKullanici(ad);
          setGorunum('girisli');
          onGirisRef.current(ad);
        } else if (cevap.durum === 'yok') {
          yoklamayiDurdur();
          setGorunum('kapali');
          setHata('Kodun süresi doldu — tekrar dene.');
        }
      },
      (e) => {
        console.warn('eşleştirme yoklaması:', e);
      },
    );
  };

  const girisYap = async () => {
    const d: Deneme = { hazir: false, iptal: false };
    deneme.current = d;
    yoklamayiDurdur();
    setHata('');
    setGorunum('bekliyor');
    // A cancelled, superseded or unmounted attempt goes no further: no browser
    // page after a cancel, no poll that nobody can stop.
    const surmeli = () => deneme.current === d && !d.iptal && takili.current;
    try {
      const kod = await commands.morvaneKodUret();
      if (!surmeli()) return;
      await commands.morvaneKodKaydet(kod);
      if (!surmeli()) return;
      const adres = await commands.morvaneEslesmeAdresi(kod);
      if (!surmeli()) return;
      await openUrl(adres);
      if (!surmeli()) return;
      baslangic.current = Date.now();
      yoklamayiDurdur();
      zamanlayici.current = setInterval(() => yokla(d, kod), YOKLAMA_ARALIGI_MS);
    } catch (e) {
      if (deneme.current !== d) return;
      yoklamayiDurdur();
      setGorunum('kapali');
      setHata(String(e));
    }
  };

  const vazgec = () => {
    if (deneme.current) deneme.current.iptal = true;
    yoklamayiDurdur();
    setGorunum('kapali');
  };

  const cikisYap = () => {
    commands.morvaneCikis().then(
      () => {
        setKullanici(null);
        setGorunum('kapali');
        onGirisRef.current(null);
      },
      (e) => setHata(String(e)),
    );
  };

  if (gorunum === 'yukleniyor') {
    return (
      <div className="hesap-eslestirme">
        <div className="terminal-line dim">hesap: kontrol ediliyor…</div>
      </div>
    );
  }

  if (gorunum === 'girisli') {
    return (
      <div className="hesap-eslestirme">
        <div className="terminal-line">
          <span className="dim">hesap: </span>
          <span className="green">{kullanici}</span>
          <button
            type="button"
            className="terminal-btn ghost"
            style={{ padding: '0 6px', fontSize: 10, marginLeft: 8 }}
            onClick={cikisYap}
          >
            çıkış
          </button>
        </div>
      </div>
    );
  }

  if (gorunum === 'bekliyor') {
    return (
      <div className="hesap-eslestirme hesap-sutun">
        <div className="terminal-line">
          <span className="dim">hesap: </span>
          <span className="hesap-vurgu">tarayıcıda onay bekleniyor…</span>
        </div>
        <div className="terminal-line dim" style={{ fontSize: 11 }}>
          Açılan sayfada <b>Bağlamayı onayla</b>'ya bas. Sayfa açılmadıysa uygulamayı kapatmadan tekrar dene.
        </div>
        <button type="button" className="terminal-btn ghost" style={{ padding: '2px 8px', fontSize: 11 }} onClick={vazgec}>
          vazgeç
        </button>
      </div>
    );
  }

  return (
    <div className="hesap-eslestirme hesap-sutun">
      <div className="terminal-line">
        <span className="dim">hesap: </span>
        <span className="dim">bağlı değil</span>
      </div>
      {hata !== '' && <div className="terminal-line error">✗ {hata}</div>}
      <button
        type="button"
        className="terminal-btn primary"
        style={{ padding: '2px 8px', fontSize: 11 }}
        onClick={() => void girisYap()}
      >
        Kick ile giriş yap
      </button>
      <div className="terminal-line dim" style={{ fontSize: 10, lineHeight: 1.4 }}>
        Tarayıcı açılır, onaylarsın, biter. Ban/timeout, mesaj silme, sohbet arşivi ve bot ayarları bu girişle çalışır.
      </div>
    </div>
  );
}
