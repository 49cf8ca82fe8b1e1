#!/usr/bin/env bash
# Installs whatever is missing on a Debian 12 machine (run as root): the
# system packages the program and its tests need, a Node.js new enough for
# the front end, and the npm packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/node-env.sh"

packages=(
  build-essential cmake ninja-build pkg-config git curl openssl ca-certificates
  libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev libsecret-1-dev libnotify-dev
  libsodium-dev libbrotli-dev nlohmann-json3-dev libgtest-dev libgmock-dev libcpp-httplib-dev
  webkit2gtk-driver xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools libnotify-bin
  python3-dbusmock minisign imagemagick desktop-file-utils xclip libidn2-dev
  # Symbols and emoji of the interface (ⓘ, ⌨️, 🔍, 📌, 🎉) have no glyph in the base fonts.
  fonts-noto-color-emoji fonts-symbola
  libarchive-dev
  # A compiler cache for the test run's builds.
  ccache
  # The end-to-end tests read and press the program's own dialogs through the accessibility layer.
  at-spi2-core gir1.2-atspi-2.0 python3-gi
)
# Without a Node.js new enough, Debian's own (18) and its npm fetch one below.
node_new_enough || command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

# Those missing, waiting for another apt run that holds the package lock.
"$root/scripts/apt-install.sh" "${packages[@]}"

# The front-end tool chain (Vite 8) needs Node.js 20.19 or newer; Debian 12's
# own is 18. A newer one comes from the npm registry into a private prefix,
# which the scripts put first on PATH (scripts/node-env.sh).
if ! node_new_enough; then
  echo "setup: Node.js $(node --version 2>/dev/null || echo none) is too old: installing Node.js 20 into $MORVANE_NODE_PREFIX"
  "$root/scripts/install-node.sh" "$MORVANE_NODE_PREFIX"
  . "$root/scripts/node-env.sh"
fi
if ! node_new_enough; then
  echo "setup: Node.js 20 or newer is needed for the front-end build (found $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

cd "$root"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
fi
# The linter has a tree of its own (tools/lint/package.json says why).
if [ ! -d tools/lint/node_modules ] || [ tools/lint/package-lock.json -nt tools/lint/node_modules/.package-lock.json ]; then
  echo "setup: npm ci (linter)"
  npm ci --prefix tools/lint --no-audit --no-fund --loglevel=error
fi
