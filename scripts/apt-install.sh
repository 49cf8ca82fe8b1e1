#!/usr/bin/env bash
# Installs those of the Debian packages named that are not installed yet (as
# root; scripts/setup.sh calls it). Another apt run may hold apt's or dpkg's
# lock: on a freshly booted machine the daily upgrade often does. Each apt-get
# refused for a lock is tried again every few seconds, for at most
# MORVANE_APT_WAIT seconds in all (default 900), and a clear message says so
# when that runs out. apt-get's own DPkg::Lock::Timeout is not enough: apt 2.6
# waits with it for dpkg's locks only, and `apt-get update` (the lists' lock)
# and downloads (the archives' lock) fail at once.
# Use: scripts/apt-install.sh <package>...
set -euo pipefail
wait_for=${MORVANE_APT_WAIT:-900}
case $wait_for in
  '' | *[!0-9]*) echo "setup: MORVANE_APT_WAIT is a number of seconds, not '$wait_for'" >&2; exit 1 ;;
esac

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive

until=$((SECONDS + 10#$wait_for))
told=
# apt-get with its output dropped and its errors shown; in the C locale, so
# that a lock's refusal reads the same in every language.
apt_get() {
  local err lock left
  while :; do
    if err=$(LC_ALL=C apt-get "$@" 2>&1 >/dev/null); then
      [ -z "$err" ] || printf '%s\n' "$err" >&2
      return 0
    fi
    if ! lock=$(grep -m1 'Could not get lock' <<<"$err"); then
      printf '%s\n' "$err" >&2
      return 1
    fi
    left=$((until - SECONDS))
    if [ $left -le 0 ]; then
      echo "setup: gave up after waiting $wait_for s for another apt run to end; it still holds the package lock:" >&2
      echo "  ${lock#E: }" >&2
      echo "setup: run the set-up again once it has ended (MORVANE_APT_WAIT=<seconds> waits longer)" >&2
      return 1
    fi
    if [ -z "$told" ]; then
      echo "setup: another apt run holds the package lock (${lock#E: }); waiting for it to end, at most $wait_for s"
      told=1
    fi
    sleep $((left < 5 ? left : 5))
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
