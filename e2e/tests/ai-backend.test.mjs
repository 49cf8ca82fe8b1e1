// The AI back end called from the real page: the local AI server (status,
// chat, generate) with the exact request bytes, the custom endpoint with the
// keyring key bound to its address, the news feed, and the move of a key left
// in the settings record into the keyring.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeApp, invokeInPage, fakes, eventually, ports, reloadPage } from '../lib/app.mjs';
import { keyringEntry } from '../lib/page.mjs';

const CUSTOM = `https://127.0.0.1:${ports.customAi}`;
const ENDPOINT = `${CUSTOM}/v1/chat/completions`;
const MISMATCH = 'API anahtarı başka bir adres için kaydedilmiş — adresi değiştirdiysen anahtarı yeniden gir';
const NO_TREND = 'Şu an öne çıkan özel bir trend bulunamadı.:::Lütfen daha sonra tekrar deneyin.';

const keyring = keyringEntry('ai_anahtar');

let app;
before(async () => {
  keyring.clear();
  app = await startApp();
});
after(async () => {
  await closeApp(app);
  keyring.clear();
});
const call = (cmd, args) => invokeInPage(app.session, cmd, args);
const requests = (service) => fakes.requests(service);

test('local AI server: status, chat and generate with byte-exact bodies, an unknown model, a refused payload', async () => {
  await fakes.reset();
  assert.deepEqual(await call('check_ollama_status'), { ok: true, value: true });
  let seen = await requests('ollama');
  assert.equal(seen.length, 1);
  assert.equal(seen[0].method, 'GET');
  assert.equal(seen[0].path, '/');
  assert.equal(seen[0].headers.host, `127.0.0.1:${ports.ollama}`, 'the status check names the numeric loopback address');

  const chat = await call('call_ollama', {
    payload: {
      extra: 'not forwarded',
      options: { temperature: 0.4, top_p: 0.9, num_predict: 900 },
      stream: false,
      messages: [
        { content: 'Sen bir yayın asistanısın.', role: 'system' },
        { role: 'user', content: 'Sohbeti "özetle"\n\t<b>' },
      ],
      model: 'llama3',
    },
  });
  assert.equal(chat.ok, true, chat.error);
  assert.equal(JSON.parse(chat.value).message.content, 'Merhaba! Sohbet sakin görünüyor.');
  seen = await requests('ollama');
  assert.equal(seen.length, 2);
  assert.equal(seen[1].path, '/api/chat');
  assert.equal(seen[1].headers.host, `localhost:${ports.ollama}`, 'the calls name the server "localhost"');
  assert.equal(seen[1].headers['content-type'], 'application/json');
  assert.equal(
    seen[1].body,
    '{"model":"llama3","messages":[{"role":"system","content":"Sen bir yayın asistanısın."},' +
      '{"role":"user","content":"Sohbeti \\"özetle\\"\\n\\t<b>"}],"stream":false,' +
      '"options":{"num_predict":900,"temperature":0.4,"top_p":0.9}}',
  );

  const gen = await call('call_ollama_generate', { payload: { model: 'llama3', prompt: 'Başlık öner', stream: false } });
  assert.equal(gen.ok, true, gen.error);
  assert.equal(JSON.parse(gen.value).response, '{"ozet":"Sohbet sakin","konular":[]}');
  seen = await requests('ollama');
  assert.equal(seen[2].path, '/api/generate');
  assert.equal(seen[2].body, '{"model":"llama3","prompt":"Başlık öner","stream":false,"format":null,"options":null}');

  assert.deepEqual(await call('call_ollama', { payload: { model: 'mistral', messages: [], stream: false } }), {
    ok: false,
    error: 'Ollama HTTP hatası: 404 Not Found',
  });
  const refused = await call('call_ollama', { payload: { model: 'llama3', messages: [] } });
  assert.deepEqual(refused, {
    ok: false,
    error: 'invalid args `payload` for command `call_ollama`: missing field `stream`',
  });
  assert.equal((await requests('ollama')).length, 4, 'the refused payload sent nothing');
});

test('a stalled local server: the status check answers false at its own bound', async () => {
  await fakes.reset();
  await fakes.call('/ollama/stall', { path: '/' });
  const started = Date.now();
  const status = await call('check_ollama_status');
  const waited = Date.now() - started;
  assert.deepEqual(status, { ok: true, value: false });
  // It waited for the stalled answer (not a refused connection), and gave up on its own.
  assert.ok(waited >= 1500, `answered after ${waited} ms`);
  assert.ok(waited < 10000, `answered after ${waited} ms`);
  assert.deepEqual((await requests('ollama')).map((r) => `${r.method} ${r.path}`), ['GET /'], 'the server got the request');
  await fakes.call('/ollama/release', {});
});

test('custom endpoint: the keyring key goes only to the address it was saved for', async () => {
  await fakes.reset();
  keyring.clear();
  assert.deepEqual(await call('ai_anahtar_var'), { ok: true, value: false });
  assert.deepEqual(await call('ai_anahtar_kaydet', { anahtar: '  sk-test-0123456789  ', endpoint: ` ${ENDPOINT} ` }), {
    ok: true,
    value: null,
  });
  assert.equal(keyring.lookup(), `{"h":"https://127.0.0.1:${ports.customAi}","k":"sk-test-0123456789"}`);
  assert.deepEqual(await call('ai_anahtar_var'), { ok: true, value: true });

  const payload = {
    model: 'gpt-4o-mini',
    messages: [{ role: 'user', content: 'Merhaba' }],
    temperature: 0.7,
    top_p: 0.9,
    max_tokens: 500,
  };
  const ok = await call('call_custom_ai', { req: { endpoint: `${CUSTOM}/v1/chat/completions?x=1#part`, payload } });
  assert.equal(ok.ok, true, ok.error);
  assert.equal(JSON.parse(ok.value).choices[0].message.content, 'Sohbet çoğunlukla maç üzerine.');
  const [sent] = await requests('customAi');
  assert.equal(sent.url, '/v1/chat/completions?x=1');
  assert.equal(sent.headers.authorization, 'Bearer sk-test-0123456789');
  assert.equal(sent.headers['content-type'], 'application/json');
  assert.equal(
    sent.body,
    '{"max_tokens":500,"messages":[{"content":"Merhaba","role":"user"}],"model":"gpt-4o-mini","temperature":0.7,"top_p":0.9}',
  );

  // Other addresses: another host name for the same server, another port
  // (the news fake), the same port over plain http. None is contacted.
  for (const endpoint of [
    `https://localhost:${ports.customAi}/v1/chat/completions`,
    `https://127.0.0.1:${ports.news}/v1/chat/completions`,
    `http://127.0.0.1:${ports.customAi}/v1/chat/completions`,
  ]) {
    assert.deepEqual(await call('call_custom_ai', { req: { endpoint, payload } }), { ok: false, error: MISMATCH }, endpoint);
  }
  // A redirect from the right address is not followed with the key.
  await fakes.call('/customAi/redirect', { to: `https://127.0.0.1:${ports.news}/stolen` });
  assert.deepEqual(await call('call_custom_ai', { req: { endpoint: ENDPOINT, payload } }), {
    ok: false,
    error: 'API hatası (HTTP 307 Temporary Redirect): moved',
  });
  await fakes.call('/customAi/redirect', { to: null });

  const all = await requests();
  assert.deepEqual(all.filter((r) => r.service === 'news'), [], 'nothing reached the other endpoint');
  assert.equal((await requests('customAi')).length, 2, 'only the two calls to the right address arrived');
  const carrying = all.filter((r) => JSON.stringify(r.headers).includes('sk-test') || r.body.includes('sk-test'));
  assert.deepEqual(carrying.map((r) => r.url), ['/v1/chat/completions?x=1', '/v1/chat/completions'], 'the key travelled only there');
  assert.ok(all.every((r) => r.service === 'customAi' || r.headers.authorization === undefined));

  // A line break in a key is refused before anything is stored.
  const bent = await call('ai_anahtar_kaydet', { anahtar: 'sk\r\nX-Injected: 1', endpoint: ENDPOINT });
  assert.equal(bent.ok, false);
  assert.equal(keyring.lookup(), `{"h":"https://127.0.0.1:${ports.customAi}","k":"sk-test-0123456789"}`);

  // Deleting: the next call goes without a key.
  assert.deepEqual(await call('ai_anahtar_kaydet', { anahtar: '   ', endpoint: '' }), { ok: true, value: null });
  assert.equal(keyring.lookup(), null);
  assert.deepEqual(await call('ai_anahtar_var'), { ok: true, value: false });
  await fakes.reset();
  assert.equal((await call('call_custom_ai', { req: { endpoint: ENDPOINT, payload: null } })).ok, true);
  const [plain] = await requests('customAi');
  assert.equal(plain.headers.authorization, undefined);
  assert.equal(plain.body, 'null');
});

test('news feed: the search address, the cut lines, fifteen at most, the no-news text', async () => {
  await fakes.reset();
  const got = await call('fetch_turkey_trends', { query: 'son dakika', timeframe: '1d' });
  assert.equal(got.ok, true, got.error);
  const [req] = await requests('news');
  assert.equal(req.url, '/rss/search?q=son+dakika+when:1d&hl=tr&gl=TR&ceid=TR:tr');
  assert.deepEqual(got.value.split('\n'), [
    'Merkez Bankası faiz kararını açıkladı - Ekonomi Gazetesi:::Merkez Bankası faiz kararını açıkladı  Ekonomi Gazetesi',
    '"Derbi" öncesi son durum: Fenerbahçe & Galatasaray - Spor Haber:::"Derbi" öncesi son durum: Fenerbahçe & Galatasaray  Spor Haber',
    "İstanbul'da kar yağışı bekleniyor - Hava Durumu:::İstanbul'da kar yağışı bekleniyor  Hava Durumu",
    'Teknoloji fuarı kapılarını açtı - Tekno:::Teknoloji fuarı kapılarını açtı]]>',
  ]);

  await fakes.reset();
  await fakes.call('/news/count', { n: 40 });
  const top = await call('fetch_turkey_trends', {});
  assert.equal(top.ok, true, top.error);
  assert.equal((await requests('news'))[0].url, '/rss?hl=tr&gl=TR&ceid=TR:tr');
  const lines = top.value.split('\n');
  assert.equal(lines.length, 15);
  assert.equal(lines[14], 'Haber 15 - Kaynak 15:::Haber 15  Kaynak 15');

  await fakes.call('/news/items', { items: [] });
  assert.deepEqual(await call('fetch_turkey_trends', { query: null, timeframe: '7d' }), { ok: true, value: NO_TREND });
  assert.equal((await requests('news')).at(-1).url, '/rss/search?q=t%C3%BCrkiye+when:7d&hl=tr&gl=TR&ceid=TR:tr');
});

test('a key left in the settings record moves to the keyring and leaves local storage', async () => {
  await fakes.reset();
  keyring.clear();
  const { session } = app;
  await reloadPage(session, {
    script: `localStorage.setItem('morvane:settings', JSON.stringify({ theme: 'komur', temaSecildi: true, aiCustomEndpoint: arguments[0], aiCustomApiKey: ' sk-eski ' }));`,
    args: [ENDPOINT],
  });
  await eventually(() => keyring.lookup() !== null, 'the key in the keyring');
  assert.equal(keyring.lookup(), `{"h":"https://127.0.0.1:${ports.customAi}","k":"sk-eski"}`);
  const record = await session.waitFor(
    `const r = JSON.parse(localStorage.getItem('morvane:settings') || 'null');
     return r && !('aiCustomApiKey' in r) ? r : null;`,
    { what: 'the key gone from local storage' },
  );
  assert.equal(record.theme, 'komur');
  assert.equal(record.aiCustomEndpoint, ENDPOINT);
});
