// The platform's site: channel records by slug (asked by the back end and, as
// a fallback, by the page itself), and plain pages for everything else.
//
// Control API, POST http://127.0.0.1:<control>/kick/<action> with a JSON body:
//   channel   {slug, record}            store this exact record for the slug
//             {slug, id?, chatroomId?, username?, subscribersMode?, livestream?,
//              subscriberBadges?, profilePic?, bio?, isBanned?, followersCount?,
//              isAffiliate?, extra?}    build a record (see `buildChannel`) → {record}
//   remove    {slug}                    forget a channel (lookups answer 404)
//   channels  {}                        the stored records by slug
//   mode      {mode, slug?, source?, times?, status?, body?}
//             how channel lookups answer, newest rule first, until reset:
//               "404"    404 {"message":"Not Found"}
//               "403"    403 with a challenge page (text/html)
//               "html"   200 with an HTML page instead of JSON
//               "null"   200 with the JSON text null
//               "status" `status` with `body` (JSON unless a text)
//               "stall"  no answer at all (held until reset)
//               "normal" drops the rules with the same slug/source filter
//             `slug` limits a rule to one channel, `source` to "backend" (the
//             program's client: its Origin header is this site's origin) or
//             "page" (any other origin, i.e. the page's own fallback request);
//             `times` makes a rule run out after that many answers.
// Unknown slugs answer 404. After reset one channel exists: DEFAULT_SLUG.
export const DEFAULT_SLUG = 'testkanal';

const host = (port) => `https://127.0.0.1:${port}`;

// A platform chat payload as the realtime events and the history carry it.
// `over` is merged on top, so any field can be set or replaced.
let serial = 0;
export function chatMessagePayload({ id, chatroomId = 0, content = 'merhaba', username = 'izleyici', color, badges = [], createdAt, type = 'message', metadata, over = {} } = {}) {
  serial += 1;
  const sender = { id: 100000 + (serial % 1000), username, slug: String(username).toLowerCase(), identity: { color: color ?? '#48dbfb', badges } };
  const payload = {
    id: id ?? `msg-${Date.now()}-${serial}`,
    chatroom_id: chatroomId,
    content,
    type,
    created_at: createdAt ?? new Date().toISOString(),
    sender,
  };
  if (metadata !== undefined) payload.metadata = metadata;
  return { ...payload, ...over };
}

// A channel record with the fields the program reads, in the platform's shape.
// `livestream`: true (live, 1234 viewers), false/null (offline) or an object;
// `subscriberBadges`: month counts (images on the media host) or full entries.
export function buildChannel(ports, o) {
  const slug = String(o.slug).toLowerCase();
  const id = o.id ?? 1000 + (hash(slug) % 9000);
  const media = host(ports.media);
  let livestream = o.livestream ?? null;
  if (livestream === true) livestream = { id: id * 10, slug: `${slug}-yayin`, is_live: true, viewer_count: 1234, session_title: 'Test yayını' };
  if (livestream === false) livestream = null;
  const badges = (o.subscriberBadges ?? []).map((b, i) =>
    typeof b === 'number'
      ? { id: id * 100 + i, channel_id: id, months: b, badge_image: { src: `${media}/channel_subscriber_badges/${id}/${b}/original`, srcset: `${media}/channel_subscriber_badges/${id}/${b}/original 1x` } }
      : b,
  );
  return {
    id,
    user_id: id + 50000,
    slug,
    is_banned: false,
    is_affiliate: o.isAffiliate ?? false,
    followers_count: o.followersCount ?? 4321,
    subscriber_badges: badges,
    chatroom: {
      id: o.chatroomId ?? id + 1000000,
      channel_id: id,
      chat_mode: 'public',
      slow_mode: false,
      followers_mode: false,
      subscribers_mode: o.subscribersMode ?? false,
      emotes_mode: false,
      message_interval: 0,
    },
    user: {
      id: id + 50000,
      username: o.username ?? slug,
      bio: o.bio ?? `${slug} kanalının açıklaması`,
      profile_pic: o.profilePic ?? `${media}/images/user/${id + 50000}/profile_image/avatar.png`,
      is_banned: o.isBanned ?? false,
    },
    livestream,
    ...(o.extra ?? {}),
  };
}

function hash(text) {
  let h = 0;
  for (const ch of text) h = (h * 31 + ch.codePointAt(0)) >>> 0;
  return h;
}

const challengePage = '<!DOCTYPE html><html><head><title>Just a moment...</title></head><body>Checking your browser</body></html>';

export function createService({ ports, sendJson }) {
  const ownOrigin = host(ports.site);
  let channels = new Map();
  let rules = [];
  const held = new Set();

  function seed() {
    channels = new Map([[DEFAULT_SLUG, buildChannel(ports, { slug: DEFAULT_SLUG, id: 4242, chatroomId: 424242, username: 'TestKanal', livestream: true, subscriberBadges: [1, 3, 6] })]]);
    rules = [];
  }
  seed();

  const sourceOf = (req) => (req.headers.origin === ownOrigin ? 'backend' : 'page');

  function ruleFor(slug, source) {
    for (const r of rules) {
      if (r.slug !== undefined && r.slug !== slug) continue;
      if (r.source !== undefined && r.source !== source) continue;
      if (r.times !== undefined) {
        if (r.times <= 0) continue;
        r.times -= 1;
      }
      return r;
    }
    return null;
  }

  function lookup(req, res, slug) {
    const rule = ruleFor(slug, sourceOf(req));
    switch (rule?.mode) {
      case '404':
        return sendJson(res, 404, { message: 'Not Found' });
      case '403':
        res.writeHead(403, { 'content-type': 'text/html; charset=utf-8' });
        return res.end(challengePage);
      case 'html':
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        return res.end(challengePage);
      case 'null':
        res.writeHead(200, { 'content-type': 'application/json' });
        return res.end('null');
      case 'status': {
        const text = typeof rule.body === 'string' ? rule.body : JSON.stringify(rule.body ?? {});
        res.writeHead(rule.status ?? 500, { 'content-type': typeof rule.body === 'string' ? 'text/plain; charset=utf-8' : 'application/json' });
        return res.end(text);
      }
      case 'stall':
        held.add(res);
        res.on('close', () => held.delete(res));
        return undefined;
      default: {
        const record = channels.get(slug);
        if (!record) return sendJson(res, 404, { message: 'Not Found' });
        return sendJson(res, 200, record);
      }
    }
  }

  return {
    name: 'kick',
    port: ports.site,
    handle(req, res, _body, url) {
      const m = url.pathname.match(/^\/api\/v2\/channels\/([^/]*)$/);
      if (m && req.method === 'GET') {
        let slug;
        try {
          slug = decodeURIComponent(m[1]).toLowerCase();
        } catch {
          return sendJson(res, 400, { message: 'Bad Request' });
        }
        return lookup(req, res, slug);
      }
      if (url.pathname.startsWith('/api/')) return sendJson(res, 404, { message: 'Not Found' });
      // Channel, profile and video pages: only opened in the browser.
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(`<!doctype html><title>Kick</title><p>${url.pathname.replace(/[<>&"]/g, '')}</p>`);
      return undefined;
    },
    control(action, p) {
      switch (action) {
        case 'channel': {
          if (!p.slug) throw new Error('channel: slug is required');
          const slug = String(p.slug).toLowerCase();
          const record = p.record !== undefined ? p.record : buildChannel(ports, p);
          channels.set(slug, record);
          return { ok: true, record };
        }
        case 'remove':
          return { ok: channels.delete(String(p.slug).toLowerCase()) };
        case 'channels':
          return Object.fromEntries(channels);
        case 'mode': {
          const valid = ['404', '403', 'html', 'null', 'status', 'stall', 'normal'];
          if (!valid.includes(String(p.mode))) throw new Error(`mode: one of ${valid.join(', ')}`);
          if (p.source !== undefined && !['backend', 'page'].includes(p.source)) throw new Error('mode: source is backend or page');
          const rule = { mode: String(p.mode), slug: p.slug === undefined ? undefined : String(p.slug).toLowerCase(), source: p.source, times: p.times, status: p.status, body: p.body };
          if (rule.mode === 'normal') {
            rules = rules.filter((r) => r.slug !== rule.slug || r.source !== rule.source);
            if (rule.slug === undefined && rule.source === undefined) rules = [];
          } else {
            rules.unshift(rule);
          }
          return { ok: true, rules: rules.length };
        }
        default:
          throw new Error(`kick: unknown action ${action}`);
      }
    },
    reset() {
      for (const res of held) res.socket?.destroy();
      held.clear();
      seed();
    },
  };
}
