// Memory of a group of processes, counted two ways:
// - union: the physical pages mapped by any of them, each page once (from
//   /proc/<pid>/pagemap; needs root, since PFNs read as 0 otherwise);
// - PSS: the sum of the processes' proportional set sizes (shared pages split
//   between their users, also with processes outside the group).
import { closeSync, openSync, readFileSync, readSync, readdirSync } from 'node:fs';

const PAGE = 4096;
const PFN_MASK = (1n << 55n) - 1n;
const PRESENT = 1n << 63n;

export function readProcs() {
  const procs = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      const cmdline = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0').join(' ');
      procs.set(Number(name), { pid: Number(name), ppid, comm, cmdline });
    } catch {
      // gone meanwhile
    }
  }
  return procs;
}

export function descendants(procs, root) {
  const out = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    for (const p of procs.values())
      if (p.ppid === pid) {
        out.push(p);
        queue.push(p.pid);
      }
  }
  return out;
}

/** Resident ranges of a process, from smaps (ranges without resident pages are skipped). */
function residentRanges(pid) {
  const out = [];
  let cur = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const m = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (m) {
      cur = { start: BigInt('0x' + m[1]), end: BigInt('0x' + m[2]) };
      continue;
    }
    const r = /^Rss:\s+(\d+) kB/.exec(line);
    if (r && cur && Number(r[1]) > 0) out.push(cur);
  }
  return out;
}

function addPages(pid, pages) {
  const fd = openSync(`/proc/${pid}/pagemap`, 'r');
  try {
    const buf = Buffer.alloc(8 * 8192);
    for (const { start, end } of residentRanges(pid)) {
      for (let first = start / BigInt(PAGE); first < end / BigInt(PAGE); ) {
        const n = Number(end / BigInt(PAGE) - first < 8192n ? end / BigInt(PAGE) - first : 8192n);
        const got = readSync(fd, buf, 0, n * 8, Number(first * 8n));
        for (let i = 0; i + 8 <= got; i += 8) {
          const e = buf.readBigUInt64LE(i);
          if (e & PRESENT) pages.add(Number(e & PFN_MASK));
        }
        first += BigInt(n);
      }
    }
  } finally {
    closeSync(fd);
  }
}

function pssKiB(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return { pss: Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0), rss: Number(/^Rss:\s+(\d+)/m.exec(text)?.[1] ?? 0) };
}

/** {unionMiB, pssMiB, list: [{pid, comm, rssMiB, pssMiB}]} of the given processes. */
export function measure(processes) {
  const pages = new Set();
  const list = [];
  let pss = 0;
  let zeroPfn = false;
  for (const p of processes) {
    try {
      const m = pssKiB(p.pid);
      const before = pages.size;
      addPages(p.pid, pages);
      if (pages.size === before && m.rss > 0) zeroPfn = true;
      pss += m.pss;
      list.push({ pid: p.pid, comm: p.comm, rssMiB: m.rss / 1024, pssMiB: m.pss / 1024 });
    } catch {
      // gone meanwhile
    }
  }
  pages.delete(0);
  return { unionMiB: zeroPfn && pages.size === 0 ? NaN : (pages.size * PAGE) / 1048576, pssMiB: pss / 1024, list };
}

const TICKS = 100; // USER_HZ on Linux

/** CPU time, user and system, the given processes have used so far (s). */
export function cpuSeconds(processes) {
  let ticks = 0;
  for (const p of processes) {
    try {
      const stat = readFileSync(`/proc/${p.pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(f[11]) + Number(f[12]); // utime, stime (fields 14 and 15)
    } catch {
      // gone meanwhile
    }
  }
  return ticks / TICKS;
}
