// A streamer's evening in the real window, for as long as SOAK_MINUTES says
// (default 60): a paired streamer on their own channel with the stream
// centre's whole dashboard, chat at 50 messages a second with bursts, the
// live feed, an AI analysis every five minutes, view switches, and idle
// stretches. It reports whether the program lived through it, how its
// memory went, and what the page's own calls got.
//
// SOAK_CALLS=N adds a steady caller: the page asks the program's version in
// batches of N, a batch as soon as the last is answered, each answer checked.
//
// SOAK_DRIVER=1 runs the window under WebKitWebDriver, which also asks the
// page every few seconds, as a test does; otherwise the program runs alone
// and the same page-side load comes from a script of the test build's own
// (MORVANE_TEST_PAGE_SCRIPT), so no automation is attached at all.
//
// Run through bench/run-soak.sh (certificates, fakes, Xvfb, D-Bus session).
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadavg } from 'node:os';
import { binary, fakes, makeProfile, processesOf, programEnv, sleep, startApp } from '../e2e/lib/app.mjs';
import { streamerWithEveryWidget } from '../e2e/lib/page.mjs';

const minutes = Number(process.env.SOAK_MINUTES || 60);
const driven = process.env.SOAK_DRIVER === '1';
const batch = Number(process.env.SOAK_CALLS || 0);
const USER = 'yayinci';
const CHATROOM = 'chatrooms.9001001.v2';
// The page's side: opens the stream centre, switches views every two
// minutes, asks the local AI for an analysis every five, and writes what its
// calls got to the console (the test build writes it to standard output).
const PAGE = `(() => {
  if (window.__soak) return;
  const s = (window.__soak = { opened: false, switches: 0, analyses: 0, answered: 0, failed: 0, lastError: null });
  const report = () => console.log('SOAK ' + JSON.stringify(s));
  const open = () => {
    const input = document.querySelector('[data-testid="connect-slug"]');
    if (!input || input.value !== ${JSON.stringify(USER)}) return setTimeout(open, 500);
    input.form.requestSubmit();
    s.opened = true;
  };
  open();
  const views = ['yayin', 'chat', 'analysis'];
  setInterval(() => {
    const tab = document.querySelector('[data-testid="view-tab-' + views[++s.switches % views.length] + '"]');
    if (tab) tab.click();
  }, 120000);
  const analyse = () => {
    s.analyses++;
    window.__MORVANE__.invoke('call_ollama', { payload: { model: 'llama3', stream: false,
      messages: [{ role: 'user', content: 'Son beş dakikanın sohbetini özetle.' }] } }).then(
      () => { s.answered++; }, (e) => { s.failed++; s.lastError = String(e); });
  };
  setInterval(analyse, 300000);
  s.versions = 0;
  s.wrongVersions = 0;
  (async () => {
    for (const n = ${batch}; n > 0; ) {
      const calls = [];
      for (let i = 0; i < n; i++)
        calls.push(window.__MORVANE__.invoke('app|version', {}).then(
          (v) => { if (v === '1.5.1') s.versions++; else s.wrongVersions++; },
          (e) => { s.wrongVersions++; s.lastError = String(e); }));
      await Promise.all(calls);
    }
  })();
  setInterval(report, 60000);
})();`;

/** The program's own process (not its web engine's helpers) and its resident memory in MiB. */
function programMemory(home) {
  for (const pid of processesOf(home)) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, 'utf8').trim() !== 'morvane') continue;
      const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      return { pid, mib: rss ? Number(rss[1]) / 1024 : null };
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

/** Starts the window, driven or alone; returns { home, alive(), status(), pageStats(), stop() }. */
async function openWindow() {
  if (driven) {
    const app = await startApp();
    await app.session.exec(PAGE);
    return {
      home: app.profile.home,
      status: () => app.exitStatus(0),
      pageStats: () => app.session.exec('return window.__soak'),
      stop: async () => {
        await app.stop().catch(() => {});
        await app.profile.remove();
      },
    };
  }
  const profile = makeProfile();
  const script = join(profile.home, 'soak-page.js');
  writeFileSync(script, PAGE);
  const child = spawn(binary, [], {
    env: programEnv(profile, { MORVANE_TEST_PAGE_SCRIPT: script }),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let last = null;
  let tail = '';
  const read = (d) => {
    tail = (tail + d).slice(-20000);
    for (const m of String(d).matchAll(/SOAK (\{.*\})/g)) last = JSON.parse(m[1]);
  };
  child.stdout.on('data', read);
  child.stderr.on('data', read);
  let exit = null;
  child.on('exit', (code, signal) => (exit = signal ? `signal ${signal}` : code));
  return {
    home: profile.home,
    status: async () => exit,
    pageStats: async () => last,
    tail: () => tail,
    stop: async () => {
      if (exit === null) child.kill('SIGTERM');
      await new Promise((r) => (exit !== null ? r() : child.once('exit', r)));
      await profile.remove();
    },
  };
}

await streamerWithEveryWidget(USER);
const win = await openWindow();
const started = Date.now();
const end = started + minutes * 60_000;
const samples = [];
let died = null;
let floodUntil = 0;
console.log(`soak: ${minutes} min, ${driven ? 'driven by WebKitWebDriver' : 'without a driver'}, load average ${loadavg()[0].toFixed(1)}`);
for (let n = 0; Date.now() < end; n++) {
  // Ten-minute rounds: seven minutes of chat (50/s, a 300/s burst of five
  // seconds every two minutes) and live events, then three quiet ones.
  const inRound = ((Date.now() - started) / 60_000) % 10;
  if (inRound < 7) {
    if (Date.now() >= floodUntil) {
      await fakes.call('/realtime/flood', { channel: CHATROOM, perSecond: 50, seconds: 60, mix: 'realistic' }).catch(() => {});
      floodUntil = Date.now() + 60_000;
    }
    if (n % 40 === 20) await fakes.call('/realtime/flood', { channel: CHATROOM, perSecond: 300, seconds: 5, mix: 'realistic' }).catch(() => {});
    await fakes.call('/account/feed', { olay: { id: `o${n}`, tur: n % 3 ? 'takip' : 'abone', ad: `kisi${n}`, ts: Date.now() } }).catch(() => {});
  } else if (floodUntil > Date.now()) {
    await fakes.call('/realtime/flood/stop', {}).catch(() => {});
    floodUntil = 0;
  }
  await sleep(3000);
  const status = await win.status();
  if (status !== null) {
    died = status;
    break;
  }
  if (driven) await win.pageStats().catch(() => {});
  if (n % 20 === 0) {
    const mem = programMemory(win.home);
    samples.push({ min: (Date.now() - started) / 60_000, mib: mem?.mib ?? null });
  }
}
await fakes.call('/realtime/flood/stop', {}).catch(() => {});
const stats = died === null ? await win.pageStats().catch(() => null) : null;
const ranMin = (Date.now() - started) / 60_000;
const mems = samples.filter((s) => s.mib !== null).map((s) => s.mib);
console.log(JSON.stringify({
  mode: driven ? 'driven' : 'alone',
  minutes: Number(ranMin.toFixed(1)),
  crashed: died !== null,
  exit: died,
  page: stats,
  programMiB: mems.length ? { first: mems[0].toFixed(0), last: mems.at(-1).toFixed(0), peak: Math.max(...mems).toFixed(0) } : null,
  loadAverage: loadavg()[0].toFixed(1),
}));
if (died !== null && win.tail) console.log(win.tail().slice(-3000));
await win.stop();
process.exit(died === null ? 0 : 1);
