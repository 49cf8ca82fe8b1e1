// Chat flood: the real window connected to the fake channel while the fake
// realtime service floods its chat room with realistic messages (badges,
// emotes, replies, links) at 200, 500 and 1,000 messages per second, between
// idle phases of the same length: "idle" before, "after" with the frames
// still timed, and "quiet" with nothing asking for frames. The yardstick is the plain page
// (bench/plain_chat.html in bench/bare_window.c: the same engine with the
// program's compositing and memory limit, one WebSocket to the same fake and
// one https request, every message appended as a row, the newest 300 kept),
// run through the same sequence in the same run; the two take turns at going
// first. The whole sequence runs FLOOD_RUNS times, each in fresh windows, and
// every figure is reported as the median and the range of the runs, and as
// the ratio to the plain page of the same run.
//
// Per phase:
// - frame times (a requestAnimationFrame loop in the page) and the share of
//   frames over 50 ms;
// - messages drawn: a message counts once, by its id, once its row has been
//   painted wholly inside the list's visible area and is fully opaque (no
//   animation running, and still wholly in view when it ends); its delay runs
//   from the moment the fake sent it;
// - CPU time of the window's processes (user and system), per second and per
//   1,000 messages;
// - memory of the window's processes as the union of their physical pages
//   (each page once) and as the sum of their PSS, with the list per process;
//   the bare WebKitGTK window on a static page is measured the same way at
//   the start of every run.
//
// Run through bench/run-flood.sh (certificates, fakes, Xvfb, D-Bus session).
// FLOOD_SECONDS sets each phase's length (default 60), FLOOD_RUNS the runs
// (default 5), SAMPLE_SECONDS the memory sampling interval (default 5),
// FLOOD_RATES the rates (default "200,500,1000"). FLOOD_SOAK_SECONDS=600 runs
// the soak instead: one program at 200 messages a second for that long, its
// memory every SAMPLE_SECONDS, and the growth over the second half.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp, fakes, ports, sleep } from '../e2e/lib/app.mjs';
import { Keys } from '../e2e/lib/webdriver.mjs';
import { cpuSeconds, descendants, measure, readProcs } from './memory.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const seconds = Number(process.env.FLOOD_SECONDS || 60);
const runs = Number(process.env.FLOOD_RUNS || 5);
const sampleSeconds = Number(process.env.SAMPLE_SECONDS || 5);
const rates = (process.env.FLOOD_RATES || '200,500,1000').split(',').map(Number);
// FLOOD_DRAWN=0 leaves out the drawn check (to see what the probe itself costs).
const checkDrawn = process.env.FLOOD_DRAWN !== '0';
const CHANNEL = 'chatrooms.424242.v2'; // the fakes' default channel "testkanal"

// ---- rendering mode ------------------------------------------------------------------

/** The mode the program picks, by the same rule (override, LIBGL_ALWAYS_SOFTWARE, a GPU render node). */
function renderingMode() {
  const o = process.env.MORVANE_COMPOSITING ?? '';
  const sw = process.env.LIBGL_ALWAYS_SOFTWARE ?? '';
  let node = false;
  try {
    node = readdirSync('/dev/dri').some((n) => n.startsWith('renderD'));
  } catch {}
  const gl = node && !(sw && sw !== '0' && sw !== 'false') ? 'GPU' : 'software GL (llvmpipe)';
  if (o === 'on' || o === '1') return `composited, ${gl}`;
  if (o === 'off' || o === '0') return `non-composited (forced), ${gl}`;
  return gl === 'GPU' ? 'composited, GPU' : 'non-composited (software GL detected)';
}

// ---- processes -----------------------------------------------------------------------

// The reference windows: bench/bare_window.c, the same engine with the
// program's settings, built once per run of the bench.
const { work, bin: bareBin, staticPage } = buildBareWindow('morvane-flood-');
const plainPage =
  `file://${join(root, 'bench/plain_chat.html')}?site=${ports.site}&realtime=${ports.realtime}&channel=${CHANNEL}&slug=testkanal`;

/** A window and its WebKit helpers: the `comm` process under the driver this bench started (by its process id) and everything below it. */
function programProcesses(driverPid, comm = 'morvane') {
  const procs = readProcs();
  if (procs.get(driverPid)?.comm !== 'WebKitWebDriver') throw new Error(`WebKitWebDriver process ${driverPid} not found`);
  const program = descendants(procs, driverPid).find((p) => p.comm === comm);
  if (!program) throw new Error(`${comm} process not found under the driver`);
  return [program, ...descendants(procs, program.pid)];
}

/** The bare WebKitGTK window on a static page, measured when it has settled. */
async function bareWindowMemory() {
  const home = mkdtempSync(join(work, 'home-'));
  for (const d of ['.local/share', '.cache']) mkdirSync(join(home, d), { recursive: true });
  const child = spawn(bareBin, [`file://${staticPage}`], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), XDG_CACHE_HOME: join(home, '.cache') },
    stdio: 'ignore',
  });
  try {
    // Settled: the web process exists and the union has not moved by 2 % over three samples.
    let last = [];
    for (let i = 0; i < 40; i++) {
      await sleep(1000);
      const procs = readProcs();
      const group = [procs.get(child.pid), ...descendants(procs, child.pid)].filter(Boolean);
      if (!group.some((p) => p.comm.startsWith('WebKitWebProces'))) continue;
      last.push(measure(group));
      if (last.length >= 3) {
        const u = last.slice(-3).map((m) => m.unionMiB);
        if (Math.max(...u) - Math.min(...u) < 0.02 * Math.max(...u)) break;
      }
    }
    return last.at(-1) ?? null;
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    rmSync(home, { recursive: true, force: true });
  }
}

// ---- page probes -------------------------------------------------------------------

// A requestAnimationFrame loop recording frame-to-frame times. New flood rows
// are watched by an IntersectionObserver on the list, whose report comes with
// the rendering update that put the row on screen. A message counts once (by
// its id: a list that draws only the rows near the view may mount the same
// message's row again), and only while its row is wholly inside the list's
// visible area; a row with an animation still running (the slide-in starts
// transparent) counts once the animation has finished and only if the row is
// then still wholly in view, else it waits to come into view again. Rows that
// leave the list or scroll away before they were on screen are never drawn.
const INSTALL = `
  // The probe lives in the heap it helps to measure, so what it keeps does not
  // grow with the messages: ids drawn as one bit each per flood, frame times
  // and delays as histograms (values to the nearest 0.1 ms and 1 ms; the
  // longest frame exact).
  const hist = (bins, width) => ({ counts: new Uint32Array(bins), width, n: 0, max: -Infinity, over50: 0 });
  if (!window.__probe) {
    // What each phase starts afresh is set below, on every install.
    const p = (window.__probe = { io: null });
    p.add = (h, v) => {
      h.counts[Math.min(h.counts.length - 1, Math.max(0, Math.round(v / h.width)))] += 1;
      h.n += 1;
      if (v > h.max) h.max = v;
      if (v > 50) h.over50 += 1;
    };
    let last = 0;
    let running = false;
    const tick = (t) => {
      if (!p.timing) { running = false; return; }
      p.add(p.frames, t - last);
      last = t;
      requestAnimationFrame(tick);
    };
    // The loop asks for every frame, so it runs only while frames are timed.
    p.time = () => {
      if (running || !p.timing) return;
      running = true;
      requestAnimationFrame((t) => { last = t; requestAnimationFrame(tick); });
    };
    // Whether a message was drawn already; marks it drawn when asked to.
    p.drawnBefore = (started, i, mark) => {
      let bits = p.floods.get(started);
      const byte = i >> 3;
      if (!bits || bits.length <= byte) {
        if (!mark) return false;
        const grown = new Uint8Array(Math.max(1024, 2 * (byte + 1)));
        if (bits) grown.set(bits);
        p.floods.set(started, (bits = grown));
      }
      const was = (bits[byte] >> (i & 7)) & 1;
      if (mark) bits[byte] |= 1 << (i & 7);
      return was === 1;
    };
    const list = document.querySelector('[data-testid="chat-list"]');
    const inside = (r, v) => r.height > 0 && r.top >= v.top - 0.5 && r.bottom <= v.bottom + 0.5 && r.left >= v.left - 0.5 && r.right <= v.right + 0.5;
    // The list's visible area: its padding box, as the observer's root bounds are.
    const view = () => {
      const b = list.getBoundingClientRect();
      return { top: b.top + list.clientTop, bottom: b.top + list.clientTop + list.clientHeight, left: b.left + list.clientLeft, right: b.left + list.clientLeft + list.clientWidth };
    };
    const record = (el, w) => {
      p.pending.delete(el);
      p.io.unobserve(el);
      if (p.drawnBefore(w.started, w.i, true)) return;
      p.drawn += 1;
      p.add(p.lags, Date.now() - w.sent);
    };
    p.watch = () => {
      p.io?.disconnect();
      p.io = new IntersectionObserver((entries) => {
        for (const e of entries) {
          const el = e.target;
          const w = p.pending.get(el);
          if (!w || w.waiting || !e.isIntersecting || !e.rootBounds || !inside(e.boundingClientRect, e.rootBounds)) continue;
          const running = el.getAnimations().filter((a) => a.playState !== 'finished');
          if (running.length === 0) { record(el, w); continue; }
          w.waiting = true;
          Promise.all(running.map((a) => a.finished)).then(() => requestAnimationFrame(() => {
            w.waiting = false;
            if (!p.pending.has(el)) return;
            if (el.isConnected && inside(el.getBoundingClientRect(), view())) record(el, w);
            else { p.io.unobserve(el); p.io.observe(el); } // reported again when it is in view
          }), () => { w.waiting = false; });
        }
      }, { root: list, threshold: [0, 0.5, 0.9, 0.99, 1] });
    };
    // A row is the node added to the list, or inside it.
    const rowIn = (node) =>
      node.nodeType !== 1 ? null : node.matches('[data-testid="chat-message"]') ? node : node.querySelector('[data-testid="chat-message"]');
    new MutationObserver((records) => {
      if (!p.check) return;
      // A row taken out of the list before it reached the screen is not
      // drawn: let it go, or the probe would keep every such row alive.
      for (const r of records) for (const removed of r.removedNodes) {
        const n = rowIn(removed);
        if (n && p.pending.delete(n)) p.io.unobserve(n);
      }
      for (const r of records) for (const added of r.addedNodes) {
        const n = rowIn(added);
        const id = n?.dataset.id;
        if (!id || !id.startsWith('flood-')) continue;
        const [, started, index] = id.split('-');
        const i = Number(index);
        if (p.drawnBefore(started, i, false)) continue;
        p.pending.set(n, { started, i, sent: Number(started) + (i * 1000) / p.rate, waiting: false });
        p.io.observe(n);
      }
    }).observe(list.querySelector('.chat-messages'), { childList: true });
  }
  Object.assign(window.__probe, { frames: hist(20000, 0.1), lags: hist(60000, 1), floods: new Map(), drawn: 0,
    rate: arguments[0], pending: new Map(), check: arguments[1], timing: arguments[2] });
  window.__probe.watch();
  window.__probe.time();
  return true;`;

const READ = `
  const p = window.__probe;
  // The value at rank floor(f * n) of the sorted values, to the nearest bin.
  const q = (h, f) => {
    if (h.n === 0) return null;
    const rank = Math.min(h.n - 1, Math.floor(f * h.n));
    let seen = 0;
    for (let b = 0; b < h.counts.length; b++) {
      seen += h.counts[b];
      if (seen > rank) return b === h.counts.length - 1 ? h.max : Math.min(h.max, b * h.width);
    }
    return h.max;
  };
  const count = document.querySelector('[data-testid="chat-count"]')?.textContent ?? '';
  return {
    frames: { n: p.frames.n, p50: q(p.frames, 0.5), p95: q(p.frames, 0.95), max: p.frames.n ? p.frames.max : null, over50: p.frames.over50 },
    drawn: p.drawn,
    lag: { p50: q(p.lags, 0.5), p95: q(p.lags, 0.95) },
    rows: document.querySelectorAll('[data-testid="chat-list"] [data-testid="chat-message"]').length,
    store: Number.parseInt(count, 10),
  };`;

// ---- one run -----------------------------------------------------------------------

const TARGETS = {
  morvane: {
    label: 'MORVANE',
    comm: 'morvane',
    start: () => startApp(),
    connect,
  },
  plain: {
    label: 'plain page',
    comm: 'bare_window',
    start: () => startApp({ program: bareBin, env: { BARE_PAGE: plainPage } }),
    async connect() {
      const sub = await fakes.call('/realtime/wait', { channel: CHANNEL, key: 'plain', timeoutMs: 9000 });
      if (!sub.subscribed) throw new Error('the plain page did not subscribe the chat room');
    },
  },
};

/** A fresh window of `target` connected to the fake channel, for `fn(session, processes)`; stopped after. */
async function withProgram(fn, target = TARGETS.morvane) {
  await fakes.reset();
  const app = await target.start();
  try {
    await target.connect(app.session);
    return await fn(app.session, () => programProcesses(app.driverPid, target.comm));
  } finally {
    await fakes.call('/realtime/flood/stop', {}).catch(() => {});
    await app.stop();
    await app.profile.remove();
  }
}

async function connect(session) {
  const input = await session.find('[data-testid="connect-slug"]');
  await input.click();
  await input.type('testkanal' + Keys.ENTER);
  const sub = await fakes.call('/realtime/wait', { channel: CHANNEL, timeoutMs: 9000 });
  if (!sub.subscribed) throw new Error('the window did not subscribe the chat room');
  await session.find('[data-testid="chat-list"] .chat-messages');
  await session.waitFor('return !document.querySelector(".toast")', { timeoutMs: 15000, what: 'the connect toasts gone' }).catch(() => {});
}

/** The long run: 200/s for `total` seconds in one program; memory over time. */
async function soak(total) {
  const RATE = 200;
  const FLOOD_MAX_SECONDS = 120; // the fake's limit per flood
  const samples = [];
  await withProgram(async (session, processes) => {
    await session.exec(INSTALL, [RATE, checkDrawn, true]);
    const t0 = Date.now();
    let floodedUntil = 0;
    for (;;) {
      const elapsed = (Date.now() - t0) / 1000;
      if (elapsed >= total) break;
      if (elapsed >= floodedUntil - 1) {
        const chunk = Math.min(FLOOD_MAX_SECONDS, Math.ceil(total - floodedUntil));
        // The next flood starts as the last one ends, so the rate stays even.
        while (floodedUntil > 0 && (await fakes.call('/realtime/flood/status')).running > 0) await sleep(50);
        await fakes.call('/realtime/flood', { channel: CHANNEL, perSecond: RATE, seconds: chunk, mix: 'realistic' });
        floodedUntil += chunk;
      }
      await sleep(sampleSeconds * 1000);
      const m = measure(processes());
      samples.push({ t: (Date.now() - t0) / 1000, union: m.unionMiB, pss: m.pssMiB });
    }
    const page = await session.exec(READ);
    await fakes.call('/realtime/flood/stop', {}).catch(() => {});
    const half = samples.filter((x) => x.t >= total / 2);
    const mid = half[0];
    const last = samples.at(-1);
    console.log(`\nSoak: ${RATE}/s for ${total} s, ${mode}, load average ${loadavg()[0].toFixed(1)}`);
    console.log(`messages drawn ${page.drawn}, frames p95 ${page.frames.p95?.toFixed(1)} ms, max ${page.frames.max?.toFixed(0)} ms, ${page.frames.over50}/${page.frames.n} over 50 ms`);
    console.log('| minute | union of physical pages MiB | sum of PSS MiB |');
    console.log('| --- | --- | --- |');
    for (let minute = 1; minute <= Math.ceil(total / 60); minute++) {
      const at = samples.filter((x) => x.t <= minute * 60).at(-1);
      if (at) console.log(`| ${minute} | ${at.union.toFixed(0)} | ${at.pss.toFixed(0)} |`);
    }
    // The engine frees in bursts, so single samples swing by tens of MiB: the
    // growth is the least-squares line through the second half's samples,
    // from its start to its end, against its mean.
    const trend = (key) => {
      const n = half.length;
      const mt = half.reduce((a, x) => a + x.t, 0) / n;
      const mv = half.reduce((a, x) => a + x[key], 0) / n;
      const slope = half.reduce((a, x) => a + (x.t - mt) * (x[key] - mv), 0) / half.reduce((a, x) => a + (x.t - mt) ** 2, 0);
      return ((100 * slope * (last.t - mid.t)) / mv).toFixed(1);
    };
    const growth = (a, b) => ((100 * (b - a)) / a).toFixed(1);
    console.log(
      `growth over the second half (${mid.t.toFixed(0)} s → ${last.t.toFixed(0)} s, ${half.length} samples): ` +
        `trend union ${trend('union')} %, PSS ${trend('pss')} %; first to last sample union ${growth(mid.union, last.union)} %, PSS ${growth(mid.pss, last.pss)} %; ` +
        `peak union ${Math.max(...samples.map((x) => x.union)).toFixed(0)} MiB`,
    );
  });
}

async function oneRun(n, target) {
  const phases = [];
  await withProgram(async (session, processes) => {
    // The last phase, "quiet", is the chat with its 300 rows and no probe
    // asking for frames: what the window costs while nothing happens.
    const phaseRates = [0, ...rates, 0, 0];
    for (const [i, rate] of phaseRates.entries()) {
      const label = rate > 0 ? `${rate}/s` : i === 0 ? 'idle' : i === phaseRates.length - 1 ? 'quiet' : 'after';
      await session.exec(INSTALL, [rate || 1, checkDrawn, label !== 'quiet']);
      const sentBefore = (await fakes.call('/realtime/flood/status')).sent;
      const t0 = Date.now();
      const cpu0 = cpuSeconds(processes());
      const load0 = loadavg()[0];
      if (rate > 0) await fakes.call('/realtime/flood', { channel: CHANNEL, perSecond: rate, seconds, mix: 'realistic' });
      const memory = [];
      for (;;) {
        const elapsed = (Date.now() - t0) / 1000;
        const running = rate > 0 ? (await fakes.call('/realtime/flood/status')).running : 0;
        if (elapsed >= seconds && running === 0) break;
        await sleep(Math.min(sampleSeconds * 1000, Math.max(100, (seconds - elapsed) * 1000)));
        memory.push(measure(processes()));
      }
      await sleep(1000); // the last rows are applied and drawn
      const cpu = (cpuSeconds(processes()) - cpu0) / ((Date.now() - t0) / 1000);
      const page = await session.exec(READ);
      const end = measure(processes());
      const sent = (await fakes.call('/realtime/flood/status')).sent - sentBefore;
      phases.push({ label, rate, sent, page, cpu, memory: [...memory, end], end, load: (load0 + loadavg()[0]) / 2 });
      console.log(
        `run ${n} ${target.label.padEnd(10)} ${label.padEnd(6)} sent ${String(sent).padStart(6)}  drawn ${String(page.drawn).padStart(6)}  messages ${page.store} rows ${page.rows}  ` +
          `frames p50 ${page.frames.p50?.toFixed(1) ?? '—'} p95 ${page.frames.p95?.toFixed(1) ?? '—'} max ${page.frames.max?.toFixed(1) ?? '—'} ms, ${page.frames.over50}/${page.frames.n} over 50 ms  ` +
          `delay p50 ${page.lag.p50?.toFixed(0) ?? '—'} p95 ${page.lag.p95?.toFixed(0) ?? '—'} ms  CPU ${(100 * cpu).toFixed(1)} %  union ${end.unionMiB.toFixed(0)} MiB  PSS ${end.pssMiB.toFixed(0)} MiB  load ${loadavg()[0].toFixed(1)}`,
      );
    }
  }, target);
  return phases;
}

// ---- report ------------------------------------------------------------------------

const mode = renderingMode();
const soakSeconds = Number(process.env.FLOOD_SOAK_SECONDS || 0);
if (soakSeconds > 0) {
  await soak(soakSeconds);
  process.exit(0);
}
console.log(`rendering mode: ${mode}; ${runs} runs, phases of ${seconds} s, realistic messages`);
// Each run: the bare window on a static page, then MORVANE and the plain
// page taking turns at going first, so neither gains from the order.
const bare = [];
const all = { morvane: [], plain: [] };
for (let n = 1; n <= runs; n++) {
  const b = await bareWindowMemory();
  bare.push(b);
  if (b) console.log(`run ${n} bare window, static page: union ${b.unionMiB.toFixed(0)} MiB, PSS ${b.pssMiB.toFixed(0)} MiB, load ${loadavg()[0].toFixed(1)}`);
  for (const key of n % 2 ? ['morvane', 'plain'] : ['plain', 'morvane']) all[key].push(await oneRun(n, TARGETS[key]));
}

const median = (xs) => {
  const s = xs.filter((x) => x !== null && !Number.isNaN(x)).sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};
const mr = (xs, d = 0) => {
  const v = xs.filter((x) => x !== null && Number.isFinite(x));
  if (!v.length) return '—';
  const lo = Math.min(...v);
  const hi = Math.max(...v);
  return lo === hi ? median(v).toFixed(d) : `${median(v).toFixed(d)} (${lo.toFixed(d)}–${hi.toFixed(d)})`;
};
const row = (cells) => `| ${cells.join(' | ')} |`;
const labels = all.morvane[0].map((p) => p.label);
const load = mr([...all.morvane, ...all.plain].flatMap((r) => r.map((p) => p.load)), 1);
const cpuPerThousand = (p) => (p.rate > 0 ? (1000 * p.cpu) / p.rate : NaN); // CPU seconds per 1,000 messages

for (const key of ['morvane', 'plain']) {
  console.log(`\n${TARGETS[key].label}: median (range) of ${runs} runs; ${mode}; load average ${load}`);
  console.log(row(['phase', 'sent', 'drawn / sent', 'frame p50 ms', 'frame p95 ms', 'frame max ms', 'frames > 50 ms', 'delay p50 ms', 'delay p95 ms', 'CPU % of a core']));
  console.log(row(Array(10).fill('---')));
  for (const [i, label] of labels.entries()) {
    const ps = all[key].map((r) => r[i]);
    const flood = ps[0].rate > 0;
    console.log(
      row([
        label,
        mr(ps.map((p) => p.sent)),
        flood ? mr(ps.map((p) => p.page.drawn / p.sent), 3) : '—',
        mr(ps.map((p) => p.page.frames.p50), 1),
        mr(ps.map((p) => p.page.frames.p95), 1),
        mr(ps.map((p) => p.page.frames.max), 0),
        mr(ps.map((p) => (100 * p.page.frames.over50) / Math.max(1, p.page.frames.n)), 1) + ' %',
        flood ? mr(ps.map((p) => p.page.lag.p50)) : '—',
        flood ? mr(ps.map((p) => p.page.lag.p95)) : '—',
        mr(ps.map((p) => 100 * p.cpu), 1),
      ]),
    );
  }
}

// Every figure of MORVANE against the plain page of the same run.
const ratio = (i, f) => all.morvane.map((r, n) => f(r[i]) / f(all.plain[n][i]));
console.log(`\nMORVANE ÷ plain page, runs paired: median (range) of ${runs} runs; load average ${load}`);
console.log(row(['phase', 'drawn / sent', 'delay p50', 'delay p95', 'frame p95', 'CPU', 'CPU per 1,000 messages', 'union of physical pages', 'sum of PSS']));
console.log(row(Array(9).fill('---')));
for (const [i, label] of labels.entries()) {
  const flood = all.morvane[0][i].rate > 0;
  console.log(
    row([
      label,
      flood ? mr(ratio(i, (p) => p.page.drawn / p.sent), 2) : '—',
      flood ? mr(ratio(i, (p) => p.page.lag.p50), 2) : '—',
      flood ? mr(ratio(i, (p) => p.page.lag.p95), 2) : '—',
      mr(ratio(i, (p) => p.page.frames.p95), 2),
      mr(ratio(i, (p) => p.cpu), 2),
      flood ? mr(ratio(i, cpuPerThousand), 2) : '—',
      mr(ratio(i, (p) => p.end.unionMiB), 2),
      mr(ratio(i, (p) => p.end.pssMiB), 2),
    ]),
  );
}

console.log(`\nMemory at the end of each phase, MiB: median (range) of ${runs} runs`);
console.log(row(['phase', 'messages held / rows drawn', 'MORVANE union', 'plain page union', 'MORVANE ÷ bare window', 'plain page ÷ bare window', 'MORVANE peak union', 'plain page peak union']));
console.log(row(Array(8).fill('---')));
const haveBare = bare.every(Boolean);
if (haveBare) console.log(row(['bare window, static page', '—', mr(bare.map((b) => b.unionMiB)), '—', '1.00', '1.00', '—', '—']));
for (const [i, label] of labels.entries()) {
  const m = all.morvane.map((r) => r[i]);
  const pl = all.plain.map((r) => r[i]);
  console.log(
    row([
      label,
      `${mr(m.map((p) => p.page.store))} / ${mr(m.map((p) => p.page.rows))}`,
      mr(m.map((p) => p.end.unionMiB)),
      mr(pl.map((p) => p.end.unionMiB)),
      haveBare ? mr(m.map((p, n) => p.end.unionMiB / bare[n].unionMiB), 2) : '—',
      haveBare ? mr(pl.map((p, n) => p.end.unionMiB / bare[n].unionMiB), 2) : '—',
      mr(m.map((p) => Math.max(...p.memory.map((x) => x.unionMiB)))),
      mr(pl.map((p) => Math.max(...p.memory.map((x) => x.unionMiB)))),
    ]),
  );
}
console.log('\nProcesses at the end of the last run (RSS / PSS MiB):');
for (const key of ['morvane', 'plain'])
  for (const p of all[key].at(-1).at(-1).end.list) console.log(`  ${TARGETS[key].label.padEnd(10)} ${p.comm.padEnd(18)} ${p.rssMiB.toFixed(0).padStart(5)} / ${p.pssMiB.toFixed(0).padStart(5)}`);
if (bare.at(-1)) for (const p of bare.at(-1).list) console.log(`  bare:      ${p.comm.padEnd(18)} ${p.rssMiB.toFixed(0).padStart(5)} / ${p.pssMiB.toFixed(0).padStart(5)}`);
