// ESLint rule `layers/order`: a file imports only from its own place and
// from the places of lower layers. Options: `root`, the folder the places
// are named in, and `layers`, bottom to top, each a list of places (a folder,
// or a file named with its extension). A path belongs to the longest place
// that holds it, so `stream/store` is not part of `stream`. Relative imports
// are checked (static, re-exports, `import()`, `import('…')` types);
// packages are not layers.
import { dirname, relative, resolve, sep } from 'node:path';

const withoutExtension = (p) => p.replace(/\.(tsx?|mts|cts|jsx?|mjs|cjs)$/, '');
const posix = (p) => p.split(sep).join('/');

/** The place that holds `path` (relative to the root, '/'-separated, no extension), or null. */
function placeOf(path, places) {
  let best = null;
  for (const place of places) {
    const bare = withoutExtension(place);
    if ((path === bare || path.startsWith(bare + '/')) && (best === null || bare.length > withoutExtension(best).length)) {
      best = place;
    }
  }
  return best;
}

const order = {
  meta: {
    type: 'problem',
    docs: { description: 'Imports run only downward through the layers named in the options.' },
    schema: [
      {
        type: 'object',
        properties: {
          root: { type: 'string' },
          layers: { type: 'array', items: { type: 'array', items: { type: 'string' } } },
        },
        required: ['root', 'layers'],
        additionalProperties: false,
      },
    ],
    messages: {
      upward: "'{{from}}' may not import '{{to}}': it lies on a higher layer (see the layer order in eslint.config.js).",
      sideways: "'{{from}}' may not import '{{to}}': they share a layer; put what both need below them.",
      outside: "'{{from}}' may not import '{{source}}': it lies outside the layered source.",
      unplaced: "'{{path}}' belongs to no layer: add its folder to the layer order in eslint.config.js.",
    },
  },
  create(context) {
    const { root, layers } = context.options[0];
    const level = new Map();
    layers.forEach((places, i) => places.forEach((place) => level.set(place, i)));
    const places = [...level.keys()];
    const file = context.filename;
    const fileInRoot = posix(relative(root, file));
    if (fileInRoot.startsWith('..')) return {};
    const from = placeOf(withoutExtension(fileInRoot), places);

    const check = (node, source) => {
      if (typeof source !== 'string' || !source.startsWith('.')) return;
      if (from === null) {
        context.report({ node, messageId: 'unplaced', data: { path: fileInRoot } });
        return;
      }
      const target = posix(relative(root, resolve(dirname(file), source)));
      if (target.startsWith('..')) {
        context.report({ node, messageId: 'outside', data: { from, source } });
        return;
      }
      const to = placeOf(withoutExtension(target), places);
      if (to === null) {
        context.report({ node, messageId: 'unplaced', data: { path: target } });
        return;
      }
      if (to === from || level.get(to) < level.get(from)) return;
      context.report({ node, messageId: level.get(to) > level.get(from) ? 'upward' : 'sideways', data: { from, to } });
    };
    const fromSource = (node) => check(node.source ?? node, node.source?.value);

    return {
      ImportDeclaration: fromSource,
      ExportAllDeclaration: fromSource,
      ExportNamedDeclaration: (node) => node.source && fromSource(node),
      ImportExpression: (node) => check(node, node.source.type === 'Literal' ? node.source.value : undefined),
      TSImportType: (node) => check(node, node.argument?.literal?.value ?? node.argument?.value),
    };
  },
};

export const layers = { rules: { order } };
