// The main frame never shows anything but the app: a load of another page is
// refused before its request is made (the admitted frame hosts included), and
// a plain click on a link out of the app opens it with the system's handler
// while the page keeps its state. The tests' own reload of the app page
// returns with the new page, however late it comes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeApp, fakes, ports, eventually, reloadPage, scaled } from '../lib/app.mjs';

let app;
before(async () => {
  await fakes.reset();
  app = await startApp();
});
after(() => closeApp(app));

const pathsAsked = async (service) => (await fakes.requests(service)).map((r) => r.path);

test('a main-frame load of the player host is refused before its request; the page keeps its state', async () => {
  const { session } = app;
  const top = `https://127.0.0.1:${ports.player}/top-probe`;
  const frame = `https://127.0.0.1:${ports.player}/frame-after`;
  await session.exec(`window.__kept = 'still here'; window.location.href = arguments[0]; return true;`, [top]);
  // Frames load again once the refused load is over: add one on each try
  // until the player host is asked for one (a state, not a guessed pause).
  let tries = 0;
  await eventually(async () => {
    await session.exec(
      `const f = document.createElement('iframe'); f.src = arguments[0]; document.body.appendChild(f); return true;`,
      [`${frame}-${tries++}`],
    );
    return (await pathsAsked('player')).some((p) => p.startsWith('/frame-after'));
  }, 'a frame loaded after the refused load');
  assert.equal(await session.exec('return window.__kept'), 'still here');
  assert.equal(await session.url(), 'morvane://localhost/index.html');
  assert.ok(!(await pathsAsked('player')).includes('/top-probe'), 'the refused page was requested');
});

test('a plain click on a link out of the app opens it with the system handler and keeps the page', async () => {
  const { session, profile } = app;
  const link = `https://127.0.0.1:${ports.site}/linked-page`;
  await session.exec(
    `window.__kept = 'link';
     const a = document.createElement('a');
     a.href = arguments[0];
     a.id = 'plain-link';
     a.textContent = 'plain link';
     a.style = 'position:fixed;top:120px;left:20px;z-index:2147483647;font-size:24px;background:#fff;color:#000';
     document.body.appendChild(a);
     return true;`,
    [link],
  );
  await (await session.find('#plain-link')).click();
  await eventually(() => profile.opened().includes(link), 'the link handed to the opener');
  assert.equal(await session.exec('return window.__kept'), 'link');
  assert.equal(await session.url(), 'morvane://localhost/index.html');
  assert.ok(!(await pathsAsked('site')).includes('/linked-page'), 'the linked page was requested');
});

test("the tests' reload of the page returns with the new page mounted, even when the old one lingers", async () => {
  const { session } = app;
  // Every timer of the old page, the reload's among them, fires a second
  // late: meanwhile the old page is loaded, complete and mounted, as it is on
  // a busy machine until the new one commits.
  await reloadPage(session, {
    script: `window.__oldPage = true;
       const late = arguments[0];
       const setTimer = window.setTimeout;
       window.setTimeout = (fn, ms, ...rest) => setTimer(fn, (Number(ms) || 0) + late, ...rest);`,
    args: [scaled(1000)],
  });
  assert.deepEqual(
    await session.exec(`return {
      old: window.__oldPage ?? null,
      navigation: performance.getEntriesByType('navigation')[0]?.type,
      mounted: !!document.querySelector('#root > :not([data-static])'),
    }`),
    { old: null, navigation: 'reload', mounted: true },
  );
});
