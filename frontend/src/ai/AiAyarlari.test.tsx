import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn((_cmd: string, _args?: Record<string, unknown>): Promise<unknown> => Promise.resolve(null)));
const openUrl = vi.hoisted(() => vi.fn((_url: string) => Promise.resolve(null)));
const listen = vi.hoisted(() => vi.fn((_event: string, _handler: (p: unknown) => void) => Promise.resolve(() => {})));
vi.mock('../shell/api', () => ({ invoke, openUrl, listen, appWindow: {}, notification: {} }));

import { chatStore } from '../chatStore';
import { hosts } from '../config';
import i18n from '../i18n';
import { defaultSettings } from '../shell/settings';
import { SettingsPopover } from '../app/SettingsPopover';
import { ConnectAiBlock } from './OllamaInstallBox';
import { KOPYA_MS, OllamaManualDialog } from './OllamaManualDialog';

const st = () => chatStore.getState();
const toastlar = () => st().toasts.map((t) => `${t.type}: ${t.message}`);
const anahtarAlani = () => screen.getByTestId('ai-anahtar') as HTMLInputElement;
const kayitCagrilari = () => invoke.mock.calls.filter(([c]) => c === 'ai_anahtar_kaydet').map(([, a]) => a);

function ozelSaglayiciylaAc(anahtarVar: boolean) {
  invoke.mockImplementation((cmd) => Promise.resolve(cmd === 'ai_anahtar_var' ? anahtarVar : null));
  chatStore.setState((s) => ({
    settings: { ...s.settings, aiApiProvider: 'custom', aiCustomEndpoint: 'https://api.groq.com/openai/v1/chat/completions' },
  }));
  render(<SettingsPopover onClose={() => {}} />);
}

beforeEach(() => {
  localStorage.clear();
  invoke.mockReset();
  invoke.mockImplementation(() => Promise.resolve(null));
  openUrl.mockClear();
  chatStore.setState({ settings: { ...defaultSettings }, toasts: [], isDownloadingOllama: false, ollamaDownloadProgress: 0, ollamaDownloadText: '' });
  void i18n.changeLanguage('tr');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('AI key field', () => {
  it.each([
    ['a key with blanks around it is saved trimmed', '  gsk_abc  ', 'gsk_abc', 'success: API anahtarı kaydedildi', '•••••••• (kayıtlı)'],
    ['a key of blanks deletes the stored key', '   ', '', 'success: API anahtarı silindi', 'sk-...'],
  ])('%s', async (_ne, yazilan, giden, toast, yerTutucu) => {
    ozelSaglayiciylaAc(true);
    await act(async () => {});
    expect(anahtarAlani().placeholder).toBe('•••••••• (kayıtlı)');
    fireEvent.change(anahtarAlani(), { target: { value: yazilan } });
    await act(async () => fireEvent.blur(anahtarAlani()));
    expect(kayitCagrilari()).toEqual([{ anahtar: giden, endpoint: 'https://api.groq.com/openai/v1/chat/completions' }]);
    expect(toastlar()).toEqual([toast]);
    expect(anahtarAlani().value).toBe('');
    expect(anahtarAlani().placeholder).toBe(yerTutucu);
  });

  it('leaving the field without typing sends nothing', async () => {
    ozelSaglayiciylaAc(false);
    await act(async () => {});
    expect(anahtarAlani().placeholder).toBe('sk-...');
    fireEvent.focus(anahtarAlani());
    await act(async () => fireEvent.blur(anahtarAlani()));
    expect(kayitCagrilari()).toEqual([]);
    expect(toastlar()).toEqual([]);
  });

  it('a refused save shows the back end text and keeps the typed key', async () => {
    ozelSaglayiciylaAc(false);
    invoke.mockImplementation((cmd) =>
      cmd === 'ai_anahtar_kaydet' ? Promise.reject('API adresi https olmalı') : Promise.resolve(false),
    );
    fireEvent.change(anahtarAlani(), { target: { value: 'sk-1' } });
    await act(async () => fireEvent.blur(anahtarAlani()));
    expect(toastlar()).toEqual(['error: API adresi https olmalı']);
    expect(anahtarAlani().value).toBe('sk-1');
  });
});

describe('AI block', () => {
  it('switching AI off hides the provider box but keeps the interval row; the connect screen box stays', () => {
    render(
      <>
        <SettingsPopover onClose={() => {}} />
        <ConnectAiBlock onManualOpen={() => {}} />
      </>,
    );
    expect(screen.getByText('100 dk')).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'Otomatik İndir ve Kur' })).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Yapay Zeka Özelliklerini Aktif Et' }));
    expect(st().settings.aiFeaturesEnabled).toBe(false);
    expect(screen.queryByLabelText('Sağlayıcı:')).toBeNull();
    expect(screen.getByText('100 dk')).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'Otomatik İndir ve Kur' })).toHaveLength(1);
  });

  it('both boxes show the same running set-up; the label falls back to the percentage', () => {
    chatStore.setState({ isDownloadingOllama: true, ollamaDownloadProgress: 40, ollamaDownloadText: 'Ollama İndiriliyor: %40' });
    render(
      <>
        <SettingsPopover onClose={() => {}} />
        <ConnectAiBlock onManualOpen={() => {}} />
      </>,
    );
    expect(screen.getAllByText('Ollama İndiriliyor: %40')).toHaveLength(2);
    expect(screen.queryByRole('button', { name: 'Otomatik İndir ve Kur' })).toBeNull();
    act(() => chatStore.setState({ ollamaDownloadText: '' }));
    expect(screen.getAllByText('İndiriliyor: %40')).toHaveLength(2);
  });

  it('a set-up that has ended, failed or finished, offers both buttons again', async () => {
    const konsol = vi.spyOn(console, 'error').mockImplementation(() => {});
    listen.mockImplementation(async (olay, bildir) => {
      if (olay === 'pull_progress') bildir({ status: 'success', completed: 0, total: 0 });
      return () => {};
    });
    render(<ConnectAiBlock onManualOpen={() => {}} />);
    const otomatik = () => screen.queryByRole('button', { name: 'Otomatik İndir ve Kur' });
    const cases = [
      { what: 'failed pull', cekme: () => Promise.reject("Ollama'ya bağlanılamadı: x"), toast: /^error: Model indirme hatası: Ollama'ya bağlanılamadı: x$/, ilerleme: 0 },
      { what: 'finished set-up', cekme: () => Promise.resolve(null), toast: /^success: Llama3 modeli başarıyla yüklendi!/, ilerleme: 100 },
    ];
    for (const c of cases) {
      invoke.mockImplementation((cmd) =>
        cmd === 'check_ollama_status' ? Promise.resolve(true) : cmd === 'pull_ollama_model' ? c.cekme() : Promise.resolve(null),
      );
      await act(async () => fireEvent.click(otomatik()!));
      expect(toastlar().at(-1), c.what).toMatch(c.toast);
      expect(chatStore.getState().isDownloadingOllama, c.what).toBe(false);
      expect(chatStore.getState().ollamaDownloadProgress, c.what).toBe(c.ilerleme);
      expect(screen.queryByTestId('ollama-ilerleme'), c.what).toBeNull();
      expect(otomatik(), c.what).toBeInTheDocument();
      expect(screen.getByRole('button', { name: 'Manuel Kurulum' }), c.what).toBeInTheDocument();
    }
    konsol.mockRestore();
  });

  it('the manual button opens the dialog above the popover; Kapat closes it', () => {
    render(<SettingsPopover onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Manuel Kurulum' }));
    expect(screen.getByText('install --ollama --manual')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Kapat' }));
    expect(screen.queryByText('install --ollama --manual')).toBeNull();
  });

  it('the popover has no two dividers in a row', () => {
    const { container } = render(<SettingsPopover onClose={() => {}} />);
    const body = container.querySelector('.settings-pop-body')!;
    const kids = [...body.children];
    const ardisik = kids.filter(
      (k, i) => k.classList.contains('settings-divider') && kids[i + 1]?.classList.contains('settings-divider'),
    );
    expect(ardisik).toEqual([]);
  });
});

describe('OllamaManualDialog', () => {
  it('copies the command; a second click within 2 s does not extend the label', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    render(<OllamaManualDialog onClose={() => {}} />);
    const btn = () => document.getElementById('copy-ollama-btn')!;
    await act(async () => fireEvent.click(btn()));
    expect(writeText).toHaveBeenCalledWith('ollama run llama3');
    expect(btn()).toHaveTextContent('Kopyalandı!');
    await act(async () => vi.advanceTimersByTime(KOPYA_MS - 500));
    await act(async () => fireEvent.click(btn()));
    await act(async () => vi.advanceTimersByTime(500));
    expect(btn()).toHaveTextContent('Kopyala');
    expect(btn()).not.toHaveTextContent('Kopyalandı!');
  });

  it('opens the vendor download page in the browser and stays open', () => {
    render(<OllamaManualDialog onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'İndirme Sayfasına Git ↗' }));
    expect(openUrl).toHaveBeenCalledWith(hosts.ollamaDownloadPage);
    expect(screen.getByText('install --ollama --manual')).toBeInTheDocument();
  });
});
