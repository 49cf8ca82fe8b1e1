// The title and category widget: change the stream's title and category on
// the platform through the account service, with a category search as the
// user types and title suggestions for the chosen category.
import { useEffect, useRef, useState } from 'react';
import { chatStore, useChatStore } from '../../chatStore';
import { hataMetni, hesapServisi, type BaslikOnerisi, type Kalip, type Kategori, type YayinBilgisi } from '../../shell/hesapServisi';
import { rowKeys } from '../../shell/rowKeys';
import { ROW_LIMIT, Yukleniyor, firstItems, numberText } from '../bicim';
import type { WidgetProps } from './ortak';

export const BASLIK_SINIRI = 255;
export const ARAMA_BEKLEME_MS = 350;
export const EN_FAZLA_SONUC = 8;

type Secili = { id: Kategori['id']; ad: string; gorsel: string | null };

const seciliYap = (k: Kategori | null | undefined): Secili | null =>
  k && typeof k === 'object' ? { id: k.id, ad: String(k.ad ?? ''), gorsel: typeof k.gorsel === 'string' && k.gorsel ? k.gorsel : null } : null;
const kes = (s: string) => Array.from(s).slice(0, BASLIK_SINIRI).join('');
const liste = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

function KategoriGorseli({ src }: { src: string }) {
  const [gizli, setGizli] = useState(false);
  if (gizli) return null;
  return <img className="ymp-kat-gorsel" src={src} alt="" loading="lazy" onError={() => setGizli(true)} />;
}

export function EnIyiBasliklar({ liste: l, onDegistir }: { liste?: BaslikOnerisi['kendiEnIyi']; onDegistir: (baslik: string) => void }) {
  const satirlar = firstItems<{ baslik: string; ortalama?: number }>(l, ROW_LIMIT);
  if (satirlar.length === 0) return null;
  const anahtarlar = rowKeys(satirlar, (e) => e.baslik);
  return (
    <div className="ymp-kendi">
      <div className="ymp-etiket">Senin en iyi açan başlıkların — tıkla, alana yazılır</div>
      {satirlar.map((e, i) => (
        <div key={anahtarlar[i]} className="ymp-kendi-satir">
          <button type="button" className="btn-icon" title="Bu başlığı kullan" onClick={() => onDegistir(String(e.baslik ?? ''))}>
            {e.baslik}
          </button>
          <span>{numberText(e.ortalama)} izleyici</span>
        </div>
      ))}
    </div>
  );
}

function KalipRozeti({ k, pasif, onEkle }: { k: Kalip; pasif?: boolean; onEkle?: (desen: string) => void }) {
  return (
    <button
      type="button"
      className={pasif ? 'ymp-rozet pasif' : 'ymp-rozet'}
      title={pasif ? undefined : `${k.kanal} kanalda ölçüldü · ${k.gozlem} başlık`}
      onClick={pasif ? undefined : () => onEkle?.(k.desen)}
    >
      {k.desen} <b>{k.kat}×</b> <i>{k.kanal} kanal</i>
    </button>
  );
}

export function BaslikOnerileri({
  kategoriId,
  onEkle,
  onDegistir,
}: {
  kategoriId: Kategori['id'] | null;
  onEkle: (desen: string) => void;
  onDegistir: (baslik: string) => void;
}) {
  const [acik, setAcik] = useState(false);
  const [veri, setVeri] = useState<{ oneri: BaslikOnerisi; kategoriId: Kategori['id'] } | null>(null);
  const [yukleniyor, setYukleniyor] = useState(false);
  const [hata, setHata] = useState<string | null>(null);

  if (kategoriId === null || kategoriId === undefined)
    return <div className="ymp-ipucu">Başlık önerisi için önce kategori seç — öneriler kategoriye göre değişiyor.</div>;

  const guncel = veri !== null && veri.kategoriId === kategoriId;
  const yukle = async () => {
    setYukleniyor(true);
    setHata(null);
    try {
      const c = await hesapServisi.baslikOnerisi(kategoriId);
      setVeri({ oneri: c && typeof c === 'object' ? c : {}, kategoriId });
      setAcik(true);
    } catch (e) {
      setHata(hataMetni(e));
    } finally {
      setYukleniyor(false);
    }
  };

  const o = guncel && acik ? veri!.oneri : null;
  const kelime = firstItems<Kalip>(o?.kelimeKaliplari, ROW_LIMIT);
  const bicim = firstItems<Kalip>(o?.bicimKaliplari, ROW_LIMIT);
  const kelimeAnahtarlari = rowKeys(kelime, (k) => k.desen);
  const bicimAnahtarlari = rowKeys(bicim, (k) => k.desen);
  return (
    <div className="ymp-oneri">
      <div className="ymp-oneri-satir">
        <button
          type="button"
          className="btn"
          disabled={yukleniyor}
          onClick={() => (guncel && acik ? setAcik(false) : void yukle())}
        >
          {yukleniyor ? 'Bakılıyor…' : guncel && acik ? 'Öneriyi kapat' : 'Başlık önerisi'}
        </button>
        <span className="ymp-ipucu">TR kanallarının son 14 günü</span>
      </div>
      {hata && <div className="ymp-hata">{hata}</div>}
      {o &&
        (o.yeterliVeri === false ? (
          <>
            <div className="ymp-uyari">
              Bu kategoride yeterli Türkçe verisi yok ({o.ornek}/{o.gerekli} başlık). Öneri uydurmuyoruz.
            </div>
            <EnIyiBasliklar liste={o.kendiEnIyi} onDegistir={onDegistir} />
          </>
        ) : (
          <>
            <div className="ymp-ipucu">
              {numberText(o.kanalSayisi)} Türkçe kanalın {numberText(o.ornek)} başlığından ölçüldü. Sayılar, AYNI kanalın o kalıbı
              kullanmadığı yayınlarına göre.
            </div>
            {kelime.length > 0 && (
              <>
                <div className="ymp-etiket">Öne çıkan kelimeler — tıkla, başlığa eklenir</div>
                <div className="ymp-rozetler">
                  {kelime.map((k, i) => (
                    <KalipRozeti key={kelimeAnahtarlari[i]} k={k} onEkle={onEkle} />
                  ))}
                </div>
              </>
            )}
            {bicim.length > 0 && (
              <>
                <div className="ymp-etiket">Öne çıkan biçim</div>
                <div className="ymp-rozetler">
                  {bicim.map((k, i) => (
                    <KalipRozeti key={bicimAnahtarlari[i]} k={k} pasif />
                  ))}
                </div>
              </>
            )}
            {kelime.length === 0 && bicim.length === 0 && (
              <div className="ymp-uyari">
                Bu kategoride ortalamanın üstüne çıkan belirgin bir kalıp bulunamadı. Başlık burada fark yaratmıyor olabilir.
              </div>
            )}
            <EnIyiBasliklar liste={o.kendiEnIyi} onDegistir={onDegistir} />
          </>
        ))}
    </div>
  );
}

export function YayinBilgi(_: WidgetProps) {
  const durum = useChatStore((s) => s.yayinDurumu);
  const [baslik, setBaslik] = useState('');
  const [secili, setSecili] = useState<Secili | null>(null);
  const [duzenlendi, setDuzenlendi] = useState(false);
  const [kaydediliyor, setKaydediliyor] = useState(false);
  const [mesaj, setMesaj] = useState<{ tur: 'ok' | 'hata'; metin: string } | null>(null);
  const [arama, setArama] = useState('');
  const [sonuclar, setSonuclar] = useState<Kategori[]>([]);
  const [araniyor, setAraniyor] = useState(false);
  const [aramaDurumu, setAramaDurumu] = useState<'' | 'bos' | 'hata'>('');
  const [tekrar, setTekrar] = useState(0);
  const sira = useRef(0);

  // The form follows the status until the user changes something.
  useEffect(() => {
    if (duzenlendi) return;
    setBaslik(typeof durum?.baslik === 'string' ? durum.baslik : '');
    setSecili(seciliYap(durum?.kategori));
  }, [durum, duzenlendi]);

  // Category search: one request per 350 ms pause; only the newest answers.
  useEffect(() => {
    const benim = ++sira.current;
    const aranan = arama.trim();
    if (!aranan) {
      setSonuclar([]);
      setAramaDurumu('');
      setAraniyor(false);
      return;
    }
    setAraniyor(true);
    setAramaDurumu('');
    const zaman = setTimeout(() => {
      hesapServisi.kategoriAra(aranan).then(
        (c) => {
          if (benim !== sira.current) return;
          const k = liste<Kategori>(c?.kategoriler);
          setSonuclar(k);
          setAramaDurumu(k.length === 0 ? 'bos' : '');
          setAraniyor(false);
        },
        () => {
          if (benim !== sira.current) return;
          setSonuclar([]);
          setAramaDurumu('hata');
          setAraniyor(false);
        },
      );
    }, ARAMA_BEKLEME_MS);
    return () => clearTimeout(zaman);
  }, [arama, tekrar]);

  if (!durum) return <Yukleniyor />;

  const durumBasligi = typeof durum.baslik === 'string' ? durum.baslik : '';
  const durumKategoriId = durum.kategori && typeof durum.kategori === 'object' ? (durum.kategori.id ?? null) : null;
  // Both sides trimmed: the body carries the title as typed and the status is
  // patched with it, so a title saved with a blank at its end must not read
  // as changed afterwards.
  const baslikDegisti = baslik.trim() !== durumBasligi.trim();
  const kategoriDegisti = (secili?.id ?? null) !== durumKategoriId;
  const degisti = baslikDegisti || kategoriDegisti;

  const elle = (yeni: string) => {
    setBaslik(kes(yeni));
    setDuzenlendi(true);
    setMesaj(null);
  };

  const kaydet = async () => {
    setKaydediliyor(true);
    setMesaj(null);
    const govde: YayinBilgisi = {};
    if (baslikDegisti) govde.baslik = baslik;
    if (secili && kategoriDegisti) govde.kategoriId = secili.id;
    if (Object.keys(govde).length === 0) {
      setMesaj({ tur: 'hata', metin: 'Değişen bir şey yok.' });
      setKaydediliyor(false);
      return;
    }
    try {
      const c = await hesapServisi.yayinBilgisiKaydet(govde);
      chatStore.getState().yayinDurumuYamala({
        baslik: typeof c?.baslik === 'string' ? c.baslik : baslik,
        kategori: c?.kategori && typeof c.kategori === 'object' ? c.kategori : secili,
      });
      setDuzenlendi(false);
      setMesaj({ tur: 'ok', metin: c?.dogrulanamadi === true ? 'Kaydedildi — bir sonraki yayına uygulanır.' : 'Kaydedildi.' });
    } catch (e) {
      setMesaj({ tur: 'hata', metin: hataMetni(e) });
    } finally {
      setKaydediliyor(false);
    }
  };

  const geriAl = () => {
    setBaslik(durumBasligi);
    setSecili(seciliYap(durum.kategori));
    setDuzenlendi(false);
    setMesaj(null);
  };

  const gosterilenSonuclar = sonuclar.slice(0, EN_FAZLA_SONUC);
  const sonucAnahtarlari = rowKeys(gosterilenSonuclar, (k) => k.id);
  return (
    <div className="ymp-form">
      {durum.canli !== true && (
        <div className="ymp-uyari">
          Kanal kapalı: yazdığın başlık ve kategori bir sonraki yayına uygulanır. Kick kapalıyken geri okumaya izin vermediği için burada
          teyit edemiyoruz.
        </div>
      )}
      <div className="ymp-etiket">Başlık</div>
      <input
        className="filter-input"
        maxLength={BASLIK_SINIRI}
        placeholder="Yayın başlığı"
        value={baslik}
        onChange={(e) => elle(e.target.value)}
      />
      <BaslikOnerileri
        kategoriId={secili?.id ?? null}
        onEkle={(desen) => {
          const t = baslik.trim();
          elle(t ? `${t} ${desen}` : desen);
        }}
        onDegistir={elle}
      />
      <div className="ymp-etiket">Kategori</div>
      <div className="ymp-kategori">
        <span className="ymp-secili">
          {secili?.gorsel && <KategoriGorseli key={secili.gorsel} src={secili.gorsel} />}
          {secili ? secili.ad : 'seçili değil'}
        </span>
        <input className="filter-input" placeholder="Kategori ara…" value={arama} onChange={(e) => setArama(e.target.value)} />
        {araniyor && <span className="spinner" />}
      </div>
      {arama.trim() !== '' && (araniyor || aramaDurumu) && (
        <div className="ymp-ipucu">
          {araniyor ? (
            'Aranıyor…'
          ) : aramaDurumu === 'bos' ? (
            'Sonuç bulunamadı'
          ) : (
            <>
              Arama yapılamadı —{' '}
              <button type="button" className="btn-icon" onClick={() => setTekrar((n) => n + 1)}>
                <small>tekrar dene</small>
              </button>
            </>
          )}
        </div>
      )}
      {sonuclar.length > 0 && (
        <div className="ymp-sonuclar">
          {gosterilenSonuclar.map((k, i) => (
            <button
              key={sonucAnahtarlari[i]}
              type="button"
              className={secili && secili.id === k.id ? 'ymp-kat-btn active' : 'ymp-kat-btn'}
              onClick={() => {
                setSecili(seciliYap(k));
                setDuzenlendi(true);
                setArama('');
                setSonuclar([]);
                setMesaj(null);
              }}
            >
              {typeof k.gorsel === 'string' && k.gorsel && <KategoriGorseli src={k.gorsel} />}
              <span>{k.ad}</span>
            </button>
          ))}
        </div>
      )}
      <div className="ymp-eylem">
        <button type="button" className="btn btn-primary" disabled={!degisti || kaydediliyor} onClick={() => void kaydet()}>
          {kaydediliyor ? 'Kaydediliyor…' : 'Kaydet'}
        </button>
        {degisti && (
          <button type="button" className="btn-icon" onClick={geriAl}>
            Geri al
          </button>
        )}
        {mesaj && <span className={mesaj.tur === 'ok' ? 'ymp-ok' : 'ymp-hata'}>{mesaj.metin}</span>}
      </div>
    </div>
  );
}
