// How the chat list moves: it follows its newest message until the reader
// scrolls away, then keeps the row the reader looks at in its place while
// rows come, go and change height; which rows are drawn (the visible ones and
// a margin, plus the rows the user is working with); and how many new
// messages a frame may bring to the main list (`setFramePace`).
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { setFramePace } from '../store/messageBatching';
import type { ChatMessage } from '../platform/message';
import { countAppended } from './activeTab';
import { drawnRange, RowHeights, type DrawnRange, type RowHold } from './virtualWindow';

export const NEAR_BOTTOM_PX = 60;

interface Anchor {
  key: string;
  /** Distance of the row's top from the list's visible top, in px. */
  offset: number;
  /**
   * The row was not drawn where the reader looked: its place is the one the
   * blocks standing in for undrawn rows give it (their estimated heights),
   * until it is drawn there.
   */
  estimated?: boolean;
}

// Rows remembered from the reader's position: when the first of them is
// dropped from the top of a capped list, the next one still holds the place.
const ANCHOR_COUNT = 8;

/** The drawn entries in list order (hidden ones are rows kept mounted outside the drawn range). */
function drawnEntries(liste: HTMLElement): HTMLElement[] {
  return Array.from(liste.querySelectorAll<HTMLElement>('.chat-messages > [data-vkey]:not([data-held])'));
}

/** The entries and heights of the last drawing, and the range it drew. */
interface Drawing {
  entries: readonly { key: string }[];
  hs: readonly number[];
  first: number;
  end: number;
}

/**
 * Where the top of entry `i` lies on screen as the heights of the last
 * drawing (measured, or estimated for rows never drawn) lay the list out,
 * counted from its first drawn row. The blocks standing in for undrawn rows
 * follow that layout, and so does the next drawing's block above its rows,
 * whatever the real heights of the rows drawn now.
 */
function laidOutTop(i: number, rows: readonly HTMLElement[], below: HTMLElement, { hs, first }: Drawing): number {
  let y = (rows.length > 0 ? rows[0] : below).getBoundingClientRect().top;
  for (let k = i; k < first; k++) y -= hs[k];
  for (let k = first; k < i; k++) y += hs[k];
  return y;
}

/**
 * The rows from the first one whose bottom lies below the list's visible top.
 * When that top lies in a block standing in for undrawn rows (a scroll past
 * the drawn ones, up or down), they are the rows the heights put there: a
 * drawn row further down is not what the reader scrolled to, and keeping it
 * in place would move the view by the error of the estimates above it once
 * those rows are drawn. None when nothing is drawn.
 */
function findAnchors(liste: HTMLElement, below: HTMLElement | null, d: Drawing): Anchor[] {
  const rows = drawnEntries(liste);
  if (rows.length === 0) return [];
  const { top, bottom } = liste.getBoundingClientRect();
  let lo = 0;
  let hi = rows.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].getBoundingClientRect().bottom > top) hi = mid;
    else lo = mid + 1;
  }
  const first = rows[lo].getBoundingClientRect();
  const n = d.entries.length;
  if ((lo === 0 && first.top > top && d.first > 0) || (first.bottom <= top && d.end < n)) {
    // The layout of the last drawing holds only while its rows are the ones on screen.
    if (!below || d.entries[d.first]?.key !== rows[0].dataset.vkey) return [];
    let k = d.first;
    let y = rows[0].getBoundingClientRect().top;
    while (k > 0 && y > top) y -= d.hs[--k];
    while (k < n - 1 && y + d.hs[k] <= top) y += d.hs[k++];
    const out: Anchor[] = [];
    for (let i = k; i < n && out.length < ANCHOR_COUNT; y += d.hs[i++])
      out.push({ key: d.entries[i].key, offset: y - top, estimated: true });
    return out;
  }
  if (first.bottom <= top || first.top >= bottom) return [];
  return rows
    .slice(lo, lo + ANCHOR_COUNT)
    .map((row) => ({ key: row.dataset.vkey ?? '', offset: row.getBoundingClientRect().top - top }));
}

const NO_KEYS: ReadonlySet<string> = new Set();

/**
 * While the main list follows its newest message unfiltered (`paced`), the
 * rows of the usual height that fit its view (inside its padding): a frame
 * that brought more would push some out before they were ever on screen.
 * Before any row was measured, rows are taken as twice the estimate, so a
 * first burst is not lost either.
 */
function rowsInView(el: HTMLElement | null, paced: boolean, heights: RowHeights<unknown>): number {
  if (!el || !paced || el.clientHeight <= 0) return Infinity;
  const cs = getComputedStyle(el);
  const inner = el.clientHeight - parseFloat(cs.paddingTop) - parseFloat(cs.paddingBottom);
  const h = heights.estimate();
  return inner / (heights.size > 0 ? h : 2 * h);
}

export interface ChatListView {
  /** The scrolling list, its content and the block standing in for the rows below the drawn ones. */
  listeRef: RefObject<HTMLDivElement | null>;
  icerikRef: RefObject<HTMLDivElement | null>;
  belowRef: RefObject<HTMLDivElement | null>;
  /** The list shows its newest message. */
  altta: boolean;
  /** Messages that came while the reader was scrolled up. */
  gorulmemis: number;
  /** Goes to the newest message and follows it again. */
  inAlta: () => void;
  /** The entries to draw and the heights of the blocks around them. */
  range: DrawnRange;
  /** Keys of the rows kept mounted outside the drawn range, and how a row asks for that. */
  held: ReadonlySet<string>;
  hold: RowHold;
}

/**
 * The view of the active tab's list `aktif` (`aktifIzleme` names the tab),
 * shown under `filterText` as `entries`. The returned refs go on the list's
 * elements.
 */
export function useChatListView(
  aktif: readonly ChatMessage[],
  aktifIzleme: string,
  filterText: string,
  entries: readonly { key: string }[],
): ChatListView {
  const entriesRef = useRef(entries);
  entriesRef.current = entries;

  const listeRef = useRef<HTMLDivElement>(null);
  const icerikRef = useRef<HTMLDivElement>(null);
  const belowRef = useRef<HTMLDivElement>(null);
  const takip = useRef(true);
  const anchors = useRef<Anchor[]>([]);
  const oncekiListe = useRef(aktif);
  const oncekiSekme = useRef(aktifIzleme);
  const [altta, setAlttaState] = useState(true);
  const [gorulmemis, setGorulmemisState] = useState(0);
  // The last values handed to React. Setting a state to the value it has
  // still makes React call the list again before it gives up (these are set
  // after every scroll and resize, that is every frame of a busy chat), so a
  // value that did not change is not set.
  const shown = useRef({ altta: true, gorulmemis: 0 });
  const setAltta = useCallback((v: boolean) => {
    if (shown.current.altta === v) return;
    shown.current.altta = v;
    setAlttaState(v);
  }, []);
  const setGorulmemis = useCallback((v: number) => {
    if (shown.current.gorulmemis === v) return;
    shown.current.gorulmemis = v;
    setGorulmemisState(v);
  }, []);

  // The list's size at the last scroll we saw or made: a scroll that comes
  // with another size was made by the layout, not by the reader.
  const boyut = useRef({ h: 0, c: 0 });

  // Which rows are drawn: the visible area as last seen, the heights of the
  // rows measured so far (a new measurement redraws), and the rows the user
  // is working with.
  const heights = useRef(new RowHeights<{ key: string }>());
  // The entries' heights for drawnRange, one array refilled at every drawing.
  const heightList = useRef<number[]>([]);
  const [view, setView] = useState({ top: 0, h: 0 });
  const viewShown = useRef(view);
  const [, setMeasured] = useState(0);
  const [held, setHeld] = useState(NO_KEYS);
  const hold = useCallback<RowHold>((id, keep) => {
    setHeld((prev) => {
      if (prev.has(id) === keep) return prev;
      const next = new Set(prev);
      if (keep) next.add(id);
      else next.delete(id);
      return next;
    });
  }, []);

  const saveView = useCallback((el: HTMLElement) => {
    const top = takip.current ? 0 : el.scrollTop;
    const h = el.clientHeight;
    const v = viewShown.current;
    if (v.top === top && v.h === h) return;
    viewShown.current = { top, h };
    setView(viewShown.current);
  }, []);

  const enAlta = useCallback(() => {
    const el = listeRef.current;
    if (!el) return;
    el.scrollTop = el.scrollHeight;
    boyut.current = { h: el.scrollHeight, c: el.clientHeight };
  }, []);

  // The entries drawn by the last drawing.
  const drawnNow = useRef({ first: 0, end: 0 });

  const lastDrawing = useCallback(
    (): Drawing => ({ entries: entriesRef.current, hs: heightList.current, ...drawnNow.current }),
    [],
  );

  const saveAnchors = useCallback(() => {
    const el = listeRef.current;
    anchors.current = el && !takip.current ? findAnchors(el, belowRef.current, lastDrawing()) : [];
  }, [lastDrawing]);

  // The scroll position last set by restoreAnchors: the scroll event it
  // causes is not the reader's, and must not move the anchors.
  const ownScrollTop = useRef<number | null>(null);

  // The content's height when its rows were last measured.
  const measuredHeight = useRef(-1);
  // Views moved to undrawn rows and drawn there at once since the reader's row was last found drawn.
  const redrawnForAnchor = useRef(0);

  // Keeps the row the reader looks at in its place after rows above it were
  // removed (the list is capped), changed height, or were drawn for the first
  // time in place of an estimate: the first of the reader's rows still listed
  // goes back to where it was on screen. The anchors stay as the reader left
  // them (scroll positions are whole pixels: re-taking them after every
  // correction would let the rounding add up). False when none of them is
  // listed any more.
  //
  // That row may not be drawn: more rows went from the top than the drawn
  // margin holds, or several lists came before the view was drawn again (a
  // slow frame), each moving the rows further from the range drawn for the
  // last scroll position. The view then goes where the row lies in the blocks
  // standing in for undrawn rows (laid out from the heights of the last
  // drawing) and is drawn there at once, not at its scroll event, which may
  // come only with the next frame. A few times in a row at most: heights far
  // from their estimates could otherwise keep the row just out of reach.
  //
  // A row taken where it was not drawn (the reader scrolled past the drawn
  // rows) keeps its place among the estimated heights even once drawn: the
  // view stays where the reader put it unless rows came or went meanwhile,
  // and the rows drawn there are then taken as the reader's.
  const restoreAnchors = useCallback((): boolean => {
    const el = listeRef.current;
    const below = belowRef.current;
    if (!el || !below || anchors.current.length === 0) return false;
    const d = lastDrawing();
    const rows = drawnEntries(el);
    for (const c of anchors.current) {
      const i = d.entries.findIndex((e) => e.key === c.key);
      if (i < 0 || i >= d.hs.length) continue;
      const row = rows.find((r) => r.dataset.vkey === c.key);
      let y: number;
      if (c.estimated || (!row && i < d.first)) y = laidOutTop(i, rows, below, d);
      else if (row) y = row.getBoundingClientRect().top;
      else if (i >= d.end) {
        y = below.getBoundingClientRect().top;
        for (let k = d.end; k < i; k++) y += d.hs[k];
      } else return false;
      const fark = y - el.getBoundingClientRect().top - c.offset;
      if (Math.abs(fark) >= 0.5) {
        el.scrollTop += fark;
        ownScrollTop.current = el.scrollTop;
        if ((!row || c.estimated) && redrawnForAnchor.current < 3) {
          redrawnForAnchor.current++;
          saveView(el);
        }
      }
      if (row) {
        redrawnForAnchor.current = 0;
        if (c.estimated) anchors.current = findAnchors(el, below, d);
      }
      return true;
    }
    return false;
  }, [lastDrawing, saveView]);

  /** Puts the reader's rows back in place, or takes them anew when none of them is listed any more. */
  const holdReaderRows = useCallback(() => {
    if (!restoreAnchors()) saveAnchors();
  }, [restoreAnchors, saveAnchors]);

  // Measures the drawn entries (from one top to the next, so the gap between
  // rows is counted); true when a height changed.
  const measureRows = useCallback((): boolean => {
    const icerik = icerikRef.current;
    const below = belowRef.current;
    if (!icerik || !below) return false;
    const rows = drawnEntries(icerik);
    // The drawn rows are the entries of the drawn range, in order.
    const { first } = drawnNow.current;
    const entries = entriesRef.current;
    let changed = false;
    // Each top is read once: it ends the row above as it starts its own.
    let top = rows.length > 0 ? rows[0].getBoundingClientRect().top : 0;
    for (let i = 0; i < rows.length; i++) {
      const next = (i + 1 < rows.length ? rows[i + 1] : below).getBoundingClientRect().top;
      const h = next - top;
      top = next;
      const entry = entries[first + i];
      if (!entry || entry.key !== rows[i].dataset.vkey) continue;
      // No layout (a hidden list): nothing to learn.
      if (h > 0 && heights.current.set(entry, h)) changed = true;
    }
    measuredHeight.current = icerik.offsetHeight;
    return changed;
  }, []);

  // Whether the heights just measured call for drawing other rows. While
  // following, the drawn rows only have to fill the visible area: the block
  // above stands in for rows nobody sees, and a margin that came out short or
  // long is put right by the next change (a busy chat would otherwise be drawn
  // twice a frame). Only rows that turned out shorter than estimated, leaving
  // part of the view empty, are worth a second drawing now.
  const rangeChanges = useCallback((): boolean => {
    if (!takip.current) return true;
    const { first, end } = drawnNow.current;
    if (first === 0) return false;
    const el = listeRef.current;
    const viewHeight = el && el.clientHeight > 0 ? el.clientHeight : window.innerHeight;
    const entries = entriesRef.current;
    let filled = 0;
    for (let i = first; i < end && i < entries.length && filled < viewHeight; i++) filled += heights.current.get(entries[i]);
    return filled < viewHeight;
  }, []);

  // Scrolling decides whether the list follows its newest message.
  useEffect(() => {
    const el = listeRef.current;
    if (!el) return;
    const kaydirildi = () => {
      const h = el.scrollHeight;
      const c = el.clientHeight;
      const onceki = boyut.current;
      boyut.current = { h, c };
      const yakin = h - el.scrollTop - c < NEAR_BOTTOM_PX;
      // Rows or the list changed size (font size, timestamps, compact mode,
      // theme, images, rows drawn in place of an estimate): the engine moved
      // the view, the reader did not. While following, stay at the newest message.
      if (takip.current && !yakin && onceki.h > 0 && (onceki.h !== h || onceki.c !== c)) {
        enAlta();
        return;
      }
      takip.current = yakin;
      setAltta(yakin);
      if (yakin) setGorulmemis(0);
      const own = ownScrollTop.current !== null && ownScrollTop.current === el.scrollTop;
      ownScrollTop.current = null;
      if (!own) saveAnchors();
      saveView(el);
    };
    el.addEventListener('scroll', kaydirildi, { passive: true });
    return () => el.removeEventListener('scroll', kaydirildi);
  }, [saveAnchors, enAlta, saveView, setAltta, setGorulmemis]);

  // The list opens at its newest message.
  useLayoutEffect(() => enAlta(), [enAlta]);

  // A new list value, or another tab.
  useLayoutEffect(() => {
    const onceki = oncekiListe.current;
    oncekiListe.current = aktif;
    if (oncekiSekme.current !== aktifIzleme) {
      oncekiSekme.current = aktifIzleme;
      takip.current = true;
      setAltta(true);
      setGorulmemis(0);
      enAlta();
      anchors.current = [];
      return;
    }
    if (onceki === aktif) return;
    if (takip.current) {
      enAlta();
      setGorulmemis(0);
    } else {
      holdReaderRows();
      const yeni = countAppended(onceki, aktif);
      if (yeni > 0) setGorulmemis(shown.current.gorulmemis + yeni);
    }
  }, [aktif, aktifIzleme, enAlta, holdReaderRows, setAltta, setGorulmemis]);

  // After every drawing: learn the heights of the drawn rows (another drawing
  // follows when one changed) and put the view back where it belongs, since
  // the blocks standing in for undrawn rows may have changed height (after a
  // scroll past the drawn rows, the rows drawn where the reader is are taken
  // as the anchors).
  // eslint-disable-next-line react-hooks/exhaustive-deps -- runs after every drawing; it draws again only when a height changed
  useLayoutEffect(() => {
    if (measureRows() && rangeChanges()) setMeasured((n) => n + 1);
    if (takip.current) enAlta();
    else holdReaderRows();
    heights.current.prune(entries);
    setFramePace(rowsInView(listeRef.current, takip.current && !aktifIzleme && !filterText, heights.current));
  });
  // A layout effect, so a list that goes lifts its limit before one that comes sets its own.
  useLayoutEffect(() => () => setFramePace(Infinity), []);

  // Content that changes height (images loading, a reply chain opening):
  // stay at the bottom while following, else keep the reader's row in place.
  useEffect(() => {
    const icerik = icerikRef.current;
    const liste = listeRef.current;
    if (!icerik || !liste || typeof ResizeObserver === 'undefined') return;
    let genislik = liste.clientWidth;
    const ro = new ResizeObserver(() => {
      // At another width every row wraps differently: heights measured
      // before no longer hold.
      let measure = icerik.offsetHeight !== measuredHeight.current;
      if (liste.clientWidth !== genislik) {
        genislik = liste.clientWidth;
        heights.current.clear();
        measure = true;
      }
      // Rows drawn and measured by this drawing need no second measuring.
      if (measure && measureRows() && rangeChanges()) setMeasured((n) => n + 1);
      saveView(liste);
      if (takip.current) enAlta();
      else holdReaderRows();
    });
    ro.observe(icerik);
    // The list's own height changes too when the bars around it change size.
    ro.observe(liste);
    return () => ro.disconnect();
  }, [enAlta, holdReaderRows, measureRows, rangeChanges, saveView]);

  const inAlta = () => {
    takip.current = true;
    setAltta(true);
    setGorulmemis(0);
    anchors.current = [];
    enAlta();
  };

  // Before the list was ever measured, the window is the limit of its height.
  const viewHeight = view.h > 0 ? view.h : window.innerHeight;
  const { first, end, above, below } = drawnRange({
    heights: heights.current.fill(heightList.current, entries),
    viewTop: view.top,
    viewHeight,
    following: takip.current,
  });
  drawnNow.current = { first, end };

  return {
    listeRef,
    icerikRef,
    belowRef,
    altta,
    gorulmemis,
    inAlta,
    range: { first, end, above, below },
    held,
    hold,
  };
}
