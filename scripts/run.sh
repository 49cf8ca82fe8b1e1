#!/usr/bin/env bash
# Sets up the machine, builds the release program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DMORVANE_PROFILE=release -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF >/dev/null
ninja -C "$root/build/release" morvane
exec "$root/build/release/morvane"
