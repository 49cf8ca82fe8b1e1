#!/usr/bin/env bash
# Sets up the machine, builds the test program and runs every test: C++
# (CTest), front end (type check, lint with the layer order, Vitest) and end
# to end in the real window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Each stage's header carries the time since the start.
stage() { printf '== %s [%dm%02ds]\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }
"$root/scripts/setup.sh"
. "$root/scripts/node-env.sh"
. "$root/e2e/lib/time.sh"

# Every time-out of the tests scales with TEST_TIME_SCALE: as set, else
# picked from the CPUs this run may use and how busy other work keeps them.
. "$root/scripts/time-scale.sh"
pick_test_time_scale
jobs=$(nproc)

# A compiler cache, where there is one, for the three builds: a second run
# (or another clone, CI's in another folder: paths are taken relative to the
# clone) compiles only what changed. Without it the builds compile as usual.
if command -v ccache >/dev/null 2>&1; then
  # Paths under the clone are hashed relative to it, and the build folder's
  # own path is left out of the hash (the objects' debug information then
  # names the folder of the run that compiled them first).
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=1
  launcher=ccache
else
  launcher=
fi
cached=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher")

stage "build (test profile)"
cmake -S . -B build/test -G Ninja -DMORVANE_PROFILE=test -DNODE="$(command -v node)" "${cached[@]}" >/dev/null
ninja -C build/test -j "$jobs"

# The release checks use a build folder of their own, configured as
# scripts/install.sh configures one: the user's build/release and the
# manifest of the user's install stay as they are.
release=$root/build/test-release
stage "release build compiles without test settings"
cmake -S . -B "$release" -G Ninja -DMORVANE_PROFILE=release -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF \
  -DNODE="$(command -v node)" "${cached[@]}" >/dev/null
ninja -C "$release" -j "$jobs" morvane
# Nothing test-only may reach a release program or its front end: no test CA
# hook, no test update key, no address of a fake service.
tests/release_check.sh "$release/morvane" "$release/dist"
# The check itself catches each fake's address (a scratch file carrying one)
# and the test build's front end, which carries them all.
scratch=$(mktemp)
for port in $(grep -oE '[0-9]+' e2e/fakes/ports.json); do
  { cat "$release/morvane"; printf '\0https://127.0.0.1:%s/x\0' "$port"; } > "$scratch"
  if tests/release_check.sh "$scratch" >/dev/null; then echo "the release check misses 127.0.0.1:$port"; exit 1; fi
done
rm -f "$scratch"
if tests/release_check.sh build/test/dist >/dev/null; then echo "the release check misses the test build's addresses"; exit 1; fi
# Nor does it export its own functions: exported, every one of them stays in
# the file with its name, and the linker may drop none (bench/size.sh).
if nm -D --defined-only "$release/morvane" | grep ' _ZN7morvane' >/dev/null; then
  echo "release build exports its own symbols"; exit 1
fi

status=0
stage "installation into a prefix and its removal"
"$root/tests/install_check.sh" "$release" || status=1

stage "set-up: npm test under an older Node.js, apt-get behind a held package lock"
"$root/tests/setup_check.sh" || status=1

stage "C++ tests"
export E2E_OUT=$root/build/test-session
mkdir -p "$E2E_OUT"
dbus-run-session -- "$root/e2e/session.sh" ctest --test-dir build/test --output-on-failure -j "$jobs" || status=1

stage "C++ unit and loopback tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# A second build of the tests with the sanitizers: a read past a buffer or an
# undefined operation fails the run instead of passing by luck. Leak checks
# are off (GLib and libsecret keep their singletons for the process's life);
# the vptr check is off because JavaScriptCore, built without type
# information, trips it inside its own shared pointers.
# Built for a quick compile, which is most of this stage's time on a small
# machine: -Og with line tables only (-g1: a report still names file and
# line) took a third less compiler time than -O1 -g for a file of src/ and
# half for a test; and each folder of src/ compiled as a few unity files,
# so the JSON library's templates are compiled once per batch, not per file.
cmake -S . -B build/asan -G Ninja -DMORVANE_PROFILE=test -DCMAKE_BUILD_TYPE=Debug -DNODE="$(command -v node)" \
  -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_UNITY_BUILD=ON "${cached[@]}" >/dev/null
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if ninja -C build/asan -j "$jobs" morvane_tests; then
  ctest --test-dir build/asan -L 'unit|loopback' --output-on-failure -j "$jobs" || status=1
else
  status=1
fi
unset ASAN_OPTIONS UBSAN_OPTIONS

stage "front-end type check, lint and unit tests"
npm test --silent || status=1

stage "end to end"
E2E_OUT=$root/e2e/.out "$root/e2e/run.sh" || status=1

if [ $status -eq 0 ]; then stage "all tests passed"; else stage "some tests FAILED"; fi
exit $status
