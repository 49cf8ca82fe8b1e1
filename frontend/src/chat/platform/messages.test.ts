import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  isCssHexColor,
  kullaniciRengi,
  mapSystemNotice,
  parseChatMessage,
  subscriberBadgeImage,
  type ChatMessage,
} from './messages';
import { systemNoticeHandler } from './realtime';

describe('kullaniciRengi', () => {
  it.each([
    ['', '#ff6b6b'],
    ['abc', '#ee5a24'],
    // the running value leaves the 32-bit range: a wrapped sum gives #576574
    ['ÇağlarYılmaz', '#ff9ff3'],
    ['a_very_long_username_1234567890', '#5f27cd'],
    ['Zeynep', '#8395a7'],
  ])('%j → %s', (name, colour) => {
    expect(kullaniciRengi(name)).toBe(colour);
  });
});

describe('parseChatMessage', () => {
  let errors: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => errors.mockRestore());

  const sender = (extra: object = {}) => ({ username: 'Ayse', slug: 'ayse', identity: { color: '#AbC123', badges: [] }, ...extra });

  it.each<[string, unknown, Partial<ChatMessage>]>([
    [
      'full payload',
      {
        id: 'm1',
        content: 'selam [emote:1:x]',
        type: 'reply',
        created_at: '2024-05-01T10:00:00Z',
        metadata: { original_sender: { username: 'b' } },
        sender: sender({
          identity: {
            color: '#AbC123',
            badges: [{ type: 'subscriber', count: 3 }, { type: '', text: 'VIP' }, {}],
          },
        }),
      },
      {
        id: 'm1',
        content: 'selam [emote:1:x]',
        username: 'Ayse',
        displayName: 'Ayse',
        color: '#AbC123',
        type: 'reply',
        deleted: false,
        metadata: { original_sender: { username: 'b' } },
        badges: [{ type: 'subscriber', count: 3 }, { type: 'vip' }, { type: 'unknown' }],
        timestamp: new Date('2024-05-01T10:00:00Z'),
      },
    ],
    [
      'slug only, no colour, no content',
      { id: 'm2', sender: { slug: 'mehmet' } },
      { username: 'mehmet', displayName: 'Bilinmeyen', color: kullaniciRengi(''), content: '', type: 'message', metadata: null, badges: [] },
    ],
    [
      'no sender at all',
      { id: 'm3', content: 'x' },
      { username: 'Bilinmeyen', displayName: 'Bilinmeyen' },
    ],
    [
      'platform colour that is not a hex colour is replaced',
      { id: 'm4', sender: sender({ identity: { color: 'red;background:url(x)' } }) },
      { color: kullaniciRengi('Ayse') },
    ],
    ['numeric id becomes text', { id: 42, sender: sender() }, { id: '42' }],
  ])('%s', (_name, payload, expected) => {
    expect(parseChatMessage(payload)).toMatchObject(expected);
  });

  it.each([
    ['null', null],
    ['undefined', undefined],
    ['badge list that is not a list', { id: 'x', sender: { username: 'a', identity: { badges: 'vip' } } }],
  ])('%s gives none and logs', (_name, payload) => {
    expect(parseChatMessage(payload)).toBeNull();
    expect(errors).toHaveBeenCalledWith('Mesaj parse hatası:', expect.anything(), payload);
  });

  // A reply as the platform sends it: ids as uuid texts, the sender's id a
  // number, emote tokens in the quoted content. Views read only `reply`.
  it.each<[string, unknown, ChatMessage['reply']]>([
    [
      'reply with sender and quoted message',
      {
        original_sender: { id: 1234, username: 'Ali_K' },
        original_message: { id: '9f3c2a7e-1b2d-4c5e-8f90-a1b2c3d4e5f6', content: 'ne oldu [emote:37244:]' },
      },
      { id: '9f3c2a7e-1b2d-4c5e-8f90-a1b2c3d4e5f6', content: 'ne oldu [emote:37244:]', username: 'Ali_K' },
    ],
    ['quoted message without sender', { original_message: { id: 7, content: 'x' } }, { id: '7', content: 'x', username: null }],
    ['quoted message without id', { original_sender: { username: 'a' }, original_message: {} }, { id: null, content: '', username: 'a' }],
    ['sender only', { original_sender: { username: 'b' } }, undefined],
    ['celebration', { celebration: { type: 'subscription_renewed', total_months: 3 } }, undefined],
  ])('reply: %s', (_name, metadata, reply) => {
    const m = parseChatMessage({ id: 'r1', type: 'reply', content: 'c', metadata, sender: sender() })!;
    expect(m.metadata).toEqual(metadata);
    expect(m.reply).toEqual(reply);
    expect('reply' in m).toBe(reply !== undefined);
  });

  it('times: missing created_at is now, unreadable stays invalid', () => {
    vi.useFakeTimers({ now: new Date('2024-06-01T12:00:00Z') });
    try {
      expect(parseChatMessage({ id: 'a' })!.timestamp.toISOString()).toBe('2024-06-01T12:00:00.000Z');
      expect(parseChatMessage({ id: 'a', created_at: 'dün' })!.timestamp.getTime()).toBeNaN();
    } finally {
      vi.useRealTimers();
    }
  });

  it('messages without an id in the same millisecond get distinct ids', () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    try {
      const ids = new Set(Array.from({ length: 50 }, () => parseChatMessage({ content: 'x' })!.id));
      expect(ids.size).toBe(50);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['#fff', true], ['#ffff', true], ['#a1b2c3', true], ['#a1b2c3d4', true],
    ['#ff', false], ['#fffff', false], ['fff', false], ['#ggg', false], ['red', false], ['#fff;x', false],
  ])('isCssHexColor(%j) = %s', (v, ok) => {
    expect(isCssHexColor(v)).toBe(ok);
  });
});

describe('subscriberBadgeImage', () => {
  const badges = [
    { months: 1, badge_image: { src: 'one.png' } },
    { months: 3, badge_image: { srcset: 'three.png 1x' } },
    { months: 6, badge_image: { src: 'six.png' } },
  ];
  it.each<[unknown, unknown, string | null]>([
    [badges, 4, 'three.png 1x'],
    [badges, 12, 'six.png'],
    [badges, 0, 'one.png'],
    [badges, undefined, 'one.png'],
    [badges, '6', 'six.png'],
    [[{ months: 2, badge_image: { src: 'a' } }, { months: 2, badge_image: { src: 'b' } }], 5, 'a'],
    [[{ months: 1, badge_image: {} }], 3, null],
    [[], 3, null],
    [null, 3, null],
  ])('%#: months %j', (list, months, src) => {
    expect(subscriberBadgeImage(list, months)?.src ?? null).toBe(src);
  });
});

describe('mapSystemNotice', () => {
  it.each<[string, object, { anahtar: string; content: string; color: string } | null]>([
    ['App\\Events\\SubscriptionEvent', {}, { anahtar: 'abone:Biri', content: 'Biri abone oldu!', color: '#feca57' }],
    ['App\\Events\\SubscriptionEvent', { username: 'ali', months: 3 }, { anahtar: 'abone:ali', content: 'ali abone oldu! (3 ay)', color: '#feca57' }],
    ['App\\Events\\ChannelSubscriptionEvent', { user: { username: 'veli' } }, { anahtar: 'abone:veli', content: 'veli abone oldu!', color: '#feca57' }],
    ['App\\Events\\ChannelSubscriptionEvent', {}, null],
    ['App\\Events\\GiftedSubscriptionsEvent', { gifter_username: 'g', gifted_usernames: [] }, { anahtar: 'hediye:g', content: 'g, 1 kişiye abonelik hediye etti!', color: '#feca57' }],
    ['App\\Events\\LuckyUsersWhoGotGiftSubscriptionsEvent', { usernames: ['a', 'b', 'c'] }, { anahtar: 'hediye:Biri', content: 'Biri, 3 kişiye abonelik hediye etti!', color: '#feca57' }],
    ['App\\Events\\StreamHostEvent', { host_username: 'h', number_viewers: 12 }, { anahtar: 'host:h', content: 'h, yayını hostladı! (12 izleyici)', color: '#48dbfb' }],
    ['KicksGifted', { sender: { username: 'k' } }, { anahtar: 'kicks:k:', content: 'k, KICKs gönderdi!', color: '#10ac84' }],
    ['App\\Events\\kicksgiftedevent', { username: 'k', gift: { amount: 0, name: 'Roket' }, gift_transaction_id: 't9' }, { anahtar: 'kicks:t9', content: 'k, 0 KICKs gönderdi! (Roket)', color: '#10ac84' }],
    ['SomethingKicks', { amount: 50, user: { username: 'u' } }, { anahtar: 'kicks:u:50', content: 'u, 50 KICKs gönderdi!', color: '#10ac84' }],
    ['SomethingKicks', {}, null],
    ['RewardRedeemedEvent', { id: 'r1', user_name: 'z', reward_title: 'Şarkı', user_input: 'lütfen' }, { anahtar: 'odul:r1:z:Şarkı', content: "z, kanal ödülü kullandı: 'Şarkı' — lütfen", color: '#10ac84' }],
    ['Other', { reward: { cost: 5 }, redeemer: { username: 'r' } }, { anahtar: 'odul::r:bir ödül', content: "r, kanal ödülü kullandı: 'bir ödül'", color: '#10ac84' }],
    ['ItemBuyEvent', { sender: { username: 's' }, title: 'Kılıç' }, { anahtar: 'esya:s:Kılıç', content: "s, 'Kılıç' aldı!", color: '#10ac84' }],
    ['Other', { item_name: 'Kalkan', cost: 0 }, null],
    ['Other', { item_name: 'Kalkan', cost: 10 }, { anahtar: 'esya:Biri:Kalkan', content: "Biri, 'Kalkan' aldı!", color: '#10ac84' }],
  ])('%s %j', (name, payload, expected) => {
    const n = mapSystemNotice(name, payload);
    if (expected === null) expect(n).toBeNull();
    else expect(n).toMatchObject(expected);
  });
});

describe('systemNoticeHandler', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('shows a notice once per 15,000 ms per key, across channels, and ignores protocol and chat events', () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const added: ChatMessage[] = [];
    const seen = new Map<string, number>();
    const onMain = systemNoticeHandler((m) => added.push(m), seen);
    const onExtra = systemNoticeHandler((m) => added.push(m), seen);
    const gift = { gifter_username: 'g', gifted_usernames: ['a'] };

    onMain('App\\Events\\GiftedSubscriptionsEvent', gift);
    vi.advanceTimersByTime(900);
    onExtra('App\\Events\\GiftedSubscriptionsEvent', gift);
    expect(added.map((m) => m.content)).toEqual(['g, 1 kişiye abonelik hediye etti!']);
    expect(added[0]).toMatchObject({ type: 'system', username: 'g', displayName: 'g', badges: [], metadata: null, deleted: false });

    vi.advanceTimersByTime(14_100); // exactly 15,000 ms after the first: still a repeat
    onMain('App\\Events\\GiftedSubscriptionsEvent', gift);
    expect(added).toHaveLength(1);
    vi.advanceTimersByTime(1_000);
    onMain('App\\Events\\GiftedSubscriptionsEvent', gift);
    expect(added).toHaveLength(2);

    for (const [name, payload] of [
      ['pusher:subscription_succeeded', { username: 'x', months: 1 }],
      ['pusher_internal:subscription_succeeded', { reward_title: 'x' }],
      ['App\\Events\\ChatMessageEvent', { reward_title: 'x' }],
      ['App\\Events\\SubscriptionEvent', null],
      ['App\\Events\\SubscriptionEvent', 'text'],
    ] as const) {
      onMain(name, payload);
    }
    expect(added).toHaveLength(2);
    // old keys were pruned when the later notice came
    expect([...seen.keys()]).toEqual(['hediye:g']);
  });
});
