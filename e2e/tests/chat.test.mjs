// The chat in the real window, driven as a user drives it: connecting by name
// and by chat-room id, history and live messages, links, watched channels and
// sending as the paired account.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeApp, fakes, ports, eventually, quietFor } from '../lib/app.mjs';
import { scaled } from '../lib/time.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { recordToasts, forgetSession, pairSession, realtime, freshFakes } from '../lib/page.mjs';

const SITE = `https://127.0.0.1:${ports.site}`;
const MEDIA = `https://127.0.0.1:${ports.media}`;
const WINDOW_URL = /^morvane:\/\/localhost\//;

let app = null;
afterEach(async () => {
  await closeApp(app);
  app = null;
  forgetSession();
});

// ---- helpers ------------------------------------------------------------------

const freshStart = freshFakes;

/** Starts the window and records every toast it shows (they go away after a few seconds). */
async function open() {
  app = await startApp();
  await recordToasts(app.session);
  return app.session;
}

function waitToast(session, text, type) {
  return session.waitFor(
    'return window.__toasts.some((t) => t.text === arguments[0] && (!arguments[1] || t.type === arguments[1]))',
    { args: [text, type ?? null], what: `toast ${JSON.stringify(text)}`, timeoutMs: 15000 },
  );
}

const toasts = (session) => session.exec('return window.__toasts');

/** Rows of the shown list: id, user, classes and text. */
function rows(session) {
  return session.exec(`
    return [...document.querySelectorAll('[data-testid="chat-list"] [data-testid="chat-message"], [data-testid="chat-list"] [data-testid="live-separator"]')]
      .map((el) => el.dataset.testid === 'live-separator'
        ? { separator: el.textContent }
        : { id: el.dataset.id, user: el.dataset.username, gecmis: el.classList.contains('gecmis'),
            text: el.querySelector('.msg-content')?.textContent ?? '' });`);
}

async function waitRows(session, n) {
  await session.waitFor(
    'return document.querySelectorAll(\'[data-testid="chat-list"] [data-testid="chat-message"]\').length === arguments[0]',
    { args: [n], what: `${n} chat rows`, timeoutMs: 15000 },
  );
  return rows(session);
}

async function typeEnter(session, css, text) {
  const el = await session.find(css);
  await el.click();
  await el.type(text + Keys.ENTER);
  return el;
}

/** The text as the page holds it (WebDriver's own text reads "" for some visible elements). */
const textOf = (session, css) => session.exec('return document.querySelector(arguments[0])?.textContent ?? null', [css]);

const valueOf = (session, css) => session.exec('return document.querySelector(arguments[0]).value', [css]);

/** Empties a text input the way a user does (React ignores a scripted clear). */
async function emptyInput(session, css) {
  const el = await session.find(css);
  const value = await valueOf(session, css);
  await el.type('\uE010' + Keys.BACKSPACE.repeat(value.length));
  assert.equal(await valueOf(session, css), '');
  return el;
}

async function waitConnected(session) {
  await waitToast(session, "Chat'e bağlandı ✓", 'success');
}

// ---- tests ----------------------------------------------------------------------

test('connecting by name: toasts, history, the live separator, a live message with badges, emote and link', async () => {
  await freshStart();
  const now = Date.now();
  await fakes.call('/kick/channel', { slug: 'mychannel', id: 7001, chatroomId: 7001001, username: 'MyChannel', livestream: true, subscriberBadges: [1, 3, 6] });
  await fakes.call('/kickapi/history', {
    channelId: 7001,
    messages: [
      { id: 'h1', username: 'eski_izleyici', content: 'ilk geçmiş mesaj', createdAt: new Date(now - 120000).toISOString() },
      { id: 'h2', username: 'EskiIki', content: 'ikinci geçmiş mesaj', createdAt: new Date(now - 60000).toISOString() },
    ],
  });
  const session = await open();

  await typeEnter(session, '[data-testid="connect-slug"]', ' MyChannel ');
  await waitToast(session, 'MyChannel kanalına bağlanılıyor...', 'success');
  await waitConnected(session);

  // One lookup of the trimmed, lower-cased name, answered to the back end: no page fallback.
  const lookups = (await fakes.requests('kick')).filter((r) => r.path.startsWith('/api/v2/channels/'));
  assert.deepEqual(lookups.map((r) => [r.path, r.headers.origin]), [['/api/v2/channels/mychannel', SITE]]);

  // The main room and its two extra channels, nothing else.
  assert.deepEqual((await realtime.wait('channel_7001')).subscribed, true);
  assert.deepEqual((await realtime.subscriptions()).channels, ['channel_7001', 'chatroom_7001001', 'chatrooms.7001001.v2']);

  assert.deepEqual(await waitRows(session, 2), [
    { id: 'h1', user: 'eski_izleyici', gecmis: true, text: 'ilk geçmiş mesaj' },
    { id: 'h2', user: 'EskiIki', gecmis: true, text: 'ikinci geçmiş mesaj' },
  ]);

  const link = `${SITE}/klip/abc?t=5`;
  const sent = await realtime.chat('chatrooms.7001001.v2', {
    id: 'canli-1',
    username: 'Canli_Kullanici',
    content: `selam [emote:37226:KEKW] bak (${link}).`,
    badges: [
      { type: 'moderator', text: 'Moderator' },
      { type: 'subscriber', text: 'Subscriber', count: 4 },
    ],
  });
  assert.equal(sent.delivered, 1);

  const list = await waitRows(session, 3);
  assert.deepEqual(list, [
    { id: 'h1', user: 'eski_izleyici', gecmis: true, text: 'ilk geçmiş mesaj' },
    { id: 'h2', user: 'EskiIki', gecmis: true, text: 'ikinci geçmiş mesaj' },
    { separator: 'Canlı sohbet' },
    // The emote is an image, so its token is not in the text.
    { id: 'canli-1', user: 'Canli_Kullanici', gecmis: false, text: `selam  bak (${link}).` },
  ]);

  // Badges: the moderator icon, and the channel's 3-month image for 4 months; the
  // emote image from the media host. All three are drawn (loaded), not just placed.
  const drawn = await session.waitFor(`
    const row = document.querySelector('[data-testid="chat-message"][data-id="canli-1"]');
    const emote = row.querySelector('img.chat-emote');
    const sub = row.querySelector('.msg-badges img.badge-img');
    const mod = row.querySelector('.msg-badges img[data-rozet="moderator"]');
    if (!emote?.complete || !emote.naturalWidth || !sub?.complete || !sub.naturalWidth || !mod?.complete || !mod.naturalWidth) return null;
    return {
      badges: [...row.querySelector('.msg-badges').children].map((b) => b.tagName.toLowerCase()),
      // The icon is drawn at the chat's font size plus two pixels, as the image badges are.
      mod: { alt: mod.alt, title: mod.title,
             sized: mod.getBoundingClientRect().width === parseFloat(getComputedStyle(row).fontSize) + 2 },
      sub: { src: sub.src, title: sub.title, alt: sub.alt },
      emote: { src: emote.src, alt: emote.alt, title: emote.title, width: emote.naturalWidth },
    };`, { what: 'badge and emote images loaded' });
  assert.deepEqual(drawn, {
    badges: ['img', 'img'],
    mod: { alt: 'Moderatör', title: 'Moderatör', sized: true },
    sub: { src: `${MEDIA}/channel_subscriber_badges/7001/3/original`, title: '4 ay abone', alt: '3 ay abone' },
    emote: { src: `${MEDIA}/emotes/37226/fullsize`, alt: 'KEKW', title: 'KEKW', width: 28 },
  });

  // The link: the trailing ")." stays outside; a click opens the system browser
  // and the window itself stays on the app.
  const linkCss = '[data-testid="chat-message"][data-id="canli-1"] [data-testid="msg-link"]';
  assert.equal(await textOf(session, linkCss), link);
  // Clicked once the row has finished sliding in, as a user would.
  await session.waitFor(
    'return getComputedStyle(document.querySelector(\'[data-id="canli-1"]\')).opacity === "1"',
    { what: 'row shown' },
  );
  await (await session.find(linkCss)).click();
  const deadline = Date.now() + scaled(10000);
  while (!app.profile.opened().includes(link) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(app.profile.opened(), [link]);
  assert.match(await session.url(), WINDOW_URL);
  assert.equal((await fakes.requests('kick')).filter((r) => r.path === '/klip/abc').length, 0, 'the web view loaded the link itself');
  await session.find('[data-testid="chat-message"][data-id="canli-1"]');
});

test('a history of 60 (the newest 50 kept): one scroll to the very top stays there, the oldest kept row at the top', async () => {
  await freshStart();
  const now = Date.now();
  await fakes.call('/kick/channel', { slug: 'mychannel', id: 7001, chatroomId: 7001001, username: 'MyChannel', livestream: true });
  // Rows of different heights, so the estimates for rows not drawn yet are off.
  await fakes.call('/kickapi/history', {
    channelId: 7001,
    messages: Array.from({ length: 60 }, (_, i) => ({
      id: `h-${i}`,
      username: `izleyici${i % 7}`,
      content: `mesaj ${i} ${'uzun bir metin '.repeat(i % 9)}`,
      createdAt: new Date(now - (60 - i) * 1000).toISOString(),
    })),
  });
  const session = await open();
  await typeEnter(session, '[data-testid="connect-slug"]', 'mychannel');
  const list = 'document.querySelector(\'[data-testid="chat-list"]\')';
  await session.waitFor(
    `const l = ${list}; return !!l?.querySelector('[data-id="h-59"]') && l.scrollHeight - l.clientHeight - l.scrollTop < 2;`,
    { what: 'the history drawn, the list at its bottom' },
  );
  // The oldest kept rows are not drawn yet: their place is estimated.
  assert.equal(await session.exec(`return !!${list}.querySelector('[data-id="h-10"]')`), false);
  // As dragging the thumb to the top or pressing Home does: one move. The
  // list then draws rows in the view near its top (a wrong anchor moves it
  // down by less than a view); once it has, nothing may move the view.
  await session.exec(`${list}.scrollTop = 0;`);
  await session.waitFor(
    `const l = ${list}; const v = l.getBoundingClientRect();
     return l.scrollTop < l.clientHeight && [...l.querySelectorAll('[data-testid="chat-message"]')]
       .some((r) => { const b = r.getBoundingClientRect(); return b.bottom > v.top && b.top < v.bottom; });`,
    { what: 'rows drawn in the view near the top' },
  );
  await quietFor(1500);
  const view = await session.exec(`const l = ${list}; const top = l.getBoundingClientRect().top;
    const first = [...l.querySelectorAll('[data-testid="chat-message"]')].find((r) => r.getBoundingClientRect().bottom > top + 1);
    return { scrollTop: l.scrollTop, first: first?.dataset.id ?? null };`);
  assert.deepEqual(view, { scrollTop: 0, first: 'h-10' });
});

test('typing from the first paint: the text typed before the front end took over stays in its input, Enter connects', async (t) => {
  await freshStart();
  await fakes.call('/kick/channel', { slug: 'mychannel', id: 7001, chatroomId: 7001001, username: 'MyChannel' });
  app = await startApp({ untilMounted: false });
  const { session } = app;

  // As early as the driver can: keys go to the focused input, whichever screen it is in.
  // (The page waits for the focused input itself: the driver's polling is slower than the take-over.)
  await session.execAsync(`
    const done = arguments[arguments.length - 1];
    window.__keysIn = [];
    document.addEventListener('input', (e) => window.__keysIn.push(e.target.closest('[data-static]') ? 'static' : 'front end'), true);
    const focused = () => (document.activeElement?.matches('#root input.connect-input') ? done(true) : setTimeout(focused, 0));
    focused();`);
  await session.keys(' MyChannel');
  await session.waitFor('return !!document.querySelector("#root > :not([data-static])")', { what: 'the front end took over' });
  t.diagnostic(`keys went to: ${(await session.exec('return window.__keysIn')).join(', ')}`);

  // The first screen the window paints holds the connect input, focused, with
  // the limit of the front end's own input.
  const slug = '[data-testid="connect-slug"]';
  const limit = await session.exec('return document.querySelector(arguments[0]).maxLength', [slug]);
  assert.ok(limit > 0 && limit <= 100, `the connect input's limit: ${limit}`);
  const served = await session.execAsync(`
    const done = arguments[arguments.length - 1];
    fetch('/index.html').then(async (r) => done(await r.text()), (e) => done(String(e)));`);
  const first = await session.exec(
    `const d = new DOMParser().parseFromString(arguments[0], 'text/html');
     const i = d.querySelector('#root > [data-static] input.connect-input');
     return i && { autofocus: i.autofocus, placeholder: i.placeholder, maxLength: i.maxLength };`,
    [served],
  );
  assert.deepEqual(first, { autofocus: true, placeholder: 'connect <yayıncı>', maxLength: limit });

  assert.deepEqual(
    await session.exec(`const i = document.querySelector(arguments[0]);
      return { value: i.value, caret: [i.selectionStart, i.selectionEnd], focused: document.activeElement === i };`, [slug]),
    { value: ' MyChannel', caret: [10, 10], focused: true },
  );

  await recordToasts(session);
  await session.keys(Keys.ENTER);
  await waitToast(session, 'MyChannel kanalına bağlanılıyor...', 'success');
  await waitConnected(session);
  const lookups = (await fakes.requests('kick')).filter((r) => r.path.startsWith('/api/v2/channels/'));
  assert.deepEqual(lookups.map((r) => r.path), ['/api/v2/channels/mychannel']);
});

test('a 30 MB realtime frame is dropped: the page goes on answering and the next message reaches the screen', async () => {
  await freshStart();
  await fakes.call('/kick/channel', { slug: 'dev', id: 7600, chatroomId: 7600001, username: 'Dev' });
  const session = await open();
  await typeEnter(session, '[data-testid="connect-slug"]', 'dev');
  await waitConnected(session);
  const channel = 'chatrooms.7600001.v2';
  // Unclosed emote starts: text work that tries again from every start never ends on 30 MB of them.
  const content = '[emote:1:'.repeat(Math.ceil((30 * 2 ** 20) / 9));
  assert.equal((await realtime.chat(channel, { id: 'dev', content, echo: false })).delivered, 1);
  await realtime.chat(channel, { id: 'sonra', username: 'izleyici', content: 'hâlâ buradayım' });
  assert.deepEqual(await waitRows(session, 1), [{ id: 'sonra', user: 'izleyici', gecmis: false, text: 'hâlâ buradayım' }]);
  // The same socket carried both: the large frame cost no reconnect.
  assert.equal((await fakes.call('/realtime/handshakes')).length, 1);
});

test('a refused lookup leads to the manual chat-room id; id 555 subscribes its own rooms only', async () => {
  await freshStart();
  await fakes.call('/kick/mode', { mode: '403' });
  const session = await open();

  await typeEnter(session, '[data-testid="connect-slug"]', 'Engelli');
  await session.find('[data-testid="connect-manual-name"]');
  assert.equal(await valueOf(session, '[data-testid="connect-manual-name"]'), 'engelli');
  assert.equal(await textOf(session, '.connect-error'), "✗ API erişimi engellendi. Chatroom ID'yi manuel girin.");

  // Both the back end and the page's own fallback were refused.
  const lookups = (await fakes.requests('kick')).filter((r) => r.path === '/api/v2/channels/engelli');
  assert.equal(lookups.length, 2);
  assert.equal(lookups.filter((r) => r.headers.origin === SITE).length, 1);

  // With the name emptied the channel is called after the id.
  await emptyInput(session, '[data-testid="connect-manual-name"]');
  await typeEnter(session, '[data-testid="connect-manual-id"]', '555');
  await waitToast(session, 'Chatroom 555 bağlanılıyor...', 'success');
  await waitConnected(session);
  assert.equal(await textOf(session, '[data-testid="watch-tab-main"]'), 'kanal-555');

  // No channel id: the main room and its chatroom_ channel, no channel_ channel, no other room.
  assert.equal((await realtime.wait('chatroom_555')).subscribed, true);
  const subs = await realtime.subscriptions();
  assert.equal(subs.connections.length, 1);
  assert.deepEqual(subs.channels, ['chatroom_555', 'chatrooms.555.v2']);
  // …and no platform history without a channel id.
  assert.deepEqual((await fakes.requests('kickapi')).filter((r) => r.path.includes('/history')), []);

  assert.equal((await realtime.chat('chatrooms.555.v2', { id: 'm555', username: 'oda_555', content: 'elle bağlandık' })).delivered, 1);
  assert.deepEqual(await waitRows(session, 1), [{ id: 'm555', user: 'oda_555', gecmis: false, text: 'elle bağlandık' }]);
});

test('a watched channel added by its address counts unread messages; at four the add button goes', async () => {
  await freshStart();
  const rooms = { izlenen1: 9101, izlenen2: 9102, izlenen3: 9103, izlenen4: 9104 };
  for (const [slug, chatroomId] of Object.entries(rooms)) await fakes.call('/kick/channel', { slug, chatroomId });
  const session = await open();
  await typeEnter(session, '[data-testid="connect-slug"]', 'testkanal');
  await waitConnected(session);

  await (await session.find('[data-testid="watch-add-toggle"]')).click();
  await typeEnter(session, '[data-testid="watch-add-input"]', `${SITE}/Izlenen1?ref=paylas`);
  await waitToast(session, 'izlenen1 izleniyor', 'success');
  await session.waitFor('return !document.querySelector(\'[data-testid="watch-add-input"]\')', { what: 'add form closed' });
  assert.equal((await realtime.wait('chatrooms.9101.v2')).subscribed, true);

  for (let i = 1; i <= 3; i++) {
    assert.equal((await realtime.chat('chatrooms.9101.v2', { id: `w${i}`, username: `izleyen${i}`, content: `izlenen mesaj ${i}` })).delivered, 1);
  }
  const tab = '[data-testid="watch-tab"][data-slug="izlenen1"]';
  await session.waitFor(`return document.querySelector('${tab} [data-testid="watch-unread"]')?.textContent === '3'`, { what: 'unread 3' });
  // The watched messages stay out of the main list.
  assert.deepEqual(await rows(session), []);

  await (await session.find(tab)).click();
  assert.deepEqual(
    (await waitRows(session, 3)).map((r) => r.id),
    ['w1', 'w2', 'w3'],
  );
  assert.equal(await session.exec(`return document.querySelector('${tab} [data-testid="watch-unread"]')`), null);
  assert.equal(await textOf(session, '[data-testid="chat-count"]'), '3 mesaj');

  await (await session.find('[data-testid="watch-tab-main"]')).click();
  await realtime.chat('chatrooms.9101.v2', { id: 'w4', username: 'izleyen4', content: 'dördüncü' });
  await session.waitFor(`return document.querySelector('${tab} [data-testid="watch-unread"]')?.textContent === '1'`, { what: 'unread 1' });

  // The same channel again, by @name: refused with its text, the form stays open.
  await (await session.find('[data-testid="watch-add-toggle"]')).click();
  await typeEnter(session, '[data-testid="watch-add-input"]', '@izlenen1');
  await waitToast(session, 'Bu kanal zaten listede.', 'error');
  await emptyInput(session, '[data-testid="watch-add-input"]');

  for (const slug of ['izlenen2', 'izlenen3', 'izlenen4']) {
    if (!(await session.exec('return !!document.querySelector(\'[data-testid="watch-add-input"]\')')))
      await (await session.find('[data-testid="watch-add-toggle"]')).click();
    await typeEnter(session, '[data-testid="watch-add-input"]', slug);
    await waitToast(session, `${slug} izleniyor`, 'success');
    // The form closes after an add; the next one opens it again.
    await session.waitFor('return !document.querySelector(\'[data-testid="watch-add-input"]\')', { what: `add form closed after ${slug}` });
  }
  await session.waitFor('return document.querySelectorAll(\'[data-testid="watch-tab"]\').length === 4', { what: 'four watched tabs' });
  assert.equal(await session.exec('return document.querySelector(\'[data-testid="watch-add-toggle"]\')'), null);
  const subs = await realtime.subscriptions();
  for (const id of Object.values(rooms)) assert.ok(subs.channels.includes(`chatrooms.${id}.v2`), `room ${id} subscribed`);
  assert.deepEqual(
    (await toasts(session)).filter((t) => t.type === 'error').map((t) => t.text),
    ['Bu kanal zaten listede.'],
  );
});

test('the paired account sends through the account service; a dropped session keeps the text', async () => {
  await freshStart();
  await pairSession('yayinci');
  const session = await open();

  // The pairing panel reports the stored session and fills the channel input.
  await session.waitFor('return document.querySelector(\'[data-testid="connect-slug"]\').value === "yayinci"', { what: 'input filled with the account name' });
  const slug = await emptyInput(session, '[data-testid="connect-slug"]');
  await slug.type('testkanal' + Keys.ENTER);
  await waitConnected(session);

  const input = await typeEnter(session, '[data-testid="chat-input"]', 'merhaba');
  const sendPath = '/api/panel/sohbet/gonder';
  // The input was empty before the typing too: first the send, then the
  // input the answer empties.
  const sends = await eventually(async () => {
    const list = (await fakes.requests('account')).filter((r) => r.path === sendPath);
    return list.length > 0 && list;
  }, 'the send at the service');
  await session.waitFor('return document.querySelector(\'[data-testid="chat-input"]\').value === ""', { what: 'input emptied after sending' });
  assert.equal(sends.length, 1);
  assert.equal(sends[0].method, 'POST');
  assert.deepEqual(JSON.parse(sends[0].body), { kanal: 'testkanal', icerik: 'merhaba' });
  assert.match(sends[0].headers.cookie, /(^|; )morvane_session=[^;]+/);
  const { data } = await fakes.call('/account/snapshot', {});
  assert.deepEqual(data.gonderilen, [{ kanal: 'testkanal', icerik: 'merhaba', kullanici: 'yayinci' }]);

  // The service drops the session: the send fails with the session-lost text
  // and the typed message stays for a retry.
  await fakes.call('/account/revoke', { kullanici: 'yayinci' });
  await input.type('ikinci' + Keys.ENTER);
  await waitToast(session, 'Morvane oturumun düştü — Bağlan ekranından tekrar giriş yap', 'error');
  assert.equal(await valueOf(session, '[data-testid="chat-input"]'), 'ikinci');
  assert.equal((await fakes.call('/account/snapshot', {})).data.gonderilen.length, 1);
});
