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
import { defaultSettings } from '../../shell/settings';
import { konulariAyikla, haberSatirlari } from './prompts';

const ANALYSIS_ID = 1767225600123;
const TOPIC = { title: 'Deprem uyarısı', desc: 'Kandilli açıkladı' };
const KEY = `${ANALYSIS_ID}_Deprem uyarısı`;
const ollamaChat = (content: unknown) => JSON.stringify({ model: 'llama3', message: { role: 'assistant', content }, done: true });
const sent = (i = 0) => commands.callOllama.mock.calls[i][0];
const s = () => chatStore.getState();
let errors: unknown[][];

function analysis(customQuery: string | null) {
  return { id: ANALYSIS_ID, timestamp: ANALYSIS_ID, customQuery, newsData: '', questions: [], topics: [], technicalIssues: [] };
}

beforeEach(async () => {
  for (const f of Object.values(commands)) f.mockReset();
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...a) => void errors.push(a));
  await i18n.changeLanguage('tr');
  chatStore.setState({
    settings: { ...defaultSettings },
    aiAnalyses: [analysis(null)],
    topicChats: {},
    customResearchChats: {},
  });
});
afterEach(() => vi.restoreAllMocks());

describe('news lines', () => {
  const TEN = Array.from({ length: 10 }, (_, i) => `Başlık ${i}:::Detay ${i}`).join('\n');
  it.each([
    { answer: TEN, kind: 'konu', out: 'Ek Haber Başlığı: Başlık 0\nEk Detay: Detay 0\n\nEk Haber Başlığı: Başlık 1\nEk Detay: Detay 1\n\nEk Haber Başlığı: Başlık 2\nEk Detay: Detay 2' },
    { answer: 'Satır ayraçsız', kind: 'arastirma', out: 'Başlık: Satır ayraçsız\nDetay: ' },
    { answer: 'Kayıp çocuk bulunamadı:::Arama sürüyor', kind: 'konu', out: '' },
    { answer: 'Şu an öne çıkan özel bir trend bulunamadı.:::Lütfen daha sonra tekrar deneyin.', kind: 'arastirma', out: 'İnternette bu konu hakkında taze bir haber özeti bulunamadı.' },
    { answer: '', kind: 'arastirma', out: 'İnternette bu konu hakkında taze bir haber özeti bulunamadı.' },
    { answer: 42, kind: 'konu', out: '' },
  ] as const)('$kind: $answer', ({ answer, kind, out }) => {
    expect(haberSatirlari(answer, kind)).toBe(out);
  });
});

describe('topics of an analysis', () => {
  it('parses titles and descriptions from real feed lines', () => {
    const newsData = [
      'Merkez Bankası faizi sabit tuttu - Hürriyet:::Merkez Bankası faizi sabit tuttu  Hürriyet',
      'Kısa',
      '   ab    ',
      'Başlık (https://ornek.com/a) sonu:::<a href="x">Detay</a> metni <b',
      'Gündem bulunamadı.',
      'Bir:::iki:::üç',
    ].join('\n');
    expect(konulariAyikla(newsData)).toEqual([
      { title: 'Merkez Bankası faizi sabit tuttu - Hürriyet', desc: 'Merkez Bankası faizi sabit tuttu  Hürriyet' },
      { title: 'Başlık  sonu', desc: 'Detay metni' },
      { title: 'Gündem bulunamadı.', desc: '' },
      { title: 'Bir', desc: 'iki' },
    ]);
    expect(konulariAyikla(undefined)).toEqual([]);
    expect(konulariAyikla({ a: 1 })).toEqual([]);
  });
});

describe('topic chats', () => {
  const T1 = (ek: string, ozel: string) =>
    [
      'Yayıncı şu an yayında ve chat ile aşağıdaki haber hakkında konuşmak istiyor:',
      'Ana Haber Başlığı: "Deprem uyarısı"',
      'Kısa Açıklama: "Kandilli açıkladı"',
      '',
      'Senin için interneti tarayıp bu haberle ilgili şu EKSTRA DETAYLARI bulduk (bu detayları harmanlayarak bilgi ver):',
      ek,
      ozel,
      '',
      'GÖREVİN: ',
      '1. ÖNCE, bu haber hakkında elinden geldiğince detaylı ve doyurucu bir bilgi ver. İnternetten çektiğimiz ekstra detayları kullanarak konuyu derinleştir. Kendi zekanı da kullan.',
      '2. ANALİZ: Gerçeklere ve mantığa dayanarak akıl yürüt ve kısa bir durum değerlendirmesi yap.',
      '3. EN SONDA, yayıncıya bu konuyu chate nasıl sunması gerektiğine dair doğrudan 1-2 maddelik ÇOK KISA, NET ve CANLI bir "Yayın Taktiği" ver.',
      '',
      'KESİN KURALLAR:',
      '1. SADECE TÜRKÇE YAZ. İngilizce yazarsan sistem çöker.',
      '2. Robotik girişler ("Görevin..." vb.) yapma, doğrudan muhabbete girer gibi anlatmaya başla.',
    ].join('\n');
  const SYSTEM = 'Sen Twitch/Kick yayıncılarına Türkçe bilgi ve taktik veren zeki, araştırmacı bir asistansın. ASLA İNGİLİZCE KONUŞMA. Sadece Türkçe.';

  it.each([
    {
      name: 'with news lines and a query',
      customQuery: 'deprem',
      feed: () => commands.fetchTurkeyTrends.mockResolvedValue('AFAD açıklama:::Artçı yok'),
      prompt: T1(
        'Ek Haber Başlığı: AFAD açıklama\nEk Detay: Artçı yok',
        '\n\nÖZEL İSTEK: Yayıncı şu an özellikle "deprem" konusu hakkında analiz ve tavsiye istiyor. Çekilen haberleri bu konuya odaklanarak değerlendir.',
      ),
    },
    {
      name: 'without news and without a query',
      customQuery: null,
      feed: () => commands.fetchTurkeyTrends.mockRejectedValue('RSS bağlantı hatası: x'),
      prompt: T1('', ''),
    },
  ])('starts $name', async ({ customQuery, feed, prompt }) => {
    chatStore.setState({ aiAnalyses: [analysis(customQuery)] });
    feed();
    commands.callOllama.mockResolvedValue(ollamaChat('  İlk cevap \n'));
    const run = s().generateTopicStrategy(ANALYSIS_ID, TOPIC);
    expect(s().topicChats[KEY]).toEqual({ isGenerating: true });
    await run;
    expect(commands.fetchTurkeyTrends.mock.calls).toEqual([['Deprem uyarısı', null]]);
    expect(sent().messages).toEqual([
      { role: 'system', content: SYSTEM },
      { role: 'user', content: prompt },
    ]);
    expect(s().topicChats[KEY]).toMatchObject({ chatHistory: [{ role: 'assistant', content: 'İlk cevap' }], isGenerating: false });
  });

  it('an empty first answer and a failed start', async () => {
    commands.fetchTurkeyTrends.mockResolvedValue('');
    commands.callOllama.mockResolvedValueOnce(ollamaChat('   '));
    await s().generateTopicStrategy(ANALYSIS_ID, TOPIC);
    expect(s().topicChats[KEY].chatHistory).toEqual([{ role: 'assistant', content: 'Detaylı analiz oluşturulamadı.' }]);

    commands.callOllama.mockRejectedValueOnce('Ollama bağlantı hatası: refused');
    await s().generateTopicStrategy(ANALYSIS_ID, { title: 'Başka', desc: '' });
    expect(s().topicChats[`${ANALYSIS_ID}_Başka`]).toMatchObject({ chatHistory: [], isGenerating: false });
    expect(errors.some((e) => e[0] === 'Konu analiz hatası:')).toBe(true);

    await s().generateTopicStrategy(999, TOPIC);
    expect(Object.keys(s().topicChats)).toHaveLength(2);
  });

  it('follow-ups send the history with the suffix on the last user message only', async () => {
    chatStore.setState({ topicChats: { [KEY]: { chatHistory: [{ role: 'assistant', content: 'İlk' }], isGenerating: false } } });
    commands.callOllama.mockResolvedValueOnce(ollamaChat(' Cevap 1 ')).mockResolvedValueOnce(ollamaChat('  '));
    await s().sendTopicChatMessage(ANALYSIS_ID, TOPIC, 'Soru 1 ');
    const run = s().sendTopicChatMessage(ANALYSIS_ID, TOPIC, 'Soru 2');
    expect(s().topicChats[KEY].isGenerating).toBe(true);
    await run;
    const suffix = '\n\n(DİKKAT: YANITINI KESİNLİKLE TÜRKÇE OLARAK VER! İNGİLİZCE YAZMAN YASAKTIR. EĞER BİLGİ YETERSİZSE ASLA UYDURMA.)';
    const system = [
      'Sen Twitch/Kick yayıncılarına taktik veren dürüst bir asistansın. Konu: "Deprem uyarısı". Detay: "Kandilli açıkladı".',
      '',
      'KURALLAR:',
      '1. ASLA İNGİLİZCE YAZMA. Yanıtların %100 Türkçe olmalı.',
      '2. BİLMEDİĞİNİ UYDURMA (Halüsinasyon YASAK). Sadece sana verilen "Detay" kısmındaki bilgileri kullan. Eğer kullanıcının sorduğu detaylar bu metinde yoksa, doğrudan "Maalesef elimdeki kısa haber özetinde bu detaylar (kimler olduğu, ne zaman kurulduğu vb.) yazmıyor. Sadece başlık bilgisine sahibim." diyerek dürüstçe cevap ver. Asla yalan bilgi üretme.',
    ].join('\n');
    expect(sent(1).messages).toEqual([
      { role: 'system', content: system },
      { role: 'assistant', content: 'İlk' },
      { role: 'user', content: 'Soru 1 ' },
      { role: 'assistant', content: 'Cevap 1' },
      { role: 'user', content: 'Soru 2' + suffix },
    ]);
    // A reply of only blanks is kept as an empty answer; stored questions carry no suffix.
    expect(s().topicChats[KEY]).toEqual({
      chatHistory: [
        { role: 'assistant', content: 'İlk' },
        { role: 'user', content: 'Soru 1 ' },
        { role: 'assistant', content: 'Cevap 1' },
        { role: 'user', content: 'Soru 2' },
        { role: 'assistant', content: '' },
      ],
      isGenerating: false,
    });
  });

  it('a failed follow-up keeps the question; an absent chat is not created', async () => {
    chatStore.setState({ topicChats: { [KEY]: { chatHistory: [], isGenerating: false } } });
    commands.callOllama.mockRejectedValueOnce('koptu').mockResolvedValueOnce(JSON.stringify({ done: true }));
    await s().sendTopicChatMessage(ANALYSIS_ID, TOPIC, 'Soru');
    expect(s().topicChats[KEY]).toEqual({ chatHistory: [{ role: 'user', content: 'Soru' }], isGenerating: false });
    expect(errors.some((e) => e[0] === 'Chat hatası:')).toBe(true);
    await s().sendTopicChatMessage(ANALYSIS_ID, TOPIC, 'Yine');
    expect(s().topicChats[KEY].chatHistory).toHaveLength(2);

    await s().sendTopicChatMessage(ANALYSIS_ID, { title: 'constructor', desc: '' }, 'x');
    expect(commands.callOllama).toHaveBeenCalledTimes(2);
    expect(Object.hasOwn(s().topicChats, `${ANALYSIS_ID}_constructor`)).toBe(false);
  });
});

describe('research chats', () => {
  const T3 = (q: string, ctx: string, dil: string) =>
    [
      `Yayıncı şu an yayında ve "${q}" konusunu araştırıyor. İnternetteki son arama sonuçları aşağıdadır:`,
      ctx,
      '',
      'GÖREVİN: ',
      `1. ÖNCE, yayıncının sorduğu konu hakkında bilgi ver. DİKKAT: Eğer sana verdiğim arama sonuçları kullanıcının sorduğu "${q}" konusuyla ALAKASIZ ise, o arama sonuçlarını TAMAMEN GÖRMEZDEN GEL ve hiçbir şekilde onlardan bahsetme! Sadece kendi yapay zeka bilgini kullanarak doğru cevabı ver.`,
      '2. ANALİZ VE GELECEK ÖNGÖRÜSÜ: Eğer konunun gidişatı ile ilgili bir analiz gerekiyorsa (oyun çıkış tarihi vb.), gerçek verilere ve mantığa dayanarak akıl yürüt.',
      '3. EN SONDA, yayıncının bu konuyu yayında chat ile nasıl tartışabileceğine dair 1-2 maddelik kısa bir "Yayın Taktiği" ver.',
      '',
      'KESİN KURALLAR:',
      `1. SADECE ${dil} YAZ. BAŞKA DİLDE YAZARSAN SİSTEM ÇÖKER. (ONLY WRITE IN ${dil}).`,
      '2. Robotik girişleri bırak, doğrudan konuya gir.',
    ].join('\n');
  const SYS = (dil: string) =>
    `Sen Twitch/Kick yayıncılarına bilgi ve taktik veren zeki, analitik düşünen bir asistansın. Gelecek öngörülerini gerçeklere dayandırırsın. ASLA BAŞKA BİR DİL KONUŞMA. Sadece ${dil} yaz. (ONLY RESPOND IN ${dil})`;

  it('starts in the UI language and follows up in Turkish (Spanish UI, custom provider)', async () => {
    await i18n.changeLanguage('es');
    chatStore.setState({ settings: { ...defaultSettings, aiApiProvider: 'custom', aiCustomEndpoint: 'https://ai.example/v1' } });
    commands.fetchTurkeyTrends.mockResolvedValue('GTA 6 ertelendi:::Rockstar açıkladı\nİkinci:::iki');
    commands.callCustomAi.mockResolvedValueOnce(JSON.stringify({ choices: [{ message: { content: 'Respuesta' } }] }));
    const run = s().startCustomResearch('GTA 6');
    expect(s().customResearchChats['GTA 6']).toEqual({ isGenerating: true, chatHistory: [], context: '' });
    await run;
    const ctx = 'Başlık: GTA 6 ertelendi\nDetay: Rockstar açıkladı\n\nBaşlık: İkinci\nDetay: iki';
    expect(commands.fetchTurkeyTrends.mock.calls).toEqual([['GTA 6', null]]);
    expect(commands.callCustomAi.mock.calls[0][0].payload.messages).toEqual([
      { role: 'system', content: SYS('ESPAÑOL') },
      { role: 'user', content: T3('GTA 6', ctx, 'ESPAÑOL') },
    ]);
    expect(s().customResearchChats['GTA 6']).toMatchObject({ chatHistory: [{ role: 'assistant', content: 'Respuesta' }], isGenerating: false, context: ctx });

    // The follow-up goes to the provider of the moment.
    chatStore.setState({ settings: { ...defaultSettings, aiApiProvider: 'local' } });
    commands.callOllama.mockResolvedValueOnce(ollamaChat('Yanıt'));
    await s().sendCustomResearchMessage('GTA 6', 'Ne zaman?');
    expect(sent().messages).toEqual([
      {
        role: 'system',
        content: [
          `Sen Türkçe konuşan, analitik zekası yüksek ve öngörülü bir yayın asistanısın. Araştırılan Konu: "GTA 6". Konu bağlamı: "${ctx}".`,
          '',
          'KURALLAR:',
          '1. ASLA İNGİLİZCE YAZMA.',
          '2. Gelecek analizi veya tahmin istenirse, sadece eldeki gerçek bilgilere ve mantığa dayanarak akıl yürüt. Hayal ürünü fanteziler kurma.',
        ].join('\n'),
      },
      { role: 'assistant', content: 'Respuesta' },
      {
        role: 'user',
        content:
          'Ne zaman?\n\n(DİKKAT: YANITINI KESİNLİKLE TÜRKÇE OLARAK VER! İNGİLİZCE YAZMAN YASAKTIR. GELECEK ANALİZİ YAPIYORSAN GERÇEK VERİLERE VE MANTIĞA DAYANARAK AKIL YÜRÜT.)',
      },
    ]);
    expect(s().customResearchChats['GTA 6'].chatHistory).toHaveLength(3);
  });

  it('a failed start keeps the context and an empty conversation', async () => {
    commands.fetchTurkeyTrends.mockResolvedValue('Şu an öne çıkan özel bir trend bulunamadı.:::Lütfen daha sonra tekrar deneyin.');
    commands.callOllama.mockRejectedValue('Ollama bağlantı hatası: refused');
    await s().startCustomResearch('x');
    expect(sent().messages[1].content).toBe(T3('x', 'İnternette bu konu hakkında taze bir haber özeti bulunamadı.', 'TÜRKÇE'));
    expect(s().customResearchChats.x).toMatchObject({
      chatHistory: [],
      isGenerating: false,
      context: 'İnternette bu konu hakkında taze bir haber özeti bulunamadı.',
    });
    expect(errors.some((e) => e[0] === 'Araştırma hatası:')).toBe(true);
  });
});
