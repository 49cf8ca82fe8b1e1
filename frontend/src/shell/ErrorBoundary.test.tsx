import { fireEvent, render, screen } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

function Patlayan(): never {
  throw new Error('bozuk kayıt');
}

it('replaces the tree with the crash panel, logs the error and offers only a reload', () => {
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  const reload = vi.fn();
  vi.stubGlobal('location', { ...window.location, reload });
  render(
    <ErrorBoundary>
      <p>üstte</p>
      <Patlayan />
    </ErrorBoundary>,
  );
  expect(screen.queryByText('üstte')).toBeNull();
  expect(screen.getByRole('heading')).toHaveTextContent('React Crash (ErrorBoundary)');
  expect(screen.getByText('Error: bozuk kayıt')).toBeInTheDocument();
  expect(document.querySelector('pre.stack')?.textContent).toContain('Patlayan');
  expect(log.mock.calls.some((c) => c[0] === 'ErrorBoundary caught an error' && String(c[1]).includes('bozuk kayıt'))).toBe(true);
  fireEvent.click(screen.getByRole('button', { name: 'Reload' }));
  expect(reload).toHaveBeenCalledTimes(1);
  log.mockRestore();
  vi.unstubAllGlobals();
});
