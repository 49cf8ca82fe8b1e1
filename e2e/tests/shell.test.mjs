// The window, the served page under its policy, the bridge and the exit status.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeApp, invokeInPage, fakes, quietFor, scaled, ports } from '../lib/app.mjs';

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
  const probe = await session.execAsync(`
    const done = arguments[arguments.length - 1];
    window.addEventListener('message', (e) => { if (e.data && e.data.probe) done(e.data.probe); });
    const f = document.createElement('iframe');
    f.src = arguments[0];
    document.body.appendChild(f);
    setTimeout(() => done({ timeout: true }), arguments[1]);
  `, [`https://127.0.0.1:${ports.player}/probe.html`, scaled(8000)]);
  assert.notEqual(probe.timeout, true, 'the probe frame did not load');
  assert.equal(probe.hasBridge, false);
  // The engine's own promise of a post settles with nothing; no answer of ours reaches a frame.
  assert.ok(probe.answer == null, `the frame got an answer: ${JSON.stringify(probe.answer)}`);
  assert.doesNotMatch(String(probe.error ?? ''), /1\.5\.1/);
  assert.equal(probe.parentBridge, 'blocked');
});

test('the page cannot navigate away from the app', async () => {
  const { session } = app;
  await session.exec(`window.location.href = "https://127.0.0.1:${ports.site}/"; return true;`);
  await quietFor(1000);
  assert.match(await session.url(), /^morvane:\/\/localhost\//);
  await session.waitFor('return !!window.__MORVANE__', { what: 'bridge present after refused navigation' });
});

test('malformed bridge messages are dropped, lone surrogates read as U+FFFD, calls over the limit refused; the program keeps answering', async () => {
  const { session } = app;
  const results = await session.execAsync(`
    const done = arguments[arguments.length - 1];
    const invoke = (cmd, args) => window.__MORVANE__.invoke(cmd, args).then(
      (v) => ({ ok: true, value: v }), (e) => ({ ok: false, error: String(e) }));
    (async () => {
      // Posted straight to the handler without the page's token: nothing comes back.
      const posted = [];
      for (const m of [{ t: 1 }, { t: null, cmd: 'app|version' }, 1, null, 'x', 'x\\n1\\n"app|version"\\n{}', ['a']])
        posted.push(await Promise.resolve(window.webkit.messageHandlers.morvane.postMessage(m)).then((v) => v == null, () => true));
      let deep = 1;
      for (let i = 0; i < 50000; i++) deep = [deep];
      const surrogate = await invoke('get_user_info', { username: 'kanal\ud800' });
      const nested = await invoke('morvane_istek', { yol: deep });
      const large = await invoke('morvane_istek', { yol: 'a'.repeat(5 << 20) });
      const after = await invoke('app|version', {});
      done({ posted, surrogate, nested, large, after });
    })().catch((e) => done({ failed: String(e) }));
  `);
  assert.equal(results.failed, undefined, results.failed);
  assert.ok(results.posted.every(Boolean), 'a message without the token gets nothing back');
  // Read as the page sent it: the command's own answer, not the JSON reader's refusal.
  assert.doesNotMatch(JSON.stringify(results.surrogate), /json\.exception|invalid args/);
  assert.equal(results.nested.ok, false);
  assert.match(results.nested.error, /^invalid args for command `morvane_istek`: /);
  assert.deepEqual(results.large, { ok: false, error: 'invalid args for command `morvane_istek`: çağrı 4 MiB sınırını aşıyor' });
  assert.deepEqual(results.after, { ok: true, value: '1.5.1' });
});

test('closing the window ends the process with status 0', async () => {
  const { session } = app;
  await invokeInPage(session, 'window|close').catch(() => {});
  assert.equal(await app.exitStatus(), 0);
});
