// The form that adds a watched channel takes a name or a link as the connect
// screen does, so it has the connect input's limit: a pasted megabyte must not
// sit in the field (and stall the page) or reach the lookup whole.
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, expect, it, vi } from 'vitest';

import '../../i18n';
import { chatStore } from '../../chatStore';
import { CONNECT_INPUT_LIMIT } from './connectInput';
import { KanalSekmeleri } from './KanalSekmeleri';

afterEach(() => cleanup());

it('a megabyte pasted into the watch form is cut to the connect input\'s limit, and that is what is looked up', async () => {
  const izlemeEkle = vi.fn(async (_metin: string) => ({ ok: true as const }));
  chatStore.setState({ channelSlug: 'ana', izlenenler: [], izlemeEkle });
  const user = userEvent.setup();
  render(<KanalSekmeleri />);
  await user.click(screen.getByTestId('watch-add-toggle'));
  const input = screen.getByTestId<HTMLInputElement>('watch-add-input');
  await user.click(input);
  await user.paste('kanal' + 'a'.repeat(1 << 20));
  expect(input.value).toBe('kanal' + 'a'.repeat(CONNECT_INPUT_LIMIT - 5));
  await user.click(screen.getByTestId('watch-add-button'));
  expect(izlemeEkle.mock.calls).toEqual([['kanal' + 'a'.repeat(CONNECT_INPUT_LIMIT - 5)]]);
});
