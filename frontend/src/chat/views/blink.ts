// Blinking in two steps for status dots that blink for as long as a channel
// is open. An endless CSS animation, even one that moves in steps, keeps the
// engine's animation clock running every frame (without a GPU that is more
// than a per cent of a core for two dots); a timer instead wakes the page
// twice a period. Every wake-up and every rendering update costs the web
// process and the window about a millisecond however small the change, so
// all dots share one timer and a dot that starts while another blinks takes
// its steps on the other's beat: where their periods meet, both change in the
// same update. While the window is hidden, or a dot is not on screen
// (scrolled away, or inside something hidden), it takes no steps, and with
// no dot left no timer runs.
import { useCallback, type RefCallback } from 'react';

interface Dot {
  el: HTMLElement;
  half: number;
  /** Date.now() of the next step. */
  next: number;
  dim: boolean;
}

const running = new Set<Dot>();
let timer: ReturnType<typeof setTimeout> | null = null;

function schedule() {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  if (running.size === 0) return;
  let due = Infinity;
  for (const d of running) due = Math.min(due, d.next);
  timer = setTimeout(stepDue, Math.max(0, due - Date.now()));
}

function stepDue() {
  timer = null;
  const now = Date.now();
  for (const d of running) {
    if (d.next > now) continue;
    d.dim = !d.dim;
    d.el.toggleAttribute('data-dim', d.dim);
    // After a stall (a suspended machine) start the beat afresh.
    d.next = d.next + d.half > now ? d.next + d.half : now + d.half;
  }
  schedule();
}

/** Starts a dot bright; its first step falls on the beat of a dot already blinking. */
function run(d: Dot) {
  running.delete(d);
  d.dim = false;
  d.el.removeAttribute('data-dim');
  const now = Date.now();
  let beat = Infinity;
  for (const o of running) beat = Math.min(beat, o.next);
  d.next = beat === Infinity ? now + d.half : beat - now >= d.half / 2 ? beat : beat + d.half;
  running.add(d);
  schedule();
}

function stop(d: Dot) {
  running.delete(d);
  d.dim = false;
  d.el.removeAttribute('data-dim');
  schedule();
}

/**
 * A ref for an element that is bright for the first half of each `periodMs`
 * and carries `data-dim` for the second (the stylesheet dims it); `null`
 * leaves it steady.
 */
export function useBlink<T extends HTMLElement>(periodMs: number | null): RefCallback<T> {
  return useCallback(
    (el: T | null) => {
      if (!el || periodMs === null || !(periodMs > 0)) return undefined;
      const dot: Dot = { el, half: periodMs / 2, next: 0, dim: false };
      // On screen until the observer says otherwise; an engine without one
      // blinks whenever the window shows.
      let inView = true;
      const update = () => (!document.hidden && inView ? run(dot) : stop(dot));
      const seen =
        typeof IntersectionObserver === 'function'
          ? new IntersectionObserver((entries) => {
              const now = entries[entries.length - 1]?.isIntersecting ?? inView;
              if (now === inView) return;
              inView = now;
              update();
            })
          : null;
      seen?.observe(el);
      document.addEventListener('visibilitychange', update);
      update();
      return () => {
        seen?.disconnect();
        document.removeEventListener('visibilitychange', update);
        stop(dot);
      };
    },
    [periodMs],
  );
}
