#!/usr/bin/env bash
# `npm test`: the front end's checks alone (type check, lint, the lint's own
# rule tests, Vitest), their time limits scaled as scripts/test.sh scales
# them. npm runs it through scripts/with-node.sh, with its PATH (the clone's
# node_modules/.bin first).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/time-scale.sh
pick_test_time_scale
npm run --silent typecheck
npm run --silent lint
node --test tools/lint/*.test.js
vitest run --config frontend/vite.config.ts
