// Calls that outlive the engine's own idle timers. The engine lets go of the
// JS context it reads script messages in after about ten seconds without a
// message; a call answered after that must still reach the page, and must not
// take the program down with it. Many calls answered from workers at once
// must each reach their own promise.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, closeApp, invokeInPage, fakes, sleep, outDir } from '../lib/app.mjs';

// Longer than the engine's release pause (about 10 s), on purpose not scaled:
// it is the engine's timer, not a wait of ours.
const PAST_ENGINE_PAUSE_MS = 12000;
// How long the fake holds the call: past that pause and the burst after it.
const HELD_MS = PAST_ENGINE_PAUSE_MS + 4000;
const CHAT = { model: 'llama3', messages: [{ role: 'user', content: 'merhaba' }], stream: false };

let app;
before(async () => {
  await fakes.reset();
  app = await startApp();
});
after(() => closeApp(app));

/** Starts `count` calls in the page at once; returns a function that waits for their outcomes. */
async function startCalls(count) {
  const key = `held${Date.now()}`;
  await app.session.exec(
    `const [key, count, payload] = arguments;
     window[key] = [];
     for (let i = 0; i < count; i++)
       window.__MORVANE__.invoke('call_ollama', { payload }).then(
         v => window[key].push({ ok: true, value: v }), e => window[key].push({ ok: false, error: String(e) }));`,
    [key, count, CHAT],
  );
  const started = Date.now();
  return (timeoutMs) =>
    app.session
      .waitFor(`const r = window[arguments[0]]; return r.length === arguments[1] && r;`, {
        args: [key, count],
        timeoutMs,
        what: `${count} answers`,
      })
      .catch(async (e) => {
        // Where the missing answers stopped: at the server (never asked, or
        // still held there) or on their way back; and the program's own log.
        const arrived = await app.session.exec('return window[arguments[0]].length', [key]).catch(() => '?');
        const asked = (await fakes.requests('ollama').catch(() => [])).map((r) => r.at - started);
        const status = await app.exitStatus(0);
        const log = join(outDir, `bridge-quiet-${Date.now()}.log`);
        writeFileSync(log, app.log());
        throw new Error(
          `${e.message}: ${arrived} of ${count} arrived; the server was asked ${asked.length} times, ` +
            `at ${JSON.stringify(asked)} ms after the calls; ` +
            `${status === null ? 'the program still runs' : `the program ended with status ${status}`}; its log: ${log}`,
        );
      });
}

/** A burst of quick calls: the engine reads them in a fresh message context. */
async function quickCalls() {
  const outcomes = await app.session.execAsync(
    `const done = arguments[arguments.length - 1];
     const quick = [];
     for (let i = 0; i < 100; i++) quick.push(window.__MORVANE__.invoke('app|version', {}).then(() => true, () => false));
     Promise.all(quick).then(done);`,
  );
  assert.equal(outcomes.filter(Boolean).length, 100);
}

async function stillRunning() {
  assert.equal(await app.exitStatus(0), null, 'the program is still running');
  const version = await invokeInPage(app.session, 'app|version');
  assert.equal(version.ok, true, version.error);
}

test('a call answered after a long bridge quiet reaches the page, again and again', async () => {
  for (let cycle = 0; cycle < 4; cycle++) {
    await fakes.reset();
    await fakes.override({ service: 'ollama', path: '/api/chat', delayMs: HELD_MS, times: 1 });
    const answers = await startCalls(1);
    // Quiet past the engine's pause, then new messages while the call is still held.
    await sleep(PAST_ENGINE_PAUSE_MS);
    await quickCalls();
    const [answer] = await answers(HELD_MS + 20000);
    assert.equal(answer.ok, true, `cycle ${cycle}: ${answer.error}`);
    assert.equal(JSON.parse(answer.value).message.role, 'assistant');
    await quickCalls();
    await stillRunning();
  }
});

test('many calls answered from workers at once, after a quiet, each reach their own promise', async () => {
  await fakes.reset();
  await fakes.override({ service: 'ollama', path: '/api/chat', delayMs: HELD_MS });
  const count = 48;
  // More calls than the worker pool runs at once: the rest wait their turn.
  const answers = await startCalls(count);
  await sleep(PAST_ENGINE_PAUSE_MS);
  await quickCalls();
  const outcomes = await answers(3 * HELD_MS + 30000);
  assert.deepEqual(
    outcomes.filter((a) => !a.ok),
    [],
  );
  assert.equal((await fakes.requests('ollama')).length, count, 'every call reached the server');
  await stillRunning();
});
