import { describe, expect, it } from 'vitest';
import { drawnRange, RowHeights, DEFAULT_ROW_PX } from './virtualWindow';

const even = (n: number, h = 20) => Array.from({ length: n }, () => h);

describe('drawn range of the chat list', () => {
  // rows of 20 px unless said; visible area 100 px; margin 50 px
  it.each([
    ['following: the newest rows filling the area and the margin above', even(100), 0, true, { first: 92, end: 100, above: 1840, below: 0 }],
    ['following ignores a stale scroll position', even(100), 40, true, { first: 92, end: 100, above: 1840, below: 0 }],
    ['following a short list draws all of it', even(5), 0, true, { first: 0, end: 5, above: 0, below: 0 }],
    ['following a row taller than the area draws at least that row', [...even(10), 400], 0, true, { first: 10, end: 11, above: 200, below: 0 }],
    ['reading at the top', even(100), 0, false, { first: 0, end: 8, above: 0, below: 1840 }],
    // visible 200–300, drawn from 150 to 350: row 7 (140–160) is the first reaching past 150
    ['reading in the middle', even(100), 200, false, { first: 7, end: 18, above: 140, below: 1640 }],
    ['reading with rows of mixed height', [10, 10, 100, 10, 10, 10, 10, 10, 10, 10], 130, false, { first: 2, end: 10, above: 20, below: 0 }],
    ['reading past the end (rows were removed) still draws the last row', even(10), 5000, false, { first: 9, end: 10, above: 180, below: 0 }],
    ['an empty list', [], 0, true, { first: 0, end: 0, above: 0, below: 0 }],
  ])('%s', (_name, heights, viewTop, following, expected) => {
    expect(drawnRange({ heights, viewTop, viewHeight: 100, following, margin: 50 })).toEqual(expected);
  });

  it('the blocks and the drawn rows always add up to the whole list', () => {
    const h = Array.from({ length: 300 }, (_, i) => 18 + ((i * 7) % 23));
    const total = h.reduce((a, b) => a + b, 0);
    for (let top = 0; top <= total; top += 97)
      for (const following of [false, true]) {
        const r = drawnRange({ heights: h, viewTop: top, viewHeight: 400, following });
        const drawn = h.slice(r.first, r.end).reduce((a, b) => a + b, 0);
        expect(r.above + drawn + r.below).toBe(total);
        // the visible area lies inside the drawn rows
        if (!following) {
          expect(r.above).toBeLessThanOrEqual(top);
          expect(Math.min(total, r.above + drawn)).toBeGreaterThanOrEqual(Math.min(total, top + 400));
        } else expect(r.above + drawn).toBe(total);
      }
  });
});

describe('row heights', () => {
  it('estimates undrawn rows by the average of the measured ones, and forgets rows gone from a long list', () => {
    const y = new RowHeights();
    expect(y.get('a')).toBe(DEFAULT_ROW_PX);
    expect(y.set('a', 20)).toBe(true);
    expect(y.set('b', 40)).toBe(true);
    expect(y.set('b', 40.2)).toBe(false); // below half a pixel: no change worth a redraw
    expect(y.get('b')).toBe(40);
    expect(y.get('c')).toBe(30);
    expect(y.set('b', 60)).toBe(true);
    expect(y.get('c')).toBe(40);

    for (let i = 0; i < 200; i++) y.set(`m${i}`, 10);
    y.prune(['a', 'm199']);
    expect(y.size).toBe(2);
    expect(y.get('a')).toBe(20);
    expect(y.get('zzz')).toBe(15);
  });
});
