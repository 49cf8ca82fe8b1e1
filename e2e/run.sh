#!/usr/bin/env bash
# End-to-end run: every e2e/tests/*.test.mjs (or the files given) in the real
# window against the fakes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$root"/e2e/tests/*.test.mjs)
# TEST_TIME_SCALE scales every wait of the run, the limit of a file too;
# unless it is set (as scripts/test.sh sets it), it is picked as the test
# command picks it, from the CPUs the run may use and how busy they are. A
# file's limit leaves room for the bridge's minutes-long load (about six
# minutes of the real window); the other files end far sooner.
. "$root/scripts/time-scale.sh"
[ -n "${TEST_TIME_SCALE:-}" ] || pick_test_time_scale
test_timeout=$(scaled 480000)
exec "$root/e2e/with-fakes.sh" node --test --test-concurrency=1 --test-timeout="$test_timeout" "${files[@]}"
