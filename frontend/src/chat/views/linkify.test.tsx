import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const openUrl = vi.hoisted(() => vi.fn((_url: string) => Promise.resolve(null)));
vi.mock('../../shell/api', () => ({ openUrl, invoke: vi.fn(() => Promise.reject('yok')) }));

import { emoteImageUrl } from '../platform/kickPlatform';
import { MAX_CONTENT_CHARS } from '../platform/message';
import { messagePieces, openExternal, searchWeb, type Piece } from './linkify';
import { MessageText } from './MessageText';

afterEach(() => {
  cleanup();
  openUrl.mockClear();
});

const m = (metin: string): Piece => ({ tur: 'metin', metin });
const l = (metin: string, href: string): Piece => ({ tur: 'link', metin, href });
const e = (id: string, ad: string): Piece => ({ tur: 'emote', id, ad });

describe('message text pieces', () => {
  it.each<[string, Piece[]]>([
    // trailing punctuation stays outside, the same characters inside stay in
    ['bak https://a.com/x).', [m('bak '), l('https://a.com/x', 'https://a.com/x'), m(').')]],
    ['https://a.com/?q=1,2!', [l('https://a.com/?q=1,2', 'https://a.com/?q=1,2'), m('!')]],
    [
      'www.ex.com/wiki/Foo_(bar)_baz ok',
      [l('www.ex.com/wiki/Foo_(bar)_baz', 'https://www.ex.com/wiki/Foo_(bar)_baz'), m(' ok')],
    ],
    ['WWW.Ex.com', [l('WWW.Ex.com', 'https://www.ex.com/')]],
    ['HTTP://EX.com/A', [l('HTTP://EX.com/A', 'http://ex.com/A')]],
    // a start followed by a single character is no link
    ['http://a www.b', [m('http://a www.b')]],
    // other schemes never become links
    ['javascript:alert(1)', [m('javascript:alert(1)')]],
    ['data:text/html,<b>x</b> mailto:a@b.co', [m('data:text/html,<b>x</b> mailto:a@b.co')]],
    // "<" ends a link; text that looks like markup stays text
    [
      '<img src=x onerror=alert(1)>https://x.y<script>',
      [m('<img src=x onerror=alert(1)>'), l('https://x.y', 'https://x.y/'), m('<script>')],
    ],
    ["'https://q.io'", [m("'"), l('https://q.io', 'https://q.io/'), m("'")]],
    // emotes
    ['[emote:37226:KEKW] güldüm', [e('37226', 'KEKW'), m(' güldüm')]],
    ['a[emote:1:x y]www.b.com', [m('a'), e('1', 'x y'), l('www.b.com', 'https://www.b.com/')]],
    ['[emote:12a:KEKW] [emote::x]', [m('[emote:12a:KEKW] [emote::x]')]],
    // real messages carry emotes without a name
    ['[emote:37244:]', [e('37244', '')]],
    ['a [emote:5:][emote:6:b]', [m('a '), e('5', ''), e('6', 'b')]],
    ['', []],
  ])('%j', (input, expected) => {
    expect(messagePieces(input)).toEqual(expected);
  });
});

// Texts of about `n` units built to make a tokenizer or a link pattern retry
// from every start, each with the pieces it must give.
function hostile(n: number): [string, string, Piece[]][] {
  const times = (unit: string) => Math.floor(n / unit.length);
  const k = times('[emote:1:]');
  const open = '[emote:1:'.repeat(times('[emote:1:'));
  const digits = ('[emote:' + '7'.repeat(40)).repeat(times('[emote:' + '7'.repeat(40)));
  const unit = `[emote:7:K] www.a.co ${'x'.repeat(60)} `;
  const mixed = times(unit);
  return [
    ['emotes back to back', '[emote:1:]'.repeat(k), Array.from({ length: k }, () => e('1', ''))],
    ['emote starts never closed', open, [m(open)]],
    ['emote starts closed once, at the end', `${open}]`, [e('1', open.slice('[emote:1:'.length))]],
    ['emote ids never followed by ":"', digits, [m(digits)]],
    ['a link start before a run of trailing punctuation', `http://${'.'.repeat(n - 7)}`, [m(`http://${'.'.repeat(n - 7)}`)]],
    [
      'emotes between links',
      unit.repeat(mixed),
      Array.from({ length: mixed }, () => [e('7', 'K'), m(' '), l('www.a.co', 'https://www.a.co/'), m(` ${'x'.repeat(60)} `)]).flat(),
    ],
  ];
}

// At the largest text a message may have, then at 250 times that: a
// tokenizer that is quadratic on any of these shapes takes minutes there and
// fails on the test's time-out, a linear one takes milliseconds.
describe.each([
  ['the largest message text', MAX_CONTENT_CHARS],
  ['a text far over it', 250 * MAX_CONTENT_CHARS],
])('hostile shapes, %s', (_, n) => {
  it.each(hostile(n))('%s', (_name, input, expected) => {
    expect(input.length).toBeLessThanOrEqual(n);
    expect(input.length).toBeGreaterThan(n - 100);
    // One text to compare: a deep comparison of 100,000 pieces is slower than making them.
    const flat = (pieces: Piece[]) => pieces.map((p) => JSON.stringify(p)).join('\n');
    expect(flat(messagePieces(input))).toBe(flat(expected));
  });
});

it('leaves addresses as text where links are off (reply quotes), emotes still drawn', () => {
  expect(messagePieces('www.a.com [emote:1:]', false)).toEqual([m('www.a.com '), e('1', '')]);
});

describe('rendered message text', () => {
  it('keeps markup as text, gives links their absolute https target and opens them through the opener', () => {
    const { container } = render(
      <MessageText content={'<img src=x onerror="alert(1)"> www.ex.com/a_(b)_c [emote:37226:KEKW]'} />,
    );
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
    const imgs = container.querySelectorAll('img');
    expect(imgs).toHaveLength(1);
    expect(imgs[0].getAttribute('src')).toBe(emoteImageUrl('37226'));
    expect(imgs[0].getAttribute('alt')).toBe('KEKW');
    expect(imgs[0].getAttribute('title')).toBe('KEKW');

    const a = container.querySelector('a.msg-link')!;
    expect(a.getAttribute('href')).toBe('https://www.ex.com/a_(b)_c');
    expect(a.textContent).toBe('www.ex.com/a_(b)_c');
    const notPrevented = fireEvent.click(a);
    expect(notPrevented).toBe(false);
    expect(openUrl).toHaveBeenCalledWith('https://www.ex.com/a_(b)_c');
  });

  it('opens only http(s) addresses and encodes a web search', () => {
    openExternal('javascript:alert(1)');
    openExternal('www.x.com');
    searchWeb('a&b c/?#');
    expect(openUrl.mock.calls.map((c) => c[0])).toEqual([
      'https://www.x.com/',
      'https://www.google.com/search?q=a%26b%20c%2F%3F%23',
    ]);
  });
});
