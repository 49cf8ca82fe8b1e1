// The hand-over from the connect screen that index.html draws to the connect
// screen of the front end: the page's own markup and pre-paint script, then the
// screen rendered into the page's root as boot.tsx renders it.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

const fetchChannelInfo = vi.hoisted(() => vi.fn((_slug: string) => Promise.reject(new Error('Kanal alınamadı (404)'))));
vi.mock('../platform/channel', () => ({ fetchChannelInfo }));

import '../../i18n';
import { chatStore } from '../../chatStore';
import { ConnectScreen } from './ConnectScreen';
import { CONNECT_INPUT_LIMIT, MANUAL_ID_LIMIT, fillConnectLimit } from './connectInput';

// As the build serves it: with the input's limit written in.
const page = fillConnectLimit(readFileSync(resolve(import.meta.dirname, '../../../index.html'), 'utf8'));
const body = /<body>([\s\S]*?)<script type="module"/.exec(page)![1];
const prePaint = /<script>([\s\S]*?)<\/script>/.exec(page)![1];

beforeAll(() => {
  new Function(prePaint)();
});

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  fetchChannelInfo.mockClear();
});

const press = (el: Element, key: string) =>
  el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));

describe('the connect screen takes over the input of the page', () => {
  const cases = [
    {
      name: 'text and a backward selection, then Enter: the lookup runs once with the text',
      before: 'MyCh',
      after: 'annel',
      selection: [2, 6, 'backward'] as const,
      enter: true,
      lookups: [['mychannel']],
      error: '✗ "mychannel" adında kanal bulunamadı.',
    },
    {
      name: 'text with the caret inside it, no Enter: nothing is looked up',
      before: 'abc',
      after: 'd',
      selection: [1, 1, 'none'] as const,
      enter: false,
      lookups: [],
      error: null,
    },
    {
      name: 'Enter on blank text: refused as in the screen itself',
      before: '  ',
      after: ' ',
      selection: [3, 3, 'none'] as const,
      enter: true,
      lookups: [],
      error: null,
    },
    {
      // A script's text (the input's own limit stops typing): cut to the
      // limit, a pair of surrogates at the cut dropped whole, the caret kept inside.
      name: 'a text over the limit, then Enter: the text is cut to the limit before the lookup',
      before: 'a'.repeat(CONNECT_INPUT_LIMIT - 1),
      after: '😀'.repeat(100_000),
      selection: [CONNECT_INPUT_LIMIT + 500, CONNECT_INPUT_LIMIT + 500, 'none'] as const,
      enter: true,
      adopted: {
        value: 'a'.repeat(CONNECT_INPUT_LIMIT - 1),
        selection: [CONNECT_INPUT_LIMIT - 1, CONNECT_INPUT_LIMIT - 1, 'none'],
      },
      lookups: [['a'.repeat(CONNECT_INPUT_LIMIT - 1)]],
      error: `✗ "${'a'.repeat(CONNECT_INPUT_LIMIT - 1)}" adında kanal bulunamadı.`,
    },
  ];

  it.each(cases)('$name', async ({ before, after, selection, enter, adopted, lookups, error }) => {
    document.body.innerHTML = body;
    const statik = document.querySelector<HTMLInputElement>('#root [data-static] input.connect-input')!;
    expect(statik.placeholder).toBe('connect <yayıncı>');
    expect(statik.maxLength).toBe(CONNECT_INPUT_LIMIT);
    statik.focus();
    statik.value = before;
    if (enter) press(statik, 'Enter');
    press(statik, 'a'); // any other key marks nothing

    await act(async () => {
      root = createRoot(document.getElementById('root')!);
      root.render(
        <StrictMode>
          <ConnectScreen onConnected={() => {}} />
        </StrictMode>,
      );
      // Typed after the front end started rendering, before its commit.
      statik.value = before + after;
      statik.setSelectionRange(selection[0], selection[1], selection[2]);
    });

    const input = document.querySelector<HTMLInputElement>('[data-testid="connect-slug"]')!;
    expect(document.querySelector('[data-static]')).toBeNull();
    expect(input.maxLength).toBe(CONNECT_INPUT_LIMIT);
    expect({
      value: input.value,
      selection: [input.selectionStart, input.selectionEnd, input.selectionDirection],
      focused: document.activeElement === input,
    }).toEqual({ ...(adopted ?? { value: before + after, selection: [...selection] }), focused: true });
    expect(fetchChannelInfo.mock.calls).toEqual(lookups);
    expect(document.querySelector('.connect-error')?.textContent ?? null).toBe(error);
  });
});

describe('the manual form cuts a paste to its limits', () => {
  const MB = 1 << 20;
  const cases = [
    {
      name: 'a megabyte pasted as the name: cut to the connect input\'s limit',
      field: 'connect-manual-name',
      paste: 'a'.repeat(MB),
      value: 'a'.repeat(CONNECT_INPUT_LIMIT),
    },
    {
      // The largest id the page reads exactly, with blanks around it as copied
      // from a network log, then a megabyte more.
      name: 'the largest id followed by a megabyte, pasted as the id: cut to the id\'s limit, the id read whole',
      field: 'connect-manual-id',
      paste: ' 9007199254740991 ' + '7'.repeat(MB),
      value: ' 9007199254740991 ' + '7'.repeat(MANUAL_ID_LIMIT - 18),
    },
  ];

  it.each(cases)('$name', async ({ field, paste, value }) => {
    const connectPusher = vi.fn();
    chatStore.setState({ connectPusher, toasts: [] });
    const onConnected = vi.fn();
    const user = userEvent.setup();
    document.body.innerHTML = '';
    try {
      render(<ConnectScreen onConnected={onConnected} />);
      await user.click(screen.getByTestId('connect-manual-toggle'));
      const input = screen.getByTestId<HTMLInputElement>(field);
      await user.click(input);
      await user.paste(paste);
      expect(input.value.length).toBe(value.length);
      expect(input.value).toBe(value);

      if (field === 'connect-manual-id') {
        await user.click(screen.getByTestId('connect-manual-button'));
        expect(connectPusher.mock.calls).toEqual([[9007199254740991, { botAktif: false }]]);
        expect(onConnected).toHaveBeenCalledOnce();
      }
    } finally {
      cleanup();
    }
  });

  it('a name the platform refused, longer folded than the limit: cut to it in the manual form', async () => {
    fetchChannelInfo.mockRejectedValueOnce(new Error('Kick erişimi engelledi (403)'));
    const user = userEvent.setup();
    document.body.innerHTML = '';
    try {
      render(<ConnectScreen onConnected={() => {}} />);
      await user.click(screen.getByTestId('connect-slug'));
      await user.paste('İ'.repeat(CONNECT_INPUT_LIMIT));
      await user.keyboard('{Enter}');
      const name = await screen.findByTestId<HTMLInputElement>('connect-manual-name');
      expect(fetchChannelInfo.mock.calls).toEqual([['i̇'.repeat(CONNECT_INPUT_LIMIT)]]);
      expect(name.value).toBe('i̇'.repeat(CONNECT_INPUT_LIMIT / 2));
    } finally {
      cleanup();
    }
  });
});
