import { describe, expect, it } from 'vitest';
import type { YayinRaporu } from '../shell/hesapServisi';
import { analistIstemi, cevabiBol, istatistikMetni, ozetGovdesi, ozetIstegi, raporSayisi, raporYok } from './rapor';

// A report as the service sends it for a finished stream.
const tamRapor: YayinRaporu = {
  oturum: { id: 77, devamEdiyor: false, baslangic: '2026-12-15T19:02:00Z', kategori: 'Just Chatting', kanal: 'yayinci', baslik: 'Akşam sohbeti', tepeIzleyici: 412 },
  ozet: { sureDk: 184, mesaj: 5230, sohbetci: 611, ilkKezGelen: 97, geriDonen: 0, dakikaBasiMesaj: 28.4, kismiKayit: true, kacirilanDk: 12, kayitDk: 172 },
  dakikaSerisi: [{ dakika: 0, adet: 3 }, { dakika: 1, adet: 9 }],
  klipAnlari: [{ offset: '00:41:10', mesaj: 88, kat: 4.2 }, { offset: '02:03:55', mesaj: 61, kat: 3 }],
  topChatter: ['a', 'b', 'c', 'd', 'e', 'f'].map((u, i) => ({ username: u, adet: 60 - i })),
  kelimeler: ['kw1', 'kw2', 'kw3', 'kw4', 'kw5', 'kw6', 'kw7', 'kw8', 'kw9', 'kw10', 'kw11'].map((kelime) => ({ kelime, adet: 5 })),
};

describe('istatistikMetni', () => {
  it.each<[string, YayinRaporu, string]>([
    [
      'a full report: every line, first 5 chatters and 10 words',
      tamRapor,
      [
        'Kanal: yayinci',
        'Yayin basligi: Akşam sohbeti',
        'Kategori: Just Chatting',
        'Sure: 184 dakika',
        'Toplam mesaj: 5230',
        'Tekil sohbetci: 611',
        'Ilk kez yazan: 97',
        'Geri donen izleyici: 0',
        'Dakika basina mesaj: 28.4',
        'Tepe izleyici: 412',
        'DIKKAT: yayinin 12 dakikasi kaydedilmedi, rakamlar yalnizca kaydedilen 172 dakikaya ait.',
        "Chat'in patladigi anlar: 00:41:10 (4.2 kat), 02:03:55 (3 kat)",
        'En aktif sohbetciler: a (60), b (59), c (58), d (57), e (56)',
        'En cok gecen kelimeler: kw1, kw2, kw3, kw4, kw5, kw6, kw7, kw8, kw9, kw10',
      ].join('\n'),
    ],
    [
      'an empty report: hyphens, no optional lines, the no-burst line',
      {},
      [
        'Kanal: -',
        'Sure: - dakika',
        'Toplam mesaj: -',
        'Tekil sohbetci: -',
        'Ilk kez yazan: -',
        'Geri donen izleyici: -',
        'Dakika basina mesaj: -',
        "Chat'te belirgin bir sicrama olmadi.",
      ].join('\n'),
    ],
    [
      'missing geriDonen, tepeIzleyici 0, empty name and title, partial record off',
      {
        oturum: { kanal: '', baslik: '', tepeIzleyici: 0 },
        ozet: { sureDk: 0, mesaj: 0, sohbetci: 0, ilkKezGelen: 0, dakikaBasiMesaj: 0, kismiKayit: false },
        klipAnlari: [],
        topChatter: [],
        kelimeler: [],
      },
      [
        'Kanal: -',
        'Sure: 0 dakika',
        'Toplam mesaj: 0',
        'Tekil sohbetci: 0',
        'Ilk kez yazan: 0',
        'Geri donen izleyici: -',
        'Dakika basina mesaj: 0',
        'Tepe izleyici: 0',
        "Chat'te belirgin bir sicrama olmadi.",
      ].join('\n'),
    ],
  ])('%s', (_name, rapor, metin) => {
    expect(istatistikMetni(rapor)).toBe(metin);
  });
});

describe('cevabiBol', () => {
  it.each<[string, string, { ozet: string; oneriler: string }]>([
    ['empty answer', '   \n ', { ozet: '', oneriler: '' }],
    [
      'summary heading, then ÖNERİLER between double stars with a colon',
      '## OZET\nYayin iyi gecti.\n**ÖNERİLER**:\n- Daha erken basla.',
      { ozet: 'Yayin iyi gecti.', oneriler: '- Daha erken basla.' },
    ],
    ['no suggestions heading: the whole trimmed answer', '  Kisa bir ozet.\nIkinci satir.  ', { ozet: 'Kisa bir ozet.\nIkinci satir.', oneriler: '' }],
    ['summary part only its heading line: kept', '## OZET\n## ONERILER\n- bir', { ozet: '## OZET', oneriler: '- bir' }],
    [
      'dotless and lower case words, blanks, "###", text after a second heading dropped',
      '### özet :\n  Metin.  \n ### öneriler \n- a\n- b\n## ONERILER\nfazla',
      { ozet: 'Metin.', oneriler: '- a\n- b' },
    ],
    ['a heading needs a line break before it', '## ONERILER\n- a', { ozet: '## ONERILER\n- a', oneriler: '' }],
    ['a heading must be alone on its line', 'Ozet.\nOneriler sunlar: a\n- b', { ozet: 'Ozet.\nOneriler sunlar: a\n- b', oneriler: '' }],
    ['Windows line breaks', '## ÖZET\r\nA.\r\n## ÖNERİLER\r\nB.', { ozet: 'A.', oneriler: 'B.' }],
  ])('%s', (_name, cevap, beklenen) => {
    expect(cevabiBol(cevap)).toEqual(beklenen);
  });
});

describe('raporSayisi', () => {
  it.each<[unknown, string]>([
    ['12.5', '12,5'],
    [1234, '1.234'],
    [1234567.891, '1.234.567,9'],
    [0, '0'],
    [null, '—'],
    [undefined, '—'],
    ['abc', 'abc'],
    ['', ''],
    [Number.NaN, 'NaN'],
  ])('%j → %j', (v, metin) => {
    expect(raporSayisi(v)).toBe(metin);
  });
});

describe('raporYok: errors meaning no stream is recorded yet', () => {
  it.each<[string, boolean]>([
    ['Henüz kayıtlı yayın yok', true],
    ['Henüz kayıtlı yayın yok (404 Not Found)', true],
    ['Bulunamadı (404)', true],
    ['İstek başarısız (404 Not Found)', true],
    ['İstek başarısız (4040)', false],
    ['İstek başarısız (500 Internal Server Error)', false],
    ['Giriş yapılmamış', false],
  ])('%j → %s', (hata, yok) => {
    expect(raporYok(hata)).toBe(yok);
  });
});

describe('the summary request and its saved body', () => {
  it('is the fixed local request with the figures only', () => {
    expect(ozetIstegi(tamRapor)).toEqual({
      model: 'llama3',
      messages: [
        { role: 'system', content: analistIstemi },
        { role: 'user', content: istatistikMetni(tamRapor) },
      ],
      stream: false,
      options: { temperature: 0.4, top_p: 0.9, num_predict: 900 },
    });
    const satirlar = analistIstemi.split('\n');
    expect(satirlar).toHaveLength(12);
    expect([satirlar[0], satirlar[3], satirlar[6], satirlar[9], satirlar[11]]).toEqual([
      'Sen bir Kick yayincisinin veri analistisin. Sana bir yayinin',
      '',
      '## OZET',
      '## ONERILER',
      'en fazla 6 madde. Her madde verilen bir rakama dayansin.)',
    ]);
  });

  it('copies the six figures that exist, and sends empty suggestions as null', () => {
    const rapor: YayinRaporu = { oturum: { id: 'a/b' }, ozet: { sureDk: 10, mesaj: 5, sohbetci: 2, ilkKezGelen: 1, dakikaBasiMesaj: 0.5, kayitDk: 10 } };
    expect(ozetGovdesi(rapor, { ozet: 'Ozet', oneriler: '' })).toEqual({
      stream_id: 'a/b',
      ozet_md: 'Ozet',
      oneriler_md: null,
      istatistik: { sureDk: 10, mesaj: 5, sohbetci: 2, ilkKezGelen: 1, dakikaBasiMesaj: 0.5 },
      model: 'llama3',
    });
  });
});
