import { describe, expect, it } from 'vitest';
import { ENTRANCE_MS, EntranceGate, entranceAllowed } from './entrance';

describe('row entrance', () => {
  // [rows added by the frame, ms since the previous rows, reduced motion, slides in]
  it.each<[number, number, boolean, boolean]>([
    [1, Infinity, false, true], // the first message of a quiet chat
    [1, 400, false, true], // ordinary chat, a few messages a second
    [2, ENTRANCE_MS, false, true], // two in one frame, the earlier ones just finished
    [3, 1000, false, false], // a frame adding more than two rows
    [40, 1000, false, false], // a burst, or a list drawn at once
    [1, ENTRANCE_MS - 1, false, false], // rows coming faster than the slide-in lasts
    [1, 5, false, false],
    [1, Infinity, true, false], // prefers-reduced-motion
    [0, Infinity, false, false], // a change that adds nothing (a deletion)
  ])('%i row(s) %d ms after the previous, reduced %s → %s', (added, sincePrevious, reducedMotion, slides) => {
    expect(entranceAllowed({ added, sincePrevious, reducedMotion })).toBe(slides);
  });

  it('measures the gap from the previous frame that added rows, whether or not they slid in', () => {
    const gate = new EntranceGate();
    expect(gate.decide(1, 1000, false)).toBe(true);
    expect(gate.decide(1, 1100, false)).toBe(false); // 100 ms later
    expect(gate.decide(1, 1200, false)).toBe(false); // 100 ms after the skipped one
    expect(gate.decide(0, 1400, false)).toBe(false); // a deletion is no arrival
    expect(gate.decide(1, 1400, false)).toBe(true); // 200 ms after the last arrival
    expect(gate.slideIn).toBe(true);
    expect(gate.decide(5, 2000, false)).toBe(false);
    expect(gate.slideIn).toBe(false);
  });
});
