// The news feed: RSS 2.0 in the shape of the news service's Turkish edition
// (/rss for the top stories, /rss/search?q=… for a search). Item titles end
// in " - <source>", descriptions carry the escaped link markup the real feed
// sends, and the channel's own title and description name the service.
//
// Control API, POST http://127.0.0.1:<control>/news/<action>:
//   items   {items: [{title, source?, description?, raw?}]}
//             replace the items; `description` is put in as given (already
//             escaped), else the real feed's markup is built from title and
//             source; `raw` is a whole "<item>…</item>" text used as it is
//   count   {n}            serve n generated items
//   stall   {} / release {} hold requests until released or reset
// Requests are recorded by the fakes server (`GET /requests?service=news`).
import { createHold } from './hold.mjs';

const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

const DEFAULT_ITEMS = [
  { title: 'Merkez Bankası faiz kararını açıkladı', source: 'Ekonomi Gazetesi' },
  { title: '"Derbi" öncesi son durum: Fenerbahçe &amp; Galatasaray', source: 'Spor Haber', titleEscaped: true },
  { title: 'İstanbul&#39;da kar yağışı bekleniyor', source: 'Hava Durumu', titleEscaped: true },
  {
    raw: '<item><title>Teknoloji fuarı kapılarını açtı - Tekno</title><link>https://example.invalid/a</link><description><![CDATA[<a href="https://example.invalid/a">Teknoloji fuarı kapılarını açtı</a>]]></description><source url="https://tekno.example">Tekno</source></item>',
  },
];

function itemXml(it, i) {
  if (it.raw) return it.raw;
  const id = `CBMi${Buffer.from(`madde-${i}`).toString('base64url')}`;
  const link = `https://news.google.com/rss/articles/${id}?oc=5`;
  const title = it.titleEscaped ? it.title : esc(it.title);
  const source = it.source ?? 'Kaynak';
  const full = `${title} - ${esc(source)}`;
  const description =
    it.description ?? esc(`<a href="${link}" target="_blank">`) + title + esc('</a>') + '&amp;nbsp;&amp;nbsp;' + esc(`<font color="#6f6f6f">${source}</font>`);
  return (
    `<item><title>${full}</title><link>${link}</link><guid isPermaLink="false">${id}</guid>` +
    `<pubDate>Tue, 15 Dec 2026 0${i % 10}:00:00 GMT</pubDate><description>${description}</description>` +
    `<source url="https://kaynak${i}.example">${esc(source)}</source></item>`
  );
}

function feed(items, query) {
  const title = query ? `"${esc(query)}" - Google Haberler` : 'Öne çıkan haberler - Google Haberler';
  return (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><rss xmlns:media="http://search.yahoo.com/mrss/" version="2.0"><channel>' +
    `<generator>NFE/5.0</generator><title>${title}</title><link>https://news.google.com/?hl=tr&amp;gl=TR&amp;ceid=TR:tr</link>` +
    '<language>tr</language><webMaster>news-webmaster@google.com</webMaster><copyright>2026 Google LLC</copyright>' +
    '<lastBuildDate>Tue, 15 Dec 2026 09:00:00 GMT</lastBuildDate><description>Google Haberler</description>' +
    items.map(itemXml).join('') +
    '</channel></rss>'
  );
}

export function createService({ ports }) {
  let items = DEFAULT_ITEMS;
  let stall = false;
  const hold = createHold();
  return {
    name: 'news',
    port: ports.news,
    reset() {
      hold.drop();
      items = DEFAULT_ITEMS;
      stall = false;
    },
    control(action, payload) {
      switch (action) {
        case 'items':
          items = payload.items;
          return { ok: true };
        case 'count':
          items = Array.from({ length: payload.n }, (_, i) => ({ title: `Haber ${i + 1}`, source: `Kaynak ${i + 1}` }));
          return { ok: true };
        case 'stall':
          stall = true;
          return { ok: true };
        case 'release':
          stall = false;
          hold.release();
          return { ok: true };
        default:
          throw new Error(`news: unknown action ${action}`);
      }
    },
    async handle(req, res, _body, url) {
      if (stall && !(await hold.wait(req))) return;
      if (url.pathname !== '/rss' && url.pathname !== '/rss/search') {
        res.writeHead(404, { 'content-type': 'text/html; charset=UTF-8' });
        return res.end('<!DOCTYPE html><title>Error 404 (Not Found)</title>');
      }
      res.writeHead(200, { 'content-type': 'application/xml; charset=utf-8' });
      res.end(feed(items, url.pathname === '/rss/search' ? url.searchParams.get('q') : null));
    },
  };
}
