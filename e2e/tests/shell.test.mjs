// The window, the served page under its policy, the bridge and the exit status.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeApp, invokeInPage, fakes, quietFor, scaled, ports, eventually, programMemory, resetMemoryPeak } from '../lib/app.mjs';

let app;
before(async () => {
  await fakes.reset();
  app = await startApp();
});
after(() => closeApp(app));

test('the window opens at 420×780 with the served page', async () => {
  const { session } = app;
  assert.equal(await session.url(), 'morvane://localhost/index.html');
  const rect = await session.windowRect();
  assert.equal(rect.width, 420);
  assert.equal(rect.height, 780);
  assert.equal(await session.exec('return document.title'), 'MORVANE');
  assert.equal(await session.exec('return document.documentElement.lang'), 'tr');
});

test('the policy blocks an injected inline script and admits the pre-paint script', async () => {
  const { session } = app;
  const ran = await session.execAsync(`
    const done = arguments[arguments.length - 1];
    let violated = false;
    document.addEventListener('securitypolicyviolation', () => { violated = true; }, { once: true });
    const s = document.createElement('script');
    s.textContent = 'window.__injectedRan = true;';
    document.head.appendChild(s);
    setTimeout(() => done({ ran: window.__injectedRan === true, violated }), arguments[0]);
  `, [scaled(200)]);
  assert.deepEqual(ran, { ran: false, violated: true });
  // An un-nonced style element is blocked too: the nonce is the only way in.
  const styled = await session.exec(`
    const st = document.createElement('style');
    st.textContent = 'body { outline-width: 7px; outline-style: solid; }';
    document.head.appendChild(st);
    return getComputedStyle(document.body).outlineWidth;
  `);
  assert.notEqual(styled, '7px');
});

test('synchronous and asynchronous commands round-trip, unknown names are refused', async () => {
  const { session } = app;
  const version = await invokeInPage(session, 'app|version');
  assert.deepEqual(version, { ok: true, value: '1.5.1' });

  const sync = await invokeInPage(session, 'morvane_oturum_kaydet', {});
  assert.equal(sync.ok, false);
  assert.match(sync.error, /morvane_oturum_kaydet missing required key oturum/);

  const async = await invokeInPage(session, 'get_user_info', { username: 42 });
  assert.equal(async.ok, false);
  assert.match(async.error, /invalid args `username` for command `get_user_info`: invalid type: integer `42`/);

  const unknown = await invokeInPage(session, 'Get_User_Info', { username: 'x' });
  assert.deepEqual(unknown, { ok: false, error: 'command Get_User_Info not found' });

  const denied = await invokeInPage(session, 'process|exit', {});
  assert.equal(denied.ok, false);
  assert.match(denied.error, /not allowed/);
});

test('a frame of another origin gets nothing from the bridge', async () => {
  const { session } = app;
  const probe = await probeFrame(session, '');
  assert.notEqual(probe.timeout, true, 'the probe frame did not load');
  assert.equal(probe.hasHandler, false, 'a frame has a message handler to post to');
  assert.equal(probe.hasBridge, false);
  // The engine's own promise of a post settles with nothing; no answer of ours reaches a frame.
  assert.ok(probe.answer == null, `the frame got an answer: ${JSON.stringify(probe.answer)}`);
  assert.doesNotMatch(String(probe.error ?? ''), /1\.5\.1/);
  assert.equal(probe.parentBridge, 'blocked');
});

/** Loads the player's probe frame with `query` and resolves what it reports. */
function probeFrame(session, query) {
  return session.execAsync(`
    const done = arguments[arguments.length - 1];
    window.addEventListener('message', (e) => { if (e.data && e.data.probe) done(e.data.probe); });
    const f = document.createElement('iframe');
    f.src = arguments[0];
    document.body.appendChild(f);
    setTimeout(() => done({ timeout: true }), arguments[1]);
  `, [`https://127.0.0.1:${ports.player}/probe.html${query}`, scaled(20000)]);
}

const MiB = 1 << 20;

test("a frame's large post never reaches the program", async (t) => {
  const { session, profile } = app;
  resetMemoryPeak(profile.home);
  const before = programMemory(profile.home);
  const probe = await probeFrame(session, `?post=${128 * MiB}`);
  assert.notEqual(probe.timeout, true, 'the probe frame did not load');
  // A later call is handled after anything the frame posted.
  assert.deepEqual(await invokeInPage(session, 'app|version'), { ok: true, value: '1.5.1' });
  const after = programMemory(profile.home);
  t.diagnostic(`program: ${before.rss.toFixed(0)} MiB before, peak ${after.peak.toFixed(0)} MiB`);
  assert.equal(probe.posted, undefined, 'the frame could post its text');
  assert.ok(after.peak - before.rss < 48, `the program grew from ${before.rss} to ${after.peak} MiB`);
});

test('a hundred calls near the limit are held a few at a time, the rest answered busy at once; their memory is given back', async (t) => {
  const { session, profile } = app;
  // The calls wait on the platform for a while, holding their arguments.
  await fakes.override({ service: 'kick', path: '/api/v2/channels/*', delayMs: scaled(2000) });
  await quietFor(500);
  resetMemoryPeak(profile.home);
  const before = programMemory(profile.home);
  await session.exec(`
    const pad = 'a'.repeat(arguments[0]);
    const r = (window.__nearLimit = {});
    const calls = [];
    for (let i = 0; i < 100; i++)
      calls.push(window.__MORVANE__.invoke('get_user_info', { username: 'kanal' + i, dolgu: pad }).then(
        () => 'ok', (e) => String(e)));
    // Answered while the calls are held.
    const version = window.__MORVANE__.invoke('app|version', {});
    Promise.all([version, Promise.all(calls)]).then(([v, all]) => Object.assign(r, { version: v, all }), (e) => { r.failed = String(e); });
    return true;
  `, [3_900_000]);
  const r = await session.waitFor('const r = window.__nearLimit; return (r.all || r.failed) && r;', {
    timeoutMs: 60000,
    what: 'every call answered',
  });
  assert.equal(r.failed, undefined, r.failed);
  assert.equal(r.version, '1.5.1');
  const busy = r.all.filter((a) => a === 'Program şu anda çok meşgul; komut çalıştırılamadı.').length;
  assert.equal(r.all.length, 100);
  assert.ok(busy > 0 && busy < 100, `${busy} of 100 calls answered busy`);
  const peak = programMemory(profile.home).peak;
  t.diagnostic(`program: ${before.rss.toFixed(0)} MiB before, peak ${peak.toFixed(0)} MiB, ${busy} busy`);
  assert.ok(peak - before.rss < 128, `the program grew from ${before.rss} to ${peak} MiB`);
  // Given back once the calls have ended.
  await eventually(() => programMemory(profile.home).rss - before.rss < 48, 'the memory of the calls given back', scaled(10000)).then(() => {
    t.diagnostic(`program: ${programMemory(profile.home).rss.toFixed(0)} MiB after the calls`);
  }, () => {
    assert.fail(`the program holds ${programMemory(profile.home).rss} MiB after the calls, ${before.rss} before`);
  });
  await fakes.reset();
});

test('the page cannot navigate away from the app', async () => {
  const { session } = app;
  await session.exec(`window.__stays = true; window.location.href = "https://127.0.0.1:${ports.site}/"; return true;`);
  await quietFor(1000);
  assert.match(await session.url(), /^morvane:\/\/localhost\//);
  // The same document (a reload of the app page would have lost the mark), its bridge answering.
  assert.equal(await session.exec('return window.__stays === true'), true);
  assert.deepEqual(await invokeInPage(session, 'app|version'), { ok: true, value: '1.5.1' });
  assert.ok(!(await fakes.requests('site')).some((r) => r.path === '/'), 'the site was asked for the page');
});

test('malformed bridge messages are dropped, lone surrogates read as U+FFFD, calls over the limit refused; the program keeps answering', async () => {
  const { session } = app;
  const results = await session.execAsync(`
    const done = arguments[arguments.length - 1];
    const unanswered = new Promise((r) => setTimeout(() => r({ unanswered: true }), arguments[0]));
    const invoke = (cmd, args) => Promise.race([window.__MORVANE__.invoke(cmd, args).then(
      (v) => ({ ok: true, value: v }), (e) => ({ ok: false, error: String(e) })), unanswered]);
    (async () => {
      // The page's own world has no handler; what it hands the relay without
      // the page's token gets nothing back.
      const handler = typeof window.webkit?.messageHandlers?.morvane;
      const posted = [];
      for (const m of [{ t: 1 }, { t: null, cmd: 'app|version' }, 1, null, 'x', 'x\\n1\\n"app|version"\\n{}', ['a']])
        posted.push(window.dispatchEvent(new CustomEvent('morvane:call', { detail: m, cancelable: true })));
      let deep = 1;
      for (let i = 0; i < 50000; i++) deep = [deep];
      const surrogate = await invoke('get_user_info', { username: 'kanal\ud800' });
      const names = [await invoke('a\ud800'), await invoke('\udc00')];
      const nested = await invoke('morvane_istek', { yol: deep });
      const large = await invoke('morvane_istek', { yol: 'a'.repeat(5 << 20) });
      // Fewer UTF-16 units than the limit, more UTF-8 bytes.
      const wide = await invoke('morvane_istek', { yol: 'ş'.repeat(3 << 20) });
      const after = await invoke('app|version', {});
      done({ handler, posted, surrogate, names, nested, large, wide, after });
    })().catch((e) => done({ failed: String(e) }));
  `, [scaled(5000)]);
  assert.equal(results.failed, undefined, results.failed);
  // A name with a lone half is answered too, as the unknown name it is.
  assert.deepEqual(results.names, [
    { ok: false, error: 'command a\ufffd not found' },
    { ok: false, error: 'command \ufffd not found' },
  ]);
  assert.equal(results.handler, 'undefined', "the page's own world has a message handler");
  // Only texts are relayed (the event's default prevented); without the token they get nothing back.
  assert.deepEqual(results.posted, [true, true, true, true, false, false, true]);
  // Read as the page sent it: the command's own answer, not the JSON reader's refusal.
  assert.doesNotMatch(JSON.stringify(results.surrogate), /json\.exception|invalid args|unanswered/);
  assert.equal(results.nested.ok, false);
  assert.match(results.nested.error, /^invalid args for command `morvane_istek`: /);
  const tooLarge = { ok: false, error: 'invalid args for command `morvane_istek`: çağrı 4 MiB sınırını aşıyor' };
  assert.deepEqual(results.large, tooLarge);
  assert.deepEqual(results.wide, tooLarge);
  assert.deepEqual(results.after, { ok: true, value: '1.5.1' });
});

test('closing the window ends the process with status 0', async () => {
  const { session } = app;
  await invokeInPage(session, 'window|close').catch(() => {});
  assert.equal(await app.exitStatus(), 0);
});
