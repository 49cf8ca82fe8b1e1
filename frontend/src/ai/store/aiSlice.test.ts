import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const commands = vi.hoisted(() => ({
  callOllama: vi.fn(),
  callOllamaGenerate: vi.fn(),
  callCustomAi: vi.fn(),
  checkOllamaStatus: vi.fn(),
  fetchTurkeyTrends: vi.fn(),
}));
vi.mock('../../shell/commands', () => ({ commands }));

import { chatStore } from '../../chatStore';
import i18n from '../../i18n';
import { defaultSettings, type Settings } from '../../shell/settings';
import type { ChatMessage } from '../../chat/platform/message';
import { callAiModel, HABER_BEKLEME_MS, MODEL_BEKLEME_MS, type AiAnalysis } from './aiSlice';

const NEWS = 'Deprem uyarısı:::Kandilli açıkladı\nMaç sonucu:::3-1 bitti';

function msg(i: number, extra: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id: String(i),
    content: `mesaj ${i}`,
    username: `user${i}`,
    displayName: `User${i}`,
    color: '',
    badges: [],
    timestamp: new Date(0),
    deleted: false,
    type: 'message',
    metadata: null,
    ...extra,
  };
}

function setSettings(patch: Partial<Settings>) {
  chatStore.setState({ settings: { ...defaultSettings, ...patch } });
}

const ollamaGenerate = (response: unknown) => JSON.stringify({ model: 'llama3', created_at: '2026-01-01T00:00:00Z', response, done: true });
const ollamaChat = (content: unknown) =>
  JSON.stringify({ model: 'llama3', message: { role: 'assistant', content }, done: true, done_reason: 'stop', eval_count: 12 });
const openAi = (content: unknown) =>
  JSON.stringify({ id: 'c1', object: 'chat.completion', choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }] });

let toasts: [string, string | undefined][];
let errors: unknown[][];

beforeEach(async () => {
  for (const f of Object.values(commands)) f.mockReset();
  commands.fetchTurkeyTrends.mockResolvedValue(NEWS);
  toasts = [];
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...a) => void errors.push(a));
  await i18n.changeLanguage('tr');
  setSettings({});
  chatStore.setState({
    messages: [],
    aiAnalyses: [],
    isAnalyzing: false,
    topicChats: {},
    customResearchChats: {},
    addToast: (m: string, t?: string) => {
      toasts.push([m, t]);
      return toasts.length;
    },
  } as never);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const s = () => chatStore.getState();

describe('callAiModel', () => {
  const messages = [
    { role: 'system' as const, content: 'sis' },
    { role: 'user' as const, content: 'soru' },
  ];

  it.each([
    {
      name: 'local: llama3 whatever the model setting',
      settings: { aiApiProvider: 'local', aiCustomModel: 'x-model' },
      command: 'callOllama',
      args: [{ model: 'llama3', messages, stream: false, options: { temperature: 0.5, top_p: 0.9, num_predict: 1024 } }],
    },
    {
      name: 'custom with its model',
      settings: { aiApiProvider: 'custom', aiCustomEndpoint: ' https://ai.example/v1/chat ', aiCustomModel: 'llama-3.1-8b' },
      command: 'callCustomAi',
      args: [
        {
          endpoint: ' https://ai.example/v1/chat ',
          payload: { model: 'llama-3.1-8b', messages, temperature: 0.5, top_p: 0.9, max_tokens: 1024 },
        },
      ],
    },
    {
      name: 'custom with an empty model setting',
      settings: { aiApiProvider: 'custom', aiCustomEndpoint: 'https://ai.example/v1', aiCustomModel: '' },
      command: 'callCustomAi',
      args: [
        {
          endpoint: 'https://ai.example/v1',
          payload: { model: 'gpt-4o-mini', messages, temperature: 0.5, top_p: 0.9, max_tokens: 1024 },
        },
      ],
    },
  ] as const)('sends the exact request ($name)', async ({ settings, command, args }) => {
    setSettings(settings as Partial<Settings>);
    commands.callOllama.mockResolvedValue(ollamaChat('yanıt'));
    commands.callCustomAi.mockResolvedValue(openAi('yanıt'));
    await expect(callAiModel(messages)).resolves.toBe('yanıt');
    expect(commands[command].mock.calls).toEqual([args]);
    expect(JSON.stringify(commands[command].mock.calls[0][0])).toBe(JSON.stringify(args[0]));
  });

  it.each([
    { provider: 'custom', answer: openAi('a'), out: 'a' },
    { provider: 'custom', answer: JSON.stringify({ choices: [], message: { content: 'b' } }), out: 'b' },
    { provider: 'custom', answer: JSON.stringify({ choices: [{ finish_reason: 'length' }] }), out: undefined },
    { provider: 'local', answer: JSON.stringify({ done: true }), out: undefined },
    { provider: 'local', answer: ollamaChat({ nested: 1 }), out: undefined },
    { provider: 'local', answer: 'null', out: undefined },
  ])('reads the reply text of $answer', async ({ provider, answer, out }) => {
    setSettings({ aiApiProvider: provider as Settings['aiApiProvider'] });
    commands.callOllama.mockResolvedValue(answer);
    commands.callCustomAi.mockResolvedValue(answer);
    await expect(callAiModel(messages)).resolves.toBe(out);
  });

  it('rejects on a failed command and on an answer that is not JSON', async () => {
    commands.callOllama.mockRejectedValueOnce('Ollama isteği başarısız: HTTP 404 Not Found');
    await expect(callAiModel(messages)).rejects.toBe('Ollama isteği başarısız: HTTP 404 Not Found');
    commands.callOllama.mockResolvedValueOnce('<html>');
    await expect(callAiModel(messages)).rejects.toThrow(SyntaxError);
  });
});

describe('aiHazirMi', () => {
  it.each([
    { settings: { aiFeaturesEnabled: false }, status: true, out: false, asks: false },
    { settings: { aiApiProvider: 'custom', aiCustomEndpoint: '   ' }, status: true, out: false, asks: false },
    { settings: { aiApiProvider: 'custom', aiCustomEndpoint: 'https://x' }, status: false, out: true, asks: false },
    { settings: { aiApiProvider: 'local' }, status: true, out: true, asks: true },
    { settings: { aiApiProvider: 'local' }, status: 'rejects', out: false, asks: true },
  ])('$settings with status $status → $out', async ({ settings, status, out, asks }) => {
    setSettings(settings as Partial<Settings>);
    if (status === 'rejects') commands.checkOllamaStatus.mockRejectedValue('x');
    else commands.checkOllamaStatus.mockResolvedValue(status);
    await expect(s().aiHazirMi()).resolves.toBe(out);
    expect(commands.checkOllamaStatus).toHaveBeenCalledTimes(asks ? 1 : 0);
  });
});

describe('runAiAnalysis', () => {
  const prompt = (lang: { dil: string; sorunYok: string; gundemYok: string }, sorgu: string, haberler: string, chat: string) =>
    [
      'Aşağıda bir yayıncının canlı chat kayıtları ve anlık internet gündemi (RSS haberleri) bulunmaktadır. Sen profesyonel bir yayın asistanısın.',
      '',
      `GÖREVİN: Chat mesajlarını ve İnternet Gündemini analiz edip aşağıdaki 4 kategoride tam ve eksiksiz bir JSON formatında özet çıkarmaktır. BÜTÜN CEVAPLARINI ${lang.dil} DİLİNDE VERECEKSİN. (ALL JSON VALUES MUST BE WRITTEN IN ${lang.dil})`,
      '',
      'KURALLAR:',
      '1. questions: SADECE "Chat Mesajları" bölümündeki izleyici mesajlarına bakarak yayıncıya sorulan gerçek soruları listele. Gerçek bir izleyici sorusu yoksa boş bırak: []',
      '2. topics: "Chat Mesajları" kısmında chat şu an ağırlıklı olarak ne konuşuyor? Sadece en çok konuşulan 1 veya 2 konuyu çok kısa (1-2 kelime) yaz.',
      `3. technical_issues: Eğer "Chat Mesajları" kısmında yayında "kasıyor", "dondu" gibi net bir şikayet varsa yaz. Yoksa sadece ["${lang.sorunYok}"] yaz.`,
      '4. "news_summary" ALANI: ',
      `- EĞER kullanıcının özel bir sorusu veya araması varsa ("${sorgu}"): BU ALANA SADECE O SORUNUN DOĞRUDAN CEVABINI YAZ (Örn: "news_summary": "Türkiye bayrağının renkleri kırmızı ve beyazdır."). Verilen haberler soruyla alakasızsa onları tamamen yok say.`,
      `- EĞER özel arama yoksa: İnternet Gündemi'ni özetle. Gündem yoksa "${lang.gundemYok}" yaz.`,
      '',
      'ÇOK ÖNEMLİ: Çıktın SADECE geçerli bir JSON olmalıdır. Başka hiçbir metin ekleme. JSON anahtarları tam olarak: "questions", "topics", "technical_issues", "news_summary" olmalıdır.',
      '',
      'İnternet Gündemi (Haberler):',
      haberler,
      '',
      'Chat Mesajları:',
      chat,
      '',
      'Beklenen JSON Formatı:',
      '{',
      '  "questions": ["soru 1"],',
      '  "topics": ["konu başlığı"],',
      `  "technical_issues": ["${lang.sorunYok}"],`,
      '  "news_summary": "Buraya internet gündeminin özeti veya sorulan sorunun doğrudan cevabı gelecek..."',
      '}',
    ].join('\n');

  const TR = { dil: 'TÜRKÇE', sorunYok: 'Sorun yok', gundemYok: 'Şu an gündemde öne çıkan bir haber yok.' };
  const EN = { dil: 'ENGLISH', sorunYok: 'No issues', gundemYok: 'There is no prominent news on the agenda right now.' };
  const ES_TEXTS = { sorunYok: 'Sin problemas', gundemYok: 'No hay noticias destacadas en la agenda en este momento.' };

  it.each([
    { lang: 'tr', words: TR, query: null, timeframe: null, sorgu: 'null', provider: 'local' },
    { lang: 'en', words: EN, query: 'GTA 6', timeframe: '7d', sorgu: 'GTA 6', provider: 'local' },
    { lang: 'es', words: { dil: 'ESPAÑOL', ...ES_TEXTS }, query: null, timeframe: '1d', sorgu: 'null', provider: 'custom' },
    { lang: 'it', words: { dil: 'ITALIANO', ...ES_TEXTS }, query: 'x', timeframe: '', sorgu: 'x', provider: 'custom' },
  ])('$lang / $provider: exact prompt and JSON-mode request', async ({ lang, words, query, timeframe, sorgu, provider }) => {
    await i18n.changeLanguage(lang);
    setSettings({ aiApiProvider: provider as Settings['aiApiProvider'], aiCustomEndpoint: 'https://ai.example/v1', aiCustomModel: '' });
    // Notices, history and deleted lines all count; an empty display name falls back to the user name.
    chatStore.setState({
      messages: [
        msg(1, { type: 'system', displayName: '', username: 'sistem', content: 'abone oldu' }),
        msg(2, { gecmis: true }),
        msg(3, { deleted: true }),
      ],
    });
    commands.callOllamaGenerate.mockResolvedValue(ollamaGenerate('{"questions":["q"]}'));
    commands.callCustomAi.mockResolvedValue(openAi('{"questions":["q"]}'));
    await s().runAiAnalysis(query, timeframe);

    expect(commands.fetchTurkeyTrends.mock.calls).toEqual([[query, timeframe]]);
    const p = prompt(words, sorgu, NEWS, 'sistem: abone oldu\nUser2: mesaj 2\nUser3: mesaj 3');
    if (provider === 'local') {
      expect(JSON.stringify(commands.callOllamaGenerate.mock.calls[0][0])).toBe(
        JSON.stringify({ model: 'llama3', prompt: p, stream: false, format: 'json', options: { temperature: 0.1, top_p: 0.9 } }),
      );
      expect(commands.callCustomAi).not.toHaveBeenCalled();
    } else {
      expect(JSON.stringify(commands.callCustomAi.mock.calls[0][0])).toBe(
        JSON.stringify({
          endpoint: 'https://ai.example/v1',
          payload: {
            model: 'gpt-4o-mini',
            messages: [{ role: 'user', content: p }],
            temperature: 0.1,
            top_p: 0.9,
            response_format: { type: 'json_object' },
          },
        }),
      );
      expect(commands.callOllamaGenerate).not.toHaveBeenCalled();
    }
    expect(s().aiAnalyses[0]).toMatchObject({ customQuery: query, newsData: NEWS, questions: ['q'], topics: [], technicalIssues: [] });
    expect(s().isAnalyzing).toBe(false);
  });

  it('sends only the last 100 messages, and an empty chat section with a query', async () => {
    chatStore.setState({ messages: Array.from({ length: 130 }, (_, i) => msg(i)) });
    commands.callOllamaGenerate.mockResolvedValue(ollamaGenerate('{}'));
    await s().runAiAnalysis();
    const sent: string = commands.callOllamaGenerate.mock.calls[0][0].prompt;
    const chat = sent.split('Chat Mesajları:\n')[1].split('\n\nBeklenen')[0].split('\n');
    expect(chat).toHaveLength(100);
    expect(chat[0]).toBe('User30: mesaj 30');
    expect(chat[99]).toBe('User129: mesaj 129');

    chatStore.setState({ messages: [], isAnalyzing: false });
    await s().runAiAnalysis('soru');
    expect(commands.callOllamaGenerate.mock.calls[1][0].prompt).toContain('Chat Mesajları:\n\n\nBeklenen JSON Formatı:');
  });

  it.each([
    { name: 'clean JSON', reply: '{"questions":["a"],"topics":["b"],"technical_issues":["c"],"news_summary":"d"}', out: { questions: ['a'], topics: ['b'], technicalIssues: ['c'], news_summary: 'd' } },
    { name: 'fenced JSON', reply: '```json\n{"questions":["a"],\n"news_summary":"d"}\n```', out: { questions: ['a'], topics: [], technicalIssues: [], news_summary: 'd' } },
    { name: 'prose around JSON', reply: 'İşte analiz:\n{"topics":["oyun"]}\nUmarım yardımcı olur.', out: { questions: [], topics: ['oyun'], technicalIssues: [] } },
    { name: 'plain prose', reply: 'Bugün chat sakin.', out: { questions: [], topics: [], technicalIssues: [] } },
    { name: 'broken JSON', reply: '{"questions": ["a", }', out: { questions: [], topics: [], technicalIssues: [] } },
    { name: 'wrong types kept, falsy lists emptied', reply: '{"questions":"tek soru","topics":null,"technical_issues":false,"news_summary":{"a":1}}', out: { questions: 'tek soru', topics: [], technicalIssues: [], news_summary: { a: 1 } } },
    { name: 'a JSON array', reply: '["a"]', out: { questions: [], topics: [], technicalIssues: [] } },
    { name: 'a "__proto__" key stays data', reply: '{"__proto__":{"x":1},"questions":[1]}', out: { questions: [1], topics: [], technicalIssues: [] } },
  ])('parses $name and counts it as success', async ({ reply, out }) => {
    chatStore.setState({ messages: [msg(1)] });
    commands.callOllamaGenerate.mockResolvedValue(ollamaGenerate(reply));
    await s().runAiAnalysis();
    const a = s().aiAnalyses[0] as AiAnalysis & Record<string, unknown>;
    expect({ questions: a.questions, topics: a.topics, technicalIssues: a.technicalIssues, ...('news_summary' in a ? { news_summary: a.news_summary } : {}) }).toEqual(out);
    expect(({} as Record<string, unknown>).x).toBeUndefined();
    expect(toasts).toEqual([['AI Analizi tamamlandı!', 'success']]);
  });

  it('reads the custom reply from choices[0] and "{}" when there is no choice', async () => {
    setSettings({ aiApiProvider: 'custom', aiCustomEndpoint: 'https://ai.example/v1' });
    chatStore.setState({ messages: [msg(1)] });
    commands.callCustomAi.mockResolvedValueOnce(JSON.stringify({ choices: [] }));
    await s().runAiAnalysis();
    expect(s().aiAnalyses).toHaveLength(1);
    expect(s().aiAnalyses[0].questions).toEqual([]);
  });

  it.each([
    { name: 'local command fails', provider: 'local', setup: () => commands.callOllamaGenerate.mockRejectedValue('Ollama bağlantı hatası: refused'), toast: 'Ollama bağlantı hatası. Yerel Ollama (llama3) çalışıyor mu?' },
    { name: 'local answer without response', provider: 'local', setup: () => commands.callOllamaGenerate.mockResolvedValue('{"error":"model \\"llama3\\" not found, try pulling it first"}'), toast: 'Ollama bağlantı hatası. Yerel Ollama (llama3) çalışıyor mu?' },
    { name: 'custom command fails', provider: 'custom', setup: () => commands.callCustomAi.mockRejectedValue('Özel AI isteği başarısız (401 Unauthorized)'), toast: 'Özel API hatası: Özel AI isteği başarısız (401 Unauthorized)' },
    { name: 'custom body is not JSON', provider: 'custom', setup: () => commands.callCustomAi.mockResolvedValue('<html>bad gateway</html>'), toast: /^Özel API hatası: / },
    { name: 'custom first choice without message', provider: 'custom', setup: () => commands.callCustomAi.mockResolvedValue('{"choices":[{"finish_reason":"stop"}]}'), toast: /^Özel API hatası: / },
  ])('on failure ($name) adds nothing, shows the error toast and clears isAnalyzing', async ({ provider, setup, toast }) => {
    setSettings({ aiApiProvider: provider as Settings['aiApiProvider'], aiCustomEndpoint: 'https://ai.example/v1' });
    chatStore.setState({ messages: [msg(1)] });
    setup();
    await s().runAiAnalysis();
    expect(s().aiAnalyses).toEqual([]);
    expect(s().isAnalyzing).toBe(false);
    expect(toasts).toHaveLength(1);
    expect(toasts[0][1]).toBe('error');
    expect(toasts[0][0]).toMatch(toast);
    expect(errors.some((e) => e[0] === 'AI Analiz Hatası:')).toBe(true);
  });

  it('names the provider of the moment when the failure arrives', async () => {
    chatStore.setState({ messages: [msg(1)] });
    let fail!: (e: string) => void;
    commands.callOllamaGenerate.mockReturnValue(new Promise((_, r) => (fail = r)));
    const run = s().runAiAnalysis();
    await vi.waitFor(() => expect(commands.callOllamaGenerate).toHaveBeenCalled());
    chatStore.setState((st) => ({ settings: { ...st.settings, aiApiProvider: 'custom' } }));
    fail('bağlantı koptu');
    await run;
    expect(toasts).toEqual([['Özel API hatası: bağlantı koptu', 'error']]);
  });

  it('goes on with "Gündem bulunamadı." when the feed fails', async () => {
    chatStore.setState({ messages: [msg(1)] });
    commands.fetchTurkeyTrends.mockRejectedValue('RSS bağlantı hatası: timeout');
    commands.callOllamaGenerate.mockResolvedValue(ollamaGenerate('{}'));
    await s().runAiAnalysis();
    expect(s().aiAnalyses[0].newsData).toBe('Gündem bulunamadı.');
    expect(commands.callOllamaGenerate.mock.calls[0][0].prompt).toContain('İnternet Gündemi (Haberler):\nGündem bulunamadı.\n');
    expect(errors.some((e) => e[0] === 'Trend çekme hatası:')).toBe(true);
  });

  it('warns about an empty chat when manual, stays silent when automatic', async () => {
    await s().runAiAnalysis(null);
    await s().runAiAnalysis('', null);
    expect(toasts).toEqual([
      ['Analiz edilecek mesaj yok.', 'warning'],
      ['Analiz edilecek mesaj yok.', 'warning'],
    ]);
    await s().runAiAnalysis(null, null, { otomatik: true });
    expect(toasts).toHaveLength(2);
    expect(commands.fetchTurkeyTrends).not.toHaveBeenCalled();
  });

  it('an automatic run shows no toast, neither success nor failure', async () => {
    chatStore.setState({ messages: [msg(1)] });
    commands.callOllamaGenerate.mockResolvedValueOnce(ollamaGenerate('{}')).mockRejectedValueOnce('x');
    await s().runAiAnalysis(null, null, { otomatik: true });
    await s().runAiAnalysis(null, null, { otomatik: true });
    expect(s().aiAnalyses).toHaveLength(1);
    expect(toasts).toEqual([]);
  });

  it('drops a call while one runs, and keeps the newest 50', async () => {
    chatStore.setState({ messages: [msg(1)] });
    let answer!: (v: string) => void;
    commands.callOllamaGenerate.mockReturnValueOnce(new Promise((r) => (answer = r)));
    const first = s().runAiAnalysis();
    expect(s().isAnalyzing).toBe(true);
    await s().runAiAnalysis(null, null, { otomatik: true });
    await s().runAiAnalysis('elle');
    expect(commands.fetchTurkeyTrends).toHaveBeenCalledTimes(1);
    answer(ollamaGenerate('{}'));
    await first;
    expect(s().isAnalyzing).toBe(false);

    const old = Array.from({ length: 50 }, (_, i) => ({ id: i, timestamp: i, customQuery: null, newsData: '', questions: [], topics: [], technicalIssues: [] }));
    chatStore.setState({ aiAnalyses: old });
    commands.callOllamaGenerate.mockResolvedValue(ollamaGenerate('{"topics":["yeni"]}'));
    await s().runAiAnalysis();
    expect(s().aiAnalyses).toHaveLength(50);
    expect(s().aiAnalyses[0].topics).toEqual(['yeni']);
    expect(s().aiAnalyses[49].id).toBe(48);
  });

  it.each([
    { name: 'the feed', stall: 'fetchTurkeyTrends', after: HABER_BEKLEME_MS, stored: 1 },
    { name: 'the model', stall: 'callOllamaGenerate', after: HABER_BEKLEME_MS + MODEL_BEKLEME_MS, stored: 0 },
  ] as const)('a stalled call to $name still ends the analysis', async ({ stall, after, stored }) => {
    vi.useFakeTimers();
    chatStore.setState({ messages: [msg(1)] });
    commands.callOllamaGenerate.mockResolvedValue(ollamaGenerate('{}'));
    commands[stall].mockReturnValue(new Promise(() => {}));
    const run = s().runAiAnalysis();
    await vi.advanceTimersByTimeAsync(after);
    await run;
    expect(s().isAnalyzing).toBe(false);
    expect(s().aiAnalyses).toHaveLength(stored);
    if (stored) expect(s().aiAnalyses[0].newsData).toBe('Gündem bulunamadı.');
    else expect(toasts).toEqual([['Ollama bağlantı hatası. Yerel Ollama (llama3) çalışıyor mu?', 'error']]);
  });
});
