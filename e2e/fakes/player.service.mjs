// The platform's embedded player host. Besides the player page it serves a
// probe page that tries to reach the app's bridge from inside a frame (with
// malformed messages too, and with `?post=N` a text of N bytes) and reports
// what happened to its parent.
export function createService({ ports }) {
  const probe = `<!doctype html><meta charset="utf-8"><script>
    (async () => {
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.morvane;
      let result = { hasHandler: !!h, hasBridge: typeof window.__MORVANE__ !== 'undefined' };
      if (h) {
        // Malformed messages first: none of them may end the program.
        for (const m of ['x', null, 42, [], { cmd: 7 }, { cmd: 'app|version', args: 'x' }, { cmd: 'morvane_istek', args: { yol: '/api/panel/pano' } }]) {
          try { Promise.resolve(h.postMessage(m)).then((v) => { result.malformedAnswer = v; }, () => {}); } catch (e) {}
        }
        try { result.answer = await h.postMessage({ cmd: 'app|version', args: {} }); }
        catch (e) { result.error = String(e); }
        const large = Number(new URLSearchParams(location.search).get('post'));
        if (large > 0) {
          try { await h.postMessage('a'.repeat(large)); result.posted = large; }
          catch (e) { result.error = String(e); }
        }
      }
      try { result.parentBridge = typeof parent.__MORVANE__; } catch (e) { result.parentBridge = 'blocked'; }
      parent.postMessage({ probe: result }, '*');
    })();
  </script>`;
  return {
    name: 'player',
    port: ports.player,
    handle(req, res, _body, url) {
      if (url.pathname === '/probe.html') {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        res.end(probe);
        return;
      }
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><title>player</title><p>player</p>');
    },
  };
}
