// The bridge's cost per call: a page-side loop of `app|version` calls
// (BRIDGE_CALLS, default 20,000, in batches of BRIDGE_BATCH, default 200: each
// batch sent at once, the next once all are answered), in the real window,
// against the yardstick in the same run: the bare WebKitGTK window
// (bench/bare_window.c) on bench/plain_bridge.html, whose calls make the
// plainest round trip the engine offers (a post per call, a script per
// answer). With BEFORE set, another build of the program takes its turns too.
// Each round launches every window in turn (the order turns from round to
// round), each fresh, warms it up with a batch, then measures the loop: calls
// per second (in the page) and the CPU the program and its WebKit helpers
// spent on it. Every answer must be right. Figures are ratios, round by round
// (median and range): to the yardstick, and this build to the other.
// Run: [BEFORE=<another test build of the program>] unshare -n bash -c 'ip link set lo up; bash bench/run-bridge.sh'
import { loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { binary, startApp, sleep } from '../e2e/lib/app.mjs';
import { buildBareWindow } from './bare.mjs';
import { cpuSeconds, descendants, readProcs } from './memory.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const before = process.env.BEFORE;
const rounds = Number(process.env.BRIDGE_PAIRS || 9);
const calls = Number(process.env.BRIDGE_CALLS || 20000);
const batch = Number(process.env.BRIDGE_BATCH || 200);
const VERSION = '1.5.1';
const bare = buildBareWindow('morvane-bridge-');

/** CPU seconds of the program `comm` below the driver this bench started, and of its web process. */
function cpu(driverPid, comm) {
  const below = descendants(readProcs(), driverPid).filter((p) => p.comm !== 'sh');
  if (!below.some((p) => p.comm === comm))
    throw new Error(`no process named ${comm} below the driver (a build to compare is a file named morvane too)`);
  return {
    total: cpuSeconds(below),
    web: cpuSeconds(below.filter((p) => p.comm === 'WebKitWebProces')),
    program: cpuSeconds(below.filter((p) => p.comm === comm)),
  };
}

const LOOP = `
  const [n, batch, version] = arguments;
  const done = arguments[arguments.length - 1];
  (async () => {
    let right = 0, wrong = 0;
    const t0 = performance.now();
    for (let k = 0; k < n; k += batch) {
      const round = [];
      for (let i = 0; i < Math.min(batch, n - k); i++)
        round.push(window.__MORVANE__.invoke('app|version', {}).then((v) => (v === version ? right++ : wrong++), () => wrong++));
      await Promise.all(round);
    }
    done({ right, wrong, ms: performance.now() - t0 });
  })();`;

async function measure(target) {
  const app = await target.start();
  try {
    await app.session.cmd('POST', '/timeouts', { script: 600_000 });
    await sleep(2000);
    await app.session.execAsync(LOOP, [batch, batch, VERSION], 600_000);
    const t0 = cpu(app.driverPid, target.comm);
    const r = await app.session.cmd('POST', '/execute/async', { script: LOOP, args: [calls, batch, VERSION] }, 600_000);
    const t1 = cpu(app.driverPid, target.comm);
    if (r.right !== calls || r.wrong) throw new Error(`${target.name}: ${r.right} of ${calls} answers right, ${r.wrong} wrong or failed`);
    const per1000 = (k) => (t1[k] - t0[k]) * 1000 / calls * 1000; // CPU ms per 1,000 calls
    return { rate: calls / (r.ms / 1000), cpu: per1000('total'), web: per1000('web'), program: per1000('program') };
  } finally {
    await app.stop();
    await app.profile.remove();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (n, d = 2) => n.toLocaleString('en-US', { minimumFractionDigits: d, maximumFractionDigits: d });
const plain = {
  name: 'plain page, bare window',
  comm: 'bare_window',
  start: () =>
    startApp({
      program: bare.bin,
      env: { BARE_PAGE: `file://${join(root, 'bench/plain_bridge.html')}`, BARE_ECHO: '1' },
      untilMounted: false,
    }),
  runs: [],
};
const ours = { name: 'this build', comm: 'morvane', start: () => startApp({ program: binary }), runs: [] };
const targets = [ours, plain];
const other = before && { name: `before (${before})`, comm: 'morvane', start: () => startApp({ program: before }), runs: [] };
if (other) targets.push(other);
const load = [loadavg()[0]];
for (let i = 0; i < rounds; i++) {
  // Each window goes first in turn.
  const order = targets.map((_, k) => targets[(i + k) % targets.length]);
  for (const t of order) t.runs.push(await measure(t));
  console.error(`round ${i + 1}: ${targets.map((t) => `${t.name} ${fmt(t.runs[i].rate, 0)}/s ${fmt(t.runs[i].cpu, 0)} ms`).join(', ')}`);
}
load.push(loadavg()[0]);

console.log(`\n${rounds} rounds of ${calls.toLocaleString('en-US')} \`app|version\` calls in batches of ${batch}, load average ${load.map((l) => fmt(l, 1)).join(' → ')}:`);
console.log('| | calls per second | CPU ms per 1,000 calls: all | program | web process |');
console.log('|---|---|---|---|---|');
for (const t of targets) {
  const m = (k) => fmt(median(t.runs.map((r) => r[k])), k === 'rate' ? 0 : 1);
  console.log(`| ${t.name} | ${m('rate')} | ${m('cpu')} | ${m('program')} | ${m('web')} |`);
}
const ratio = (a, b, k) => {
  const xs = a.runs.map((r, i) => r[k] / b.runs[i][k]);
  return `${fmt(median(xs))} (${fmt(Math.min(...xs))}–${fmt(Math.max(...xs))})`;
};
const ratios = (a, b) => ['rate', 'cpu', 'program', 'web'].map((k) => ratio(a, b, k)).join(' | ');
console.log(`| this build ÷ plain page, rounds: median (range) | ${ratios(ours, plain)} |`);
if (other) {
  console.log(`| before ÷ plain page | ${ratios(other, plain)} |`);
  console.log(`| this build ÷ before | ${ratios(ours, other)} |`);
}
