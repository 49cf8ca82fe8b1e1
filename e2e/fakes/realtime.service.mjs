// The realtime chat service: the Pusher Channels protocol (version 7) over a
// TLS WebSocket at /app/<key>?protocol=7&client=js&…, as pusher-js speaks it.
// Events go out with `data` as a JSON text, like the platform sends them.
//
// Control API, http://127.0.0.1:<control>/realtime/<action> (POST with a JSON
// body unless marked GET):
//   event          {channel, event, data}   send one event to every socket
//                  subscribed to `channel`; `data` (any JSON value) travels as
//                  its JSON text → {delivered}
//   chat           {channel, username?, content?, id?, color?, badges?, createdAt?, over?, echo?=true}
//                  send an App\Events\ChatMessageEvent built like the platform's
//                  → {delivered, payload} (payload left out when echo is false)
//   refuse         {key, code?=4001, message?}  refuse the key: new handshakes
//                  with it get pusher:error {code, message} and are closed with
//                  that code; open sockets with it get the same now → {closed}
//   accept         {key}                    take a refusal back
//   error          {code, message?, key?}   send pusher:error on open sockets (of
//                  one key when given) without closing them → {sent}
//   drop           {code?}                  end every socket: closed with `code`
//                  when given, else cut without a close frame → {dropped}
//   flood          {channel, perSecond, seconds, event?, mix?}  chat messages (or
//                  `event` with generated payloads) at that rate; perSecond
//                  1..5000, seconds up to 120; stops by itself → {total};
//                  mix "realistic" gives the messages badges, emotes, replies
//                  and links in the proportions of a busy real chat
//   flood/stop     {}                       stop every flood → {stopped}
//   GET flood/status → {running, sent} (messages sent by floods since reset)
//   wait           {channel, timeoutMs?=5000 (≤ 9000 scaled), key?}  resolve when a socket
//                  (of that key) is subscribed to `channel` → {subscribed}
//   GET subscriptions → {channels: [names], connections: [{id, key, channels, query}]}
//   GET handshakes    → [{key, query, refused, at}] since reset
//   silence        {on?=true}               take new connections and never answer
//                  them (a host without a route); off cuts the held ones → {silent, held}
// Reset takes back every refusal, stops floods and forgets handshakes; open
// sockets stay open.
import { WebSocketServer } from 'ws';
import { scaled } from '../lib/time.mjs';
import { chatMessagePayload } from './kick.service.mjs';

const ACTIVITY_TIMEOUT_S = 120;
const CHAT_EVENT = 'App\\Events\\ChatMessageEvent';
const MAX_PER_SECOND = 5000;
const MAX_SECONDS = 120;

// The chat-room id in a main-room channel name ("chatrooms.<id>.v2"), else 0.
const chatroomOf = (channel) => Number(/^chatrooms\.(\d+)\.v2$/.exec(channel)?.[1] ?? 0);

// A message of a busy real chat, the same for the same index: about a third of
// the senders subscribers and a few moderators or VIPs, a quarter of the
// messages with emotes (some only emotes), one in ten a reply quoting an
// earlier one, one in forty a link, some long enough to wrap.
const WORDS = ['selam', 'abi', 'yayın', 'güzel', 'kanka', 'efsane', 'hahaha', 'ne', 'oldu', 'bu', 'maç', 'gol', 'oyun', 'çok', 'iyi', 'kötü', 'hadi', 'bakalım', 'sonunda', 'geldi'];
const EMOTES = ['[emote:37226:KEKW]', '[emote:37227:LULW]', '[emote:39261:kkHuh]', '[emote:37244:]', '[emote:305040:Flex]'];
const COLORS = ['#48dbfb', '#ff6b6b', '#feca57', '#1dd1a1', '#c56cf0', '#ff9ff3'];
function realisticMessage(i) {
  const r = (k) => ((i * 2654435761 + k * 40503) >>> 0) % 1000; // stable pseudo-random per message
  const words = Array.from({ length: 2 + (r(1) % (r(2) < 60 ? 28 : 9)) }, (_, k) => WORDS[(i + k * 7) % WORDS.length]);
  let content = words.join(' ');
  if (r(3) < 250) {
    const n = 1 + (r(4) % 3);
    const emotes = Array.from({ length: n }, (_, k) => EMOTES[(i + k) % EMOTES.length]).join(' ');
    content = r(5) < 300 ? emotes : `${content} ${emotes}`;
  }
  if (r(6) < 25) content = `${content} https://www.ornek.com/klip/${i}?t=12`;
  const badges = [];
  if (r(7) < 330) badges.push({ type: 'subscriber', text: 'Subscriber', count: 1 + (r(8) % 24) });
  if (r(9) < 20) badges.push({ type: 'moderator', text: 'Moderator' });
  else if (r(9) < 40) badges.push({ type: 'vip', text: 'VIP' });
  if (r(10) < 30) badges.push({ type: 'sub_gifter', text: 'Sub Gifter', count: 5 });
  const username = `izleyici_${r(11) % 400}`;
  const msg = { content, username, color: COLORS[r(12) % COLORS.length], badges };
  if (r(13) < 100 && i > 0) {
    msg.type = 'reply';
    msg.metadata = {
      original_sender: { id: 100000 + (i % 1000), username: `izleyici_${r(14) % 400}` },
      original_message: { id: `eski-${i - 1}`, content: `${WORDS[i % WORDS.length]} ${EMOTES[i % EMOTES.length]}` },
    };
  }
  return msg;
}

export function createService({ ports, sendJson, sleep }) {
  let silent = false;
  const silentSockets = new Set();
  const wss = new WebSocketServer({ noServer: true });
  const sockets = new Set(); // { ws, id, key, query, channels:Set }
  let refused = new Map(); // key -> {code, message}
  let handshakes = [];
  let floods = new Set(); // { timer, sent, total }
  let floodSent = 0;
  let nextId = 1;

  const send = (ws, message) => {
    if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(message));
  };

  const refusalMessage = (key, code) =>
    code === 4001 ? `App key ${key} not in this cluster. Did you forget to specify the cluster?` : `Connection refused (${code})`;

  function refuse(conn, { code, message }) {
    send(conn.ws, { event: 'pusher:error', data: { code, message } });
    conn.ws.close(code, message.slice(0, 120));
  }

  function deliver(channel, event, data) {
    const text = JSON.stringify({ event, channel, data: JSON.stringify(data) });
    let delivered = 0;
    for (const conn of sockets) {
      if (!conn.channels.has(channel) || conn.ws.readyState !== conn.ws.OPEN) continue;
      conn.ws.send(text);
      delivered += 1;
    }
    return delivered;
  }

  function onMessage(conn, raw) {
    let msg;
    try {
      msg = JSON.parse(String(raw));
    } catch {
      return send(conn.ws, { event: 'pusher:error', data: { code: null, message: 'Invalid JSON' } });
    }
    let data = msg.data;
    if (typeof data === 'string') {
      try {
        data = JSON.parse(data);
      } catch {}
    }
    switch (msg.event) {
      case 'pusher:ping':
        return send(conn.ws, { event: 'pusher:pong', data: '{}' });
      case 'pusher:subscribe': {
        const channel = data?.channel;
        if (typeof channel !== 'string' || !channel) return undefined;
        conn.channels.add(channel);
        return send(conn.ws, { event: 'pusher_internal:subscription_succeeded', channel, data: '{}' });
      }
      case 'pusher:unsubscribe':
        if (typeof data?.channel === 'string') conn.channels.delete(data.channel);
        return undefined;
      default:
        return undefined; // client events are not relayed
    }
  }

  function snapshot() {
    const connections = [...sockets].map((c) => ({ id: c.id, key: c.key, channels: [...c.channels].sort(), query: c.query }));
    const channels = [...new Set(connections.flatMap((c) => c.channels))].sort();
    return { channels, connections };
  }

  function stopFloods() {
    const n = floods.size;
    for (const f of floods) clearInterval(f.timer);
    floods = new Set();
    return n;
  }

  function startFlood({ channel, perSecond, seconds, event, mix }) {
    if (typeof channel !== 'string' || !channel) throw new Error('flood: channel is required');
    const rate = Math.min(MAX_PER_SECOND, Math.max(1, Math.floor(Number(perSecond) || 0)));
    const duration = Math.min(MAX_SECONDS, Math.max(0, Number(seconds) || 0));
    const total = Math.floor(rate * duration);
    const tickMs = 20;
    const started = Date.now();
    const flood = { sent: 0, total, timer: null };
    flood.timer = setInterval(() => {
      const due = Math.min(total, Math.floor(((Date.now() - started) / 1000) * rate));
      while (flood.sent < due) {
        const i = flood.sent;
        const payload = event
          ? { id: `flood-${started}-${i}`, n: i }
          : mix === 'realistic'
            ? chatMessagePayload({ id: `flood-${started}-${i}`, chatroomId: chatroomOf(channel), ...realisticMessage(i) })
            : chatMessagePayload({ id: `flood-${started}-${i}`, chatroomId: chatroomOf(channel), content: `flood mesajı ${i}`, username: `seli${i % 50}` });
        deliver(channel, event || CHAT_EVENT, payload);
        flood.sent += 1;
        floodSent += 1;
      }
      if (flood.sent >= total) {
        clearInterval(flood.timer);
        floods.delete(flood);
      }
    }, tickMs);
    floods.add(flood);
    return { total };
  }

  async function waitFor({ channel, timeoutMs = 5000, key }) {
    // Below the control call's own time-out (10 s, scaled like this one).
    const deadline = Date.now() + Math.min(scaled(9000), Math.max(0, Number(timeoutMs) || 0));
    for (;;) {
      const found = [...sockets].some((c) => c.channels.has(channel) && (key === undefined || c.key === key));
      if (found) return { subscribed: true };
      if (Date.now() >= deadline) return { subscribed: false };
      await sleep(25);
    }
  }

  return {
    name: 'realtime',
    port: ports.realtime,
    handle(_req, res) {
      sendJson(res, 404, { error: 'WebSocket only' });
    },
    upgrade(req, socket, head) {
      // Silent: the connection is taken and never answered, as a host that
      // cannot be reached looks to the client (it only ever retries).
      if (silent) {
        silentSockets.add(socket);
        socket.on('close', () => silentSockets.delete(socket));
        socket.on('error', () => {});
        return;
      }
      const url = new URL(req.url, 'https://127.0.0.1');
      const m = url.pathname.match(/^\/app\/([^/]+)$/);
      if (!m) {
        socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n');
        return;
      }
      const key = decodeURIComponent(m[1]);
      const query = Object.fromEntries(url.searchParams);
      wss.handleUpgrade(req, socket, head, (ws) => {
        const conn = { ws, id: `${nextId}.${Math.floor(Math.random() * 1e6)}`, key, query, channels: new Set() };
        nextId += 1;
        const refusal = refused.get(key) ?? (Number(query.protocol) >= 5 ? null : { code: 4007, message: 'Unsupported protocol version' });
        handshakes.push({ key, query, refused: !!refusal, at: Date.now() });
        if (refusal) {
          refuse(conn, refusal);
          return;
        }
        sockets.add(conn);
        ws.on('message', (raw) => onMessage(conn, raw));
        ws.on('close', () => sockets.delete(conn));
        ws.on('error', () => sockets.delete(conn));
        send(ws, { event: 'pusher:connection_established', data: JSON.stringify({ socket_id: conn.id, activity_timeout: ACTIVITY_TIMEOUT_S }) });
      });
    },
    async control(action, p) {
      switch (action) {
        case 'event':
          if (typeof p.channel !== 'string' || typeof p.event !== 'string') throw new Error('event: channel and event are required');
          return { delivered: deliver(p.channel, p.event, p.data ?? {}) };
        case 'chat': {
          if (typeof p.channel !== 'string') throw new Error('chat: channel is required');
          const { echo = true, ...fields } = p;
          const payload = chatMessagePayload({ chatroomId: chatroomOf(p.channel), ...fields });
          const delivered = deliver(p.channel, CHAT_EVENT, payload);
          return echo ? { delivered, payload } : { delivered };
        }
        case 'refuse': {
          if (typeof p.key !== 'string') throw new Error('refuse: key is required');
          const code = p.code ?? 4001;
          const refusal = { code, message: p.message ?? refusalMessage(p.key, code) };
          refused.set(p.key, refusal);
          let closed = 0;
          for (const conn of sockets) {
            if (conn.key !== p.key) continue;
            refuse(conn, refusal);
            closed += 1;
          }
          return { closed };
        }
        case 'accept':
          return { ok: refused.delete(p.key) };
        case 'error': {
          let sent = 0;
          for (const conn of sockets) {
            if (p.key !== undefined && conn.key !== p.key) continue;
            send(conn.ws, { event: 'pusher:error', data: { code: p.code ?? null, message: p.message ?? 'Error' } });
            sent += 1;
          }
          return { sent };
        }
        case 'drop': {
          let dropped = 0;
          for (const conn of [...sockets]) {
            if (p.code !== undefined) conn.ws.close(p.code, 'dropped');
            else conn.ws.terminate();
            sockets.delete(conn);
            dropped += 1;
          }
          return { dropped };
        }
        case 'flood':
          return startFlood(p);
        case 'flood/status':
          return { running: floods.size, sent: floodSent };
        case 'flood/stop':
          return { stopped: stopFloods() };
        case 'wait':
          if (typeof p.channel !== 'string') throw new Error('wait: channel is required');
          return waitFor(p);
        case 'silence':
          silent = p.on !== false;
          if (!silent) for (const sock of silentSockets) sock.destroy();
          return { silent, held: silentSockets.size };
        case 'subscriptions':
          return snapshot();
        case 'handshakes':
          return handshakes;
        default:
          throw new Error(`realtime: unknown action ${action}`);
      }
    },
    reset() {
      silent = false;
      for (const sock of silentSockets) sock.destroy();
      silentSockets.clear();
      refused = new Map();
      handshakes = [];
      stopFloods();
      floodSent = 0;
    },
  };
}
