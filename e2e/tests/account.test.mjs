// Account pairing in the real window: the panel on the connect screen, the
// browser hand-off, the session in the keyring, its refresh at start-up, the
// logout on a 401 and the session cookie staying on the service's origin.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { openedApps, makeProfile, invokeInPage, fakes, quietFor, eventually, ports } from '../lib/app.mjs';
import { pairSession, sessionEntry as keyring } from '../lib/page.mjs';

const SERVICE = `https://127.0.0.1:${ports.account}`;

const control = (action, payload = {}) => fakes.call(`/account/${action}`, payload);
// What the panel shows: the view, the user name and the visible texts.
const panelScript = `
  const p = document.querySelector('.hesap-eslestirme');
  if (!p) return null;
  const text = p.textContent;
  return {
    text,
    user: p.querySelector('.green')?.textContent ?? null,
    buttons: [...p.querySelectorAll('button')].map((b) => b.textContent.trim()),
  };`;

async function panelShows(session, test, what, timeoutMs = 10000) {
  await session.waitFor(`const s = (() => {${panelScript}})(); return !!s && (${test})(s);`, { timeoutMs, what });
  return session.exec(panelScript);
}
const notPaired = (session) =>
  panelShows(session, `(s) => s.text.includes('hesap: bağlı değil') && s.buttons.includes('Kick ile giriş yap')`, 'panel: bağlı değil');
const paired = (session, user) =>
  panelShows(
    session,
    `(s) => s.user === ${JSON.stringify(user)} && s.buttons.includes('çıkış') && !s.text.includes('bağlı değil')`,
    `panel: hesap ${user}`,
  );

const requestsTo = async (path) => (await fakes.requests('account')).filter((r) => r.path === path);
const cookieOf = (r) => /(?:^|;\s*)morvane_session=([^;]*)/.exec(r.headers.cookie ?? '')?.[1] ?? null;

// A session issued by the fake and placed in the keyring, as a past pairing leaves it.
async function seedSession(kullanici) {
  const oturum = await pairSession(kullanici);
  assert.equal(keyring.lookup(), oturum);
  return oturum;
}

const apps = openedApps();
const start = (profile) => apps.start({ profile });
const stop = (app) => apps.stop(app);
async function fresh() {
  await fakes.reset();
  keyring.clear();
  assert.equal(keyring.lookup(), null);
}
afterEach(async () => {
  await apps.closeAll();
  keyring.clear();
});

test('pairing through the browser stores the session; a restart shows the account at once and refreshes it', async () => {
  await fresh();
  const profile = makeProfile();
  let app = await start(profile);
  const { session } = app;

  await notPaired(session);
  await session.find('.hesap-eslestirme button.terminal-btn.primary').then((b) => b.click());
  await panelShows(session, `(s) => s.text.includes('tarayıcıda onay bekleniyor…') && s.buttons.includes('vazgeç')`, 'panel: waiting');

  // The browser got the service's pairing page for a fresh code, and the
  // fake knows that code as pending.
  const [opened, ...more] = await eventually(() => (profile.opened().length ? profile.opened() : null), 'the pairing page opened');
  assert.deepEqual(more, []);
  const m = new RegExp(`^https://127\\.0\\.0\\.1:${ports.account}/masaustu\\?kod=([A-Za-z0-9_-]{43})$`).exec(opened);
  assert.ok(m, `unexpected pairing address ${opened}`);
  const kod = m[1];
  const snap = await control('snapshot');
  assert.deepEqual(Object.keys(snap.codes), [kod]);
  assert.equal(snap.codes[kod].durum, 'bekliyor');
  assert.equal(typeof snap.codes[kod].cihaz, 'string');

  // Pending polls store nothing and carry no session.
  await eventually(async () => (await requestsTo('/api/masaustu/durum')).length > 0, 'a pairing poll');
  assert.equal(keyring.lookup(), null);

  // The user confirms in the browser.
  const { oturum } = await control('confirm', { kullanici: 'Yayinci', kod });
  await paired(session, 'Yayinci');
  assert.equal(keyring.lookup(), oturum);
  for (const r of await requestsTo('/api/masaustu/durum')) {
    assert.equal(r.query.kod, kod);
    assert.equal(r.headers.cookie, undefined);
  }
  // The poll ended with the answer: nothing more is asked for the used code.
  const polls = (await requestsTo('/api/masaustu/durum')).length;
  await quietFor(3000);
  assert.equal((await requestsTo('/api/masaustu/durum')).length, polls, 'the pairing poll stopped');
  // The channel input is pre-filled with the paired account's channel.
  assert.equal(await session.exec(`return document.querySelector('[data-testid="connect-slug"]').value`), 'yayinci');
  // The refresh at start-up found no session and asked the service nothing.
  assert.deepEqual(await requestsTo('/api/masaustu/yenile'), []);

  await stop(app);
  const registered = (await requestsTo('/api/masaustu/kod')).length;

  // Same profile, new process: the account shows without a new pairing, and
  // the start-up refresh carries the stored session and stores the new one.
  app = await start(profile);
  await paired(app.session, 'Yayinci');
  const [refresh, ...again] = await eventually(async () => {
    const list = await requestsTo('/api/masaustu/yenile');
    return list.length ? list : null;
  }, 'the session refresh at start-up');
  assert.deepEqual(again, []);
  assert.equal(refresh.method, 'POST');
  assert.equal(cookieOf(refresh), oturum);
  const renewed = await eventually(() => {
    const v = keyring.lookup();
    return v !== null && v !== oturum ? v : null;
  }, 'the refreshed token in the keyring');
  assert.equal((await control('snapshot')).sessions[renewed], 'Yayinci', 'the keyring holds a token the service issued');
  assert.equal((await requestsTo('/api/masaustu/kod')).length, registered, 'no new pairing after the restart');
  assert.deepEqual(profile.opened(), [opened]);
  await paired(app.session, 'Yayinci');
});

// Either road to a 401 deletes the session: afterwards the keyring is empty,
// the service is no longer asked with a session, and the panel shows the
// account as not paired.
const logoutCases = [
  {
    name: 'the start-up refresh',
    async trigger({ profile, token }) {
      await control('revoke', { oturum: token });
      const app = await start(profile);
      await eventually(async () => (await requestsTo('/api/masaustu/yenile')).some((r) => cookieOf(r) === token), 'the refresh with the revoked session');
      await eventually(() => keyring.lookup() === null, 'the keyring entry deleted');
      return app;
    },
  },
  {
    name: 'a request of the page',
    async trigger({ profile, token }) {
      const app = await start(profile);
      await paired(app.session, 'Yayinci');
      // Wait for the start-up refresh to settle, then revoke what is stored.
      await eventually(async () => (await requestsTo('/api/masaustu/yenile')).length > 0, 'the start-up refresh');
      await eventually(() => keyring.lookup() !== token && keyring.lookup(), 'the refreshed token stored');
      await control('revoke', { kullanici: 'Yayinci' });
      const r = await invokeInPage(app.session, 'morvane_istek', { yol: '/api/auth/me' });
      assert.deepEqual(r, { ok: false, error: 'Oturum süresi doldu — yeniden giriş yap' });
      assert.equal(keyring.lookup(), null);
      return app;
    },
  },
];

for (const c of logoutCases) {
  test(`a 401 answer to ${c.name} logs the user out`, async () => {
    await fresh();
    const profile = makeProfile();
    const token = await seedSession('Yayinci');
    let app = await c.trigger({ profile, token });

    // Nothing more goes to the service with a session.
    const before = (await fakes.requests('account')).length;
    const r = await invokeInPage(app.session, 'morvane_istek', { yol: '/api/auth/me' });
    assert.deepEqual(r, { ok: false, error: 'Giriş yapılmamış' });
    assert.equal((await fakes.requests('account')).length, before);
    assert.deepEqual(await invokeInPage(app.session, 'morvane_oturum_durumu'), {
      ok: true,
      value: { girisli: false, kullanici: null },
    });

    // What the user sees on the next start: not paired, ready to pair again.
    await stop(app);
    app = await start(profile);
    await notPaired(app.session);
    // Without a session the start-up refresh asks the service nothing: the
    // only refresh on record is the first start's.
    await quietFor(1000);
    assert.equal((await requestsTo('/api/masaustu/yenile')).length, 1);
    assert.equal(keyring.lookup(), null);
  });
}

test('the session cookie never follows a redirect to another origin', async () => {
  await fresh();
  const token = await seedSession('Yayinci');
  const app = await start(makeProfile());
  await paired(app.session, 'Yayinci');
  await eventually(() => keyring.lookup() !== token && keyring.lookup(), 'the start-up refresh stored');
  const stored = keyring.lookup();
  // The program's one automatic update check (5 s after the start) goes out
  // first, so that what each redirect sends is all the fakes record after it.
  await eventually(
    async () => (await fakes.requests('update')).some((q) => q.path === '/updates/updater.json'),
    'the automatic update check',
  );

  const away = [
    { name: 'another port', location: `https://127.0.0.1:${ports.site}/api/panel/kanal-ayar` },
    { name: 'another host on the same port', location: `https://localhost:${ports.account}/api/panel/kanal-ayar` },
    { name: 'plain http on the same port', location: `http://127.0.0.1:${ports.account}/api/panel/kanal-ayar` },
  ];
  for (const { name, location } of away) {
    await fakes.override({ service: 'account', method: 'GET', path: '/api/panel/redirect', status: 302, headers: { location }, times: 1 });
    const before = (await fakes.requests()).length;
    const r = await invokeInPage(app.session, 'morvane_istek', { yol: '/api/panel/redirect' });
    assert.deepEqual(r, { ok: false, error: 'İstek başarısız (302 Found)' }, name);
    await quietFor(300);
    const after = (await fakes.requests()).slice(before);
    // Only the redirecting request itself, on the service's own origin.
    assert.deepEqual(
      after.map((q) => [q.service, q.path, q.headers.host]),
      [['account', '/api/panel/redirect', `127.0.0.1:${ports.account}`]],
      name,
    );
    assert.deepEqual(
      (await fakes.requests('kick')).filter((q) => /morvane_session/.test(q.headers.cookie ?? '')),
      [],
      name,
    );
  }

  // A redirect within the origin is followed and keeps the session.
  await fakes.override({ service: 'account', method: 'GET', path: '/api/panel/redirect', status: 302, headers: { location: `${SERVICE}/api/auth/me` }, times: 1 });
  assert.deepEqual(await invokeInPage(app.session, 'morvane_istek', { yol: '/api/panel/redirect' }), {
    ok: true,
    value: { kullanici: 'Yayinci' },
  });
  const [me] = await requestsTo('/api/auth/me');
  assert.equal(cookieOf(me), stored);
  // A refused redirect is no 401: the session stays.
  assert.equal(keyring.lookup(), stored);
});

// What the service answers reaches the page as the service wrote it: members
// in its order (not sorted by name), at every depth; an answer that is not
// JSON is refused in the program's own words.
test("the service's answers reach the page in its member order, and a page instead of JSON in Turkish", async () => {
  await fresh();
  await seedSession('Yayinci');
  const app = await start(makeProfile());
  await paired(app.session, 'Yayinci');
  const yol = '/api/panel/kanal-ayar';

  const written = '{"slow_mode":true,"message_interval":5,"zorunlu":{"son":[{"z":1,"a":2}],"ilk":null},"allow_link":false}';
  await control('answer', { path: yol, body: written });
  // Written out by the page itself: the driver's own copy of a value does not
  // keep the members' order.
  const inPage = await app.session.execAsync(
    `const done = arguments[arguments.length - 1];
     window.__MORVANE__.invoke('morvane_istek', { yol: arguments[0] }).then((v) => done(JSON.stringify(v)), (e) => done('error: ' + e));`,
    [yol],
  );
  assert.equal(inPage, written);

  await control('answer', { path: yol, body: '<!doctype html><title>502</title>', contentType: 'text/html' });
  assert.deepEqual(await invokeInPage(app.session, 'morvane_istek', { yol }), {
    ok: false,
    error: 'Cevap çözümlenemedi: geçerli bir JSON değil (1. baytta hata)',
  });
});
