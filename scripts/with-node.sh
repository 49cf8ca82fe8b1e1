#!/usr/bin/env bash
# Runs a command with the Node.js the scripts use first on PATH (that of
# scripts/node-env.sh), whatever older Node.js a new shell finds first (Debian
# 12's 18, with the npm that runs on it): `npm test` goes through it. It needs
# no Node.js itself.
# Use: scripts/with-node.sh <command> [<argument>...]
set -euo pipefail
. "$(dirname "$0")/node-env.sh"
if ! node_new_enough; then
  echo "with-node: the front end's tools need Node.js 20.19 or newer, and the first on PATH is $(node --version 2>/dev/null || echo none);" \
    "scripts/setup.sh (as root) installs one into $MORVANE_NODE_PREFIX" >&2
  exit 1
fi
exec "$@"
