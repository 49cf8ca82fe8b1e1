#!/usr/bin/env bash
# What the program file is made of, as scripts/run.sh builds it (Release,
# linked stripped): its size as built and as installed, its sections, each file
# of the front end it carries, and where its machine code comes from (from the
# same link run again with its symbols kept: bench/size-origin.mjs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
bin=$build/morvane
[ -x "$bin" ] || { echo "build the release program first (scripts/run.sh or scripts/install.sh)"; exit 1; }
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "$type" = Release ] || echo "note: build/release is a ${type:-default} build, not the Release build scripts/run.sh makes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
printf 'program file as built:   %8d bytes\n' "$(stat -c %s "$bin")"
printf 'as installed (stripped): %8d bytes\n' "$(stat -c %s "$work/prefix/bin/morvane")"

echo
echo "by section (bytes in the file):"
size -A "$bin" | awk -v file="$(stat -c %s "$bin")" '
  function group(s) {
    if (s ~ /^\.(text|init|fini|plt|plt\.got|plt\.sec)$/) return "code"
    if (s == ".rodata") return "read-only data (the front end among it)"
    if (s ~ /^\.(eh_frame|eh_frame_hdr|gcc_except_table)$/) return "exception and unwind tables"
    if (s ~ /^\.(interp|dynsym|dynstr|gnu\.hash|gnu\.version|gnu\.version_r|rela\.dyn|rela\.plt|dynamic|got|got\.plt)$/) return "dynamic linking (imported symbols, relocations)"
    if (s ~ /^\.(data|data\.rel\.ro|init_array|fini_array)$/) return "initialised data"
    if (s ~ /^\.(note|comment)/) return "notes"
    return ""
  }
  NR > 2 && NF == 3 && $1 !~ /^\.t?bss$/ {
    g = group($1); if (g == "") g = "other: " $1
    sum[g] += $2; total += $2
  }
  END {
    for (g in sum) printf "  %8d  %5.1f %%  %s\n", sum[g], 100 * sum[g] / file, g | "sort -rn"
    close("sort -rn")
    printf "  %8d  %5.1f %%  ELF headers and alignment\n", file - total, 100 * (file - total) / file
  }'

echo
list=$build/generated/embedded_assets.tsv
if [ -f "$list" ]; then
  echo "embedded front end (Brotli, quality 11), bytes:"
  awk -F '\t' 'NR > 1 {
      printf "  %8d  from %8d  %s%s\n", $3, $2, $1, ($3 == 0 ? " (same content as another file)" : "")
      c += $3; b += $2
    }
    END { printf "  %8d  from %8d  in all\n", c, b }' "$list"
else
  echo "no list of embedded files ($list): rebuild the release program"
fi

echo
# The link again, with its symbols: link-time optimisation generates the code
# at this step, and the same inputs give the same code (the file differs only
# by its symbol tables and build id).
link=$(ninja -C "$build" -t commands morvane | tail -n 1)
case $link in *" -o morvane "*) ;; *) echo "cannot find the program's link command"; exit 1 ;; esac
link=${link#": && "}
link=${link%" && :"}
link=${link//" -s "/" "}
(cd "$build" && eval "${link/" -o morvane "/" -o $work/morvane "}") 2>"$work/link.log" ||
  { cat "$work/link.log"; exit 1; }
strip -o "$work/stripped" "$work/morvane"
if [ "$(stat -c %s "$work/stripped")" != "$(stat -c %s "$bin")" ]; then
  echo "note: the link with symbols, stripped, is $(stat -c %s "$work/stripped") bytes, not $(stat -c %s "$bin")"
fi
node "$root/bench/size-origin.mjs" "$work/morvane" "$build"
