// Entry of the page. index.html already holds the connect screen as plain
// markup; parsing and running the whole front end takes longer than drawing
// it, so that screen is painted first and the front end loads right after.
import './shell/base.css';

const root = document.getElementById('root')!;
const staticStart = root.querySelector('[data-static]') !== null;
// Before the first paint: the static screen must not play the entry animation.
if (staticStart) document.documentElement.classList.add('static-start');

let started = false;
const start = () => {
  if (started) return;
  started = true;
  void import('./boot');
};

if (staticStart) {
  // Animation frames run just before a paint; the task queued from one runs
  // after it. A page that is not shown gets no frames: the timer starts it.
  requestAnimationFrame(() => setTimeout(start, 0));
  setTimeout(start, 200);
} else {
  start();
}
