// Start-up of MORVANE against a bare WebKitGTK window loading a static page:
// to the first contentful paint, the connect screen that index.html holds as
// plain markup. Its input is a real one and takes typing from that paint on,
// so the first paint is also when the input takes typing (for a build whose
// first screen has no input, the page's mark "morvane:interactive", set when
// the front end's first render is in the document). Each run types a key as
// early as the driver can, fails unless it shows in the input it went to, and
// again in the connect screen's input once the front end has taken the screen
// over (that moment is reported too). Each run launches a fresh process
// through WebKitWebDriver; a wrapper stamps the launch time just before exec,
// and the page's own timing gives the rest. The windows take turns at going
// first, so none gains from the order; the times of ours are given as ratios
// to the bare window's first paint in the same round.
// Launch times swing by tens of milliseconds from run to run; the page's own
// share (from the start of its navigation to the end of its response, and to
// the first contentful paint) swings by a few, so it is reported too: a change
// to the page shows there long before it shows in the ratio.
// Run: unshare -n bash -c 'ip link set lo up; xvfb-run -a node bench/startup.mjs'  (after a test build)
import { spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session } from '../e2e/lib/webdriver.mjs';
import { binary, freePort } from '../e2e/lib/app.mjs';
import { buildBareWindow } from './bare.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const runs = Number(process.env.RUNS || 7);
const { work, bin: bare, staticPage: page } = buildBareWindow();

const CONNECT_INPUT = '#root > .app-container:not([data-static]) input.connect-input';
const TAKEN_OVER = 'document.querySelector("#root > .app-container:not([data-static])")';

async function once(program, args, readyScript, { ours = false } = {}) {
  const home = mkdtempSync(join(work, 'home-'));
  for (const d of ['.local/share', '.cache']) mkdirSync(join(home, d), { recursive: true });
  const stamp = join(home, 'launched');
  const wrapper = join(home, 'launch');
  writeFileSync(wrapper, `#!/bin/sh\ndate +%s%N > '${stamp}'\nexec '${program}' ${args.map((a) => `'${a}'`).join(' ')}\n`);
  chmodSync(wrapper, 0o755);
  // A free port: with a guessed one, another run's driver could answer.
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), XDG_CACHE_HOME: join(home, '.cache') },
    stdio: 'ignore',
  });
  let exited = false;
  driver.on('exit', () => (exited = true));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100 && !exited; i++) {
    try { if ((await fetch(base + '/status')).ok) break; } catch {}
    await new Promise((r) => setTimeout(r, 50));
  }
  if (exited) throw new Error(`WebKitWebDriver on port ${port} ended before it answered`);
  const s = await Session.create(base, { 'webkitgtk:browserOptions': { binary: wrapper, args: [] } });
  let typedStatic = null;
  if (ours) {
    // A key typed as early as the driver can, into the focused connect input
    // of whichever screen is up (the page waits for it itself: the driver's
    // polling is slower than the take-over).
    await s.execAsync(`
      const done = arguments[arguments.length - 1];
      window.__typed = [];
      document.addEventListener('input', (e) => window.__typed.push({ value: e.target.value, static: !!e.target.closest('[data-static]') }), true);
      const focused = () => (document.activeElement?.matches('#root input.connect-input') ? done(true) : setTimeout(focused, 0));
      focused();`);
    await s.keys('m');
  }
  const fcp = await s.waitFor(`
    if (!(${readyScript})) return null;
    const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
    const n = performance.getEntriesByType('navigation')[0];
    const i = performance.getEntriesByName('morvane:interactive')[0];
    if (${ours} && !i) return null;
    return e && n ? { origin: performance.timeOrigin, fcp: e.startTime, response: n.responseEnd,
                      interactive: i ? i.startTime : null } : null;`,
    { timeoutMs: 30000, what: 'first contentful paint' });
  let typableInPage = null;
  if (ours) {
    // The key shows in the input it went to, and again in the connect
    // screen's input once the front end has taken over.
    const typed = await s.exec('return window.__typed');
    if (typed.length !== 1 || typed[0].value !== 'm') throw new Error(`the connect input did not take typing (${JSON.stringify(typed)})`);
    typedStatic = typed[0].static;
    const value = await s.exec(`return document.querySelector(${JSON.stringify(CONNECT_INPUT)}).value`);
    if (value !== 'm') throw new Error(`the key did not survive the take-over (value ${JSON.stringify(value)})`);
    // The input takes typing from the first paint when that paint holds it;
    // without it (an older build), from the take-over.
    const staticInput = await s.execAsync(`
      const done = arguments[arguments.length - 1];
      fetch('/index.html').then((r) => r.text()).then(
        (html) => done(!!new DOMParser().parseFromString(html, 'text/html').querySelector('#root > [data-static] input.connect-input[autofocus]')),
        () => done(false));`);
    typableInPage = staticInput ? fcp.fcp : fcp.interactive;
  }
  const launched = Number(readFileSync(stamp, 'utf8').trim()) / 1e6;
  await s.end();
  driver.kill();
  return {
    launch: fcp.origin + fcp.fcp - launched,
    inPage: fcp.fcp,
    response: fcp.response,
    typable: typableInPage === null ? null : fcp.origin + typableInPage - launched,
    typableInPage,
    takenOver: fcp.interactive === null ? null : fcp.origin + fcp.interactive - launched,
    takenOverInPage: fcp.interactive,
    typedStatic,
  };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// The windows of a round, each launched once per round; the order turns from
// round to round. BEFORE=<program> adds another build of MORVANE (e.g. the
// test build of the previous commit, copied aside) to the same rounds.
const windows = [
  { name: 'bare WebKitGTK window, static page', run: () => once(bare, [`file://${page}`], 'document.querySelector("h1")'), results: [] },
  { name: 'MORVANE', run: () => once(binary, [], TAKEN_OVER, { ours: true }), results: [] },
];
if (process.env.BEFORE) windows.push({ name: `MORVANE before (${process.env.BEFORE})`, run: () => once(process.env.BEFORE, [], TAKEN_OVER, { ours: true }), results: [] });
const load = [loadavg()[0]];
for (let i = 0; i < runs; i++) {
  for (let k = 0; k < windows.length; k++) {
    const w = windows[(i + k) % windows.length];
    w.results.push(await w.run());
  }
}
load.push(loadavg()[0]);
const range = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
const of = (results, key) => results.map((r) => r[key]);
const line = (xs) => `${median(xs).toFixed(0)} ms (${range(xs)})`;
const base = windows[0].results;
const ratio = (results, key) => {
  const paired = results.map((a, i) => a[key] / base[i].launch);
  return `${(median(of(results, key)) / median(of(base, 'launch'))).toFixed(2)} (runs paired: median ${median(paired).toFixed(2)}, ${Math.min(...paired).toFixed(2)}–${Math.max(...paired).toFixed(2)})`;
};
console.log(`start-up over ${runs} runs (median, range), load average ${load.map((l) => l.toFixed(1)).join(' → ')}:`);
console.log(`  ${windows[0].name}, first contentful paint: ${line(of(base, 'launch'))}`);
for (const w of windows.slice(1)) {
  console.log(`  ${w.name}:`);
  console.log(`    connect screen, first contentful paint: ${line(of(w.results, 'launch'))}, ratio to the bare window's ${ratio(w.results, 'launch')}`);
  console.log(`    input takes typing:                     ${line(of(w.results, 'typable'))}, ratio to the bare window's ${ratio(w.results, 'typable')}`);
  console.log(`    front end has taken over:               ${line(of(w.results, 'takenOver'))}, ratio to the bare window's ${ratio(w.results, 'takenOver')}`);
  console.log(`    the early key went to the static screen's input in ${w.results.filter((r) => r.typedStatic).length} of ${runs} runs`);
}
console.log('the page\'s own share, from the start of its navigation:');
console.log(`  bare window: response ends ${line(of(base, 'response'))}, first contentful paint ${line(of(base, 'inPage'))}`);
for (const w of windows.slice(1))
  console.log(`  ${w.name}: response ends ${line(of(w.results, 'response'))}, first contentful paint ${line(of(w.results, 'inPage'))}, input takes typing ${line(of(w.results, 'typableInPage'))}, front end has taken over ${line(of(w.results, 'takenOverInPage'))}`);
