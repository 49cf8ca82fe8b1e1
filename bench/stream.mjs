// Stream centre: the real window of a paired streamer on their own channel,
// with every widget of this build on the dashboard and the live feed's long
// poll running against the fake account service.
//
// 1. First paint of the dashboard: from pressing Enter on the connect screen
//    to the first frame in which every widget frame is drawn, against the
//    same press leading to the chat view of another channel (median of
//    STREAM_RUNS launches each, default 3).
// 2. Idle CPU: the program and its WebKit helpers over STREAM_IDLE_SECONDS
//    (default 60) with the dashboard open, against the same time on the
//    connect screen; then with the header's blinking dots hidden, and with
//    them shown again.
//
// Run through bench/run-stream.sh (certificates, fakes, Xvfb, D-Bus session).
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { startApp, fakes, sleep } from '../e2e/lib/app.mjs';
import { Keys } from '../e2e/lib/webdriver.mjs';

const runs = Number(process.env.STREAM_RUNS || 3);
const idleSeconds = Number(process.env.STREAM_IDLE_SECONDS || 60);
const USER = 'yayinci';
const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

const WIDGETS = ['istatistik', 'onizleme', 'yayinBilgi', 'sohbet', 'olaylar', 'nabiz', 'liderlik', 'muzik', 'klipler', 'talepler'];
const PANO = {
  aktif: 'd1',
  duzenler: [
    {
      id: 'd1',
      ad: 'Hepsi',
      ogeler: WIDGETS.map((tur, k) => ({ i: `b${k}`, tur, x: (k % 3) * 4, y: Math.floor(k / 3) * 8, w: 4, h: 8 })),
    },
  ],
};

// ---- processes and CPU ------------------------------------------------------------

function readProcs() {
  const procs = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const rest = stat.slice(close + 2).split(' ');
      procs.push({
        pid: Number(name),
        comm: stat.slice(stat.indexOf('(') + 1, close),
        ppid: Number(rest[1]),
        ticks: Number(rest[11]) + Number(rest[12]), // utime + stime
      });
    } catch {
      // gone meanwhile
    }
  }
  return procs;
}

/** CPU ticks of the program under the driver this bench started (by its process id) and everything below it, by process name. */
function programTicks(driverPid) {
  const procs = readProcs();
  const below = (pid) => procs.filter((p) => p.ppid === pid);
  if (!procs.some((p) => p.pid === driverPid && p.comm === 'WebKitWebDriver')) throw new Error(`WebKitWebDriver process ${driverPid} not found`);
  const queue = [...below(driverPid)];
  const program = [];
  let found = false;
  while (queue.length) {
    const p = queue.shift();
    if (p.comm === 'morvane') found = true;
    program.push(p);
    queue.push(...below(p.pid));
  }
  if (!found) throw new Error('morvane process not found under the driver');
  const byName = {};
  for (const p of program) if (p.comm !== 'sh') byName[p.comm] = (byName[p.comm] ?? 0) + p.ticks;
  return byName;
}

async function idleCpu(app, seconds) {
  const before = programTicks(app.driverPid);
  const load0 = loadavg()[0];
  await sleep(seconds * 1000);
  const after = programTicks(app.driverPid);
  const load = [load0, loadavg()[0]];
  const pct = {};
  let total = 0;
  for (const [name, t] of Object.entries(after)) {
    const d = t - (before[name] ?? 0);
    pct[name] = (d / TICKS / seconds) * 100;
    total += pct[name];
  }
  return { total, pct, load };
}

// ---- set-up ----------------------------------------------------------------------

async function freshFakes() {
  await fakes.reset();
  spawnSync('secret-tool', ['clear', 'service', 'morvane', 'user', 'oturum']);
  const { oturum } = await fakes.call('/account/session', { kullanici: USER });
  spawnSync('secret-tool', ['store', '--label=x', 'service', 'morvane', 'user', 'oturum'], { input: oturum });
  await fakes.call('/kick/channel', { slug: USER, id: 9001, chatroomId: 9001001, username: 'Yayinci', livestream: true });
  await fakes.call('/kick/channel', { slug: 'baskakanal', id: 9002, chatroomId: 9002001, username: 'BaskaKanal', livestream: true });
  await fakes.call('/account/state', {
    pano: PANO,
    yayinDurumu: {
      canli: true, baslik: 'Akşam yayını', kategori: { id: 15, ad: 'Just Chatting', gorsel: null }, izleyici: 1240,
      basladi: new Date(Date.now() - 5_400_000).toISOString(), aboneSayisi: 310, nabizVar: true, mesajDk: 84,
      seri: [60, 72, { sayi: 90, tekil: 41 }, { sayi: 84, tekil: 38 }, { sayi: 79, tekil: 35 }], sohbetci5dk: 112,
      patlama: { patlama: false, kat: 0 }, yetki: true,
    },
    liderlik: Array.from({ length: 12 }, (_, k) => ({ kick_username: `izleyici${k}`, xp: 10000 - k * 500 })),
    kuyruk: Array.from({ length: 6 }, (_, k) => ({ id: k, link: `https://www.youtube.com/watch?v=${k}`, isteyen: `dinleyici${k}` })),
    talepler: Array.from({ length: 5 }, (_, k) => ({ id: k, kullanici: `u${k}`, odul_ad: 'Şarkı isteği', maliyet: 500 })),
    klipIsaretleri: [{ id: 1, saniye: 1200, not_metni: 'gol', vod_uuid: 'abc' }],
  });
  for (let k = 0; k < 20; k++) await fakes.call('/account/feed', { olay: { id: `o${k}`, tur: k % 3 ? 'takip' : 'abone', ad: `kisi${k}`, ts: Date.now() } });
}

async function openApp() {
  const app = await startApp();
  await app.session.cmd('POST', '/window/rect', { width: 1240, height: 780 });
  await app.session.waitFor('return document.querySelector(\'[data-testid="connect-slug"]\')?.value === arguments[0]', {
    args: [USER],
    what: 'the paired account in the channel input',
  });
  return app;
}

/**
 * Presses Enter in the channel input (holding `slug`) and returns the time
 * until the first frame after `readyScript` holds, measured in the page.
 */
async function timeToView(app, slug, readyScript) {
  const { session } = app;
  await session.exec(`
    window.__ilk = null;
    window.__t0 = null;
    const input = document.querySelector('[data-testid="connect-slug"]');
    input.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' || window.__t0) return;
      const t0 = (window.__t0 = performance.now());
            const check = () => {
        if (${readyScript}) requestAnimationFrame(() => { window.__ilk = performance.now() - t0; });
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
    return true;`);
  const input = await session.find('[data-testid="connect-slug"]');
  if (slug !== USER) await input.type('\uE010' + Keys.BACKSPACE.repeat(USER.length) + slug);
  await input.type(Keys.ENTER);
  return session.waitFor('return window.__ilk', { timeoutMs: 30000, what: 'the view painted' }).catch(async (e) => {
    const state = await session.exec(
      `return { widgets: [...document.querySelectorAll('.ymp-widget')].map((w) => w.dataset.tur + (w.querySelector('.ymp-yukle') ? ' (loading)' : '')), text: document.body.innerText.slice(0, 300) }`,
    );
    throw new Error(`${e.message}: ${JSON.stringify(state)}`);
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (n, d = 0) => n.toLocaleString('en-US', { minimumFractionDigits: d, maximumFractionDigits: d });

// ---- run -------------------------------------------------------------------------

const dashboardReady = `document.querySelectorAll('.ymp-widget').length === ${WIDGETS.length} && !document.querySelector('.ymp-widget .ymp-yukle')`;
const chatReady = `!!document.querySelector('[data-testid="chat-panel"]')`;

const paint = { dashboard: [], chat: [] };
for (let r = 0; r < runs; r++) {
  for (const [kind, slug, ready] of [['dashboard', USER, dashboardReady], ['chat', 'baskakanal', chatReady]]) {
    await freshFakes();
    const app = await openApp();
    try {
      paint[kind].push(await timeToView(app, slug, ready));
    } finally {
      await app.stop();
      await app.profile.remove();
    }
  }
}

await freshFakes();
const app = await openApp();
let idle;
try {
  await sleep(5000);
  const connect = await idleCpu(app, idleSeconds);
  await timeToView(app, USER, dashboardReady);
  await sleep(5000);
  const dashboard = await idleCpu(app, idleSeconds);
  // The channel header's blinking status dots, hidden in the page, to show
  // what their blinking costs.
  await app.session.exec(`document.querySelectorAll('.live-dot, .status-dot').forEach((e) => { e.style.display = 'none'; }); return true;`);
  await sleep(1000);
  const still = await idleCpu(app, idleSeconds);
  // The dots once more: the first minute on the dashboard still carries the
  // tail of its start (compiling, collecting), the hidden minute does not.
  await app.session.exec(`document.querySelectorAll('.live-dot, .status-dot').forEach((e) => { e.style.display = ''; }); return true;`);
  await sleep(1000);
  const again = await idleCpu(app, idleSeconds);
  const feedRequests = (await fakes.requests('account')).filter((q) => q.path === '/api/panel/akis').length;
  idle = { connect, dashboard, still, again, feedRequests };
} finally {
  await app.stop();
  await app.profile.remove();
  spawnSync('secret-tool', ['clear', 'service', 'morvane', 'user', 'oturum']);
}

const pd = median(paint.dashboard);
const pc = median(paint.chat);
console.log(`\nFirst paint after Enter on the connect screen (median of ${runs}, ms):`);
console.log('| view | ms | ratio |');
console.log('|---|---|---|');
console.log(`| chat view of another channel | ${fmt(pc)} | 1.00 |`);
console.log(`| stream centre, ${WIDGETS.length} widgets | ${fmt(pd)} | ${fmt(pd / pc, 2)} |`);
console.log(`  (dashboard runs: ${paint.dashboard.map((x) => fmt(x)).join(', ')}; chat runs: ${paint.chat.map((x) => fmt(x)).join(', ')})`);
console.log(`\nIdle CPU over ${idleSeconds} s, % of one core (program and its WebKit helpers); load average at the start and the end of each:`);
console.log('| screen | total | per process | load average |');
console.log('|---|---|---|---|');
for (const [name, v] of [
  ['connect screen', idle.connect],
  ['stream centre + live feed', idle.dashboard],
  ['the same, header status dots hidden', idle.still],
  ['the same, the dots shown again', idle.again],
]) {
  const per = Object.entries(v.pct).map(([n, p]) => `${n} ${fmt(p, 2)}`).join(', ');
  console.log(`| ${name} | ${fmt(v.total, 2)} | ${per} | ${v.load.map((l) => fmt(l, 1)).join(' → ')} |`);
}
console.log(`  (live-feed requests during the whole run: ${idle.feedRequests})`);
