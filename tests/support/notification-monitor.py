#!/usr/bin/python3
"""Prints every Notify call on the session bus as one JSON line (app, summary, body, expire,
actions, hints), for tests that check what a program announced through the notification server."""
import json
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    rule = "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"
    bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").BecomeMonitor(
        [rule], dbus.UInt32(0), dbus_interface="org.freedesktop.DBus.Monitoring")

    def on_message(_bus, message):
        if message.get_member() != "Notify":
            return
        args = message.get_args_list()
        if len(args) < 8:
            return
        hints = {str(k): str(v) for k, v in args[6].items()}
        print(json.dumps({"app": str(args[0]), "summary": str(args[3]), "body": str(args[4]),
                          "actions": [str(a) for a in args[5]], "hints": hints, "expire": int(args[7])}),
              flush=True)

    bus.add_message_filter(on_message)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
