#!/usr/bin/env bash
# Sets up the machine, builds the release program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The program is a window: without a display it cannot start, so say so before
# spending minutes on a build.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display. Start it from a desktop session, or for a headless look:" >&2
  echo "     xvfb-run -a -s '-screen 0 1280x800x24' bash scripts/run.sh" >&2
  exit 1
fi
"$root/scripts/setup.sh"
. "$root/scripts/node-env.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DMORVANE_PROFILE=release -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF \
  -DNODE="$(command -v node)" >/dev/null
ninja -C "$root/build/release" morvane
exec "$root/build/release/morvane"
