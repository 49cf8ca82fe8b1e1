#!/usr/bin/env bash
# Runs bench/soak.mjs in the real window against the fakes, set up as the
# end-to-end run sets it up. Build the test program first.
# SOAK_MINUTES (default 60) is how long; SOAK_DRIVER=1 drives the window with
# WebKitWebDriver, otherwise it runs without one. Two runs side by side need
# network namespaces of their own (the fakes' ports are fixed):
#   unshare -n bash -c 'ip link set lo up; bash bench/run-soak.sh'
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export E2E_OUT=${E2E_OUT:-$root/bench/.out/soak-${SOAK_DRIVER:-0}}
minutes=${SOAK_MINUTES:-60}
export E2E_TIMEOUT=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 + 600 }')
exec "$root/e2e/with-fakes.sh" node "$root/bench/soak.mjs"
