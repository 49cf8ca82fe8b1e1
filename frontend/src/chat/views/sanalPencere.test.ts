import { describe, expect, it } from 'vitest';
import { pencereHesapla, SatirYukseklikleri, VARSAYILAN_SATIR_PX } from './sanalPencere';

const esit = (n: number, h = 20) => Array.from({ length: n }, () => h);

describe('drawn range of the chat list', () => {
  // rows of 20 px unless said; visible area 100 px; margin 50 px
  it.each([
    ['following: the newest rows filling the area and the margin above', esit(100), 0, true, { bas: 92, son: 100, ust: 1840, alt: 0 }],
    ['following ignores a stale scroll position', esit(100), 40, true, { bas: 92, son: 100, ust: 1840, alt: 0 }],
    ['following a short list draws all of it', esit(5), 0, true, { bas: 0, son: 5, ust: 0, alt: 0 }],
    ['following a row taller than the area draws at least that row', [...esit(10), 400], 0, true, { bas: 10, son: 11, ust: 200, alt: 0 }],
    ['reading at the top', esit(100), 0, false, { bas: 0, son: 8, ust: 0, alt: 1840 }],
    // visible 200–300, drawn from 150 to 350: row 7 (140–160) is the first reaching past 150
    ['reading in the middle', esit(100), 200, false, { bas: 7, son: 18, ust: 140, alt: 1640 }],
    ['reading with rows of mixed height', [10, 10, 100, 10, 10, 10, 10, 10, 10, 10], 130, false, { bas: 2, son: 10, ust: 20, alt: 0 }],
    ['reading past the end (rows were removed) still draws the last row', esit(10), 5000, false, { bas: 9, son: 10, ust: 180, alt: 0 }],
    ['an empty list', [], 0, true, { bas: 0, son: 0, ust: 0, alt: 0 }],
  ])('%s', (_ad, yukseklikler, gorunumUst, takip, beklenen) => {
    expect(pencereHesapla({ yukseklikler, gorunumUst, gorunumH: 100, takip, pay: 50 })).toEqual(beklenen);
  });

  it('the blocks and the drawn rows always add up to the whole list', () => {
    const h = Array.from({ length: 300 }, (_, i) => 18 + ((i * 7) % 23));
    const toplam = h.reduce((a, b) => a + b, 0);
    for (let ust = 0; ust <= toplam; ust += 97)
      for (const takip of [false, true]) {
        const p = pencereHesapla({ yukseklikler: h, gorunumUst: ust, gorunumH: 400, takip });
        const cizilen = h.slice(p.bas, p.son).reduce((a, b) => a + b, 0);
        expect(p.ust + cizilen + p.alt).toBe(toplam);
        // the visible area lies inside the drawn rows
        if (!takip) {
          expect(p.ust).toBeLessThanOrEqual(ust);
          expect(Math.min(toplam, p.ust + cizilen)).toBeGreaterThanOrEqual(Math.min(toplam, ust + 400));
        } else expect(p.ust + cizilen).toBe(toplam);
      }
  });
});

describe('row heights', () => {
  it('estimates undrawn rows by the average of the measured ones, and forgets rows gone from a long list', () => {
    const y = new SatirYukseklikleri();
    expect(y.get('a')).toBe(VARSAYILAN_SATIR_PX);
    expect(y.set('a', 20)).toBe(true);
    expect(y.set('b', 40)).toBe(true);
    expect(y.set('b', 40.2)).toBe(false); // below half a pixel: no change worth a redraw
    expect(y.get('b')).toBe(40);
    expect(y.get('c')).toBe(30);
    expect(y.set('b', 60)).toBe(true);
    expect(y.get('c')).toBe(40);

    for (let i = 0; i < 200; i++) y.set(`m${i}`, 10);
    y.budama(['a', 'm199']);
    expect(y.size).toBe(2);
    expect(y.get('a')).toBe(20);
    expect(y.get('zzz')).toBe(15);
  });
});
