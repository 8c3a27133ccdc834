#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""A stand-in for the desktop's notification service on a test's own bus.

    fake_notifications.py ADDRESS [stall]

Owns org.freedesktop.Notifications on the bus at ADDRESS, prints "ready",
then a line "SUMMARY|BODY" for every Notify it takes. With "stall" it
never answers one, as a hung service would not.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, stall):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.stall = stall

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout, reply, error):
        print(f"{summary}|{body}", flush=True)
        if not self.stall:
            reply(1)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName(NAME, bus)
    service = Notifications(bus, len(sys.argv) > 2 and sys.argv[2] == "stall")
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()
