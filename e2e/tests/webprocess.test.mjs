// A web process that dies (killed, or out of memory) must not leave a dead
// window: the app page comes back in a new process. The driver's session ends
// with the page, so the new page is seen from outside: its start-up session
// refresh reaches the account service again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { startApp, closeApp, fakes, eventually, binary } from '../lib/app.mjs';
import { forgetSession, pairSession } from '../lib/page.mjs';

let app;
before(async () => {
  await fakes.reset();
  await pairSession('Yayinci');
  app = await startApp();
});
after(async () => {
  forgetSession();
  // The driver's session is gone with the killed page: end the program itself.
  for (const pid of processesOf(app.profile.home, (argv0) => argv0 === binary)) process.kill(pid, 'SIGTERM');
  await closeApp(app);
});

// Processes started with `home` (children inherit its HOME) whose argv[0] passes `which`.
function processesOf(home, which) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (!which(readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0])) continue;
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) found.push(Number(pid));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}
const webProcesses = (home) => processesOf(home, (argv0) => argv0.endsWith('WebKitWebProcess'));
const refreshes = async () =>
  (await fakes.requests('account')).filter((r) => r.path === '/api/masaustu/yenile').length;

test('the web process killed: the app page comes back in a new one', async () => {
  const { profile } = app;
  const first = await eventually(() => refreshes(), 'the first page refreshed the session');
  const [pid] = await eventually(() => {
    const p = webProcesses(profile.home);
    return p.length ? p : null;
  }, 'the web process');
  process.kill(pid, 'SIGKILL');
  await eventually(async () => (await refreshes()) > first, 'the app page mounted again', 30000);
  assert.ok(!webProcesses(profile.home).includes(pid));
  assert.equal(existsSync(profile.statusFile), false, 'the program ended');
  // The program says why the page came back, once for the one end.
  const said = (text) => text.split('\n').filter((line) => line.includes("morvane: the page's web process"));
  await eventually(() => said(app.log()).length > 0 || null, 'the reason on standard error');
  assert.deepEqual(said(app.log()), ["morvane: the page's web process crashed; loading the app page again"]);
});
