import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hesapServisi, type YayinRaporu } from '../shell/hesapServisi';
import { istatistikMetni } from './rapor';
import { DakikaCubuklari, RaporKarti, RaporWidget } from './RaporKarti';

const { invoke } = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock('../shell/api', () => ({ invoke }));
vi.mock('../shell/hesapServisi', async (asil) => (await import('../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));

// The back end as the cards see it: the service's calls answer from `yanitlar`
// (a value or a rejection per call), the local server from `ollama`.
type Yanit = { deger: unknown } | { hata: string };
const servisCagrilari = ['rapor', 'yayinOzeti', 'yayinOzetiKaydet'] as const;
type ServisCagrisi = (typeof servisCagrilari)[number];
let yanitlar: Map<ServisCagrisi, Yanit[]>;
let ollamaCalisiyor: boolean;
let ollamaYaniti: Yanit;

function yanitla(cagri: ServisCagrisi, ...sira: Yanit[]) {
  yanitlar.set(cagri, sira);
}

function servis(cagri: ServisCagrisi): Promise<never> {
  const sira = yanitlar.get(cagri);
  if (!sira?.length) return Promise.reject(`no answer for ${cagri}`);
  const y = sira.length > 1 ? sira.shift()! : sira[0];
  return 'hata' in y ? Promise.reject(y.hata) : Promise.resolve(y.deger as never);
}

function arka(cmd: string): Promise<unknown> {
  if (cmd === 'check_ollama_status') return Promise.resolve(ollamaCalisiyor);
  if (cmd === 'call_ollama') return 'hata' in ollamaYaniti ? Promise.reject(ollamaYaniti.hata) : Promise.resolve(ollamaYaniti.deger);
  return Promise.reject(`unexpected ${cmd}`);
}

const cagrilar = (cmd: string) => invoke.mock.calls.filter(([c]) => c === cmd).map(([, a]) => a as Record<string, unknown>);
const kayitlar = () => vi.mocked(hesapServisi.yayinOzetiKaydet).mock.calls.map(([k]) => k);
const bosalt = () => act(async () => {});

const rapor: YayinRaporu = {
  oturum: { id: 'st/7', devamEdiyor: true, baslangic: '2026-12-15T19:02:00Z', kategori: 'Just Chatting', kanal: 'yayinci' },
  ozet: { sureDk: 95, mesaj: 1234, sohbetci: 80, ilkKezGelen: 12, geriDonen: 40, dakikaBasiMesaj: 12.5 },
  dakikaSerisi: [{ dakika: 0, adet: 2 }, { dakika: 1, adet: 8 }, { dakika: 2, adet: 0 }],
  klipAnlari: [{ offset: '00:41:10', mesaj: 1500, kat: 4.25 }],
  topChatter: [{ username: 'ayse', adet: 1200 }],
  kelimeler: [{ kelime: 'gol', adet: 31 }],
};

beforeEach(() => {
  yanitlar = new Map();
  ollamaCalisiyor = true;
  ollamaYaniti = { deger: '{}' };
  invoke.mockReset().mockImplementation(arka);
  for (const c of servisCagrilari) vi.mocked(hesapServisi[c]).mockReset().mockImplementation(() => servis(c));
});
afterEach(cleanup);

describe('RaporKarti', () => {
  it.each([
    ['"kayıtlı yayın yok" without a status', 'Henüz kayıtlı yayın yok'],
    ['a 404 with its reason phrase', 'İstek başarısız (404 Not Found)'],
  ])('shows the empty state for %s', async (_n, hata) => {
    yanitla('rapor', { hata });
    render(<RaporKarti />);
    expect(screen.getByRole('status')).toBeInTheDocument();
    await bosalt();
    expect(screen.getByText('Henüz kayıtlı yayın yok. İlk yayınını açtığında rapor burada oluşur.')).toBeInTheDocument();
    expect(document.querySelector('.ym-hata')).toBeNull();
    expect(cagrilar('call_ollama')).toEqual([]);
  });

  it('shows another error without its status, then the report; a failed refresh keeps it with a warning', async () => {
    yanitla('rapor', { hata: 'Sunucu hatası (500 Internal Server Error)' }, { deger: rapor }, { hata: 'Zaman aşımı (504 Gateway Timeout)' });
    yanitla('yayinOzeti', { deger: { ozet: null } });
    render(<RaporKarti />);
    await bosalt();
    expect(document.querySelector('.ym-hata')).toHaveTextContent(/^Sunucu hatası$/);

    fireEvent.click(screen.getByRole('button', { name: 'Yenile' }));
    await bosalt();
    expect(screen.getByText('Bu yayın — sürüyor')).toBeInTheDocument();
    expect([...document.querySelectorAll('.ym-olcu')].map((e) => e.textContent)).toEqual([
      'Süre95 dk',
      'Mesaj1.234',
      'Sohbetçi80',
      'İlk kez gelen12',
      'Geri dönen40',
      'Mesaj/dk12,5',
    ]);
    expect(document.querySelector('.ym-isaret')).toHaveTextContent('00:41:101.500 mesaj4,3×');
    expect(document.querySelector('.ym-rapor-alt')).toHaveTextContent(/ · Just Chatting · Güncellendi \d\d:\d\d$/);
    expect(screen.getByRole('img')).toHaveAccessibleName('Yayın boyunca mesaj yoğunluğu, tepe 8');

    fireEvent.click(screen.getByRole('button', { name: 'Top sohbetçi ve kelimeler' }));
    expect(document.querySelector('.ym-liste')).toHaveTextContent('ayse1.200');
    expect(document.querySelector('.ym-kelime')).toHaveTextContent('gol 31');

    fireEvent.click(screen.getByRole('button', { name: 'Yenile' }));
    expect(screen.getByRole('button', { name: 'Yenileniyor…' })).toBeDisabled();
    await bosalt();
    expect(screen.getByText('Yenilenemedi: Zaman aşımı — son alınan rapor gösteriliyor.')).toBeInTheDocument();
    expect(screen.getByText('Bu yayın — sürüyor')).toBeInTheDocument();
  });
});

describe('OzetKarti', () => {
  it('sends the figures to the local model, stores the split summary and shows it', async () => {
    yanitla('rapor', { deger: rapor });
    yanitla('yayinOzeti', { deger: { ozet: null } }, {
      deger: { ozet: { ozet_md: 'Iyi bir yayin.\nIkinci satir.', oneriler_md: '- Erken basla', model: 'llama3', olusturuldu: null } },
    });
    yanitla('yayinOzetiKaydet', { deger: { ok: true } });
    ollamaYaniti = { deger: JSON.stringify({ model: 'llama3', message: { role: 'assistant', content: '\n## OZET\nIyi bir yayin.\nIkinci satir.\n\n## ÖNERİLER\n- Erken basla\n' }, done: true }) };
    render(<RaporWidget akis={null} />);
    await bosalt();
    expect(document.querySelector('.ymp-rapor .ym-kart')).not.toBeNull();
    expect(screen.getByText('Bu yayın için henüz özet üretilmedi.')).toBeInTheDocument();
    expect(screen.getByText('Yayın sürüyor — şimdi üretilen özet yalnızca bu ana kadarki veriyi kapsar.')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Özet üret' }));
    expect(screen.getByRole('button', { name: 'Üretiliyor…' })).toBeDisabled();
    await bosalt();

    const [istek] = cagrilar('call_ollama');
    expect(istek.payload).toMatchObject({ model: 'llama3', stream: false, options: { temperature: 0.4, top_p: 0.9, num_predict: 900 } });
    const { messages } = istek.payload as { messages: { role: string; content: string }[] };
    expect(messages[1]).toEqual({ role: 'user', content: istatistikMetni(rapor) });
    expect(hesapServisi.yayinOzeti).toHaveBeenCalledWith('st/7');
    expect(kayitlar()).toEqual([{
      stream_id: 'st/7',
      ozet_md: 'Iyi bir yayin.\nIkinci satir.',
      oneriler_md: '- Erken basla',
      istatistik: { sureDk: 95, mesaj: 1234, sohbetci: 80, ilkKezGelen: 12, geriDonen: 40, dakikaBasiMesaj: 12.5 },
      model: 'llama3',
    }]);
    expect(document.querySelector('.ym-ozet-metin')!.textContent).toBe('Iyi bir yayin.\nIkinci satir.');
    expect(screen.getByText('- Erken basla')).toBeInTheDocument();
    expect(document.querySelector('.ym-ozet-alt')).toHaveTextContent('llama3 · sitedeki panelde de görünür');
    expect(screen.getByRole('button', { name: 'Yeniden üret' })).toBeEnabled();
  });

  it.each<[string, { deger: unknown } | { hata: string }, { deger: unknown } | null, string]>([
    ['an empty model answer', { deger: '{"message":{"role":"assistant","content":"  "}}' }, null, 'Model bos yanit dondu'],
    ['a failed model call, shown without its status', { hata: 'Ollama HTTP hatası: 404 Not Found' }, null, 'Ollama HTTP hatası: 404 Not Found'],
    ['a save the service does not confirm', { deger: '{"message":{"content":"Ozet"}}' }, { deger: { ok: false } }, 'Ozet siteye kaydedilemedi'],
  ])('%s shows one error and stores nothing', async (_n, model, kayit, hata) => {
    yanitla('rapor', { deger: rapor });
    yanitla('yayinOzeti', { deger: { ozet: null } });
    if (kayit) yanitla('yayinOzetiKaydet', kayit);
    ollamaYaniti = model;
    render(<RaporKarti />);
    await bosalt();
    fireEvent.click(screen.getByRole('button', { name: 'Özet üret' }));
    await bosalt();
    expect(document.querySelector('.ym-ozet .ym-hata')).toHaveTextContent(new RegExp(`^${hata}$`));
    expect(kayitlar()).toHaveLength(kayit ? 1 : 0);
    expect(screen.getByRole('button', { name: 'Özet üret' })).toBeEnabled();
  });

  it('disables the button while the local server is down; the next report refresh enables it', async () => {
    ollamaCalisiyor = false;
    yanitla('rapor', { deger: rapor });
    yanitla('yayinOzeti', { deger: { ozet: null } });
    render(<RaporKarti />);
    await bosalt();
    expect(screen.getByRole('button', { name: 'Özet üret' })).toBeDisabled();
    expect(screen.getByText(/^Ollama çalışmıyor\./)).toBeInTheDocument();

    ollamaCalisiyor = true;
    fireEvent.click(screen.getByRole('button', { name: 'Yenile' }));
    await bosalt();
    expect(screen.getByRole('button', { name: 'Özet üret' })).toBeEnabled();
    expect(screen.queryByText(/^Ollama çalışmıyor\./)).toBeNull();
    expect(cagrilar('check_ollama_status')).toHaveLength(2);
  });
});

describe('DakikaCubuklari', () => {
  const seri = (n: number) => Array.from({ length: n }, (_, i) => ({ dakika: i, adet: i % 3 }));
  it.each([
    [120, /^calc\(0\.8333\d*% - 1px\)$/],
    [121, /^calc\(0\.8264\d*%\)$/],
  ])('%i bars: width %s (the 1 px gap only up to 120)', (n, genislik) => {
    const { container } = render(<DakikaCubuklari seri={seri(n)} />);
    const cubuklar = container.querySelectorAll<HTMLElement>('.ym-nabiz-cubuk');
    expect(cubuklar).toHaveLength(n);
    expect(cubuklar[1].style.width).toMatch(genislik);
    expect(cubuklar[n - 1].style.left).toMatch(/^99\.1\d*%$/);
    expect(cubuklar[2].style.height).toBe('100%');
    expect(cubuklar[0].style.height).toBe('1%');
    expect(cubuklar[1].title).toBe('1 mesaj');
  });

  // The chart's cap and the lists' caps each on a report of their own: the
  // week of bars is most of the cost, and drawn once, not again when the
  // lists open.
  const cok = <T,>(n: number, f: (k: number) => T) => Array.from({ length: n }, (_, k) => f(k));

  it('draws a week of minutes at most', async () => {
    yanitla('rapor', { deger: { ...rapor, dakikaSerisi: cok(10_081, (k) => ({ dakika: k, adet: 1 })) } });
    yanitla('yayinOzeti', { deger: { ozet: null } });
    render(<RaporKarti />);
    await bosalt();
    expect(document.getElementsByClassName('ym-nabiz-cubuk')).toHaveLength(7 * 24 * 60);
  });

  it('draws 200 rows of each list', async () => {
    yanitla('rapor', {
      deger: {
        ...rapor,
        klipAnlari: cok(1000, (k) => ({ offset: `a${k}`, mesaj: 1, kat: 2 })),
        topChatter: cok(1000, (k) => ({ username: `u${k}`, adet: 1 })),
        kelimeler: cok(1000, (k) => ({ kelime: `k${k}`, adet: 1 })),
      },
    });
    yanitla('yayinOzeti', { deger: { ozet: null } });
    render(<RaporKarti />);
    await bosalt();
    fireEvent.click(screen.getByRole('button', { name: 'Top sohbetçi ve kelimeler' }));
    expect(document.querySelectorAll('.ym-isaret')).toHaveLength(200);
    expect(document.querySelectorAll('.ym-liste li')).toHaveLength(200);
    expect(document.querySelectorAll('.ym-kelime')).toHaveLength(200);
  });

  it('draws no chart for a single minute, and flat bars without a peak badge when all are 0', async () => {
    yanitla('rapor', { deger: { ...rapor, dakikaSerisi: [{ dakika: 0, adet: 5 }] } });
    yanitla('yayinOzeti', { deger: { ozet: null } });
    render(<RaporKarti />);
    await bosalt();
    expect(document.querySelector('.ym-nabiz')).toBeNull();
    cleanup();

    const { container } = render(<DakikaCubuklari seri={[{ dakika: 0, adet: 0 }, { dakika: 1, adet: 0 }]} />);
    expect([...container.querySelectorAll<HTMLElement>('.ym-nabiz-cubuk')].map((c) => c.style.height)).toEqual(['0%', '0%']);
    expect(container.querySelector('.ym-nabiz-tepe')).toBeNull();
  });
});
