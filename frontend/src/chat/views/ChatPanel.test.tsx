import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn((_cmd: string, _args?: unknown): Promise<unknown> => Promise.resolve(null)));
vi.mock('../../shell/api', () => ({
  invoke,
  openUrl: vi.fn(() => Promise.resolve(null)),
  appWindow: {},
  notification: {},
}));
vi.mock('../../shell/hesapServisi', async (asil) => (await import('../../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));

// Every render of a message row formats its time once: the spy counts row renders.
const timeText = vi.hoisted(() => vi.fn<(t: unknown) => string>());
vi.mock('../../shell/text', async (asil) => {
  const gercek = await asil<typeof import('../../shell/text')>();
  timeText.mockImplementation(gercek.timeText);
  return { ...gercek, timeText };
});

// The moderation log polls the account service by itself (tested apart);
// these tests count the panel's own calls.
vi.mock('./ModEkip', () => ({ ModEkip: () => null }));

// The list tells the store how many messages a frame may bring: the spy records what it says.
const setFramePace = vi.hoisted(() => vi.fn<(rows: number) => void>());
vi.mock('../store/messageBatching', async (asil) => {
  const gercek = await asil<typeof import('../store/messageBatching')>();
  setFramePace.mockImplementation(gercek.setFramePace);
  return { ...gercek, setFramePace };
});

import '../../i18n';
import { servisiYonlendir, telde } from '../../../test/hesapServisiSahtesi';
import { chatStore } from '../../chatStore';
import { hesapServisi } from '../../shell/hesapServisi';
import { ChatPanel } from './ChatPanel';
import { rt } from '../store/chatRuntime';
import { parseChatMessage, type ChatMessage } from '../platform/messages';
import { mergeHistory } from '../store/history';
import { emoteImageUrl } from '../platform/kickPlatform';

const st = () => chatStore.getState();

function mesaj(n: number, extra: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id: `m${n}`,
    content: `mesaj ${n}`,
    username: `user${n % 7}`,
    displayName: `User${n % 7}`,
    color: '#ff6b6b',
    badges: [],
    timestamp: new Date(1_700_000_000_000 + n * 1000),
    deleted: false,
    type: 'message',
    metadata: null,
    ...extra,
  };
}

/** Messages as the realtime client delivers them: added, then applied on the next frame. */
function gelir(...ns: number[]) {
  act(() => {
    for (const n of ns) st().addMessage(mesaj(n));
    rt.flushPending();
  });
}

/** Gives the jsdom list a geometry and puts its scroll position at `top`. */
function olcu(list: HTMLElement, top: number) {
  let scrollTop = top;
  Object.defineProperty(list, 'scrollHeight', { configurable: true, get: () => 1000 });
  Object.defineProperty(list, 'clientHeight', { configurable: true, get: () => 300 });
  Object.defineProperty(list, 'scrollTop', {
    configurable: true,
    get: () => scrollTop,
    set: (v: number) => {
      scrollTop = Math.min(v, 700);
    },
  });
  fireEvent.scroll(list);
}

beforeEach(() => {
  vi.useFakeTimers();
  invoke.mockReset();
  timeText.mockClear();
  invoke.mockImplementation(() => Promise.resolve(null));
  servisiYonlendir(hesapServisi, () => Promise.resolve(null));
  st().disconnectPusher();
  chatStore.setState({
    toasts: [],
    channelSlug: 'kanal',
    chatroomId: 42,
    messages: Array.from({ length: 30 }, (_, i) => mesaj(i)),
    filterText: '',
    izlenenler: [],
    aktifIzleme: '',
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('ChatPanel', () => {
  it('counts messages that arrive while the reader is scrolled up, and stops counting near the bottom', () => {
    render(<ChatPanel />);
    const list = screen.getByTestId('chat-list');
    olcu(list, 500); // 200 px above the bottom: not following
    expect(screen.getByTestId('new-messages-button').textContent).toBe('En alta in');

    gelir(100);
    gelir(101);
    gelir(102);
    expect(screen.getByTestId('new-messages-button').textContent).toBe('3 yeni mesaj');
    gelir(103, 104); // one burst, applied as one list
    expect(screen.getByTestId('new-messages-button').textContent).toBe('5 yeni mesaj');
    act(() => st().deleteMessageById('m101')); // a change without new messages
    expect(screen.getByTestId('new-messages-button').textContent).toBe('5 yeni mesaj');
    expect(list.scrollTop).toBe(500); // the view did not move

    olcu(list, 660); // 40 px above the bottom
    expect(screen.queryByTestId('new-messages-button')).toBeNull();
    gelir(105);
    expect(list.scrollTop).toBe(700); // following: pinned to the newest
    expect(screen.queryByTestId('new-messages-button')).toBeNull();

    olcu(list, 100);
    expect(screen.getByTestId('new-messages-button').textContent).toBe('En alta in');
    fireEvent.click(screen.getByTestId('new-messages-button'));
    expect(list.scrollTop).toBe(700);
    expect(screen.queryByTestId('new-messages-button')).toBeNull();
  });

  it('a change in the rows size (a bigger font, say) is never taken for the reader scrolling away', () => {
    render(<ChatPanel />);
    const list = screen.getByTestId('chat-list');
    olcu(list, 700); // at the bottom, following
    // The rows grow: the engine scrolls to keep a row in place, far from the new bottom.
    let height = 1000;
    Object.defineProperty(list, 'scrollHeight', { configurable: true, get: () => height });
    let top = 700;
    Object.defineProperty(list, 'scrollTop', {
      configurable: true,
      get: () => top,
      set: (v: number) => {
        top = Math.min(v, height - 300);
      },
    });
    height = 1600;
    top = 900;
    fireEvent.scroll(list);
    expect(list.scrollTop).toBe(1300);
    expect(screen.queryByTestId('new-messages-button')).toBeNull();
    gelir(300, 301);
    expect(screen.queryByTestId('new-messages-button')).toBeNull();

    // The reader scrolling up at an unchanged size still leaves the bottom.
    top = 800;
    fireEvent.scroll(list);
    gelir(302);
    expect(screen.getByTestId('new-messages-button').textContent).toBe('1 yeni mesaj');
  });

  it('paces the main list by the rows its view holds only while it follows the newest message unfiltered, and lifts the pace when it goes', () => {
    const { unmount } = render(<ChatPanel />);
    const list = screen.getByTestId('chat-list');
    list.style.padding = '6px 0';
    const pace = () => setFramePace.mock.lastCall?.[0];
    olcu(list, 700); // following; 288 px inside the padding, no row measured yet: rows taken as twice 24 px
    expect(pace()).toBe(6);
    olcu(list, 500); // reading older messages
    expect(pace()).toBe(Infinity);
    fireEvent.click(screen.getByTestId('new-messages-button'));
    expect(pace()).toBe(6);
    act(() => st().setFilterText('mesaj 1'));
    expect(pace()).toBe(Infinity);
    act(() => st().setFilterText(''));
    expect(pace()).toBe(6);
    const izlenen = { slug: 'diger', chatroomId: 7, mesajlar: [], okunmamis: 0 };
    act(() => chatStore.setState({ izlenenler: [izlenen], aktifIzleme: 'diger' })); // a watched channel's tab
    expect(pace()).toBe(Infinity);
    act(() => chatStore.setState({ aktifIzleme: '' }));
    expect(pace()).toBe(6);
    unmount(); // no list on screen: nothing holds messages back
    expect(pace()).toBe(Infinity);
  });

  it('renders only the new rows of a burst, and only the row whose own data changed', () => {
    chatStore.setState({ maxMessages: 30 }); // the list is at its cap: every new message drops the oldest
    render(<ChatPanel />);
    expect(timeText).toHaveBeenCalledTimes(30);

    timeText.mockClear();
    gelir(200, 201, 202, 203, 204, 205, 206, 207);
    gelir(208);
    gelir(209);
    expect(timeText).toHaveBeenCalledTimes(10);
    expect(document.querySelectorAll('[data-testid="chat-message"]')).toHaveLength(30);
    expect(document.querySelector('[data-id="m9"]')).toBeNull();

    timeText.mockClear();
    act(() => st().toggleFeatured(st().messages[5]));
    expect(timeText).toHaveBeenCalledTimes(1);
    expect(document.querySelector(`[data-id="${st().messages[5].id}"]`)!.className).toContain('is-featured');

    timeText.mockClear();
    act(() => chatStore.setState({ rozetler: { user3: { seviye: 4, yayinSayisi: 2, sadik: false, ilkKez: false } } }));
    const user3 = st().messages.filter((m) => m.username === 'user3').length;
    expect(user3).toBeGreaterThan(0);
    expect(timeText).toHaveBeenCalledTimes(user3);
  });

  it('shows a parsed reply as a quote line that opens the chain back to the quoted message', () => {
    // Metadata shaped as the platform sends it; the quoted message has left the list.
    const cevap = parseChatMessage({
      id: 'r1',
      type: 'reply',
      content: 'aynen',
      created_at: '2024-05-01T10:00:00Z',
      sender: { id: 5, username: 'Veli', slug: 'veli', identity: { color: '#48dbfb', badges: [] } },
      metadata: {
        original_sender: { id: 7, username: 'Ali_K' },
        original_message: { id: '9f3c2a7e-0000-4c5e-8f90-a1b2c3d4e5f6', content: 'ne oldu [emote:37244:]' },
      },
    })!;
    chatStore.setState({ messages: [mesaj(1), cevap] });
    render(<ChatPanel />);
    const satir = document.querySelector('[data-id="r1"]')!;
    const alinti = satir.querySelector('.msg-reply') as HTMLElement;
    // The quoted emote token (with the empty name real messages carry) is drawn as the emote image.
    const emoteOf = (el: Element) => Array.from(el.querySelectorAll('img.chat-emote')).map((i) => i.getAttribute('src'));
    expect(alinti.textContent).toBe('@Ali_K: ne oldu ');
    expect(emoteOf(alinti)).toEqual([emoteImageUrl('37244')]);
    fireEvent.click(alinti);
    expect(satir.textContent).toContain('ALINTI AKIŞI');
    const zincir = satir.querySelector('.msg-reply')!.nextElementSibling!;
    expect(zincir.textContent).toContain('Ali_K: ne oldu ');
    expect(zincir.textContent).not.toContain('[emote:');
    expect(emoteOf(zincir)).toEqual([emoteImageUrl('37244')]);
  });

  it('sends through the account service and keeps the text when the send fails', async () => {
    render(<ChatPanel />);
    const input = screen.getByTestId('chat-input') as HTMLInputElement;
    const gonder = vi.mocked(hesapServisi.sohbetGonder);
    gonder.mockImplementationOnce(() => Promise.reject('Oturum süresi doldu — yeniden giriş yap'));
    fireEvent.change(input, { target: { value: '  selam <b>  ' } });
    fireEvent.submit(input.form!);
    await act(async () => {});
    expect(gonder).toHaveBeenCalledWith('kanal', 'selam <b>');
    expect(st().toasts.map((t) => [t.message, t.type])).toEqual([
      ['Morvane oturumun düştü — Bağlan ekranından tekrar giriş yap', 'error'],
    ]);
    expect(input.value).toBe('  selam <b>  ');

    fireEvent.submit(input.form!);
    await act(async () => {});
    expect(input.value).toBe('');

    // "/cl" opens the popup; Tab fills the command; Enter clears the tab at once
    fireEvent.change(input, { target: { value: '/cl' } });
    expect(screen.getByRole('listbox').textContent).toContain('Ekrandaki sohbeti temizle');
    fireEvent.keyDown(input, { key: 'Tab' });
    expect(input.value).toBe('/clear');
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.submit(input.form!);
    expect(st().messages).toHaveLength(0);
    expect(gonder).toHaveBeenCalledTimes(2);
  });
});

/**
 * Lays the jsdom list out as an engine would: its entries stacked in order
 * (a message every third of 48 px, the others of 30 px; the blocks standing
 * in for undrawn rows at their own height; hidden rows taking no room), and a
 * view of `VIEW` px from the scroll position, which stays within the content.
 * Moving the scroll position fires no event: that waits for a paint. The
 * list's own measuring finds no rows under jsdom's selector engine, so it
 * knows every row by the estimate only, far from these heights.
 */
function yerlesim(list: HTMLElement, VIEW = 300) {
  const icerik = list.querySelector('.chat-messages') as HTMLElement;
  const boy = (e: Element) => {
    const el = e as HTMLElement;
    if (el.classList.contains('chat-spacer')) return parseFloat(el.style.height) || 0;
    if (el.hasAttribute('data-held')) return 0;
    return Number(el.dataset.id?.slice(1)) % 3 === 0 ? 48 : 30;
  };
  const toplam = () => [...icerik.children].reduce((s, e) => s + boy(e), 0);
  let scrollTop = 0;
  Object.defineProperty(list, 'scrollHeight', { configurable: true, get: toplam });
  Object.defineProperty(list, 'clientHeight', { configurable: true, get: () => VIEW });
  Object.defineProperty(list, 'scrollTop', {
    configurable: true,
    get: () => scrollTop,
    set: (v: number) => {
      scrollTop = Math.max(0, Math.min(v, toplam() - VIEW));
    },
  });
  const rect = (top: number, h: number) => DOMRect.fromRect({ x: 0, y: top, width: 300, height: h });
  return vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    if (this === list) return rect(0, VIEW);
    let y = -scrollTop;
    if (this === icerik) return rect(y, toplam());
    for (const e of icerik.children) {
      if (e === this) return rect(y, boy(e));
      y += boy(e);
    }
    return rect(0, 0);
  });
}

describe('rows of a busy list', () => {
  const satir = (id: string) => document.querySelector(`[data-id="${id}"]`) as HTMLElement;
  const kayar = () => [...document.querySelectorAll('.chat-message.slide-in')].map((e) => (e as HTMLElement).dataset.id);
  // The row at the view's top, and where it is (under `yerlesim`).
  const okunan = () => {
    const row = [...document.querySelectorAll<HTMLElement>('[data-testid="chat-message"]:not([data-held])')].find(
      (e) => e.getBoundingClientRect().bottom > 0,
    );
    return { id: row?.dataset.id, top: row?.getBoundingClientRect().top };
  };

  it('slides a row in only when it comes alone at an ordinary rate', () => {
    const saat = vi.spyOn(performance, 'now');
    saat.mockReturnValue(10_000);
    render(<ChatPanel />);
    expect(kayar()).toEqual([]); // the rows already there are drawn at once

    saat.mockReturnValue(11_000);
    gelir(100);
    expect(kayar()).toEqual(['m100']);
    saat.mockReturnValue(11_050); // faster than the slide-in lasts
    gelir(101);
    saat.mockReturnValue(12_000); // three in one frame
    gelir(102, 103, 104);
    expect(kayar()).toEqual(['m100']);
    saat.mockReturnValue(13_000);
    gelir(105, 106);
    expect(kayar()).toEqual(['m100', 'm105', 'm106']);
    saat.mockRestore();
  });

  it('draws only the newest rows of a long list, and keeps a row with an open menu mounted after it scrolls out of them', () => {
    chatStore.setState({ canModerate: true, maxMessages: 300, messages: Array.from({ length: 300 }, (_, i) => mesaj(i)) });
    render(<ChatPanel />);
    const cizilen = () =>
      [...document.querySelectorAll<HTMLElement>('[data-testid="chat-message"]')]
        .filter((e) => !e.hasAttribute('data-held'))
        .map((e) => e.dataset.id);
    const ilk = cizilen();
    expect(ilk.length).toBeGreaterThan(10);
    expect(ilk.length).toBeLessThan(100);
    // the newest rows, in order, without a gap
    expect(ilk).toEqual(Array.from({ length: ilk.length }, (_, i) => `m${300 - ilk.length + i}`));
    expect(screen.getByTestId('chat-count').textContent).toBe('300 mesaj');

    fireEvent.contextMenu(satir('m299').querySelector('.msg-content')!);
    gelir(...Array.from({ length: 150 }, (_, i) => 1000 + i));
    expect(cizilen()).not.toContain('m299');
    expect(cizilen().at(-1)).toBe('m1149');
    expect(satir('m299')).toBeTruthy(); // mounted, hidden
    expect(screen.getByRole('menu')).toBeTruthy();

    fireEvent.click(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(satir('m299')).toBeNull();
    expect(st().messages.some((m) => m.id === 'm299')).toBe(true); // the store keeps it
  });

  // A busy chat under load: one frame brings many messages, or several lists
  // come before the view is drawn again, and the capped list drops as many
  // rows from its top each time, more than the drawn margin above the reader.
  it.each([
    ['one frame brings them all', [50]],
    ['lists come faster than the paint', [10, 10, 10, 10, 10]],
    ['lists of any size come between paints', [1, 30, 2, 17]],
  ])('keeps the row read in its place in a full list when %s', (_, bursts) => {
    chatStore.setState({ maxMessages: 300, messages: Array.from({ length: 300 }, (_, i) => mesaj(i)) });
    render(<ChatPanel />);
    const list = screen.getByTestId('chat-list');
    const layout = yerlesim(list);
    try {
      list.scrollTop = 4500; // the reader goes back to the middle
      fireEvent.scroll(list);
      expect(list.scrollTop).toBe(4500); // far from the rows drawn before: the view stays where the reader put it
      const reading = okunan();
      expect(Number(reading.id?.slice(1))).toBeGreaterThan(100);
      expect(Number(reading.id?.slice(1))).toBeLessThan(200);

      let n = 1000;
      for (const k of bursts) gelir(...Array.from({ length: k }, () => n++));
      expect(st().messages[0].id).toBe('m50'); // the 50 oldest went
      expect(okunan()).toEqual(reading);
      fireEvent.scroll(list); // the paint: the list's own scrolling is not the reader's
      expect(okunan()).toEqual(reading);
      expect(screen.getByTestId('new-messages-button').textContent).toBe('50 yeni mesaj');
    } finally {
      layout.mockRestore();
    }
  });

  // A channel's history of 60 entries, the newest 50 kept, in a list of 50:
  // full, each new message drops the oldest. The view (600 px) is taller
  // than the block standing in for the older rows while it follows, so the
  // first drawn rows are still in view when the reader lands above them.
  it.each([
    ['to its very top (Home, or the thumb dragged up)', 0, [], 'm10'],
    ['to its middle (the thumb dragged half way), and the chat runs on', 0.5, [3, 2], 'm35'],
  ])('a reader who scrolls a full list %s in one move stays there and keeps the rows scrolled to', (_, where, bursts, seen) => {
    chatStore.setState({ maxMessages: 50, messages: mergeHistory(Array.from({ length: 60 }, (_, i) => mesaj(i)), []) });
    render(<ChatPanel />);
    const list = screen.getByTestId('chat-list');
    const layout = yerlesim(list, 600);
    try {
      const gorunur = (id: string) => {
        const r = satir(id)?.getBoundingClientRect();
        return r !== undefined && r.bottom > 0 && r.top < 600;
      };
      list.scrollTop = list.scrollHeight; // following the newest message
      fireEvent.scroll(list);
      expect(screen.queryByTestId('new-messages-button')).toBeNull();
      expect(st().messages[0].id).toBe('m10');

      const hedef = Math.round(where * (list.scrollHeight - list.clientHeight));
      list.scrollTop = hedef; // one move, as a drag of the thumb or a key makes
      fireEvent.scroll(list);
      expect(list.scrollTop).toBe(hedef); // the reader's own scroll is not undone
      expect(gorunur(seen)).toBe(true);
      const reading = okunan();

      let n = 1000;
      for (const k of bursts) gelir(...Array.from({ length: k }, () => n++));
      act(() => vi.advanceTimersByTime(1500));
      fireEvent.scroll(list); // the paint: the list's own scrolling is not the reader's
      expect(okunan()).toEqual(reading);
      expect(gorunur(seen)).toBe(true);
    } finally {
      layout.mockRestore();
    }
  });

  it('draws the action buttons only while the row is pointed at or holds the focus, and always the feature button of a featured row', () => {
    chatStore.setState({ canModerate: true });
    render(<ChatPanel />);
    expect(document.querySelectorAll('.msg-action')).toHaveLength(0);

    const row = satir('m3');
    fireEvent.mouseEnter(row);
    expect([...row.querySelectorAll('.msg-action')].map((b) => b.getAttribute('data-caption'))).toEqual(['Öne çıkar', 'Profil', 'Timeout', 'Sil', 'Ban']);
    fireEvent.click(row.querySelector('.msg-action.timeout')!);
    expect(screen.getByTestId('timeout-dialog')).toBeTruthy();
    fireEvent.mouseLeave(row);
    expect(row.querySelectorAll('.msg-action')).toHaveLength(0);
    expect(screen.getByTestId('timeout-dialog')).toBeTruthy(); // the dialog outlives the buttons

    // Keyboard: the row takes the focus, its buttons appear and stay while focus is inside.
    act(() => row.focus());
    const feature = row.querySelector('.msg-action.feature') as HTMLButtonElement;
    expect(feature).toBeTruthy();
    act(() => feature.focus());
    expect(row.querySelectorAll('.msg-action')).toHaveLength(5);
    act(() => feature.blur());
    expect(row.querySelectorAll('.msg-action')).toHaveLength(0);

    fireEvent.mouseEnter(row);
    fireEvent.click(row.querySelector('.msg-action.feature')!);
    fireEvent.mouseLeave(row);
    expect(row.className).toContain('is-featured');
    expect(row.querySelectorAll('.msg-action.feature')).toHaveLength(1);
    expect(document.querySelectorAll('.msg-action.feature')).toHaveLength(1);
  });

  it('a timeout dialog stays open with what was typed after its row has left the kept messages, and still acts on its user', async () => {
    const istekler = servisiYonlendir(hesapServisi, () => ({ ok: true }));
    chatStore.setState({ canModerate: true });
    render(<ChatPanel />);
    const row = satir('m3');
    expect(row.getAttribute('data-username')).toBe('user3');
    fireEvent.mouseEnter(row);
    fireEvent.click(row.querySelector('.msg-action.timeout')!);
    fireEvent.change(screen.getByTestId('timeout-custom'), { target: { value: '15' } });

    // A busy chat: 301 messages later, the row's message is no longer kept.
    gelir(...Array.from({ length: 301 }, (_, i) => 1000 + i));
    expect(st().messages.some((m) => m.id === 'm3')).toBe(false);
    expect(document.querySelector('[data-id="m3"]')).toBeNull();

    expect(screen.getByText('user3 için süre seçin')).toBeTruthy();
    expect((screen.getByTestId('timeout-custom') as HTMLInputElement).value).toBe('15');
    fireEvent.click(screen.getByTestId('timeout-confirm'));
    await act(async () => {});
    expect(istekler.map(telde)).toEqual([['moderasyon', JSON.stringify({ islem: 'timeout', kanal: 'kanal', hedef: 'user3', dakika: 15 })]]);
    expect(screen.queryByTestId('timeout-dialog')).toBeNull();
  });
});
