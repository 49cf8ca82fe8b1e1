// The bridge for minutes under the calls a real view makes. The same answer
// reaching the page again and again, and the stream centre's whole dashboard
// polling on the streamer's own channel, must leave the program alive and
// every answer whole. Short windows never show faults that build up over
// minutes, so these run for minutes on purpose.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeApp, fakes, invokeInPage, sleep } from '../lib/app.mjs';
import { EVERY_WIDGET, forgetSession, realtime, streamerWithEveryWidget } from '../lib/page.mjs';
import { Keys } from '../lib/webdriver.mjs';

// Durations of load, not waits for a state: not scaled.
const SAME_ANSWER_MS = 180_000;
const DASHBOARD_MS = 150_000;
const CHECK_EVERY_MS = 5_000;

const USER = 'yayinci';
const CHATROOM = 'chatrooms.9001001.v2';

let app;
after(async () => {
  await closeApp(app);
  forgetSession();
});

/**
 * Starts a page-side loop calling `cmd` in batches of `batch` until stopped,
 * each answer checked by `good` (the source of a predicate on the value).
 * The loop's record stays in the page: `answers`, and the first few `wrong`
 * values and `failed` calls.
 */
async function startLoop(cmd, batch, good) {
  await app.session.exec(
    `const [cmd, batch] = arguments;
     const good = ${good};
     const r = (window.__yuk = { answers: 0, wrong: [], failed: [], stop: false, done: false });
     (async () => {
       while (!r.stop) {
         const calls = [];
         for (let i = 0; i < batch; i++)
           calls.push(window.__MORVANE__.invoke(cmd, {}).then(
             (v) => { if (good(v)) r.answers++; else if (r.wrong.length < 5) r.wrong.push(JSON.stringify(v)); },
             (e) => { if (r.failed.length < 5) r.failed.push(String(e)); }));
         await Promise.all(calls);
       }
       r.done = true;
     })();
     return true;`,
    [cmd, batch],
  );
}

/** Keeps the window under its load for `ms`, checking every few seconds that the program is alive. */
async function stayAlive(ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    await sleep(Math.min(CHECK_EVERY_MS, Math.max(0, end - Date.now())));
    const status = await app.exitStatus(0);
    assert.equal(status, null, `the program ended with status ${status}\n${app.log().slice(-2000)}`);
    // The driver asks too, as a test of a view does.
    await app.session.exec('return window.__yuk.answers');
  }
}

async function stopLoop() {
  await app.session.exec('window.__yuk.stop = true; return true;');
  return app.session.waitFor('const r = window.__yuk; return r.done && r;', { what: 'the call loop to end' });
}

async function freshCallWorks() {
  assert.equal(await app.exitStatus(0), null, 'the program is still running');
  assert.deepEqual(await invokeInPage(app.session, 'app|version'), { ok: true, value: '1.5.1' });
}

test('the same answer again and again for minutes: every one reaches its call whole, the program lives on', async () => {
  await fakes.reset();
  forgetSession();
  app = await startApp();
  await startLoop('app|version', 200, "(v) => v === '1.5.1'");
  await stayAlive(SAME_ANSWER_MS);
  const r = await stopLoop();
  assert.deepEqual({ wrong: r.wrong, failed: r.failed }, { wrong: [], failed: [] });
  assert.ok(r.answers >= 200, `only ${r.answers} answers`);
  await freshCallWorks();
  await closeApp(app);
  app = undefined;
});

test("the stream centre's whole dashboard on the streamer's own channel, with chat and the live feed, for minutes", async () => {
  await streamerWithEveryWidget(USER);
  app = await startApp();
  const { session } = app;
  await session.cmd('POST', '/window/rect', { width: 1240, height: 780 });
  await session.waitFor('return document.querySelector(\'[data-testid="connect-slug"]\')?.value === arguments[0]', {
    args: [USER],
    what: 'the channel input filled with the paired account',
  });
  await (await session.find('[data-testid="connect-slug"]')).type(Keys.ENTER);
  await session.waitFor('return document.querySelectorAll(".yayin-merkezi .ymp-widget").length === arguments[0]', {
    args: [EVERY_WIDGET.length],
    what: 'the stream centre with every widget',
  });
  assert.equal((await realtime.wait(CHATROOM)).subscribed, true, 'the chat is subscribed');

  // Chat at 50 messages a second and live events go on for the whole time,
  // beside the page's own polls; the version is asked in a loop too, as a
  // second steady caller.
  let chatting = true;
  const chat = (async () => {
    for (let n = 0; chatting; n++) {
      if (n % 30 === 0) await fakes.call('/realtime/flood', { channel: CHATROOM, perSecond: 50, seconds: 60, mix: 'realistic' });
      await fakes.call('/account/feed', { olay: { id: `o${n}`, tur: n % 3 ? 'takip' : 'abone', ad: `kisi${n}`, ts: Date.now() } });
      await sleep(2000);
    }
    await fakes.call('/realtime/flood/stop', {});
  })();
  await startLoop('app|version', 20, "(v) => v === '1.5.1'");
  try {
    await stayAlive(DASHBOARD_MS);
  } finally {
    chatting = false;
    await chat;
  }
  const r = await stopLoop();
  assert.deepEqual({ wrong: r.wrong, failed: r.failed }, { wrong: [], failed: [] });
  assert.equal(
    await session.exec('return document.querySelectorAll(".yayin-merkezi .ymp-widget").length'),
    EVERY_WIDGET.length,
    'the dashboard is still shown',
  );
  await freshCallWorks();
});
