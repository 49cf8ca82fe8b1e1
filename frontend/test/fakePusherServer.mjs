// A small realtime server speaking the Pusher Channels protocol over plain
// WebSocket on a random loopback port, for the realtime client's tests.
import { WebSocketServer } from 'ws';

export async function startFakePusher() {
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve) => wss.once('listening', resolve));
  const server = {
    port: wss.address().port,
    /** Every connection ever made: { key, ws, subscriptions: Set, closed }. */
    connections: [],
    /** App keys answered with a refusal (pusher:error 4001, close 4001). */
    refuse: new Set(),
    open() {
      return server.connections.filter((c) => !c.closed);
    },
    send(channel, event, payload) {
      for (const c of server.open()) {
        if (c.subscriptions.has(channel)) c.ws.send(JSON.stringify({ event, channel, data: JSON.stringify(payload) }));
      }
    },
    /** Refuses an open connection the way the service does: an error message, then the close code. */
    refuseOpen(conn, code = 4001) {
      conn.ws.send(JSON.stringify({ event: 'pusher:error', data: { code, message: 'refused' } }));
      conn.ws.close(code, 'refused');
    },
    close() {
      for (const c of server.connections) c.ws.terminate();
      return new Promise((resolve) => wss.close(() => resolve()));
    },
  };
  wss.on('connection', (ws, req) => {
    const key = decodeURIComponent((/\/app\/([^?]+)/.exec(req.url ?? '') ?? [])[1] ?? '');
    const conn = { key, ws, subscriptions: new Set(), closed: false };
    server.connections.push(conn);
    ws.on('close', () => {
      conn.closed = true;
    });
    if (server.refuse.has(key)) {
      server.refuseOpen(conn);
      return;
    }
    ws.send(
      JSON.stringify({
        event: 'pusher:connection_established',
        data: JSON.stringify({ socket_id: `${server.connections.length}.1`, activity_timeout: 120 }),
      }),
    );
    ws.on('message', (raw) => {
      let msg;
      try {
        msg = JSON.parse(String(raw));
      } catch {
        return;
      }
      if (msg.event === 'pusher:ping') ws.send(JSON.stringify({ event: 'pusher:pong', data: '{}' }));
      if (msg.event === 'pusher:subscribe') {
        conn.subscriptions.add(msg.data.channel);
        ws.send(JSON.stringify({ event: 'pusher_internal:subscription_succeeded', channel: msg.data.channel, data: '{}' }));
      }
      if (msg.event === 'pusher:unsubscribe') conn.subscriptions.delete(msg.data.channel);
    });
  });
  return server;
}
