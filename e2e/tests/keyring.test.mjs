// A credential store that does not answer (a keyring waiting on its unlock
// prompt, a Secret Service that never starts) must not hold the window: the
// page paints, other commands answer at once, and the keyring commands answer
// with their own keyring-failure replies within their time limit.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp } from '../lib/app.mjs';
import { scaled } from '../lib/time.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const started = [];
after(() => {
  for (const p of started.reverse()) p.kill('SIGTERM');
});

// Resolves with the first line `child` prints that `match` accepts.
function lineOf(child, match, what) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), scaled(10000));
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (match(line)) {
        clearTimeout(timer);
        resolve(line);
      }
    });
    child.once('exit', (code) => reject(new Error(`${what}: exited with ${code}`)));
  });
}

// A session bus of its own whose Secret Service takes every call and answers none.
async function busWithUnansweringKeyring() {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  started.push(bus);
  const address = (await lineOf(bus, (l) => l.includes('='), 'the private bus')).trim();
  const keyring = spawn('/usr/bin/python3', [join(here, '../lib/unanswering-dbus-name.py'), 'org.freedesktop.secrets'], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  started.push(keyring);
  await lineOf(keyring, (l) => l === 'owned', 'the unanswering Secret Service');
  return address;
}

test('a keyring that never answers: the window paints and the keyring commands answer in bounded time', async () => {
  const address = await busWithUnansweringKeyring();
  // startApp waits for the page to load and its root to mount: the window paints.
  const app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
  try {
    const r = await app.session.execAsync(
      `const done = arguments[arguments.length - 1];
       const t0 = performance.now();
       const timed = (cmd, args) => window.__MORVANE__.invoke(cmd, args ?? {}).then(
         (v) => ({ ok: true, value: v, ms: performance.now() - t0 }),
         (e) => ({ ok: false, error: String(e), ms: performance.now() - t0 }));
       (async () => {
         const status = timed('morvane_oturum_durumu');
         const logout = timed('morvane_cikis');
         // Asked after the keyring calls, answered before them: the window's thread is free.
         const version = await timed('app|version');
         done({ version, status: await status, logout: await logout });
       })().catch((e) => done({ failed: String(e) }));`,
    );
    assert.equal(r.failed, undefined, r.failed);
    assert.deepEqual({ ok: r.version.ok, value: r.version.value }, { ok: true, value: '1.5.1' });
    assert.ok(r.version.ms < r.status.ms, `version after ${r.version.ms} ms, status after ${r.status.ms} ms`);
    assert.deepEqual({ ok: r.status.ok, value: r.status.value }, { ok: true, value: { girisli: false, kullanici: null } });
    assert.deepEqual(
      { ok: r.logout.ok, error: r.logout.error },
      { ok: false, error: 'Anahtarlık açılamadı: the Secret Service did not answer within 5 seconds' },
    );
    for (const k of ['status', 'logout']) assert.ok(r[k].ms < scaled(15000), `${k} answered after ${r[k].ms} ms`);
  } finally {
    await app.stop();
    await app.profile.remove();
  }
});
