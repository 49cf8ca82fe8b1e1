// The local AI server: the Ollama HTTP API as the real server speaks it
// (plain HTTP on the loopback interface; the test build points the program's
// local AI origin at this port).
//
//   GET  /               200 text/plain "Ollama is running"
//   POST /api/chat       non-streamed: one object {model, created_at, message, done_reason, done, …timings};
//                        streamed: NDJSON chunks, the last one with done true
//   POST /api/generate   the same with `response` instead of `message`
//   POST /api/pull       NDJSON progress (see `pull` below); `model` or the older `name`
//   unknown model        404 {"error":"model \"x\" not found, try pulling it first"}
//   other paths          404 text/plain "404 page not found"
//
// Control API, POST http://127.0.0.1:<control>/ollama/<action>:
//   models  {names}                  the installed models (default llama3)
//   reply   {content?, response?}    the text of the next chat / generate answers
//   stall   {path?, method?}         hold matching requests (all when no path) until
//                                    `release` or reset; → {held}
//   release {}                       answer the held requests
//   delay   {ms, path?}              answer matching requests after ms
//   pull    {layers?, chunking?, crlf?, error?, stallAfter?, lineDelayMs?}
//            layers: [{digest, total}]; chunking: "line" (one line per write),
//            "split" (every line cut in two writes, inside a multi-byte character
//            when there is one), "batch" (every line in one write); crlf: lines end
//            "\r\n"; error: a text sent as {"error":…} after the manifest line, which
//            ends the stream; stallAfter: hold the stream after that many lines
//   state   {}                       → {models, held}
// Requests are recorded by the fakes server (`GET /requests?service=ollama`).
import { createHold } from './hold.mjs';

const DEFAULT_PULL = {
  layers: [
    { digest: 'sha256:6a0746a1ec1aef3e7ec53868f220ff6e389f6f8ef87a01d77c96807de94ca2aa', total: 4661211424 },
    { digest: 'sha256:4fa551d4f938f68b8c1e6afa9d28befb70e3f33f75d0753248d530364aeea40f', total: 12403 },
  ],
  chunking: 'line',
  crlf: false,
  error: null,
  stallAfter: null,
  lineDelayMs: 0,
};

function initial() {
  return {
    models: ['llama3'],
    content: 'Merhaba! Sohbet sakin görünüyor.',
    response: '{"ozet":"Sohbet sakin","konular":[]}',
    stalls: [],
    delays: [],
    pull: { ...DEFAULT_PULL },
  };
}

const known = (models, name) =>
  typeof name === 'string' && models.some((m) => m === name || `${m}:latest` === name || m === `${name}:latest`);

const timings = () => ({
  total_duration: 4883583458,
  load_duration: 1334875,
  prompt_eval_count: 26,
  prompt_eval_duration: 342546000,
  eval_count: 282,
  eval_duration: 4535599000,
});

export function createService({ ports, sendJson, sleep }) {
  let state = initial();
  const hold = createHold();
  const matches = (rule, req, path) => (!rule.path || rule.path === path) && (!rule.method || rule.method === req.method);

  async function pull(req, res, model) {
    const p = state.pull;
    const lines = [{ status: 'pulling manifest' }];
    if (p.error) lines.push({ error: p.error });
    else {
      for (const l of p.layers) {
        const short = l.digest.replace(/^sha256:/, '').slice(0, 12);
        for (const completed of [0, Math.floor(l.total / 2), l.total])
          lines.push({ status: `pulling ${short}`, digest: l.digest, total: l.total, completed });
      }
      lines.push({ status: 'verifying sha256 digest' }, { status: 'writing manifest' }, { status: 'success' });
    }
    res.writeHead(200, { 'content-type': 'application/x-ndjson' });
    const eol = p.crlf ? '\r\n' : '\n';
    const texts = lines.map((l) => JSON.stringify(l) + eol);
    const write = async (i, text) => {
      if (p.stallAfter !== null && i === p.stallAfter && !(await hold.wait(req))) return false;
      if (p.lineDelayMs) await sleep(p.lineDelayMs);
      if (p.chunking === 'split') {
        const buf = Buffer.from(text);
        let cut = Math.floor(buf.length / 2);
        // Inside a multi-byte character when the line has one.
        const multi = buf.findIndex((b) => b >= 0xc0);
        if (multi >= 0 && multi + 1 < buf.length) cut = multi + 1;
        res.write(buf.subarray(0, cut));
        await sleep(5);
        res.write(buf.subarray(cut));
      } else res.write(text);
      return true;
    };
    if (p.chunking === 'batch') {
      const upTo = p.stallAfter === null ? texts.length : p.stallAfter;
      res.write(texts.slice(0, upTo).join(''));
      if (upTo < texts.length) {
        if (!(await hold.wait(req))) return;
        res.write(texts.slice(upTo).join(''));
      }
    } else {
      for (let i = 0; i < texts.length; i += 1) if (!(await write(i, texts[i]))) return;
    }
    res.end();
    if (!p.error && !state.models.includes(model)) state.models.push(model);
  }

  return {
    name: 'ollama',
    port: ports.ollama,
    tls: false,
    reset() {
      hold.drop();
      state = initial();
    },
    async control(action, payload) {
      switch (action) {
        case 'models':
          state.models = [...payload.names];
          return { models: state.models };
        case 'reply':
          if (payload.content !== undefined) state.content = payload.content;
          if (payload.response !== undefined) state.response = payload.response;
          return { ok: true };
        case 'stall':
          state.stalls.push({ path: payload.path, method: payload.method });
          return { held: hold.size };
        case 'release':
          state.stalls = [];
          hold.release();
          return { ok: true };
        case 'delay':
          state.delays.push({ path: payload.path, ms: payload.ms });
          return { ok: true };
        case 'pull':
          state.pull = { ...DEFAULT_PULL, ...payload };
          return { pull: state.pull };
        case 'state':
          return { models: state.models, held: hold.size };
        default:
          throw new Error(`ollama: unknown action ${action}`);
      }
    },
    async handle(req, res, body, url) {
      const path = url.pathname;
      for (const d of state.delays) if (matches(d, req, path)) await sleep(d.ms);
      if (state.stalls.some((s) => matches(s, req, path)) && !(await hold.wait(req))) return;

      if (req.method === 'GET' && path === '/') {
        res.writeHead(200, { 'content-type': 'text/plain; charset=utf-8' });
        return res.end('Ollama is running');
      }
      if (req.method === 'POST' && ['/api/chat', '/api/generate', '/api/pull'].includes(path)) {
        let r;
        try {
          r = JSON.parse(body);
        } catch (e) {
          return sendJson(res, 400, { error: 'invalid character in request body' });
        }
        const model = r.model ?? r.name;
        if (path === '/api/pull') return pull(req, res, model);
        if (!known(state.models, model)) return sendJson(res, 404, { error: `model "${model}" not found, try pulling it first` });
        const created_at = new Date().toISOString();
        const chat = path === '/api/chat';
        const text = chat ? state.content : state.response;
        const part = (t) => (chat ? { message: { role: 'assistant', content: t } } : { response: t });
        if (r.stream === false) {
          return sendJson(res, 200, { model, created_at, ...part(text), done_reason: 'stop', done: true, ...(chat ? {} : { context: [1, 2, 3] }), ...timings() });
        }
        res.writeHead(200, { 'content-type': 'application/x-ndjson' });
        for (const word of text.split(/(?<= )/)) res.write(JSON.stringify({ model, created_at, ...part(word), done: false }) + '\n');
        return res.end(JSON.stringify({ model, created_at, ...part(''), done_reason: 'stop', done: true, ...timings() }) + '\n');
      }
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('404 page not found');
    },
  };
}
