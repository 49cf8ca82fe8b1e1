// Self-update in the real window against the fake update server: packages
// are signed by the `minisign` command with the key pair of this run. The
// program under test is a private copy of the test build, since an install
// replaces the program file; the "newer build" is the test build's
// morvane-next, the same program compiled as version 1.5.2.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { binary, eventually, fakes, invokeInPage, makeProfile, outDir, reloadPage, startApp } from '../lib/app.mjs';

const certDir = process.env.FAKES_CERT_DIR || join(outDir, 'certs');
const nextBuild = join(dirname(binary), 'morvane-next');
const sha = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

let cleanups = [];
afterEach(async () => {
  for (const c of cleanups.reverse()) await c().catch(() => {});
  cleanups = [];
  await fakes.reset();
});

/** A private copy of the test build in a folder of its own; its profile's TMPDIR is watched too. */
async function startCopy() {
  const folder = mkdtempSync(join(tmpdir(), 'morvane-install-'));
  const program = join(folder, 'morvane');
  copyFileSync(binary, program);
  chmodSync(program, 0o755);
  const profile = makeProfile();
  const tmp = join(profile.home, 'tmp');
  mkdirSync(tmp);
  const app = await startApp({ profile, program, env: { TMPDIR: tmp } });
  cleanups.push(async () => {
    await app.stop();
    await profile.remove();
    rmSync(folder, { recursive: true, force: true });
  });
  await app.session.waitFor('return !!document.querySelector(".titlebar #settings-btn")', { what: 'the root mounted' });
  return { app, session: app.session, program, tmp };
}

/**
 * Signs `file` with this run's key as scripts/release.sh does, the version in the trusted comment
 * (`signedAs`, by default the version it is published as); `tamper` flips one byte of the file afterwards.
 */
function signedPackage(version, { tamper = false, signedAs = version } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'morvane-package-'));
  cleanups.push(async () => rmSync(dir, { recursive: true, force: true }));
  const pkg = join(dir, `morvane-${version}`);
  copyFileSync(nextBuild, pkg);
  const comment = `version:${signedAs}\tfile:morvane-${signedAs}`;
  execFileSync('minisign', ['-S', '-s', join(certDir, 'update.key'), '-m', pkg, '-t', comment], { stdio: 'ignore' });
  if (tamper) {
    const bytes = readFileSync(pkg);
    bytes[bytes.length >> 1] ^= 0x01;
    writeFileSync(pkg, bytes);
  }
  return { package: pkg, signature: `${pkg}.minisig` };
}

/** The ids of the running processes whose program file is `program`. */
function processesOf(program) {
  const out = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const exe = readlinkSync(`/proc/${pid}/exe`);
      if (exe === program || exe === `${program} (deleted)`) out.push({ pid: Number(pid), exe });
    } catch {}
  }
  return out;
}

const toastTexts = (session) =>
  session.exec('return [...document.querySelectorAll(".toast .toast-message")].map((t) => t.textContent)');

async function waitForToast(session, pattern, timeoutMs = 15000) {
  return eventually(
    async () => (await toastTexts(session).catch(() => [])).find((t) => pattern.test(t)),
    `a toast matching ${pattern}`,
    timeoutMs,
  );
}

async function clickToastAction(session, label) {
  const button = await eventually(async () => {
    for (const b of await session.findAll('.toast button')) if ((await b.text()).trim() === label) return b;
    return null;
  }, `the toast action "${label}"`);
  await button.click();
}

async function checkFromSettings(session) {
  await session.find('#settings-btn').then((b) => b.click());
  const button = await eventually(async () => {
    for (const b of await session.findAll('.settings-popover button.terminal-btn.primary'))
      if ((await b.text()).trim() === 'Güncellemeleri Denetle') return b;
    return null;
  }, 'the update button');
  await button.click();
}

const manifestRequests = async () => (await fakes.requests('update')).filter((r) => r.path === '/updates/updater.json');

test('the automatic check downloads a newer version with a percentage, and "Şimdi yeniden başlat" restarts into it', async () => {
  await fakes.call('/update/publish', { version: '1.5.2', ...signedPackage('1.5.2'), chunks: 60, delayMs: 50 });
  const { session, program } = await startCopy();
  const before = processesOf(program);
  assert.equal(before.length, 1, 'one process runs the copy');
  const { pid } = before[0];

  // Five seconds after the start, without any click.
  await waitForToast(session, /^Yeni sürüm v1\.5\.2 indiriliyor… %([1-9]\d?|100)$/, 30000);
  await waitForToast(session, /^Yeni sürüm hazır \(v1\.5\.2\)$/, 60000);
  assert.equal(sha(program), sha(binary), 'nothing is installed before the user says so');
  const firstAgent = (await manifestRequests())[0].headers['user-agent'];
  assert.match(firstAgent, /^MORVANE\/1\.5\.1 /);

  cleanups.push(async () => {
    for (const p of processesOf(program)) process.kill(p.pid, 'SIGTERM');
  });
  await clickToastAction(session, 'Şimdi yeniden başlat');

  // A new process now runs the new file (the old one ended normally), and reports the new version to the update server.
  await eventually(
    async () => (await manifestRequests()).some((r) => /^MORVANE\/1\.5\.2 /.test(r.headers['user-agent'] ?? '')),
    'the restarted program asks for updates as 1.5.2',
    60000,
  );
  assert.equal(sha(program), sha(nextBuild), 'the program file is the new build');
  const after = processesOf(program);
  assert.equal(after.length, 1, 'exactly one process runs the program after the restart');
  assert.notEqual(after[0].pid, pid, 'the old process has ended');
  assert.equal(after[0].exe, program, 'the new process was started from the program file, now the new build');
  assert.equal(readdirSync(dirname(program)).length, 1, 'nothing else was left beside the program');
});

test('a manual check with nothing newer says "Uygulamanız güncel!"', async () => {
  await fakes.call('/update/publish', { version: '1.5.1', ...signedPackage('1.5.1') });
  const { session } = await startCopy();
  // Automatic checks off, so only the button checks.
  await reloadPage(session, { script: 'localStorage.setItem("morvane:settings", JSON.stringify({ autoUpdateEnabled: false }));' });
  const asked = (await manifestRequests()).length;
  await checkFromSettings(session);
  await waitForToast(session, /^Uygulamanız güncel!$/);
  assert.ok((await toastTexts(session)).includes('Güncellemeler kontrol ediliyor...'));
  assert.equal((await manifestRequests()).length, asked + 1);
});

test('a second check during a download is refused; a tampered package is refused and the old program keeps running', async () => {
  await fakes.call('/update/publish', { version: '1.5.2', ...signedPackage('1.5.2', { tamper: true }), chunks: 40, hold: true });
  const { session, program, tmp } = await startCopy();
  const original = sha(program);

  await waitForToast(session, /^Yeni sürüm v1\.5\.2 indiriliyor…/, 30000);
  await checkFromSettings(session);
  await waitForToast(session, /^Güncelleme zaten indiriliyor$/);
  assert.equal((await manifestRequests()).length, 1, 'no second check ran');

  await fakes.call('/update/release', {});
  assert.equal(
    await waitForToast(session, /^Güncelleme indirilemedi: /, 30000),
    'Güncelleme indirilemedi: paketin imzası geçersiz',
  );
  assert.ok(!(await toastTexts(session)).some((t) => t.startsWith('Yeni sürüm')), 'the progress toast is gone, no ready toast');
  assert.equal(sha(program), original, 'the program file is untouched');
  assert.deepEqual(readdirSync(tmp).filter((f) => f.startsWith('morvane-update-')), [], 'the refused package was removed');
  const version = await invokeInPage(session, 'app|version');
  assert.deepEqual(version, { ok: true, value: '1.5.1' }, 'the old program still answers');
  assert.equal(processesOf(program)[0]?.exe, program);
});

test('a package signed as an older version is refused; a ready update put off with "Sonra" leaves no package behind', async () => {
  // A validly signed 1.5.2 offered as 9.9.9.
  await fakes.call('/update/publish', { version: '9.9.9', ...signedPackage('9.9.9', { signedAs: '1.5.2' }) });
  const { session, program, tmp } = await startCopy();
  const original = sha(program);
  const packages = () => readdirSync(tmp).filter((f) => f.startsWith('morvane-update-'));

  assert.equal(
    await waitForToast(session, /^Güncelleme indirilemedi: /, 30000),
    'Güncelleme indirilemedi: imzalı sürüm (1.5.2) bildirilen sürümle (9.9.9) uyuşmuyor',
  );
  assert.equal(sha(program), original, 'the program file is untouched');
  assert.deepEqual(packages(), [], 'the refused package was removed');

  await fakes.call('/update/publish', { version: '1.5.2', ...signedPackage('1.5.2') });
  await checkFromSettings(session);
  await waitForToast(session, /^Yeni sürüm hazır \(v1\.5\.2\)$/, 60000);
  assert.equal(packages().length, 1, 'the downloaded package waits for the user');
  await clickToastAction(session, 'Sonra');
  await eventually(async () => packages().length === 0, 'the put-off package removed', 15000);
  assert.equal(sha(program), original, 'nothing was installed');
});
