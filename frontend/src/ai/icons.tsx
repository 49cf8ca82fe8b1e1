// Small line drawings of the assistant's views.
import type { ReactElement } from 'react';

const svg = (size: number) =>
  ({ width: size, height: size, viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', strokeWidth: 2, strokeLinecap: 'round', strokeLinejoin: 'round', 'aria-hidden': true }) as const;

export const Icon = {
  question: (size = 16): ReactElement => (
    <svg {...svg(size)}>
      <circle cx="12" cy="12" r="10" />
      <path d="M9.1 9a3 3 0 0 1 5.8 1c0 2-3 3-3 3M12 17h.01" />
    </svg>
  ),
  bubble: (size = 16): ReactElement => (
    <svg {...svg(size)}>
      <path d="M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" />
    </svg>
  ),
  warning: (size = 16): ReactElement => (
    <svg {...svg(size)}>
      <path d="M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0zM12 9v4M12 17h.01" />
    </svg>
  ),
  trend: (size = 16): ReactElement => (
    <svg {...svg(size)}>
      <path d="M23 6l-9.5 9.5-5-5L1 18M17 6h6v6" />
    </svg>
  ),
  info: (size = 16): ReactElement => (
    <svg {...svg(size)}>
      <circle cx="12" cy="12" r="10" />
      <path d="M12 16v-4M12 8h.01" />
    </svg>
  ),
  back: (size = 16): ReactElement => (
    <svg {...svg(size)}>
      <path d="M19 12H5M12 19l-7-7 7-7" />
    </svg>
  ),
  search: (size = 16): ReactElement => (
    <svg {...svg(size)}>
      <circle cx="11" cy="11" r="8" />
      <path d="M21 21l-4.35-4.35" />
    </svg>
  ),
};
