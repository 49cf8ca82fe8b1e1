// The bot's switches on the account service. Each change is written at once;
// the controls always show the record the service answered, so a refused
// change leaves the control in its old state.
import { useEffect, useState } from 'react';
import { hataMetni, hesapServisi, type BotAyarlari } from '../shell/hesapServisi';
import { AyarAnahtari } from './AyarAnahtari';
import { servisSitesi } from './servisSitesi';
import './ym-kart.css';

type Anahtar = 'games_enabled' | 'seviye_duyuru' | 'hosgeldin_aktif' | 'sarki_aktif' | 'sarki_onay';

const anahtarlar: { ad: string; aciklama: string; alan: Anahtar }[] = [
  { ad: 'Chat oyunları', aciklama: '!zar, !kelime gibi komutlar', alan: 'games_enabled' },
  { ad: 'Seviye atlama duyurusu', aciklama: 'Kapalıyken bot seviye atlayanı chat\'e yazmaz', alan: 'seviye_duyuru' },
  { ad: 'Hoş geldin mesajı', aciklama: 'İlk kez yazan izleyiciye karşılama', alan: 'hosgeldin_aktif' },
  { ad: 'Şarkı isteği', aciklama: '!şarkıiste komutu', alan: 'sarki_aktif' },
  { ad: 'İstekler onay beklesin', aciklama: 'Açıkken şarkı kuyruğa girmeden önce onaylaman gerekir', alan: 'sarki_onay' },
];

export const sarkiYetkileri = [
  { deger: 'herkes', ad: 'Herkes' },
  { deger: 'abone', ad: 'Aboneler' },
  { deger: 'mod', ad: 'Moderatörler' },
] as const;

export function BotKontrolKarti() {
  const [ayarlar, setAyarlar] = useState<BotAyarlari | undefined>(undefined);
  const [hata, setHata] = useState<string | null>(null);
  const [kaydedilen, setKaydedilen] = useState<string | null>(null);

  useEffect(() => {
    hesapServisi.botAyarlari().then(
      (a) => {
        setAyarlar(a);
        setHata(null);
      },
      (e) => setHata(hataMetni(e)),
    );
  }, []);

  async function degistir(alan: string, deger: boolean | string) {
    setKaydedilen(alan);
    setHata(null);
    try {
      setAyarlar(await hesapServisi.botAyarlariYaz({ [alan]: deger }));
    } catch (e) {
      setHata(hataMetni(e));
    } finally {
      setKaydedilen(null);
    }
  }

  if (ayarlar === undefined && hata === null) {
    return (
      <div className="card ym-kart">
        <h3 className="ym-baslik">Bot kontrolü</h3>
        <div className="spinner" role="status" aria-label="Yükleniyor" />
      </div>
    );
  }

  const satir = (a: (typeof anahtarlar)[number]) => (
    <AyarAnahtari
      key={a.alan}
      ad={a.ad}
      aciklama={a.aciklama}
      acik={ayarlar?.[a.alan] === true}
      islemde={kaydedilen === a.alan}
      onDegis={(acik) => void degistir(a.alan, acik)}
    />
  );

  return (
    <div className="card ym-kart">
      <h3 className="ym-baslik">Bot kontrolü</h3>
      <p className="ym-rapor-alt">Bu anahtarlar {servisSitesi} panelindekiyle aynı ayarı yazar.</p>
      {hata !== null && <p className="ym-hata">{hata}</p>}
      {ayarlar && (
        <>
          {anahtarlar.slice(0, 4).map(satir)}
          {ayarlar.sarki_aktif === true && (
            <>
              <div className="ym-secim">
                <span className="ym-secim-ad">Şarkı isteyebilecekler</span>
                <div className="ym-sonuclar">
                  {sarkiYetkileri.map((y) => (
                    <button
                      key={y.deger}
                      type="button"
                      className={`toggle-btn${ayarlar.sarki_yetki === y.deger ? ' active' : ''}`}
                      disabled={kaydedilen === 'sarki_yetki'}
                      onClick={() => void degistir('sarki_yetki', y.deger)}
                    >
                      {y.ad}
                    </button>
                  ))}
                </div>
              </div>
              {satir(anahtarlar[4])}
            </>
          )}
          <p className="ym-bos">
            Komutlar, hoş geldin metni, chat koruması ve overlay tasarımı {servisSitesi} panelinde düzenleniyor.
          </p>
        </>
      )}
    </div>
  );
}
