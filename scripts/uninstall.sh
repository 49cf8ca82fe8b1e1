#!/usr/bin/env bash
# Removes what the last install from a build folder put in place (by
# scripts/install.sh or `cmake --install`): exactly the files its
# install_manifest.txt lists, nothing else, then updates the desktop's
# launcher and icon caches of that prefix. The build folder defaults to
# build/release.
# Use: scripts/uninstall.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The launcher's cache of desktop entries and the icon theme's cache of a
# prefix, where the tools exist.
update_caches() {
  local apps=$1/share/applications icons=$1/share/icons/hicolor
  if [ -d "$apps" ] && command -v update-desktop-database >/dev/null; then update-desktop-database -q "$apps"; fi
  if [ -d "$icons" ] && command -v gtk-update-icon-cache >/dev/null; then gtk-update-icon-cache -q -f -t "$icons"; fi
}

build=${1:-$root/build/release}
manifest=$build/install_manifest.txt
[ -f "$manifest" ] || { echo "uninstall: no $manifest: nothing was installed from $build" >&2; exit 1; }

# The prefix is where the desktop entry went: <prefix>/share/applications/….
prefix=
while IFS= read -r file || [ -n "$file" ]; do  # the last line has no newline
  [ -n "$file" ] || continue
  case $file in */share/applications/*.desktop) prefix=${file%/share/applications/*} ;; esac
  # Files and links only: a folder is never removed, it may hold others' files.
  if [ -f "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file"
    echo "removed $file"
  fi
done < "$manifest"
[ -z "$prefix" ] || update_caches "$prefix"
