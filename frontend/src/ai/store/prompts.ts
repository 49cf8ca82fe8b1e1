// The texts the assistant sends to the model and the pure readers of what comes
// back: the analysis prompt and its reply, the topic and research prompts, the
// news lines that feed them and the topics of an analysis's news text. The
// prompts are fixed Turkish texts; the model is told the answer language by a
// word in capitals.

/** The answer language of a prompt, chosen by the interface language. */
export interface DilSecimi {
  /** The language word written into the prompt in capitals. */
  dil: string;
  /** Example text for "no technical issues". */
  sorunYok: string;
  /** Example text for "no news on the agenda". */
  gundemYok: string;
}

const ISPANYOLCA_ORNEKLER = {
  sorunYok: 'Sin problemas',
  gundemYok: 'No hay noticias destacadas en la agenda en este momento.',
};

/**
 * Four language words but three pairs of examples: Italian prompts carry the
 * Spanish examples (there are no Italian ones).
 */
export function dilSecimi(lang: string | undefined): DilSecimi {
  switch (lang) {
    case 'tr':
      return { dil: 'TÜRKÇE', sorunYok: 'Sorun yok', gundemYok: 'Şu an gündemde öne çıkan bir haber yok.' };
    case 'en':
      return { dil: 'ENGLISH', sorunYok: 'No issues', gundemYok: 'There is no prominent news on the agenda right now.' };
    case 'es':
      return { dil: 'ESPAÑOL', ...ISPANYOLCA_ORNEKLER };
    default:
      return { dil: 'ITALIANO', ...ISPANYOLCA_ORNEKLER };
  }
}

/** A chat line as the analysis reads it. */
export interface AnalizSatiri {
  displayName?: unknown;
  username?: unknown;
  content?: unknown;
}

export const ANALIZ_MESAJ_SINIRI = 100;

/** The last 100 chat lines, oldest first: "name: content", one per line. */
export function chatMetni(messages: readonly AnalizSatiri[]): string {
  return messages
    .slice(-ANALIZ_MESAJ_SINIRI)
    .map((m) => `${metin(m.displayName) || metin(m.username)}: ${metin(m.content)}`)
    .join('\n');
}

const metin = (v: unknown) => (v === undefined || v === null ? '' : String(v));

export interface AnalizPromptGirdisi {
  dil: DilSecimi;
  /** The streamer's query; null writes the four letters null. */
  sorgu: string | null;
  haberler: string;
  chat: string;
}

export function analizPromptu({ dil, sorgu, haberler, chat }: AnalizPromptGirdisi): string {
  return [
    'Aşağıda bir yayıncının canlı chat kayıtları ve anlık internet gündemi (RSS haberleri) bulunmaktadır. Sen profesyonel bir yayın asistanısın.',
    '',
    `GÖREVİN: Chat mesajlarını ve İnternet Gündemini analiz edip aşağıdaki 4 kategoride tam ve eksiksiz bir JSON formatında özet çıkarmaktır. BÜTÜN CEVAPLARINI ${dil.dil} DİLİNDE VERECEKSİN. (ALL JSON VALUES MUST BE WRITTEN IN ${dil.dil})`,
    '',
    'KURALLAR:',
    '1. questions: SADECE "Chat Mesajları" bölümündeki izleyici mesajlarına bakarak yayıncıya sorulan gerçek soruları listele. Gerçek bir izleyici sorusu yoksa boş bırak: []',
    '2. topics: "Chat Mesajları" kısmında chat şu an ağırlıklı olarak ne konuşuyor? Sadece en çok konuşulan 1 veya 2 konuyu çok kısa (1-2 kelime) yaz.',
    `3. technical_issues: Eğer "Chat Mesajları" kısmında yayında "kasıyor", "dondu" gibi net bir şikayet varsa yaz. Yoksa sadece ["${dil.sorunYok}"] yaz.`,
    '4. "news_summary" ALANI: ',
    `- EĞER kullanıcının özel bir sorusu veya araması varsa ("${sorgu === null ? 'null' : sorgu}"): BU ALANA SADECE O SORUNUN DOĞRUDAN CEVABINI YAZ (Örn: "news_summary": "Türkiye bayrağının renkleri kırmızı ve beyazdır."). Verilen haberler soruyla alakasızsa onları tamamen yok say.`,
    `- EĞER özel arama yoksa: İnternet Gündemi'ni özetle. Gündem yoksa "${dil.gundemYok}" yaz.`,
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
    `  "technical_issues": ["${dil.sorunYok}"],`,
    '  "news_summary": "Buraya internet gündeminin özeti veya sorulan sorunun doğrudan cevabı gelecek..."',
    '}',
  ].join('\n');
}

/** The parsed analysis reply: the three lists as the model gave them, and the summary when it gave one. */
export interface AnalizCevabi {
  questions: unknown;
  topics: unknown;
  technical_issues: unknown;
  news_summary?: unknown;
  [key: string]: unknown;
}

const duzNesne = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * Reads the model's analysis reply. A reply that is not JSON as a whole (prose
 * around it, a code fence) is tried once more from its first "{" to its last
 * "}"; when that fails too the three lists stay empty.
 */
export function analizCevabiniOku(reply: unknown): AnalizCevabi {
  const sonuc: AnalizCevabi = { questions: [], topics: [], technical_issues: [] };
  const uygula = (v: unknown) => {
    // Own keys only: a "__proto__" key of the reply stays a plain key.
    if (duzNesne(v)) for (const k of Object.keys(v)) Object.defineProperty(sonuc, k, { value: v[k], enumerable: true, writable: true, configurable: true });
  };
  if (typeof reply !== 'string') {
    uygula(reply);
    return sonuc;
  }
  try {
    uygula(JSON.parse(reply));
  } catch (e) {
    console.error('JSON Parse error:', e, reply);
    const bas = reply.indexOf('{');
    const son = reply.lastIndexOf('}');
    if (bas !== -1 && son > bas) {
      try {
        uygula(JSON.parse(reply.slice(bas, son + 1)));
      } catch {
        /* start values */
      }
    }
  }
  return sonuc;
}

/** A list field of the reply: missing, null, false or empty text gives an empty list; anything else as it came. */
export const listeAlani = (v: unknown): unknown => v || [];

// ---- news lines of the topic and research chats ----------------------------------

export type HaberTuru = 'konu' | 'arastirma';

export const ARASTIRMA_HABER_YOK = 'İnternette bu konu hakkında taze bir haber özeti bulunamadı.';

/**
 * The first three lines of a feed answer, formatted for the kind of chat. An
 * answer that says "bulunamadı" anywhere, or an empty one, has no news lines.
 */
export function haberSatirlari(cevap: unknown, tur: HaberTuru): string {
  const bos = tur === 'konu' ? '' : ARASTIRMA_HABER_YOK;
  if (typeof cevap !== 'string' || cevap === '' || cevap.includes('bulunamadı')) return bos;
  return cevap
    .split('\n')
    .slice(0, 3)
    .map((satir) => {
      const i = satir.indexOf(':::');
      const baslik = i === -1 ? satir : satir.slice(0, i);
      const detay = i === -1 ? '' : satir.slice(i + 3);
      return tur === 'konu'
        ? `Ek Haber Başlığı: ${baslik}\nEk Detay: ${detay}`
        : `Başlık: ${baslik}\nDetay: ${detay}`;
    })
    .join('\n\n');
}

// ---- topic chats ---------------------------------------------------------------

/** One news item of an analysis. */
export interface Konu {
  title: string;
  desc: string;
}

export const KONU_SISTEM_MESAJI =
  'Sen Twitch/Kick yayıncılarına Türkçe bilgi ve taktik veren zeki, araştırmacı bir asistansın. ASLA İNGİLİZCE KONUŞMA. Sadece Türkçe.';

export const KONU_TAKIP_EKI =
  '\n\n(DİKKAT: YANITINI KESİNLİKLE TÜRKÇE OLARAK VER! İNGİLİZCE YAZMAN YASAKTIR. EĞER BİLGİ YETERSİZSE ASLA UYDURMA.)';

export const ARASTIRMA_TAKIP_EKI =
  '\n\n(DİKKAT: YANITINI KESİNLİKLE TÜRKÇE OLARAK VER! İNGİLİZCE YAZMAN YASAKTIR. GELECEK ANALİZİ YAPIYORSAN GERÇEK VERİLERE VE MANTIĞA DAYANARAK AKIL YÜRÜT.)';

/** The block that points the topic start at the streamer's own query, or empty. */
export function ozelIstekBlogu(customQuery: unknown): string {
  if (typeof customQuery !== 'string' || customQuery === '') return '';
  return `\n\nÖZEL İSTEK: Yayıncı şu an özellikle "${customQuery}" konusu hakkında analiz ve tavsiye istiyor. Çekilen haberleri bu konuya odaklanarak değerlendir.`;
}

export function konuPromptu(konu: Konu, ekHaberler: string, ozelIstek: string): string {
  return [
    'Yayıncı şu an yayında ve chat ile aşağıdaki haber hakkında konuşmak istiyor:',
    `Ana Haber Başlığı: "${konu.title}"`,
    `Kısa Açıklama: "${konu.desc}"`,
    '',
    'Senin için interneti tarayıp bu haberle ilgili şu EKSTRA DETAYLARI bulduk (bu detayları harmanlayarak bilgi ver):',
    ekHaberler,
    ozelIstek,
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
}

export function konuTakipSistemi(konu: Konu): string {
  return [
    `Sen Twitch/Kick yayıncılarına taktik veren dürüst bir asistansın. Konu: "${konu.title}". Detay: "${konu.desc}".`,
    '',
    'KURALLAR:',
    '1. ASLA İNGİLİZCE YAZMA. Yanıtların %100 Türkçe olmalı.',
    '2. BİLMEDİĞİNİ UYDURMA (Halüsinasyon YASAK). Sadece sana verilen "Detay" kısmındaki bilgileri kullan. Eğer kullanıcının sorduğu detaylar bu metinde yoksa, doğrudan "Maalesef elimdeki kısa haber özetinde bu detaylar (kimler olduğu, ne zaman kurulduğu vb.) yazmıyor. Sadece başlık bilgisine sahibim." diyerek dürüstçe cevap ver. Asla yalan bilgi üretme.',
  ].join('\n');
}

// ---- research chats ------------------------------------------------------------

export function arastirmaSistemi(dil: string): string {
  return `Sen Twitch/Kick yayıncılarına bilgi ve taktik veren zeki, analitik düşünen bir asistansın. Gelecek öngörülerini gerçeklere dayandırırsın. ASLA BAŞKA BİR DİL KONUŞMA. Sadece ${dil} yaz. (ONLY RESPOND IN ${dil})`;
}

export function arastirmaPromptu(sorgu: string, baglam: string, dil: string): string {
  return [
    `Yayıncı şu an yayında ve "${sorgu}" konusunu araştırıyor. İnternetteki son arama sonuçları aşağıdadır:`,
    baglam,
    '',
    'GÖREVİN: ',
    `1. ÖNCE, yayıncının sorduğu konu hakkında bilgi ver. DİKKAT: Eğer sana verdiğim arama sonuçları kullanıcının sorduğu "${sorgu}" konusuyla ALAKASIZ ise, o arama sonuçlarını TAMAMEN GÖRMEZDEN GEL ve hiçbir şekilde onlardan bahsetme! Sadece kendi yapay zeka bilgini kullanarak doğru cevabı ver.`,
    '2. ANALİZ VE GELECEK ÖNGÖRÜSÜ: Eğer konunun gidişatı ile ilgili bir analiz gerekiyorsa (oyun çıkış tarihi vb.), gerçek verilere ve mantığa dayanarak akıl yürüt.',
    '3. EN SONDA, yayıncının bu konuyu yayında chat ile nasıl tartışabileceğine dair 1-2 maddelik kısa bir "Yayın Taktiği" ver.',
    '',
    'KESİN KURALLAR:',
    `1. SADECE ${dil} YAZ. BAŞKA DİLDE YAZARSAN SİSTEM ÇÖKER. (ONLY WRITE IN ${dil}).`,
    '2. Robotik girişleri bırak, doğrudan konuya gir.',
  ].join('\n');
}

export function arastirmaTakipSistemi(sorgu: string, baglam: string): string {
  return [
    `Sen Türkçe konuşan, analitik zekası yüksek ve öngörülü bir yayın asistanısın. Araştırılan Konu: "${sorgu}". Konu bağlamı: "${baglam}".`,
    '',
    'KURALLAR:',
    '1. ASLA İNGİLİZCE YAZMA.',
    '2. Gelecek analizi veya tahmin istenirse, sadece eldeki gerçek bilgilere ve mantığa dayanarak akıl yürüt. Hayal ürünü fanteziler kurma.',
  ].join('\n');
}

// ---- topics of an analysis -----------------------------------------------------

/** Removes every "<…>" (to the end when no ">" follows). */
function etiketsiz(s: string): string {
  let out = '';
  let i = 0;
  for (;;) {
    const lt = s.indexOf('<', i);
    if (lt === -1) return out + s.slice(i);
    out += s.slice(i, lt);
    const gt = s.indexOf('>', lt + 1);
    if (gt === -1) return out;
    i = gt + 1;
  }
}

/** The title without a trailing "(http…)" stretch: from the first "(http" to the last ")" after it. */
function adressiz(s: string): string {
  const bas = s.indexOf('(http');
  if (bas === -1) return s;
  const son = s.lastIndexOf(')');
  return son > bas ? s.slice(0, bas) + s.slice(son + 1) : s;
}

/** The news items of an analysis's `newsData`: lines longer than five characters, "title:::description". */
export function konulariAyikla(newsData: unknown): Konu[] {
  if (typeof newsData !== 'string') return [];
  return newsData
    .split('\n')
    .filter((satir) => satir.trim().length > 5)
    .map((satir) => {
      const parcalar = satir.split(':::');
      return { title: adressiz(parcalar[0] ?? '').trim(), desc: etiketsiz(parcalar[1] ?? '').trim() };
    });
}
