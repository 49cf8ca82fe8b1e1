// The update server: the manifest at /updates/updater.json and the program
// files it points at. Nothing is published after a reset (the manifest answers
// 404).
//
// Control API, POST http://127.0.0.1:<control>/update/<action>:
//   publish  { version, package: <path of the file>, signature: <path of its .minisig>,
//              notes?, chunks?: n, delayMs?: ms, hold?: true }
//            serves the file in `chunks` parts (default 1) with `delayMs`
//            between them; with `hold`, only the first part goes out until `release`.
//   release  lets a held download finish.
import { readFileSync } from 'node:fs';

const platform = () => {
  const arch = { x64: 'x86_64', arm64: 'aarch64', ia32: 'i686', arm: 'armv7' }[process.arch] || process.arch;
  return `linux-${arch}`;
};

export function createService({ ports, sendJson, sleep }) {
  const origin = `https://127.0.0.1:${ports.update}`;
  let published = null;
  let releaseHold = null;
  let held = null;

  return {
    name: 'update',
    port: ports.update,
    async handle(req, res, _body, url) {
      if (url.pathname === '/updates/updater.json') {
        if (!published) return sendJson(res, 404, { error: 'nothing published' });
        return sendJson(res, 200, {
          version: published.version,
          notes: published.notes ?? '',
          pub_date: published.date,
          platforms: {
            [platform()]: {
              url: `${origin}/packages/morvane-${published.version}`,
              signature: Buffer.from(published.signature, 'utf8').toString('base64'),
            },
          },
        });
      }
      if (published && url.pathname === `/packages/morvane-${published.version}`) {
        const { bytes, chunks = 1, delayMs = 0, hold = false } = published;
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': bytes.length });
        const size = Math.ceil(bytes.length / chunks);
        for (let at = 0, i = 0; at < bytes.length; at += size, i++) {
          if (i > 0 && delayMs) await sleep(delayMs);
          if (i === 1 && hold) await held;
          if (res.destroyed) return;
          res.write(bytes.subarray(at, at + size));
        }
        res.end();
        return;
      }
      sendJson(res, 404, { error: 'not found' });
    },
    control(action, p) {
      if (action === 'publish') {
        published = {
          version: p.version,
          notes: p.notes,
          date: new Date().toISOString(),
          bytes: readFileSync(p.package),
          signature: readFileSync(p.signature, 'utf8'),
          chunks: p.chunks,
          delayMs: p.delayMs,
          hold: !!p.hold,
        };
        held = new Promise((r) => (releaseHold = r));
        return { ok: true, url: `${origin}/packages/morvane-${p.version}` };
      }
      if (action === 'release') {
        releaseHold?.();
        return { ok: true };
      }
      throw new Error(`unknown action ${action}`);
    },
    reset() {
      releaseHold?.();
      published = null;
    },
  };
}
