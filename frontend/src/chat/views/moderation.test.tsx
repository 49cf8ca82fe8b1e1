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

import { servisiYonlendir, telde, type ServisIstegi } from '../../../test/hesapServisiSahtesi';
import { chatStore } from '../../chatStore';
import { hesapServisi } from '../../shell/hesapServisi';
import type { ChatMessage } from '../platform/message';
import { MessageRow } from './MessageRow';
import { ModEkip, MODLOG_POLL_MS } from './ModEkip';
import { followerText, TIMEOUT_INVALID_TEXT, timeoutSeconds } from './moderationText';
import { ProfileDialog } from './ProfileDialog';
import { TimeoutDialog } from './TimeoutDialog';

const st = () => chatStore.getState();

/** The account-service calls made since the last `servis`, in order. */
let istekler: ServisIstegi[];

/** Answers account-service calls (see servisiYonlendir). */
function servis(cevapla: (i: ServisIstegi) => unknown) {
  istekler = servisiYonlendir(hesapServisi, cevapla);
}

const settle = () => act(async () => {});

beforeEach(() => {
  invoke.mockReset();
  invoke.mockImplementation(() => Promise.resolve(null));
  servis(() => null);
  st().disconnectPusher();
  chatStore.setState({ toasts: [], channelSlug: 'anakanal', chatroomId: 42, canModerate: true, aktifIzleme: '', izlenenler: [] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('timeout length', () => {
  // [custom text, preset, seconds sent or null when refused]
  it.each<[string, number | null, number | null]>([
    ['', 300, 300], // a preset wins and empties the custom field
    ['', 86400, 86400],
    ['5', null, 300],
    [' 15 ', null, 900],
    ['10080', null, 604800], // 7 days, the platform's longest
    ['', null, null],
    ['0', null, null],
    ['-3', null, null],
    ['2.5', null, null],
    ['1e3', null, null],
    ['10081', null, null],
    ['99999999999999999999', null, null],
  ])('custom %j, preset %j → %j', (custom, preset, seconds) => {
    expect(timeoutSeconds(preset, custom)).toBe(seconds);
  });

  it('the dialog refuses a custom length out of range and sends a preset', () => {
    const onConfirm = vi.fn();
    const onClose = vi.fn();
    render(<TimeoutDialog username="Ali_K" onConfirm={onConfirm} onClose={onClose} />);
    expect(screen.getByText('Ali_K için süre seçin')).toBeTruthy();
    const ver = screen.getByText('Timeout Ver') as HTMLButtonElement;
    expect(ver.disabled).toBe(true);

    fireEvent.change(screen.getByTestId('timeout-custom'), { target: { value: '0' } });
    fireEvent.click(ver);
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe(TIMEOUT_INVALID_TEXT);

    fireEvent.click(screen.getByText('5 Dakika'));
    expect((screen.getByTestId('timeout-custom') as HTMLInputElement).value).toBe('');
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(ver);
    expect(onConfirm).toHaveBeenCalledWith(300);

    fireEvent.click(screen.getByTestId('timeout-dialog'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('message row on a watched tab', () => {
  const mesaj: ChatMessage = {
    id: 'w-1',
    content: 'selam',
    username: '2PAC_SHAKUR',
    displayName: '2PAC_SHAKUR',
    slug: '2pac-shakur',
    userId: '77',
    color: '#48dbfb',
    badges: [],
    timestamp: new Date(),
    deleted: false,
    type: 'message',
    metadata: null,
  };

  it('times out, looks the profile up by slug and reads the history of the watched channel, as text', async () => {
    chatStore.setState({
      aktifIzleme: 'izlenen',
      izlenenler: [{ slug: 'izlenen', chatroomId: 9, mesajlar: [mesaj], okunmamis: 0 }],
      rozetler: { '2pac_shakur': { seviye: 7, yayinSayisi: 12, sadik: true, ilkKez: false } },
    });
    const hostile = '<img src=x onerror="window.__pwn=1">';
    servis((i) => (i.ad === 'kullaniciGecmisi' ? [{ id: 1, content: hostile, created_at: '2026-03-05T11:07:00Z', deleted: true }] : { ok: true }));
    // The platform's record puts `is_banned` at the top level.
    const kayit = { followers_count: 2_345_678, is_affiliate: true, is_banned: true, user: { username: '2PAC_SHAKUR', bio: hostile } };
    invoke.mockImplementation((cmd: string) => (cmd === 'get_user_info' ? Promise.resolve(kayit) : Promise.resolve(null)));
    render(<MessageRow message={mesaj} />);

    // Timeout 5 minutes: the watched tab's channel, whole minutes.
    fireEvent.mouseEnter(screen.getByTestId('chat-message')); // the buttons are drawn while pointed at
    fireEvent.click(screen.getByText('Timeout'));
    fireEvent.click(screen.getByText('5 Dakika'));
    fireEvent.click(screen.getByText('Timeout Ver'));
    await settle();
    expect(istekler.map(telde)).toEqual([['moderasyon', JSON.stringify({ islem: 'timeout', kanal: 'izlenen', hedef: '2PAC_SHAKUR', dakika: 5 })]]);
    expect(st().toasts.map((t) => [t.message, t.type])).toEqual([['2PAC_SHAKUR 5 dakika timeout aldı', 'warning']]);
    expect(screen.queryByTestId('timeout-dialog')).toBeNull();

    // A click on the name opens the profile: looked up by the slug.
    fireEvent.click(document.querySelector('.msg-username')!);
    await settle();
    expect(invoke.mock.calls.find(([c]) => c === 'get_user_info')?.[1]).toEqual({ username: '2pac-shakur' });
    expect(screen.getByTestId('profile-meta').textContent).toBe('2.3M takipçi • Affiliate • 🚫 Banlı');
    expect(screen.getByTestId('profile-level').textContent).toBe('Seviye 712 yayın');

    fireEvent.click(screen.getByTestId('profile-history'));
    await settle();
    expect(istekler.at(-1)).toEqual({ ad: 'kullaniciGecmisi', args: ['izlenen', '2PAC_SHAKUR'] });
    const entry = screen.getByTestId('profile-history-entry');
    expect(entry.textContent).toContain(hostile);
    expect(entry.querySelector('.silik')).not.toBeNull();
    expect(screen.getByTestId('profile-bio').textContent).toBe(hostile);
    expect(screen.getByTestId('profile-dialog').querySelector('img:not(.profile-avatar)')).toBeNull();
    expect(screen.getByTestId('profile-history').textContent).toBe('Geçmişi Gizle');

    // Shown and hidden again without asking twice.
    const sayi = istekler.length;
    fireEvent.click(screen.getByTestId('profile-history'));
    fireEvent.click(screen.getByTestId('profile-history'));
    expect(istekler).toHaveLength(sayi);
  });

  it.each([
    [999, '999'],
    [1500, '1.5K'],
    [2_345_678, '2.3M'],
  ])('follower count %d reads %s', (n, text) => {
    expect(followerText(n)).toBe(text);
  });
});

describe('profile history answers', () => {
  it.each<[string, () => unknown, string]>([
    ['an empty list', () => [], 'Botun veritabanında henüz bu kullanıcıya ait mesaj yok.'],
    ['a failure', () => { throw new Error('Bot kapalı (503 Service Unavailable)'); }, 'Bot bağlantı hatası.Bot kapalı (503 Service Unavailable)Bot henüz açık değilse sadece anlık oturum kayıtlarını görebilirsiniz.'],
  ])('%s', async (_what, cevap, text) => {
    invoke.mockImplementation((cmd: string) => (cmd === 'get_user_info' ? Promise.reject('Kanal bulunamadı (404)') : Promise.resolve(null)));
    const hata = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<ProfileDialog username="yok_kullanici" color="#ff6b6b" onClose={() => {}} onBan={() => {}} onTimeout={() => {}} />);
    await settle();
    // No platform channel: the initial avatar and no meta line.
    expect(document.querySelector('.profile-avatar.initial')?.textContent).toBe('Y');
    expect(screen.queryByTestId('profile-meta')).toBeNull();
    servis(cevap);
    fireEvent.click(screen.getByTestId('profile-history'));
    await settle();
    expect(istekler).toEqual([{ ad: 'kullaniciGecmisi', args: ['anakanal', 'yok_kullanici'] }]);
    expect(screen.getByTestId('profile-history-box').textContent).toBe(text);
    hata.mockRestore();
  });
});

describe('moderation log', () => {
  const kayitlar = (...ids: number[]) => ids.map((id) => ({ id, action: 'ban', kick_username: `u${id}`, moderator: 'mod', created_at: new Date().toISOString() }));

  it('counts entries newer than the ones seen, shows 9+, clears when opened and keeps the list on a failed poll', async () => {
    vi.useFakeTimers();
    let cevap: unknown = [];
    servis(() => {
      if (cevap instanceof Error) throw cevap;
      return cevap;
    });
    const { rerender } = render(<ModEkip kanal="ana kanal" acik={false} onAcKapat={() => {}} />);
    const poll = async (v: unknown) => {
      cevap = v;
      await act(async () => {
        await vi.advanceTimersByTimeAsync(MODLOG_POLL_MS);
      });
    };
    const badge = () => screen.queryByTestId('mod-ekip-sayi')?.textContent ?? '';
    await settle();
    expect(istekler[0]).toEqual({ ad: 'modKayitlari', args: ['ana kanal', 30] });

    // Empty at first: the first entries set the baseline and show no count.
    await poll({ logs: kayitlar(118, 120, 119) });
    expect(badge()).toBe('');
    await poll(kayitlar(122, 121, 120));
    expect(badge()).toBe('2');
    await poll(kayitlar(...Array.from({ length: 11 }, (_, i) => 131 - i)));
    expect(badge()).toBe('9+');

    rerender(<ModEkip kanal="ana kanal" acik={true} onAcKapat={() => {}} />);
    expect(badge()).toBe('');
    expect(screen.getAllByTestId('mod-ekip-satir')).toHaveLength(11);
    rerender(<ModEkip kanal="ana kanal" acik={false} onAcKapat={() => {}} />);
    await poll(kayitlar(132, 131));
    expect(badge()).toBe('1');

    await poll(new Error('Sunucu hatası (500)'));
    rerender(<ModEkip kanal="ana kanal" acik={true} onAcKapat={() => {}} />);
    expect(screen.getByTestId('mod-ekip-popover').textContent).toBe('Moderasyon kaydı okunamadı.');
    await poll({ kayit: [] });
    expect(screen.getByTestId('mod-ekip-popover').textContent).toBe('Bu kanalda kayıtlı moderasyon işlemi yok.');
  });
});
