// Holding answers back: a stalled request waits until the test releases it or
// the fakes are reset (then its socket is closed without an answer).
export function createHold() {
  const held = new Set();
  return {
    /** Resolves true when released, false when dropped by a reset. */
    wait(req) {
      return new Promise((resolve) => {
        const entry = { req, resolve };
        held.add(entry);
        req.socket.once('close', () => {
          held.delete(entry);
          resolve(false);
        });
      });
    },
    release() {
      for (const e of held) e.resolve(true);
      held.clear();
    },
    drop() {
      for (const e of held) {
        e.resolve(false);
        e.req.socket.destroy();
      }
      held.clear();
    },
    get size() {
      return held.size;
    },
  };
}
