#!/usr/bin/env bash
# Runs a command inside the current (private) D-Bus session with an unlocked
# gnome-keyring and a mock notification daemon that records every Notify call.
# Use as: dbus-run-session -- e2e/session.sh <command> [args…]
set -u
: "${E2E_OUT:?E2E_OUT must be set}"
. "$(dirname "$0")/lib/time.sh"
mkdir -p "$E2E_OUT"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR_OVERRIDE:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
export GNOME_KEYRING_CONTROL=$XDG_RUNTIME_DIR/keyring
keyring_home=$(mktemp -d)

HOME=$keyring_home sh -c 'printf testpw | exec gnome-keyring-daemon --foreground --unlock --components=secrets' >"$E2E_OUT/keyring.log" 2>&1 &
keyring_pid=$!
export NOTIFY_LOG=$E2E_OUT/notifications.log
: > "$NOTIFY_LOG"
/usr/bin/python3 -m dbusmock --template notification_daemon -l "$NOTIFY_LOG" >"$E2E_OUT/dbusmock.log" 2>&1 &
notify_pid=$!

has_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
wait_until 10 eval 'has_owner org.freedesktop.secrets && has_owner org.freedesktop.Notifications' || true
has_owner org.freedesktop.secrets || echo "session: no Secret Service came up" >&2
has_owner org.freedesktop.Notifications || echo "session: no notification daemon came up" >&2

export MORVANE_KEYRING_TESTS=1
"$@"
status=$?
kill "$keyring_pid" "$notify_pid" 2>/dev/null
wait 2>/dev/null
rm -rf "$keyring_home"
exit $status
