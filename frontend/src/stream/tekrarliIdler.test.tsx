// Lists drawn from outside answers whose ids repeat. The service, the
// platform and the bot may send one id twice; every such list must show
// exactly the rows of its current answer, in order, however long it runs.
// React keeps a row for each key and never matches a repeated key's extra row
// again, so a list keyed by the bare id gained a row with every answer.
import { act, cleanup, fireEvent, render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../shell/api', () => ({
  invoke: vi.fn(() => Promise.reject('unexpected')),
  openUrl: vi.fn(() => Promise.resolve(null)),
  appWindow: {},
  notification: {},
}));
vi.mock('../shell/hesapServisi', async (asil) => (await import('../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));

import '../i18n';
import { servisiYonlendir, type ServisIstegi } from '../../test/hesapServisiSahtesi';
import { chatStore } from '../chatStore';
import type { ChatMessage } from '../chat/platform/message';
import { MessageList } from '../chat/views/MessageList';
import { ModEkip, MODLOG_POLL_MS } from '../chat/views/ModEkip';
import { RowDialogHost } from '../chat/views/rowDialogs';
import { hesapServisi } from '../shell/hesapServisi';
import { RaporKarti } from './RaporKarti';
import { Denetim } from './widgets/Denetim';
import { Klipler } from './widgets/Klipler';
import { Liderlik } from './widgets/Liderlik';
import { MUZIK_YENILEME_MS, Muzik } from './widgets/Muzik';
import { Olaylar } from './widgets/Olaylar';
import { Talepler } from './widgets/Talepler';
import { ARAMA_BEKLEME_MS, EnIyiBasliklar, YayinBilgi } from './widgets/YayinBilgi';

/** One entry of an answer: its id and the number its row shows. */
type Giris = { id: string; n: number };

const TUR = 40;

/**
 * The answer of round `r`: three entries whose first two share a new id each
 * round, then one id that is in every answer and one more of it.
 */
const yanit = (r: number): Giris[] => [
  { id: `yeni${r}`, n: r * 10 + 1 },
  { id: `yeni${r}`, n: r * 10 + 2 },
  { id: 'hep', n: r * 10 + 3 },
  { id: 'hep', n: r * 10 + 4 },
];

let cevap: (i: ServisIstegi) => unknown;
const ilerle = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const yazi = (e: Node | null | undefined) => e?.textContent ?? '';

/**
 * One list: how its rows are found and read (the number each shows), and how
 * the page is brought to show an answer, the first time and in each later
 * round. `goster` returns the entries the list shows after it: the answer
 * itself, or for a list loaded once the answer it loaded.
 */
interface Liste {
  satir: string;
  oku: (satir: Element) => string;
  goster: (l: Giris[], r: number) => Promise<Giris[]>;
}

/** A list the service answers whenever the page asks (`ad`), with the round's answer in `govde`. */
function servisten(ad: ServisIstegi['ad'], govde: (l: Giris[]) => unknown, bekle: (r: number) => Promise<unknown>, ilk: () => RenderResult | void) {
  let simdiki: Giris[] = [];
  return async (l: Giris[], r: number) => {
    simdiki = l;
    cevap = (i) => (i.ad === ad ? govde(simdiki) : new Promise(() => {}));
    if (r === 0) ilk();
    await bekle(r);
    return l;
  };
}

/** A widget that loads its list once per mount; each later round is a new answer of the live feed, which draws every widget again. */
function birKez(ad: ServisIstegi['ad'], govde: (l: Giris[]) => unknown, Widget: typeof Liderlik) {
  let ekran: RenderResult;
  let yuklenen: Giris[] = [];
  return async (l: Giris[], r: number) => {
    if (r === 0) {
      yuklenen = l;
      cevap = (i) => (i.ad === ad ? govde(l) : new Promise(() => {}));
      ekran = render(<Widget akis={{ olaylar: [], modlog: [] }} />);
      await ilerle(0);
    } else {
      await act(async () => ekran.rerender(<Widget akis={{ olaylar: [], modlog: [] }} />));
    }
    return yuklenen;
  };
}

/** A component drawn again with the round's answer in its props. */
function propsla(ciz: (l: Giris[]) => ReactElement) {
  let ekran: RenderResult;
  return async (l: Giris[], r: number) => {
    if (r === 0) ekran = render(ciz(l));
    else await act(async () => ekran.rerender(ciz(l)));
    return l;
  };
}

/** The report card: loaded on mount and again by its button. */
function rapordan(govde: (l: Giris[]) => object, ayrinti = false) {
  return servisten(
    'rapor',
    govde,
    async (r) => {
      if (r > 0) fireEvent.click(document.querySelector('.ym-rapor-bas button')!);
      await ilerle(0);
      if (r === 0 && ayrinti) fireEvent.click(document.querySelector('.ym-rapor-ac')!);
    },
    () => render(<RaporKarti />),
  );
}

function mesaj(g: Giris, gecmis: boolean): ChatMessage {
  return {
    id: g.id,
    content: `mesaj ${g.n}`,
    username: 'ali',
    displayName: 'Ali',
    color: '#ff6b6b',
    badges: [],
    timestamp: new Date(1_700_000_000_000 + g.n * 1000),
    deleted: false,
    type: 'message',
    metadata: null,
    gecmis,
  };
}

const listeler: Array<[string, Liste]> = [
  [
    'live events',
    {
      satir: '.ymp-akis-satir',
      oku: (s) => yazi(s.querySelector('.ymp-akis-ad')),
      goster: propsla((l) => <Olaylar akis={{ olaylar: l.map((g) => ({ id: g.id, tur: 'takip', ad: String(g.n) })), modlog: [] }} />),
    },
  ],
  [
    'moderation actions of the live feed',
    {
      satir: '[data-testid="denetim-satir"]',
      oku: (s) => yazi(s.querySelector('.ymp-akis-ad')?.firstChild),
      goster: propsla((l) => <Denetim akis={{ modlog: l.map((g) => ({ id: g.id, action: 'ban', kick_username: String(g.n), moderator: 'mod' })) }} />),
    },
  ],
  [
    'song queue',
    {
      satir: '.ymp-satirlar > div',
      oku: (s) => yazi(s.querySelector('small')),
      goster: servisten(
        'muzikDurumu',
        (l) => ({ kuyruk: l.map((g) => ({ id: g.id, link: `https://sarki.test/${g.n}`, isteyen: String(g.n) })) }),
        (r) => ilerle(r === 0 ? 0 : MUZIK_YENILEME_MS),
        () => render(<Muzik akis={{ olaylar: [], modlog: [] }} />),
      ),
    },
  ],
  [
    'category search results',
    {
      satir: '.ymp-kat-btn',
      oku: yazi,
      goster: servisten(
        'kategoriAra',
        (l) => ({ kategoriler: l.map((g) => ({ id: g.id, ad: String(g.n) })) }),
        async (r) => {
          fireEvent.change(document.querySelector('input[placeholder="Kategori ara…"]')!, { target: { value: `ara ${r}` } });
          await ilerle(ARAMA_BEKLEME_MS);
        },
        () => {
          render(<YayinBilgi akis={{ olaylar: [], modlog: [] }} />);
          act(() => chatStore.setState({ yayinDurumu: { slug: 'ben', canli: true, baslik: 'Başlık', kategori: null }, yayinHata: null }));
        },
      ),
    },
  ],
  [
    'best titles',
    {
      satir: '.ymp-kendi-satir',
      oku: (s) => yazi(s.querySelector('span')).replace(' izleyici', ''),
      // The title is the row's key; the average tells the rows apart.
      goster: propsla((l) => <EnIyiBasliklar liste={l.map((g) => ({ baslik: g.id, ortalama: g.n }))} onDegistir={() => {}} />),
    },
  ],
  [
    'moderation log of the chat',
    {
      satir: '[data-testid="mod-ekip-satir"]',
      oku: (s) => yazi(s.querySelector('.mod-ekip-hedef')),
      goster: servisten(
        'modKayitlari',
        (l) => l.map((g) => ({ id: g.id, action: 'ban', kick_username: String(g.n), moderator: 'mod' })),
        (r) => ilerle(r === 0 ? 0 : MODLOG_POLL_MS),
        () => render(<ModEkip kanal="kanal" acik onAcKapat={() => {}} />),
      ),
    },
  ],
  [
    'chat list: history from outside, then the live messages',
    {
      satir: '[data-testid="chat-message"]',
      oku: (s) => yazi(s.querySelector('.msg-content')).replace('mesaj ', ''),
      goster: async (l, r) => {
        const mesajlar = l.map((g, i) => mesaj(g, i < 2));
        if (r === 0) {
          act(() => chatStore.setState({ messages: mesajlar }));
          render(
            <RowDialogHost>
              <MessageList />
            </RowDialogHost>,
          );
        } else act(() => chatStore.setState({ messages: mesajlar }));
        await ilerle(0);
        return l;
      },
    },
  ],
  [
    'report: clip moments',
    {
      satir: '.ym-isaret',
      oku: (s) => yazi(s.querySelector('.ym-isaret-not')).replace(' mesaj', ''),
      goster: rapordan((l) => ({ klipAnlari: l.map((g) => ({ offset: g.id, mesaj: g.n, kat: 2 })) })),
    },
  ],
  [
    'report: minutes',
    {
      satir: '.ym-nabiz-cubuk',
      oku: (s) => (s as HTMLElement).title.replace(' mesaj', ''),
      goster: rapordan((l) => ({ dakikaSerisi: l.map((g) => ({ dakika: g.id, adet: g.n })) })),
    },
  ],
  [
    'report: top chatters',
    {
      satir: '.ym-liste li',
      oku: (s) => yazi(s.querySelector('.ym-liste-sayi')),
      goster: rapordan((l) => ({ topChatter: l.map((g) => ({ username: g.id, adet: g.n })) }), true),
    },
  ],
  [
    'report: words',
    {
      satir: '.ym-kelime',
      oku: (s) => yazi(s.querySelector('b')),
      goster: rapordan((l) => ({ kelimeler: l.map((g) => ({ kelime: g.id, adet: g.n })) }), true),
    },
  ],
  [
    'clip markers',
    {
      satir: '.ymp-isaret',
      oku: (s) => yazi(s.querySelector('.ymp-isaret-not')),
      goster: birKez('klipIsaretleri', (l) => ({ isaretler: l.map((g) => ({ id: g.id, not_metni: String(g.n) })) }), Klipler),
    },
  ],
  [
    'leaderboard',
    {
      satir: '.ymp-lider li',
      oku: (s) => yazi(s.querySelector('.ymp-lider-deger')),
      // The name is the row's key; the points tell the rows apart.
      goster: birKez('xpLiderlik', (l) => ({ liderlik: l.map((g) => ({ kick_username: g.id, xp: g.n })) }), Liderlik),
    },
  ],
  [
    'reward claims',
    {
      satir: '.ymp-satirlar > div',
      oku: (s) => yazi(s.querySelector('span')),
      goster: birKez('oduller', (l) => ({ talepler: l.map((g) => ({ id: g.id, kullanici: String(g.n) })) }), Talepler),
    },
  ],
];

beforeEach(() => {
  vi.useFakeTimers();
  cevap = () => new Promise(() => {});
  servisiYonlendir(hesapServisi, (i) => cevap(i));
  chatStore.setState({ messages: [], filterText: '', aktifIzleme: '', izlenenler: [], yayinDurumu: null });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a list whose ids repeat within an answer', () => {
  it.each(listeler)('%s: shows exactly the rows of the answer, round after round', async (_ad, liste) => {
    const uyari = vi.spyOn(console, 'error');
    const elemanlar: number[] = [];
    for (let r = 0; r < TUR; r++) {
      const beklenen = await liste.goster(yanit(r), r);
      const satirlar = [...document.querySelectorAll(liste.satir)].map(liste.oku);
      expect(satirlar, `round ${r}`).toEqual(beklenen.map((g) => String(g.n)));
      elemanlar.push(document.body.getElementsByTagName('*').length);
    }
    expect(elemanlar).toEqual(elemanlar.map(() => elemanlar[0]));
    // React says so when two rows of one list share a key.
    expect(uyari.mock.calls.filter((c) => String(c[0]).includes('same key'))).toEqual([]);
  });
});
