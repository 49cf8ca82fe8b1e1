// The API-address rules applied to Node's own WHATWG URL parser: the reference
// the C++ normaliser is checked against. Reads a JSON array of address texts
// from the file named by the first argument and prints, per address,
// {normalized, href} or {error}.
import { readFileSync } from 'node:fs';

const inputs = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const out = inputs.map((text) => {
  // Unicode white space at both ends (the table holds no U+FEFF, which JS also trims).
  let url;
  try {
    url = new URL(text.trim());
  } catch {
    return { error: 'Geçersiz API adresi' };
  }
  const host = url.hostname;
  if (!host) return { error: 'API adresi https olmalı' };
  const scheme = url.protocol.slice(0, -1);
  const loopback = host === 'localhost' || host === '127.0.0.1';
  if (!(scheme === 'https' || (scheme === 'http' && loopback))) return { error: 'API adresi https olmalı' };
  if (url.username || url.password) return { error: 'Geçersiz API adresi' };
  url.hash = '';
  return { normalized: url.port ? `${host}:${url.port}` : host, href: url.href.replace(/#$/, '') };
});
process.stdout.write(JSON.stringify(out));
