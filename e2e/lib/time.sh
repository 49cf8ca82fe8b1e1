# TEST_TIME_SCALE for the shell scripts of the test run (source this file).
# Read as e2e/lib/time.mjs and tests/test_time.hpp read it: a positive
# number, else 1.
test_time_scale() {
  awk -v s="${TEST_TIME_SCALE:-1}" 'BEGIN {
    if (s ~ /^[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?$/ && s + 0 > 0) print s + 0; else print 1
  }'
}

# $1 scaled by TEST_TIME_SCALE, as a whole number (at least 1).
scaled() {
  awk -v v="$1" -v s="$(test_time_scale)" 'BEGIN { n = int(v * s + 0.5); print n < 1 ? 1 : n }'
}

# Polls the command given until it succeeds, every 0.1 s for at most $1
# seconds (scaled); fails when it never did.
wait_until() {
  local tries
  tries=$(scaled "$(awk -v t="$1" 'BEGIN { print t * 10 }')")
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
