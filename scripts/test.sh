#!/usr/bin/env bash
# Sets up the machine, builds the test program and runs every test: C++
# (CTest), front end (type check and Vitest) and end to end in the real window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"

jobs=$(nproc)
echo "== build (test profile)"
cmake -S . -B build/test -G Ninja -DMORVANE_PROFILE=test >/dev/null
ninja -C build/test -j "$jobs"

echo "== release build compiles without test settings"
cmake -S . -B build/release -G Ninja -DMORVANE_PROFILE=release -DMORVANE_BUILD_TESTS=OFF >/dev/null
ninja -C build/release -j "$jobs" morvane
# Nothing test-only may reach a release program: no test CA hook, no test
# update key, no automation.
if grep -a -q -E 'MORVANE_TEST_CA|MORVANE_TEST_CERT|MORVANE_TEST_UPDATE_KEY|127\.0\.0\.1:471' build/release/morvane; then
  echo "release build contains test settings"; exit 1
fi

status=0
echo "== installation into a prefix"
"$root/tests/install_check.sh" build/release || status=1

echo "== C++ tests"
export E2E_OUT=$root/build/test-session
mkdir -p "$E2E_OUT"
dbus-run-session -- "$root/e2e/session.sh" ctest --test-dir build/test --output-on-failure -j "$jobs" || status=1

echo "== front-end type check and unit tests"
npx tsc -p frontend/tsconfig.json || status=1
npx vitest run --config frontend/vite.config.ts || status=1

echo "== end to end"
E2E_OUT=$root/e2e/.out "$root/e2e/run.sh" || status=1

if [ $status -eq 0 ]; then echo "== all tests passed"; else echo "== some tests FAILED"; fi
exit $status
