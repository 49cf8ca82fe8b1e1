// Outside services that stall, never stop talking or cannot be reached, and a
// list whose rows change size: in the real window nothing waits for good, the
// user can always try again, and the list keeps following its newest message.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, realpathSync } from 'node:fs';
import { startApp, closeApp, fakes, invokeInPage, binary, eventually, quietFor } from '../lib/app.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { recordToasts, forgetSession, pairSession } from '../lib/page.mjs';

const ARROW_LEFT = '\uE012';
const ARROW_RIGHT = '\uE014';

let app = null;
afterEach(async () => {
  await closeApp(app);
  app = null;
  forgetSession();
  await fakes.reset();
});

async function open() {
  await fakes.reset();
  app = await startApp();
  await recordToasts(app.session);
  return app.session;
}

const waitToast = (session, text, timeoutMs = 15000) =>
  session.waitFor('return window.__toasts.some((t) => t.text === arguments[0])', {
    args: [text],
    what: `toast ${JSON.stringify(text)}`,
    timeoutMs,
  });

/** Makes the fake platform know `slug` (chat room id + 1 beside the channel id). */
// The footer counts the messages the list holds (it draws only those near the view).
const FULL_LIST = 'return document.querySelector(\'[data-testid="chat-count"]\')?.textContent === "300 mesaj"';

const knownChannel = (slug, id) => fakes.call('/kick/channel', { slug, id, chatroomId: id + 1, username: slug });

async function connectTo(session, slug) {
  const el = await session.find('[data-testid="connect-slug"]');
  await el.click();
  await el.type(slug + Keys.ENTER);
}

const connectState = (session) =>
  session.exec(`return {
    button: document.querySelector('[data-testid="connect-button"]')?.textContent ?? null,
    error: document.querySelector('.connect-error')?.textContent ?? null,
  }`);

/** Threads of this window's program (found by its private HOME). */
function programThreads(home) {
  const exe = realpathSync(binary);
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (realpathSync(`/proc/${pid}/exe`) !== exe) continue;
      if (!readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) continue;
      return readdirSync(`/proc/${pid}/task`).length;
    } catch {
      /* gone meanwhile */
    }
  }
  return null;
}

// The keys are read in the page: WebDriver's own transfer of a result re-orders them.
const keysInPage = (session, cmd, args) =>
  session.execAsync(
    `const done = arguments[arguments.length - 1];
     window.__MORVANE__.invoke(arguments[0], arguments[1]).then(
       (v) => done({ top: Object.keys(v), user: v.user ? Object.keys(v.user) : null }),
       (e) => done({ error: String(e) }));`,
    [cmd, args],
  );

test('the page gets records in the order the back end wrote them', async () => {
  const session = await open();
  assert.deepEqual(await keysInPage(session, 'morvane_oturum_durumu', {}), { top: ['girisli', 'kullanici'], user: null });
  // The platform's record keeps the platform's member order.
  await fakes.override({
    service: 'kick',
    path: '/api/v2/channels/sirali',
    status: 200,
    body: '{"slug":"sirali","id":5,"user":{"username":"Sirali","bio":"b","agreed_to_terms":true},"chatroom":{"id":6},"verified":false,"is_banned":false}',
  });
  assert.deepEqual(await keysInPage(session, 'get_user_info', { username: 'sirali' }), {
    top: ['slug', 'id', 'user', 'chatroom', 'verified', 'is_banned'],
    user: ['username', 'bio', 'agreed_to_terms'],
  });
});

test('a stalled channel lookup ends after the back end and the page fallback gave up; the user can retry', async () => {
  const session = await open();
  await fakes.override({ service: 'kick', path: '/api/v2/channels/*', stall: true });
  await connectTo(session, 'takili');
  await session.waitFor('return document.querySelector(\'[data-testid="connect-button"]\').textContent.includes("bağlanıyor")', {
    what: 'the lookup running',
  });
  // 15 s for the back end, then 15 s for the page's own try.
  await session.waitFor('return !!document.querySelector(".connect-error")', { what: 'the lookup failed', timeoutMs: 60000 });
  const state = await connectState(session);
  assert.match(state.error, /^✗ Kullanıcı bilgisi alınamadı: /);
  assert.doesNotMatch(state.button, /bağlanıyor/);
  await eventually(async () => (await fakes.held('kick')).length === 0, 'both stalled requests closed by the client');
});

test('an endless channel record is refused at 16 MB', async () => {
  const session = await open();
  await fakes.override({ service: 'kick', path: '/api/v2/channels/*', endless: true });
  await connectTo(session, 'sonsuz');
  await session.waitFor('return !!document.querySelector(".connect-error")', { what: 'the lookup failed', timeoutMs: 60000 });
  assert.equal((await connectState(session)).error, '✗ Cevap okunamadı: cevap 16 MB sınırını aşıyor');
  await eventually(async () => (await fakes.held('kick')).length === 0, 'the endless answers closed by the client');
});

test('a stalled send ends with the proxy failure; the text stays in the input', async () => {
  await fakes.reset();
  await knownChannel('baskasi', 8300);
  await pairSession('yayinci');
  app = await startApp();
  const session = app.session;
  await session.exec('window.__toasts = []; new MutationObserver(() => { for (const el of document.querySelectorAll(".toast-message")) if (!el.dataset.seen) { el.dataset.seen = 1; window.__toasts.push({ text: el.textContent }); } }).observe(document.body, { childList: true, subtree: true }); return true;');
  await session.waitFor('return document.querySelector(\'[data-testid="connect-slug"]\').value === "yayinci"', { what: 'the account filled in' });
  // Someone else's channel (the own one opens the stream centre).
  await (await session.find('[data-testid="connect-slug"]')).type('\uE010' + Keys.BACKSPACE.repeat(7) + 'baskasi' + Keys.ENTER);
  await waitToast(session, "Chat'e bağlandı ✓");

  await fakes.override({ service: 'account', path: '/api/panel/sohbet/gonder', stall: true });
  const input = await session.find('[data-testid="chat-input"]');
  await input.click();
  await input.type('takılan mesaj' + Keys.ENTER);
  await session.waitFor('return window.__toasts.some((t) => t.text.startsWith("Hata: Bağlantı hatası: "))', {
    what: 'the send failure toast',
    timeoutMs: 60000,
  });
  assert.equal(await session.exec('return document.querySelector(\'[data-testid="chat-input"]\').value'), 'takılan mesaj');
  assert.equal(await session.exec('return document.querySelector(\'[data-testid="chat-input"]\').disabled'), false);
  await eventually(async () => (await fakes.held('account')).length === 0, 'the stalled send closed by the client');
});

test('a stalled pairing poll never piles up requests or threads, and "vazgeç" ends the waiting', async () => {
  const session = await open();
  await session.waitFor("return document.querySelector('.hesap-eslestirme')?.textContent.includes('bağlı değil')", { what: 'panel: bağlı değil' });
  await fakes.override({ service: 'account', path: '/api/masaustu/durum', stall: true });
  const before = programThreads(app.profile.home);
  assert.ok(before, 'the program process was found');
  await session.find('.hesap-eslestirme button.terminal-btn.primary').then((b) => b.click());
  await session.waitFor("return document.querySelector('.hesap-eslestirme')?.textContent.includes('onay bekleniyor')", { what: 'panel: waiting' });

  // Polling goes on past stalled polls (one every 2.5 s); at no time more
  // than the running one is held open.
  let most = 0;
  const polls = async () => (await fakes.requests('account')).filter((r) => r.path === '/api/masaustu/durum').length;
  await eventually(
    async () => {
      most = Math.max(most, (await fakes.held('account')).length);
      return (await polls()) >= 6;
    },
    'six polls, each stalled',
    40000,
  );
  assert.ok(most <= 2, `stalled polls held open at once: ${most}`);
  const during = programThreads(app.profile.home);
  assert.ok(during <= before + 4, `threads ${before} → ${during}`);

  await session.find('.hesap-eslestirme button.terminal-btn.ghost').then((b) => b.click());
  await session.waitFor("return document.querySelector('.hesap-eslestirme')?.textContent.includes('bağlı değil')", { what: 'panel: bağlı değil again' });
  await eventually(async () => (await fakes.held('account')).length === 0, 'the running poll ended', 5000);
  // Nothing is held between two polls either: what "vazgeç" ends is the
  // polling itself, so no poll follows over more than a poll's interval.
  const ended = await polls();
  await quietFor(4000);
  assert.equal(await polls(), ended, 'a poll after "vazgeç"');
  assert.equal((await fakes.held('account')).length, 0);
});

test('realtime without a route shows the connection failure after 20 s', async () => {
  const session = await open();
  await knownChannel('rotasiz', 8100);
  await fakes.call('/realtime/silence', { on: true });
  await connectTo(session, 'rotasiz');
  await session.waitFor('return document.querySelector(\'[data-testid="mod-bar"]\')?.textContent.includes("Bağlanıyor")', {
    what: 'connecting',
    timeoutMs: 20000,
  });
  await waitToast(session, 'Bağlantı hatası', 40000);
  const bar = await session.exec('return document.querySelector(\'[data-testid="mod-bar"]\').textContent');
  assert.match(bar, /Bağlı değil/);
});

test('a full list keeps following its newest message through font size, timestamps, compact mode and theme changes', async () => {
  const session = await open();
  await knownChannel('dolu', 8200);
  await connectTo(session, 'dolu');
  await waitToast(session, "Chat'e bağlandı ✓");
  await fakes.call('/realtime/flood', { channel: 'chatrooms.8201.v2', perSecond: 300, seconds: 1 });
  await session.waitFor(FULL_LIST, { what: '300 messages', timeoutMs: 20000 });
  const atBottom = () =>
    session.exec(`const l = document.querySelector('[data-testid="chat-list"]');
      return { gap: l.scrollHeight - l.scrollTop - l.clientHeight, button: document.querySelector('[data-testid="new-messages-button"]')?.textContent ?? null };`);

  await (await session.find('#settings-btn')).click();
  const slider = await session.find('input.setting-slider[aria-label="Yazı boyutu"]');
  const toggle = (label) =>
    session.exec(
      'const b = [...document.querySelectorAll(".setting-toggle")].find((x) => x.textContent.includes(arguments[0])); b.click(); return true;',
      [label],
    );
  const changes = [
    ['font +4', () => slider.type(ARROW_RIGHT.repeat(4))],
    ['timestamps off', () => toggle('Saat damgası')],
    ['compact on', () => toggle('Sıkışık mod')],
    ['theme Nane', () => session.find('.theme-swatch[title="Nane"]').then((b) => b.click())],
    ['font -6', () => slider.type(ARROW_LEFT.repeat(6))],
    ['timestamps on', () => toggle('Saat damgası')],
    ['compact off', () => toggle('Sıkışık mod')],
    ['theme Terminal', () => session.find('.theme-swatch[title="Terminal"]').then((b) => b.click())],
    ['font +8', () => slider.type(ARROW_RIGHT.repeat(8))],
  ];
  let n = 0;
  for (const [what, change] of changes) {
    await change();
    // Let the engine lay the rows out again before the next message comes.
    await session.execAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
    for (let i = 0; i < 2; i++) {
      n += 1;
      await fakes.call('/realtime/chat', { channel: 'chatrooms.8201.v2', id: `sonra-${n}`, content: `${what} ${i}` });
    }
    await session.waitFor('return !!document.querySelector(\'[data-testid="chat-message"][data-id="\' + arguments[0] + \'"]\')', {
      args: [`sonra-${n}`],
      what: `message after ${what}`,
    });
    const state = await atBottom();
    assert.equal(state.button, null, `after ${what}: ${JSON.stringify(state)}`);
    assert.ok(state.gap < 60, `after ${what}: ${JSON.stringify(state)}`);
  }
});

test('a burst of more messages than the list shows at once: every message is there when the reader scrolls back to it', async () => {
  const session = await open();
  await knownChannel('dalga', 8400);
  await connectTo(session, 'dalga');
  await waitToast(session, "Chat'e bağlandı ✓");
  // Forty one-line messages in one tick of the fake: more than the list shows.
  // (Rows of one height: a frame of rows much taller than the usual can still
  // push its oldest row out, which would make the count depend on the mix.)
  await fakes.call('/realtime/flood', { channel: 'chatrooms.8401.v2', perSecond: 2000, seconds: 0.02 });
  await session.waitFor('return document.querySelector(\'[data-testid="chat-count"]\')?.textContent === "40 mesaj"', { what: '40 messages' });
  const shown = await session.exec('return document.querySelectorAll(\'.chat-messages > [data-testid="chat-message"]\').length');
  assert.ok(shown < 40, `the burst is larger than the list (${shown} rows drawn)`);

  // A slow frame may bring more rows than fit on screen, so not every row is
  // on screen as it arrives; every one must be on screen when the reader
  // scrolls back to it. The list is read from the top down, half a view at a
  // time: at each place, once rows cover the view from edge to edge, the
  // messages of the rows in it are noted.
  const look = () =>
    session.exec(`
      const l = document.querySelector('[data-testid="chat-list"]');
      const r = l.getBoundingClientRect();
      const rows = [...l.querySelectorAll('[data-testid="chat-message"]')]
        .filter((e) => e.offsetParent !== null)
        .map((e) => ({ id: e.dataset.id, b: e.getBoundingClientRect() }))
        .filter(({ b }) => b.bottom > r.top && b.top < r.bottom);
      const touches = (y) => rows.some(({ b }) => b.top - 6 <= y && b.bottom + 6 >= y);
      return {
        ids: rows.map((x) => x.id),
        covered: touches(r.top + 12) && touches(r.bottom - 12),
        scrollTop: l.scrollTop,
        end: l.scrollHeight - l.clientHeight,
        step: Math.max(1, Math.floor(l.clientHeight / 2)),
      };`);
  const read = new Set();
  let at = { scrollTop: -1, step: 0, end: 0 };
  for (let want = 0; ; want = Math.min(at.scrollTop + at.step, at.end)) {
    const from = at.scrollTop;
    await session.exec('document.querySelector(\'[data-testid="chat-list"]\').scrollTop = arguments[0]; return true;', [want]);
    // Settled: the same place and rows in two looks in a row (the list may
    // still move the place to keep a row in view as rows are measured).
    let last = null;
    at = await eventually(
      async () => {
        const previous = last;
        last = await look();
        const same = previous && previous.scrollTop === last.scrollTop && previous.ids.join() === last.ids.join();
        return last.covered && same && last;
      },
      `rows covering the list scrolled to ${want}`,
    ).catch((e) => {
      throw new Error(`${e.message}; the list showed ${JSON.stringify(last)}`);
    });
    for (const id of at.ids) if (id?.startsWith('flood-')) read.add(Number(id.split('-').pop()));
    if (at.scrollTop >= at.end - 1) break;
    assert.ok(at.scrollTop > from, `the list scrolls on from ${from} (asked for ${want}): ${JSON.stringify(at)}`);
  }
  const missing = Array.from({ length: 40 }, (_, i) => i).filter((i) => !read.has(i));
  assert.deepEqual(missing, [], `messages never on screen while scrolling through the list (read ${read.size})`);
});

test('reading back in a full list: the row read stays put while the list runs on, rows are there wherever the reader scrolls, the jump returns to the newest', async () => {
  const session = await open();
  await knownChannel('okur', 8300);
  await connectTo(session, 'okur');
  await waitToast(session, "Chat'e bağlandı ✓");
  await fakes.call('/realtime/flood', { channel: 'chatrooms.8301.v2', perSecond: 300, seconds: 1, mix: 'realistic' });
  await session.waitFor(FULL_LIST, { what: '300 messages', timeoutMs: 20000 });

  // What the reader sees: the rows under three points of the list, the top one's offset, the jump button.
  const view = () =>
    session.exec(`
      const l = document.querySelector('[data-testid="chat-list"]');
      const r = l.getBoundingClientRect();
      // The row drawn at height y (or touching it across the gap between rows).
      const rows = [...l.querySelectorAll('[data-testid="chat-message"]')].filter((e) => e.offsetParent !== null);
      const at = (y) => {
        const near = (d) => rows.find((e) => { const b = e.getBoundingClientRect(); return b.top - d <= y && b.bottom + d >= y; });
        return near(0) ?? near(6) ?? null;
      };
      const top = at(r.top + 12);
      return {
        top: top?.dataset.id ?? null,
        offset: top ? top.getBoundingClientRect().top - r.top : null,
        middle: at(r.top + r.height / 2)?.dataset.id ?? null,
        bottom: at(r.bottom - 12)?.dataset.id ?? null,
        gap: l.scrollHeight - l.scrollTop - l.clientHeight,
        scrollTop: l.scrollTop,
        button: document.querySelector('[data-testid="new-messages-button"]')?.textContent ?? null,
      };`);
  const scrollTo = (where) =>
    session.execAsync(
      `const done = arguments[arguments.length - 1];
       const l = document.querySelector('[data-testid="chat-list"]');
       l.scrollTop = arguments[0] === 'middle' ? l.scrollHeight / 2 : 0;
       requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`,
      [where],
    );
  const filled = (v) => v.top !== null && v.middle !== null && v.bottom !== null;
  const until = async (ok, what, timeoutMs) => {
    let last = null;
    try {
      await eventually(async () => ok((last = await view())), what, timeoutMs);
    } catch (e) {
      throw new Error(`${e.message}; the list showed ${JSON.stringify(last)}`);
    }
    return last;
  };

  // Settled: the same rows at the same place in two looks in a row.
  let previous = null;
  const settled = (v) => {
    const same = filled(v) && previous !== null && previous.top === v.top && previous.offset === v.offset;
    previous = v;
    return same;
  };

  await scrollTo('middle');
  const reading = await until(settled, 'rows drawn across the list after scrolling to the middle');
  assert.equal(reading.button, 'En alta in');

  // 50 more: the capped list drops its 50 oldest above the reader.
  await fakes.call('/realtime/flood', { channel: 'chatrooms.8301.v2', perSecond: 50, seconds: 1, mix: 'realistic' });
  const after = await until((v) => v.button === '50 yeni mesaj', '"50 yeni mesaj"', 15000);
  assert.equal(after.top, reading.top, `the row read stays: ${JSON.stringify({ reading, after })}`);
  assert.ok(Math.abs(after.offset - reading.offset) <= 1, `and in its place: ${JSON.stringify({ reading, after })}`);
  assert.ok(filled(after), JSON.stringify(after));

  // To the oldest message: drawn, at the very top.
  await scrollTo('top');
  const top = await until(filled, 'rows drawn at the top');
  const first = await session.exec(
    `return document.querySelector('.chat-messages > [data-testid="chat-message"]:not([data-held])')?.dataset.id ?? null;`,
  );
  assert.equal(top.top, first, JSON.stringify(top));
  assert.equal(top.scrollTop, 0);

  // The jump goes back to the newest and follows again.
  await (await session.find('[data-testid="new-messages-button"]')).click();
  const bottom = await until((v) => v.button === null && v.gap < 60 && filled(v), 'back at the newest');
  const last = await session.exec(
    `const rows = document.querySelectorAll('.chat-messages > [data-testid="chat-message"]:not([data-held])');
     return rows[rows.length - 1]?.dataset.id ?? null;`,
  );
  assert.equal(bottom.bottom, last, JSON.stringify(bottom));
});
