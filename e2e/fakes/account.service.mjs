// The account service: desktop pairing, sessions, the public realtime path,
// the panel and public paths the console and the stream centre call, the
// overlay pages and the update files.
//
// Sessions are real in this fake: a token is valid only when the fake issued
// it (or a test registered it), and every session path answers 401 for any
// other cookie, so a test revokes a session by dropping its token.
//
// Control API, POST http://127.0.0.1:<control>/account/<action> with a JSON body:
//   confirm   {kullanici, kod?}        confirm a pairing code (the latest pending
//                                      one when `kod` is absent) → {kod, oturum}
//   expire    {kod?}                   the code (latest pending when absent) polls "yok"
//   session   {kullanici} | {oturum}   issue a token for a user, or accept a given
//                                      token → {oturum, kullanici}
//   revoke    {oturum?} | {kullanici?} drop one token, a user's tokens, or all → {revoked}
//   answer    {path, method?, status?, body?, clear?}
//                                      fixed answer for a path (after the session
//                                      check) until reset or {clear: true}
//   state     {...}                    merge data (see `initialState`) → the data
//   feed      {olay?, modlog?}         add to the live feed, raise its version,
//                                      release held long polls → {versiyon}
//   file      {path, text? | base64?, contentType?} serve a file under /updates/
//   snapshot  {}                       codes, sessions and data, for assertions
// Transport faults (status, body, delay, drop, times) use the generic
// `POST /override` with service "account".
import { randomBytes } from 'node:crypto';

const SESSION_COOKIE = 'morvane_session';
const LONG_POLL_MS = 25000;

// The catalogue of dashboard widgets, in the service's order.
const katalog = [
  ['istatistik', 'Canlı istatistik', 'İzleyici, süre, abone ve mesaj hızı', 6, 3, 6, 4],
  ['onizleme', 'Yayın önizleme', 'Kanalın canlı yayını', 4, 4, 6, 8],
  ['yayinBilgi', 'Başlık ve kategori', 'Yayın başlığını ve kategorisini değiştir', 4, 6, 6, 10],
  ['sohbet', 'Sohbet', 'Kanalın sohbeti', 3, 6, 4, 12],
  ['olaylar', 'Canlı olaylar', 'Takip, abonelik, hediye ve ödüller', 3, 4, 4, 8],
  ['denetim', 'Moderasyon', 'Son moderasyon işlemleri', 3, 4, 4, 8],
  ['kanalEylem', 'Sohbet modları', 'Yavaş mod, abone modu ve diğerleri', 3, 4, 4, 8],
  ['nabiz', 'Sohbet nabzı', 'Mesaj hızı ve klip anı işaretleme', 3, 4, 4, 6],
  ['liderlik', 'XP liderliği', 'En çok XP toplayan izleyiciler', 3, 4, 4, 8],
  ['muzik', 'Şarkı kuyruğu', 'Şarkı istekleri', 3, 4, 4, 8],
  ['klipler', 'Klip işaretleri', 'Bu yayında işaretlenen anlar', 3, 4, 4, 8],
  ['talepler', 'Ödül talepleri', 'Bekleyen ödül talepleri', 3, 4, 4, 8],
  ['rapor', 'Yayın raporu', 'Son yayının raporu ve yapay zekâ özeti', 4, 6, 6, 12],
].map(([tur, ad, aciklama, minW, minH, varW, varH]) => ({ tur, ad, aciklama, minW, minH, varW, varH }));

const kategoriler = [
  { id: 15, ad: 'Just Chatting', gorsel: null },
  { id: 8549, ad: 'Counter-Strike 2', gorsel: null },
  { id: 28, ad: 'Grand Theft Auto V', gorsel: null },
  { id: 4, ad: 'League of Legends', gorsel: null },
  { id: 13, ad: 'Valorant', gorsel: null },
  { id: 7, ad: 'Minecraft', gorsel: null },
  { id: 22, ad: 'Slots & Casino', gorsel: null },
];

function initialState() {
  return {
    // Per user name (as the service spells it): the Rozet of /api/panel/sohbet-rozet.
    rozetler: {},
    // Per channel: ArsivMesaji lists of /api/public/v1/search, oldest first.
    arsiv: {},
    // Per "kanal/kullanici" (lower case): history entries of /api/panel/kullanici-gecmis.
    kullaniciGecmis: {},
    // Per channel: ModLogKaydi lists of /api/public/modlogs/<kanal>, oldest first.
    modlog: {},
    kanalAyar: { slow_mode: false, message_interval: 5, subscribers_mode: false, emotes_mode: false, followers_mode: false, account_age_mode: false, allow_link: true },
    // YayinDurumu; `slug` defaults to the signed-in user's name.
    yayinDurumu: { canli: false, baslik: '', kategori: null, izleyici: 0, aboneSayisi: 0, nabizVar: false, yetki: true },
    pano: { aktif: 'd1', duzenler: [{ id: 'd1', ad: 'Ana', ogeler: [
      { i: 's1', tur: 'istatistik', x: 0, y: 0, w: 6, h: 4 },
      { i: 's2', tur: 'yayinBilgi', x: 6, y: 0, w: 6, h: 10 },
      { i: 's3', tur: 'olaylar', x: 0, y: 4, w: 6, h: 8 },
    ] }] },
    katalog,
    kategoriler,
    baslikOnerisi: { yeterliVeri: false, ornek: 4, gerekli: 30, kanalSayisi: 2, kelimeKaliplari: [], bicimKaliplari: [], kendiEnIyi: [] },
    akis: { versiyon: 1, olaylar: [], modlog: [] },
    klipIsaretleri: [],
    liderlik: [],
    kuyruk: [],
    talepler: [],
    // YayinRaporu of /api/panel/report; null: no stream recorded yet (404).
    rapor: null,
    // Per stream id: stored YayinOzeti.
    ozetler: {},
    botAyarlari: { games_enabled: true, seviye_duyuru: true, hosgeldin_aktif: false, sarki_aktif: false, sarki_yetki: 'herkes', sarki_onay: false },
    overlayToken: randomBytes(12).toString('hex'),
    realtime: { app_key: '0123456789abcdef0123', cluster: 'us2' },
    // What the program sent, for assertions.
    gonderilen: [],
    botKanallari: [],
    moderasyon: [],
  };
}

export function tokenFor(kullanici) {
  const head = Buffer.from(JSON.stringify({ u: kullanici })).toString('base64url');
  return `${head}.${randomBytes(18).toString('base64url')}`;
}

function cookieToken(req) {
  for (const part of (req.headers.cookie || '').split(';')) {
    const eq = part.indexOf('=');
    if (eq > 0 && part.slice(0, eq).trim() === SESSION_COOKIE) return part.slice(eq + 1).trim();
  }
  return null;
}

function parseJson(text) {
  if (!text) return { ok: true, value: undefined };
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function createService({ ports, sendJson }) {
  let codes; // kod → { cihaz, durum: 'bekliyor' | 'hazir' | 'yok', oturum, kullanici, at }
  let sessions; // token → user name
  let data;
  let answers; // "METHOD path" or "* path" → { status, body }
  let files; // path → { buffer, contentType }
  let waiters; // held long polls of /api/panel/akis

  function reset() {
    for (const w of waiters ?? []) w.release();
    codes = new Map();
    sessions = new Map();
    data = initialState();
    answers = new Map();
    files = new Map();
    waiters = new Set();
  }
  reset();

  function issue(kullanici) {
    const token = tokenFor(kullanici);
    sessions.set(token, kullanici);
    return token;
  }

  function latestCode(durum) {
    let found = null;
    for (const [kod, c] of codes) if (!durum || c.durum === durum) found = kod;
    return found;
  }

  function akisAnswer() {
    return { versiyon: data.akis.versiyon, olaylar: data.akis.olaylar, modlog: data.akis.modlog };
  }

  function bumpFeed() {
    data.akis.versiyon += 1;
    for (const w of [...waiters]) w.release();
  }

  const fail = (res, status, error) => sendJson(res, status, { error });

  // Panel paths: [method, path or prefix ending in "/", handler(ctx) → value | undefined].
  // A handler that answers itself returns undefined after writing.
  const panel = [
    ['GET', '/api/auth/me', ({ user }) => ({ kullanici: user })],
    ['GET', '/api/panel/sohbet-rozet', ({ q }) => {
      const rozetler = {};
      const names = (q.get('kullanicilar') || '').split(',').filter(Boolean);
      for (const name of names) {
        const key = Object.keys(data.rozetler).find((k) => k.toLowerCase() === name.toLowerCase());
        if (key !== undefined) rozetler[key] = data.rozetler[key];
      }
      return { rozetler };
    }],
    ['POST', '/api/panel/bot-kanal-ekle', ({ body, res }) => {
      if (!isObject(body) || typeof body.channelSlug !== 'string' || typeof body.chatroomId !== 'number') return fail(res, 400, 'Eksik kanal bilgisi');
      data.botKanallari.push(body);
      return { ok: true };
    }],
    ['POST', '/api/panel/sohbet/gonder', ({ body, res, user }) => {
      if (!isObject(body) || typeof body.kanal !== 'string' || typeof body.icerik !== 'string' || !body.icerik.trim()) return fail(res, 400, 'Boş mesaj');
      data.gonderilen.push({ kanal: body.kanal, icerik: body.icerik, kullanici: user });
      return { ok: true };
    }],
    ['GET', '/api/panel/kullanici-gecmis', ({ q }) => {
      const key = `${(q.get('kanal') || '').toLowerCase()}/${(q.get('kullanici') || '').toLowerCase()}`;
      return data.kullaniciGecmis[key] ?? [];
    }],
    ['GET', '/api/panel/kanal-ayar', () => ({ ayar: data.kanalAyar })],
    ['POST', '/api/panel/kanal-ayar', ({ body, res }) => {
      if (!isObject(body)) return fail(res, 400, 'Geçersiz ayar');
      for (const [k, v] of Object.entries(body)) if (k in data.kanalAyar) data.kanalAyar[k] = v;
      return { ayar: data.kanalAyar };
    }],
    // The moderation request: {islem: "ban" | "timeout" | "mesaj-sil", kanal, hedef, dakika?, mesajId?}.
    ['POST', '/api/panel/moderasyon', ({ body, res, user }) => {
      const islemler = { ban: 'ban', timeout: 'timeout', 'mesaj-sil': 'delete_message' };
      if (!isObject(body) || !(body.islem in islemler) || typeof body.kanal !== 'string' || typeof body.hedef !== 'string') return fail(res, 400, 'Geçersiz moderasyon isteği');
      if (body.islem === 'timeout' && !(Number.isInteger(body.dakika) && body.dakika > 0)) return fail(res, 400, 'Geçersiz süre');
      if (body.islem === 'mesaj-sil' && (body.mesajId === undefined || body.mesajId === null || body.mesajId === '')) return fail(res, 400, 'Mesaj kimliği yok');
      data.moderasyon.push(body);
      const list = (data.modlog[body.kanal] ??= []);
      list.push({ id: list.reduce((m, e) => Math.max(m, Number(e.id) || 0), 0) + 1, action: islemler[body.islem], kick_username: body.hedef, moderator: user, created_at: new Date().toISOString() });
      return { ok: true };
    }],
    ['GET', '/api/panel/yayin-durum', ({ user }) => ({ slug: user, ...data.yayinDurumu })],
    ['GET', '/api/panel/pano', () => ({ pano: data.pano, katalog: data.katalog })],
    ['POST', '/api/panel/pano', ({ body, res }) => {
      if (!isObject(body) || !Array.isArray(body.duzenler) || body.duzenler.length > 6) return fail(res, 400, 'Geçersiz pano');
      data.pano = body;
      return { pano: data.pano };
    }],
    ['GET', '/api/panel/akis', ({ q, res }) => {
      const bekle = q.get('bekle');
      if (bekle === null || Number(bekle) !== data.akis.versiyon) return akisAnswer();
      // Hold the request until the feed changes, the client leaves or the hold ends.
      const waiter = {
        release() {
          clearTimeout(waiter.timer);
          waiters.delete(waiter);
          if (!res.writableEnded && !res.destroyed) sendJson(res, 200, akisAnswer());
        },
      };
      waiter.timer = setTimeout(() => waiter.release(), LONG_POLL_MS);
      waiters.add(waiter);
      res.once('close', () => {
        clearTimeout(waiter.timer);
        waiters.delete(waiter);
      });
      return undefined;
    }],
    ['GET', '/api/panel/kategori-ara', ({ q }) => {
      const aranan = (q.get('q') || '').toLocaleLowerCase('tr-TR');
      return { kategoriler: data.kategoriler.filter((k) => k.ad.toLocaleLowerCase('tr-TR').includes(aranan)) };
    }],
    ['GET', '/api/panel/baslik-oneri', ({ q, res }) => {
      if (!q.get('kategori_id')) return fail(res, 400, 'Kategori seçilmedi');
      return data.baslikOnerisi;
    }],
    ['POST', '/api/panel/yayin-bilgi', ({ body, res }) => {
      if (!isObject(body) || (body.baslik === undefined && body.kategoriId === undefined)) return fail(res, 400, 'Değişen bir şey yok');
      if (body.baslik !== undefined) data.yayinDurumu.baslik = String(body.baslik);
      if (body.kategoriId !== undefined) {
        const kategori = data.kategoriler.find((k) => k.id === body.kategoriId);
        if (!kategori) return fail(res, 404, 'Kategori bulunamadı');
        data.yayinDurumu.kategori = kategori;
      }
      // The platform reads the change back only while the stream is live.
      return { baslik: data.yayinDurumu.baslik, kategori: data.yayinDurumu.kategori, dogrulanamadi: data.yayinDurumu.canli !== true };
    }],
    ['POST', '/api/panel/klip-isaret', ({ body, res }) => {
      if (data.yayinDurumu.canli !== true) return fail(res, 409, 'Yayın kapalı');
      const basladi = data.yayinDurumu.basladi ? new Date(data.yayinDurumu.basladi).getTime() : Date.now();
      const isaret = {
        id: data.klipIsaretleri.reduce((m, k) => Math.max(m, Number(k.id) || 0), 0) + 1,
        saniye: Math.max(0, Math.floor((Date.now() - basladi) / 1000)),
        not_metni: isObject(body) && typeof body.not === 'string' ? body.not : null,
        vod_uuid: null,
      };
      data.klipIsaretleri.push(isaret);
      return { isaret };
    }],
    ['GET', '/api/panel/klip-isaret', () => ({ isaretler: data.klipIsaretleri })],
    ['DELETE', '/api/panel/klip-isaret', ({ q, res }) => {
      const before = data.klipIsaretleri.length;
      data.klipIsaretleri = data.klipIsaretleri.filter((k) => String(k.id) !== q.get('id'));
      if (data.klipIsaretleri.length === before) return fail(res, 404, 'İşaret bulunamadı');
      return { ok: true };
    }],
    ['GET', '/api/panel/xp-liderlik', () => ({ liderlik: data.liderlik })],
    ['GET', '/api/panel/muzik-durum', () => ({ kuyruk: data.kuyruk })],
    ['POST', '/api/panel/muzik-kontrol', ({ body }) => {
      if (isObject(body) && body.atla === true) data.kuyruk = data.kuyruk.slice(1);
      return { ok: true };
    }],
    ['GET', '/api/panel/oduller', () => ({ talepler: data.talepler })],
    ['GET', '/api/panel/report', ({ res }) => data.rapor ?? fail(res, 404, 'Henüz kayıtlı yayın yok')],
    ['GET', '/api/panel/yayin-ozet', ({ q }) => ({ ozet: data.ozetler[q.get('stream_id') ?? ''] ?? null })],
    ['POST', '/api/panel/yayin-ozet', ({ body, res }) => {
      if (!isObject(body) || body.stream_id === undefined || typeof body.ozet_md !== 'string') return fail(res, 400, 'Eksik özet');
      data.ozetler[String(body.stream_id)] = { ozet_md: body.ozet_md, oneriler_md: body.oneriler_md ?? null, model: body.model ?? null, olusturuldu: new Date().toISOString() };
      return { ok: true };
    }],
    ['GET', '/api/panel/settings', () => data.botAyarlari],
    ['POST', '/api/panel/settings', ({ body, res }) => {
      if (!isObject(body)) return fail(res, 400, 'Geçersiz ayar');
      for (const [k, v] of Object.entries(body)) {
        if (!(k in data.botAyarlari)) return fail(res, 400, `Bilinmeyen ayar: ${k}`);
        if (k === 'sarki_yetki' ? !['herkes', 'abone', 'mod'].includes(v) : typeof v !== 'boolean') return fail(res, 400, `Geçersiz değer: ${k}`);
        data.botAyarlari[k] = v;
      }
      return data.botAyarlari;
    }],
    ['GET', '/api/panel/overlay', () => ({ token: data.overlayToken })],
  ];

  // ---- moderation rights ------------------------------------------------------
  // Channels the session may not moderate, as lower-case slugs, set with
  // POST /account/state {modYetkisiz: [...]}: the moderation request answers
  // 403 with the service's error text there and changes nothing.
  {
    const route = panel.find(([m, p]) => m === 'POST' && p === '/api/panel/moderasyon');
    const carryOut = route[2];
    route[2] = (ctx) => {
      const kanal = isObject(ctx.body) && typeof ctx.body.kanal === 'string' ? ctx.body.kanal.toLowerCase() : '';
      if (Array.isArray(data.modYetkisiz) && data.modYetkisiz.includes(kanal)) return fail(ctx.res, 403, 'Bu kanalda moderasyon yetkin yok');
      return carryOut(ctx);
    };
  }
  // ---- end of moderation rights -----------------------------------------------

  // Public paths, reached with or without a session.
  const publicPaths = [
    ['GET', '/api/public/v1/search', ({ q }) => {
      const limit = Math.max(0, Number.parseInt(q.get('limit') || '50', 10) || 0);
      return { veri: (data.arsiv[q.get('kanal') || ''] ?? []).slice(-limit) };
    }],
    ['GET', '/api/public/modlogs/', ({ path, q }) => {
      const kanal = decodeURIComponent(path.slice('/api/public/modlogs/'.length));
      const limit = Math.max(0, Number.parseInt(q.get('limit') || '30', 10) || 0);
      return (data.modlog[kanal] ?? []).slice(-limit).reverse();
    }],
  ];

  function find(table, method, path) {
    return table.find(([m, p]) => m === method && (p.endsWith('/') ? path.startsWith(p) && path.length > p.length : p === path));
  }

  function fixedAnswer(method, path) {
    return answers.get(`${method} ${path}`) ?? answers.get(`* ${path}`);
  }

  // Answers with the path's fixed answer when a test set one, else with what
  // `produce` returns (a handler that wrote its own answer returns undefined).
  function send(res, method, path, produce) {
    const fixed = fixedAnswer(method, path);
    if (fixed) {
      const text = typeof fixed.body === 'string' ? fixed.body : JSON.stringify(fixed.body ?? null);
      res.writeHead(fixed.status ?? 200, { 'content-type': fixed.contentType || 'application/json' });
      res.end(text);
      return;
    }
    const value = produce();
    if (value !== undefined && !res.headersSent) sendJson(res, 200, value);
  }

  function page(res, status, title, text) {
    const esc = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
    res.writeHead(status, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><meta charset="utf-8"><title>${esc(title)}</title><p>${esc(text)}</p>`);
  }

  function handle(req, res, raw, url) {
    const method = req.method;
    const path = url.pathname;
    const q = url.searchParams;

    // ---- pairing ----
    if (path === '/api/masaustu/kod' && method === 'POST') {
      return send(res, method, path, () => {
        const parsed = parseJson(raw);
        const body = parsed.value;
        if (!parsed.ok || !isObject(body) || typeof body.kod !== 'string' || !body.kod || typeof body.cihaz !== 'string') return fail(res, 400, 'Geçersiz eşleştirme isteği');
        if (codes.has(body.kod)) return fail(res, 409, 'Bu kod zaten kayıtlı');
        codes.set(body.kod, { cihaz: body.cihaz, durum: 'bekliyor', oturum: null, kullanici: null, at: Date.now() });
        return { ok: true };
      });
    }
    if (path === '/api/masaustu/durum' && method === 'GET') {
      return send(res, method, path, () => {
        const c = codes.get(q.get('kod') ?? '');
        // Unknown codes are answered in JSON too, with a 404.
        if (!c) return sendJson(res, 404, { durum: 'yok' });
        // A confirmed code keeps answering the same token: two polls in flight
        // both get it.
        return c.durum === 'hazir' ? { durum: 'hazir', oturum: c.oturum } : { durum: c.durum };
      });
    }
    if (path === '/masaustu') {
      const c = codes.get(q.get('kod') ?? '');
      if (!c) return page(res, 404, 'Eşleştirme', 'Kod bulunamadı ya da süresi doldu.');
      return page(res, 200, 'Eşleştirme', `${c.cihaz} cihazını bağlamak için Bağlamayı onayla'ya bas.`);
    }

    // ---- realtime credentials, no session ----
    if (path === '/api/public/realtime' && method === 'GET') return send(res, method, path, () => data.realtime);

    // ---- overlay pages and update files ----
    const overlay = /^\/overlay\/([^/]+)\/([^/]+)$/.exec(path);
    if (overlay && method === 'GET') {
      if (q.get('t') !== data.overlayToken) return page(res, 403, 'Overlay', 'Geçersiz anahtar');
      return page(res, 200, 'Overlay', `${decodeURIComponent(overlay[1])} · ${overlay[2]}`);
    }
    if (path.startsWith('/updates/') && method === 'GET') {
      return send(res, method, path, () => {
        const f = files.get(path);
        if (f) {
          res.writeHead(200, { 'content-type': f.contentType });
          res.end(f.buffer);
        } else if (path === '/updates/updater.json') {
          // No manifest: nothing to update to.
          res.writeHead(204);
          res.end();
        } else fail(res, 404, 'Dosya yok');
        return undefined;
      });
    }

    const parsed = parseJson(raw);
    const ctx = { req, res, q, path, body: parsed.value, user: null };
    const run = (route) => () => (!route ? fail(res, 404, 'Bulunamadı') : !parsed.ok ? fail(res, 400, 'Geçersiz JSON') : route[2](ctx));

    const pub = find(publicPaths, method, path);
    if (pub) return send(res, method, path, run(pub));

    // ---- session paths ----
    const sessionPath = path === '/api/auth/me' || path.startsWith('/api/panel/') || path.startsWith('/api/masaustu/') || path.startsWith('/api/kick/');
    if (!sessionPath) return send(res, method, path, () => fail(res, 404, 'Bulunamadı'));
    const token = cookieToken(req);
    const user = token ? sessions.get(token) : undefined;
    if (user === undefined) return fail(res, 401, 'Oturum geçersiz');
    ctx.user = user;

    if (path === '/api/masaustu/yenile' && method === 'POST') {
      // The old token stays valid too: requests already under way with it
      // must not turn into a 401 (which would delete the new session).
      return send(res, method, path, () => ({ oturum: issue(user) }));
    }
    return send(res, method, path, run(find(panel, method, path)));
  }

  function control(action, p = {}) {
    switch (action) {
      case 'confirm': {
        const kod = p.kod ?? latestCode('bekliyor');
        const c = kod === null ? undefined : codes.get(kod);
        if (!c) throw new Error('no such pairing code');
        if (typeof p.kullanici !== 'string') throw new Error('kullanici is required');
        if (c.durum !== 'hazir') Object.assign(c, { durum: 'hazir', kullanici: p.kullanici, oturum: issue(p.kullanici) });
        return { kod, oturum: c.oturum };
      }
      case 'expire': {
        const kod = p.kod ?? latestCode('bekliyor');
        const c = kod === null ? undefined : codes.get(kod);
        if (!c) throw new Error('no such pairing code');
        c.durum = 'yok';
        return { kod };
      }
      case 'session': {
        if (typeof p.oturum === 'string') {
          const head = p.oturum.split('.')[0];
          let kullanici = null;
          try {
            kullanici = JSON.parse(Buffer.from(head, 'base64url').toString('utf8')).u ?? null;
          } catch {}
          sessions.set(p.oturum, p.kullanici ?? kullanici ?? '');
          return { oturum: p.oturum, kullanici: sessions.get(p.oturum) };
        }
        if (typeof p.kullanici !== 'string') throw new Error('kullanici or oturum is required');
        return { oturum: issue(p.kullanici), kullanici: p.kullanici };
      }
      case 'revoke': {
        let revoked = 0;
        for (const [token, user] of [...sessions]) {
          const hit = p.oturum !== undefined ? token === p.oturum : p.kullanici !== undefined ? user === p.kullanici : true;
          if (hit) revoked += Number(sessions.delete(token));
        }
        return { revoked };
      }
      case 'answer': {
        if (typeof p.path !== 'string') throw new Error('path is required');
        const key = `${p.method ? p.method.toUpperCase() : '*'} ${p.path}`;
        if (p.clear) answers.delete(key);
        else answers.set(key, { status: p.status ?? 200, body: p.body, contentType: p.contentType });
        return { ok: true };
      }
      case 'state':
        for (const [k, v] of Object.entries(p)) data[k] = isObject(v) && isObject(data[k]) ? { ...data[k], ...v } : v;
        return data;
      case 'feed':
        if (p.olay) data.akis.olaylar.push(p.olay);
        if (p.modlog) data.akis.modlog.push(p.modlog);
        bumpFeed();
        return { versiyon: data.akis.versiyon };
      case 'file': {
        if (typeof p.path !== 'string' || !p.path.startsWith('/updates/')) throw new Error('path must lie under /updates/');
        const buffer = p.base64 !== undefined ? Buffer.from(p.base64, 'base64') : Buffer.from(p.text ?? '', 'utf8');
        files.set(p.path, { buffer, contentType: p.contentType || 'application/octet-stream' });
        return { ok: true, size: buffer.length };
      }
      case 'snapshot':
        return { codes: Object.fromEntries(codes), sessions: Object.fromEntries(sessions), data };
      default:
        throw new Error(`unknown account action: ${action}`);
    }
  }

  return { name: 'account', port: ports.account, handle, control, reset };
}
