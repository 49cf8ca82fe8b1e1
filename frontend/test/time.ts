// One setting scales every time-out of the tests, as e2e/lib/time.mjs and
// tests/test_time.hpp read it: on a slow or busy machine TEST_TIME_SCALE=3
// gives every wait three times as long.
const raw = Number(process.env.TEST_TIME_SCALE ?? '1');
export const timeScale = Number.isFinite(raw) && raw > 0 ? raw : 1;

/** `ms` scaled by TEST_TIME_SCALE. */
export const scaled = (ms: number): number => Math.round(ms * timeScale);
