import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBlink } from './blink';

function Dot({ period, id = 'dot' }: { period: number | null; id?: string }) {
  const ref = useBlink<HTMLSpanElement>(period);
  return <span data-testid={id} ref={ref} />;
}

// The engine's IntersectionObserver, reduced to what the hook uses: the test
// says when the dots come into view or leave it.
const observers = new Set<FakeObserver>();
class FakeObserver {
  targets: Element[] = [];
  constructor(private readonly callback: IntersectionObserverCallback) {
    observers.add(this);
  }
  observe(el: Element) {
    this.targets.push(el);
  }
  disconnect() {
    observers.delete(this);
  }
  report(isIntersecting: boolean) {
    const entries = this.targets.map((target) => ({ target, isIntersecting }) as IntersectionObserverEntry);
    this.callback(entries, this as unknown as IntersectionObserver);
  }
}

let hidden = false;
beforeEach(() => {
  vi.useFakeTimers();
  hidden = false;
  vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
  observers.clear();
  vi.stubGlobal('IntersectionObserver', FakeObserver);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const dimAt = (el: HTMLElement, times: number[]) => {
  const out: boolean[] = [];
  let t = 0;
  for (const at of times) {
    act(() => void vi.advanceTimersByTime(at - t));
    t = at;
    out.push(el.hasAttribute('data-dim'));
  }
  return out;
};

describe('useBlink', () => {
  it('bright for the first half of each period, dim for the second; a new period starts over', () => {
    const { getByTestId, rerender } = render(<Dot period={2000} />);
    const dot = getByTestId('dot');
    expect(dimAt(dot, [0, 999, 1000, 1999, 2000, 3000, 4000])).toEqual([false, false, true, true, false, true, false]);
    act(() => void vi.advanceTimersByTime(1000));
    expect(dot.hasAttribute('data-dim')).toBe(true);
    rerender(<Dot period={1000} />);
    expect(dimAt(dot, [0, 499, 500, 1000])).toEqual([false, false, true, false]);
    rerender(<Dot period={null} />);
    expect(dimAt(dot, [0, 500, 5000])).toEqual([false, false, false]);
  });

  it('dots share one timer; a dot started later steps on the beat of the first', () => {
    const first = render(<Dot period={2000} id="a" />).getByTestId('a');
    act(() => void vi.advanceTimersByTime(300));
    const second = render(<Dot period={1500} id="b" />).getByTestId('b');
    expect(vi.getTimerCount()).toBe(1);
    // From the first dot's start: it steps every 1000 ms, the second every
    // 750 ms from the first dot's step at 1000 on, so both change at 1000
    // and 4000 and never a few milliseconds apart.
    const times = [999, 1000, 1749, 1750, 1999, 2000, 2499, 2500, 3249, 3250, 3999, 4000];
    const seen = times.map((at, k) => {
      act(() => void vi.advanceTimersByTime(at - (times[k - 1] ?? 300)));
      return [first.hasAttribute('data-dim'), second.hasAttribute('data-dim')];
    });
    expect(seen).toEqual([
      [false, false], [true, true], [true, true], [true, false], [true, false], [false, false],
      [false, false], [false, true], [true, true], [true, false], [true, false], [false, true],
    ]);
  });

  const showWindow = (shown: boolean) => {
    hidden = !shown;
    document.dispatchEvent(new Event('visibilitychange'));
  };
  const showDot = (shown: boolean) => {
    for (const o of observers) o.report(shown);
  };
  it.each([
    ['the window is hidden', showWindow],
    ['the dot is off screen', showDot],
  ])('no timer while %s; it blinks again when shown', (_, show) => {
    const { getByTestId, unmount } = render(<Dot period={2000} />);
    const dot = getByTestId('dot');
    showDot(true);
    act(() => void vi.advanceTimersByTime(1000));
    expect(dot.hasAttribute('data-dim')).toBe(true);
    act(() => show(false));
    expect(dot.hasAttribute('data-dim')).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    expect(dimAt(dot, [0, 5000])).toEqual([false, false]);
    act(() => show(true));
    expect(dimAt(dot, [0, 999, 1000])).toEqual([false, false, true]);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    expect(observers.size).toBe(0);
  });
});
