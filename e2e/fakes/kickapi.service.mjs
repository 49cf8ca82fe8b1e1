// The platform's web API: realtime-connection credentials (asked by the back
// end) and chat history (asked by the page).
//
// Control API, POST http://127.0.0.1:<control>/kickapi/<action> with a JSON body:
//   realtime  {mode?, app_key?, cluster?, connections?, status?, body?}
//             how POST /api/v1/realtime/connection answers until reset:
//               "ok"            {data:{connections:[{provider:"ably",…},
//                                {provider:"pusher",credentials:{app_key,cluster}}]}}
//               "noPusher"      only a connection of another provider
//               "noCredentials" a "pusher" element without credentials
//               "badKey"        credentials with a key that fails the check
//               "connections"   {data:{connections: <connections as given>}}
//               "html"          200 with an HTML page
//               "status"        `status` (default 403) with `body`
//               "stall"         no answer (held until reset)
//             `app_key`/`cluster` replace the served credentials (kept across
//             later calls that omit them) → {mode, app_key, cluster}
//   history   {channelId, messages}     the history of a channel id; each entry is
//             a full payload, or {username, content, createdAt?, id?, color?,
//             badges?, over?} turned into one (see chatMessagePayload)
//   state     {}                        the current realtime answer settings
// Transport faults and one-off answers use the generic `POST /override` with
// service "kickapi". After reset the served key is SERVED_KEY on "us2" and
// every history is empty.
import { chatMessagePayload } from './kick.service.mjs';

export const SERVED_KEY = 'abcdef0123456789abcd';
export const SERVED_CLUSTER = 'us2';

export function createService({ ports, sendJson }) {
  let realtime;
  let histories;
  const held = new Set();

  function seed() {
    realtime = { mode: 'ok', app_key: SERVED_KEY, cluster: SERVED_CLUSTER };
    histories = new Map();
  }
  seed();

  const other = { provider: 'ably', credentials: { app_key: 'ablyKey000', cluster: 'eu' } };

  function answerRealtime(res) {
    const credentials = { app_key: realtime.app_key, cluster: realtime.cluster };
    switch (realtime.mode) {
      case 'ok':
        return sendJson(res, 200, { data: { connections: [other, { provider: 'pusher', credentials }] } });
      case 'noPusher':
        return sendJson(res, 200, { data: { connections: [other] } });
      case 'noCredentials':
        return sendJson(res, 200, { data: { connections: [{ provider: 'pusher' }] } });
      case 'badKey':
        return sendJson(res, 200, { data: { connections: [{ provider: 'pusher', credentials: { app_key: 'bad key!', cluster: credentials.cluster } }] } });
      case 'connections':
        return sendJson(res, 200, { data: { connections: realtime.connections ?? [] } });
      case 'html':
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        return res.end('<!DOCTYPE html><title>Just a moment...</title>');
      case 'status': {
        const text = typeof realtime.body === 'string' ? realtime.body : JSON.stringify(realtime.body ?? { message: 'Forbidden' });
        res.writeHead(realtime.status ?? 403, { 'content-type': 'application/json' });
        return res.end(text);
      }
      case 'stall':
        held.add(res);
        res.on('close', () => held.delete(res));
        return undefined;
      default:
        return sendJson(res, 500, { message: `unknown mode ${realtime.mode}` });
    }
  }

  return {
    name: 'kickapi',
    port: ports.webApi,
    handle(req, res, _body, url) {
      if (url.pathname === '/api/v1/realtime/connection' && req.method === 'POST') return answerRealtime(res);
      const h = url.pathname.match(/^\/api\/v1\/chat\/([^/]+)\/history$/);
      if (h && req.method === 'GET') {
        return sendJson(res, 200, { data: { messages: histories.get(decodeURIComponent(h[1])) ?? [] } });
      }
      return sendJson(res, 404, { message: 'Not Found' });
    },
    control(action, p) {
      switch (action) {
        case 'realtime': {
          const modes = ['ok', 'noPusher', 'noCredentials', 'badKey', 'connections', 'html', 'status', 'stall'];
          if (p.mode !== undefined && !modes.includes(p.mode)) throw new Error(`realtime: mode is one of ${modes.join(', ')}`);
          realtime = { ...realtime, ...p, mode: p.mode ?? realtime.mode };
          return { mode: realtime.mode, app_key: realtime.app_key, cluster: realtime.cluster };
        }
        case 'history': {
          if (p.channelId === undefined) throw new Error('history: channelId is required');
          const messages = (p.messages ?? []).map((m) =>
            m && m.sender ? m : chatMessagePayload(m ?? {}),
          );
          histories.set(String(p.channelId), messages);
          return { ok: true, messages };
        }
        case 'state':
          return { realtime, histories: Object.fromEntries(histories) };
        default:
          throw new Error(`kickapi: unknown action ${action}`);
      }
    },
    reset() {
      for (const res of held) res.socket?.destroy();
      held.clear();
      seed();
    },
  };
}
