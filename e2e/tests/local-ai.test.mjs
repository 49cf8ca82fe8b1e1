// Setting up the local AI server from the real window: "Otomatik İndir ve
// Kur" downloads the release archive from the fake download host, the
// back end checks it against the checksum list, unpacks it and starts
// `bin/ollama serve`, the status poll finds that server and the model pull
// shows its progress. A wrong checksum, an escaping archive entry, an
// archive over the size cap and a server that ends without answering all end
// with the failure toast and nothing started. The AI settings save a key into the keyring on blur.
import { test, afterEach, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { openedApps, fakes, eventually, ports, scaled } from '../lib/app.mjs';
import { keyringEntry } from '../lib/page.mjs';

const OLLAMA = `http://127.0.0.1:${ports.ollama}`;
// A whole set-up: download, check, unpack, a 3 s poll and a pull of six slow lines.
const SETUP_MS = 90000;

const apps = openedApps({ beforeRemove: (profile) => stopStartedServer(profile) });
afterEach(async () => {
  await apps.closeAll();
  await fakes.call('/aidownload/durum', { arsiv: 'iyi', liste: 'dogru' });
});

const installFolder = (profile) => join(profile.home, '.local/share/com.dovra.morvane/ollama');

// The stand-in server writes its pid next to itself; the test that made the
// program start it ends it.
function stopStartedServer(profile) {
  const pidFile = join(installFolder(profile), 'kurulum/sunucu.pid');
  if (!existsSync(pidFile)) return;
  const pid = Number(readFileSync(pidFile, 'utf8').trim());
  try {
    process.kill(pid, 'SIGTERM');
  } catch {}
}

async function ollamaAnswers() {
  try {
    const r = await fetch(OLLAMA + '/', { signal: AbortSignal.timeout(scaled(1000)) });
    return r.ok;
  } catch {
    return false;
  }
}

// "With no server running": the local AI fake of the fakes process (when it
// is there) lets the port go, and nothing else answers on it.
async function noLocalAiServer() {
  const { services } = await fakes.call('/health');
  if (services.includes('ollama')) await fakes.call('/ollama/close', {});
  await eventually(async () => !(await ollamaAnswers()), 'nothing answers on the local AI port', 10000);
}
async function localAiFakeBack() {
  const { services } = await fakes.call('/health');
  if (services.includes('ollama')) await fakes.call('/ollama/open', {});
}

beforeEach(async () => {
  await fakes.reset();
  await noLocalAiServer();
});
afterEach(localAiFakeBack);

async function start() {
  const app = await apps.start();
  const { profile } = app;
  await app.session.waitFor('return !!document.querySelector(".connect-ai-kutu .terminal-btn.primary")', {
    what: 'the install box on the connect screen',
  });
  // Every text the progress label and the toasts show, in order, so quick
  // states are not missed between two looks.
  await app.session.exec(`
    window.__gorulen = [];
    const kaydet = (t) => { if (t && window.__gorulen.at(-1) !== t) window.__gorulen.push(t); };
    new MutationObserver(() => {
      for (const el of document.querySelectorAll('.ollama-ilerleme-yazi, .toast-message')) kaydet(el.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  return { app, profile };
}

const seen = (session) => session.exec('return window.__gorulen');
// The click is dispatched on the button itself: a pointer click lands
// wherever the screen says, and right after a window opens that can be
// something still fading out over the box.
async function clickAutoInstall(session) {
  await session.waitFor(
    `const b = document.querySelector('.connect-ai-kutu .terminal-btn.primary');
     if (!b || b.disabled) return false; b.click(); return true;`,
    { what: 'the automatic install button clicked' },
  );
}

async function waitForToast(session, prefix, timeoutMs) {
  try {
    return await eventually(
      async () => (await seen(session)).find((t) => t.startsWith(prefix)),
      `a toast beginning "${prefix}"`,
      timeoutMs,
    );
  } catch (e) {
    // Say what the page did show, so a failure on another machine explains itself.
    e.message += `; the page showed: ${JSON.stringify(await seen(session).catch(() => null))}`;
    throw e;
  }
}

// The buttons are back once the set-up has ended, successfully or not.
const buttonsBack = (session) =>
  session.waitFor(`const box = document.querySelector('.connect-ai-kutu');
    return !!box.querySelector('.terminal-btn.primary') && !!box.querySelector('.terminal-btn.ghost') && !box.querySelector('.ollama-ilerleme');`, {
    timeoutMs: 20000,
    what: 'the install buttons are back',
  });

test('no server: download, verified install, status poll, model pull, success toast', async () => {
  const { app, profile } = await start();
  await clickAutoInstall(app.session);
  await waitForToast(app.session, 'Llama3 modeli başarıyla yüklendi!', SETUP_MS);
  await buttonsBack(app.session);

  const texts = await seen(app.session);
  const order = [
    'Ollama indirmesi başladı...',
    'Ollama İndiriliyor: %100',
    'İndirme tamamlandı. Arşiv size özel bir klasöre kuruluyor ve Ollama sunucusu (ollama serve) başlatılıyor...',
    'Kurulumun bitmesi bekleniyor...',
    'Ollama başlatıldı! Llama3 modeli indiriliyor...',
    'Durum: pulling manifest',
    'Llama3 İndiriliyor: %25',
    'Llama3 İndiriliyor: %100',
    'Durum: success',
    'Llama3 modeli başarıyla yüklendi! Artık yapay zeka özelliklerini kullanabilirsiniz.',
  ];
  let at = -1;
  for (const text of order) {
    const i = texts.indexOf(text, at + 1);
    assert.ok(i > at, `"${text}" shown after the step before it; seen: ${JSON.stringify(texts)}`);
    at = i;
  }
  assert.equal(texts.filter((x) => x.startsWith('İndirme/Kurulum hatası') || x.startsWith('Model indirme hatası')).length, 0);

  // The started server is the archive's, running from the private folder.
  const folder = installFolder(profile);
  assert.equal(statSync(folder).mode & 0o777, 0o700);
  assert.ok(existsSync(join(folder, 'kurulum/sunucu.pid')));
  assert.ok(await ollamaAnswers());
  const downloads = await fakes.requests('aidownload');
  assert.deepEqual(
    downloads.map((r) => r.path),
    ['/download/ollama-linux-amd64.tgz', '/releases/sha256sum.txt'],
  );
});

test('refused set-ups start nothing and end with the failure toast', async () => {
  const cases = [
    { what: 'wrong checksum', durum: { liste: 'yanlis' }, toast: 'İndirme/Kurulum hatası: Kurulum başlatılamadı: SHA-256 sağlama toplamı uyuşmuyor' },
    { what: 'escaping entry', durum: { arsiv: 'kacak' }, toast: 'İndirme/Kurulum hatası: Kurulum başlatılamadı: arşivde güvensiz yol: ../../../../kacak.txt' },
    // Refused on the announced length, before a byte is written: not even a part file stays.
    { what: 'archive over the size cap', durum: { arsiv: 'dev' }, toast: 'İndirme/Kurulum hatası: Arşiv çok büyük: 4 GB sınırını aşıyor', files: [] },
  ];
  for (const c of cases) {
    await fakes.call('/aidownload/durum', { arsiv: 'iyi', liste: 'dogru', ...c.durum });
    const { app, profile } = await start();
    await clickAutoInstall(app.session);
    await waitForToast(app.session, c.toast, SETUP_MS);
    await buttonsBack(app.session);
    const folder = installFolder(profile);
    assert.deepEqual(readdirSync(folder).sort(), c.files ?? ['ollama-linux-amd64.tgz'], `${c.what}: nothing unpacked or started`);
    assert.equal(findFile(profile.home, 'kacak.txt'), null, `${c.what}: nothing written outside the folder`);
    assert.equal(await ollamaAnswers(), false, c.what);
    await apps.stop(app);
  }
});

test('a server that ends without answering stops the wait; the user can start again', async () => {
  await fakes.call('/aidownload/durum', { arsiv: 'cokuyor' });
  const { app, profile } = await start();
  await clickAutoInstall(app.session);
  const toast = await waitForToast(app.session, 'İndirme/Kurulum hatası: Ollama sunucusu yanıt vermeden kapandı (çıkış kodu 1)', SETUP_MS);
  assert.ok(toast.endsWith(join(installFolder(profile), 'sunucu.log')), toast);
  await buttonsBack(app.session);
  assert.match(readFileSync(join(installFolder(profile), 'sunucu.log'), 'utf8'), /address already in use/);

  // A second start goes through the whole sequence again.
  const before = (await fakes.requests('aidownload')).length;
  await clickAutoInstall(app.session);
  await eventually(async () => (await fakes.requests('aidownload')).length >= before + 2, 'a second download and check', SETUP_MS);
});

test('the AI settings save the key on blur into the keyring', async () => {
  const keyring = keyringEntry('ai_anahtar');
  // Cleared before the window reads it: a stored key would show the mark
  // waited for below before anything is typed.
  keyring.clear();
  const { app } = await start();
  const s = app.session;
  await s.find('#settings-btn').then((b) => b.click());
  await s.find('.settings-popover[role="dialog"]');
  await s.exec(`
    const sel = document.querySelector('.ai-saglayici-sec');
    const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
    set.call(sel, 'custom');
    sel.dispatchEvent(new Event('change', { bubbles: true }));`);
  const field = await s.find('[data-testid="ai-anahtar"]');
  await field.click();
  await field.type('  gsk_e2e_anahtar  ');
  await s.find('.settings-pop-title').then((el) => el.click()); // the key field loses the focus
  await waitForToast(s, 'API anahtarı kaydedildi', 20000);
  const stored = JSON.parse(keyring.lookup());
  assert.equal(stored.k, 'gsk_e2e_anahtar');
  await s.waitFor('return document.querySelector(\'[data-testid="ai-anahtar"]\').placeholder === "•••••••• (kayıtlı)"', {
    what: 'the field says a key is stored',
  });
  keyring.clear();
});

function findFile(dir, name) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.name === name) return p;
    if (e.isDirectory() && !e.isSymbolicLink()) {
      const found = findFile(p, name);
      if (found) return found;
    }
  }
  return null;
}
