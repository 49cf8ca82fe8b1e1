#!/usr/bin/env bash
# Runs bench/flood.mjs in the real window against the fakes, set up as the
# end-to-end run sets it up. Build the test program first. FLOOD_SECONDS=5
# FLOOD_RUNS=1 gives a quick run; FLOOD_RATES=1000 one rate only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export E2E_OUT=${E2E_OUT:-$root/bench/.out/flood}
seconds=${FLOOD_SECONDS:-60}
runs=${FLOOD_RUNS:-5}
# Per run two windows (MORVANE and the plain page), each up to six phases
# (idle, three rates, two idle) plus start-up and settling, and the bare window.
# FLOOD_SOAK_SECONDS=600 runs the long run instead.
soak=${FLOOD_SOAK_SECONDS:-0}
export E2E_TIMEOUT=$(( soak > 0 ? soak + 300 : runs * (seconds * 14 + 300) + 120 ))
exec "$root/e2e/with-fakes.sh" node "$root/bench/flood.mjs"
