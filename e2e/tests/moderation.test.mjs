// Moderation in the real window as a paired moderator does it: deleting,
// banning (with the confirmation) and timing out from a chat row, the
// moderation log's count of new entries, a refused ban, and a user's profile
// with the history the account service keeps.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeApp, fakes, eventually } from '../lib/app.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { recordToasts, forgetSession, pairSession, realtime, freshFakes } from '../lib/page.mjs';

// The log is polled every 15 s: a wait for it spans two polls and a busy machine.
const LOG_WAIT_MS = 45000;
const MOD_PATH = '/api/panel/moderasyon';

let app = null;
afterEach(async () => {
  await closeApp(app);
  app = null;
  forgetSession();
});

/** Fresh fakes, a paired moderator, and no socket left over from an earlier window. */
async function freshStart(state = {}) {
  await freshFakes();
  await fakes.call('/kick/channel', { slug: 'testkanal', id: 7300, chatroomId: 7300001 });
  await fakes.call('/account/state', state);
  await pairSession('modci');
}

/**
 * Starts the window, records every toast it shows, answers the system
 * confirmation with yes (recording its text), and connects to testkanal.
 */
async function openConnected() {
  app = await startApp();
  const session = app.session;
  await recordToasts(session);
  await session.exec(`
    window.__confirms = [];
    window.confirm = (text) => { window.__confirms.push(String(text)); return true; };
    return true;`);
  await session.waitFor('return document.querySelector(\'[data-testid="connect-slug"]\').value === "modci"', { what: 'input filled with the account name' });
  const slug = await session.find('[data-testid="connect-slug"]');
  await slug.type('\uE010' + Keys.BACKSPACE.repeat(5) + 'testkanal' + Keys.ENTER);
  await waitToast(session, "Chat'e bağlandı ✓", 'success');
  assert.equal((await realtime.wait('chatrooms.7300001.v2')).subscribed, true);
  return session;
}

function waitToast(session, text, type, { prefix = false } = {}) {
  return session.waitFor(
    'return window.__toasts.find((t) => (arguments[2] ? t.text.startsWith(arguments[0]) : t.text === arguments[0]) && (!arguments[1] || t.type === arguments[1]))',
    { args: [text, type ?? null, prefix], what: `toast ${JSON.stringify(text)}`, timeoutMs: 15000 },
  );
}

/** A row's button, clicked in the page (the row's buttons show only under the pointer). */
async function clickInRow(session, id, css) {
  // A row draws its action buttons while the pointer is over it.
  await session.exec(
    `document.querySelector('[data-testid="chat-message"][data-id="' + arguments[0] + '"]')
       .dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
     return true;`,
    [id],
  );
  const seen = await session
    .waitFor(
      `const row = document.querySelector('[data-testid="chat-message"][data-id="' + arguments[0] + '"]');
       const b = row?.querySelector(arguments[1]);
       if (!b || b.disabled) return false;
       // Where the button is drawn: its top must lie within its own row, not
       // up the list where a box positioned against another element would go.
       const r = row.getBoundingClientRect();
       const top = b.getBoundingClientRect().top;
       b.click();
       return { onRow: top >= r.top && top < r.bottom };`,
      { args: [id, css], what: `button ${css} of row ${id}` },
    )
    .catch(() => null);
  assert.ok(seen, `button ${css} of row ${id}`);
  assert.ok(seen.onRow, `button ${css} of row ${id} is drawn on its row`);
}

async function clickText(session, css, text) {
  const ok = await session.exec(
    `const b = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled);
     if (!b) return false;
     b.click();
     return true;`,
    [css, text],
  );
  assert.ok(ok, `${css} "${text}"`);
}

async function say(session, id, username, content) {
  assert.equal((await realtime.chat('chatrooms.7300001.v2', { id, username, content })).delivered, 1);
  await session.waitFor('return !!document.querySelector(\'[data-testid="chat-message"][data-id="\' + arguments[0] + \'"]\')', { args: [id], what: `row ${id}` });
}

/** The moderation requests the fake received, as bodies. */
async function modRequests() {
  return (await fakes.requests('account')).filter((r) => r.path === MOD_PATH).map((r) => ({ method: r.method, body: JSON.parse(r.body) }));
}

test('delete, ban with confirmation and a 5-minute timeout reach the service; the log counts them until opened', async () => {
  // Three older log entries: the first poll takes them as seen.
  const gecmis = [1, 2, 3].map((id) => ({ id, action: 'warning', kick_username: `eski${id}`, moderator: 'baskasi', created_at: new Date(Date.now() - 3600e3).toISOString() }));
  await freshStart({ modlog: { testkanal: gecmis } });
  const session = await openConnected();
  await session.waitFor(
    'return !!document.querySelector(\'[data-testid="mod-ekip"]\') && !document.querySelector(\'[data-testid="mod-ekip-sayi"]\')',
    { what: 'the log button without a count' },
  );
  // The first poll has been answered and read before anything new is logged.
  // No count is shown before that answer is read too, so the look for the
  // count comes once the next poll has gone out, a poll's interval after the
  // first was answered.
  const polls = async () =>
    (await fakes.requests('account')).filter((r) => r.path === '/api/public/modlogs/testkanal' && r.query.limit === '30').length;
  await eventually(async () => (await polls()) >= 2, 'a second poll of the moderation log', LOG_WAIT_MS);
  assert.equal(
    await session.exec('return document.querySelector(\'[data-testid="mod-ekip-sayi"]\')?.textContent ?? null'),
    null,
    'no count for the entries already there',
  );

  await say(session, 'sil-1', '2PAC_SHAKUR', 'silinecek mesaj');
  await say(session, 'ban-1', 'Kotu_Biri', 'banlanacak');
  await say(session, 'to-1', 'Gurultucu', 'sustur beni');

  // Delete: the row is marked deleted once the service has done it.
  await clickInRow(session, 'sil-1', '.msg-action.delete');
  await waitToast(session, 'Mesaj silindi', 'success');
  await session.waitFor('return document.querySelector(\'[data-id="sil-1"] .msg-content\').textContent === "[Mesaj silindi]"', { what: 'row deleted' });

  // Ban, after the confirmation.
  await clickInRow(session, 'ban-1', '.msg-action.ban');
  await waitToast(session, 'Kotu_Biri banlandı', 'warning');
  assert.deepEqual(await session.exec('return window.__confirms'), ['Kotu_Biri kullanıcısını kalıcı olarak banlıyorsunuz. Emin misiniz?']);

  // Timeout: the dialog, the "5 Dakika" preset, whole minutes to the service.
  await clickInRow(session, 'to-1', '.msg-action.timeout');
  await session.waitFor('return !!document.querySelector(\'[data-testid="timeout-dialog"]\')', { what: 'timeout dialog' });
  assert.equal(await session.exec('return document.querySelector(".mod-dialog-sub").textContent'), 'Gurultucu için süre seçin');
  await clickText(session, '.timeout-preset', '5 Dakika');
  await clickText(session, '[data-testid="timeout-confirm"]', 'Timeout Ver');
  await waitToast(session, 'Gurultucu 5 dakika timeout aldı', 'warning');
  assert.equal(await session.exec('return document.querySelector(\'[data-testid="timeout-dialog"]\')'), null);

  assert.deepEqual(await modRequests(), [
    { method: 'POST', body: { islem: 'mesaj-sil', kanal: 'testkanal', hedef: '2PAC_SHAKUR', mesajId: 'sil-1' } },
    { method: 'POST', body: { islem: 'ban', kanal: 'testkanal', hedef: 'Kotu_Biri' } },
    { method: 'POST', body: { islem: 'timeout', kanal: 'testkanal', hedef: 'Gurultucu', dakika: 5 } },
  ]);

  // The next poll finds the three new entries; opening the log clears the count.
  await session.waitFor('return document.querySelector(\'[data-testid="mod-ekip-sayi"]\')?.textContent === "3"', {
    what: 'log count 3',
    timeoutMs: LOG_WAIT_MS,
  });
  await (await session.find('[data-testid="mod-ekip"]')).click();
  const lines = await session.waitFor(
    'const r = [...document.querySelectorAll(\'[data-testid="mod-ekip-satir"]\')]; return r.length === 6 && r.map((e) => [...e.children].slice(0, 4).map((c) => c.textContent).join(" "));',
    { what: 'six log lines' },
  );
  assert.deepEqual(lines, [
    'modci → Gurultucu timeout',
    'modci → Kotu_Biri ban',
    'modci → 2PAC_SHAKUR mesaj silme',
    'baskasi → eski3 uyarı',
    'baskasi → eski2 uyarı',
    'baskasi → eski1 uyarı',
  ]);
  assert.equal(await session.exec('return document.querySelector(\'[data-testid="mod-ekip-sayi"]\')'), null);
  await (await session.find('[data-testid="mod-ekip"]')).click();
  assert.equal(await session.exec('return document.querySelector(\'[data-testid="mod-ekip-popover"]\')'), null);
  assert.equal(await session.exec('return document.querySelector(\'[data-testid="mod-ekip-sayi"]\')'), null);
});

test('a channel the session may not moderate refuses the ban; the profile shows the platform card and the history', async () => {
  await freshStart({
    modYetkisiz: ['testkanal'],
    kullaniciGecmis: {
      'testkanal/2pac_shakur': [
        { id: 1, content: '<b>eski</b> mesaj', created_at: '2026-03-05T11:07:00Z', deleted: false },
        { id: 2, content: 'silinmiş olan', created_at: '2026-03-05T11:09:00Z', deleted: true },
      ],
    },
  });
  await fakes.call('/kick/channel', { slug: '2pac_shakur', id: 7400, username: '2PAC_SHAKUR', followersCount: 1500, isAffiliate: true, bio: 'selam ben <i>tupac</i>' });
  const session = await openConnected();
  await say(session, 'p-1', '2PAC_SHAKUR', 'profilime bak');

  await clickInRow(session, 'p-1', '.msg-action.ban');
  const refused = await waitToast(session, 'Ban işlemi başarısız: ', 'error', { prefix: true });
  assert.match(refused.text, /^Ban işlemi başarısız: Bu kanalda moderasyon yetkin yok/);
  assert.equal((await modRequests()).length, 1);

  // The profile, from a click on the name.
  await clickInRow(session, 'p-1', '.msg-username');
  await session.waitFor('return document.querySelector(\'[data-testid="profile-meta"]\')?.textContent === "1.5K takipçi • Affiliate"', { what: 'profile card' });
  assert.equal(await session.exec('return document.querySelector(\'[data-testid="profile-bio"]\').textContent'), 'selam ben <i>tupac</i>');
  await clickText(session, '[data-testid="profile-history"]', '📜 Tüm Mesaj Geçmişini Gör (Bot)');
  const entries = await session.waitFor(
    'const r = [...document.querySelectorAll(\'[data-testid="profile-history-entry"]\')]; return r.length === 2 && r.map((e) => [e.querySelector(".profile-history-text").textContent, e.querySelector(".silik") !== null]);',
    { what: 'two history entries' },
  );
  assert.deepEqual(entries, [['<b>eski</b> mesaj', false], ['silinmiş olan', true]]);
  assert.equal(await session.exec('return document.querySelector(\'[data-testid="profile-dialog"] b, [data-testid="profile-dialog"] i\')'), null);
  const asked = (await fakes.requests('account')).filter((r) => r.path === '/api/panel/kullanici-gecmis');
  assert.equal(asked.length, 1);

  // Closing by the backdrop.
  await session.exec('document.querySelector(\'[data-testid="profile-dialog"]\').click(); return true;');
  await session.waitFor('return !document.querySelector(\'[data-testid="profile-dialog"]\')', { what: 'profile closed' });
});
