// The bot switches and overlay links of the settings popover, and the stream
// report's local summary, in the real window against the fakes: a refused
// switch rolls back, a copied overlay link reaches the desktop's clipboard,
// and the summary request reaches the local AI server byte for byte.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startApp, closeApp, fakes, eventually, ports } from '../lib/app.mjs';
import { forgetSession, pairSession } from '../lib/page.mjs';
import { Keys } from '../lib/webdriver.mjs';

const SERVICE = `https://127.0.0.1:${ports.account}`;

let app = null;
async function cleanUp() {
  await closeApp(app);
  app = null;
  forgetSession();
}
afterEach(cleanUp);

const account = (action, payload = {}) => fakes.call(`/account/${action}`, payload);
const requestsTo = async (service, method, path) =>
  (await fakes.requests(service)).filter((r) => r.method === method && r.path === path);

/** Fresh fakes and a paired account, as a past pairing leaves it in the keyring. */
async function pairedStart({ kullanici = 'yayinci', ownChannel = false } = {}) {
  await fakes.reset();
  if (ownChannel) await fakes.call('/kick/channel', { slug: kullanici, id: 9101, chatroomId: 9101001, username: kullanici, livestream: false });
  await pairSession(kullanici);
  app = await startApp();
  await app.session.waitFor('return !!document.querySelector(".titlebar #settings-btn")', { what: 'the root mounted' });
  return app.session;
}

async function openSection(session, label) {
  await session.find('#settings-btn').then((b) => b.click());
  await session.find('.settings-popover[role="dialog"]');
  const index = await session.exec('return [...document.querySelectorAll(".settings-bolum")].findIndex((b) => b.textContent === arguments[0])', [label]);
  assert.ok(index >= 0, `tab ${label}`);
  await (await session.findAll('.settings-bolum'))[index].click();
  await session.waitFor('return document.querySelector(".settings-pop-title")?.textContent === arguments[0]', {
    args: [`config --${label.toLowerCase()}`],
    what: `section ${label}`,
  });
}

/** The bot card as shown: each switch row's label, checked and disabled state, and the error line. */
const botCard = (session) =>
  session.exec(`
    const card = document.querySelector('.settings-gomulu .ym-kart');
    if (!card) return null;
    return {
      rows: [...card.querySelectorAll('.ym-anahtar')].map((r) => {
        const box = r.querySelector('input[type=checkbox]');
        return [r.querySelector('.ym-anahtar-ad').textContent, box.checked, box.disabled];
      }),
      error: card.querySelector('.ym-hata')?.textContent ?? null,
      note: card.querySelector('.ym-rapor-alt')?.textContent ?? null,
    };`);

async function clickSwitch(session, label) {
  const index = await session.exec(
    'return [...document.querySelectorAll(".ym-anahtar .ym-anahtar-ad")].findIndex((e) => e.textContent === arguments[0])',
    [label],
  );
  assert.ok(index >= 0, `switch ${label}`);
  await (await session.findAll('.ym-anahtar'))[index].click();
}

test('a bot switch the service refuses rolls back and shows the error; the next change is written', async () => {
  const session = await pairedStart();
  await openSection(session, 'Bot');
  await session.waitFor('return document.querySelectorAll(".ym-anahtar").length === 4', { what: 'the four switches' });
  assert.deepEqual(await botCard(session), {
    rows: [
      ['Chat oyunları', true, false],
      ['Seviye atlama duyurusu', true, false],
      ['Hoş geldin mesajı', false, false],
      ['Şarkı isteği', false, false],
    ],
    error: null,
    note: 'Bu anahtarlar 127.0.0.1 panelindekiyle aynı ayarı yazar.',
  });

  await fakes.override({ service: 'account', method: 'POST', path: '/api/panel/settings', status: 500, body: { error: 'Ayar yazılamadı' }, times: 1 });
  await clickSwitch(session, 'Hoş geldin mesajı');
  await session.waitFor('return document.querySelector(".settings-gomulu .ym-hata")?.textContent === "Ayar yazılamadı"', {
    what: 'the error without its status',
  });
  const refused = await botCard(session);
  assert.deepEqual(refused.rows[2], ['Hoş geldin mesajı', false, false], 'the switch shows the old value again');
  const [post] = await requestsTo('account', 'POST', '/api/panel/settings');
  assert.equal(post.body, '{"hosgeldin_aktif":true}');
  assert.equal((await account('snapshot')).data.botAyarlari.hosgeldin_aktif, false);

  // Song requests on: the service's answer brings the permission choices and the approval switch.
  await clickSwitch(session, 'Şarkı isteği');
  await session.waitFor('return document.querySelectorAll(".ym-anahtar").length === 5', { what: 'the approval switch' });
  const shown = await botCard(session);
  assert.equal(shown.error, null, 'a new change clears the error');
  assert.deepEqual(shown.rows.slice(2), [
    ['Hoş geldin mesajı', false, false],
    ['Şarkı isteği', true, false],
    ['İstekler onay beklesin', false, false],
  ]);
  assert.deepEqual(
    await session.exec('return [...document.querySelectorAll(".ym-sonuclar .toggle-btn")].map((b) => [b.textContent, b.classList.contains("active")])'),
    [['Herkes', true], ['Aboneler', false], ['Moderatörler', false]],
  );
  assert.equal((await account('snapshot')).data.botAyarlari.sarki_aktif, true);
});

function clipboard() {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
}

test('copying an overlay link puts its exact address on the desktop clipboard', async () => {
  // A realistic token: base64 with "+", "/" and "=", which the link carries as received.
  const token = 'q8+Zr/Xk3w==';
  const session = await pairedStart({ ownChannel: true });
  await account('state', { overlayToken: token });

  // The overlay card needs the stream status's channel, which the status poll
  // of the own channel's view brings.
  await session.waitFor('return document.querySelector(\'[data-testid="connect-slug"]\')?.value === "yayinci"', {
    what: 'the channel input filled with the account name',
  });
  await (await session.find('[data-testid="connect-slug"]')).type(Keys.ENTER);
  await eventually(async () => (await requestsTo('account', 'GET', '/api/panel/yayin-durum')).length > 0, 'a stream-status request');
  // The fake's stream status names the paired account's channel.
  const slug = 'yayinci';

  await openSection(session, 'Overlay');
  await session.waitFor('return document.querySelectorAll(".ym-link").length === 5', { what: 'the five overlay links' });
  const shown = await session.exec('return [...document.querySelectorAll(".ym-link")].map((l) => [l.querySelector(".ym-link-ad").textContent, l.querySelector(".ym-link-url").textContent])');
  const base = `${SERVICE}/overlay/${slug}`;
  assert.deepEqual(shown, [
    ['XP liderlik tablosu', `${base}/liderlik?t=${token}`],
    ['Kutlama / alert (hepsi)', `${base}/alert?t=${token}`],
    ['Alert — yalnız yeni takip', `${base}/alert?t=${token}&tur=takip`],
    ['Çekiliş', `${base}/cekilis?t=${token}`],
    ['Müzik (ses kaynağı)', `${base}/muzik?t=${token}`],
  ]);

  const buttons = await session.findAll('.ym-link .btn-icon');
  await buttons[2].click();
  await session.waitFor('return document.querySelectorAll(".ym-link .btn-icon")[2].textContent === "Kopyalandı"', { what: 'the copied mark' });
  assert.equal(await eventually(() => clipboard() === `${base}/alert?t=${token}&tur=takip` && clipboard(), 'the address on the clipboard'), `${base}/alert?t=${token}&tur=takip`);
  await session.waitFor('return document.querySelectorAll(".ym-link .btn-icon")[2].textContent === "Kopyala"', { what: 'the mark cleared' });
});

const report = {
  oturum: { id: 'st-42', devamEdiyor: false, baslangic: '2026-12-15T19:02:00Z', kategori: 'Just Chatting', kanal: 'yayinci', baslik: 'Akşam sohbeti', tepeIzleyici: 0 },
  ozet: { sureDk: 184, mesaj: 5230, sohbetci: 611, ilkKezGelen: 97, dakikaBasiMesaj: 28.4, kismiKayit: false, kacirilanDk: 0, kayitDk: 184 },
  dakikaSerisi: [{ dakika: 0, adet: 12 }, { dakika: 1, adet: 40 }, { dakika: 2, adet: 9 }],
  klipAnlari: [{ offset: '00:41:10', mesaj: 88, kat: 4.2 }],
  topChatter: [{ username: 'ayse', adet: 310 }, { username: 'Mehmet_K', adet: 120 }],
  kelimeler: [{ kelime: 'gol', adet: 31 }, { kelime: 'kekw', adet: 20 }],
};
const systemPrompt = [
  'Sen bir Kick yayincisinin veri analistisin. Sana bir yayinin',
  'gercek istatistikleri veriliyor. Turkce, sade ve somut yaz. Abartma, ovme,',
  'uydurma rakam ekleme — yalnizca verilen sayilara dayan.',
  '',
  'Ciktini TAM OLARAK su iki baslikla ver:',
  '',
  '## OZET',
  '(Yayin nasil gecti, one cikanlar. 4-6 cumle.)',
  '',
  '## ONERILER',
  '(Bir sonraki yayin icin somut maddeler: ne yapmali, ne demeli. Madde madde,',
  'en fazla 6 madde. Her madde verilen bir rakama dayansin.)',
].join('\n');
const figures = [
  'Kanal: yayinci',
  'Yayin basligi: Akşam sohbeti',
  'Kategori: Just Chatting',
  'Sure: 184 dakika',
  'Toplam mesaj: 5230',
  'Tekil sohbetci: 611',
  'Ilk kez yazan: 97',
  'Geri donen izleyici: -',
  'Dakika basina mesaj: 28.4',
  'Tepe izleyici: 0',
  "Chat'in patladigi anlar: 00:41:10 (4.2 kat)",
  'En aktif sohbetciler: ayse (310), Mehmet_K (120)',
  'En cok gecen kelimeler: gol, kekw',
].join('\n');

test('the summary request reaches the local AI server byte for byte; the split summary is stored on the service', async () => {
  const session = await pairedStart({ ownChannel: true });
  await account('state', {
    rapor: report,
    pano: { aktif: 'd1', duzenler: [{ id: 'd1', ad: 'Ana', ogeler: [{ i: 'r1', tur: 'rapor', x: 0, y: 0, w: 12, h: 24 }] }] },
  });
  const answer = '## OZET\nSakin ama istikrarli bir yayin.\n\n**ÖNERİLER**:\n- 00:41 anini klip yap.';
  await fakes.override({ service: 'ollama', method: 'GET', path: '/', status: 200, body: 'Ollama is running', contentType: 'text/plain' });
  await fakes.override({
    service: 'ollama',
    method: 'POST',
    path: '/api/chat',
    status: 200,
    body: { model: 'llama3', created_at: '2026-12-16T10:00:00Z', message: { role: 'assistant', content: answer }, done: true, done_reason: 'stop', total_duration: 912000000, eval_count: 61 },
  });

  await session.waitFor('return document.querySelector(\'[data-testid="connect-slug"]\')?.value === "yayinci"', { what: 'the channel input filled' });
  await (await session.find('[data-testid="connect-slug"]')).type(Keys.ENTER);
  await session.waitFor('return [...document.querySelectorAll(".ymp-rapor button")].some((b) => b.textContent === "Özet üret" && !b.disabled)', {
    what: 'the summary button of the report widget, enabled',
  });
  await session.exec('[...document.querySelectorAll(".ymp-rapor button")].find((b) => b.textContent === "Özet üret").click()');

  const [saved] = await eventually(async () => {
    const list = await requestsTo('account', 'POST', '/api/panel/yayin-ozet');
    return list.length ? list : null;
  }, 'the summary saved on the service');
  const [chat, ...more] = await requestsTo('ollama', 'POST', '/api/chat');
  assert.deepEqual(more, []);
  assert.equal(
    chat.body,
    JSON.stringify({
      model: 'llama3',
      messages: [
        { role: 'system', content: systemPrompt },
        { role: 'user', content: figures },
      ],
      stream: false,
      options: { num_predict: 900, temperature: 0.4, top_p: 0.9 },
    }),
  );
  assert.deepEqual(JSON.parse(saved.body), {
    stream_id: 'st-42',
    ozet_md: 'Sakin ama istikrarli bir yayin.',
    oneriler_md: '- 00:41 anini klip yap.',
    istatistik: { sureDk: 184, mesaj: 5230, sohbetci: 611, ilkKezGelen: 97, dakikaBasiMesaj: 28.4 },
    model: 'llama3',
  });
  await session.waitFor('return document.querySelector(".ymp-rapor .ym-ozet-metin")?.textContent === "Sakin ama istikrarli bir yayin."', {
    what: 'the stored summary shown',
  });
});
