import { createContext } from 'react';

// When a new chat row may slide in. The slide-in starts the row transparent,
// so at busy rates every visible row would still be fading and the newest
// messages, the ones a moderator needs, would be unreadable. A row slides in
// only when it comes alone or with one other row, the previous rows came at
// least one animation length earlier, and the user has not asked for reduced
// motion; otherwise it is drawn in place at once.

/** Length of the slide-in; the same value as the `msg-in` animation in chat-ui.css. */
export const ENTRANCE_MS = 150;
/** Most rows one frame may add and still slide in. */
export const ENTRANCE_MAX_ROWS = 2;

export interface EntranceInput {
  /** Rows the frame adds at the end of the list. */
  added: number;
  /** Time since the previous frame that added rows, in ms (Infinity when none did). */
  sincePrevious: number;
  reducedMotion: boolean;
}

export function entranceAllowed({ added, sincePrevious, reducedMotion }: EntranceInput): boolean {
  return !reducedMotion && added > 0 && added <= ENTRANCE_MAX_ROWS && sincePrevious >= ENTRANCE_MS;
}

const reducedQuery =
  typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia('(prefers-reduced-motion: reduce)')
    : null;

export const prefersReducedMotion = (): boolean => reducedQuery?.matches ?? false;

/**
 * The decision for the rows of one list, frame by frame. `decide` is called
 * once per new list value with the rows it added; rows mounting with that
 * value read `slideIn`.
 */
export class EntranceGate {
  slideIn = false;
  private lastAdded = -Infinity;

  decide(added: number, now: number, reducedMotion = prefersReducedMotion()): boolean {
    this.slideIn = entranceAllowed({ added, sincePrevious: now - this.lastAdded, reducedMotion });
    if (added > 0) this.lastAdded = now;
    return this.slideIn;
  }
}

/** The gate of the list a row is drawn in; rows outside a list never slide in. */
export const EntranceContext = createContext<EntranceGate | null>(null);
