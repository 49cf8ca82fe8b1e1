import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const bildir = vi.hoisted(() => vi.fn((..._a: unknown[]) => Promise.resolve()));
vi.mock('../shell/bildirim', () => ({ bildir }));
vi.mock('../shell/api', () => ({ invoke: vi.fn(), appWindow: {}, notification: {} }));

import { chatStore } from '../chatStore';
import i18n from '../i18n';
import { defaultSettings, SETTINGS_KEY } from '../shell/settings';
import { SettingsPopover } from './SettingsPopover';

const st = () => chatStore.getState();

beforeEach(() => {
  localStorage.clear();
  chatStore.setState({ settings: { ...defaultSettings }, toasts: [] });
  void i18n.changeLanguage('tr');
  bildir.mockClear();
});
afterEach(cleanup);

function typeInto(label: string, text: string) {
  const row = screen.getByText(label).closest('.setting-row-slider') as HTMLElement;
  fireEvent.click(within(row).getByTitle('Değiştirmek için tıkla'));
  const field = within(row).getByRole('spinbutton');
  fireEvent.change(field, { target: { value: text } });
  fireEvent.keyDown(field, { key: 'Enter' });
  fireEvent.blur(field);
}

describe('SettingsPopover', () => {
  it.each([
    ['Yazı boyutu', '25', 'fontSize', 20],
    ['Yazı boyutu', 'abc', 'fontSize', 10],
    ['Yazı boyutu', '12.5', 'fontSize', 12.5],
    ['Satır aralığı', '1.25', 'lineHeight', 1.3],
    ['Satır aralığı', '9', 'lineHeight', 2.2],
    ['Mesaj arası boşluk', '-3', 'messageGap', 0],
  ] as const)('%s: typing %j stores %s = %s', (label, text, key, value) => {
    render(<SettingsPopover onClose={() => {}} />);
    typeInto(label, text);
    expect(st().settings[key]).toBe(value);
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!)[key]).toBe(value);
  });

  it('rounds the line-height slider to one decimal and shows the unit', () => {
    const { container } = render(<SettingsPopover onClose={() => {}} />);
    const sliders = container.querySelectorAll<HTMLInputElement>('input.setting-slider');
    fireEvent.change(sliders[1], { target: { value: '1.7000000000000002' } });
    expect(st().settings.lineHeight).toBe(1.7);
    expect(screen.getByText('12px')).toBeInTheDocument();
  });

  it('picking the active theme still marks the theme as chosen; toggles flip their key', () => {
    render(<SettingsPopover onClose={() => {}} />);
    fireEvent.click(screen.getByTitle('Gece'));
    expect(st().settings).toMatchObject({ theme: 'gece', temaSecildi: true });
    fireEvent.click(screen.getByTitle('Terminal'));
    expect(st().settings.theme).toBe('terminal');
    fireEvent.click(screen.getByRole('button', { name: 'Sıkışık mod' }));
    fireEvent.click(screen.getByRole('button', { name: 'Bildirim sesi' }));
    expect(st().settings).toMatchObject({ compact: true, bildirimSes: false });
  });

  it('reset restores the defaults, keeps the language and says so', () => {
    i18n.changeLanguage('it');
    chatStore.setState((s) => ({ settings: { ...s.settings, theme: 'terminal', temaSecildi: true, fontSize: 18 } }));
    render(<SettingsPopover onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: '--reset (predefinito)' }));
    expect(st().settings).toEqual({ ...defaultSettings });
    expect(i18n.language).toBe('it');
    expect(st().toasts.map((t) => t.message)).toEqual(['Ayarlar sıfırlandı']);
  });

  it('tests notifications with the two switches only, then confirms', async () => {
    chatStore.setState((s) => ({ settings: { ...s.settings, bildirimSes: false, bildirimMasaustu: false, bildirimPatlama: false } }));
    render(<SettingsPopover onClose={() => {}} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Bildirimi dene' })));
    expect(bildir).toHaveBeenCalledWith(
      { bildirimSes: false, bildirimMasaustu: false },
      'patlama',
      'Morvane bildirimi',
      'Bildirimler çalışıyor.',
    );
    expect(st().toasts.map((t) => [t.message, t.type])).toEqual([['Bildirim denendi', 'success']]);
  });

  it('switches language, stores it, and highlights no button for an unknown one', () => {
    render(<SettingsPopover onClose={() => {}} />);
    act(() => fireEvent.click(screen.getByTitle('English')));
    expect(localStorage.getItem('morvane:lang')).toBe('en');
    expect(screen.getByText('App Language')).toBeInTheDocument();
    expect(screen.getByTitle('English')).toHaveClass('primary');
    act(() => void i18n.changeLanguage('de'));
    expect(screen.getByText('App Language')).toBeInTheDocument(); // English fallback
    const buttons = ['Türkçe', 'English', 'Italiano', 'Español'].map((t) => screen.getByTitle(t));
    expect(buttons.filter((b) => b.classList.contains('primary'))).toEqual([]);
  });

  it('widens for bot and overlay, shows the overlay notice without a channel, closes only on the backdrop', () => {
    const onClose = vi.fn();
    const { container } = render(<SettingsPopover onClose={onClose} />);
    const pop = screen.getByRole('dialog');
    expect(pop).not.toHaveClass('genis');
    expect(pop).toHaveTextContent('config --gorunum');
    fireEvent.click(screen.getByRole('tab', { name: 'Overlay' }));
    expect(pop).toHaveClass('genis');
    expect(screen.getByRole('tab', { name: 'Overlay' })).toHaveAttribute('aria-selected', 'true');
    expect(pop).toHaveTextContent('Kanal bilgisi henüz gelmedi.');
    fireEvent.click(pop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(container.querySelector('.settings-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
