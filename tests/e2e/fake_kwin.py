#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""A stand-in for KWin's scripting on a test's own bus.

    fake_kwin.py ADDRESS PLASMA

Owns org.kde.KWin on the bus at ADDRESS and answers /Scripting as Plasma
PLASMA (5 or 6) does: loadScript gives id 7, whose run is at /7 (5) or
/Scripting/Script7 (6). Prints a line for every call it takes ("load NAME",
"run", "unload NAME"). Reads lines "X Y FX FY FW FH" on stdin (whole numbers
are sent as int, others, such as 1e300, nan or inf, as double) and calls the
loaded script's program back as the script would, with the pointer and the
frame; answers "sent" once the call returned. A line "leftover" loads a
script as a crashed mascot leaves it; answers "left".
"""
import re
import sys
import threading

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SCRIPT_ID = 7
# What a crashed mascot left loaded.
FAKE_SCRIPT = "(left over)"


def say(line):
    print(line, flush=True)


class Script(dbus.service.Object):
    def __init__(self, bus, path, kwin):
        super().__init__(bus, path)
        self.kwin = kwin

    @dbus.service.method("org.kde.kwin.Script", in_signature="", out_signature="")
    def run(self):
        say("run")
        self.kwin.running = True


class Scripting(dbus.service.Object):
    def __init__(self, bus, plasma):
        super().__init__(bus, "/Scripting")
        self.bus, self.plasma = bus, plasma
        self.loaded, self.caller, self.script, self.running = None, None, None, False

    @dbus.service.method("org.kde.kwin.Scripting", in_signature="ss", out_signature="i")
    def loadScript(self, path, name):
        if self.loaded == name:
            return -1
        if path != FAKE_SCRIPT:
            with open(path, encoding="utf-8") as f:
                self.caller = re.search(r'var busName = "([^"]+)"', f.read()).group(1)
        if path != FAKE_SCRIPT:
            say(f"load {name}")
        self.loaded = name
        path = f"/Scripting/Script{SCRIPT_ID}" if self.plasma == 6 else f"/{SCRIPT_ID}"
        self.script = Script(self.bus, path, self)
        return SCRIPT_ID

    @dbus.service.method("org.kde.kwin.Scripting", in_signature="s", out_signature="b")
    def unloadScript(self, name):
        if self.loaded != name:
            return False
        say(f"unload {name}")
        self.loaded, self.running = None, False
        self.script.remove_from_connection()
        return True

    @dbus.service.method("org.kde.kwin.Scripting", in_signature="s", out_signature="b")
    def isScriptLoaded(self, name):
        return self.loaded == name


def main():
    address, plasma = sys.argv[1], int(sys.argv[2])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    scripting = Scripting(bus, plasma)
    bus.request_name("org.kde.KWin")
    loop = GLib.MainLoop()

    def tell(numbers):
        # Whole numbers as int, as KWin's script sends them; anything else
        # (a fraction, nan, inf) as double.
        whole = all(isinstance(n, int) for n in numbers)
        if scripting.running:
            bus.call_blocking(scripting.caller, "/org/marumi2/Pointer", "org.marumi2.Pointer",
                              "Moved", "iiiiii" if whole else "dddddd", numbers)
        say("sent")
        return False

    def leave():
        scripting.loadScript(FAKE_SCRIPT, "marumi2-pointer")
        say("left")
        return False

    def read_stdin():
        for line in sys.stdin:
            if line.strip() == "leftover":
                GLib.idle_add(leave)
                continue
            numbers = [int(v) if v.lstrip("-").isdigit() and abs(int(v)) < 2**31 else float(v)
                       for v in line.split()]
            GLib.idle_add(tell, numbers)
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_stdin, daemon=True).start()
    say("ready")
    loop.run()


if __name__ == "__main__":
    main()
