// Chat flood: the real window connected to the fake channel while the fake
// realtime service floods its chat room at 200, 500 and 1,000 messages per
// second, between two idle phases of the same length. Per phase:
// frame times (a requestAnimationFrame loop in the page), how many messages
// were drawn and how late, the rows and the store count at the end, and the
// memory of the program's processes (the program and its WebKit helpers)
// sampled every few seconds.
//
// Run through bench/run-flood.sh (certificates, fakes, Xvfb, D-Bus session).
// FLOOD_SECONDS sets each phase's length (default 60), SAMPLE_SECONDS the
// memory sampling interval (default 3), FLOOD_RATES the rates (default
// "200,500,1000").
import { readFileSync, readdirSync } from 'node:fs';
import { startApp, fakes, sleep } from '../e2e/lib/app.mjs';
import { Keys } from '../e2e/lib/webdriver.mjs';

const seconds = Number(process.env.FLOOD_SECONDS || 60);
const sampleSeconds = Number(process.env.SAMPLE_SECONDS || 3);
const rates = (process.env.FLOOD_RATES || '200,500,1000').split(',').map(Number);
const CHANNEL = 'chatrooms.424242.v2'; // the fakes' default channel "testkanal"
const FRAME_MS = 1000 / 60;


// ---- processes and memory ------------------------------------------------------

function readProcs() {
  const procs = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // comm is in parentheses and may hold blanks; the fields after it are plain.
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      const cmdline = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0').join(' ');
      procs.set(Number(name), { pid: Number(name), ppid, comm, cmdline });
    } catch {
      // gone meanwhile
    }
  }
  return procs;
}

function descendants(procs, root) {
  const out = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    for (const p of procs.values()) if (p.ppid === pid) {
      out.push(p);
      queue.push(p.pid);
    }
  }
  return out;
}

/** The program and its WebKit helpers: the morvane process under our driver and everything below it. */
function programProcesses(driverPort) {
  const procs = readProcs();
  const driver = [...procs.values()].find((p) => p.comm === 'WebKitWebDriver' && p.cmdline.includes(`--port=${driverPort}`));
  if (!driver) throw new Error('WebKitWebDriver process not found');
  const program = descendants(procs, driver.pid).find((p) => p.comm === 'morvane');
  if (!program) throw new Error('morvane process not found under the driver');
  return [program, ...descendants(procs, program.pid)];
}

function memoryKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const rss = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
  let pss = 0;
  try {
    pss = Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
  } catch {}
  return { rss, pss };
}

function sampleMemory(driverPort) {
  let rss = 0;
  let pss = 0;
  const names = [];
  const byProcess = {};
  for (const p of programProcesses(driverPort)) {
    try {
      const m = memoryKiB(p.pid);
      rss += m.rss;
      pss += m.pss;
      names.push(p.comm);
      byProcess[p.comm] = (byProcess[p.comm] ?? 0) + m.rss / 1024;
    } catch {}
  }
  return { rssMiB: rss / 1024, pssMiB: pss / 1024, names, byProcess };
}

// ---- page probes -------------------------------------------------------------------

// A requestAnimationFrame loop recording frame-to-frame times, and an observer
// counting flood rows as they are drawn with their delay since the fake sent
// them (the row id carries the flood's start and the message's index).
const INSTALL = `
  if (!window.__probe) {
    const p = (window.__probe = { frames: [], drawn: 0, lags: [], rate: 1 });
    let last = performance.now();
    const tick = (t) => { p.frames.push(t - last); last = t; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    const list = document.querySelector('[data-testid="chat-list"] .chat-messages');
    new MutationObserver((records) => {
      const now = Date.now();
      for (const r of records) for (const n of r.addedNodes) {
        const id = n.nodeType === 1 ? n.dataset.id : undefined;
        if (!id || !id.startsWith('flood-')) continue;
        const [, started, i] = id.split('-');
        p.drawn += 1;
        p.lags.push(now - (Number(started) + (Number(i) * 1000) / p.rate));
      }
    }).observe(list, { childList: true });
  }
  window.__probe.frames = []; window.__probe.drawn = 0; window.__probe.lags = []; window.__probe.rate = arguments[0];
  return true;`;

const READ = `
  const p = window.__probe;
  const max = (xs) => xs.reduce((m, x) => Math.max(m, x), -Infinity);
  const q = (xs, f) => { const s = [...xs].sort((a, b) => a - b); return s.length ? s[Math.min(s.length - 1, Math.floor(f * s.length))] : null; };
  const count = document.querySelector('[data-testid="chat-count"]')?.textContent ?? '';
  return {
    frames: { n: p.frames.length, p50: q(p.frames, 0.5), p95: q(p.frames, 0.95), max: p.frames.length ? max(p.frames) : null,
              over50: p.frames.filter((d) => d > 50).length },
    drawn: p.drawn,
    lag: { p50: q(p.lags, 0.5), p95: q(p.lags, 0.95), max: p.lags.length ? max(p.lags) : null },
    rows: document.querySelectorAll('[data-testid="chat-list"] [data-testid="chat-message"]').length,
    store: Number.parseInt(count, 10),
    lastRow: [...document.querySelectorAll('[data-testid="chat-list"] [data-testid="chat-message"]')].pop()?.dataset.id ?? null,
  };`;

// ---- run -------------------------------------------------------------------------

await fakes.reset();
const app = await startApp();
const { session } = app;
const driverPort = new URL(session.base).port;
const phases = [];
try {
  const input = await session.find('[data-testid="connect-slug"]');
  await input.click();
  await input.type('testkanal' + Keys.ENTER);
  const sub = await fakes.call('/realtime/wait', { channel: CHANNEL, timeoutMs: 9000 });
  if (!sub.subscribed) throw new Error('the window did not subscribe the chat room');
  await session.find('[data-testid="chat-list"] .chat-messages');
  await sleep(2000); // let the connect toasts and first paints settle

  const first = sampleMemory(driverPort);
  console.log(`processes measured: ${first.names.join(', ')}`);
  console.log(`phase length ${seconds} s, memory sampled every ${sampleSeconds} s\n`);

  // An idle phase before the floods for reference, and one after them to see
  // how much memory the floods leave behind.
  for (const [i, rate] of [0, ...rates, 0].entries()) {
    const label = rate > 0 ? `${rate}/s` : i === 0 ? 'idle' : 'after';
    await session.exec(INSTALL, [rate || 1]);
    const sentBefore = (await fakes.call('/realtime/flood/status')).sent;
    const t0 = Date.now();
    if (rate > 0) await fakes.call('/realtime/flood', { channel: CHANNEL, perSecond: rate, seconds });
    const memory = [];
    for (;;) {
      memory.push({ t: (Date.now() - t0) / 1000, ...sampleMemory(driverPort) });
      const elapsed = (Date.now() - t0) / 1000;
      const running = rate > 0 ? (await fakes.call('/realtime/flood/status')).running : 0;
      if (elapsed >= seconds && running === 0) break;
      await sleep(Math.min(sampleSeconds * 1000, Math.max(100, (seconds - elapsed) * 1000)));
    }
    await sleep(500); // the last messages are applied on the next frame
    const page = await session.exec(READ);
    memory.push({ t: (Date.now() - t0) / 1000, ...sampleMemory(driverPort) });
    const sent = (await fakes.call('/realtime/flood/status')).sent - sentBefore;
    phases.push({ label, rate, sent, page, memory });
    console.log(
      `${label.padEnd(7)} sent ${String(sent).padStart(6)}  drawn ${String(page.drawn).padStart(6)}  rows ${page.rows}  store ${page.store}  ` +
        `frames p50 ${page.frames.p50?.toFixed(1)} p95 ${page.frames.p95?.toFixed(1)} max ${page.frames.max?.toFixed(1)} ms  ` +
        `RSS ${memory[0].rssMiB.toFixed(0)}→${Math.max(...memory.map((m) => m.rssMiB)).toFixed(0)}→${memory.at(-1).rssMiB.toFixed(0)} MiB`,
    );
  }
} finally {
  await fakes.call('/realtime/flood/stop', {}).catch(() => {});
  await app.stop();
  await app.profile.remove();
}

// ---- report ------------------------------------------------------------------------

const f1 = (x) => (x === null || x === undefined || Number.isNaN(x) ? '—' : x.toFixed(1));
const f2 = (x) => (x === null || x === undefined || Number.isNaN(x) ? '—' : x.toFixed(2));
const f3 = (x) => (x === null || x === undefined || Number.isNaN(x) ? '—' : x.toFixed(3));
const row = (cells) => `| ${cells.join(' | ')} |`;

console.log('\nFrames and messages');
console.log(row(['phase', 'sent', 'drawn', 'drawn/sent', 'rows', 'store', 'rows/sent', 'frame p50 ms', 'p95 ms', 'max ms', 'p95/16.7', 'frames >50 ms', 'delay p50 ms', 'delay p95 ms', 'last row is last sent']));
console.log(row(Array(15).fill('---')));
for (const p of phases) {
  const fr = p.page.frames;
  const lastSent = p.rate > 0 ? p.page.lastRow?.endsWith(`-${p.sent - 1}`) : null;
  console.log(
    row([
      p.label,
      p.sent,
      p.page.drawn,
      p.sent ? f3(p.page.drawn / p.sent) : '—',
      p.page.rows,
      p.page.store,
      p.sent ? f3(p.page.rows / p.sent) : '—',
      f1(fr.p50),
      f1(fr.p95),
      f1(fr.max),
      f2(fr.p95 / FRAME_MS),
      `${fr.over50}/${fr.n}`,
      p.rate ? f1(p.page.lag.p50) : '—',
      p.rate ? f1(p.page.lag.p95) : '—',
      lastSent === null ? '—' : lastSent ? 'yes' : 'no',
    ]),
  );
}

const base = phases[0].memory[0];
console.log('\nMemory of the program and its WebKit processes (sum of RSS; PSS beside it)');
const procNames = Object.keys(base.byProcess).sort();
console.log(row(['phase', 'RSS start MiB', 'RSS peak MiB', 'RSS end MiB', 'end / idle start', 'PSS end MiB', ...procNames.map((n) => `${n} end MiB`)]));
console.log(row(Array(6 + procNames.length).fill('---')));
for (const p of phases) {
  const m = p.memory;
  const end = m.at(-1);
  console.log(
    row([p.label, f1(m[0].rssMiB), f1(Math.max(...m.map((x) => x.rssMiB))), f1(end.rssMiB), f2(end.rssMiB / base.rssMiB), f1(end.pssMiB), ...procNames.map((n) => f1(end.byProcess[n]))]),
  );
}
console.log('\nRSS over time (MiB, every sample)');
for (const p of phases) console.log(`${p.label.padEnd(7)} ${p.memory.map((m) => m.rssMiB.toFixed(0)).join(' ')}`);
