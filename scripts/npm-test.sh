#!/usr/bin/env bash
# `npm test`: the front end's checks alone (type check, lint, the lint's own
# rule tests, Vitest), their time limits scaled as scripts/test.sh scales
# them; scripts/test.sh runs its front-end stage through it too. npm runs it
# through scripts/with-node.sh, with its PATH (the clone's node_modules/.bin
# first). Every check runs, so one run shows every failure; it fails when any did.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/time-scale.sh
pick_test_time_scale
status=0
npm run --silent typecheck || status=1
npm run --silent lint || status=1
node --test tools/lint/*.test.js || status=1
vitest run --config frontend/vite.config.ts || status=1
exit $status
