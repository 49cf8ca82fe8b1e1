import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fillConnectLimit } from './src/chat/views/connectInput.ts';

// Outside addresses come from the build profile (CMake writes hosts.json).
// Unit tests run without a profile and get loopback placeholders.
const hostsFile = process.env.MORVANE_HOSTS_JSON;
const hosts = hostsFile
  ? JSON.parse(readFileSync(hostsFile, 'utf8'))
  : {
      profile: 'unit',
      site: 'https://kick.test',
      webApi: 'https://web.kick.test',
      media: 'https://files.kick.test',
      player: 'https://player.kick.test',
      realtimeHost: 'ws-{cluster}.realtime.test',
      realtimePort: '443',
      realtimeKey: '0123456789abcdef0123',
      realtimeCluster: 'us2',
      serviceOrigin: 'https://morvane.test',
      customAiDefault: 'https://ai.test/v1/chat/completions',
      fontCssHost: 'https://fonts.test',
      ollamaDownloadPage: 'https://ollama.test/download',
    };

// index.html names the front end's main chunk for early loading: the engine
// fetches it while the static connect screen is parsed and painted, instead of
// only once main.tsx asks for it after that paint (which stays as it is: the
// chunk is run only then).
const preloadFrontEnd: Plugin = {
  name: 'morvane-preload-front-end',
  apply: 'build',
  transformIndexHtml: {
    order: 'post',
    handler(_html, ctx) {
      const boot = Object.values(ctx.bundle ?? {}).find((c) => c.type === 'chunk' && c.name === 'boot');
      if (!boot) throw new Error('the build has no chunk named boot');
      return [{ tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: `/${boot.fileName}` }, injectTo: 'head' }];
    },
  },
};

// The connect screen's input that index.html paints takes the limit of the
// front end's own (the page names it by a placeholder).
const connectLimit: Plugin = {
  name: 'morvane-connect-limit',
  transformIndexHtml: { order: 'pre', handler: (html) => fillConnectLimit(html) },
};

// The realtime library writes a debug line for every event it receives, and
// builds it (the whole event as JSON) before it looks whether anybody logs:
// a busy chat paid a JSON text of every message for nothing. The build makes
// it look first; the lines are the same when logging is on.
const PUSHER_LOG = 'var message = stringify.apply(this, arguments);';
let pusherLogMade = false;
const lazyPusherLog: Plugin = {
  name: 'morvane-lazy-pusher-log',
  apply: 'build',
  transform(code, id) {
    if (!/[\\/]pusher-js[\\/]dist[\\/]web[\\/]pusher\.js$/.test(id)) return null;
    if (code.split(PUSHER_LOG).length !== 2) throw new Error('pusher-js: its logger changed; see lazyPusherLog');
    pusherLogMade = true;
    return { code: code.replace(PUSHER_LOG, `if (!pusher.log && !pusher.logToConsole) return;\n        ${PUSHER_LOG}`), map: null };
  },
  buildEnd(error) {
    if (!error && !pusherLogMade) throw new Error('pusher-js: the build did not take dist/web/pusher.js; see lazyPusherLog');
  },
};

// Vitest's own limits scale with TEST_TIME_SCALE, read as frontend/test/time.ts reads it.
const rawScale = Number(process.env.TEST_TIME_SCALE ?? '1');
const timeScale = Number.isFinite(rawScale) && rawScale > 0 ? rawScale : 1;

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [react(), preloadFrontEnd, lazyPusherLog, connectLimit],
  define: { __MORVANE_HOSTS__: JSON.stringify(hosts) },
  build: {
    outDir: process.env.MORVANE_OUT_DIR ?? fileURLToPath(new URL('../build/dist', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    // One stylesheet, linked by index.html: the connect screen drawn there
    // before the script runs needs every rule at the first paint.
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        // The one stylesheet keeps the entry's name, as the split build had it.
        assetFileNames: (asset) =>
          asset.names.includes('style.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test-setup.ts', 'test/scaled-waits.ts'],
    // Vitest's defaults, 5 s a test and 10 s a hook, scaled.
    testTimeout: Math.round(5000 * timeScale),
    hookTimeout: Math.round(10000 * timeScale),
  },
});
