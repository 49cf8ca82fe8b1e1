#!/usr/bin/env bash
# Runs bench/bridge-calls.mjs in the real window against the fakes, set up as
# the end-to-end run sets it up, beside the bare window's plain page. Build
# the test program first; BEFORE names another build to compare with too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export E2E_OUT=${E2E_OUT:-$root/bench/.out/bridge}
export E2E_TIMEOUT=${E2E_TIMEOUT:-3600}
exec "$root/e2e/with-fakes.sh" node "$root/bench/bridge-calls.mjs"
