#!/usr/bin/env bash
# Runs bench/flood.mjs against the fakes in the real window, set up as the
# end-to-end run sets it up: certificates, the fakes, Xvfb and a private D-Bus
# session. Build the test program first. FLOOD_SECONDS=5 gives a quick run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The fakes listen on fixed ports: one run at a time, shared with the e2e runs.
exec 9>/tmp/morvane-e2e.lock
flock 9
export E2E_OUT=${E2E_OUT:-$root/bench/.out/flood}
rm -rf "$E2E_OUT"; mkdir -p "$E2E_OUT"
export FAKES_CERT_DIR=$E2E_OUT/certs
"$root/e2e/make-certs.sh" "$FAKES_CERT_DIR"

node "$root/e2e/fakes/server.mjs" >"$E2E_OUT/fakes.log" 2>&1 &
fakes_pid=$!
trap 'kill $fakes_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  curl -sf http://127.0.0.1:47100/health >/dev/null && break
  sleep 0.1
done
curl -sf http://127.0.0.1:47100/health >/dev/null || { echo "fakes did not start"; cat "$E2E_OUT/fakes.log"; exit 1; }

seconds=${FLOOD_SECONDS:-60}
# Five phases (idle, three rates, idle) plus start-up and settling.
limit=$(( seconds * 6 + 300 ))
timeout "$limit" xvfb-run -a -s "-screen 0 1280x800x24" \
  dbus-run-session -- "$root/e2e/session.sh" \
  node "$root/bench/flood.mjs" 2> >(grep -v '^dbus-daemon\|SpiRegistry' >&2)
