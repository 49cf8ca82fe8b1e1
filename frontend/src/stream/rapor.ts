// The pure pieces of the stream report's local summary: the figures text the
// model gets, the fixed request around it, the split of the model's answer
// into summary and suggestions, and the record stored on the service.
import type { OllamaRequest } from '../shell/commands';
import type { YayinOzetiKaydi, YayinRaporu } from '../shell/hesapServisi';

export const ozetModeli = 'llama3';

export const analistIstemi = [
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

const liste = <T>(v: T[] | null | undefined): T[] => (Array.isArray(v) ? v : []);
const yoksa = (v: unknown): boolean => v === undefined || v === null;
// A figure as it is, unformatted; a missing one as "-".
const deger = (v: unknown): string => (yoksa(v) ? '-' : String(v));
const dolu = (v: unknown): boolean => !yoksa(v) && v !== '';

/** The user message of the summary request: the report's figures, one per line. */
export function istatistikMetni(rapor: YayinRaporu): string {
  const o = rapor.oturum ?? {};
  const z = rapor.ozet ?? {};
  const satirlar = [`Kanal: ${dolu(o.kanal) ? String(o.kanal) : '-'}`];
  if (dolu(o.baslik)) satirlar.push(`Yayin basligi: ${String(o.baslik)}`);
  if (dolu(o.kategori)) satirlar.push(`Kategori: ${String(o.kategori)}`);
  satirlar.push(
    `Sure: ${deger(z.sureDk)} dakika`,
    `Toplam mesaj: ${deger(z.mesaj)}`,
    `Tekil sohbetci: ${deger(z.sohbetci)}`,
    `Ilk kez yazan: ${deger(z.ilkKezGelen)}`,
    `Geri donen izleyici: ${deger(z.geriDonen)}`,
    `Dakika basina mesaj: ${deger(z.dakikaBasiMesaj)}`,
  );
  if (!yoksa(o.tepeIzleyici)) satirlar.push(`Tepe izleyici: ${String(o.tepeIzleyici)}`);
  if (z.kismiKayit === true) {
    satirlar.push(
      `DIKKAT: yayinin ${deger(z.kacirilanDk)} dakikasi kaydedilmedi, rakamlar yalnizca kaydedilen ${deger(z.kayitDk)} dakikaya ait.`,
    );
  }
  const anlar = liste(rapor.klipAnlari);
  satirlar.push(
    anlar.length
      ? `Chat'in patladigi anlar: ${anlar.map((a) => `${deger(a.offset)} (${deger(a.kat)} kat)`).join(', ')}`
      : "Chat'te belirgin bir sicrama olmadi.",
  );
  const sohbetciler = liste(rapor.topChatter);
  if (sohbetciler.length) {
    satirlar.push(`En aktif sohbetciler: ${sohbetciler.slice(0, 5).map((c) => `${deger(c.username)} (${deger(c.adet)})`).join(', ')}`);
  }
  const kelimeler = liste(rapor.kelimeler);
  if (kelimeler.length) satirlar.push(`En cok gecen kelimeler: ${kelimeler.slice(0, 10).map((k) => deger(k.kelime)).join(', ')}`);
  return satirlar.join('\n');
}

/**
 * The fixed request of the local summary. It carries the report's figures
 * only: the model never sees a chat message.
 */
export function ozetIstegi(rapor: YayinRaporu): OllamaRequest {
  return {
    model: ozetModeli,
    messages: [
      { role: 'system', content: analistIstemi },
      { role: 'user', content: istatistikMetni(rapor) },
    ],
    stream: false,
    options: { temperature: 0.4, top_p: 0.9, num_predict: 900 },
  };
}

// A heading line: up to three "#", any stars, the word, any stars, an
// optional colon, blanks anywhere between. The word may be written with or
// without the Turkish dots, in either case.
const baslik = (kelime: string) => `[ \\t]*#{0,3}[ \\t]*\\**[ \\t]*${kelime}[ \\t]*\\**[ \\t]*:?[ \\t]*\\r?\\n`;
const onerilerBasligi = new RegExp(`\\r?\\n${baslik('[ÖOöo][Nn][Ee][Rr][İIiı][Ll][Ee][Rr]')}`);
const ozetBasligi = new RegExp(`^${baslik('[ÖOöo][Zz][Ee][Tt]')}`);

/** Splits the model's answer at its suggestions heading. */
export function cevabiBol(cevap: string): { ozet: string; oneriler: string } {
  const parcalar = cevap.trim().split(onerilerBasligi);
  const ozet = parcalar[0].replace(ozetBasligi, '').trim();
  const oneriler = (parcalar[1] ?? '').trim();
  return { ozet, oneriler };
}

const sayiBicimi = new Intl.NumberFormat('tr-TR', { maximumFractionDigits: 1 });

/** A report figure for display: numbers (and numeric texts) in Turkish form, missing as "—". */
export function raporSayisi(v: unknown): string {
  if (v === undefined || v === null) return '—';
  let n: unknown = v;
  if (typeof v === 'string' && v.trim() !== '') n = Number(v);
  if (typeof n === 'number' && Number.isFinite(n)) return sayiBicimi.format(n);
  return String(v);
}

/** The report's error says that no stream has been recorded yet. */
export function raporYok(hata: string): boolean {
  return hata.includes('kayıtlı yayın yok') || /\(404\b/.test(hata);
}

const istatistikAlanlari = ['sureDk', 'mesaj', 'sohbetci', 'ilkKezGelen', 'geriDonen', 'dakikaBasiMesaj'] as const;

/** Body of POST /api/panel/yayin-ozet. Figures missing from the report are left out. */
export function ozetGovdesi(rapor: YayinRaporu, bolum: { ozet: string; oneriler: string }): YayinOzetiKaydi {
  const z = rapor.ozet ?? {};
  const istatistik: Record<string, unknown> = {};
  for (const k of istatistikAlanlari) if (z[k] !== undefined) istatistik[k] = z[k];
  return {
    stream_id: rapor.oturum?.id,
    ozet_md: bolum.ozet,
    oneriler_md: bolum.oneriler || null,
    istatistik,
    model: ozetModeli,
  };
}
