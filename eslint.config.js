// Lint rules of the front end: ESLint's and typescript-eslint's recommended
// rules, the React hooks rules, and the layer order below.
//
// The front end's layers, bottom to top. A file imports only from its own
// place and from the places of lower layers; the places of one layer do not
// import each other. Tests stand outside the layers: they may assemble their
// subject with the real store and the composition.
//
//   config.ts, i18n    build-time addresses; the translations
//   shell              the ground floor: bridge (api), commands, account-service
//                      client, text helpers, themes, notifications, and the
//                      settings, toast and update slices
//   chat/platform      the platform: addresses, lookups, parsing, the chat line,
//                      the realtime client (it reports through callbacks)
//   chat/store         the chat slice and its module state
//   stream/store,      the stream-centre slice; the AI slices, prompts and
//   ai/store           key migration
//   chatStore.ts       the page's one store, combined from the slices
//   chat/views         the chat views and the connect screen
//   stream, ai         the stream centre (it embeds the chat panel); the AI views
//   app                the composition: root, settings popover, slots, boot
//   main.tsx           the page entry
//
// Two doors have one owner each (tools/lint/walls.js): the account service's
// paths and its raw proxy call belong to shell/hesapServisi.ts, and the raw
// command call `invoke` of the bridge (shell/api.ts) to shell/commands.ts.
// Every other file calls their typed functions.
import { fileURLToPath } from 'node:url';
import { defineConfig, js, reactHooks, tseslint } from './tools/lint/index.js';
import { layers } from './tools/lint/layers.js';
import { walls } from './tools/lint/walls.js';

const src = (path) => fileURLToPath(new URL(`frontend/src/${path}`, import.meta.url));

const layerOrder = [
  ['config.ts', 'i18n'],
  ['shell'],
  ['chat/platform'],
  ['chat/store'],
  ['stream/store', 'ai/store'],
  ['chatStore.ts'],
  ['chat/views'],
  ['stream', 'ai'],
  ['app'],
  ['main.tsx'],
];

export default defineConfig(
  {
    files: ['frontend/**/*.{ts,tsx,mts}'],
    extends: [js.configs.recommended, tseslint.configs.recommended, reactHooks.configs.flat['recommended-latest']],
    rules: {
      // A name starting with "_" is unused on purpose (a parameter a caller
      // passes, a key taken out of a rest copy), as the compiler's own check has it.
      '@typescript-eslint/no-unused-vars': [
        'error',
        {
          argsIgnorePattern: '^_',
          varsIgnorePattern: '^_',
          caughtErrorsIgnorePattern: '^_',
          destructuredArrayIgnorePattern: '^_',
          ignoreRestSiblings: true,
        },
      ],
      // A missing dependency is a stale value: an error, like the rules of hooks.
      // Where an effect leaves one out on purpose, the line says why.
      'react-hooks/exhaustive-deps': 'error',
      // Three of the React Compiler's rules are off: they flag the latest-value
      // refs written during render, the state reset in an effect when its key
      // changes, and the list's entrance gate, which decides during render
      // with the clock. Without the compiler (this page does not use it)
      // these patterns are sound and tested; the findings were no faults.
      'react-hooks/refs': 'off',
      'react-hooks/set-state-in-effect': 'off',
      'react-hooks/purity': 'off',
    },
  },
  {
    files: ['frontend/src/**/*.{ts,tsx}'],
    ignores: ['frontend/src/**/*.test.{ts,tsx}'],
    plugins: { layers },
    rules: { 'layers/order': ['error', { root: src(''), layers: layerOrder }] },
  },
  {
    files: ['frontend/src/**/*.{ts,tsx}'],
    ignores: ['frontend/src/**/*.test.{ts,tsx}'],
    plugins: { walls },
    rules: {
      'walls/service-paths': 'error',
      'walls/bridge-calls': ['error', { bridge: src('shell/api') }],
    },
  },
  { files: ['frontend/src/shell/hesapServisi.ts'], rules: { 'walls/service-paths': 'off' } },
  { files: ['frontend/src/shell/commands.ts', 'frontend/src/shell/api.ts'], rules: { 'walls/bridge-calls': 'off' } },
);
