#!/usr/bin/env bash
# Runs bench/stream.mjs in the real window against the fakes, set up as the
# end-to-end run sets it up. Build the test program first.
# STREAM_IDLE_SECONDS=10 STREAM_RUNS=1 gives a quick run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export E2E_OUT=${E2E_OUT:-$root/bench/.out/stream}
idle=${STREAM_IDLE_SECONDS:-60}
runs=${STREAM_RUNS:-3}
export E2E_TIMEOUT=$(( idle * 4 + runs * 60 + 300 ))
exec "$root/e2e/with-fakes.sh" node "$root/bench/stream.mjs"
