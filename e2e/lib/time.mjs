// One setting scales every time-out of the end-to-end run: on a slow or busy
// machine, TEST_TIME_SCALE=3 gives every wait three times as long. Waits end
// as soon as their state is reached, so a larger scale costs nothing when
// all is well.
const raw = Number(process.env.TEST_TIME_SCALE ?? '1');
export const timeScale = Number.isFinite(raw) && raw > 0 ? raw : 1;

/** `ms` scaled by TEST_TIME_SCALE. */
export const scaled = (ms) => Math.round(ms * timeScale);
