#!/usr/bin/env bash
# Builds the release program and installs it with its desktop entry and icons,
# so the desktop's launcher shows MORVANE. The prefix defaults to ~/.local;
# give another, e.g. /usr/local, as the first argument. The build folder
# defaults to build/release; scripts/uninstall.sh removes what the last
# install from it put in place. The set-up step runs first: on a machine that
# lacks packages it installs them with apt-get, which needs root.
# Use: scripts/install.sh [prefix [build folder]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$HOME/.local}
build=${2:-$root/build/release}
"$root/scripts/setup.sh"
. "$root/scripts/node-env.sh"
cmake -S "$root" -B "$build" -G Ninja -DMORVANE_PROFILE=release -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF \
  -DNODE="$(command -v node)" >/dev/null
ninja -C "$build" morvane
cmake --install "$build" --prefix "$prefix" --strip
# Let the launcher and the icon theme see the new files at once where the tools exist.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true
echo "installed under $prefix; remove with: bash $root/scripts/uninstall.sh${2:+ $build}"
