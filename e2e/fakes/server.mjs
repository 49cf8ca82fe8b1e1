// All outside services of the test build in one process, each on its own
// loopback port (ports.json), plus a control API that tests use to inject
// events, force failures and delays, and read the recorded requests.
//
// A service is a module exporting `createService(ctx)` that returns
// { name, port, handle(req, res, body), control?(action, payload), reset?(), upgrade?(req, socket, head), tls? }.
import { createServer as createHttp } from 'node:http';
import { createServer as createHttps } from 'node:https';
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { dirname, join } from 'node:path';

const here = dirname(fileURLToPath(import.meta.url));
const ports = JSON.parse(readFileSync(join(here, 'ports.json'), 'utf8'));
const certDir = process.env.FAKES_CERT_DIR;
if (!certDir) {
  console.error('fakes: FAKES_CERT_DIR is not set');
  process.exit(2);
}
const tlsOptions = { key: readFileSync(join(certDir, 'server.key')), cert: readFileSync(join(certDir, 'server.pem')) };

const requests = []; // every request of every service, in arrival order
// { service, method, path, status, body, headers, delayMs, times, drop, stall, endless }
//   stall:   answer nothing and hold the connection until the client gives up (or /reset)
//   endless: a 200 JSON answer whose body never ends, until the client stops reading
const overrides = [];
// Requests held by `stall` or fed by `endless` whose client has not closed yet.
const held = new Set();

export function sendJson(res, status, value, headers = {}) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json', ...headers });
  res.end(body);
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', () => resolve(''));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function matchOverride(service, method, path) {
  for (const o of overrides) {
    if (o.service !== service) continue;
    if (o.method && o.method !== method) continue;
    if (o.path && !(o.path.endsWith('*') ? path.startsWith(o.path.slice(0, -1)) : o.path === path)) continue;
    if (o.times !== undefined) {
      if (o.times <= 0) continue;
      o.times -= 1;
    }
    return o;
  }
  return null;
}

const ctx = { ports, sendJson, readBody, sleep, requests };
const services = [];
for (const file of readdirSync(here).filter((f) => f.endsWith('.service.mjs')).sort()) {
  const mod = await import(pathToFileURL(join(here, file)).href);
  services.push(mod.createService(ctx));
}

function corsHeaders(req) {
  const origin = req.headers.origin;
  return origin
    ? {
        'access-control-allow-origin': origin,
        'access-control-allow-credentials': 'true',
        'access-control-allow-headers': req.headers['access-control-request-headers'] || '*',
        'access-control-allow-methods': 'GET,POST,PUT,PATCH,DELETE,OPTIONS',
      }
    : {};
}

const listeners = new Map(); // service name → its server
for (const svc of services) {
  const handler = async (req, res) => {
    const url = new URL(req.url, 'https://127.0.0.1');
    const body = await readBody(req);
    requests.push({
      service: svc.name,
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      url: req.url,
      headers: req.headers,
      body,
      at: Date.now(),
    });
    for (const [k, v] of Object.entries(corsHeaders(req))) res.setHeader(k, v);
    if (req.method === 'OPTIONS') {
      res.writeHead(204);
      res.end();
      return;
    }
    const o = matchOverride(svc.name, req.method, url.pathname);
    if (o) {
      if (o.delayMs) await sleep(o.delayMs);
      if (o.drop) {
        req.socket.destroy();
        return;
      }
      if (o.stall || o.endless) {
        const h = { service: svc.name, path: url.pathname, res };
        held.add(h);
        res.on('close', () => held.delete(h));
        if (o.stall) return;
        res.writeHead(200, { 'content-type': 'application/json' });
        const chunk = Buffer.alloc(64 * 1024, 32);
        res.write('[');
        const feed = () => {
          while (held.has(h) && res.write(chunk));
          if (held.has(h)) res.once('drain', feed);
        };
        feed();
        return;
      }
      if (o.status !== undefined) {
        const text = typeof o.body === 'string' ? o.body : JSON.stringify(o.body ?? {});
        res.writeHead(o.status, { 'content-type': o.contentType || 'application/json', ...(o.headers || {}) });
        res.end(text);
        return;
      }
    }
    try {
      await svc.handle(req, res, body, url);
    } catch (e) {
      console.error(`fakes: ${svc.name}: ${e.stack || e}`);
      if (!res.headersSent) sendJson(res, 500, { error: String(e) });
    }
  };
  const server = svc.tls === false ? createHttp(handler) : createHttps(tlsOptions, handler);
  if (svc.upgrade) server.on('upgrade', (req, socket, head) => svc.upgrade(req, socket, head));
  server.listen(svc.port, '127.0.0.1');
  listeners.set(svc.name, server);
}

// A service's port can be given up and taken back (`/<service>/close`,
// `/<service>/open`), so a test can let a real program listen there.
function closeListener(name) {
  const server = listeners.get(name);
  return new Promise((resolve) => {
    if (!server.listening) return resolve();
    server.close(() => resolve());
    server.closeAllConnections?.();
  });
}
function openListener(name) {
  const server = listeners.get(name);
  const svc = services.find((s) => s.name === name);
  return new Promise((resolve, reject) => {
    if (server.listening) return resolve();
    server.once('error', reject);
    server.listen(svc.port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve();
    });
  });
}

// ---- control API ---------------------------------------------------------------
createHttp(async (req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const raw = await readBody(req);
  let payload = {};
  try {
    payload = raw ? JSON.parse(raw) : {};
  } catch {
    return sendJson(res, 400, { error: 'bad json' });
  }
  const parts = url.pathname.split('/').filter(Boolean);
  try {
    if (parts[0] === 'health') return sendJson(res, 200, { ok: true, services: services.map((s) => s.name) });
    if (parts[0] === 'held') {
      const svc = url.searchParams.get('service');
      return sendJson(res, 200, [...held].filter((h) => !svc || h.service === svc).map((h) => h.path));
    }
    if (parts[0] === 'reset') {
      requests.length = 0;
      overrides.length = 0;
      for (const h of held) h.res.destroy();
      held.clear();
      for (const s of services) s.reset?.();
      for (const s of services) await openListener(s.name).catch(() => {});
      return sendJson(res, 200, { ok: true });
    }
    if (parts[0] === 'requests') {
      const svc = url.searchParams.get('service');
      return sendJson(res, 200, svc ? requests.filter((r) => r.service === svc) : requests);
    }
    if (parts[0] === 'override') {
      overrides.unshift(payload);
      return sendJson(res, 200, { ok: true });
    }
    const svc = services.find((s) => s.name === parts[0]);
    if (svc && parts.length === 2 && (parts[1] === 'close' || parts[1] === 'open')) {
      await (parts[1] === 'close' ? closeListener(svc.name) : openListener(svc.name));
      return sendJson(res, 200, { ok: true });
    }
    if (svc && svc.control) {
      const out = await svc.control(parts.slice(1).join('/'), payload);
      return sendJson(res, 200, out ?? { ok: true });
    }
    sendJson(res, 404, { error: 'unknown control path' });
  } catch (e) {
    sendJson(res, 500, { error: String(e.stack || e) });
  }
}).listen(ports.control, '127.0.0.1', () => console.log(`fakes: ${services.map((s) => s.name).join(', ')} ready`));
