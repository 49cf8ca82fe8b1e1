import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBlink } from './blink';

function Dot({ period }: { period: number | null }) {
  const ref = useBlink<HTMLSpanElement>(period);
  return <span data-testid="dot" ref={ref} />;
}

let hidden = false;
beforeEach(() => {
  vi.useFakeTimers();
  hidden = false;
  vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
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

  it('no timer while the window is hidden; it blinks again when shown', () => {
    const { getByTestId, unmount } = render(<Dot period={2000} />);
    const dot = getByTestId('dot');
    act(() => void vi.advanceTimersByTime(1000));
    hidden = true;
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(dot.hasAttribute('data-dim')).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    hidden = false;
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(dimAt(dot, [0, 1000])).toEqual([false, true]);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
