// A credential store that does not answer (a keyring waiting on its unlock
// prompt, a Secret Service that never starts) must not hold the window: the
// page paints, other commands answer at once, and the keyring commands answer
// with their own keyring-failure replies within their time limit.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { closeApp, eventually, startApp } from '../lib/app.mjs';
import { scaled } from '../lib/time.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const started = [];
const folders = [];
after(() => {
  for (const p of started.reverse()) p.kill('SIGTERM');
  for (const f of folders) rmSync(f, { recursive: true, force: true });
});

const UNOPENED = 'Anahtarlık açılamadı: anahtarlık hizmeti 5 saniye içinde yanıt vermedi';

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

// A session bus of its own.
async function privateBus() {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  started.push(bus);
  return (await lineOf(bus, (l) => l.includes('='), 'the private bus')).trim();
}

// A session bus of its own whose Secret Service takes every call and answers none.
async function busWithUnansweringKeyring() {
  const address = await privateBus();
  const keyring = spawn('/usr/bin/python3', [join(here, '../lib/unanswering-dbus-name.py'), 'org.freedesktop.secrets'], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  started.push(keyring);
  await lineOf(keyring, (l) => l === 'owned', 'the unanswering Secret Service');
  return address;
}

// A session bus of its own with a gnome-keyring whose login keyring holds a
// session and is locked, as after a login that did not unlock it: reading the
// session puts up the unlock prompt (on the test's screen), which nobody answers.
async function busWithLockedKeyring() {
  const address = await privateBus();
  const home = mkdtempSync(join(tmpdir(), 'morvane-locked-'));
  folders.push(home);
  chmodSync(home, 0o700);
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, HOME: home, XDG_RUNTIME_DIR: home };
  delete env.GNOME_KEYRING_CONTROL;
  const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env,
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  started.push(daemon);
  daemon.stdin.end('testpw');
  const run = (cmd, args, input) => execFileSync(cmd, args, { env, input, timeout: scaled(5000), encoding: 'utf8' });
  const gdbus = (path, method, ...args) =>
    run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path', path, '--method', method, ...args]);
  const login = '/org/freedesktop/secrets/collection/login';
  await eventually(() => {
    try {
      return gdbus(login, 'org.freedesktop.DBus.Properties.Get', 'org.freedesktop.Secret.Collection', 'Locked').includes('false');
    } catch {
      return false;
    }
  }, 'the unlocked login keyring');
  run('secret-tool', ['store', '--label=oturum', 'service', 'morvane', 'user', 'oturum'], 'eyJ1IjoiYXlzZSJ9.imza');
  // The custom AI's key is there too: a lookup of an entry that does not
  // exist needs no unlocking, and would answer "no key" whenever it came
  // before the first lookup that waits on the prompt.
  run('secret-tool', ['store', '--label=ai', 'service', 'morvane', 'user', 'ai_anahtar'],
    JSON.stringify({ adres: 'https://ai.invalid:443', anahtar: 'sk-test' }));
  gdbus('/org/freedesktop/secrets', 'org.freedesktop.Secret.Service.Lock', `['${login}']`);
  assert.match(gdbus(login, 'org.freedesktop.DBus.Properties.Get', 'org.freedesktop.Secret.Collection', 'Locked'), /true/);
  return address;
}

// The commands that read the keyring for their work, many at once, each with
// the time it took to answer.
const keyringReaders = (session) =>
  session.execAsync(
    `const done = arguments[arguments.length - 1];
     const t0 = performance.now();
     const timed = (cmd, args) => window.__MORVANE__.invoke(cmd, args).then(
       (v) => ({ cmd, ok: true, value: v, ms: performance.now() - t0 }),
       (e) => ({ cmd, ok: false, error: String(e), ms: performance.now() - t0 }));
     const calls = [];
     for (let i = 0; i < 4; i++) {
       calls.push(timed('morvane_istek', { yol: '/api/panel/sohbet/gonder', yontem: 'POST', govde: '{}' }));
       calls.push(timed('call_custom_ai', { req: { endpoint: 'https://ai.invalid/v1/chat/completions', payload: {} } }));
     }
     calls.push(timed('morvane_oturum_yenile', {}));
     Promise.all(calls).then(done, (e) => done([{ failed: String(e) }]));`,
  );

// Each answered with the keyring's failure, within its bound (5 s) and some room.
function assertKeyringFailures(results) {
  assert.equal(results.length, 9);
  for (const r of results) {
    assert.deepEqual({ cmd: r.cmd, ok: r.ok, error: r.error }, { cmd: r.cmd, ok: false, error: UNOPENED });
    assert.ok(r.ms < scaled(10000), `${r.cmd} answered after ${r.ms} ms`);
  }
}

test('a keyring that never answers: sending, the stream centre and the custom AI fail within the bound', async () => {
  const address = await busWithUnansweringKeyring();
  const app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
  try {
    assertKeyringFailures(await keyringReaders(app.session));
  } finally {
    await closeApp(app);
  }
});

test('a locked keyring whose prompt nobody answers: the same failure within the bound', async () => {
  const address = await busWithLockedKeyring();
  const app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
  try {
    assertKeyringFailures(await keyringReaders(app.session));
  } finally {
    await closeApp(app);
  }
});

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
      { ok: false, error: UNOPENED },
    );
    for (const k of ['status', 'logout']) assert.ok(r[k].ms < scaled(15000), `${k} answered after ${r[k].ms} ms`);
  } finally {
    await closeApp(app);
  }
});
