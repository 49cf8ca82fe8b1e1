#!/usr/bin/env bash
# Installs whatever is missing on a Debian 12 machine (run as root): the
# system packages the program and its tests need, and the npm packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git curl openssl ca-certificates
  libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev libsecret-1-dev libnotify-dev
  libsodium-dev libbrotli-dev nlohmann-json3-dev libgtest-dev libgmock-dev libcpp-httplib-dev
  webkit2gtk-driver xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools libnotify-bin
  python3-dbusmock minisign imagemagick desktop-file-utils xclip libidn2-dev
  # Symbols and emoji of the interface (ⓘ, ⌨️, 🔍, 📌, 🎉) have no glyph in the base fonts.
  fonts-noto-color-emoji fonts-symbola
  libarchive-dev
  # The end-to-end tests read and press the program's own dialogs through the accessibility layer.
  at-spi2-core gir1.2-atspi-2.0 python3-gi
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The front-end tool chain (Vite 8) needs Node.js 20.19 or newer.
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 20 ]; then
  echo "setup: Node.js 20 or newer is needed for the front-end build (found $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

cd "$root"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
fi
