// The addresses of the account service's overlay pages for one channel, ready
// to be pasted into a broadcasting program's browser source.
import { useEffect, useRef, useState } from 'react';
import { hataMetni, hesapServisi } from '../shell/hesapServisi';
import { servisKokeni, servisSitesi } from './servisSitesi';
import './ym-kart.css';

export const KOPYA_SURESI_MS = 1500;

/**
 * The five overlay links. The channel name and the token are put in as the
 * service gave them: the pages expect them verbatim. The origin is our own
 * setting, so a link always leads to the account service's site.
 */
export function overlayBaglantilari(koken: string, kanal: string, token: string) {
  const kok = `${koken}/overlay/${kanal}`;
  return [
    { anahtar: 'liderlik', ad: 'XP liderlik tablosu', adres: `${kok}/liderlik?t=${token}` },
    { anahtar: 'alert', ad: 'Kutlama / alert (hepsi)', adres: `${kok}/alert?t=${token}` },
    { anahtar: 'takip', ad: 'Alert — yalnız yeni takip', adres: `${kok}/alert?t=${token}&tur=takip` },
    { anahtar: 'cekilis', ad: 'Çekiliş', adres: `${kok}/cekilis?t=${token}` },
    { anahtar: 'muzik', ad: 'Müzik (ses kaynağı)', adres: `${kok}/muzik?t=${token}` },
  ];
}

export function OverlayKarti({ kanal }: { kanal: string }) {
  const [token, setToken] = useState<string | null | undefined>(undefined);
  const [hata, setHata] = useState<string | null>(null);
  const [kopyalanan, setKopyalanan] = useState<string | null>(null);
  const zamanlayici = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    let bitti = false;
    hesapServisi.overlay().then(
      (c) => {
        if (bitti) return;
        const t = c?.token;
        setToken(typeof t === 'string' && t !== '' ? t : null);
      },
      (e) => {
        if (!bitti) setHata(hataMetni(e));
      },
    );
    return () => {
      bitti = true;
      if (zamanlayici.current) clearTimeout(zamanlayici.current);
    };
  }, []);

  async function kopyala(anahtar: string, adres: string) {
    try {
      await navigator.clipboard.writeText(adres);
    } catch {
      setKopyalanan(null);
      return;
    }
    setKopyalanan(anahtar);
    if (zamanlayici.current) clearTimeout(zamanlayici.current);
    zamanlayici.current = setTimeout(() => {
      zamanlayici.current = null;
      setKopyalanan((k) => (k === anahtar ? null : k));
    }, KOPYA_SURESI_MS);
  }

  if (hata !== null) {
    return (
      <div className="card ym-kart">
        <h3 className="ym-baslik">Overlay bağlantıları</h3>
        <p className="ym-hata">{hata}</p>
      </div>
    );
  }

  return (
    <div className="card ym-kart">
      <h3 className="ym-baslik">Overlay bağlantıları</h3>
      <p className="ym-rapor-alt">
        OBS'te <b>Kaynak → Tarayıcı</b> ekle, adresi yapıştır. Bağlantı gizli anahtarını taşıyor, paylaşma.
      </p>
      {token === undefined && <div className="spinner" role="status" aria-label="Yükleniyor" />}
      {token === null && <p className="ym-bos">Overlay anahtarı alınamadı. Kanalın bağlı olduğundan emin ol.</p>}
      {typeof token === 'string' && (
        <ul className="ym-linkler">
          {overlayBaglantilari(servisKokeni, kanal, token).map((l) => (
            <li key={l.anahtar} className="ym-link">
              <span className="ym-link-ad">{l.ad}</span>
              <button type="button" className="btn-icon" onClick={() => void kopyala(l.anahtar, l.adres)}>
                {kopyalanan === l.anahtar ? 'Kopyalandı' : 'Kopyala'}
              </button>
              <code className="ym-link-url">{l.adres}</code>
            </li>
          ))}
        </ul>
      )}
      <p className="ym-bos">
        Görünüm, tema, ses ve medya ayarları {servisSitesi} panelindeki Overlay bölümünde. Buradaki adresler o ayarları
        otomatik kullanır.
      </p>
    </div>
  );
}
