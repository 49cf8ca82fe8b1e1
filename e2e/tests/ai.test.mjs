// The AI assistant in the real window: an analysis fills the four boxes from
// the local AI server's answer, a topic chat sends its history with the
// follow-up suffix on the last question only, research under the Spanish
// interface asks for a Spanish first answer, and the research dialog opens
// from the title bar. Model output reaches the page as text only.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp, closeApp, fakes, eventually, reloadPage } from '../lib/app.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { recordToasts } from '../lib/page.mjs';

// ---- what this file assumes of the fakes ---------------------------------------
// The local AI server's fake is the service "ollama" (port 11434). Its answers
// are set with the fakes' generic `/override`, so no action of its own is
// needed; its requests are read with `/requests?service=ollama`. The news feed
// is the service "news". Change these few lines if the fakes differ.
// The custom endpoint's fake is the service "customAi" on its port of ports.json.
const fakesDir = join(dirname(fileURLToPath(import.meta.url)), '../fakes');
const customEndpoint = `https://127.0.0.1:${JSON.parse(readFileSync(join(fakesDir, 'ports.json'), 'utf8')).customAi}/v1/chat/completions`;

const localAi = {
  /** The non-streamed generate answer carrying `response`. */
  answerGenerate: (response) =>
    fakes.override({
      service: 'ollama',
      method: 'POST',
      path: '/api/generate',
      status: 200,
      body: { model: 'llama3', created_at: '2026-12-16T12:00:00Z', response, done: true, done_reason: 'stop', eval_count: 42 },
    }),
  /** The non-streamed chat answer; `times` makes it run out (newer answers are tried first). */
  answerChat: (content, times) =>
    fakes.override({
      service: 'ollama',
      method: 'POST',
      path: '/api/chat',
      status: 200,
      times,
      body: { model: 'llama3', created_at: '2026-12-16T12:00:00Z', message: { role: 'assistant', content }, done: true, done_reason: 'stop' },
    }),
  fail: (path) => fakes.override({ service: 'ollama', method: 'POST', path, status: 500, body: { error: 'model runner crashed' } }),
  requests: async (path) => (await fakes.requests('ollama')).filter((r) => r.path === path).map((r) => JSON.parse(r.body)),
};

const customAi = {
  /** A chat-completions answer whose first choice carries `content`. */
  answer: (content) =>
    fakes.override({
      service: 'customAi',
      method: 'POST',
      status: 200,
      body: {
        id: 'chatcmpl-e2e',
        object: 'chat.completion',
        created: 1765886400,
        model: 'gpt-4o-mini',
        choices: [{ index: 0, message: { role: 'assistant', content, refusal: null }, logprobs: null, finish_reason: 'stop' }],
        usage: { prompt_tokens: 31, completion_tokens: 12, total_tokens: 43 },
      },
    }),
  requests: async () => (await fakes.requests('customAi')).map((r) => JSON.parse(r.body)),
};

const newsFeed = {
  /** A Google News search feed with the given [title, source] items, as the service sends them. */
  answer: (items) =>
    fakes.override({
      service: 'news',
      method: 'GET',
      path: '/rss*',
      status: 200,
      contentType: 'application/rss+xml; charset=utf-8',
      body:
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/"><channel>' +
        '<generator>NFE/5.0</generator><title>"arama" - Google Haberler</title><link>https://news.google.com/search?q=arama&amp;hl=tr&amp;gl=TR&amp;ceid=TR:tr</link>' +
        '<language>tr</language><webMaster>news-webmaster@google.com</webMaster><description>Google Haberler</description>' +
        items
          .map(
            ([title, source], i) =>
              `<item><title>${title} - ${source}</title><link>https://news.google.com/rss/articles/CBMi${i}?oc=5</link>` +
              `<guid isPermaLink="false">CBMi${i}</guid><pubDate>Wed, 16 Dec 2026 0${i}:00:00 GMT</pubDate>` +
              `<description>&lt;a href="https://news.google.com/rss/articles/CBMi${i}?oc=5" target="_blank"&gt;${title}&lt;/a&gt;&amp;nbsp;&amp;nbsp;&lt;font color="#6f6f6f"&gt;${source}&lt;/font&gt;</description>` +
              `<source url="https://www.example.com.tr">${source}</source></item>`,
          )
          .join('') +
        '</channel></rss>',
    }),
  requests: () => fakes.requests('news'),
};

// ---- helpers ---------------------------------------------------------------------

let app = null;
afterEach(async () => {
  await closeApp(app);
  app = null;
});

async function open() {
  app = await startApp();
  await app.session.waitFor('return !!document.querySelector(".titlebar .titlebar-research")', { what: 'the root mounted' });
  await recordToasts(app.session);
  return app.session;
}


const waitToast = (session, text, type) =>
  session.waitFor('return window.__toasts.some((t) => t.text === arguments[0] && t.type === arguments[1])', {
    args: [text, type],
    what: `toast ${JSON.stringify(text)}`,
  });

/** Connects to a channel with two history lines and opens the analysis view. */
async function openAnalysis(session) {
  await fakes.call('/kick/channel', { slug: 'aikanal', id: 8101, chatroomId: 8101001, username: 'AiKanal' });
  const now = Date.now();
  await fakes.call('/kickapi/history', {
    channelId: 8101,
    messages: [
      { id: 'a1', username: 'izleyici_1', content: 'yayın donuyor mu?', createdAt: new Date(now - 60000).toISOString() },
      { id: 'a2', username: 'Izleyici2', content: 'bence de kasıyor', createdAt: new Date(now - 30000).toISOString() },
    ],
  });
  const slug = await session.find('[data-testid="connect-slug"]');
  await slug.click();
  await slug.type('aikanal' + Keys.ENTER);
  await session.waitFor('return document.querySelectorAll(\'[data-testid="chat-list"] [data-testid="chat-message"]\').length === 2', {
    what: 'the two history lines',
  });
  await session.find('[data-testid="view-tab-analysis"]').then((t) => t.click());
  await session.find('.ai-tab');
}

async function clickButton(session, css, text) {
  const el = await eventually(async () => {
    for (const e of await session.findAll(css)) if ((await e.text()).trim() === text) return e;
    return null;
  }, `${css} reading "${text}"`);
  await el.click();
}

/** The four boxes as the page shows them. */
const boxes = (session) =>
  session.exec(`
    const out = {};
    for (const box of document.querySelectorAll('.ai-tab .ai-section-box')) {
      const title = box.querySelector('.ai-section-head').textContent;
      out[title] = [...box.querySelectorAll(':scope > .ai-section-body > ul > li, :scope > .ai-section-body > .ai-empty-text, .ai-summary-text')].map((e) => e.textContent);
    }
    return out;`);

async function ask(session, css, text) {
  const input = await session.find(css);
  await session.waitFor('return !document.querySelector(arguments[0]).disabled', { args: [css], what: 'the question form enabled' });
  await input.click();
  await input.type(text + Keys.ENTER);
}

// ---- tests ------------------------------------------------------------------------

test('"Şimdi Yenile" fills the four boxes from the local AI server\'s answer', async () => {
  await fakes.reset();
  await newsFeed.answer([['Merkez Bankası faizi sabit tuttu', 'Hürriyet']]);
  await localAi.answerGenerate(
    JSON.stringify({
      questions: ['Yayın donuyor mu? <img src=x onerror="window.__pwned=1">'],
      topics: ['Teknik sorunlar'],
      technical_issues: ['Donma şikayeti'],
      news_summary: 'Merkez Bankası faizi sabit tuttu.',
    }),
  );
  const session = await open();
  await openAnalysis(session);
  await clickButton(session, '.ai-tab .btn-primary', 'Şimdi Yenile');
  await waitToast(session, 'AI Analizi tamamlandı!', 'success');

  assert.deepEqual(await boxes(session), {
    'Gözden Kaçan Sorular': ['Yayın donuyor mu? <img src=x onerror="window.__pwned=1">'],
    'Gündem / Konu Başlıkları': ['Teknik sorunlar'],
    'Teknik Durum': ['Donma şikayeti'],
    'Kick Trendleri & Tavsiyeler': ['Merkez Bankası faizi sabit tuttu.'],
  });
  assert.equal(await session.exec('return document.querySelectorAll(".ai-tab img").length + (window.__pwned ? 100 : 0)'), 0);

  const [sent, ...more] = await localAi.requests('/api/generate');
  assert.equal(more.length, 0);
  assert.deepEqual(Object.keys(sent), ['model', 'prompt', 'stream', 'format', 'options']);
  assert.deepEqual({ ...sent, prompt: undefined }, { model: 'llama3', prompt: undefined, stream: false, format: 'json', options: { temperature: 0.1, top_p: 0.9 } });
  assert.ok(
    sent.prompt.includes(
      'İnternet Gündemi (Haberler):\nMerkez Bankası faizi sabit tuttu - Hürriyet:::Merkez Bankası faizi sabit tuttu  Hürriyet\n\n' +
        'Chat Mesajları:\nizleyici_1: yayın donuyor mu?\nIzleyici2: bence de kasıyor\n\nBeklenen JSON Formatı:',
    ),
    sent.prompt,
  );
  assert.match(sent.prompt, /BÜTÜN CEVAPLARINI TÜRKÇE DİLİNDE VERECEKSİN/);
  // The top stories feed: no query and no time filter.
  assert.deepEqual((await newsFeed.requests()).map((r) => r.path), ['/rss']);
});

test('a topic chat sends the history with the follow-up suffix on the last question only', async () => {
  await fakes.reset();
  await newsFeed.answer([
    ['Merkez Bankası faizi sabit tuttu', 'Hürriyet'],
    ['Yeni oyun duyuruldu', 'Webtekno'],
  ]);
  await localAi.answerGenerate('{"questions":[],"topics":["ekonomi"],"technical_issues":["Sorun yok"],"news_summary":"Faiz sabit."}');
  await localAi.answerChat('Genel cevap');
  await localAi.answerChat('Ana strateji metni', 1);
  const session = await open();
  await openAnalysis(session);
  await clickButton(session, '.ai-tab .btn-primary', 'Şimdi Yenile');
  await waitToast(session, 'AI Analizi tamamlandı!', 'success');

  await clickButton(session, '.ai-tab .btn-primary', 'Haberleri İncele & Taktik Al');
  await clickButton(session, '.ai-news-item .ai-news-title', 'Yeni oyun duyuruldu - Webtekno');
  await session.waitFor('return document.querySelector(".ai-bubble.assistant")?.textContent === "⚡ ANA STRATEJİAna strateji metni"', {
    what: 'the first answer',
  });
  await ask(session, '.ai-chat-input', 'Ne zaman çıkıyor?');
  await session.waitFor('return document.querySelectorAll(".ai-bubble").length === 3 && !document.querySelector(".ai-chat-typing")', { what: 'the first reply' });
  await ask(session, '.ai-chat-input', 'Fiyatı ne?');
  await session.waitFor('return document.querySelectorAll(".ai-bubble").length === 5', { what: 'the second reply' });

  const chats = await localAi.requests('/api/chat');
  assert.equal(chats.length, 3);
  assert.equal(chats[0].messages[1].content.split('\n')[1], 'Ana Haber Başlığı: "Yeni oyun duyuruldu - Webtekno"');
  const suffix = '\n\n(DİKKAT: YANITINI KESİNLİKLE TÜRKÇE OLARAK VER! İNGİLİZCE YAZMAN YASAKTIR. EĞER BİLGİ YETERSİZSE ASLA UYDURMA.)';
  const last = chats[2];
  assert.deepEqual(
    { model: last.model, stream: last.stream, options: last.options },
    { model: 'llama3', stream: false, options: { temperature: 0.5, top_p: 0.9, num_predict: 1024 } },
  );
  assert.match(last.messages[0].content, /^Sen Twitch\/Kick yayıncılarına taktik veren dürüst bir asistansın\. Konu: "Yeni oyun duyuruldu - Webtekno"\. Detay: "Yeni oyun duyuruldu  Webtekno"\./);
  assert.deepEqual(last.messages.slice(1), [
    { role: 'assistant', content: 'Ana strateji metni' },
    { role: 'user', content: 'Ne zaman çıkıyor?' },
    { role: 'assistant', content: 'Genel cevap' },
    { role: 'user', content: 'Fiyatı ne?' + suffix },
  ]);
});

test('research from the title bar under the Spanish interface asks for a Spanish first answer', async () => {
  await fakes.reset();
  await newsFeed.answer([['GTA 6 için yeni tarih', 'Donanım Haber']]);
  await localAi.answerChat('Respuesta en español');
  const session = await open();
  await reloadPage(session, { script: 'localStorage.setItem("morvane:lang", "es");' });

  await session.find('.titlebar .titlebar-research').then((b) => b.click());
  await session.waitFor('return document.querySelector(".ai-research-title")?.textContent === "¿Qué Quieres Investigar?"', {
    what: 'the dialog in Spanish',
  });
  const input = await session.find('.ai-research-input');
  await input.type('GTA 6' + Keys.ENTER);
  await session.waitFor('return document.querySelector(".ai-bubble.assistant")?.textContent.endsWith("Respuesta en español")', {
    what: 'the first answer',
  });
  await ask(session, '.ai-chat-input', '¿Cuándo?');
  await session.waitFor('return document.querySelectorAll(".ai-bubble").length === 3', { what: 'the follow-up reply' });

  const [first, follow] = await localAi.requests('/api/chat');
  assert.equal(
    first.messages[0].content,
    'Sen Twitch/Kick yayıncılarına bilgi ve taktik veren zeki, analitik düşünen bir asistansın. Gelecek öngörülerini gerçeklere dayandırırsın. ASLA BAŞKA BİR DİL KONUŞMA. Sadece ESPAÑOL yaz. (ONLY RESPOND IN ESPAÑOL)',
  );
  assert.ok(first.messages[1].content.includes('1. SADECE ESPAÑOL YAZ. BAŞKA DİLDE YAZARSAN SİSTEM ÇÖKER. (ONLY WRITE IN ESPAÑOL).'));
  assert.ok(first.messages[1].content.includes('\nBaşlık: GTA 6 için yeni tarih - Donanım Haber\nDetay: GTA 6 için yeni tarih  Donanım Haber\n'));
  // Follow-ups ask for Turkish whatever the interface language.
  assert.match(follow.messages[0].content, /^Sen Türkçe konuşan/);
  assert.match(follow.messages.at(-1).content, /^¿Cuándo\?\n\n\(DİKKAT: YANITINI KESİNLİKLE TÜRKÇE OLARAK VER!/);
  const searches = (await newsFeed.requests()).filter((r) => r.path === '/rss/search');
  assert.deepEqual(searches.map((r) => r.query.q), ['GTA 6']);
});

test('with a custom endpoint, a fenced JSON reply with prose around it fills the boxes', async () => {
  await fakes.reset();
  await newsFeed.answer([['Yeni oyun duyuruldu', 'Webtekno']]);
  await customAi.answer(
    'Tabii, işte analiz:\n```json\n{"questions":["Oyun ne zaman çıkıyor?"],"topics":["oyun"],"technical_issues":["Sorun yok"],"news_summary":"Yeni oyun duyuruldu."}\n```\nBaşka bir şey?',
  );
  const session = await open();
  await reloadPage(session, {
    script: `localStorage.setItem('morvane:settings', JSON.stringify({ aiApiProvider: 'custom', aiCustomEndpoint: arguments[0], aiCustomModel: '' }));`,
    args: [customEndpoint],
  });
  await recordToasts(session);
  await openAnalysis(session);
  await clickButton(session, '.ai-tab .btn-primary', 'Şimdi Yenile');
  await waitToast(session, 'AI Analizi tamamlandı!', 'success');

  assert.deepEqual(await boxes(session), {
    'Gözden Kaçan Sorular': ['Oyun ne zaman çıkıyor?'],
    'Gündem / Konu Başlıkları': ['oyun'],
    'Teknik Durum': ['Sorun yok'],
    'Kick Trendleri & Tavsiyeler': ['Yeni oyun duyuruldu.'],
  });
  const [sent, ...more] = await customAi.requests();
  assert.equal(more.length, 0);
  assert.deepEqual(Object.keys(sent), ['messages', 'model', 'response_format', 'temperature', 'top_p']);
  assert.deepEqual({ ...sent, messages: sent.messages.map((m) => m.role) }, {
    messages: ['user'],
    model: 'gpt-4o-mini',
    response_format: { type: 'json_object' },
    temperature: 0.1,
    top_p: 0.9,
  });
  assert.match(sent.messages[0].content, /^Aşağıda bir yayıncının canlı chat kayıtları/);
  assert.equal((await fakes.requests('ollama')).length, 0);
});

// These two need no local AI fake: a failing server answers the same way as
// the missing command does before the AI back end lands.

test('the research dialog opens from the title bar and a failed start leaves a usable conversation', async () => {
  await fakes.reset();
  await localAi.fail('/api/chat');
  const session = await open();
  await session.find('.titlebar .titlebar-research').then((b) => b.click());
  const input = await session.find('.ai-research-input');
  assert.equal(await session.exec('return document.activeElement === document.querySelector(".ai-research-input")'), true);
  await input.type('   ' + Keys.ENTER);
  assert.equal(await session.exec('return !!document.querySelector(".ai-research-start")'), true);
  await input.type('deprem' + Keys.ENTER);
  await session.waitFor('return document.querySelector(".ai-chat-failed")?.textContent === "Yazı üretilirken hata oluştu."', {
    what: 'the failed start shown',
  });
  assert.equal(await session.exec('return document.querySelector(".ai-chat-input").disabled'), false);

  // A click on the darkened area closes it; the next opening starts on the start page.
  await session.exec('document.querySelector(".ai-overlay").click(); return true;');
  await session.waitFor('return !document.querySelector(".ai-overlay")', { what: 'the dialog closed' });
  await session.find('.titlebar .titlebar-research').then((b) => b.click());
  await session.find('.ai-research-start');
  assert.equal(await session.exec('return document.querySelector(".ai-research-input").value'), '');
});

test('a failing local AI server ends the analysis with its toast and the refresh button comes back', async () => {
  await fakes.reset();
  await localAi.fail('/api/generate');
  const session = await open();
  await openAnalysis(session);
  await clickButton(session, '.ai-tab .btn-primary', 'Şimdi Yenile');
  await waitToast(session, 'Ollama bağlantı hatası. Yerel Ollama (llama3) çalışıyor mu?', 'error');
  await session.waitFor(
    `const b = document.querySelector('.ai-tab .ai-tab-head .btn-primary');
     return b.textContent === 'Şimdi Yenile' && !b.disabled && !!document.querySelector('.ai-tab .empty-state');`,
    { what: 'the refresh button back and no analysis stored' },
  );
});
