#!/usr/bin/env bash
# The set-up's two traps for a newcomer, with stand-ins on PATH (nothing of
# the machine's is touched): `npm test` from a new shell whose first Node.js
# is too old (Debian 12's 18) runs with the Node.js of the set-up's prefix
# (scripts/with-node.sh), its time limits scaled as scripts/test.sh scales
# them, as are those of the end-to-end run's own command; and the set-up's apt-get waits for another apt run
# that holds the package lock, gives up with a clear message when that takes
# too long, and does not wait on other failures (scripts/apt-install.sh).
# Use: tests/setup_check.sh (with a Node.js 20.19 or newer first on PATH)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/e2e/lib/time.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "setup check: $*"; exit 1; }
new_node=$(command -v node)

# Debian 12's Node.js as Vitest meets it, and the set-up's prefix.
mkdir -p "$tmp/old" "$tmp/prefix/bin"
cat > "$tmp/old/node" <<'FAKE'
#!/bin/sh
[ "$1" = --version ] && { echo v18.19.0; exit 0; }
echo "SyntaxError: The requested module 'node:util' does not provide an export named 'styleText'" >&2
exit 1
FAKE
chmod +x "$tmp/old/node"
ln -s "$new_node" "$tmp/prefix/bin/node"
which_node="command -v node; node --version"
want="$tmp/prefix/bin/node
$("$new_node" --version)"
# The old one first on PATH, and also where PATH names the prefix after it.
for path in "$tmp/old:$PATH" "$tmp/old:$tmp/prefix/bin:$PATH"; do
  got=$(PATH=$path MORVANE_NODE_PREFIX=$tmp/prefix "$root/scripts/with-node.sh" sh -c "$which_node") ||
    fail "with-node failed with PATH=$path"
  [ "$got" = "$want" ] || fail "with-node ran with $got, not the prefix's $want"
done
# No prefix (the set-up not run): refused with what to do, the command not run.
if PATH=$tmp/old:$PATH MORVANE_NODE_PREFIX=$tmp/none "$root/scripts/with-node.sh" touch "$tmp/ran" 2> "$tmp/err"; then
  fail "with-node ran a command with Node.js 18"
fi
[ ! -e "$tmp/ran" ] || fail "with-node ran a command with Node.js 18"
grep -q 'v18.19.0.*scripts/setup.sh' "$tmp/err" || fail "with-node's refusal: $(cat "$tmp/err")"
# `npm test` goes through it.
test_script=$(cd "$root" && node -p 'require("./package.json").scripts.test')
case $test_script in
  "bash scripts/with-node.sh "*) ;;
  *) fail "npm test does not run through scripts/with-node.sh: $test_script" ;;
esac

# `npm test` scales its time limits as scripts/test.sh does: as set, else
# picked from the CPUs it may use and how busy they are (scripts/time-scale.sh,
# measured for real here). Its four steps are stand-ins that log the
# TEST_TIME_SCALE each one gets.
mkdir -p "$tmp/steps/bin"
for step in npm vitest; do
  printf '#!/bin/sh\necho "%s $* ${TEST_TIME_SCALE-unset}" >> "$STEPS_LOG"\n' "$step" > "$tmp/steps/bin/$step"
done
printf '#!/bin/sh\n[ "$1" = --test ] || exec "%s" "$@"\necho "node --test ${TEST_TIME_SCALE-unset}" >> "$STEPS_LOG"\n' \
  "$new_node" > "$tmp/steps/bin/node"
chmod +x "$tmp/steps/bin/"*
# Runs `npm test`'s command as npm would, under the command given before it;
# checks that every step ran with the scale it printed, and sets `scale`.
npm_test() {
  rm -f "$tmp/steps/log"
  (cd "$root" && PATH=$tmp/steps/bin:$PATH MORVANE_NODE_PREFIX=$tmp/steps STEPS_LOG=$tmp/steps/log "$@" sh -c "$test_script") \
    > "$tmp/out" 2>&1 || fail "npm test failed: $(cat "$tmp/out")"
  scale=$(sed -n 's/^== TEST_TIME_SCALE=\([^ ]*\) (.*)$/\1/p' "$tmp/out")
  local ran
  ran=$(cat "$tmp/steps/log" 2>/dev/null || true)
  [ "$ran" = "npm run --silent typecheck $scale
npm run --silent lint $scale
node --test $scale
vitest run --config frontend/vite.config.ts $scale" ] ||
    fail "npm test printed \"$(grep '^== TEST_TIME_SCALE' "$tmp/out" || true)\" and ran (step, TEST_TIME_SCALE): ${ran:-nothing}"
}
# One CPU (the first this run may use), kept busy by another loop: four times
# as long for the one CPU, and longer again for the half of it left (the
# share measured on a free CPU would give 4).
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
# Runs the command given while the loop keeps that CPU busy.
with_busy_cpu() {
  taskset -c "$cpu" timeout "$(scaled 60)" sh -c 'while :; do :; done' &
  loop=$!
  trap 'kill "$loop"; rm -rf "$tmp"' EXIT
  "$@"
  kill "$loop"
  wait "$loop" || true
  trap 'rm -rf "$tmp"' EXIT
}
# The scale printed in $tmp/out when it was picked for that one CPU, if at least 5.
picked_for_busy_cpu() {
  local s
  s=$(sed -n 's/^== TEST_TIME_SCALE=\([0-9]*\) (picked for 1 CPUs, of which busy loops got [0-9]* %)$/\1/p' "$tmp/out")
  [ -n "$s" ] && [ "$s" -ge 5 ] && echo "$s"
}
with_busy_cpu npm_test env -u TEST_TIME_SCALE taskset -c "$cpu"
[ "$(picked_for_busy_cpu)" = "$scale" ] || fail "npm test on one busy CPU: $(cat "$tmp/out")"
# Set: taken as it is.
npm_test env TEST_TIME_SCALE=2.5
grep -qx '== TEST_TIME_SCALE=2.5 (as set)' "$tmp/out" || fail "npm test with TEST_TIME_SCALE=2.5: $(cat "$tmp/out")"

# So does the end-to-end run's own command (e2e/run.sh, as the README offers
# it for one file): its copy beside the real scripts, with a stand-in for the
# fakes' harness that logs the scale and the file limit it was given.
mkdir -p "$tmp/e2e/e2e/lib" "$tmp/e2e/scripts"
cp "$root/e2e/run.sh" "$tmp/e2e/e2e/"
cp "$root/e2e/lib/time.sh" "$tmp/e2e/e2e/lib/"
cp "$root/scripts/time-scale.sh" "$tmp/e2e/scripts/"
printf '#!/bin/sh\necho "harness ${TEST_TIME_SCALE-unset} $*"\n' > "$tmp/e2e/e2e/with-fakes.sh"
chmod +x "$tmp/e2e/e2e/with-fakes.sh"
e2e_run() { "$@" bash "$tmp/e2e/e2e/run.sh" x.test.mjs > "$tmp/out" 2>&1 || fail "e2e/run.sh failed: $(cat "$tmp/out")"; }
with_busy_cpu e2e_run env -u TEST_TIME_SCALE taskset -c "$cpu"
scale=$(picked_for_busy_cpu) &&
  grep -qx "harness $scale node --test --test-concurrency=1 --test-timeout=$((480000 * scale)) x.test.mjs" "$tmp/out" ||
  fail "e2e/run.sh on one busy CPU: $(cat "$tmp/out")"
e2e_run env TEST_TIME_SCALE=3
[ "$(cat "$tmp/out")" = "harness 3 node --test --test-concurrency=1 --test-timeout=1440000 x.test.mjs" ] ||
  fail "e2e/run.sh with TEST_TIME_SCALE=3: $(cat "$tmp/out")"

# apt-get refused for a lock while the file "held" exists (as apt 2.6 says
# it, in the C locale), or for something else while "broken" does; each run
# is counted, and each that got through logged.
mkdir -p "$tmp/apt"
cat > "$tmp/apt/apt-get" <<'FAKE'
#!/bin/sh
echo "$*" >> "$FAKE_APT/tried"
if [ -e "$FAKE_APT/held" ]; then
  [ "$LC_ALL" = C ] || { echo "E: kilit alınamadı" >&2; exit 100; }
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
[ -e "$FAKE_APT/broken" ] && { echo "E: Unable to locate package hello" >&2; exit 100; }
echo "$*" >> "$FAKE_APT/done"
FAKE
printf '#!/bin/sh\nexit 1\n' > "$tmp/apt/dpkg-query"
chmod +x "$tmp/apt/apt-get" "$tmp/apt/dpkg-query"
export FAKE_APT=$tmp/apt
apt_install() {
  PATH=$tmp/apt:$PATH MORVANE_APT_WAIT=$1 LC_ALL=tr_TR.UTF-8 timeout "$(scaled 60)" "$root/scripts/apt-install.sh" hello \
    > "$tmp/out" 2> "$tmp/err"
}
installed="update -qq
install -y -qq --no-install-recommends hello"

# Held for a few seconds: waits, says so, then installs.
touch "$tmp/apt/held"
(sleep 3; rm -f "$tmp/apt/held") &
apt_install "$(scaled 60)" || fail "apt-install failed on a lock held for 3 s: $(cat "$tmp/out" "$tmp/err")"
wait
grep -q 'another apt run holds the package lock.*process 4242 (unattended-upgr).*waiting' "$tmp/out" ||
  fail "apt-install did not say it waits: $(cat "$tmp/out")"
[ "$(cat "$tmp/apt/done")" = "$installed" ] || fail "apt-install ran: $(cat "$tmp/apt/done")"

# Held for longer than the wait: gives up, naming the holder.
rm -f "$tmp/apt/done" "$tmp/apt/tried"
touch "$tmp/apt/held"
rc=0
apt_install 2 || rc=$?
[ $rc != 0 ] || fail "apt-install succeeded on a lock never released"
[ $rc != 124 ] || fail "apt-install did not give up"
grep -q 'gave up after waiting 2 s' "$tmp/err" && grep -q 'held by process 4242 (unattended-upgr)' "$tmp/err" ||
  fail "apt-install's message on giving up: $(cat "$tmp/err")"
[ ! -e "$tmp/apt/done" ] || fail "apt-install ran: $(cat "$tmp/apt/done")"
rm -f "$tmp/apt/held"

# Any other failure: shown at once, not waited on.
rm -f "$tmp/apt/tried"
touch "$tmp/apt/broken"
if apt_install 60; then fail "apt-install succeeded on a failing apt-get"; fi
grep -q 'Unable to locate package hello' "$tmp/err" || fail "apt-install hid apt-get's error: $(cat "$tmp/err")"
[ "$(wc -l < "$tmp/apt/tried")" = 1 ] && ! grep -q waiting "$tmp/out" || fail "apt-install waited on a failure that is no lock"
echo "setup check: passed"
