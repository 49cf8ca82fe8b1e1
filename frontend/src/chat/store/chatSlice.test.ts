import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { servisiYonlendir } from '../../../test/hesapServisiSahtesi';
import type { ChatStore } from '../../chatStore';
import { hesapServisi } from '../../shell/hesapServisi';
import { createSettingsSlice } from '../../shell/settings';
import { createToastSlice } from '../../shell/toasts';
import { createChatSlice } from './chatSlice';
import { setFramePace } from './messageBatching';
import type { PusherClient } from '../platform/realtime';
import { rt } from './chatRuntime';
import { mergeHistory, prependHistory, archiveToMessage } from './history';
import type { ChatMessage } from '../platform/message';

const api = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock('../../shell/api', () => ({ invoke: api.invoke }));
vi.mock('../../shell/hesapServisi', async (asil) => (await import('../../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));
const servis = vi.mocked(hesapServisi);
const notify = vi.hoisted(() => ({ bildir: vi.fn(async () => {}) }));
vi.mock('../../shell/bildirim', () => ({ bildir: notify.bildir }));

function makeStore() {
  return create<ChatStore>()(
    (...a) =>
      ({
        ...createSettingsSlice(...a),
        ...createToastSlice(...a),
        ...createChatSlice(...a),
      }) as unknown as ChatStore,
  );
}

let store: ReturnType<typeof makeStore>;

function msg(id: string, extra: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id,
    content: `text ${id}`,
    username: 'user',
    displayName: 'user',
    color: '#fff',
    badges: [],
    timestamp: new Date(1_700_000_000_000),
    deleted: false,
    type: 'message',
    metadata: null,
    ...extra,
  };
}

/** Lets queued promise callbacks run (the mocked invoke answers in microtasks). */
const settle = () => vi.advanceTimersByTimeAsync(0);

/** The names of each badge request, in order; every one asked for the open channel. */
function badgeCalls(): string[][] {
  return servis.sohbetRozetleri.mock.calls.map(([kanal, adlar]) => {
    expect(kanal).toBe('kanal');
    return [...adlar];
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_700_000_000_000 });
  api.invoke.mockReset();
  servisiYonlendir(hesapServisi, () => Promise.resolve(undefined));
  notify.bildir.mockClear();
  localStorage.clear();
  store = makeStore();
  rt.reset(); // module state back to a clean start
  store.setState({ channelSlug: 'kanal', morvaneKullanici: 'ben', toasts: [] });
});

afterEach(() => {
  rt.reset();
  vi.useRealTimers();
});

describe('main message list', () => {
  it('keeps 300, ignores repeated ids and coalesces a burst into one update', () => {
    const updates = vi.fn();
    const unsub = store.subscribe((s, prev) => s.messages !== prev.messages && updates());
    const add = store.getState().addMessage;
    for (let i = 0; i < 301; i++) add(msg(`m${i}`));
    add(msg('m5')); // still waiting for the frame: a repeat all the same
    expect(store.getState().messages).toHaveLength(0);
    vi.advanceTimersByTime(100);
    expect(updates).toHaveBeenCalledTimes(1);
    const ids = store.getState().messages.map((m) => m.id);
    expect(ids).toHaveLength(300);
    expect(ids[0]).toBe('m1');
    expect(ids[299]).toBe('m300');
    add(msg('m300'));
    vi.advanceTimersByTime(100);
    expect(store.getState().messages).toHaveLength(300);
    expect(updates).toHaveBeenCalledTimes(1);
    unsub();
  });

  it('a frame brings the rows the list can show in the time since the last frame, never more than the view; none waits past the bound', () => {
    const frames = new Map<number, FrameRequestCallback>();
    let next = 0;
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => (frames.set(++next, cb), next));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
    // A frame `ms` after the last one (fake time, as the page's clock).
    const frame = (ms: number) => {
      vi.advanceTimersByTime(ms);
      const [id, cb] = [...frames][0];
      frames.delete(id);
      cb(performance.now());
    };
    const ids = () => store.getState().messages.map((m) => m.id);
    const arrived = new Map<string, number>();
    let longest = 0;
    const unsub = store.subscribe((s, prev) => {
      if (s.messages === prev.messages) return;
      for (const m of s.messages.slice(-(s.messages.length - prev.messages.length || 1))) {
        const at = arrived.get(m.id);
        if (at !== undefined) longest = Math.max(longest, performance.now() - at);
        arrived.delete(m.id);
      }
    });
    const add = (prefix: string, n: number) => {
      for (let i = 0; i < n; i++) {
        arrived.set(`${prefix}${i}`, performance.now());
        store.getState().addMessage(msg(`${prefix}${i}`));
      }
    };
    // [what, rows in view, ms between frames, messages at once, shown after each frame]
    const cases: [string, number, number, number, number[]][] = [
      ['60 frames a second: the view a frame', 3, 17, 7, [3, 6, 7]],
      ['30 frames a second: still the view a frame, until the bound', 3, 34, 13, [3, 6, 13]],
      ['20 frames a second: the view, then the bound', 3, 51, 11, [3, 11]],
      ['120 frames a second: half, after a first frame of one sixtieth', 3, 8, 9, [3, 4, 5, 7, 8, 9]],
      ['a view of 2.5 rows: 2 and 3 in turn', 2.5, 17, 10, [2, 5, 7, 10]],
      ['a backlog: what would wait past 130 ms goes in', 3, 17, 25, [3, 6, 9, 12, 15, 18, 25]],
      ['a backlog at 30 frames a second', 3, 34, 40, [3, 6, 40]],
    ];
    try {
      for (const [what, pace, ms, n, expected] of cases) {
        store.getState().clearMessages();
        setFramePace(pace);
        longest = 0;
        add('x', n);
        const shown: number[] = [];
        while (frames.size > 0) {
          frame(ms);
          shown.push(ids().length);
        }
        expect([what, shown]).toEqual([what, expected]);
        expect([what, longest <= 130]).toEqual([what, true]);
        vi.advanceTimersByTime(1000); // idle before the next case
      }

      // A stream faster than the view: the backlog grows until its oldest
      // would wait past the bound; then that frame takes all that wait.
      store.getState().clearMessages();
      setFramePace(3);
      longest = 0;
      const waiting: number[] = [];
      for (let f = 0; f < 40 && waiting.at(-1) !== 0; f++) {
        add(`s${f}-`, 5);
        frame(17);
        waiting.push(5 * (f + 1) - ids().length);
      }
      expect(waiting.at(-1)).toBe(0);
      expect(waiting.slice(0, -1)).toEqual(Array.from({ length: waiting.length - 1 }, (_, k) => 2 * (k + 1)));
      expect(longest).toBeLessThanOrEqual(130);
      expect(frames.size).toBe(0);
      vi.advanceTimersByTime(1000);

      // Repeats of a shown and of a waiting message are still repeats.
      store.getState().clearMessages();
      setFramePace(3);
      add('a', 5);
      frame(17);
      expect(ids()).toEqual(['a0', 'a1', 'a2']);
      store.getState().addMessage(msg('a1'));
      store.getState().addMessage(msg('a4'));
      frame(17);
      expect(ids()).toEqual(['a0', 'a1', 'a2', 'a3', 'a4']);
      expect(frames.size).toBe(0);

      // A deletion acts on a message still waiting for its frame.
      add('c', 5);
      store.getState().deleteMessageById('c4');
      expect(ids().slice(-5)).toEqual(['c0', 'c1', 'c2', 'c3', 'c4']);
      expect(store.getState().messages.at(-1)!.deleted).toBe(true);

      // A hidden window has no frames: the backstop takes everything.
      add('d', 5);
      vi.advanceTimersByTime(100);
      expect(ids().slice(-5)).toEqual(['d0', 'd1', 'd2', 'd3', 'd4']);

      // No view to fill: no limit.
      setFramePace(Infinity);
      add('e', 50);
      frame(17);
      expect(ids().slice(-3)).toEqual(['e47', 'e48', 'e49']);
    } finally {
      unsub();
      setFramePace(Infinity);
      vi.unstubAllGlobals();
    }
  });

  it('a deletion right after the message applies to it even before the frame', () => {
    store.getState().addMessage(msg('a'));
    store.getState().addMessage(msg('b'));
    store.getState().deleteMessageById('a');
    expect(store.getState().messages.map((m) => [m.id, m.deleted])).toEqual([
      ['a', true],
      ['b', false],
    ]);
  });

  it('technical-complaint toast: whole words in Turkish lower case, at most once a minute', async () => {
    const complaints = () => store.getState().toasts.filter((t) => t.message.startsWith('Teknik şikâyet'));
    const cases: [string, number][] = [
      ['KASIYOR', 1],
      ['yayın kasıyordu dün', 0],
      ['flag atıldı', 0],
      ['ses yok!', 1],
    ];
    let n = 0;
    for (const [content, expected] of cases) {
      vi.setSystemTime(Date.now() + 61_000);
      store.setState({ toasts: [] });
      store.getState().addMessage(msg(`c${n++}`, { content }));
      await settle();
      expect(complaints().map((t) => [t.message, t.type])).toEqual(
        expected ? [[`Teknik şikâyet olabilir: "${content}"`, 'info']] : [],
      );
    }
    store.getState().addMessage(msg('again', { content: 'lag var' })); // 0 s after the last toast
    await settle();
    expect(complaints()).toHaveLength(1);
    store.getState().addMessage(msg('sys', { content: 'lag', type: 'system' }));
    vi.setSystemTime(Date.now() + 61_000);
    await settle();
    expect(complaints()).toHaveLength(1);
  });
});

describe('badge batches', () => {
  it('one request 800 ms after the first name; later names join without restarting the timer', async () => {
    servis.sohbetRozetleri.mockResolvedValue({ rozetler: {} });
    const s = store.getState();
    s.rozetIste('  Ali ');
    await vi.advanceTimersByTimeAsync(300);
    s.rozetIste('ali');
    s.rozetIste('Veli');
    await vi.advanceTimersByTimeAsync(400);
    s.rozetIste('can');
    await vi.advanceTimersByTimeAsync(99);
    expect(badgeCalls()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(badgeCalls()).toEqual([['ali', 'veli', 'can']]);
    // answered without an entry: not asked again on this connection
    s.rozetIste('ALI');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(badgeCalls()).toHaveLength(1);
  });

  it('150 names go out as 100 and then 50', async () => {
    servis.sohbetRozetleri.mockResolvedValue({ rozetler: {} });
    for (let i = 0; i < 150; i++) store.getState().rozetIste(`u${i}`);
    await vi.advanceTimersByTimeAsync(800);
    await vi.advanceTimersByTimeAsync(800);
    expect(badgeCalls().map((b) => b.length)).toEqual([100, 50]);
    expect(badgeCalls()[1][0]).toBe('u100');
  });

  it('a failed request makes its names askable again; no account or channel sends nothing', async () => {
    servis.sohbetRozetleri.mockRejectedValueOnce('Bağlantı hatası: x').mockResolvedValue({ rozetler: {} });
    store.getState().rozetIste('a');
    await vi.advanceTimersByTimeAsync(800);
    store.getState().rozetIste('a');
    await vi.advanceTimersByTimeAsync(800);
    expect(badgeCalls()).toEqual([['a'], ['a']]);

    store.setState({ morvaneKullanici: null });
    store.getState().rozetIste('b');
    await vi.advanceTimersByTimeAsync(800);
    expect(badgeCalls()).toHaveLength(2);
    store.getState().setMorvaneKullanici('ben');
    store.getState().rozetIste('b');
    await vi.advanceTimersByTimeAsync(800);
    expect(badgeCalls()[2]).toEqual(['b']);
  });

  it('merges badges and announces a loyal viewer once per connection, only when switched on', async () => {
    const rozet = { seviye: 7, yayinSayisi: 12, sadik: true, ilkKez: false };
    servis.sohbetRozetleri.mockResolvedValue({ rozetler: { sadik1: rozet, diger: { ...rozet, sadik: false, seviye: null } } });
    store.getState().addMessage(msg('1', { username: 'Sadik1' }));
    await vi.advanceTimersByTimeAsync(800);
    expect(store.getState().rozetler.sadik1).toEqual(rozet);
    expect(notify.bildir).toHaveBeenCalledTimes(1);
    expect(notify.bildir).toHaveBeenCalledWith(
      expect.objectContaining({ bildirimSadik: true }),
      'sadik',
      'Sadık izleyici yazdı',
      'sadik1 · 12 yayındır geliyor · seviye 7',
    );
    store.getState().rozetIste('diger'); // the same answer again: sadik1 already announced
    await vi.advanceTimersByTimeAsync(800);
    expect(notify.bildir).toHaveBeenCalledTimes(1);

    store.getState().disconnectPusher();
    store.setState({ channelSlug: 'kanal' });
    store.getState().rozetIste('x');
    await vi.advanceTimersByTimeAsync(800);
    expect(notify.bildir).toHaveBeenCalledTimes(2);

    store.getState().disconnectPusher();
    store.getState().setSetting('bildirimSadik', false);
    store.getState().rozetIste('y');
    await vi.advanceTimersByTimeAsync(800);
    expect(store.getState().rozetler.sadik1).toEqual(rozet);
    expect(notify.bildir).toHaveBeenCalledTimes(2);
  });

  it('an answer that arrives after a disconnect is dropped: no badges, no notification', async () => {
    let answer!: (v: unknown) => void;
    servis.sohbetRozetleri.mockImplementation(() => new Promise((r) => (answer = r as (v: unknown) => void)));
    store.getState().rozetIste('sadik1');
    await vi.advanceTimersByTimeAsync(800);
    store.getState().disconnectPusher();
    answer({ rozetler: { sadik1: { seviye: 1, yayinSayisi: 3, sadik: true, ilkKez: false } } });
    await settle();
    expect(store.getState().rozetler).toEqual({});
    expect(notify.bildir).not.toHaveBeenCalled();
  });

  it('messages that arrived just before a disconnect queue no badge request afterwards', async () => {
    servis.sohbetRozetleri.mockResolvedValue({ rozetler: {} });
    store.getState().addMessage(msg('1', { username: 'late' }));
    store.getState().disconnectPusher();
    store.setState({ channelSlug: 'kanal' });
    await vi.advanceTimersByTimeAsync(2_000);
    expect(badgeCalls()).toEqual([]);
  });
});

describe('history', () => {
  const at = (s: number) => new Date(1_700_000_000_000 + s * 1000);

  it('merges platform and archive without repeats, drops invalid times, keeps the newest 50 in order', () => {
    const platform = [msg('p1', { username: 'Ali', content: 'selam', timestamp: at(10) }), msg('p2', { timestamp: at(5) })];
    const archive = [
      archiveToMessage({ ts: '2023-11-14 22:13:24', kullanici: 'ali', icerik: 'selam', silindi: 0 }, 0),
      archiveToMessage({ ts: '2023-11-14 22:13:20', kullanici: 'veli', icerik: 'x', silindi: '1' }, 1),
      archiveToMessage({ kullanici: 'zaman-yok', icerik: 'x' }, 2),
    ];
    // make the archive's "ali" entry 4 s from the platform one (similar), "veli" far away
    archive[0].timestamp = at(14);
    archive[1].timestamp = at(5);
    const merged = mergeHistory(platform, archive);
    expect(merged.map((m) => m.id)).toEqual(['p2', 'arsiv:2023-11-14 22:13:20:veli:1', 'p1']);
    expect(merged.every((m) => m.gecmis === true)).toBe(true);
    expect(merged[1]).toMatchObject({ deleted: true, username: 'veli', type: 'message', badges: [] });

    const many = Array.from({ length: 60 }, (_, i) => msg(`h${i}`, { content: `c${i}`, timestamp: at(60 - i) }));
    const fifty = mergeHistory(many, []);
    expect(fifty).toHaveLength(50);
    expect(fifty[0].id).toBe('h49');
    expect(fifty[49].id).toBe('h0');
  });

  it('puts history in front of live messages, skipping entries already shown', () => {
    const live = [msg('live1', { username: 'ALI', content: 'selam', timestamp: at(100) }), msg('same-id', { timestamp: at(101) })];
    const history = [
      msg('h1', { username: 'ali', content: 'selam', timestamp: at(96) }), // similar to live1
      msg('h2', { username: 'ali', content: 'selam', timestamp: at(90) }), // 10 s apart: kept
      msg('same-id', { timestamp: at(50) }),
    ];
    expect(prependHistory(live, history, 300).map((m) => m.id)).toEqual(['h2', 'live1', 'same-id']);
    expect(prependHistory(live, history, 2).map((m) => m.id)).toEqual(['live1', 'same-id']);
  });

  it('loads both sources and drops a result that arrives after a disconnect', async () => {
    const platformPayload = {
      data: { messages: [{ id: 'k1', content: 'eski', created_at: at(1).toISOString(), sender: { username: 'a' } }, null] },
    };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetchMock = vi.fn(async () => new Response(JSON.stringify(platformPayload), { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    servis.sohbetArsivi.mockResolvedValue({ veri: [{ ts: '2023-11-14 22:13:25', kullanici: 'b', icerik: 'arşiv', silindi: 0 }] });
    try {
      const gen = rt.connectionGeneration;
      await store.getState().gecmisiYukle('kanal', 77, gen);
      expect(fetchMock).toHaveBeenCalledWith('https://web.kick.test/api/v1/chat/77/history');
      expect(servis.sohbetArsivi).toHaveBeenCalledWith('kanal');
      expect(store.getState().messages.map((m) => [m.id, m.gecmis])).toEqual([
        ['k1', true],
        ['arsiv:2023-11-14 22:13:25:b:0', true],
      ]);

      store.setState({ messages: [] });
      const pending = store.getState().gecmisiYukle('kanal', 77, rt.connectionGeneration);
      store.getState().disconnectPusher();
      await pending;
      expect(store.getState().messages).toEqual([]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('watched channels', () => {
  function fakeClient() {
    const channels = new Map<string, { bind: ReturnType<typeof vi.fn>; unbind_all: ReturnType<typeof vi.fn> }>();
    const client = {
      subscribe: vi.fn((name: string) => {
        if (!channels.has(name)) channels.set(name, { bind: vi.fn(), unbind_all: vi.fn() });
        return channels.get(name);
      }),
      unsubscribe: vi.fn(),
    };
    return { client, channels };
  }
  const lookups: Record<string, number> = { a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, ozel: 9 };

  beforeEach(() => {
    api.invoke.mockImplementation(async (cmd: string, args: { username?: string }) => {
      if (cmd !== 'get_user_info') return {};
      const id = lookups[args.username!];
      if (id === undefined) throw 'Kanal bulunamadı (404)';
      return { chatroom: { id } };
    });
    rt.pusherClient = fakeClient().client as unknown as PusherClient;
    store.setState({ channelSlug: 'Kanal', chatroomId: 9 });
  });

  it.each<[string, string | true]>([
    ['  HTTPS://www.kick.test/A?ref=x#top', true],
    ['@b', true],
    ['kick.test/c', '"kick.test" bulunamadı'], // only a full address with its scheme is cut
    ['   ', 'Kanal adı boş.'],
    ['kanal', 'Bu zaten bağlı olduğun kanal.'],
    ['ozel', 'Bu zaten bağlı olduğun kanal.'], // the open room under another name
    ['yok', '"yok" bulunamadı ya da sohbeti okunamıyor.'],
  ])('izlemeEkle(%j)', async (input, expected) => {
    const res = await store.getState().izlemeEkle(input);
    if (expected === true) {
      expect(res).toEqual({ ok: true });
      expect(store.getState().izlenenler).toHaveLength(1);
      expect(store.getState().toasts.at(-1)?.message).toMatch(/^[ab] izleniyor$/);
    } else {
      expect(res.ok).toBe(false);
      expect(!res.ok && res.hata).toContain(expected);
    }
  });

  it('at most four, also when adds overlap; no client refuses', async () => {
    const results = await Promise.all(['a', 'b', 'c', 'd', 'e', 'a'].map((x) => store.getState().izlemeEkle(x)));
    expect(results.filter((r) => r.ok)).toHaveLength(4);
    expect(store.getState().izlenenler.map((k) => k.slug)).toEqual(['a', 'b', 'c', 'd']);
    expect(await store.getState().izlemeEkle('f')).toEqual({ ok: false, hata: 'En fazla 4 ek kanal izlenebilir.' });
    expect(await store.getState().izlemeEkle('a')).toEqual({ ok: false, hata: 'Bu kanal zaten listede.' });
    store.getState().izlemeKaldir('d');
    rt.pusherClient = null;
    expect(await store.getState().izlemeEkle('f')).toEqual({ ok: false, hata: 'Önce bir kanala bağlan.' });
  });

  it('keeps 150 messages, counts unread up to 999, selecting the tab resets it', async () => {
    await store.getState().izlemeEkle('a');
    const add = store.getState().addMessage;
    for (let i = 0; i < 1_005; i++) add(msg(`w${i}`), 'a');
    add(msg('w3'), 'a');
    add(msg('elsewhere'), 'nope');
    vi.advanceTimersByTime(100);
    let k = store.getState().izlenenler[0];
    expect(k.mesajlar).toHaveLength(150);
    expect(k.mesajlar[0].id).toBe('w855');
    expect(k.okunmamis).toBe(999);
    store.getState().izlemeSec('a');
    add(msg('w2000'), 'a');
    vi.advanceTimersByTime(100);
    k = store.getState().izlenenler[0];
    expect([k.okunmamis, store.getState().aktifIzleme, k.mesajlar.at(-1)?.id]).toEqual([0, 'a', 'w2000']);
    expect(store.getState().messages).toEqual([]);

    store.getState().izlemeKullaniciSil('a', 'USER');
    expect(store.getState().izlenenler[0].mesajlar.every((m) => m.deleted)).toBe(true);
    store.getState().izlemeKaldir('a');
    expect([store.getState().izlenenler, store.getState().aktifIzleme]).toEqual([[], '']);
    expect(rt.watchedSubscriptions.size).toBe(0);
  });
});

describe('featured and moderation flags', () => {
  it('toggleFeatured removes at 16 and refuses a 17th new one', () => {
    for (let i = 0; i < 16; i++) store.getState().toggleFeatured(msg(`f${i}`));
    store.getState().toggleFeatured(msg('f16'));
    expect(store.getState().featuredMessages).toHaveLength(16);
    expect(store.getState().toasts.at(-1)).toMatchObject({ message: 'En fazla 16 mesaj öne çıkarılabilir', type: 'warning' });
    store.getState().toggleFeatured(msg('f3'));
    expect(store.getState().featuredMessages.map((f) => f.id)).not.toContain('f3');
    expect(store.getState().featuredMessages[0]).toEqual({ id: 'f0', displayName: 'user', username: 'user', color: '#fff', content: 'text f0' });
  });

  it.each<[string, string | null, boolean, boolean]>([
    ['kanal', null, false, false],
    ['', 'ben', false, false],
    ['baskasi', 'ben', true, false],
    ['BEN', 'ben', true, true],
  ])('refreshModStatus(%j, %j)', (slug, user, canModerate, isSubscriber) => {
    store.setState({ channelSlug: slug, morvaneKullanici: user });
    store.getState().refreshModStatus();
    expect([store.getState().canModerate, store.getState().isSubscriber]).toEqual([canModerate, isSubscriber]);
  });
});
