// The layer rule on a small layer table: what it lets through and what it
// stops, for each kind of import it reads.
import { test } from 'node:test';
import { RuleTester } from 'eslint';
import tseslint from 'typescript-eslint';
import { layers } from './layers.js';

const root = '/page/src';
const options = [{ root, layers: [['config.ts'], ['shell'], ['chat/platform'], ['chat/store'], ['store.ts'], ['chat/views', 'stream'], ['app']] }];
const at = (file, code) => ({ filename: `${root}/${file}`, code, options });
const fails = (file, code, messageId, data) => ({ ...at(file, code), errors: [{ messageId, data }] });

test('layers/order', () => {
  new RuleTester({ languageOptions: { parser: tseslint.parser } }).run('layers/order', layers.rules.order, {
    valid: [
      at('app/App.tsx', "import { viewSlots } from './views'; import { chatStore } from '../store'; import '../chat/views/chat.css';"),
      at('chat/views/Row.tsx', "import type { Line } from '../platform/message'; export { foldCase } from '../../shell/text';"),
      at('chat/store/slice.ts', "import { create } from 'zustand'; const m = import('pusher-js');"),
      at('stream/store/slice.ts', "import { hosts } from '../../config';"),
      at('shell/api.ts', "import { hosts } from '../config.ts';"),
      at('env.d.ts', 'declare const x: number;'),
    ],
    invalid: [
      fails('shell/text.ts', "import { chatStore } from '../store';", 'upward', { from: 'shell', to: 'store.ts' }),
      fails('chat/platform/realtime.ts', "import type { rt } from '../store/runtime';", 'upward', { from: 'chat/platform', to: 'chat/store' }),
      fails('chat/store/lists.ts', "export * from '../views/Row';", 'upward', { from: 'chat/store', to: 'chat/views' }),
      fails('chat/store/lists.ts', "export { Row } from '../views/Row';", 'upward', { from: 'chat/store', to: 'chat/views' }),
      fails('chat/store/lists.ts', "void import('../../app/boot');", 'upward', { from: 'chat/store', to: 'app' }),
      fails('chat/store/lists.ts', "type A = typeof import('../../app/App');", 'upward', { from: 'chat/store', to: 'app' }),
      fails('chat/views/Row.tsx', "import { Pano } from '../../stream/Pano';", 'sideways', { from: 'chat/views', to: 'stream' }),
      fails('shell/text.ts', "import { x } from '../../outside';", 'outside', { from: 'shell', source: '../../outside' }),
      fails('ai/AiTab.tsx', "import { x } from '../shell/text';", 'unplaced', { path: 'ai/AiTab.tsx' }),
      fails('shell/text.ts', "import { x } from '../misc/y';", 'unplaced', { path: 'misc/y' }),
    ],
  });
});
