#!/usr/bin/env bash
# Fails when a release build carries anything of the test profile: the test
# CA and certificate hooks, the test update key, or the address of a fake
# service (127.0.0.1 on a port of e2e/fakes/ports.json, their one list, so
# the check follows any move of the fakes). Give the program and the front
# end's build folder: the program carries the front end compressed.
# Use: tests/release_check.sh <file or folder>…
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || { echo "use: release_check.sh <file or folder>…" >&2; exit 2; }
ports=$(grep -oE '[0-9]+' "$root/e2e/fakes/ports.json" | paste -sd '|')
[ -n "$ports" ] || { echo "release check: no ports in e2e/fakes/ports.json" >&2; exit 2; }
pattern="MORVANE_TEST_CA|MORVANE_TEST_CERT|MORVANE_TEST_UPDATE_KEY|MORVANE_TEST_PAGE_SCRIPT|127\.0\.0\.1:($ports)\b"
if grep -r -a -q -E "$pattern" "$@"; then
  echo "release build contains test settings:"
  grep -r -a -o -E "$pattern" "$@" | tr -d '\0' | sort -u | head -n 10 | sed 's/^/  /' || true
  exit 1
fi
