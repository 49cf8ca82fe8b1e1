// The page's command surface as the page spells it: every call of `invoke` in
// the file named by the first argument (frontend/src/shell/commands.ts), read
// with the parser the page's own build uses. Prints [{name, keys, line}]. The
// keys of a call are those of its argument: an object literal's properties; a
// variable's declared object type; or, for a variable declared as an open
// record (`Record<string, …>`, or an empty object), the keys the function
// sets on it. A call whose command name is not a text literal, or whose keys
// cannot be told, ends the script with status 2 and the reason.
import { readFileSync } from 'node:fs';
import { parseAst } from 'rolldown/parseAst';

const file = process.argv[2];
const text = readFileSync(file, 'utf8');
const program = parseAst(text, { lang: 'ts' }, file);

const lineOf = (node) => text.slice(0, node.start).split('\n').length;
function refuse(node, reason) {
  process.stderr.write(`${file}:${lineOf(node)}: ${reason}\n`);
  process.exit(2);
}

const isNode = (v) => v && typeof v === 'object' && typeof v.type === 'string';
// Calls `visit(node, parents)` on every node below `root`.
function walk(root, visit, parents = []) {
  visit(root, parents);
  const below = [...parents, root];
  for (const value of Object.values(root)) {
    if (Array.isArray(value)) {
      for (const v of value) if (isNode(v)) walk(v, visit, below);
    } else if (isNode(value)) {
      walk(value, visit, below);
    }
  }
}

const isFunction = (n) => /Function|ArrowFunction/.test(n.type);
const keyName = (key) => (key.type === 'Identifier' ? key.name : typeof key.value === 'string' ? key.value : null);

function objectKeys(node) {
  return node.properties.map((p) => {
    if (p.type !== 'Property' || p.computed || keyName(p.key) === null) refuse(p, 'a spread or computed argument key');
    return keyName(p.key);
  });
}

function typeKeys(type, where) {
  if (type.type !== 'TSTypeLiteral') return null;
  return type.members.map((m) => {
    if (m.type !== 'TSPropertySignature' || m.computed || keyName(m.key) === null)
      refuse(where, 'an argument type with other than named properties');
    return keyName(m.key);
  });
}

// `record.key = …` and `record['key'] = …` inside `fn`.
function keysSetOn(name, fn) {
  const keys = [];
  walk(fn.body, (n) => {
    if (n.type !== 'AssignmentExpression' || n.left.type !== 'MemberExpression') return;
    const target = n.left;
    if (target.object.type !== 'Identifier' || target.object.name !== name) return;
    if (!target.computed) keys.push(target.property.name);
    else if (typeof target.property.value === 'string') keys.push(target.property.value);
    else refuse(n, 'a computed key set on an argument record');
  });
  return keys;
}

const isOpenRecord = (type) =>
  type?.type === 'TSTypeReference' && type.typeName.type === 'Identifier' && type.typeName.name === 'Record';

// The declaration of `name` seen from the call: a parameter of an enclosing
// function or a variable declared in one.
function declarationOf(name, parents) {
  for (const fn of [...parents].reverse().filter(isFunction)) {
    for (const p of fn.params) if (p.type === 'Identifier' && p.name === name) return { fn, type: p.typeAnnotation?.typeAnnotation };
    let found = null;
    walk(fn.body, (n) => {
      if (!found && n.type === 'VariableDeclarator' && n.id.type === 'Identifier' && n.id.name === name)
        found = { fn, type: n.id.typeAnnotation?.typeAnnotation, init: n.init };
    });
    if (found) return found;
  }
  return null;
}

function keysOf(args, parents) {
  if (args.type === 'ObjectExpression') return objectKeys(args);
  if (args.type !== 'Identifier') refuse(args, 'an argument that is neither an object literal nor a variable');
  const decl = declarationOf(args.name, parents);
  if (!decl) refuse(args, `no declaration of ${args.name} in the calling function`);
  const declared = decl.type && typeKeys(decl.type, args);
  if (declared) return declared;
  const emptyInit = decl.init?.type === 'ObjectExpression' && decl.init.properties.length === 0;
  if (isOpenRecord(decl.type) || (!decl.type && emptyInit)) {
    const keys = keysSetOn(args.name, decl.fn);
    if (keys.length === 0) refuse(args, `no key set on the record ${args.name}`);
    return keys;
  }
  if (decl.init?.type === 'ObjectExpression') return objectKeys(decl.init);
  refuse(args, `cannot tell the keys of ${args.name}`);
}

const calls = [];
walk(program, (node, parents) => {
  if (node.type !== 'CallExpression' || node.callee.type !== 'Identifier' || node.callee.name !== 'invoke') return;
  const [name, args] = node.arguments;
  if (!name || name.type !== 'Literal' || typeof name.value !== 'string')
    refuse(node, 'a command name that is not a text literal');
  calls.push({ name: name.value, keys: args ? [...new Set(keysOf(args, parents))] : [], line: lineOf(node) });
});
process.stdout.write(JSON.stringify(calls));
