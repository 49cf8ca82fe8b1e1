// Helpers the end-to-end tests share for what a user sees and what the
// keyring and the realtime fake hold between windows.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fakes } from './app.mjs';
import { scaled } from './time.mjs';

/**
 * Records every toast the page shows into `window.__toasts` ({type, text}),
 * since toasts go away after a few seconds.
 */
export async function recordToasts(session) {
  await session.exec(`
    window.__toasts = [];
    const seen = new WeakSet();
    const scan = () => {
      for (const el of document.querySelectorAll('.toast')) {
        if (seen.has(el)) continue;
        seen.add(el);
        const type = ['success', 'error', 'warning', 'info'].find((c) => el.classList.contains(c));
        window.__toasts.push({ type, text: el.querySelector('.toast-message')?.textContent ?? '' });
      }
    };
    new MutationObserver(scan).observe(document.body, { childList: true, subtree: true });
    scan();
    return true;`);
}

/** The stored account session lives in the session's keyring, shared by every test file. */
export function forgetSession() {
  spawnSync('secret-tool', ['clear', 'service', 'morvane', 'user', 'oturum']);
}

export function storeSession(token) {
  const r = spawnSync('secret-tool', ['store', '--label=x', 'service', 'morvane', 'user', 'oturum'], { input: token });
  assert.equal(r.status, 0, `secret-tool store failed: ${r.stderr}`);
}

export const realtime = {
  subscriptions: () => fakes.call('/realtime/subscriptions'),
  wait: (channel) => fakes.call('/realtime/wait', { channel, timeoutMs: scaled(9000) }),
  chat: (channel, m) => fakes.call('/realtime/chat', { channel, ...m }),
};

/**
 * Fresh fakes, no stored session, and no realtime socket left over from an
 * earlier window. The earlier window's processes have ended (`stop()` sees to
 * that), but on a busy machine the fake may take a while to see their sockets
 * close: this waits for it.
 */
export async function freshFakes() {
  await fakes.reset();
  forgetSession();
  const deadline = Date.now() + scaled(30000);
  while ((await realtime.subscriptions()).connections.length > 0) {
    if (Date.now() > deadline) throw new Error('a realtime socket of an earlier window is still open');
    await new Promise((r) => setTimeout(r, 100));
  }
}
