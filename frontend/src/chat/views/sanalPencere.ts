// Which rows of a long chat list are drawn. The store keeps every message (300
// by default); the list draws the rows that can be seen plus a margin above
// and below, and stands in for the rest with two empty blocks of their height.
// Heights come from rows measured when they were drawn, and from the average
// of those for rows never drawn. A row the user is working with (a dialog or
// menu open from it, an action running, the focus inside it) stays mounted,
// hidden, while it is outside the drawn range, so its dialog is not closed
// under the user's hands.
import { createContext } from 'react';

/** Extra height drawn beyond the visible area on each side while the reader scrolls, in px. */
export const PAY_PX = 300;
/**
 * The same above the visible area while the list follows its newest message:
 * a busy chat replaces those rows every frame before anyone sees them, so
 * only enough to cover the first moment of a scroll up.
 */
export const TAKIP_PAY_PX = 80;
/** Height assumed for a row before any row has been measured, in px. */
export const VARSAYILAN_SATIR_PX = 24;

export interface PencereGirdisi {
  /** Height of each entry in list order (measured or estimated), in px. */
  yukseklikler: readonly number[];
  /** Scroll position of the list's content at the visible top, in px. */
  gorunumUst: number;
  /** Height of the visible area, in px. */
  gorunumH: number;
  /** The list follows its newest message: draw from the end, whatever the scroll position says. */
  takip: boolean;
  pay?: number;
}

export interface Pencere {
  /** First drawn entry. */
  bas: number;
  /** One past the last drawn entry. */
  son: number;
  /** Height of the entries before `bas`. */
  ust: number;
  /** Height of the entries from `son` on. */
  alt: number;
}

export function pencereHesapla({ yukseklikler, gorunumUst, gorunumH, takip, pay = takip ? TAKIP_PAY_PX : PAY_PX }: PencereGirdisi): Pencere {
  const n = yukseklikler.length;
  if (n === 0) return { bas: 0, son: 0, ust: 0, alt: 0 };
  if (takip) {
    // From the newest row up, until the visible area and the margin above are filled.
    let bas = n;
    let dolu = 0;
    while (bas > 0 && dolu < gorunumH + pay) dolu += yukseklikler[--bas];
    let ust = 0;
    for (let i = 0; i < bas; i++) ust += yukseklikler[i];
    return { bas, son: n, ust, alt: 0 };
  }
  const ilk = Math.max(0, gorunumUst - pay);
  const sonY = gorunumUst + gorunumH + pay;
  let y = 0;
  let bas = 0;
  while (bas < n - 1 && y + yukseklikler[bas] <= ilk) y += yukseklikler[bas++];
  const ust = y;
  let son = bas;
  while (son < n && y < sonY) y += yukseklikler[son++];
  let alt = 0;
  for (let i = son; i < n; i++) alt += yukseklikler[i];
  return { bas, son, ust, alt };
}

/** The height of an entry: measured if it was drawn, else the average of the measured ones. */
export class SatirYukseklikleri {
  private olculen = new Map<string, number>();
  private toplam = 0;

  get(key: string): number {
    return this.olculen.get(key) ?? this.tahmin();
  }

  tahmin(): number {
    return this.olculen.size > 0 ? this.toplam / this.olculen.size : VARSAYILAN_SATIR_PX;
  }

  /** Records a measured height; true when it differs from what was known. */
  set(key: string, h: number): boolean {
    const eski = this.olculen.get(key);
    if (eski !== undefined && Math.abs(eski - h) < 0.5) return false;
    this.toplam += h - (eski ?? 0);
    this.olculen.set(key, h);
    return true;
  }

  /** Forgets rows that are no longer in the list, once there are many of them. */
  budama(kalanlar: readonly string[]) {
    if (this.olculen.size <= 2 * kalanlar.length + 100) return;
    const tut = new Set(kalanlar);
    for (const [k, h] of this.olculen)
      if (!tut.has(k)) {
        this.olculen.delete(k);
        this.toplam -= h;
      }
  }

  /** Forgets every height (the rows were laid out at another width). */
  temizle() {
    this.olculen.clear();
    this.toplam = 0;
  }

  get size(): number {
    return this.olculen.size;
  }
}

/** Tells the list that a row must stay mounted (true) or may go (false). */
export type SatirTutucu = (id: string, tut: boolean) => void;
export const SatirTutucuContext = createContext<SatirTutucu | null>(null);
