#!/usr/bin/env bash
# Builds the release program and installs it with its desktop entry and icons,
# so the desktop's launcher shows MORVANE. The prefix defaults to ~/.local (no
# root needed); give another, e.g. /usr/local, as the first argument.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$HOME/.local}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DMORVANE_PROFILE=release -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF >/dev/null
ninja -C "$root/build/release" morvane
cmake --install "$root/build/release" --prefix "$prefix" --strip
# Let the launcher and the icon theme see the new files at once where the tools exist.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true
echo "installed under $prefix; remove with: xargs rm -f < $root/build/release/install_manifest.txt"
