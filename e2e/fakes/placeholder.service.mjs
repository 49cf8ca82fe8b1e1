// A minimal service so the fakes process is useful before the real services
// land: the news feed origin answers a fixed page.
export function createService({ ports }) {
  return {
    name: 'news',
    port: ports.news,
    handle(req, res) {
      res.writeHead(200, { 'content-type': 'application/rss+xml' });
      res.end('<?xml version="1.0"?><rss><channel></channel></rss>');
    },
  };
}
