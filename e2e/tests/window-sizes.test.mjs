// Every view at the smallest window the program allows and at a wide one:
// nothing scrolls sideways (no horizontal scroll bar on the page nor on any
// box of a view), the stream centre's dashboard with its chat widget included.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeApp, fakes } from '../lib/app.mjs';
import { forgetSession, pairSession } from '../lib/page.mjs';
import { Keys } from '../lib/webdriver.mjs';

const USER = 'yayinci';
const PANO = {
  aktif: 'd1',
  duzenler: [
    {
      id: 'd1',
      ad: 'Ana',
      ogeler: [
        { i: 'c1', tur: 'sohbet', x: 0, y: 0, w: 6, h: 12 },
        { i: 'c2', tur: 'istatistik', x: 6, y: 0, w: 6, h: 4 },
        { i: 'c3', tur: 'yayinBilgi', x: 6, y: 4, w: 6, h: 12 },
        { i: 'c4', tur: 'olaylar', x: 0, y: 12, w: 6, h: 8 },
      ],
    },
  ],
};
const SIZES = [
  [340, 500],
  [1240, 800],
];

let app;
let session;

before(async () => {
  await fakes.reset();
  forgetSession();
  await pairSession(USER);
  await fakes.call('/kick/channel', { slug: USER, id: 9001, chatroomId: 9001001, username: 'Yayinci', livestream: true });
  await fakes.call('/account/state', {
    pano: PANO,
    yayinDurumu: { slug: USER, canli: true, baslik: 'Başlık', kategori: null, izleyici: 12, aboneSayisi: 3, nabizVar: false, yetki: true },
  });
  app = await startApp();
  session = app.session;
  await session.waitFor('return document.querySelector(\'[data-testid="connect-slug"]\')?.value === arguments[0]', {
    args: [USER],
    what: 'the channel input filled with the paired account',
  });
});

after(async () => {
  await closeApp(app);
  forgetSession();
});

/**
 * Resizes the window and waits until the page has the new size and its
 * layout has stopped moving: two looks in a row find every box where it was.
 */
async function resize(width, height) {
  await session.cmd('POST', '/window/rect', { width, height });
  await session.waitFor(
    `if (innerWidth !== arguments[0] || innerHeight !== arguments[1]) return false;
     const look = [...document.querySelectorAll('#root *')].slice(0, 4000)
       .map((e) => { const r = e.getBoundingClientRect(); return r.left + ',' + r.width + ',' + e.scrollWidth; }).join(';');
     const same = window.__lastLook === look;
     window.__lastLook = look;
     return same;`,
    { args: [width, height], what: `the page laid out at ${width}×${height}` },
  );
}

/** Every element that shows a horizontal scroll bar: the page, or a box that scrolls sideways and has more than it shows. */
const sidewaysScrollers = () =>
  session.exec(`
    const name = (e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\\s+/).join('.') : '');
    const out = [];
    const doc = document.scrollingElement || document.documentElement;
    if (doc.scrollWidth > doc.clientWidth) out.push('document ' + doc.scrollWidth + ' > ' + doc.clientWidth);
    for (const e of document.querySelectorAll('body *')) {
      const x = getComputedStyle(e).overflowX;
      if ((x === 'auto' || x === 'scroll') && e.scrollWidth > e.clientWidth)
        out.push(name(e) + ' ' + e.scrollWidth + ' > ' + e.clientWidth);
    }
    return out;`);

async function checkAt(view, ready) {
  for (const [w, h] of SIZES) {
    await resize(w, h);
    await session.waitFor(ready, { what: `the ${view} view at ${w}×${h}` });
    assert.deepEqual(await sidewaysScrollers(), [], `${view} at ${w}×${h}`);
  }
}

test('no view scrolls sideways at 340×500 nor at 1240×800', async () => {
  await checkAt('connect', 'return !!document.querySelector(\'[data-testid="connect-slug"]\')');

  await (await session.find('[data-testid="connect-slug"]')).type(Keys.ENTER);
  await session.waitFor('return document.querySelectorAll(".yayin-merkezi .ymp-widget").length === 4', {
    what: 'the stream centre with the stored dashboard',
  });
  await checkAt('stream centre', 'return !!document.querySelector(\'.ymp-widget[data-tur="sohbet"] [data-testid="chat-panel"]\')');

  await (await session.find('[data-testid="view-tab-chat"]')).click();
  await checkAt('chat', 'return !!document.querySelector(\'[data-testid="chat-panel"]\') && !document.querySelector(".yayin-merkezi")');

  await (await session.find('[data-testid="view-tab-analysis"]')).click();
  await checkAt('analysis', 'return !!document.querySelector(".ai-tab-head") && !document.querySelector(\'[data-testid="chat-panel"]\')');
});
