#!/usr/bin/env bash
# Installs the release program with scripts/install.sh from a build folder
# of the test run's own into a throw-away prefix, and removes it again with
# scripts/uninstall.sh. Checks that exactly the launcher's files arrive,
# under the application id, each listed in the build folder's
# install_manifest.txt; that the desktop entry is valid and starts the
# installed program; and that the removal takes every one of them and
# nothing else, and updates the launcher's and the icon theme's caches.
# Use: tests/install_check.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install: $*"; exit 1; }
files_in() { (cd "$1" && find . -type f | sed 's#^\./##' | LC_ALL=C sort); }

"$root/scripts/install.sh" "$prefix" "$build" >/dev/null

expected="bin/morvane
share/applications/com.dovra.morvane.desktop
share/icons/hicolor/128x128/apps/com.dovra.morvane.png
share/icons/hicolor/256x256/apps/com.dovra.morvane.png
share/icons/hicolor/32x32/apps/com.dovra.morvane.png
share/metainfo/com.dovra.morvane.metainfo.xml"
caches="share/applications/mimeinfo.cache
share/icons/hicolor/icon-theme.cache"
actual=$(files_in "$prefix")
wanted=$(printf '%s\n%s\n' "$expected" "$caches" | LC_ALL=C sort)
if [ "$actual" != "$wanted" ]; then
  echo "install: unexpected files"; diff <(echo "$wanted") <(echo "$actual") || true; exit 1
fi
listed=$(sed "s#^$prefix/##" "$build/install_manifest.txt" | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  echo "install: install_manifest.txt does not list exactly the installed files"
  diff <(echo "$expected") <(echo "$listed") || true; exit 1
fi
entry=$prefix/share/applications/com.dovra.morvane.desktop
desktop-file-validate "$entry"
grep -qx "Exec=$prefix/bin/morvane" "$entry" || fail "Exec does not name the installed program"
grep -qx "StartupWMClass=com.dovra.morvane" "$entry" || fail "StartupWMClass is not the application id"
for size in 32 128 256; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/com.dovra.morvane.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
if readelf -S "$prefix/bin/morvane" | grep -q "\.symtab"; then fail "the installed program is not stripped"; fi
icon_cache=$prefix/share/icons/hicolor/icon-theme.cache
grep -q -a com.dovra.morvane "$icon_cache" || fail "the icon cache does not know the icon"

# Someone else's files in the same prefix stay; the launcher's cache is made
# anew from what is left (another entry with a type it opens).
mkdir -p "$prefix/share/icons/hicolor/32x32/apps"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other %%u\nMimeType=x-scheme-handler/other;\n' \
  > "$prefix/share/applications/other.desktop"
printf 'other' > "$prefix/bin/other"
cp "$prefix/share/icons/hicolor/32x32/apps/com.dovra.morvane.png" "$prefix/share/icons/hicolor/32x32/apps/other.png"
rm "$prefix/share/applications/mimeinfo.cache"

"$root/scripts/uninstall.sh" "$build" >/dev/null

left=$(files_in "$prefix")
others="bin/other
share/applications/other.desktop
share/icons/hicolor/32x32/apps/other.png"
remaining=$(printf '%s\n%s\n' "$others" "$caches" | LC_ALL=C sort)
if [ "$left" != "$remaining" ]; then
  echo "uninstall: not exactly the installed files removed"; diff <(echo "$remaining") <(echo "$left") || true; exit 1
fi
grep -qx 'x-scheme-handler/other=other.desktop;' "$prefix/share/applications/mimeinfo.cache" \
  || fail "the launcher's cache was not made anew after the removal"
grep -q -a com.dovra.morvane "$icon_cache" && fail "the icon cache still knows the removed icon"
grep -q -a other "$icon_cache" || fail "the icon cache lost the icon that stayed"
echo "install: the launcher's files are in place and valid; the removal takes exactly them and updates the caches"
