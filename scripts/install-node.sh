#!/usr/bin/env bash
# Installs Node.js 20 (20.19 or newer, as the front end's tool chain needs)
# and npm 10 from the npm registry into a prefix of their own (bin/node,
# bin/npm, bin/npx), with whatever npm the machine has: on Debian 12, whose
# own Node.js is 18, Debian's npm. scripts/setup.sh calls it; the scripts
# find the prefix through scripts/node-env.sh.
# Use: scripts/install-node.sh <prefix>
set -euo pipefail
prefix=${1:?use: install-node.sh <prefix>}
prefix=${prefix%/}
case $(uname -m) in
  x86_64) arch=x64 ;;
  aarch64) arch=arm64 ;;
  armv7l) arch=armv7l ;;
  ppc64le) arch=ppc64le ;;
  s390x) arch=s390x ;;
  *) echo "install-node: the npm registry has no Node.js for $(uname -m)" >&2; exit 1 ;;
esac
command -v npm >/dev/null 2>&1 || { echo "install-node: npm is needed to fetch Node.js" >&2; exit 1; }
mkdir -p "$(dirname "$prefix")"
# Into a fresh folder beside the prefix first: a failed download never
# replaces a working Node.js.
stage=$(mktemp -d "$prefix.new.XXXXXX")
trap 'rm -rf "$stage"' EXIT
npm install --global --prefix "$stage" --no-audit --no-fund --loglevel=error "node-linux-$arch@^20.19" "npm@^10"
. "$(dirname "$0")/node-env.sh"
node_new_enough "$stage/bin/node" || { echo "install-node: the Node.js fetched is $("$stage/bin/node" --version)" >&2; exit 1; }
chmod 755 "$stage"
rm -rf "$prefix"
mv "$stage" "$prefix"
trap - EXIT
echo "install-node: Node.js $("$prefix/bin/node" --version) and npm $(PATH="$prefix/bin:$PATH" npm --version) in $prefix"
