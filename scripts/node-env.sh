# Sourced by the scripts: puts the Node.js they use first on PATH. Where the
# system's Node.js is older than the front end's tool chain needs (Debian 12
# ships 18), scripts/setup.sh installs one from the npm registry into a
# private prefix, MORVANE_NODE_PREFIX (default /opt/morvane-node); this puts
# that prefix's bin folder (node, npm, npx) first.
MORVANE_NODE_PREFIX=${MORVANE_NODE_PREFIX:-/opt/morvane-node}
if [ -x "$MORVANE_NODE_PREFIX/bin/node" ]; then
  # First, even where PATH names it further on: npm puts folders of its own
  # before it, and a PATH may name the system's folders first.
  case "$PATH:" in
    "$MORVANE_NODE_PREFIX/bin:"*) ;;
    *) PATH="$MORVANE_NODE_PREFIX/bin:$PATH" ;;
  esac
  export PATH
  # The registry's Node.js trusts only the authorities built into it, not the
  # machine's: behind a proxy whose authority the machine trusts (as many
  # company networks have), npm would fail where apt and curl work. Trust the
  # machine's bundle as well, unless the user chose a file of their own.
  if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
  fi
fi

# Whether a Node.js (the one named, else the `node` on PATH) can run the
# front end's tool chain (Vite 8: Node.js 20.19 or newer).
node_new_enough() {
  "${1:-node}" -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)' \
    2>/dev/null
}
