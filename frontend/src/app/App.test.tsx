import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn((_cmd: string, _args?: unknown) => Promise.reject('Giriş yapılmamış')));
vi.mock('../shell/api', () => ({
  invoke,
  appWindow: {},
  notification: {},
}));

import { chatStore } from '../chatStore';
import { App } from './App';
import { defaultSettings } from '../shell/settings';
import { viewSlots, type AppView, type ShellPeers } from './views';

const MIN = 60_000;
let polling = false;
let peers: Partial<Record<keyof ShellPeers, unknown>> & Record<string, ReturnType<typeof vi.fn> | unknown>;

function setPeers(p: typeof peers) {
  peers = p;
  chatStore.setState(p as never);
}

beforeEach(() => {
  vi.useFakeTimers();
  invoke.mockClear();
  chatStore.setState({ settings: { ...defaultSettings }, toasts: [] });
  setPeers({
    channelSlug: 'baskasi',
    morvaneKullanici: 'Ben',
    channelInfo: { user: { username: 'Baskasi' } },
    disconnectPusher: vi.fn(),
    checkUpdate: vi.fn(() => Promise.resolve()),
    yayinYoklamaBaslat: vi.fn(() => (polling = true)),
    yayinYoklamaDurdur: vi.fn(() => (polling = false)),
    aiHazirMi: vi.fn(() => Promise.resolve(true)),
    runAiAnalysis: vi.fn(() => Promise.resolve()),
  });
  viewSlots.ConnectScreen = ({ onConnected }) => (
    <>
      <button onClick={() => onConnected(false)}>bağlan</button>
      <button onClick={() => onConnected(true)}>kendi kanalım</button>
    </>
  );
  viewSlots.ModBar = ({ view, onViewChange, onDisconnect }) => (
    <div data-testid="modbar" data-view={view}>
      {(['yayin', 'chat', 'analysis'] as AppView[]).map((v) => (
        <button key={v} onClick={() => onViewChange(v)}>
          {v}
        </button>
      ))}
      <button onClick={onDisconnect}>kes</button>
    </div>
  );
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const flush = () => act(async () => {});
const currentView = () => screen.queryByTestId('modbar')?.getAttribute('data-view') ?? 'connect';
const setSetting = (k: keyof typeof defaultSettings, v: unknown) =>
  act(() => chatStore.setState((s) => ({ settings: { ...s.settings, [k]: v } })));

describe('App', () => {
  it('refreshes the session at mount and every 360 minutes, ignoring its errors', async () => {
    render(<App />);
    await flush();
    const refreshes = () => invoke.mock.calls.filter((c) => c[0] === 'morvane_oturum_yenile').length;
    expect(refreshes()).toBe(1);
    await act(async () => vi.advanceTimersByTime(360 * MIN - 1));
    expect(refreshes()).toBe(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(refreshes()).toBe(2);
    expect(screen.getByText('Bağlantı Yok')).toBeInTheDocument();
  });

  it('runs the first update check 5 s after mount, and 5 s after the setting turns on', async () => {
    chatStore.setState((s) => ({ settings: { ...s.settings, autoUpdateEnabled: false } }));
    render(<App />);
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(peers.checkUpdate).not.toHaveBeenCalled();
    setSetting('autoUpdateEnabled', true);
    await act(async () => vi.advanceTimersByTime(4999));
    expect(peers.checkUpdate).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(peers.checkUpdate).toHaveBeenCalledWith(false);
  });

  it.each([
    { stored: 0, minutes: 100 },
    { stored: 7, minutes: 7 },
    { stored: 100000, minutes: 300 },
    { stored: 0.0001, minutes: 1 },
  ])('arms the analyses every $minutes minutes for a stored $stored', async ({ stored, minutes }) => {
    setSetting('aiAnalysisInterval', stored);
    render(<App />);
    fireEvent.click(screen.getByText('bağlan'));
    await flush();
    expect(currentView()).toBe('chat');
    expect(peers.aiHazirMi).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(minutes * MIN - 1));
    expect(peers.runAiAnalysis).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(peers.runAiAnalysis).toHaveBeenCalledTimes(1);
    expect(peers.runAiAnalysis).toHaveBeenCalledWith(null, null, { otomatik: true });
  });

  it('re-arms on a view change and stops when AI features go off or the channel closes', async () => {
    render(<App />);
    fireEvent.click(screen.getByText('bağlan'));
    await flush();
    await act(async () => vi.advanceTimersByTime(60 * MIN));
    expect(polling).toBe(true);
    fireEvent.click(screen.getByText('analysis'));
    await flush();
    // Every change between channel views stops and starts the polling again.
    expect(peers.yayinYoklamaBaslat).toHaveBeenCalledTimes(2);
    expect(polling).toBe(true);
    await act(async () => vi.advanceTimersByTime(99 * MIN));
    expect(peers.runAiAnalysis).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(MIN));
    expect(peers.runAiAnalysis).toHaveBeenCalledTimes(1);

    setSetting('aiFeaturesEnabled', false);
    await flush();
    expect(currentView()).toBe('chat');
    await act(async () => vi.advanceTimersByTime(500 * MIN));
    expect(peers.runAiAnalysis).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByText('kes'));
    await flush();
    expect(peers.disconnectPusher).toHaveBeenCalled();
    expect(currentView()).toBe('connect');
    expect(polling).toBe(false);
  });

  it('ignores a readiness answer that arrives after the arming was cancelled', async () => {
    let answer!: (v: boolean) => void;
    setPeers({ ...peers, aiHazirMi: vi.fn(() => new Promise<boolean>((r) => (answer = r))) });
    render(<App />);
    fireEvent.click(screen.getByText('bağlan'));
    await flush();
    fireEvent.click(screen.getByText('kes'));
    await flush();
    await act(async () => answer(true));
    await act(async () => vi.advanceTimersByTime(1000 * MIN));
    expect(peers.runAiAnalysis).not.toHaveBeenCalled();
  });

  it('shows the stream centre only for the own channel and falls back to chat when that stops', async () => {
    setPeers({ ...peers, channelSlug: 'ben' });
    viewSlots.YayinMerkezi = () => <p>yayın merkezi</p>;
    render(<App />);
    fireEvent.click(screen.getByText('kendi kanalım'));
    await flush();
    expect(currentView()).toBe('yayin');
    expect(screen.getByText('yayın merkezi')).toBeInTheDocument();
    expect(screen.getByText('Baskasi')).toBeInTheDocument();
    act(() => chatStore.setState({ morvaneKullanici: 'baska' } as never));
    await flush();
    expect(currentView()).toBe('chat');
    expect(screen.queryByText('yayın merkezi')).toBeNull();
    viewSlots.YayinMerkezi = null;
  });

  it('applies the appearance and drops the pre-paint background', async () => {
    const root = document.documentElement;
    root.style.background = '#000000';
    root.classList.add('theme-komur');
    chatStore.setState((s) => ({ settings: { ...s.settings, theme: 'pastel-mavi', compact: true, timestamps: false, fontSize: 15 } }));
    render(<App />);
    expect(Array.from(root.classList).filter((c) => c.startsWith('theme-'))).toEqual(['theme-pastel-mavi']);
    expect(root.classList.contains('appearance-compact')).toBe(true);
    expect(root.classList.contains('appearance-no-ts')).toBe(true);
    expect(root.style.getPropertyValue('--chat-font-size')).toBe('15px');
    expect(root.style.background).toBe('');
    setSetting('timestamps', true);
    setSetting('theme', 'gece');
    expect(root.classList.contains('appearance-no-ts')).toBe(false);
    expect(Array.from(root.classList).filter((c) => c.startsWith('theme-'))).toEqual(['theme-gece']);
  });
});
