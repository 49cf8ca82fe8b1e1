// Entry of the page. index.html already holds the connect screen as plain
// markup, its input taking typing; parsing and running the whole front end
// takes longer than drawing it, so that screen is painted first and the front
// end loads right after (the connect screen takes the input's text over).
// (The styles come with boot.tsx: the build puts them all in the one
// stylesheet that index.html links.)

const root = document.getElementById('root')!;
const staticStart = root.querySelector('[data-static]') !== null;
// Before the first paint: the static screen must not play the entry animation.
if (staticStart) document.documentElement.classList.add('static-start');

let started = false;
const start = () => {
  if (started) return;
  started = true;
  import('./app/boot').catch((e) => console.error(e));
};

if (staticStart && document.visibilityState === 'visible') {
  // Animation frames run just before a paint; the task queued from one runs
  // after it. A page hidden before its first frame gets none: it starts then,
  // and the timer stands in for a frame that never comes.
  requestAnimationFrame(() => setTimeout(start, 0));
  document.addEventListener('visibilitychange', start, { once: true });
  setTimeout(start, 1000);
} else {
  start();
}

export {};
