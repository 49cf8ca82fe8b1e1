#!/usr/bin/python3
# Owns a name on the session bus and never answers a method call made to it:
# a keyring left waiting on its unlock prompt, or a Secret Service that never
# starts, look the same to a caller. Prints "owned" once the name is taken.
import sys

from gi.repository import Gio, GLib

name = sys.argv[1]
conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def drop_calls(_connection, message, incoming):
    if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
        return None
    return message


conn.add_filter(drop_calls)


def owned(*_):
    print("owned", flush=True)


def lost(*_):
    sys.exit(1)


Gio.bus_own_name_on_connection(conn, name, Gio.BusNameOwnerFlags.NONE, owned, lost)
GLib.MainLoop().run()
