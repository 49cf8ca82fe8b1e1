// The stream report card (body of the dashboard widget `rapor`) and its AI
// summary card, which writes the summary with the model on this computer and
// stores the finished text on the account service.
import { useEffect, useState, type ReactNode } from 'react';
import { commands } from '../shell/commands';
import { hataMetni, hesapServisi, type DakikaGirdisi, type KlipAni, type YayinOzeti, type YayinRaporu } from '../shell/hesapServisi';
import { rowKeys } from '../shell/rowKeys';
import { timeText } from '../shell/text';
import { ROW_LIMIT, firstItems } from './bicim';
import { cevabiBol, ozetGovdesi, ozetIstegi, raporSayisi, raporYok } from './rapor';
import './ym-kart.css';

/** The chart draws a bar a minute for at most a week of stream. */
export const EN_FAZLA_DAKIKA = 7 * 24 * 60;

function tarihSaat(v: unknown): string | null {
  if (v === undefined || v === null || v === '') return null;
  const d = new Date(v as string | number);
  return Number.isNaN(d.getTime()) ? null : d.toLocaleString('tr-TR');
}

const Donen = () => <div className="spinner" role="status" aria-label="Yükleniyor" />;

/** One metric: label above value. */
export function OlcuHucresi({ etiket, deger }: { etiket: string; deger: string }) {
  return (
    <div className="ym-olcu">
      <span className="ym-olcu-et">{etiket}</span>
      <span className="ym-olcu-dg">{deger}</span>
    </div>
  );
}

/** Messages per minute over the stream, one bar a minute. */
export function DakikaCubuklari({ seri }: { seri: DakikaGirdisi[] }) {
  const n = seri.length;
  const tepe = seri.reduce((m, g) => (Number(g.adet) > m ? Number(g.adet) : m), 0);
  const pay = 100 / n;
  const bosluk = n > 120 ? '' : ' - 1px';
  const anahtarlar = rowKeys(seri, (g) => g.dakika);
  return (
    <div className="ym-nabiz" role="img" aria-label={`Yayın boyunca mesaj yoğunluğu, tepe ${tepe}`}>
      {seri.map((g, i) => (
        <div
          key={anahtarlar[i]}
          className="ym-nabiz-cubuk"
          title={`${g.adet} mesaj`}
          style={{
            left: `${i * pay}%`,
            width: `calc(${pay}%${bosluk})`,
            height: tepe > 0 ? `${Math.max(1, (Number(g.adet) / tepe) * 100)}%` : '0%',
          }}
        />
      ))}
      {tepe > 0 && <span className="ym-nabiz-tepe">tepe {tepe}</span>}
    </div>
  );
}

// The report as held: not loaded yet, none recorded, or the service's answer.
type Tutulan = { tur: 'yuklenmedi' } | { tur: 'yok' } | { tur: 'var'; rapor: YayinRaporu };

/** The report card; loads on mount and on its button, with no timer. */
export function RaporKarti() {
  const [tutulan, setTutulan] = useState<Tutulan>({ tur: 'yuklenmedi' });
  const [hata, setHata] = useState<string | null>(null);
  const [ayrinti, setAyrinti] = useState(false);
  const [yukleniyor, setYukleniyor] = useState(false);
  const [yenilendi, setYenilendi] = useState<Date | null>(null);
  const [tazele, setTazele] = useState(0);

  async function yukle() {
    setYukleniyor(true);
    try {
      const cevap = await hesapServisi.rapor();
      setTutulan({ tur: 'var', rapor: cevap ?? {} });
      setHata(null);
      setYenilendi(new Date());
    } catch (e) {
      const metin = String(e);
      if (raporYok(metin)) {
        setTutulan({ tur: 'yok' });
        setHata(null);
        setYenilendi(new Date());
      } else {
        setHata(hataMetni(metin));
      }
    } finally {
      setYukleniyor(false);
      setTazele((t) => t + 1);
    }
  }

  useEffect(() => {
    void yukle();
  }, []);

  const dugme = (
    <button type="button" className="btn-icon" disabled={yukleniyor} onClick={() => void yukle()}>
      {yukleniyor ? 'Yenileniyor…' : 'Yenile'}
    </button>
  );
  const kabuk = (govde: ReactNode, dugmeli = true) => (
    <div className="card ym-kart">
      <div className="ym-rapor-bas">
        <h3 className="ym-baslik">Yayın raporu</h3>
        {dugmeli && dugme}
      </div>
      {govde}
    </div>
  );

  if (hata !== null && tutulan.tur !== 'var') return kabuk(<p className="ym-hata">{hata}</p>);
  if (tutulan.tur === 'yuklenmedi') return kabuk(<Donen />, false);
  if (tutulan.tur === 'yok') {
    return kabuk(<p className="ym-bos">Henüz kayıtlı yayın yok. İlk yayınını açtığında rapor burada oluşur.</p>);
  }

  const { rapor } = tutulan;
  const o = rapor.oturum ?? {};
  const z = rapor.ozet ?? {};
  const seri = firstItems<DakikaGirdisi>(rapor.dakikaSerisi, EN_FAZLA_DAKIKA);
  const anlar = firstItems<KlipAni>(rapor.klipAnlari, ROW_LIMIT);
  const sohbetciler = firstItems<{ username: string; adet: number }>(rapor.topChatter, ROW_LIMIT);
  const kelimeler = firstItems<{ kelime: string; adet: number }>(rapor.kelimeler, ROW_LIMIT);
  const anAnahtarlari = rowKeys(anlar, (a) => a.offset);
  const sohbetciAnahtarlari = rowKeys(sohbetciler, (c) => c.username);
  const kelimeAnahtarlari = rowKeys(kelimeler, (k) => k.kelime);

  return (
    <>
      <div className="card ym-kart">
        <div className="ym-rapor-bas">
          <strong className="ym-rapor-ad">{o.devamEdiyor === true ? 'Bu yayın — sürüyor' : 'Son yayın raporu'}</strong>
          {dugme}
        </div>
        {hata !== null && (
          <p className="ym-uyari">
            Yenilenemedi: {hata} — son alınan rapor gösteriliyor.
          </p>
        )}
        <div className="ym-rapor-alt">
          {tarihSaat(o.baslangic) ?? '—'}
          {o.kategori ? ` · ${o.kategori}` : ''}
          {yenilendi ? ` · Güncellendi ${timeText(yenilendi)}` : ''}
        </div>
        {z.kismiKayit === true && (
          <p className="ym-uyari">
            Bu yayının {z.kacirilanDk} dakikası kaydedilmedi; rakamlar kaydettiğimiz {z.kayitDk} dakikaya ait.
          </p>
        )}
        <div className="ym-rapor-olculer">
          <OlcuHucresi etiket="Süre" deger={`${raporSayisi(z.sureDk)} dk`} />
          <OlcuHucresi etiket="Mesaj" deger={raporSayisi(z.mesaj)} />
          <OlcuHucresi etiket="Sohbetçi" deger={raporSayisi(z.sohbetci)} />
          <OlcuHucresi etiket="İlk kez gelen" deger={raporSayisi(z.ilkKezGelen)} />
          <OlcuHucresi etiket="Geri dönen" deger={raporSayisi(z.geriDonen)} />
          <OlcuHucresi etiket="Mesaj/dk" deger={raporSayisi(z.dakikaBasiMesaj)} />
        </div>
        {seri.length > 1 && <DakikaCubuklari seri={seri} />}
        <h4 className="ym-rapor-baslik">Klip anları</h4>
        {anlar.length ? (
          <ul className="ym-isaretler">
            {anlar.map((a, i) => (
              <li key={anAnahtarlari[i]} className="ym-isaret">
                <span className="ym-isaret-dk">{a.offset}</span>
                <span className="ym-isaret-not">{raporSayisi(a.mesaj)} mesaj</span>
                <span className="ym-kat">{raporSayisi(a.kat)}×</span>
              </li>
            ))}
          </ul>
        ) : (
          <p className="ym-bos">Bu yayında belirgin bir sıçrama olmadı.</p>
        )}
        <button type="button" className="btn-icon ym-rapor-ac" onClick={() => setAyrinti((a) => !a)}>
          {ayrinti ? 'Ayrıntıyı gizle' : 'Top sohbetçi ve kelimeler'}
        </button>
        {ayrinti && (
          <div className="ym-rapor-cols">
            <div>
              <h4 className="ym-rapor-baslik">Top sohbetçi</h4>
              <ul className="ym-liste">
                {sohbetciler.map((c, i) => (
                  <li key={sohbetciAnahtarlari[i]}>
                    <span>{c.username}</span>
                    <span className="ym-liste-sayi">{raporSayisi(c.adet)}</span>
                  </li>
                ))}
              </ul>
            </div>
            <div>
              <h4 className="ym-rapor-baslik">En çok geçen kelimeler</h4>
              <div className="ym-kelimeler">
                {kelimeler.map((k, i) => (
                  <span key={kelimeAnahtarlari[i]} className="ym-kelime">
                    {k.kelime} <b>{raporSayisi(k.adet)}</b>
                  </span>
                ))}
              </div>
            </div>
          </div>
        )}
      </div>
      <OzetKarti rapor={rapor} tazele={tazele} />
    </>
  );
}

/** The dashboard widget `rapor`: the report card filling the widget body as a column. */
export function RaporWidget(_props: { akis?: unknown }) {
  return (
    <div className="ymp-rapor">
      <RaporKarti />
    </div>
  );
}

// The stored summary: not loaded yet, none, or the service's record.
type TutulanOzet = undefined | null | YayinOzeti;

/** The AI summary card of one report; `tazele` rises with every refresh attempt of the report. */
export function OzetKarti({ rapor, tazele }: { rapor: YayinRaporu; tazele: number }) {
  const streamId = rapor.oturum?.id;
  const idVar = streamId !== undefined && streamId !== null && streamId !== '';
  const [ozet, setOzet] = useState<TutulanOzet>(undefined);
  const [uretiliyor, setUretiliyor] = useState(false);
  const [hata, setHata] = useState<string | null>(null);
  const [sunucu, setSunucu] = useState<boolean | null>(null);

  async function ozetYukle() {
    if (!idVar) {
      setOzet(null);
      return;
    }
    try {
      const cevap = await hesapServisi.yayinOzeti(streamId);
      setOzet(cevap?.ozet ?? null);
    } catch {
      setOzet(null);
    }
  }

  // Reloaded for another stream, and after each report load (`tazele`).
  useEffect(() => {
    void ozetYukle();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- ozetYukle reads only streamId
  }, [streamId, tazele]);

  useEffect(() => {
    commands.checkOllamaStatus().then(
      (v) => setSunucu(v === true),
      () => setSunucu(false),
    );
  }, [tazele]);

  async function uret() {
    if (!idVar) return;
    setUretiliyor(true);
    setHata(null);
    try {
      const metin = await commands.callOllama(ozetIstegi(rapor));
      const cevap = JSON.parse(metin) as { message?: { content?: unknown } } | null;
      const icerik = cevap?.message?.content;
      const temiz = typeof icerik === 'string' ? icerik.trim() : '';
      if (!temiz) throw new Error('Model bos yanit dondu');
      const kayit = await hesapServisi.yayinOzetiKaydet(ozetGovdesi(rapor, cevabiBol(temiz)));
      if (kayit?.ok !== true) throw new Error('Ozet siteye kaydedilemedi');
      await ozetYukle();
    } catch (e) {
      setHata(hataMetni(e instanceof Error ? e.message : e));
    } finally {
      setUretiliyor(false);
    }
  }

  if (!idVar) return null;
  const calismiyor = sunucu === false;

  return (
    <div className="card ym-kart ym-ozet">
      <div className="ym-rapor-bas">
        <strong className="ym-rapor-ad">AI özeti</strong>
        <button type="button" className="btn-icon" disabled={uretiliyor || calismiyor} onClick={() => void uret()}>
          {uretiliyor ? 'Üretiliyor…' : ozet ? 'Yeniden üret' : 'Özet üret'}
        </button>
      </div>
      <p className="ym-rapor-alt">
        Bu bilgisayardaki yerel model yazıyor. Ham sohbet dışarı çıkmıyor, siteye yalnızca bitmiş özet gidiyor.
      </p>
      {calismiyor && (
        <p className="ym-uyari">
          Ollama çalışmıyor. Ayarlar bölümünden kurup başlattıktan sonra özet üretebilirsin.
        </p>
      )}
      {rapor.oturum?.devamEdiyor === true && (
        <p className="ym-uyari">Yayın sürüyor — şimdi üretilen özet yalnızca bu ana kadarki veriyi kapsar.</p>
      )}
      {hata !== null && <p className="ym-hata">{hata}</p>}
      {(uretiliyor || ozet === undefined) && <Donen />}
      {ozet === null && !uretiliyor && hata === null && <p className="ym-bos">Bu yayın için henüz özet üretilmedi.</p>}
      {ozet && (
        <>
          <div className="ym-ozet-metin">{ozet.ozet_md}</div>
          {ozet.oneriler_md && (
            <>
              <h4 className="ym-rapor-baslik">Öneriler</h4>
              <div className="ym-ozet-metin">{ozet.oneriler_md}</div>
            </>
          )}
          <p className="ym-ozet-alt">
            {ozet.model || 'yerel model'}
            {tarihSaat(ozet.olusturuldu) ? ` · ${tarihSaat(ozet.olusturuldu)}` : ''} · sitedeki panelde de görünür
          </p>
        </>
      )}
    </div>
  );
}
