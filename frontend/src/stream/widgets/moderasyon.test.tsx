// The two moderation widgets of the dashboard: the chat modes held by the
// account service's bot, and the moderation log of the live feed.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../shell/api', () => ({
  invoke: vi.fn(() => Promise.resolve(null)),
  openUrl: vi.fn(() => Promise.resolve(null)),
  appWindow: {},
  notification: {},
}));
vi.mock('../../shell/hesapServisi', async (asil) => (await import('../../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));

import { servisiYonlendir, telde, type ServisIstegi } from '../../../test/hesapServisiSahtesi';
import { hesapServisi } from '../../shell/hesapServisi';
import { Denetim } from './Denetim';
import { KanalEylem } from './KanalEylem';

/** The account-service calls made since the last `servis`, in order. */
let istekler: ServisIstegi[];

/** Answers account-service calls (see servisiYonlendir). */
function servis(cevapla: (i: ServisIstegi) => unknown) {
  istekler = servisiYonlendir(hesapServisi, cevapla);
}

const settle = () => act(async () => {});

beforeEach(() => {
  servis(() => null);
});

afterEach(cleanup);

describe('chat-mode switches', () => {
  it('flips at once, sends only the changed keys and takes back only a failed change', async () => {
    const ayar = { slow_mode: true, message_interval: 5, subscribers_mode: false, emotes_mode: false, followers_mode: false, account_age_mode: false, allow_link: true };
    let takipciRet: (e: unknown) => void = () => {};
    servis((i) => {
      const govde = i.args[0];
      if (i.ad === 'kanalAyari') return { ayar };
      if ('followers_mode' in (govde as object))
        return new Promise((_res, rej) => {
          takipciRet = rej;
        });
      if ('emotes_mode' in (govde as object)) return { ayar: { ...ayar, emotes_mode: true, followers_mode: true } };
      throw new Error('Bot yetkisi yok (403 Forbidden)');
    });
    render(<KanalEylem akis={{ olaylar: null, modlog: null }} />);
    await settle();
    const anahtar = (k: string) => screen.getByTestId(`kanal-anahtar-${k}`) as HTMLButtonElement;
    expect(screen.getByText("Her 5 sn'de bir mesaj")).toBeTruthy();
    expect(screen.getByTestId('kanal-aralik-5').getAttribute('aria-pressed')).toBe('true');

    // followers_mode: flipped at once, disabled while its request runs; others stay usable.
    fireEvent.click(anahtar('followers_mode'));
    expect(anahtar('followers_mode').getAttribute('aria-checked')).toBe('true');
    expect(anahtar('followers_mode').disabled).toBe(true);
    expect(anahtar('subscribers_mode').disabled).toBe(false);

    // The interval 30 fails meanwhile: only its two keys go back, the error shows without its status.
    fireEvent.click(screen.getByTestId('kanal-aralik-30'));
    await settle();
    expect(screen.getByTestId('kanal-aralik-5').getAttribute('aria-pressed')).toBe('true');
    expect(anahtar('followers_mode').getAttribute('aria-checked')).toBe('true');
    expect(screen.getByTestId('kanal-eylem-hata').textContent).toBe('Bot yetkisi yok');

    // The current interval sends nothing.
    fireEvent.click(screen.getByTestId('kanal-aralik-5'));

    // Emote mode succeeds meanwhile: the answer's record replaces the whole state.
    fireEvent.click(anahtar('emotes_mode'));
    await settle();
    expect(anahtar('emotes_mode').getAttribute('aria-checked')).toBe('true');
    expect(screen.queryByTestId('kanal-eylem-hata')).toBeNull();

    // followers_mode fails last: only it goes back; emote mode keeps the newer value.
    await act(async () => takipciRet('Zaman aşımı (504)'));
    expect(anahtar('followers_mode').getAttribute('aria-checked')).toBe('false');
    expect(anahtar('followers_mode').disabled).toBe(false);
    expect(anahtar('emotes_mode').getAttribute('aria-checked')).toBe('true');
    expect(screen.getByTestId('kanal-eylem-hata').textContent).toBe('Zaman aşımı');

    expect(istekler.map(telde)).toEqual([
      ['kanalAyari'],
      ['kanalAyariYaz', JSON.stringify({ followers_mode: true })],
      ['kanalAyariYaz', JSON.stringify({ slow_mode: true, message_interval: 30 })],
      ['kanalAyariYaz', JSON.stringify({ emotes_mode: true })],
    ]);
  });

  it.each<[string, () => unknown, string]>([
    ['a refused load shows the cut error', () => { throw new Error('Bu kanalda bot moderatör değil (403 Forbidden)'); }, 'Bu kanalda bot moderatör değil'],
    ['an answer without a record', () => ({}), 'Bu kanalda bot moderatör değil.'],
  ])('%s', async (_what, cevap, text) => {
    servis(cevap);
    render(<KanalEylem akis={{ olaylar: null, modlog: null }} />);
    expect(document.querySelector('.ymp-yukle')).not.toBeNull();
    await settle();
    expect(document.querySelector('.ymp-bos')?.textContent).toBe(text);
  });
});

describe('moderation widget', () => {
  it('waits for the feed, notes an empty log and labels each action', () => {
    const { rerender } = render(<Denetim akis={{ modlog: null }} />);
    expect(document.querySelector('.ymp-yukle')).not.toBeNull();
    rerender(<Denetim akis={{ modlog: [] }} />);
    expect(document.querySelector('.ymp-bos')?.textContent).toBe('Denetim kaydı yok.');
    const at = new Date(2026, 2, 5, 9, 7).toISOString();
    rerender(
      <Denetim
        akis={{
          modlog: [
            { id: 1, action: 'timeout', kick_username: 'ali', moderator: 'mod1', created_at: at },
            { id: '2', action: 'delete', kick_username: 'veli', created_at: 'dün' },
            { id: 3, action: 'slow_on', kick_username: 'x' },
          ],
        }}
      />,
    );
    expect(screen.getAllByTestId('denetim-satir').map((r) => r.textContent)).toEqual(['SUSTURalimod109:07', 'SİLİNDİvelibilinmiyor', 'SLOW_ONxbilinmiyor']);
  });
});
