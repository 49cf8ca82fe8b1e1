// The widget catalogue, the live feed as widgets get it, and the edits of the
// dashboard record the account service stores, as pure functions. Layouts
// and items keep every field the service sends: edits copy records with
// spread, so unknown fields travel back with the next save.
import type { AkisOlayi, Duzen, ModLogKaydi, Pano, PanoOgesi } from '../shell/hesapServisi';
import { zamanId } from './bicim';

export interface KatalogOgesi {
  tur: string;
  ad: string;
  aciklama?: string;
  minW?: number;
  minH?: number;
  varW?: number;
  varH?: number;
}

/** What every widget gets as `akis`: null lists until the first answer. */
export interface AkisDegeri {
  olaylar: AkisOlayi[] | null;
  modlog: ModLogKaydi[] | null;
}

export const EN_FAZLA_DUZEN = 6;
export const AD_SINIRI = 40;
export const IZGARA_KIRILIMLARI = { lg: 1000, md: 760, sm: 560, xs: 420, xxs: 0 };
const GENIS_SUTUN = 12;
export const IZGARA_SUTUNLARI = { lg: GENIS_SUTUN, md: GENIS_SUTUN, sm: 8, xs: 4, xxs: 2 };
/** The column count the stored positions are meant for. */
export const KAYIT_SUTUNU = GENIS_SUTUN;
export const SATIR_YUKSEKLIGI = 30;
export const IZGARA_ARALIGI: [number, number] = [10, 10];

/**
 * The most items one layout holds. A kind may be added more than once, but
 * its copies show the same figures and each one makes its own requests (some
 * poll), so past thirteen kinds twice over a layout gains nothing; this
 * leaves room for that. A layout from the service beyond it keeps its first
 * items, and adding stops there.
 */
export const EN_FAZLA_OGE = 32;
/** The tallest item in rows: 64 rows are taller than any screen. */
export const EN_FAZLA_YUKSEKLIK = 64;
/** The lowest row an item may start on: a full layout of the tallest items, stacked, ends there. */
export const EN_ALT_SATIR = EN_FAZLA_OGE * EN_FAZLA_YUKSEKLIK;
/** The most catalogue entries kept: the picker shows one card for each. */
export const EN_FAZLA_KATALOG = 64;

// Every number of the layout comes from the service, and the grid walks its
// rows one at a time when it compacts: a row of 1e9 keeps the page busy for
// minutes. So each one is a whole number within the grid before it is used.
const tamSayi = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? Math.round(v) : null);
const sinirla = (v: number, enAz: number, enCok: number) => Math.min(Math.max(v, enAz), enCok);
const sayiVeya = (v: unknown, yedek: number) => {
  const n = tamSayi(v);
  return n === null || n === 0 ? yedek : n;
};
export const enAzBoyut = (k: KatalogOgesi | undefined) => ({
  minW: sinirla(sayiVeya(k?.minW, 3), 1, KAYIT_SUTUNU),
  minH: sinirla(sayiVeya(k?.minH, 3), 1, EN_FAZLA_YUKSEKLIK),
});
export const varsayilanBoyut = (k: KatalogOgesi | undefined) => {
  const { minW, minH } = enAzBoyut(k);
  return {
    w: sinirla(sayiVeya(k?.varW, 4), minW, KAYIT_SUTUNU),
    h: sinirla(sayiVeya(k?.varH, 6), minH, EN_FAZLA_YUKSEKLIK),
  };
};

const nesneMi = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const doluMetin = (v: unknown): v is string => typeof v === 'string' && v !== '';
const kes = (s: string, n: number) => Array.from(s.slice(0, n * 2)).slice(0, n).join('');

/**
 * The catalogue as the dashboard uses it: entries with a widget key, the
 * first of each key, at most EN_FAZLA_KATALOG of them; titles and
 * descriptions that are not text are left out.
 */
export function readKatalog(v: unknown): KatalogOgesi[] {
  if (!Array.isArray(v)) return [];
  const sonuc: KatalogOgesi[] = [];
  const gorulen = new Set<string>();
  for (const k of v) {
    if (sonuc.length >= EN_FAZLA_KATALOG) break;
    if (!nesneMi(k) || !doluMetin(k.tur) || gorulen.has(k.tur)) continue;
    gorulen.add(k.tur);
    const { ad, aciklama, ...geri } = k;
    sonuc.push({ ...geri, tur: k.tur, ad: typeof ad === 'string' ? ad : '', ...(typeof aciklama === 'string' ? { aciklama } : {}) });
  }
  return sonuc;
}

/**
 * One item within the grid: sizes between the kind's minimum and the grid
 * (12 columns, EN_FAZLA_YUKSEKLIK rows), positions inside it. A size that is
 * not a number is the kind's default size, a column that is not one is 0 and
 * a row that is not one is the last row, which compaction then lifts.
 */
function ogeyiDuzelt(o: Record<string, unknown>, katalogItem: KatalogOgesi | undefined): PanoOgesi {
  const { minW, minH } = enAzBoyut(katalogItem);
  const varsayilan = varsayilanBoyut(katalogItem);
  const w = sinirla(tamSayi(o.w) ?? varsayilan.w, minW, KAYIT_SUTUNU);
  const h = sinirla(tamSayi(o.h) ?? varsayilan.h, minH, EN_FAZLA_YUKSEKLIK);
  const x = sinirla(tamSayi(o.x) ?? 0, 0, KAYIT_SUTUNU - w);
  const y = sinirla(tamSayi(o.y) ?? EN_ALT_SATIR, 0, EN_ALT_SATIR);
  return { ...o, i: o.i as string, tur: o.tur as string, x, y, w, h };
}

/**
 * The dashboard record from the service, made safe to draw: at most
 * EN_FAZLA_DUZEN layouts, each with a text id (the first of each id), a name
 * of at most AD_SINIRI characters and at most EN_FAZLA_OGE items. An item
 * needs a text id (the first of each id in its layout is kept) and a kind
 * that this program or the catalogue knows (`bilinen`); a kind that only the
 * catalogue knows stays, and its frame says the program lacks it. Every
 * field the service sent travels on. Null when the record has no layout list.
 */
export function panoyuDuzelt(v: unknown, katalog: readonly KatalogOgesi[], bilinen: (tur: string) => boolean): Pano | null {
  if (!nesneMi(v) || !Array.isArray(v.duzenler)) return null;
  const katalogIndeksi = new Map(katalog.map((k) => [k.tur, k]));
  const duzenler: Duzen[] = [];
  const duzenIdleri = new Set<string>();
  for (const d of v.duzenler) {
    if (duzenler.length >= EN_FAZLA_DUZEN) break;
    if (!nesneMi(d) || !doluMetin(d.id) || duzenIdleri.has(d.id)) continue;
    duzenIdleri.add(d.id);
    const ogeler: PanoOgesi[] = [];
    const ogeIdleri = new Set<string>();
    for (const o of Array.isArray(d.ogeler) ? d.ogeler : []) {
      if (ogeler.length >= EN_FAZLA_OGE) break;
      if (!nesneMi(o) || !doluMetin(o.i) || ogeIdleri.has(o.i) || !doluMetin(o.tur) || !bilinen(o.tur)) continue;
      ogeIdleri.add(o.i);
      ogeler.push(ogeyiDuzelt(o, katalogIndeksi.get(o.tur)));
    }
    duzenler.push({ ...d, id: d.id, ad: typeof d.ad === 'string' ? kes(d.ad, AD_SINIRI) : '', ogeler });
  }
  return { ...v, duzenler } as Pano;
}

/** The layout named by `aktif`, else the first one. */
export function aktifIndeks(pano: Pano): number {
  const i = pano.duzenler.findIndex((d) => d.id === pano.aktif);
  return i >= 0 ? i : 0;
}

function aktifiDegistir(pano: Pano, degis: (d: Duzen) => Duzen): Pano {
  const k = aktifIndeks(pano);
  return { ...pano, duzenler: pano.duzenler.map((d, i) => (i === k ? degis(d) : d)) };
}

export interface IzgaraKonumu {
  i: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * Positions the grid reports, taken into the active layout; null when nothing
 * moved (so a report of the same positions is no edit).
 */
export function konumlariAl(pano: Pano, konumlar: readonly IzgaraKonumu[]): Pano | null {
  const harita = new Map(konumlar.map((k) => [k.i, k]));
  let degisti = false;
  const yeni = aktifiDegistir(pano, (d) => ({
    ...d,
    ogeler: d.ogeler.map((o) => {
      const k = harita.get(o.i);
      if (!k || (k.x === o.x && k.y === o.y && k.w === o.w && k.h === o.h)) return o;
      degisti = true;
      return { ...o, x: k.x, y: k.y, w: k.w, h: k.h };
    }),
  }));
  return degisti ? yeni : null;
}

export function ogeEkle(pano: Pano, tur: string, katalog: KatalogOgesi | undefined): Pano {
  if ((pano.duzenler[aktifIndeks(pano)]?.ogeler.length ?? 0) >= EN_FAZLA_OGE) return pano;
  return aktifiDegistir(pano, (d) => ({
    ...d,
    ogeler: [...d.ogeler, { i: zamanId('w_', d.ogeler.map((o) => o.i)), tur, x: 0, y: 999, ...varsayilanBoyut(katalog) }],
  }));
}

export function ogeCikar(pano: Pano, i: string): Pano {
  return aktifiDegistir(pano, (d) => ({ ...d, ogeler: d.ogeler.filter((o) => o.i !== i) }));
}

export function yeniDuzen(pano: Pano): Pano {
  if (pano.duzenler.length >= EN_FAZLA_DUZEN) return pano;
  const id = zamanId('d_', pano.duzenler.map((d) => d.id));
  const duzen: Duzen = {
    id,
    ad: `Düzen ${pano.duzenler.length + 1}`,
    ogeler: [{ i: 's1', tur: 'istatistik', x: 0, y: 0, w: 12, h: 3 }],
  };
  return { ...pano, aktif: id, duzenler: [...pano.duzenler, duzen] };
}

export function yenidenAdlandir(pano: Pano, ad: string): Pano {
  return aktifiDegistir(pano, (d) => ({ ...d, ad: Array.from(ad).slice(0, AD_SINIRI).join('') }));
}

export function duzenSil(pano: Pano): Pano {
  if (pano.duzenler.length <= 1) return pano;
  const k = aktifIndeks(pano);
  const kalan = pano.duzenler.filter((_, i) => i !== k);
  return { ...pano, duzenler: kalan, aktif: kalan[0].id };
}
