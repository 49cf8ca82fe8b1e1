#!/usr/bin/env bash
# Installs a built program into a throw-away prefix and checks that exactly
# the launcher's files arrive, under the application id, and that the desktop
# entry is valid and starts the installed program.
# Use: tests/install_check.sh <build dir>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null

expected="bin/morvane
share/applications/com.dovra.morvane.desktop
share/icons/hicolor/128x128/apps/com.dovra.morvane.png
share/icons/hicolor/256x256/apps/com.dovra.morvane.png
share/icons/hicolor/32x32/apps/com.dovra.morvane.png
share/metainfo/com.dovra.morvane.metainfo.xml"
actual=$(cd "$prefix" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "install: unexpected files"; diff <(echo "$expected") <(echo "$actual") || true; exit 1
fi
entry=$prefix/share/applications/com.dovra.morvane.desktop
desktop-file-validate "$entry"
grep -qx "Exec=$prefix/bin/morvane" "$entry" || { echo "install: Exec does not name the installed program"; exit 1; }
grep -qx "StartupWMClass=com.dovra.morvane" "$entry" || { echo "install: StartupWMClass is not the application id"; exit 1; }
for size in 32 128 256; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/com.dovra.morvane.png")
  [ "$got" = "${size}x${size}" ] || { echo "install: the ${size}x${size} icon is $got"; exit 1; }
done
if readelf -S "$prefix/bin/morvane" | grep -q "\.symtab"; then echo "install: the installed program is not stripped"; exit 1; fi
echo "install: the launcher's files are in place and valid"
