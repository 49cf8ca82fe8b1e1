// The dashboard record the account service stores, the widget catalogue, the
// live feed's records, and the edits of the dashboard as pure functions.
// Layouts and items keep every field the service sends: edits copy records
// with spread, so unknown fields travel back with the next save.
import { zamanId } from './bicim';

export interface PanoOgesi {
  i: string;
  tur: string;
  x: number;
  y: number;
  w: number;
  h: number;
  [alan: string]: unknown;
}

export interface Duzen {
  id: string;
  ad: string;
  ogeler: PanoOgesi[];
  [alan: string]: unknown;
}

export interface Pano {
  aktif: string;
  duzenler: Duzen[];
  [alan: string]: unknown;
}

export interface KatalogOgesi {
  tur: string;
  ad: string;
  aciklama?: string;
  minW?: number;
  minH?: number;
  varW?: number;
  varH?: number;
}

export interface AkisOlayi {
  id: string | number;
  tur: string;
  ts?: number | string;
  ad?: string;
  hediye?: boolean;
  adet?: number;
  ay?: number;
  kademe?: string | number;
  odul?: string;
  miktar?: number;
  [alan: string]: unknown;
}

/** One moderation action of the feed; the moderation widget reads it. */
export type ModLogKaydi = Record<string, unknown>;

export interface Akis {
  versiyon?: number;
  olaylar?: AkisOlayi[];
  modlog?: ModLogKaydi[];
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

const sayiVeya = (v: unknown, yedek: number) => (typeof v === 'number' && Number.isFinite(v) && v !== 0 ? v : yedek);
export const enAzBoyut = (k: KatalogOgesi | undefined) => ({ minW: sayiVeya(k?.minW, 3), minH: sayiVeya(k?.minH, 3) });
export const varsayilanBoyut = (k: KatalogOgesi | undefined) => ({ w: sayiVeya(k?.varW, 4), h: sayiVeya(k?.varH, 6) });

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
