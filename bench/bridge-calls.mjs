// The bridge's cost per call: a page-side loop of `app|version` calls
// (BRIDGE_CALLS, default 20,000, in batches of BRIDGE_BATCH, default 200: each
// batch sent at once, the next once all are answered), in the real window,
// against another build of the program in the same run. Each pair launches
// both programs in turn (the order turns from pair to pair), each fresh,
// warms it up with a batch, then measures the loop: calls per second (in the
// page) and the CPU the program and its WebKit helpers spent on it. Every
// answer must be right. Figures are the ratios of this build to the other,
// pair by pair (median and range).
// Run: BEFORE=<another test build of the program> unshare -n bash -c 'ip link set lo up; bash bench/run-bridge.sh'
import { loadavg } from 'node:os';
import { binary, startApp, sleep } from '../e2e/lib/app.mjs';
import { cpuSeconds, descendants, readProcs } from './memory.mjs';

const before = process.env.BEFORE;
if (!before) throw new Error('BEFORE=<the other build of the program> is needed: the figures are ratios to it');
const pairs = Number(process.env.BRIDGE_PAIRS || 9);
const calls = Number(process.env.BRIDGE_CALLS || 20000);
const batch = Number(process.env.BRIDGE_BATCH || 200);
const VERSION = '1.5.1';

/** CPU seconds of the program below the driver this bench started, and of its web process. */
function cpu(driverPid) {
  const below = descendants(readProcs(), driverPid).filter((p) => p.comm !== 'sh');
  if (!below.some((p) => p.comm === 'morvane'))
    throw new Error('no process named morvane below the driver (a build to compare is a file named morvane too)');
  return {
    total: cpuSeconds(below),
    web: cpuSeconds(below.filter((p) => p.comm === 'WebKitWebProces')),
    program: cpuSeconds(below.filter((p) => p.comm === 'morvane')),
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

async function measure(program) {
  const app = await startApp({ program });
  try {
    await app.session.cmd('POST', '/timeouts', { script: 600_000 });
    await sleep(2000);
    await app.session.execAsync(LOOP, [batch, batch, VERSION], 600_000);
    const t0 = cpu(app.driverPid);
    const r = await app.session.cmd('POST', '/execute/async', { script: LOOP, args: [calls, batch, VERSION] }, 600_000);
    const t1 = cpu(app.driverPid);
    if (r.right !== calls || r.wrong) throw new Error(`${program}: ${r.right} of ${calls} answers right, ${r.wrong} wrong or failed`);
    const per1000 = (k) => (t1[k] - t0[k]) * 1000 / calls * 1000; // CPU ms per 1,000 calls
    return { rate: calls / (r.ms / 1000), cpu: per1000('total'), web: per1000('web'), program: per1000('program') };
  } finally {
    await app.stop();
    await app.profile.remove();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (n, d = 2) => n.toLocaleString('en-US', { minimumFractionDigits: d, maximumFractionDigits: d });
const builds = [{ name: 'this build', program: binary, runs: [] }, { name: `before (${before})`, program: before, runs: [] }];
const load = [loadavg()[0]];
for (let i = 0; i < pairs; i++) {
  for (const b of i % 2 ? [builds[1], builds[0]] : builds) b.runs.push(await measure(b.program));
  console.error(`pair ${i + 1}: ${builds.map((b) => `${fmt(b.runs[i].rate, 0)}/s ${fmt(b.runs[i].cpu, 0)} ms`).join(' against ')}`);
}
load.push(loadavg()[0]);

console.log(`\n${pairs} pairs of ${calls.toLocaleString('en-US')} \`app|version\` calls in batches of ${batch}, load average ${load.map((l) => fmt(l, 1)).join(' → ')}:`);
console.log('| | calls per second | CPU ms per 1,000 calls: all | program | web process |');
console.log('|---|---|---|---|---|');
for (const b of builds) {
  const m = (k) => fmt(median(b.runs.map((r) => r[k])), k === 'rate' ? 0 : 1);
  console.log(`| ${b.name} | ${m('rate')} | ${m('cpu')} | ${m('program')} | ${m('web')} |`);
}
const ratio = (k) => {
  const xs = builds[0].runs.map((r, i) => r[k] / builds[1].runs[i][k]);
  return `${fmt(median(xs))} (${fmt(Math.min(...xs))}–${fmt(Math.max(...xs))})`;
};
console.log(`| ratio, pairs: median (range) | ${ratio('rate')} | ${ratio('cpu')} | ${ratio('program')} | ${ratio('web')} |`);
