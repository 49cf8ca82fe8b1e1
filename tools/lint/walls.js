// ESLint rules that keep two doors of the page to one file each; the
// configuration turns each rule off for the file that owns its door.
//
// `walls/service-paths`: the account service is reached through one typed
// function per path in its client. Elsewhere a file may neither spell a
// service path (a text that starts with "/api/") nor touch the raw proxy
// call `morvaneIstek` (a member read, a computed read with that text, or a
// destructured property).
//
// `walls/bridge-calls`: back-end commands are called through the typed
// command module. Elsewhere a file may not take `invoke` from the bridge
// module (option `bridge`, its absolute path without extension): no named
// import or re-export of it, no `invoke` read on a namespace import of the
// module, no dynamic import of the module; nor read the page bridge object
// `__MORVANE__` itself.
import { dirname, resolve } from 'node:path';

const withoutExtension = (p) => p.replace(/\.(tsx?|mts|cts|jsx?|mjs|cjs)$/, '');

/** The name a member read uses: `a.b` and `a['b']` both give "b"; null for anything computed. */
function memberName(node) {
  if (!node.computed && node.property.type === 'Identifier') return node.property.name;
  if (node.property.type === 'Literal' && typeof node.property.value === 'string') return node.property.value;
  if (node.property.type === 'TemplateLiteral' && node.property.expressions.length === 0) {
    return node.property.quasis[0].value.cooked;
  }
  return null;
}

/** The name of an object pattern's key (`{ a }`, `{ a: b }`, `{ 'a': b }`), or null. */
function keyName(property) {
  const k = property.key;
  if (!property.computed && k.type === 'Identifier') return k.name;
  if (k.type === 'Literal' && typeof k.value === 'string') return k.value;
  return null;
}

const isServicePath = (text) => typeof text === 'string' && (text === '/api' || text.startsWith('/api/'));

const servicePaths = {
  meta: {
    type: 'problem',
    docs: { description: 'Service paths and the raw proxy call stay in the account-service client.' },
    schema: [],
    messages: {
      path: "'{{text}}' is a service path: call the typed function of shell/hesapServisi.ts for it instead.",
      proxy: '`morvaneIstek` is the raw proxy call: call the typed function of shell/hesapServisi.ts instead.',
    },
  },
  create(context) {
    const proxy = (node) => context.report({ node, messageId: 'proxy' });
    // A text counts by its start: `${origin}/api/v2/…` and origin + '/api/…'
    // are addresses of other hosts, `/api/panel/${x}` is a service path.
    const followsText = (node) => node.parent.type === 'BinaryExpression' && node.parent.operator === '+' && node.parent.right === node;
    return {
      Literal(node) {
        if (isServicePath(node.value) && !followsText(node)) {
          context.report({ node, messageId: 'path', data: { text: node.value } });
        }
      },
      TemplateLiteral(node) {
        if (followsText(node)) return;
        const head = node.quasis[0].value.cooked ?? '';
        const whole = node.expressions.length === 0 ? head : `${head}…`;
        if (isServicePath(head)) {
          context.report({ node, messageId: 'path', data: { text: whole } });
        }
      },
      MemberExpression(node) {
        if (memberName(node) === 'morvaneIstek') proxy(node);
      },
      ObjectPattern(node) {
        for (const p of node.properties) if (p.type === 'Property' && keyName(p) === 'morvaneIstek') proxy(p);
      },
    };
  },
};

const bridgeCalls = {
  meta: {
    type: 'problem',
    docs: { description: 'Back-end commands are called through the typed command module only.' },
    schema: [
      {
        type: 'object',
        properties: { bridge: { type: 'string' } },
        required: ['bridge'],
        additionalProperties: false,
      },
    ],
    messages: {
      invoke: '`invoke` is the raw command call: add a typed function to shell/commands.ts and call that.',
      dynamic: 'The bridge module is imported statically, so the walls around `invoke` can see what is taken.',
      bridge: 'The page bridge `__MORVANE__` is read in shell/api.ts only.',
    },
  },
  create(context) {
    const bridge = withoutExtension(context.options[0].bridge);
    const file = context.filename;
    const isBridge = (source) =>
      typeof source === 'string' && source.startsWith('.') && withoutExtension(resolve(dirname(file), source)) === bridge;
    const namespaces = new Set();
    const report = (node, messageId) => context.report({ node, messageId });

    return {
      ImportDeclaration(node) {
        if (!isBridge(node.source.value)) return;
        for (const s of node.specifiers) {
          if (s.type === 'ImportSpecifier' && (s.imported.name ?? s.imported.value) === 'invoke') report(s, 'invoke');
          if (s.type === 'ImportNamespaceSpecifier') namespaces.add(s.local.name);
        }
      },
      ExportNamedDeclaration(node) {
        if (!node.source || !isBridge(node.source.value)) return;
        for (const s of node.specifiers) if ((s.local.name ?? s.local.value) === 'invoke') report(s, 'invoke');
      },
      ExportAllDeclaration(node) {
        if (isBridge(node.source.value)) report(node, 'invoke');
      },
      ImportExpression(node) {
        if (node.source.type === 'Literal' && isBridge(node.source.value)) report(node, 'dynamic');
      },
      MemberExpression(node) {
        const name = memberName(node);
        if (name === '__MORVANE__') report(node, 'bridge');
        else if (name === 'invoke' && node.object.type === 'Identifier' && namespaces.has(node.object.name)) {
          report(node, 'invoke');
        }
      },
      Identifier(node) {
        // The bare global, as in `__MORVANE__.invoke(…)`; a member name is
        // handled above, and a declaration of one's own is no read.
        if (node.name !== '__MORVANE__') return;
        const p = node.parent;
        if (p.type === 'MemberExpression' && p.property === node && !p.computed) return;
        if (p.type === 'TSPropertySignature' || (p.type === 'Property' && p.key === node)) return;
        report(node, 'bridge');
      },
    };
  },
};

export const walls = { rules: { 'service-paths': servicePaths, 'bridge-calls': bridgeCalls } };
