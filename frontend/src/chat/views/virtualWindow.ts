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
export const MARGIN_PX = 300;
/**
 * The same above the visible area while the list follows its newest message:
 * a busy chat replaces those rows every frame before anyone sees them, so
 * only enough to cover the first moment of a scroll up.
 */
export const FOLLOW_MARGIN_PX = 80;
/** Height assumed for a row before any row has been measured, in px. */
export const DEFAULT_ROW_PX = 24;

export interface WindowInput {
  /** Height of each entry in list order (measured or estimated), in px. */
  heights: readonly number[];
  /** Scroll position of the list's content at the visible top, in px. */
  viewTop: number;
  /** Height of the visible area, in px. */
  viewHeight: number;
  /** The list follows its newest message: draw from the end, whatever the scroll position says. */
  following: boolean;
  margin?: number;
}

export interface DrawnRange {
  /** First drawn entry. */
  first: number;
  /** One past the last drawn entry. */
  end: number;
  /** Height of the entries before `first`. */
  above: number;
  /** Height of the entries from `end` on. */
  below: number;
}

export function drawnRange({
  heights,
  viewTop,
  viewHeight,
  following,
  margin = following ? FOLLOW_MARGIN_PX : MARGIN_PX,
}: WindowInput): DrawnRange {
  const n = heights.length;
  if (n === 0) return { first: 0, end: 0, above: 0, below: 0 };
  if (following) {
    // From the newest row up, until the visible area and the margin above are filled.
    let first = n;
    let filled = 0;
    while (first > 0 && filled < viewHeight + margin) filled += heights[--first];
    let above = 0;
    for (let i = 0; i < first; i++) above += heights[i];
    return { first, end: n, above, below: 0 };
  }
  const from = Math.max(0, viewTop - margin);
  const to = viewTop + viewHeight + margin;
  let y = 0;
  let first = 0;
  while (first < n - 1 && y + heights[first] <= from) y += heights[first++];
  const above = y;
  let end = first;
  while (end < n && y < to) y += heights[end++];
  let below = 0;
  for (let i = end; i < n; i++) below += heights[i];
  return { first, end, above, below };
}

/**
 * The height of an entry: measured if it was drawn, else the average of the
 * measured ones. Keyed by the entry itself: the list looks up every entry's
 * height at every drawing, and objects are found faster than texts.
 */
export class RowHeights<K = string> {
  private measured = new Map<K, number>();
  private total = 0;

  get(key: K): number {
    return this.measured.get(key) ?? this.estimate();
  }

  estimate(): number {
    return this.measured.size > 0 ? this.total / this.measured.size : DEFAULT_ROW_PX;
  }

  /** Records a measured height; true when it differs from what was known. */
  set(key: K, h: number): boolean {
    const old = this.measured.get(key);
    if (old !== undefined && Math.abs(old - h) < 0.5) return false;
    this.total += h - (old ?? 0);
    this.measured.set(key, h);
    return true;
  }

  /**
   * `out` filled with the height of each entry, in order, and returned. The
   * list draws every frame of a busy chat: the one array is reused.
   */
  fill(out: number[], entries: readonly K[]): number[] {
    const estimate = this.estimate();
    out.length = entries.length;
    for (let i = 0; i < entries.length; i++) out[i] = this.measured.get(entries[i]) ?? estimate;
    return out;
  }

  /** Forgets rows that are no longer in the list, once there are many of them. */
  prune(current: readonly K[]) {
    if (this.measured.size <= 2 * current.length + 100) return;
    const keep = new Set(current);
    for (const [k, h] of this.measured)
      if (!keep.has(k)) {
        this.measured.delete(k);
        this.total -= h;
      }
  }

  /** Forgets every height (the rows were laid out at another width). */
  clear() {
    this.measured.clear();
    this.total = 0;
  }

  get size(): number {
    return this.measured.size;
  }
}

/** Tells the list that a row must stay mounted (true) or may go (false). */
export type RowHold = (id: string, hold: boolean) => void;
export const RowHoldContext = createContext<RowHold | null>(null);
