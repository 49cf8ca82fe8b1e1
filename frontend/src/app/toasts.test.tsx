import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chatStore } from '../chatStore';
import { ToastStack } from './ToastStack';

const st = () => chatStore.getState();
const ids = () => st().toasts.map((t) => t.id);

describe('toasts', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    chatStore.setState({ toasts: [] });
  });
  afterEach(() => vi.useRealTimers());

  it('numbers toasts and removes the plain ones after 3,000 ms', () => {
    const a = st().addToast('bir');
    const b = st().addToast('iki', 'error', { kalici: true });
    expect(b).toBe(a + 1);
    expect(st().toasts[0]).toEqual({ id: a, message: 'bir', type: 'success', eylemler: null });
    vi.advanceTimersByTime(2999);
    expect(ids()).toEqual([a, b]);
    vi.advanceTimersByTime(1);
    expect(ids()).toEqual([b]);
    vi.advanceTimersByTime(60_000);
    expect(ids()).toEqual([b]);
  });

  it('updates in place; an auto toast given actions still closes 3,000 ms after creation', () => {
    const kalici = st().addToast('indiriliyor', 'info', { kalici: true });
    const oto = st().addToast('geçici', 'info');
    vi.advanceTimersByTime(2000);
    st().toastGuncelle(kalici, { message: 'indiriliyor %40' });
    st().toastGuncelle(oto, { type: 'warning', eylemler: [{ etiket: 'Tamam', fn: () => {} }] });
    st().toastGuncelle(999_999, { message: 'yok' });
    expect(st().toasts.map((t) => [t.id, t.message, t.type])).toEqual([
      [kalici, 'indiriliyor %40', 'info'],
      [oto, 'geçici', 'warning'],
    ]);
    vi.advanceTimersByTime(1000);
    expect(ids()).toEqual([kalici]);
    st().toastKapat(oto); // late close of a gone toast: no effect
    st().toastKapat(kalici);
    expect(ids()).toEqual([]);
  });

  it('draws marks and action buttons that get the toast id', () => {
    const fn = vi.fn((id: number) => st().toastKapat(id));
    let id = 0;
    act(() => {
      st().addToast('Bilgi', 'info');
      id = st().addToast('Yeni sürüm hazır', 'success', { kalici: true, eylemler: [{ etiket: 'Sonra', fn }] });
      st().addToast('Olmadı', 'error');
    });
    const { container } = render(<ToastStack />);
    const rows = container.querySelectorAll('.toast-container > .toast');
    expect(Array.from(rows).map((r) => r.className)).toEqual(['toast info', 'toast success eylemli', 'toast error']);
    expect(Array.from(rows).map((r) => r.querySelector('.toast-mark')?.textContent ?? null)).toEqual([null, '✓', '✕']);
    fireEvent.click(screen.getByRole('button', { name: 'Sonra' }));
    expect(fn).toHaveBeenCalledWith(id);
    expect(screen.queryByText('Yeni sürüm hazır')).toBeNull();
    act(() => vi.advanceTimersByTime(3000));
    expect(container.querySelector('.toast-container')).toBeNull();
  });
});
