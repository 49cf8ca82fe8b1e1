#!/usr/bin/env bash
# End-to-end run: every e2e/tests/*.test.mjs (or the files given) in the real
# window against the fakes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$root"/e2e/tests/*.test.mjs)
exec "$root/e2e/with-fakes.sh" node --test --test-concurrency=1 --test-timeout=180000 "${files[@]}"
