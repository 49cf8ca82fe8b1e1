// Where the machine code of the program comes from, for bench/size.sh.
// Use: node bench/size-origin.mjs <program with its symbols> <build dir>
//
// After link-time optimisation the code is no longer laid out per object file:
// functions are inlined across objects and cloned, so each byte counts for the
// function it ended in. Each object file of the build carries the bodies of the
// functions it defines (sections .gnu.lto_<name>.*), local ones and lambdas
// included: a function whose body only one object carries is put down to that
// object; a template or inline function that several carry, to the header-only
// library it comes from (nlohmann::json, the C++ standard library) or else to
// "inline code shared by several objects".
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';

const [program, buildDir] = process.argv.slice(2);
if (!program || !buildDir) {
  console.error('usage: size-origin.mjs <program with symbols> <build dir>');
  process.exit(2);
}
const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8', maxBuffer: 256 << 20 });

// The objects: the static library of each folder of src/ and the program's own main.cpp.
const libraryOf = (archive) => {
  const m = /libmorvane_(\w+)\.a$/.exec(archive);
  if (!m) return 'src/app';
  return { assets: 'generated asset table' }[m[1]] ?? `src/${m[1]}`;
};
const inputs = [
  ...readdirSync(buildDir).filter((f) => /^libmorvane_\w+\.a$/.test(f)).map((f) => join(buildDir, f)),
  join(buildDir, 'CMakeFiles/morvane.dir/src/app/main.cpp.o'),
];
const carriers = new Map(); // mangled name -> Set of "library object"
for (const input of inputs) {
  let object = input.replace(/.*\//, '');
  for (const line of run('readelf', ['-SW', input]).split('\n')) {
    const file = /^File: .*\((.+)\)$/.exec(line);
    if (file) object = file[1];
    const body = /\.gnu\.lto_(_Z\S+|main)\.\d+\.[0-9a-f]+ /.exec(line);
    if (!body) continue;
    const where = `${libraryOf(input)} ${object.replace(/\.o$/, '')}`;
    (carriers.get(body[1]) ?? carriers.set(body[1], new Set()).get(body[1])).add(where);
  }
}
if (carriers.size === 0) {
  console.log('code by origin: the objects carry no link-time bodies (not a Release build?)');
  process.exit(0);
}

// The program's code symbols, mangled and demangled (same order: not sorted).
const parse = (text) =>
  text
    .split('\n')
    .map((l) => /^([0-9a-f]+) (\d+) ([tTwWi]) (.+)$/.exec(l))
    .filter(Boolean)
    .map((m) => ({ at: m[1], size: Number(m[2]), name: m[4] }));
const mangled = parse(run('nm', ['-S', '-t', 'd', '-p', '--defined-only', program]));
const demangled = parse(run('nm', ['-S', '-t', 'd', '-p', '--defined-only', '-C', program]));
if (mangled.length !== demangled.length) throw new Error('nm listed the symbols differently');

const JSON_LIB = 'nlohmann::json (header-only)';
const STD_LIB = 'C++ standard library templates';
function origin(name, plain) {
  // Clones made by the optimiser (name.constprop.0, name.part.0, name.cold,
  // name.lto_priv.0) belong to the function they were made from.
  const base = name.replace(/\.(?:lto_priv|constprop|isra|part|cold|localalias)\b.*$/, '');
  // A constructor or destructor may carry its body under its other variant's name.
  const found = carriers.get(base) ?? carriers.get(base.replace(/([CD])([12])(E|Ev|EO|ER)/, (m, k, n, rest) => k + (n === '1' ? '2' : '1') + rest));
  if (/^_ZN[KVRO]*8nlohmann/.test(base)) return JSON_LIB;
  // The standard library's templates, but not the bodies of our own lambdas
  // that std::function wraps.
  const lambda = found?.size === 1 && plain.includes('{lambda');
  if (/^_Z(?:N[KVRO]*)?(?:St|9__gnu_cxx)|^_ZSt/.test(base) && !lambda) return STD_LIB;
  if (found?.size === 1) return [...found][0];
  if (found) {
    const libs = new Set([...found].map((w) => w.split(' ')[0]));
    return libs.size === 1 ? `${[...libs][0]} (several objects)` : 'inline code shared by several libraries';
  }
  if (/^_sub_I_/.test(name)) return 'static initialisers';
  if (!name.startsWith('_Z')) return 'C run-time start-up';
  return `not found in any object`;
}

const byObject = new Map();
const all = [];
const seen = new Set(); // aliases (a constructor's two names) share one body
mangled.forEach((sym, i) => {
  if (seen.has(sym.at)) return;
  seen.add(sym.at);
  const where = origin(sym.name, demangled[i].name);
  byObject.set(where, (byObject.get(where) ?? 0) + sym.size);
  all.push({ size: sym.size, where, plain: demangled[i].name });
});
const byLibrary = new Map();
for (const [where, size] of byObject) {
  const lib = where.startsWith('src/') ? where.split(' ')[0] : where;
  byLibrary.set(lib, (byLibrary.get(lib) ?? 0) + size);
}
const sum = all.reduce((a, f) => a + f.size, 0);
const pad = (n, w = 8) => String(n).padStart(w);
const pct = (n) => `${((100 * n) / sum).toFixed(1).padStart(5)} %`;
const sorted = (m) => [...m].sort((a, b) => b[1] - a[1]);

console.log(`code by origin, after link-time optimisation (${sum} bytes in ${all.length} functions):`);
for (const [lib, size] of sorted(byLibrary)) console.log(`  ${pad(size)}  ${pct(size)}  ${lib}`);
console.log('code by object of src/:');
for (const [where, size] of sorted(byObject).filter(([w]) => w.startsWith('src/')))
  console.log(`  ${pad(size)}  ${pct(size)}  ${where.replace(' ', '/')}`);
const shorten = (s) => (s.length > 100 ? s.slice(0, 97) + '...' : s);
console.log('largest functions:');
for (const f of all.sort((a, b) => b.size - a.size).slice(0, 12))
  console.log(`  ${pad(f.size)}  ${shorten(f.plain)}  [${f.where.startsWith('src/') ? f.where.replace(' ', '/') : f.where}]`);
