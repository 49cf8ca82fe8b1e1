# Picks TEST_TIME_SCALE for a test run, scripts/test.sh's and `npm test`'s
# alike (source this file, then call pick_test_time_scale; bash only).
#
# Every time-out of the tests scales with TEST_TIME_SCALE. Unless it is set,
# it is picked here from the CPUs this run may use (`nproc` counts those of
# its affinity mask, as `taskset` sets it) and from how busy other work keeps
# them: twice as long on 2 CPUs, four times on one (the run is sized for 4
# and more), and longer again by how little of them the run would get. That
# share is measured, not guessed from the whole machine's load: one busy loop
# per CPU for a second, and the CPU time they got (all of it on free CPUs,
# about half where each CPU already runs a loop of someone else's).
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/time.sh"

# The share of a CPU that each of $1 busy loops got in a second (0.05 to 1).
cpu_share() {
  local times
  times=$( { TIMEFORMAT='%U %S'; time { for _ in $(seq "$1"); do timeout 1 sh -c 'while :; do :; done' & done; wait || true; }; } 2>&1 )
  awk -v t="$times" -v n="$1" 'BEGIN { split(t, f, " "); s = (f[1] + f[2]) / n; print (s > 1 ? 1 : s < 0.05 ? 0.05 : s) }'
}

# Exports TEST_TIME_SCALE (as set, else picked) and prints it with why.
pick_test_time_scale() {
  local cpus share why
  if [ -z "${TEST_TIME_SCALE:-}" ]; then
    cpus=$(nproc)
    share=$(cpu_share "$cpus")
    TEST_TIME_SCALE=$(awk -v cpus="$cpus" -v share="$share" 'BEGIN {
      small = 4 / cpus; if (small < 1) small = 1
      s = small / share; n = int(s + 0.5); if (n < small) n = int(small + 0.999)
      print (n > 10 ? 10 : n)
    }')
    why="picked for $cpus CPUs, of which busy loops got $(awk -v s="$share" 'BEGIN { printf "%d %%", s * 100 }')"
  else
    TEST_TIME_SCALE=$(test_time_scale)
    why="as set"
  fi
  export TEST_TIME_SCALE
  echo "== TEST_TIME_SCALE=$TEST_TIME_SCALE ($why)"
}
