// The walls around the account service's paths and the raw command call:
// each rule on the kinds of code it reads, then the project's configuration
// on two widgets that go around the walls and on the files that own them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { ESLint, RuleTester } from 'eslint';
import tseslint from 'typescript-eslint';
import { walls } from './walls.js';

const tester = () => new RuleTester({ languageOptions: { parser: tseslint.parser } });
const fails = (code, ...messageIds) => ({ code, errors: messageIds.map((messageId) => ({ messageId })) });

test('walls/service-paths', () => {
  tester().run('walls/service-paths', walls.rules['service-paths'], {
    valid: [
      'hesapServisi.pano();',
      // Addresses of other hosts that carry an /api/ part after their origin.
      'const u = `${siteOrigin}/api/v2/channels/${slug}`;',
      "const u = origin + '/api/v1/chat';",
      "const s = 'apı'; const t = '/apix'; const d = 'see /api/panel';",
      // The command module declares the proxy call; declaring is no call.
      'export const commands = { morvaneIstek: (a) => invoke("morvane_istek", a) };',
      'const { pano } = hesapServisi;',
    ],
    invalid: [
      fails("commands.morvaneIstek({ yol: '/api/x' });", 'proxy', 'path'),
      fails("commands['morvaneIstek']({ yol: 'x' });", 'proxy'),
      fails('commands[`morvaneIstek`]({ yol: "x" });', 'proxy'),
      fails('const { morvaneIstek } = commands; morvaneIstek({ yol: "x" });', 'proxy'),
      fails('const { morvaneIstek: call } = commands;', 'proxy'),
      fails("const yol = '/api/panel/pano';", 'path'),
      fails("const yol = '/api';", 'path'),
      fails("const yol = '/api/panel/' + ad;", 'path'),
      fails('const yol = `/api/panel/${ad}`;', 'path'),
      fails('const yol = `/api/public/modlogs`;', 'path'),
    ],
  });
});

const root = '/page/src';
const bridgeOptions = [{ bridge: `${root}/shell/api` }];
const at = (file, code) => ({ filename: `${root}/${file}`, code, options: bridgeOptions });
const failsAt = (file, code, ...messageIds) => ({ ...at(file, code), errors: messageIds.map((messageId) => ({ messageId })) });

test('walls/bridge-calls', () => {
  tester().run('walls/bridge-calls', walls.rules['bridge-calls'], {
    valid: [
      at('stream/widgets/Pano.tsx', "import { openUrl, listen } from '../../shell/api'; import { commands } from '../../shell/commands';"),
      at('stream/widgets/Pano.tsx', "import * as api from '../../shell/api'; api.openUrl('x');"),
      // Another module's `invoke` is not the bridge's.
      at('ai/store/x.ts', "import { invoke } from './api'; invoke();"),
      at('shell/text.ts', "import type { UnlistenFn } from './api';"),
      at('shell/commands.ts', "import { type UnlistenFn } from './api.ts'; const o = { invoke: 1 }; o.invoke;"),
    ],
    invalid: [
      failsAt('stream/widgets/Pano.tsx', "import { invoke } from '../../shell/api'; invoke('morvane_istek', {});", 'invoke'),
      failsAt('stream/widgets/Pano.tsx', "import { invoke as call } from '../../shell/api.ts';", 'invoke'),
      failsAt('shell/hesapServisi.ts', "import { listen, invoke } from './api';", 'invoke'),
      failsAt('stream/widgets/Pano.tsx', "import * as api from '../../shell/api'; api.invoke('x');", 'invoke'),
      failsAt('stream/widgets/Pano.tsx', "import * as api from '../../shell/api'; api['invoke']('x');", 'invoke'),
      failsAt('shell/text.ts', "export { invoke } from './api';", 'invoke'),
      failsAt('shell/text.ts', "export * from './api';", 'invoke'),
      failsAt('stream/widgets/Pano.tsx', "void import('../../shell/api').then((m) => m.invoke('x'));", 'dynamic'),
      failsAt('stream/widgets/Pano.tsx', "window.__MORVANE__?.invoke('morvane_istek', {});", 'bridge'),
      failsAt('stream/widgets/Pano.tsx', "__MORVANE__.invoke('morvane_istek', {});", 'bridge'),
    ],
  });
});

// The project's own configuration: a widget that goes around either wall is
// refused, and the owners of the walls pass.
const repo = fileURLToPath(new URL('../../', import.meta.url));
const eslint = new ESLint({ cwd: repo, overrideConfigFile: `${repo}eslint.config.js` });
const wallRules = (results) => results.flatMap((r) => r.messages.map((m) => m.ruleId)).filter((id) => id?.startsWith('walls/'));
const fixture = (name) => readFileSync(new URL(`fixtures/${name}`, import.meta.url), 'utf8');

test('the configuration refuses widgets that go around the walls', async () => {
  for (const [name, rules] of [
    ['ProxyWidget.tsx', ['walls/service-paths', 'walls/service-paths']],
    ['InvokeWidget.tsx', ['walls/bridge-calls']],
  ]) {
    const results = await eslint.lintText(fixture(name), { filePath: `${repo}frontend/src/stream/widgets/${name}` });
    assert.deepEqual(wallRules(results), rules, name);
  }
});

test('the configuration lets the owners of the walls through', async () => {
  const owners = ['shell/hesapServisi.ts', 'shell/commands.ts', 'shell/api.ts'].map((f) => `${repo}frontend/src/${f}`);
  const results = await eslint.lintFiles(owners);
  assert.equal(results.length, owners.length);
  assert.deepEqual(wallRules(results), []);
  // The client itself may not take the raw call either: only its paths are its own.
  const client = await eslint.lintText("import { invoke } from './api';\nvoid invoke('morvane_istek');\n", {
    filePath: owners[0],
  });
  assert.deepEqual(wallRules(client), ['walls/bridge-calls']);
});
