#!/usr/bin/env bash
# Runs a command the way the real window needs it: a throw-away CA, the fake
# outside services, Xvfb, and a private D-Bus session with an unlocked keyring
# and a mock notification daemon. Used by the end-to-end run and the
# benchmarks. Set E2E_OUT for the logs (default e2e/.out) and E2E_TIMEOUT in
# seconds (default 1500, scaled by TEST_TIME_SCALE like every wait here).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/e2e/lib/time.sh"
# The fakes listen on fixed ports (the test build has them compiled in), so
# one run at a time in a network namespace; runs in namespaces of their own
# (`unshare -n`) do not wait for each other.
exec 9>"/tmp/morvane-e2e.$(stat -L -c %i /proc/self/ns/net).lock"
flock 9
export E2E_OUT=${E2E_OUT:-$root/e2e/.out}
rm -rf "$E2E_OUT"; mkdir -p "$E2E_OUT"
export FAKES_CERT_DIR=$E2E_OUT/certs
# The control port, from the fakes' one list of ports.
control="http://127.0.0.1:$(node -p "require('$root/e2e/fakes/ports.json').control")"
"$root/e2e/make-certs.sh" "$FAKES_CERT_DIR"

answers() { curl -s -o /dev/null --max-time "$(scaled 2)" "$control/health"; }
healthy() { curl -sf -o /dev/null --max-time "$(scaled 2)" "$control/health"; }
# A fakes process of an earlier run may still be letting go of its ports.
wait_until 10 eval '! answers' || true
node "$root/e2e/fakes/server.mjs" 9>&- >"$E2E_OUT/fakes.log" 2>&1 &
fakes_pid=$!
trap 'kill $fakes_pid 2>/dev/null; wait $fakes_pid 2>/dev/null || true' EXIT
wait_until 10 healthy || { echo "fakes did not start"; cat "$E2E_OUT/fakes.log"; exit 1; }

set +e
timeout "${E2E_TIMEOUT:-$(scaled 1500)}" xvfb-run -a -s "-screen 0 1280x800x24" \
  dbus-run-session -- "$root/e2e/session.sh" "$@" \
  2> >(grep -v -E '^dbus-daemon|SpiRegistry' >&2)
status=$?
set -e
if [ $status -ne 0 ]; then
  echo "--- fakes log (tail) ---"; tail -n 40 "$E2E_OUT/fakes.log"
fi
exit $status
