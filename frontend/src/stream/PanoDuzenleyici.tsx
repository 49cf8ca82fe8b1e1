// The dashboard: layout tabs, edit mode, the widget picker and the grid. The
// service stores the dashboard record; the program sends it back whole, with
// every field it did not know, when the user saves.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Responsive, getBreakpointFromWidth, verticalCompactor, type Layout } from 'react-grid-layout';
import 'react-grid-layout/css/styles.css';
import { hataMetni, hesapServisi, type Pano } from '../shell/hesapServisi';
import {
  EN_FAZLA_DUZEN,
  EN_FAZLA_YUKSEKLIK,
  IZGARA_ARALIGI,
  IZGARA_KIRILIMLARI,
  IZGARA_SUTUNLARI,
  KAYIT_SUTUNU,
  SATIR_YUKSEKLIGI,
  aktifIndeks,
  duzenSil,
  enAzBoyut,
  konumlariAl,
  ogeCikar,
  ogeEkle,
  panoyuDuzelt,
  readKatalog,
  yeniDuzen,
  yenidenAdlandir,
  type KatalogOgesi,
} from './pano';
import { useAkis } from './useAkis';
import { WidgetCercevesi } from './WidgetCercevesi';
import { widgetTurleri } from './widgetTurleri';

/** The service's record made safe to draw; a kind is known to this program or to the catalogue. */
function panoOku(v: unknown, katalog: readonly KatalogOgesi[]) {
  const katalogda = new Set(katalog.map((k) => k.tur));
  return panoyuDuzelt(v, katalog, (tur) => Object.hasOwn(widgetTurleri, tur) || katalogda.has(tur));
}

/** Where nothing can be measured (no layout engine), the grid assumes this width. */
const OLCULEMEYEN_GENISLIK = 1280;

/**
 * The grid container's width, followed as it changes. The container appears
 * only once the dashboard has loaded, so it is measured through a callback
 * ref whenever it mounts; a hook that looks once at mount would keep its
 * initial guess and draw the grid wider than the window.
 */
function useGridWidth() {
  const [width, setWidth] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);
  const containerRef = useCallback((node: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!node) return;
    const olc = (w: number) => setWidth(Math.round(w) || OLCULEMEYEN_GENISLIK);
    olc(node.getBoundingClientRect().width);
    if (typeof ResizeObserver === 'undefined') return;
    observer.current = new ResizeObserver((entries) => {
      const e = entries[0];
      if (e) olc(e.contentRect.width);
    });
    observer.current.observe(node);
  }, []);
  useEffect(() => () => observer.current?.disconnect(), []);
  return { width, containerRef, mounted: width > 0 };
}

/** Column count of the grid at a container width. */
export const sutunSayisi = (genislik: number) =>
  IZGARA_SUTUNLARI[getBreakpointFromWidth(IZGARA_KIRILIMLARI, genislik) as keyof typeof IZGARA_SUTUNLARI];

export function PanoDuzenleyici() {
  const akis = useAkis();
  const [pano, setPano] = useState<Pano | null>(null);
  const [katalog, setKatalog] = useState<KatalogOgesi[]>([]);
  const [hata, setHata] = useState<string | null>(null);
  const [duzenleme, setDuzenleme] = useState(false);
  const [degisti, setDegisti] = useState(false);
  const [kaydediliyor, setKaydediliyor] = useState(false);
  const [seciciAcik, setSeciciAcik] = useState(false);
  const [adAcik, setAdAcik] = useState(false);
  const { width, containerRef, mounted } = useGridWidth();

  useEffect(() => {
    let bitti = false;
    hesapServisi.pano().then(
      (c) => {
        if (bitti) return;
        const k = readKatalog(c?.katalog);
        setPano(panoOku(c?.pano, k));
        setKatalog(k);
      },
      (e) => {
        if (!bitti) setHata(hataMetni(e));
      },
    );
    return () => {
      bitti = true;
    };
  }, []);

  const katalogIndeksi = useMemo(() => new Map(katalog.map((k) => [k.tur, k])), [katalog]);
  const aktif = pano && pano.duzenler.length > 0 ? pano.duzenler[aktifIndeks(pano)] : null;

  // The same list for every breakpoint; the grid reflows it at narrow widths.
  const yerlesimler = useMemo(() => {
    const liste: Layout = (aktif?.ogeler ?? []).map((o) => ({
      i: o.i,
      x: o.x,
      y: o.y,
      w: o.w,
      h: o.h,
      ...enAzBoyut(katalogIndeksi.get(o.tur)),
      maxH: EN_FAZLA_YUKSEKLIK,
    }));
    return { lg: liste, md: liste, sm: liste, xs: liste, xxs: liste };
  }, [aktif, katalogIndeksi]);

  // Positions are stored for the full column count only: at a narrower width
  // the grid reports its reflow, which would overwrite the wide layout.
  const genis = sutunSayisi(width) === KAYIT_SUTUNU;
  const genisRef = useRef(genis);
  genisRef.current = genis;
  const duzenlemeRef = useRef(duzenleme);
  duzenlemeRef.current = duzenleme;

  const degistir = useCallback((islem: (p: Pano) => Pano | null) => {
    setPano((p) => {
      if (!p) return p;
      const yeni = islem(p);
      if (!yeni || yeni === p) return p;
      setDegisti(true);
      return yeni;
    });
  }, []);

  const onYerlesim = useCallback(
    (yerlesim: Layout) => {
      if (!duzenlemeRef.current || !genisRef.current) return;
      degistir((p) => konumlariAl(p, yerlesim));
    },
    [degistir],
  );

  const onCikar = useCallback((i: string) => degistir((p) => ogeCikar(p, i)), [degistir]);

  const kaydet = async () => {
    if (!pano) return;
    setKaydediliyor(true);
    setHata(null);
    try {
      const c = await hesapServisi.panoKaydet(pano);
      const saklanan = panoOku(c?.pano, katalog);
      if (saklanan) setPano(saklanan);
      setDegisti(false);
      setDuzenleme(false);
      setSeciciAcik(false);
    } catch (e) {
      setHata(hataMetni(e));
    } finally {
      setKaydediliyor(false);
    }
  };

  if (!pano || !aktif) {
    if (hata && !pano)
      return (
        <div className="empty-state">
          <div className="empty-state-title">Pano yüklenemedi</div>
          <div className="empty-state-desc">{hata}</div>
        </div>
      );
    return (
      <div className="empty-state">
        <div className="spinner" />
      </div>
    );
  }

  const adiUygula = (ad: string) => {
    degistir((p) => yenidenAdlandir(p, ad));
    setAdAcik(false);
  };

  return (
    <div className="ymp">
      <div className="ymp-serit">
        <div className="ymp-duzenler" role="tablist" aria-label="Panolar">
          {pano.duzenler.map((d) => (
            <button
              key={d.id}
              type="button"
              role="tab"
              aria-selected={d === aktif}
              className={d === aktif ? 'ymp-duzen on' : 'ymp-duzen'}
              onClick={() => setPano((p) => (p ? { ...p, aktif: d.id } : p))}
            >
              {d.ad}
            </button>
          ))}
          {duzenleme && pano.duzenler.length < EN_FAZLA_DUZEN && (
            <button type="button" role="tab" aria-selected={false} className="ymp-duzen" title="Yeni düzen" onClick={() => degistir(yeniDuzen)}>
              +
            </button>
          )}
        </div>
        <div className="ymp-serit-sag">
          {!duzenleme ? (
            <button type="button" className="btn" onClick={() => setDuzenleme(true)}>
              Düzenle
            </button>
          ) : (
            <>
              <button type="button" className={seciciAcik ? 'btn btn-primary' : 'btn'} onClick={() => setSeciciAcik((a) => !a)}>
                Widget ekle
              </button>
              {adAcik ? (
                <input
                  className="filter-input ymp-ad-giris"
                  defaultValue={aktif.ad}
                  autoFocus
                  onBlur={(e) => adiUygula(e.currentTarget.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') e.currentTarget.blur();
                  }}
                />
              ) : (
                <button type="button" className="btn" title="Düzeni yeniden adlandır" onClick={() => setAdAcik(true)}>
                  Ad
                </button>
              )}
              {pano.duzenler.length > 1 && (
                <button type="button" className="btn" title="Bu düzeni sil" onClick={() => degistir(duzenSil)}>
                  Sil
                </button>
              )}
              <button type="button" className="btn btn-primary" disabled={kaydediliyor} onClick={() => void kaydet()}>
                {kaydediliyor ? 'Kaydediliyor…' : degisti ? 'Kaydet ●' : 'Kaydet'}
              </button>
            </>
          )}
        </div>
      </div>
      {hata && <div className="ymp-hata ymp-serit-hata">{hata}</div>}
      {duzenleme && seciciAcik && (
        <div className="ymp-secici">
          {katalog.map((k) => {
            const adet = aktif.ogeler.filter((o) => o.tur === k.tur).length;
            return (
              <button
                key={k.tur}
                type="button"
                className="ymp-secici-kart"
                onClick={() => {
                  degistir((p) => ogeEkle(p, k.tur, k));
                  setSeciciAcik(false);
                }}
              >
                <span className="ymp-secici-ad">
                  {k.ad}
                  {adet > 0 && <b> {adet}</b>}
                </span>
                <span className="ymp-secici-aciklama">{k.aciklama}</span>
              </button>
            );
          })}
        </div>
      )}
      <div ref={containerRef} className="ymp-grid-kap">
        {mounted && (
          <Responsive
            className={duzenleme ? 'ymp-grid duzen' : 'ymp-grid'}
            width={width}
            layouts={yerlesimler}
            breakpoints={IZGARA_KIRILIMLARI}
            cols={IZGARA_SUTUNLARI}
            rowHeight={SATIR_YUKSEKLIGI}
            margin={IZGARA_ARALIGI}
            compactor={verticalCompactor}
            dragConfig={{ enabled: duzenleme && genis, handle: '.ymp-bas.tut', cancel: '.ymp-cikar' }}
            resizeConfig={{ enabled: duzenleme && genis }}
            onLayoutChange={onYerlesim}
          >
            {aktif.ogeler.map((o) => (
              <div key={o.i}>
                <WidgetCercevesi
                  oge={o}
                  katalogItem={katalogIndeksi.get(o.tur)}
                  akis={akis}
                  duzenleme={duzenleme}
                  onCikar={onCikar}
                />
              </div>
            ))}
          </Responsive>
        )}
      </div>
    </div>
  );
}
