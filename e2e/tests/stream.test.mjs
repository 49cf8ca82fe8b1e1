// The stream centre in the real window against the fake account service: a
// paired streamer opens their own channel, edits and saves the dashboard,
// sees live events, changes the title, and opens the player preview, whose
// frame gets nothing from the bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeApp, fakes, invokeInPage, eventually, ports } from '../lib/app.mjs';
import { forgetSession, pairSession } from '../lib/page.mjs';
import { Keys } from '../lib/webdriver.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const USER = 'yayinci';

// The dashboard the service holds, with fields this program does not know.
const PANO = {
  aktif: 'd1',
  tema: 'koyu',
  duzenler: [
    {
      id: 'd1',
      ad: 'Ana',
      not: 'servis alanı',
      ogeler: [
        { i: 's1', tur: 'istatistik', x: 0, y: 0, w: 6, h: 4, kilit: false },
        { i: 's2', tur: 'yayinBilgi', x: 6, y: 0, w: 6, h: 12 },
        { i: 's3', tur: 'olaylar', x: 0, y: 4, w: 6, h: 8 },
        { i: 's4', tur: 'onizleme', x: 0, y: 12, w: 6, h: 8 },
      ],
    },
  ],
};

let app;
let session;

const accountRequests = async (path, method) =>
  (await fakes.requests('account')).filter((r) => r.path === path && (!method || r.method === method));
const click = async (css) => (await session.find(css)).click();
/** A button by its exact text, clicked in the page. */
const clickText = (text, scope = 'button') =>
  session.waitFor(
    `const b = [...document.querySelectorAll(arguments[1])].find((e) => e.textContent.trim() === arguments[0] && !e.disabled);
     if (!b) return false; b.click(); return true;`,
    { args: [text, scope], what: `${scope} "${text}"` },
  );

before(async () => {
  await fakes.reset();
  forgetSession();
  await pairSession(USER);
  await fakes.call('/kick/channel', { slug: USER, id: 9001, chatroomId: 9001001, username: 'Yayinci', livestream: true });
  // The preview's slug points the player frame at the fake's bridge probe.
  await fakes.call('/account/state', {
    pano: PANO,
    yayinDurumu: { slug: 'probe.html', canli: true, baslik: 'İlk başlık', kategori: null, izleyici: 12, aboneSayisi: 3, nabizVar: false, yetki: true },
  });

  app = await startApp();
  session = app.session;
  // A wide window: the grid's full twelve columns.
  await session.cmd('POST', '/window/rect', { width: 1240, height: 780 });
  await session.waitFor('return document.querySelector(\'[data-testid="connect-slug"]\')?.value === arguments[0]', {
    args: [USER],
    what: 'the channel input filled with the paired account',
  });
  const input = await session.find('[data-testid="connect-slug"]');
  await input.type(Keys.ENTER);
  await session.waitFor('return document.querySelectorAll(".yayin-merkezi .ymp-widget").length === 4', {
    what: 'the stream centre with the four widgets of the stored dashboard',
  });
});

after(async () => {
  await closeApp(app);
  forgetSession();
});

test('add a widget, drag one, rename the layout and save: the service gets the whole record', async () => {
  await clickText('Düzenle');
  await clickText('Widget ekle');
  await session.waitFor('return !!document.querySelector(".ymp-secici-kart")', { what: 'the picker' });
  await session.exec(
    `[...document.querySelectorAll('.ymp-secici-kart')].find((k) => k.querySelector('.ymp-secici-ad').textContent.startsWith('Sohbet nabzı')).click(); return true;`,
  );
  await session.waitFor('return document.querySelectorAll(".ymp-widget").length === 5', { what: 'the added widget' });

  // Drag the figures widget by its head about six columns to the right.
  const head = await session.find('.ymp-widget[data-tur="istatistik"] .ymp-bas.tut');
  const from = await session.exec('return document.querySelector(\'.ymp-widget[data-tur="istatistik"]\').getBoundingClientRect().left');
  await session.cmd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'fare',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', duration: 0, origin: { [ELEMENT]: head.id }, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          ...Array.from({ length: 6 }, () => ({ type: 'pointerMove', duration: 60, origin: 'pointer', x: 100, y: 0 })),
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await session.cmd('DELETE', '/actions');
  await session.waitFor(
    'return document.querySelector(\'.ymp-widget[data-tur="istatistik"]\').getBoundingClientRect().left > arguments[0] + 300',
    { args: [from], what: 'the dragged widget moved right' },
  );

  await clickText('Ad');
  // Type over the selected old name, then Enter.
  const name = await session.find('.ymp-ad-giris');
  await session.exec('document.querySelector(".ymp-ad-giris").select(); return true;');
  await name.type('Yayın düzeni' + Keys.ENTER);
  await session.waitFor('return document.querySelector(".ymp-duzen.on")?.textContent === "Yayın düzeni"', { what: 'the renamed tab' }).catch(async (e) => {
    throw new Error(`${e.message}: ${await session.exec('return document.querySelector(".ymp-duzen.on")?.textContent')}`);
  });

  await clickText('Kaydet ●');
  await session.waitFor('return [...document.querySelectorAll("button")].some((b) => b.textContent === "Düzenle")', { what: 'edit mode ended' });
  const [saved, ...more] = await accountRequests('/api/panel/pano', 'POST');
  assert.equal(more.length, 0);
  const body = JSON.parse(saved.body);
  assert.equal(body.tema, 'koyu');
  assert.equal(body.aktif, 'd1');
  assert.equal(body.duzenler.length, 1);
  const [duzen] = body.duzenler;
  assert.equal(duzen.ad, 'Yayın düzeni');
  assert.equal(duzen.not, 'servis alanı');
  assert.deepEqual(duzen.ogeler.map((o) => o.tur), ['istatistik', 'yayinBilgi', 'olaylar', 'onizleme', 'nabiz']);
  const s1 = duzen.ogeler[0];
  assert.equal(s1.kilit, false);
  assert.ok(s1.x >= 4, `the dragged item's column: ${s1.x}`);
  assert.match(duzen.ogeler[4].i, /^w_[0-9a-z]+$/);
  for (const o of duzen.ogeler) for (const k of ['x', 'y', 'w', 'h']) assert.ok(Number.isInteger(o[k]), `${o.i}.${k}`);
  // The service stored exactly what was sent.
  const { data } = await fakes.call('/account/snapshot', {});
  assert.deepEqual(data.pano, body);
});

test('a pushed follow shows as "TAKİP" in under a second', async () => {
  // Wait until the feed's long poll is held at the current version.
  const { data } = await fakes.call('/account/snapshot', {});
  const version = String(data.akis.versiyon);
  await eventually(async () => (await accountRequests('/api/panel/akis')).some((r) => r.query.bekle === version), 'a held feed request');
  await session.exec(`
    window.__takip = null;
    const seen = () => [...document.querySelectorAll('.ymp-akis-satir')].some((r) => r.querySelector('.ymp-akis-etiket').textContent === 'TAKİP');
    new MutationObserver((_, o) => { if (seen()) { window.__takip = Date.now(); o.disconnect(); } })
      .observe(document.body, { childList: true, subtree: true, characterData: true });
    return true;`);
  const pushed = Date.now();
  await fakes.call('/account/feed', { olay: { id: 'f1', tur: 'takip', ad: '<i>yeni_takipci</i>', ts: pushed } });
  const shown = await eventually(() => session.exec('return window.__takip'), 'the follow row');
  assert.ok(shown - pushed < 1000, `shown after ${shown - pushed} ms`);
  // Outside text stays text.
  assert.equal(await session.exec('return document.querySelector(".ymp-akis-ad").textContent'), '<i>yeni_takipci</i>');
  assert.equal(await session.exec('return document.querySelector(".ymp-akis i")'), null);
});

test('a title change sends only the changed field', async () => {
  const field = await session.find('.ymp-form input[placeholder="Yayın başlığı"]');
  await field.click();
  await field.type(' — yeni');
  await clickText('Kaydet', '.ymp-form button');
  await session.waitFor('return document.querySelector(".ymp-form .ymp-ok")?.textContent === "Kaydedildi."', { what: 'the saved message' });
  const [sent, ...more] = await accountRequests('/api/panel/yayin-bilgi', 'POST');
  assert.equal(more.length, 0);
  assert.deepEqual(JSON.parse(sent.body), { baslik: 'İlk başlık — yeni' });
});

test('the player frame is sandboxed and gets no answer from the bridge', async () => {
  await session.exec(`
    window.__probe = null;
    window.addEventListener('message', (e) => { if (e.data && e.data.probe) window.__probe = e.data.probe; });
    document.querySelector('.ymp-widget[data-tur="onizleme"]').scrollIntoView({ block: 'center' });
    return true;`);
  await clickText('Önizlemeyi aç');
  const frame = await session.waitFor('const f = document.querySelector(\'iframe[title="Yayın önizleme"]\'); return f && { src: f.src, sandbox: f.getAttribute("sandbox") };', {
    what: 'the preview frame',
  });
  assert.equal(frame.src, `https://127.0.0.1:${ports.player}/probe.html?muted=true&autoplay=true`);
  assert.ok(frame.sandbox !== null && !/allow-same-origin/.test(frame.sandbox), `sandbox: ${frame.sandbox}`);
  const probe = await session.waitFor('return window.__probe', { what: 'the probe result from the frame' });
  assert.equal(probe.hasBridge, false);
  // The engine's own promise of a post settles with nothing; no answer of ours reaches a frame.
  assert.ok(probe.answer == null, `the frame got an answer: ${JSON.stringify(probe.answer)}`);
  assert.ok(probe.malformedAnswer == null, `a malformed post got an answer: ${JSON.stringify(probe.malformedAnswer)}`);
  assert.equal(probe.parentBridge, 'blocked');
  // The program is still there and answers its own page.
  assert.deepEqual(await invokeInPage(session, 'app|version'), { ok: true, value: '1.5.1' });
});

test('a hostile dashboard from the service is drawn within the grid and the page stays responsive', async () => {
  const kinds = ['nabiz', 'liderlik', 'talepler', 'klipler', 'istatistik'];
  const huge = [1e9, -1e9, 1e12, 1e308];
  const hostile = Array.from({ length: 40 }, (_, k) => ({
    i: `h${k}`,
    tur: kinds[k % kinds.length],
    x: huge[k % 4],
    y: huge[(k + 1) % 4],
    w: huge[(k + 2) % 4],
    h: k % 5 === 4 ? 'NaN' : huge[(k + 3) % 4],
  }));
  await fakes.call('/account/state', {
    pano: {
      aktif: 'd1',
      duzenler: [{ id: 'd1', ad: 'Ana', ogeler: [
        { i: 's1', tur: 'istatistik', x: 0, y: 0, w: 6, h: 4 },
        { i: 's3', tur: 'olaylar', x: 6, y: 0, w: 6, h: 8 },
        { i: 'u1', tur: 'yokBoyleBirWidget', x: 0, y: 0, w: 3, h: 3 },
        { i: 's1', tur: 'nabiz', x: 0, y: 0, w: 3, h: 3 },
        ...hostile,
      ] }],
    },
  });
  // Leave the stream centre and come back: the dashboard loads afresh.
  await click('[data-testid="view-tab-chat"]');
  await session.waitFor('return !document.querySelector(".yayin-merkezi")', { what: 'the stream centre left' });
  await click('[data-testid="view-tab-yayin"]');
  // The first 32 known items: the two valid ones and 30 of the hostile ones.
  await session.waitFor('return document.querySelectorAll(".yayin-merkezi .ymp-widget").length === 32', {
    what: 'the 32 widgets of the hostile layout drawn',
  });
  assert.deepEqual(await invokeInPage(session, 'app|version'), { ok: true, value: '1.5.1' });
  const drawn = await session.exec(`
    const grid = document.querySelector('.ymp-grid-kap').getBoundingClientRect();
    const boxes = [...document.querySelectorAll('.ymp-grid > *')].map((e) => e.getBoundingClientRect());
    const first = document.querySelector('.ymp-widget[data-tur="istatistik"]').closest('.ymp-grid > *').getBoundingClientRect();
    return {
      unknown: document.querySelectorAll('.ymp-widget[data-tur="yokBoyleBirWidget"]').length,
      outside: boxes.filter((b) => b.left < grid.left - 1 || b.right > grid.right + 1).length,
      tallest: Math.max(...boxes.map((b) => b.height)),
      gridHeight: document.querySelector('.ymp-grid').getBoundingClientRect().height,
      first: [first.left - grid.left, first.top - grid.top],
    };`);
  assert.equal(drawn.unknown, 0);
  assert.equal(drawn.outside, 0);
  // 64 rows of 30 px with 10 px between them.
  assert.ok(drawn.tallest <= 64 * 40, `the tallest widget: ${drawn.tallest} px`);
  assert.ok(drawn.gridHeight <= 32 * 64 * 40, `the grid: ${drawn.gridHeight} px`);
  // The valid item kept its place at the top left.
  assert.ok(drawn.first[0] < 20 && drawn.first[1] < 20, `the first item at ${drawn.first}`);
  // Still responsive: a tab switch is drawn.
  await click('[data-testid="view-tab-chat"]');
  await session.waitFor('return !document.querySelector(".yayin-merkezi")', { what: 'the stream centre left again' });
});
