// The local AI server vendor's download host: the Linux release archive
// (tar.gz) and the release's sha256sum list. The archive's `bin/ollama serve`
// starts a small stand-in server (Node) on OLLAMA_HOST that answers the
// status check and a model pull; it writes its pid next to itself so the
// test that started it can end it.
//
// Control (POST /aidownload/durum): { arsiv: 'iyi' | 'kacak' | 'cokuyor', liste: 'dogru' | 'yanlis' }
//   iyi      the archive above
//   kacak    an archive with an entry that climbs out of the install folder
//   cokuyor  bin/ollama ends at once without serving
//   dev      the archive's answer announces 5 GB (over the program's cap),
//            sends 64 KB and then nothing until the client closes
//   yanlis   the list holds a hash that does not match the archive
import { createHash } from 'node:crypto';
import { gzipSync } from 'node:zlib';

export const ARCHIVE_PATH = '/download/ollama-linux-amd64.tgz';
export const CHECKSUMS_PATH = '/releases/sha256sum.txt';
const ARCHIVE_NAME = 'ollama-linux-amd64.tgz';

// bin/ollama of the good archive.
const SERVE_SCRIPT = `#!/bin/sh
[ "$1" = serve ] || { echo "usage: ollama serve" >&2; exit 2; }
d=$(cd "$(dirname "$0")/.." && pwd)
echo $$ > "$d/sunucu.pid"
exec node "$d/lib/ollama/sunucu.mjs"
`;

const CRASH_SCRIPT = `#!/bin/sh
echo "Error: listen tcp: bind: address already in use" >&2
exit 1
`;

// The stand-in server. Pull lines come slowly enough for the window to show
// each state; the process ends by itself after ten minutes at the latest.
const SERVER = `import { createServer } from 'node:http';
const [host, port] = (process.env.OLLAMA_HOST || '127.0.0.1:11434').split(':');
const lines = [
  { status: 'pulling manifest' },
  { status: 'pulling 6a0746a1ec1a', digest: 'sha256:6a0746a1ec1aef3e7ec53868f220ff6e389f6f8ef87a01d77c96807de94ca2aa', total: 4000000, completed: 1000000 },
  { status: 'pulling 6a0746a1ec1a', digest: 'sha256:6a0746a1ec1aef3e7ec53868f220ff6e389f6f8ef87a01d77c96807de94ca2aa', total: 4000000, completed: 4000000 },
  { status: 'verifying sha256 digest' },
  { status: 'writing manifest' },
  { status: 'success' },
];
const server = createServer((req, res) => {
  if (req.method === 'GET' && req.url === '/') {
    res.writeHead(200, { 'content-type': 'text/plain; charset=utf-8' });
    return res.end('Ollama is running');
  }
  if (req.method === 'POST' && req.url === '/api/pull') {
    res.writeHead(200, { 'content-type': 'application/x-ndjson' });
    let i = 0;
    const next = () => {
      if (i === lines.length) return res.end();
      res.write(JSON.stringify(lines[i++]) + '\\n');
      setTimeout(next, 400);
    };
    return next();
  }
  res.writeHead(404, { 'content-type': 'text/plain' });
  res.end('404 page not found');
});
server.listen(Number(port), host);
setTimeout(() => process.exit(0), 600000).unref();
`;

// ---- a minimal ustar writer ----
function header(name, { size = 0, mode = 0o644, type = '0', link = '' } = {}) {
  const h = Buffer.alloc(512);
  const put = (text, at, len) => h.write(text, at, len, 'utf8');
  const octal = (n, len) => n.toString(8).padStart(len - 1, '0') + '\0';
  put(name, 0, 100);
  put(octal(mode, 8), 100, 8);
  put(octal(0, 8), 108, 8);
  put(octal(0, 8), 116, 8);
  put(octal(size, 12), 124, 12);
  put(octal(Math.floor(Date.UTC(2026, 0, 1) / 1000), 12), 136, 12);
  put('        ', 148, 8);
  put(type, 156, 1);
  put(link, 157, 100);
  put('ustar\0', 257, 6);
  put('00', 263, 2);
  let sum = 0;
  for (const b of h) sum += b;
  put(sum.toString(8).padStart(6, '0') + '\0 ', 148, 8);
  return h;
}

function tarGz(entries) {
  const parts = [];
  for (const e of entries) {
    if (e.dir) {
      parts.push(header(e.name, { mode: 0o755, type: '5' }));
      continue;
    }
    const data = Buffer.from(e.data);
    parts.push(header(e.name, { size: data.length, mode: e.mode ?? 0o644 }));
    parts.push(data, Buffer.alloc((512 - (data.length % 512)) % 512));
  }
  parts.push(Buffer.alloc(1024));
  return gzipSync(Buffer.concat(parts));
}

const archives = {
  iyi: tarGz([
    { name: 'bin/', dir: true },
    { name: 'bin/ollama', data: SERVE_SCRIPT, mode: 0o755 },
    { name: 'lib/', dir: true },
    { name: 'lib/ollama/', dir: true },
    { name: 'lib/ollama/sunucu.mjs', data: SERVER },
  ]),
  kacak: tarGz([
    { name: 'bin/ollama', data: SERVE_SCRIPT, mode: 0o755 },
    { name: '../../../../kacak.txt', data: 'bu dosya kurulum klasörünün dışına yazılmamalı\n' },
  ]),
  cokuyor: tarGz([{ name: 'bin/ollama', data: CRASH_SCRIPT, mode: 0o755 }]),
};
// Never sent whole: only its announced length matters.
archives.dev = archives.iyi;
const HUGE_LENGTH = 5 * 1024 ** 3;

const sha256 = (buf) => createHash('sha256').update(buf).digest('hex');

export function createService({ ports, sleep }) {
  let mode = { arsiv: 'iyi', liste: 'dogru' };
  return {
    name: 'aidownload',
    port: ports.downloads,
    reset() {
      mode = { arsiv: 'iyi', liste: 'dogru' };
    },
    control(action, payload) {
      if (action !== 'durum') throw new Error(`aidownload: unknown control ${action}`);
      if (payload.arsiv && !archives[payload.arsiv]) throw new Error(`aidownload: unknown archive ${payload.arsiv}`);
      mode = { ...mode, ...payload };
      return { ok: true, mode };
    },
    async handle(req, res, _body, url) {
      const archive = archives[mode.arsiv];
      if (req.method === 'GET' && url.pathname === ARCHIVE_PATH && mode.arsiv === 'dev') {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': HUGE_LENGTH });
        res.write(Buffer.alloc(64 * 1024));
        return new Promise((resolve) => res.once('close', resolve));
      }
      if (req.method === 'GET' && url.pathname === ARCHIVE_PATH) {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': archive.length });
        // A few chunks with pauses, so the window sees the progress move.
        const step = Math.ceil(archive.length / 4);
        for (let i = 0; i < archive.length; i += step) {
          res.write(archive.subarray(i, i + step));
          await sleep(150);
        }
        return res.end();
      }
      if (req.method === 'GET' && url.pathname === CHECKSUMS_PATH) {
        const listed = mode.liste === 'yanlis' ? sha256(Buffer.concat([archive, Buffer.from('x')])) : sha256(archive);
        res.writeHead(200, { 'content-type': 'text/plain' });
        return res.end(`${'0'.repeat(64)}  ./ollama-darwin.tgz\n${listed}  ./${ARCHIVE_NAME}\n`);
      }
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('Not Found');
    },
  };
}
