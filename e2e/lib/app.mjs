// Starts the test build of the program under WebKitWebDriver with a private
// HOME and XDG folders, a recorder in place of xdg-open, and the test CA.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, realpathSync, writeFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session } from './webdriver.mjs';
import { scaled } from './time.mjs';

export { scaled, timeScale } from './time.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const binary = process.env.MORVANE_BINARY || join(root, 'build/test/morvane');
export const outDir = process.env.E2E_OUT || join(root, 'e2e/.out');

/** The ports of the fake outside services (their one source). */
export const ports = JSON.parse(readFileSync(join(root, 'e2e/fakes/ports.json'), 'utf8'));

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * A window in which something must NOT happen (a poll that stopped, a link
 * that must not open). Everything that waits FOR something uses `eventually`
 * or `waitFor`; this is only for checking an absence, scaled like every wait.
 */
export const quietFor = (ms) => sleep(scaled(ms));

/** Polls `probe` (sync or async) until it returns a truthy value, which it returns. The time-out is scaled by TEST_TIME_SCALE. */
export async function eventually(probe, what, timeoutMs = 10000) {
  const deadline = Date.now() + scaled(timeoutMs);
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out waiting for: ${what}`);
    await sleep(100);
  }
}

/** A loopback port nobody listens on right now. */
export function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
    srv.on('error', rej);
  });
}

async function waitForDriver(base, deadlineMs) {
  const deadline = Date.now() + deadlineMs;
  for (;;) {
    try {
      const r = await fetch(base + '/status', { signal: AbortSignal.timeout(scaled(1000)) });
      if (r.ok) return;
    } catch {}
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Pids of the processes of a window, found by the private HOME of its profile. */
export function processesOf(home) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) found.push(Number(pid));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

/** The pid of a window's program itself (not its engine's helpers), or null. */
function programPid(home) {
  const exe = realpathSync(binary);
  for (const pid of processesOf(home)) {
    try {
      if (realpathSync(`/proc/${pid}/exe`) === exe) return pid;
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

/**
 * The memory of a window's program in MiB: resident now (`rss`) and the most
 * it has been since it started or since `resetMemoryPeak` (`peak`).
 */
export function programMemory(home) {
  const pid = programPid(home);
  if (!pid) throw new Error('the program is not running');
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
  return { rss: kib('VmRSS') / 1024, peak: kib('VmHWM') / 1024 };
}

/** Starts a new peak of `programMemory` from the program's memory now. */
export function resetMemoryPeak(home) {
  writeFileSync(`/proc/${programPid(home)}/clear_refs`, '5');
}

/**
 * Waits until the processes of a closed window (the program, its web
 * engine's helpers, anything they started) have ended; those still there
 * after a scaled grace are ended, asked first, then forced. One that outlived
 * its test would keep its sockets open into the next.
 */
async function endProcessesOf(home) {
  const ended = (ms) =>
    eventually(() => processesOf(home).length === 0, 'the window\'s processes ended', ms).then(
      () => true,
      () => false,
    );
  if (await ended(10000)) return;
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    for (const pid of processesOf(home)) {
      try {
        process.kill(pid, signal);
      } catch {
        // ended meanwhile
      }
    }
    if (await ended(5000)) return;
  }
  throw new Error(`processes of a closed window do not end: ${processesOf(home).join(' ')}`);
}

/** A private profile: HOME and XDG folders that survive restarts of one test. */
export function makeProfile() {
  const home = mkdtempSync(join(tmpdir(), 'morvane-e2e-'));
  for (const d of ['.local/share', '.cache', '.config', 'bin']) mkdirSync(join(home, d), { recursive: true });
  const opened = join(home, 'opened.log');
  // Stands in for xdg-open: records the address instead of starting a browser.
  writeFileSync(join(home, 'bin/xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(join(home, 'bin/xdg-open'), 0o755);
  return {
    home,
    opened: () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []),
    statusFile: join(home, 'exit-status'),
    // The web view's helper processes may still write their caches for a
    // moment after the window closed.
    async remove() {
      for (let i = 0; ; i++) {
        try {
          rmSync(home, { recursive: true, force: true });
          return;
        } catch (e) {
          if (i >= 20 * Math.ceil(scaled(1000) / 1000)) throw e;
          await sleep(250);
        }
      }
    },
  };
}

/** The environment the program runs in on `profile`: its private folders, and the test run's CA and keys. */
export function programEnv(profile, env = {}) {
  const certDir = process.env.FAKES_CERT_DIR || join(outDir, 'certs');
  return {
    ...process.env,
    HOME: profile.home,
    XDG_DATA_HOME: join(profile.home, '.local/share'),
    XDG_CACHE_HOME: join(profile.home, '.cache'),
    XDG_CONFIG_HOME: join(profile.home, '.config'),
    PATH: `${join(profile.home, 'bin')}:${process.env.PATH}`,
    MORVANE_TEST_CA: join(certDir, 'ca.pem'),
    MORVANE_TEST_CERT: join(certDir, 'server.pem'),
    MORVANE_TEST_UPDATE_KEY: join(certDir, 'update.pub'),
    ...env,
  };
}

/** The page is loaded and the front end has taken the root over from the static first paint. */
const MOUNTED = 'document.readyState === "complete" && !!document.querySelector("#root > :not([data-static])")';

/**
 * Reloads the app page and returns once the NEW document has mounted. The
 * old document meets any wait for a mounted page until the new one commits,
 * which on a busy machine can come well after the reload was asked for: so
 * the old window carries a marker, and the wait is for a mounted page
 * without it. `script` (a function body, given `args`) runs in the old page
 * first, e.g. to set local storage for the new one.
 */
export async function reloadPage(session, { script = '', args = [], timeoutMs = 20000 } = {}) {
  await session.exec(
    `window.__beforeReload = true;
     (function () { ${script}\n }).apply(this, arguments);
     setTimeout(() => location.reload(), 0);
     return true;`,
    args,
  );
  await session.waitFor(`return !window.__beforeReload && ${MOUNTED}`, { timeoutMs, what: 'the reloaded page mounted' });
}

/**
 * Starts the program (`program`: another copy of it, default the test build);
 * returns { session, profile, stop() , exitStatus() } once the front end has
 * taken over the page (`untilMounted: false`: as soon as the driver has the window).
 * The binary runs under a wrapper that writes its exit status to a file.
 */
export async function startApp({ profile = makeProfile(), env = {}, program = binary, untilMounted = true } = {}) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const wrapper = join(profile.home, 'bin/morvane-wrapper');
  writeFileSync(
    wrapper,
    `#!/bin/sh\nrm -f '${profile.statusFile}'\n'${program}' "$@"\necho $? > '${profile.statusFile}'\n`,
  );
  chmodSync(wrapper, 0o755);
  const driverEnv = programEnv(profile, env);
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: driverEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  driver.stdout.on('data', (d) => (log += d));
  driver.stderr.on('data', (d) => (log += d));
  try {
    await waitForDriver(base, scaled(10000));
    const session = await Session.create(base, {
      'webkitgtk:browserOptions': { binary: wrapper, args: [] },
    });
    if (untilMounted)
      await session.waitFor(`return ${MOUNTED}`, { timeoutMs: 20000, what: 'the page loaded and the root mounted' });
    return {
      session,
      profile,
      // The driver this call started: the program runs below it.
      driverPid: driver.pid,
      log: () => log,
      /** Ends the session (closes the program) and the driver, and waits until the window's processes have ended. */
      async stop() {
        await session.end();
        driver.kill('SIGTERM');
        await new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)));
        await endProcessesOf(profile.home);
      },
      async exitStatus(timeoutMs = 10000) {
        // Looked at once at least: exitStatus(0) asks whether it has ended by now.
        const deadline = Date.now() + scaled(timeoutMs);
        for (;;) {
          if (existsSync(profile.statusFile)) return Number(readFileSync(profile.statusFile, 'utf8').trim());
          if (Date.now() >= deadline) return null;
          await new Promise((r) => setTimeout(r, 100));
        }
      },
    };
  } catch (e) {
    driver.kill('SIGKILL');
    throw new Error(`${e.message}\n--- driver log ---\n${log}`);
  }
}

/** Closes a window `startApp` returned (if any) and removes its profile. */
export async function closeApp(app) {
  await app?.stop();
  await app?.profile.remove();
}

/**
 * The windows a test file starts and their profiles, for tests that restart
 * the program on the same profile: `start(options)` starts one (a given
 * `profile` is kept for a restart), `stop(app)` closes one and keeps its
 * profile, `drop(app)` closes it and removes its profile, and `closeAll()`
 * (after each test) closes the rest and removes every profile, calling
 * `beforeRemove(profile)` first.
 */
export function openedApps({ beforeRemove } = {}) {
  let apps = [];
  let profiles = [];
  return {
    async start(options = {}) {
      const profile = options.profile ?? makeProfile();
      if (!profiles.includes(profile)) profiles.push(profile);
      const app = await startApp({ ...options, profile });
      apps.push(app);
      return app;
    },
    async stop(app) {
      await app.stop();
      apps = apps.filter((a) => a !== app);
    },
    async drop(app) {
      await this.stop(app);
      await app.profile.remove();
      profiles = profiles.filter((p) => p !== app.profile);
    },
    async closeAll() {
      for (const app of apps) await app.stop().catch(() => {});
      for (const p of profiles) {
        beforeRemove?.(p);
        await p.remove();
      }
      apps = [];
      profiles = [];
    },
  };
}

/** The control API of the fakes. */
export const fakes = {
  base: `http://127.0.0.1:${ports.control}`,
  async call(path, payload) {
    const r = await fetch(this.base + path, {
      method: payload === undefined ? 'GET' : 'POST',
      headers: { 'content-type': 'application/json' },
      body: payload === undefined ? undefined : JSON.stringify(payload),
      signal: AbortSignal.timeout(scaled(10000)),
    });
    if (!r.ok) throw new Error(`fakes ${path}: ${r.status} ${await r.text()}`);
    return r.json();
  },
  reset() {
    return this.call('/reset', {});
  },
  requests(service) {
    return this.call(`/requests${service ? `?service=${service}` : ''}`);
  },
  override(o) {
    return this.call('/override', o);
  },
  /** Paths of the requests held open by a `stall` or `endless` override whose client is still there. */
  held(service) {
    return this.call(`/held${service ? `?service=${service}` : ''}`);
  },
};

/** Invokes a command through the page's bridge, resolving {ok, value|error}. */
export function invokeInPage(session, cmd, args = {}) {
  return session.execAsync(
    `const done = arguments[arguments.length - 1];
     window.__MORVANE__.invoke(arguments[0], arguments[1]).then(v => done({ ok: true, value: v }), e => done({ ok: false, error: String(e) }));`,
    [cmd, args],
  );
}
