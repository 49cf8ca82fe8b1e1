// Blinking in two steps for status dots that blink for as long as a channel
// is open. An endless CSS animation, even one that moves in steps, keeps the
// engine's animation clock running every frame (without a GPU that is more
// than a per cent of a core for two dots); a timer instead wakes the page
// twice a period. While the window is hidden, or the dot is not on screen
// (scrolled away, or inside something hidden), no timer runs.
import { useCallback, type RefCallback } from 'react';

/**
 * A ref for an element that is bright for the first half of each `periodMs`
 * and carries `data-dim` for the second (the stylesheet dims it); `null`
 * leaves it steady.
 */
export function useBlink<T extends HTMLElement>(periodMs: number | null): RefCallback<T> {
  return useCallback(
    (el: T | null) => {
      if (!el || periodMs === null || !(periodMs > 0)) return undefined;
      const half = periodMs / 2;
      let timer: ReturnType<typeof setTimeout> | null = null;
      let dim = false;
      // On screen until the observer says otherwise; an engine without one
      // blinks whenever the window shows.
      let inView = true;
      const step = () => {
        dim = !dim;
        el.toggleAttribute('data-dim', dim);
        timer = setTimeout(step, half);
      };
      const start = () => {
        if (timer !== null) clearTimeout(timer);
        timer = null;
        dim = false;
        el.removeAttribute('data-dim');
        if (!document.hidden && inView) timer = setTimeout(step, half);
      };
      const seen =
        typeof IntersectionObserver === 'function'
          ? new IntersectionObserver((entries) => {
              const now = entries[entries.length - 1]?.isIntersecting ?? inView;
              if (now === inView) return;
              inView = now;
              start();
            })
          : null;
      seen?.observe(el);
      document.addEventListener('visibilitychange', start);
      start();
      return () => {
        seen?.disconnect();
        document.removeEventListener('visibilitychange', start);
        if (timer !== null) clearTimeout(timer);
        el.removeAttribute('data-dim');
      };
    },
    [periodMs],
  );
}
