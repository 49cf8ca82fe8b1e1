#!/usr/bin/env bash
# Size of the program file as scripts/run.sh builds it (Release, linked
# stripped), against the front end it carries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/release/morvane
[ -x "$bin" ] || { echo "build the release program first (scripts/run.sh or scripts/test.sh)"; exit 1; }
tmp=$(mktemp); strip -o "$tmp" "$bin"
size=$(stat -c %s "$bin"); stripped=$(stat -c %s "$tmp"); rm -f "$tmp"
dist=$(du -sb "$root/build/release/dist" | cut -f1)
printf 'program file as built:   %8d bytes\n' "$size"
printf 'after strip:             %8d bytes\n' "$stripped"
printf 'front end (uncompressed): %7d bytes\n' "$dist"
awk -v s="$stripped" -v d="$dist" 'BEGIN { printf "ratio stripped / front end: %.2f\n", s / d }'
