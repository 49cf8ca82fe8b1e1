import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const { invoke, grid } = vi.hoisted(() => ({
  invoke: vi.fn(),
  // What the fake grid was last given, and the width the container "measures".
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- the real grid's props, as the page hands them
  grid: { props: null as null | Record<string, any>, width: 1200 },
}));
vi.mock('../shell/api', () => ({ invoke, openUrl: vi.fn(() => Promise.resolve(null)) }));
vi.mock('../shell/hesapServisi', async (asil) => (await import('../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));
// The real grid needs a laid-out page; this one renders its children and
// lets the test report layouts the way the grid does (moves, reflows).
vi.mock('react-grid-layout', async (orig) => {
  const real = await orig<typeof import('react-grid-layout')>();
  return {
    ...real,
    // eslint-disable-next-line @typescript-eslint/no-explicit-any -- the real grid's props, as the page hands them
    Responsive: (props: Record<string, any>) => {
      grid.props = props;
      return <div className={props.className}>{props.children}</div>;
    },
  };
});

// The grid's container "measures" the width the test chose (jsdom lays nothing out).
const realRect = Element.prototype.getBoundingClientRect;
Element.prototype.getBoundingClientRect = function (this: Element) {
  if (this.classList.contains('ymp-grid-kap')) return new DOMRect(0, 0, grid.width, 0);
  return realRect.call(this);
};

import { servisiYonlendir, type ServisIstegi } from '../../test/hesapServisiSahtesi';
import { chatStore } from '../chatStore';
import { hesapServisi } from '../shell/hesapServisi';
import { AKIS_EN_AZ_ARALIK_MS, AKIS_HATA_BEKLEME_MS } from './useAkis';
import { YayinMerkezi } from './YayinMerkezi';
import { yayinModulunuSifirla } from './store/yayinSlice';

type Istek = ServisIstegi;
let istekler: Istek[];
let cevap: (i: Istek) => Promise<unknown>;
let akisCevabi: (i: Istek) => Promise<unknown>;

const KATALOG = [
  { tur: 'istatistik', ad: 'Canlı istatistik', aciklama: 'Figürler', minW: 6, minH: 3, varW: 6, varH: 4 },
  { tur: 'nabiz', ad: 'Sohbet nabzı', aciklama: 'Mesaj hızı', minW: 3, minH: 4, varW: 0, varH: 6 },
  // A widget of a later version: the service offers it, this build lacks it.
  { tur: 'gelecekWidget', aciklama: 'Sonraki sürümün widgetı' },
];
function sunucuPanosu() {
  return {
    aktif: 'd1',
    tema: 'koyu',
    duzenler: [
      { id: 'd1', ad: 'Ana', not: 'servis', ogeler: [
        { i: 's1', tur: 'istatistik', x: 0, y: 0, w: 12, h: 4, renk: 'mavi' },
        { i: 's2', tur: 'gelecekWidget', x: 0, y: 4, w: 4, h: 4 },
      ] },
    ],
  };
}

beforeEach(() => {
  yayinModulunuSifirla();
  chatStore.setState({ yayinDurumu: null, yayinHata: null });
  grid.props = null;
  grid.width = 1200;
  akisCevabi = () => new Promise(() => {});
  cevap = (i) => {
    if (i.ad === 'yayinDurumu') return Promise.resolve({ slug: 'ben', canli: false, yetki: true });
    if (i.ad === 'pano') return Promise.resolve({ pano: sunucuPanosu(), katalog: KATALOG });
    if (i.ad === 'panoKaydet') return Promise.resolve({ pano: telden(i.args[0]) });
    if (i.ad === 'akis') return akisCevabi(i);
    return new Promise(() => {});
  };
  invoke.mockReset().mockImplementation((cmd: string) => Promise.reject(`unexpected ${cmd}`));
  istekler = servisiYonlendir(hesapServisi, (i) => cevap(i));
});
afterEach(() => {
  cleanup();
  yayinModulunuSifirla();
  vi.useRealTimers();
});

const bosalt = () => act(() => vi.advanceTimersByTimeAsync(0));
const tikla = async (ad: string | RegExp) => {
  fireEvent.click(screen.getByRole('button', { name: ad }));
  await bosalt();
};
const gridBildirir = async (konumlar: Array<{ i: string; x: number; y: number; w: number; h: number }>) => {
  await act(async () => grid.props!.onLayoutChange(konumlar, {}));
};
// A record as it travels: through JSON, as the proxy carries it.
const telden = (v: unknown) => JSON.parse(JSON.stringify(v));
const kayitlar = () => istekler.filter((i) => i.ad === 'panoKaydet').map((i) => telden(i.args[0]));

async function ac() {
  vi.useFakeTimers();
  render(<YayinMerkezi />);
  await bosalt();
  await bosalt();
}

describe('dashboard', () => {
  it('edits and saves the whole record, with the fields it did not know', async () => {
    await ac();
    expect(screen.getByText('Bu widget bu sürümde yok. Uygulamayı güncelle.')).toBeInTheDocument();
    expect(screen.getByText('gelecekWidget')).toBeInTheDocument();
    // Outside edit mode the grid's reports change nothing.
    await gridBildirir([{ i: 's1', x: 0, y: 9, w: 12, h: 4 }]);
    await tikla('Düzenle');
    expect(screen.getByRole('button', { name: 'Kaydet' })).toBeInTheDocument();

    await tikla('Widget ekle');
    const kart = screen.getByText('Canlı istatistik', { selector: '.ymp-secici-ad' });
    expect(within(kart).getByText('1')).toBeInTheDocument();
    await tikla(/Sohbet nabzı/);
    expect(screen.queryByText('Mesaj hızı')).not.toBeInTheDocument();

    await gridBildirir([
      { i: 's1', x: 0, y: 6, w: 12, h: 4 },
      { i: 's2', x: 4, y: 0, w: 4, h: 4 },
    ]);
    await tikla('Ad');
    const giris = screen.getByDisplayValue('Ana');
    fireEvent.change(giris, { target: { value: 'Yayın düzeni' } });
    fireEvent.keyDown(giris, { key: 'Enter' });
    fireEvent.blur(giris);
    await bosalt();
    expect(screen.getByRole('tab', { name: 'Yayın düzeni' })).toHaveAttribute('aria-selected', 'true');

    await tikla('Kaydet ●');
    const [gonderilen] = kayitlar();
    expect(gonderilen.tema).toBe('koyu');
    expect(gonderilen.duzenler[0]).toMatchObject({ id: 'd1', ad: 'Yayın düzeni', not: 'servis' });
    expect(gonderilen.duzenler[0].ogeler).toEqual([
      { i: 's1', tur: 'istatistik', x: 0, y: 6, w: 12, h: 4, renk: 'mavi' },
      { i: 's2', tur: 'gelecekWidget', x: 4, y: 0, w: 4, h: 4 },
      { i: expect.stringMatching(/^w_[0-9a-z]+$/), tur: 'nabiz', x: 0, y: 999, w: 4, h: 6 },
    ]);
    expect(screen.getByRole('button', { name: 'Düzenle' })).toBeInTheDocument();
  });

  it('a failed save keeps the edits and edit mode and shows the error', async () => {
    await ac();
    await tikla('Düzenle');
    fireEvent.click(screen.getByRole('tab', { name: '+' }));
    await bosalt();
    expect(screen.getByRole('tab', { name: 'Düzen 2' })).toHaveAttribute('aria-selected', 'true');
    cevap = (i) => (i.ad === 'panoKaydet' ? Promise.reject('Geçersiz pano (400 Bad Request)') : new Promise(() => {}));
    await tikla('Kaydet ●');
    expect(screen.getByText('Geçersiz pano')).toHaveClass('ymp-hata', 'ymp-serit-hata');
    expect(screen.getByRole('button', { name: 'Kaydet ●' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Sil' })).toBeInTheDocument();
  });

  it('in a narrow window the grid reflow does not overwrite the wide layout', async () => {
    grid.width = 500; // 8 columns
    await ac();
    await tikla('Düzenle');
    expect(grid.props!.dragConfig.enabled).toBe(false);
    expect(grid.props!.resizeConfig.enabled).toBe(false);
    // The reflow the grid reports at 8 columns.
    await gridBildirir([
      { i: 's1', x: 0, y: 0, w: 8, h: 4 },
      { i: 's2', x: 0, y: 4, w: 4, h: 4 },
    ]);
    await tikla('Ad');
    fireEvent.blur(screen.getByDisplayValue('Ana'));
    await tikla('Kaydet ●');
    expect(kayitlar()[0].duzenler[0].ogeler[0]).toEqual({ i: 's1', tur: 'istatistik', x: 0, y: 0, w: 12, h: 4, renk: 'mavi' });
  });

  it('a hostile layout is drawn within the grid, without its unknown and surplus items, and saved so', async () => {
    const bozuk = [1e9, -1e9, 1e12, 1e308, 'NaN'].map((v, k) => ({ i: `b${k}`, tur: 'nabiz', x: v, y: v, w: v, h: v }));
    const fazla = Array.from({ length: 40 }, (_, k) => ({ i: `f${k}`, tur: 'nabiz', x: 0, y: k, w: 3, h: 4 }));
    cevap = ((onceki) => (i: Istek) =>
      i.ad === 'pano'
        ? Promise.resolve({
            pano: { aktif: 'd1', duzenler: [{ id: 'd1', ad: 'Ana', ogeler: [
              ...bozuk,
              { i: 'b0', tur: 'istatistik', x: 0, y: 0, w: 6, h: 3 },
              { i: 'u', tur: 'bilinmeyen', x: 0, y: 0, w: 3, h: 3 },
              { i: 's1', tur: 'istatistik', x: 0, y: 0, w: 12, h: 4 },
              ...fazla,
            ] }] },
            katalog: [...KATALOG, { tur: 'nabiz', ad: 'ikinci kayıt', minW: 1e9 }],
          })
        : onceki(i))(cevap);
    await ac();
    const cizilen = grid.props!.layouts.lg as Array<Record<string, number>>;
    expect(cizilen).toHaveLength(32);
    expect(cizilen.slice(0, 6)).toEqual([
      { i: 'b0', x: 0, y: 2048, w: 12, h: 64, minW: 3, minH: 4, maxH: 64 },
      { i: 'b1', x: 0, y: 0, w: 3, h: 4, minW: 3, minH: 4, maxH: 64 },
      { i: 'b2', x: 0, y: 2048, w: 12, h: 64, minW: 3, minH: 4, maxH: 64 },
      { i: 'b3', x: 0, y: 2048, w: 12, h: 64, minW: 3, minH: 4, maxH: 64 },
      { i: 'b4', x: 0, y: 2048, w: 4, h: 6, minW: 3, minH: 4, maxH: 64 },
      { i: 's1', x: 0, y: 0, w: 12, h: 4, minW: 6, minH: 3, maxH: 64 },
    ]);
    expect(cizilen[31].i).toBe('f25');
    expect(document.querySelectorAll('.ymp-widget')).toHaveLength(32);
    expect(screen.queryByText('bilinmeyen')).not.toBeInTheDocument();

    await tikla('Düzenle');
    await tikla('Widget ekle');
    expect(document.querySelectorAll('.ymp-secici-kart')).toHaveLength(3);
    await tikla(/Sohbet nabzı/);
    await tikla('Ad');
    fireEvent.blur(screen.getByDisplayValue('Ana'));
    await tikla('Kaydet ●');
    const ogeler = kayitlar()[0].duzenler[0].ogeler;
    expect(ogeler).toHaveLength(32);
    expect(ogeler[0]).toEqual({ i: 'b0', tur: 'nabiz', x: 0, y: 2048, w: 12, h: 64 });
  });

  it('the grid gets the breakpoints, columns, row height and handle', async () => {
    await ac();
    const p = grid.props!;
    expect(p.breakpoints).toEqual({ lg: 1000, md: 760, sm: 560, xs: 420, xxs: 0 });
    expect(p.cols).toEqual({ lg: 12, md: 12, sm: 8, xs: 4, xxs: 2 });
    expect([p.rowHeight, p.margin]).toEqual([30, [10, 10]]);
    expect(p.layouts.lg[0]).toEqual({ i: 's1', x: 0, y: 0, w: 12, h: 4, minW: 6, minH: 3, maxH: 64 });
    expect(p.layouts.sm).toBe(p.layouts.lg);
    expect(p.dragConfig).toMatchObject({ enabled: false, handle: '.ymp-bas.tut' });
  });
});

describe('stream centre view', () => {
  it('a failed status refresh keeps the dashboard and its unsaved edits', async () => {
    await ac();
    await tikla('Düzenle');
    fireEvent.click(screen.getByRole('tab', { name: '+' }));
    await bosalt();
    await act(async () => chatStore.setState({ yayinHata: 'Sunucu hatası (502 Bad Gateway)' }));
    expect(screen.getByText('Yayın bilgisi alınamadı')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Kaydet ●' })).toBeInTheDocument();
    await act(async () => chatStore.setState({ yayinHata: null }));
    expect(screen.queryByText('Yayın bilgisi alınamadı')).not.toBeInTheDocument();
    expect(screen.getByRole('tab', { name: 'Düzen 2' })).toBeInTheDocument();
  });

  it.each([
    ['not paired', null, 'Giriş yapılmamış', 'Morvane girişi gerekiyor'],
    ['session expired', { yetki: true }, 'Oturum süresi doldu (401 Unauthorized)', 'Morvane girişi gerekiyor'],
    ['no status yet, an error', null, 'Sunucu hatası', 'Yayın bilgisi alınamadı'],
    ['channel not bound, with a reason', { yetki: 'Kanal başka hesaba bağlı' }, null, 'Kanal bağlı değil'],
  ])('%s', async (_ad, durum, hata, baslik) => {
    cevap = () => new Promise(() => {});
    chatStore.setState({ yayinDurumu: durum as never, yayinHata: hata });
    render(<YayinMerkezi />);
    expect(screen.getByText(baslik)).toHaveClass('empty-state-title');
    if (durum && typeof durum.yetki === 'string') expect(screen.getByText(durum.yetki)).toBeInTheDocument();
  });

  it('an unbound channel without a reason names the service host', () => {
    cevap = () => new Promise(() => {});
    chatStore.setState({ yayinDurumu: { yetki: false as never } });
    render(<YayinMerkezi />);
    expect(screen.getByText('morvane.test üzerinden Kick kanalını bağlaman gerekiyor.')).toBeInTheDocument();
  });
});

describe('live feed', () => {
  // The version each feed request waits on; none for the first.
  const akisIstekleri = () => istekler.filter((i) => i.ad === 'akis').map((i) => i.args[0]);

  it('sends bekle from the last version, keeps a least gap when answered at once, waits 5 s after an error', async () => {
    const cevaplar: Array<unknown> = [{ olaylar: [] }, { versiyon: 4 }, 'Ağ hatası', { versiyon: 4 }];
    akisCevabi = () => {
      const c = cevaplar.shift();
      if (c === undefined) return new Promise(() => {});
      return typeof c === 'string' ? Promise.reject(c) : Promise.resolve(c);
    };
    await ac();
    expect(akisIstekleri()).toEqual([undefined]);
    // The service answers at once: the next request waits for the gap.
    await act(() => vi.advanceTimersByTimeAsync(AKIS_EN_AZ_ARALIK_MS - 1));
    expect(akisIstekleri()).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(akisIstekleri()).toEqual([undefined, 0]);
    await act(() => vi.advanceTimersByTimeAsync(AKIS_EN_AZ_ARALIK_MS));
    expect(akisIstekleri()).toHaveLength(3);
    expect(akisIstekleri()[2]).toBe(4);
    // The third failed: a pause of 5 s, then the same version again.
    await act(() => vi.advanceTimersByTimeAsync(AKIS_HATA_BEKLEME_MS - 1));
    expect(akisIstekleri()).toHaveLength(3);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(akisIstekleri()[3]).toBe(4);
  });

  it('stops for good when the session has expired', async () => {
    akisCevabi = () => Promise.reject('Oturum süresi doldu (401 Unauthorized)');
    await ac();
    await act(() => vi.advanceTimersByTimeAsync(AKIS_HATA_BEKLEME_MS * 3));
    expect(istekler.filter((i) => i.ad === 'akis')).toHaveLength(1);
  });

  it('hands events to the widgets; a missing modlog becomes an empty list', async () => {
    let ver!: (v: unknown) => void;
    akisCevabi = () => new Promise((r) => (ver = r));
    cevap = ((onceki) => (i: Istek) =>
      i.ad === 'pano'
        ? Promise.resolve({
            pano: { aktif: 'd1', duzenler: [{ id: 'd1', ad: 'A', ogeler: [{ i: 'o', tur: 'olaylar', x: 0, y: 0, w: 4, h: 4 }] }] },
            katalog: [],
          })
        : onceki(i))(cevap);
    await ac();
    expect(document.querySelector('.ymp-yukle')).not.toBeNull();
    await act(async () => ver({ versiyon: 2, olaylar: [{ id: 1, tur: 'takip', ad: '<b>ali</b>', ts: 0 }] }));
    expect(screen.getByText('TAKİP')).toBeInTheDocument();
    // Outside text stays text.
    expect(screen.getByText('<b>ali</b>')).toBeInTheDocument();
    expect(document.querySelector('.ymp-akis b')).toBeNull();
    // A feed of the service's full byte cap would draw hundreds of thousands of rows.
    const olaylar = Array.from({ length: 1000 }, (_, k) => ({ id: k, tur: 'takip', ad: `a${k}` }));
    await act(() => vi.advanceTimersByTimeAsync(AKIS_EN_AZ_ARALIK_MS));
    await act(async () => ver({ versiyon: 3, olaylar }));
    expect(document.querySelectorAll('.ymp-akis-satir')).toHaveLength(200);
    expect(screen.getByText('a0')).toBeInTheDocument();
  });
});
