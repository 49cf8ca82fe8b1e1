#!/usr/bin/env bash
# End-to-end run: every e2e/tests/*.test.mjs (or the files given) in the real
# window against the fakes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$root"/e2e/tests/*.test.mjs)
# TEST_TIME_SCALE (default 1) scales every wait of the run, the limit of a
# file too. A file's limit leaves room for the bridge's minutes-long load
# (about six minutes of the real window); the other files end far sooner.
. "$root/e2e/lib/time.sh"
test_timeout=$(scaled 480000)
exec "$root/e2e/with-fakes.sh" node --test --test-concurrency=1 --test-timeout="$test_timeout" "${files[@]}"
