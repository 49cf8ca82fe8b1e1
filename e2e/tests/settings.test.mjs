// The settings popover in the real window: a chosen theme and language
// survive a restart (the theme from the first paint), the notification test
// reaches the desktop's notification daemon, and links meant for the browser
// leave through the system opener while the window stays on the app.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { openedApps, makeProfile, invokeInPage, quietFor, eventually } from '../lib/app.mjs';

const apps = openedApps();
// Started and mounted: the document is complete before the root component
// has committed, so wait for the title bar it draws.
async function start(profile = makeProfile()) {
  const app = await apps.start({ profile });
  await app.session.waitFor('return !!document.querySelector(".titlebar #settings-btn")', { what: 'the root mounted' });
  return app;
}
const stop = (app) => apps.stop(app);
afterEach(() => apps.closeAll());

// A real pointer click at a point of the viewport (for the backdrop, whose
// centre lies under the popover).
function clickAt(session, x, y) {
  return session.cmd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', duration: 0, x, y, origin: 'viewport' },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
}

async function buttonWithText(session, css, text) {
  return eventually(async () => {
    for (const el of await session.findAll(css)) if ((await el.text()).trim() === text) return el;
    return null;
  }, `a ${css} reading "${text}"`);
}

async function openSettings(session) {
  await session.find('#settings-btn').then((b) => b.click());
  await session.find('.settings-popover[role="dialog"]');
}

async function closeSettings(session) {
  // Left edge, low in the window: backdrop only (the popover hugs the right edge).
  await clickAt(session, 20, 700);
  await session.waitFor('return !document.querySelector(".settings-popover") && !document.querySelector(".settings-backdrop")', {
    what: 'popover closed',
  });
}

const rootTheme = (session) =>
  session.exec(`
    const root = document.documentElement;
    return {
      themeClasses: [...root.classList].filter((c) => c.startsWith('theme-')),
      bodyBackground: getComputedStyle(document.body).backgroundColor,
      stored: localStorage.getItem('morvane:settings'),
    };`);

test('a chosen theme is stored and painted again from the first paint after a restart', async () => {
  const profile = makeProfile();
  let app = await start(profile);
  let { session } = app;

  // A new profile: the default dark theme, nothing stored yet.
  assert.deepEqual(await rootTheme(session), {
    themeClasses: ['theme-gece'],
    bodyBackground: 'rgb(13, 19, 32)',
    stored: null,
  });

  await openSettings(session);
  await session.find('.theme-swatch[title="Nane"]').then((b) => b.click());
  await session.waitFor('return document.documentElement.classList.contains("theme-pastel-nane")', { what: 'theme applied' });
  const picked = await rootTheme(session);
  assert.deepEqual(picked.themeClasses, ['theme-pastel-nane'], 'the old theme class is gone');
  assert.equal(picked.bodyBackground, 'rgb(233, 247, 240)');
  assert.equal(await session.exec('return document.querySelector(".theme-swatch.active")?.title'), 'Nane');
  await closeSettings(session);

  const record = JSON.parse(picked.stored);
  assert.equal(record.theme, 'pastel-nane');
  assert.equal(record.temaSecildi, true);

  // Same profile, new process.
  await stop(app);
  app = await start(profile);
  session = app.session;
  const after = await rootTheme(session);
  assert.deepEqual(after.themeClasses, ['theme-pastel-nane']);
  assert.equal(after.bodyBackground, 'rgb(233, 247, 240)');
  assert.deepEqual(JSON.parse(after.stored), record);
  // The root's inline background of the pre-paint script has given way to the palette.
  assert.equal(await session.exec('return document.documentElement.style.background'), '');

  // The first paint: the served page's own inline script, with its policy.
  const served = await session.execAsync(`
    const done = arguments[arguments.length - 1];
    fetch('/index.html').then(async (r) => done({ html: await r.text(), policy: r.headers.get('content-security-policy') }),
                              (e) => done({ error: String(e) }));`);
  assert.equal(served.error, undefined, served.error);
  const inline = [...served.html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  assert.equal(inline.length, 1, 'one inline script in index.html');
  const [prePaint] = inline;
  assert.ok(served.html.indexOf('<script>') < served.html.indexOf('<script type="module"'), 'it runs before the main script');
  const scriptSrc = served.policy.split(/;\s*/).find((d) => d.startsWith('script-src ')) ?? '';
  const hash = `'sha256-${createHash('sha256').update(prePaint, 'utf8').digest('base64')}'`;
  assert.ok(scriptSrc.split(' ').includes(hash), `script-src admits the pre-paint script: ${scriptSrc}`);
  assert.doesNotMatch(scriptSrc, /'unsafe-inline'/);

  // Run it as the window does: in a document of the app's origin under the
  // page's policy, reading the stored record. A byte more and the policy
  // refuses it, so the background can only come from the admitted script.
  const painted = await session.execAsync(
    `const done = arguments[arguments.length - 1];
     const paint = (code) => {
       const f = document.createElement('iframe');
       document.body.appendChild(f);
       const d = f.contentDocument;
       d.open();
       d.write('<!doctype html><html><head><script>' + code + '</scr' + 'ipt></head><body></body></html>');
       d.close();
       const bg = d.documentElement.style.backgroundColor;
       f.remove();
       return bg;
     };
     done({ served: paint(arguments[0]), altered: paint(arguments[0] + ' ') });`,
    [prePaint],
  );
  assert.deepEqual(painted, { served: 'rgb(233, 247, 240)', altered: '' });
});

test('the chosen language shows at once and again after a restart', async () => {
  const profile = makeProfile();
  let app = await start(profile);
  let { session } = app;

  const texts = () =>
    session.exec(`
      const q = (css) => document.querySelector(css);
      const labels = [...document.querySelectorAll('.settings-pop-body > .settings-label')].map((e) => e.textContent);
      return {
        subtitle: q('.titlebar-subtitle')?.textContent ?? null,
        placeholder: q('[data-testid="connect-slug"]')?.placeholder ?? null,
        labels,
        reset: [...document.querySelectorAll('.settings-pop-body button.terminal-btn.ghost.full')].map((b) => b.textContent),
        active: [...document.querySelectorAll('.language-picker button.primary')].map((b) => b.textContent),
      };`);

  await openSettings(session);
  assert.deepEqual(await texts(), {
    subtitle: 'Bağlantı Yok',
    placeholder: 'connect <yayıncı>',
    labels: ['Uygulama Dili', 'Görünüm Teması', 'Güncellemeler', 'Bildirimler'],
    reset: ['--reset (varsayılan)'],
    active: ['TR'],
  });
  assert.equal(await session.exec('return localStorage.getItem("morvane:lang")'), null);

  await session.find('.language-picker button[title="English"]').then((b) => b.click());
  const english = {
    subtitle: 'Not Connected',
    placeholder: 'connect <streamer>',
    // "Bildirimler" has no translation key: it stays Turkish.
    labels: ['App Language', 'Appearance Theme', 'Updates', 'Bildirimler'],
    reset: ['--reset (default)'],
    active: ['EN'],
  };
  await session.waitFor('return document.querySelector(".titlebar-subtitle")?.textContent === "Not Connected"', {
    what: 'English title bar',
  });
  assert.deepEqual(await texts(), english);
  assert.equal(await session.exec('return localStorage.getItem("morvane:lang")'), 'en');
  // The settings record is not where the language lives.
  assert.equal(await session.exec('return localStorage.getItem("morvane:settings")'), null);
  await closeSettings(session);

  await stop(app);
  app = await start(profile);
  session = app.session;
  assert.equal(await session.exec('return localStorage.getItem("morvane:lang")'), 'en');
  await openSettings(session);
  assert.deepEqual(await texts(), english);
});

// The daemon's log: one line per call, "<time> Notify "<app>" <id> "<icon>"
// "<summary>" "<body>" [actions] {hints} <timeout>".
const notifyLog = process.env.NOTIFY_LOG;
function notifications(fromByte) {
  const text = readFileSync(notifyLog).subarray(fromByte).toString('utf8');
  return text
    .split('\n')
    .map((line) => /^\d+\.\d+ Notify "([^"]*)" \d+ "[^"]*" "([^"]*)" "([^"]*)" /.exec(line))
    .filter(Boolean)
    .map(([, app, summary, body]) => ({ app, summary, body }));
}

test('"Bildirimi dene" raises a desktop notification; the body arrives escaped, the summary plain', async () => {
  assert.ok(notifyLog && existsSync(notifyLog), 'NOTIFY_LOG names the notification daemon log (run under e2e/run.sh)');
  const { session } = await start();
  const toasts = () =>
    session.exec('return [...document.querySelectorAll(".toast-container .toast")].map((e) => [e.className, e.textContent])');

  await openSettings(session);
  let from = readFileSync(notifyLog).length;
  await buttonWithText(session, '.settings-pop-body button.terminal-btn', 'Bildirimi dene').then((b) => b.click());
  await eventually(async () => (await toasts()).some(([, text]) => text.includes('Bildirim denendi')), 'toast "Bildirim denendi"');
  assert.deepEqual(await toasts(), [['toast success', '✓Bildirim denendi']]);
  assert.deepEqual(notifications(from), [
    { app: 'com.dovra.morvane', summary: 'Morvane bildirimi', body: 'Bildirimler çalışıyor.' },
  ]);
  // The desktop finds the sender's entry (name and icon) by this hint.
  const hints = readFileSync(notifyLog).subarray(from).toString('utf8');
  assert.match(hints, /\{[^}]*"desktop-entry": "com\.dovra\.morvane"/, 'the desktop-entry hint names the installed entry');

  // Markup characters in the texts: the summary stays plain, the body is escaped.
  {
    from = readFileSync(notifyLog).length;
    const r = await invokeInPage(session, 'notification|notify', { options: { title: 'A <b>', body: 'x & <i>y</i>' } });
    assert.deepEqual(r, { ok: true, value: null });
    assert.deepEqual(await eventually(() => notifications(from).length && notifications(from), 'the Notify call'), [
      { app: 'com.dovra.morvane', summary: 'A <b>', body: 'x &amp; &lt;i&gt;y&lt;/i&gt;' },
    ]);
  }

  // With the desktop switch off the test shows no notification but still its toast.
  {
    await eventually(async () => (await toasts()).length === 0, 'earlier toasts gone', 6000);
    const toggle = await buttonWithText(session, '.settings-pop-body button.setting-toggle', 'Masaüstü bildirimi');
    assert.equal(await toggle.attr('aria-pressed'), 'true');
    await toggle.click();
    await session.waitFor(
      `return [...document.querySelectorAll('.setting-toggle')].some((b) => b.textContent === 'Masaüstü bildirimi' && !b.classList.contains('on'))`,
      { what: 'desktop switch off' },
    );
    assert.equal(JSON.parse(await session.exec('return localStorage.getItem("morvane:settings")')).bildirimMasaustu, false);
    from = readFileSync(notifyLog).length;
    await buttonWithText(session, '.settings-pop-body button.terminal-btn', 'Bildirimi dene').then((b) => b.click());
    await eventually(async () => (await toasts()).some(([, text]) => text.includes('Bildirim denendi')), 'toast "Bildirim denendi"');
    await quietFor(1000);
    assert.deepEqual(notifications(from), []);
  }
});

test('a link for a new window goes to the system opener; the window stays on the app', async () => {
  const app = await start();
  const { session } = app;
  const start0 = await session.url();
  assert.match(start0, /^morvane:\/\/localhost\//);

  // A marker that a reload or navigation of the page would lose.
  const addLink = (href) =>
    session.exec(
      `window.__staysHere = true;
       document.getElementById('e2e-link')?.remove();
       const a = document.createElement('a');
       a.id = 'e2e-link';
       a.href = arguments[0];
       a.target = '_blank';
       a.textContent = 'link';
       a.style.cssText = 'position:fixed;left:20px;top:300px;z-index:99999;padding:10px;background:#fff;color:#000';
       document.body.appendChild(a);
       return a.href;`,
      [href],
    );
  const stayed = async () => {
    assert.equal(await session.url(), start0);
    assert.equal(await session.exec('return window.__staysHere === true && !!window.__MORVANE__'), true);
  };

  const address = 'https://example.test/x?a=1&b=2';
  assert.equal(await addLink(address), address);
  await session.find('#e2e-link').then((a) => a.click());
  await eventually(() => app.profile.opened().length > 0, 'the opener called');
  await quietFor(500);
  assert.deepEqual(app.profile.opened(), [address]);
  await stayed();

  // A local file is no address for the browser: nothing is opened, nothing navigates.
  await addLink('file:///etc/passwd');
  await session.find('#e2e-link').then((a) => a.click());
  await quietFor(1500);
  assert.deepEqual(app.profile.opened(), [address]);
  await stayed();
});
