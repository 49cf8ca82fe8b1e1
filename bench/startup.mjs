// Start-up to first contentful paint of the connect screen, against a bare
// WebKitGTK window loading a static page. Each run launches a fresh process
// through WebKitWebDriver; a wrapper stamps the launch time just before exec,
// and the page's own paint timing gives the first contentful paint. A run of
// MORVANE counts only once the front end has taken the static connect screen
// over, so a page whose script never starts cannot look fast. The two windows
// take turns at going first, so neither gains from the order.
// Launch times swing by tens of milliseconds from run to run; the page's own
// share (from the start of its navigation to the end of its response, and to
// the first contentful paint) swings by a few, so it is reported too: a change
// to the page shows there long before it shows in the ratio.
// Run: xvfb-run -a node bench/startup.mjs  (after a test build)
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session } from '../e2e/lib/webdriver.mjs';
import { binary, freePort } from '../e2e/lib/app.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const runs = Number(process.env.RUNS || 7);
const work = mkdtempSync(join(tmpdir(), 'morvane-bench-'));
const bare = join(work, 'bare_window');
execFileSync('sh', ['-c', `cc -O2 -o ${bare} ${join(root, 'bench/bare_window.c')} $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)`]);
const page = join(work, 'page.html');
writeFileSync(page, '<!doctype html><meta charset="utf-8"><title>bare</title><body style="background:#0d1320;color:#e4eaf5"><h1>static page</h1>');

async function once(program, args, readyScript) {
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
  const fcp = await s.waitFor(`
    if (!(${readyScript})) return null;
    const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
    const n = performance.getEntriesByType('navigation')[0];
    return e && n ? { at: performance.timeOrigin + e.startTime, inPage: e.startTime, response: n.responseEnd } : null;`,
    { timeoutMs: 30000, what: 'first contentful paint' });
  const launched = Number(readFileSync(stamp, 'utf8').trim()) / 1e6;
  await s.end();
  driver.kill();
  return { launch: fcp.at - launched, inPage: fcp.inPage, response: fcp.response };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const app = [];
const base = [];
const load = [loadavg()[0]];
const runBare = async () => base.push(await once(bare, [`file://${page}`], 'document.querySelector("h1")'));
const runApp = async () => app.push(await once(binary, [], 'document.querySelector("#root > .app-container:not([data-static])")'));
for (let i = 0; i < runs; i++) {
  if (i % 2 === 0) {
    await runBare();
    await runApp();
  } else {
    await runApp();
    await runBare();
  }
}
load.push(loadavg()[0]);
const range = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
const of = (results, key) => results.map((r) => r[key]);
const line = (xs) => `${median(xs).toFixed(0)} ms (${range(xs)})`;
const ratios = app.map((a, i) => a.launch / base[i].launch);
console.log(`start-up to first contentful paint over ${runs} runs (median, range), load average ${load.map((l) => l.toFixed(1)).join(' → ')}:`);
console.log(`  bare WebKitGTK window, static page: ${line(of(base, 'launch'))}`);
console.log(`  MORVANE connect screen:             ${line(of(app, 'launch'))}`);
console.log(`  ratio MORVANE / bare:               ${(median(of(app, 'launch')) / median(of(base, 'launch'))).toFixed(2)} (runs paired: median ${median(ratios).toFixed(2)}, ${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)})`);
console.log('the page\'s own share, from the start of its navigation:');
console.log(`  bare window: response ends ${line(of(base, 'response'))}, first contentful paint ${line(of(base, 'inPage'))}`);
console.log(`  MORVANE:     response ends ${line(of(app, 'response'))}, first contentful paint ${line(of(app, 'inPage'))}`);
