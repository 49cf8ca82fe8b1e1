// The yardstick window of the benchmarks (bench/bare_window.c), compiled for
// this run into a folder of its own that goes when the run ends, with a
// static page beside it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');

/** { work, bin, staticPage }: the run's folder, the window and its static page. */
export function buildBareWindow(prefix = 'morvane-bench-') {
  const work = mkdtempSync(join(tmpdir(), prefix));
  process.on('exit', () => rmSync(work, { recursive: true, force: true }));
  const bin = join(work, 'bare_window');
  execFileSync('sh', ['-c', `cc -O2 -o ${bin} ${join(root, 'bench/bare_window.c')} $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)`]);
  const staticPage = join(work, 'page.html');
  writeFileSync(staticPage, '<!doctype html><meta charset="utf-8"><title>bare</title><body style="background:#0d1320;color:#e4eaf5"><h1>static page</h1>');
  return { work, bin, staticPage };
}
