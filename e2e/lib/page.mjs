// Helpers the end-to-end tests share for what a user sees and what the
// keyring and the realtime fake hold between windows.
import { execFileSync } from 'node:child_process';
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

/**
 * One entry of the program's in the session's keyring (service "morvane"),
 * read and written with the desktop's own tool. The keyring is shared by every
 * test file: a test that writes an entry clears it when it ends.
 */
export function keyringEntry(user) {
  const entry = ['service', 'morvane', 'user', user];
  return {
    /** The stored value, or null when there is none. */
    lookup() {
      try {
        return execFileSync('secret-tool', ['lookup', ...entry], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      } catch (e) {
        if (e.status === 1) return null; // no such item
        throw e;
      }
    },
    clear() {
      try {
        execFileSync('secret-tool', ['clear', ...entry], { stdio: 'ignore' });
      } catch (e) {
        if (e.status !== 1) throw e; // 1: there was nothing to clear
      }
    },
    store(value) {
      execFileSync('secret-tool', ['store', `--label=morvane ${user}`, ...entry], { input: value });
    },
  };
}

/** The stored account session. */
export const sessionEntry = keyringEntry('oturum');

export function forgetSession() {
  sessionEntry.clear();
}

export function storeSession(token) {
  sessionEntry.store(token);
}

/** A session the account fake issues for `kullanici`, stored as a past pairing leaves it; its token. */
export async function pairSession(kullanici) {
  const { oturum } = await fakes.call('/account/session', { kullanici });
  storeSession(oturum);
  return oturum;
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

/** Every widget of the stream centre's dashboard, in the catalogue's order. */
export const EVERY_WIDGET = ['istatistik', 'onizleme', 'yayinBilgi', 'sohbet', 'olaylar', 'denetim', 'kanalEylem',
  'nabiz', 'liderlik', 'muzik', 'klipler', 'talepler', 'rapor'];

/**
 * Fresh fakes with the streamer `user` paired, their channel live (id 9001,
 * chat room 9001001), and a stored dashboard that holds every widget: the
 * stream centre as busy as it gets.
 */
export async function streamerWithEveryWidget(user) {
  await fakes.reset();
  forgetSession();
  await pairSession(user);
  await fakes.call('/kick/channel', { slug: user, id: 9001, chatroomId: 9001001, username: 'Yayinci', livestream: true });
  await fakes.call('/account/state', {
    pano: {
      aktif: 'd1',
      duzenler: [{
        id: 'd1',
        ad: 'Hepsi',
        ogeler: EVERY_WIDGET.map((tur, k) => ({ i: `b${k}`, tur, x: (k % 3) * 4, y: Math.floor(k / 3) * 8, w: 4, h: 8 })),
      }],
    },
    yayinDurumu: {
      canli: true, baslik: 'Akşam yayını', kategori: { id: 15, ad: 'Just Chatting', gorsel: null }, izleyici: 1240,
      basladi: new Date(Date.now() - 5_400_000).toISOString(), aboneSayisi: 310, nabizVar: true, mesajDk: 84,
      seri: [60, 72, 90, 84, 79], sohbetci5dk: 112, patlama: { patlama: false, kat: 0 }, yetki: true,
    },
  });
}
