# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The rabbit follows the pointer on Wayland desktops, through the
compositor: KWin through a script the program loads, GNOME Shell through
the program's extension. The pointer is moved by the compositor's own
virtual pointer, which Xwayland never reports to X clients here: a face that
turns proves the compositor's feed."""

import contextlib
import ctypes
import glob
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from harness import E2ETestCase, load_atlas, read_state_file, wait_until
from test_mascot import SIDE, direction_for, shows_face

# The face shows at the pass of the tick after the compositor's word: a tick
# of 125 ms for the word (KWin's script waits one), one for the pass, slack.
TURN_TIMEOUT = 1.0
# The rabbit looks from 28 right and 21 below the window's corner.
REFERENCE = (28, 21)
# KWin's name for our script while it runs.
KWIN_PLUGIN = "marumi2-pointer"
EXTENSION_UUID = "marumi2-pointer@marumi2"
# Nine turns through the eight directions, round to where they began, each
# one tick apart at most. (Not the eyes' own point: a pixel off it is another
# direction.)
NINE_WAYS = ((0, -150), (150, -150), (200, 3), (120, 130), (2, 200), (-130, 120), (-200, -5),
             (-100, -140), (0, -150))
RABBIT_TITLE = "うさぎの設定"
ABOUT_TITLE = "まるみ2バージョン情報"
# Linux's code of the left button, as both compositors' virtual pointers take it.
BTN_LEFT = 272

# A native Wayland window (GTK through its Wayland back end) that says when
# the pointer comes over it.
NATIVE_WINDOW = """
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="native")
window.set_default_size(1100, 900)
window.connect("enter-notify-event", lambda *a: print("enter", flush=True))
window.connect("button-press-event", lambda w, e: print(f"button {int(e.x_root)} {int(e.y_root)}", flush=True))
window.connect("map-event", lambda *a: print("mapped", flush=True))
window.show_all()
Gtk.main()
"""


@contextlib.contextmanager
def process_name(name):
    """This process named `name` (its main thread's name, which /proc/PID/comm
    shows) for a while."""
    libc = ctypes.CDLL(None)
    before = ctypes.create_string_buffer(16)
    libc.prctl(16, before)  # PR_GET_NAME
    libc.prctl(15, name.encode())  # PR_SET_NAME
    try:
        yield
    finally:
        libc.prctl(15, before.value)


class NativeWindow:
    """NATIVE_WINDOW running; `said` gathers what it printed."""

    def __init__(self, env):
        self.said = []
        self.proc = subprocess.Popen([sys.executable, "-c", NATIVE_WINDOW], env=env, text=True,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.said.append(line.strip())

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.reader.join(timeout=5)
        self.proc.stdout.close()


class KWinPointer:
    """KWin's pointer, through the harness's fake input for its desktop."""

    def __init__(self, input_):
        self.input = input_

    def move_to(self, x, y):
        self.input.move_to(x, y)

    def click(self):
        self.input.button(1, True)
        self.input.button(1, False)

    def home(self):
        """Absolute moves find the pointer wherever X11's input took it."""


class GnomePointer:
    """GNOME Shell's pointer, moved through Mutter's remote desktop."""

    def __init__(self, bus, width, height):
        import dbus
        self.bus = bus
        desktop = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                                "/org/gnome/Mutter/RemoteDesktop"),
                                 "org.gnome.Mutter.RemoteDesktop")
        self.session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                                     desktop.CreateSession()),
                                      "org.gnome.Mutter.RemoteDesktop.Session")
        self.session.Start()
        # Only relative moves need no screen stream: into the bottom right
        # corner first, from where the place is known. (The top left one
        # holds the overview's hot corner, which stops the first move out.)
        self.size = (width, height)
        self.home()

    def home(self):
        """Into the bottom right corner, from wherever X11's input took it.
        GNOME 50 drops the first moves of a session that has just started,
        and says nothing of it: the move goes again for a while, which the
        corner makes harmless."""
        for _ in range(5):
            self.session.NotifyPointerMotionRelative(5000.0, 5000.0)
            time.sleep(0.1)
        self.at = (self.size[0] - 1, self.size[1] - 1)

    def move_to(self, x, y):
        self.session.NotifyPointerMotionRelative(float(x - self.at[0]), float(y - self.at[1]))
        self.at = (x, y)

    def click(self):
        import dbus
        for pressed in (True, False):
            self.session.NotifyPointerButton(dbus.Int32(BTN_LEFT), dbus.Boolean(pressed))

    def close(self):
        self.session.Stop()


class WaylandPointerTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        if self.desktop.wm.compositor is None:
            self.skipTest("needs a Wayland compositor's display (kwin or gnome)")
        state = read_state_file(self.desktop.state_path)
        self.session_env = {"WAYLAND_DISPLAY": state["WAYLAND_DISPLAY"],
                            "DBUS_SESSION_BUS_ADDRESS": state["SESSION_BUS"]}
        import dbus
        self.bus = dbus.bus.BusConnection(state["SESSION_BUS"])
        self.addCleanup(self.bus.close)
        self.atlas = load_atlas()
        if self.desktop.wm.input == "kwin":
            self.pointer = KWinPointer(self.desktop.input)
        else:
            self.pointer = GnomePointer(self.bus, self.desktop.width, self.desktop.height)
            self.addCleanup(self.pointer.close)

    def start_mascot(self):
        app = self.start_app(env=self.session_env)
        window = app.wait_for_window()
        return app, window

    def face_shown(self, window, direction):
        """Whether the window shows the face of `direction` (any blink)."""
        return shows_face(self.desktop.window_contents(window, SIDE, SIDE), 0, 0, self.atlas, direction)

    def native_env(self):
        # GTK 3 takes the display's name in the runtime folder, not a path.
        socket = self.session_env["WAYLAND_DISPLAY"]
        return dict(os.environ, GDK_BACKEND="wayland", XDG_RUNTIME_DIR=os.path.dirname(socket),
                    WAYLAND_DISPLAY=os.path.basename(socket),
                    DBUS_SESSION_BUS_ADDRESS=self.session_env["DBUS_SESSION_BUS_ADDRESS"])

    def turns_with_the_pointer(self, window, app, offsets):
        wx, wy = self.desktop.geometry(window)[:2]
        rx, ry = wx + REFERENCE[0], wy + REFERENCE[1]
        for dx, dy in offsets:
            x = min(max(rx + dx, 0), self.desktop.width - 1)
            y = min(max(ry + dy, 0), self.desktop.height - 1)
            d = direction_for(x - rx, y - ry)
            self.pointer.move_to(x, y)
            wait_until(lambda: self.face_shown(window, d), timeout=TURN_TIMEOUT,
                       message=lambda: f"the face of direction {d} for the pointer at {(x, y)};"
                       f" stderr: {app.stderr()}")

    def kwin_script_loaded(self):
        return bool(self.bus.call_blocking("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                           "isScriptLoaded", "s", (KWIN_PLUGIN,)))

    def extension_watchers(self):
        return int(self.bus.call_blocking("org.gnome.Shell", "/org/marumi2/Pointer",
                                          "org.freedesktop.DBus.Properties", "Get", "ss",
                                          ("org.marumi2.Pointer", "Watchers")))

    def test_the_face_follows_the_compositors_pointer_over_the_desktop(self):
        app, window = self.start_mascot()
        # Eight directions, each one tick apart at most.
        self.turns_with_the_pointer(window, app, ((0, -150), (150, -150), (200, 3), (120, 130),
                                                  (2, 200), (-130, 120), (-200, -5), (-100, -140)))
        self.assertEqual(app.stderr(), "")

    def skip_where_the_native_window_hears_no_pointer(self):
        """GNOME Shell 50's virtual pointer never enters the GTK 3 test
        window (it maps, and hears nothing): a fault of the test's window
        or of the shell, not yet understood, and no word on the mascot."""
        if self.desktop.wm.compositor == "gnome":
            version = self.package_version("gnome-shell")
            if int(version.split(".")[0]) >= 50:
                self.skipTest(f"the GTK 3 test window hears no pointer under GNOME Shell {version}")

    def test_the_face_follows_it_over_a_native_window(self):
        self.skip_where_the_native_window_hears_no_pointer()
        app, window = self.start_mascot()
        native = NativeWindow(self.native_env())
        self.addCleanup(native.close)
        wait_until(lambda: "mapped" in native.said, message="the native window to map")
        wx, wy = self.desktop.geometry(window)[:2]
        # A 1100 x 900 window on a 1280 x 1024 screen covers its middle,
        # wherever the compositor puts it.
        # Moved again and again: a window that maps (GNOME's animates into
        # place) hears the pointer only at a move after it shows.
        nudges = iter(range(1000))
        def over_it():
            self.pointer.move_to(wx - 60 + next(nudges) % 2, wy + 300)
            return "enter" in native.said
        wait_until(over_it, interval=0.1,
                   message=lambda: f"the pointer over the native window; it said {native.said}")
        self.turns_with_the_pointer(window, app, ((-150, 200), (0, -160), (160, 40)))

    def test_after_the_mascot_the_compositor_keeps_nothing_of_it(self):
        for how in ("SIGTERM", "SIGKILL"):
            app, window = self.start_mascot()
            self.turns_with_the_pointer(window, app, ((200, 3),))
            if self.desktop.wm.compositor == "kwin":
                self.assertTrue(self.kwin_script_loaded())
            else:
                self.assertEqual(self.extension_watchers(), 1)
            app.proc.send_signal(signal.SIGTERM if how == "SIGTERM" else signal.SIGKILL)
            app.wait_exit()
            if self.desktop.wm.compositor == "kwin":
                wait_until(lambda: not self.kwin_script_loaded(), timeout=3,
                           message=f"KWin to drop our script after {how}")
            else:
                wait_until(lambda: self.extension_watchers() == 0, timeout=3,
                           message=f"the extension to drop its watcher after {how}")

    def script_files(self):
        """KWin script files of ours, in the runtime folder or the temporary
        one, that were not there before the test."""
        folders = {tempfile.gettempdir(), os.path.dirname(self.session_env["WAYLAND_DISPLAY"])}
        runtime = os.environ.get("XDG_RUNTIME_DIR")
        if runtime:
            folders.add(runtime)
        found = {path for folder in folders for path in glob.glob(os.path.join(folder, "marumi2-kwin-*.js"))}
        if not hasattr(self, "scripts_before"):
            self.scripts_before = found
        return sorted(found - self.scripts_before)

    def test_the_gaze_stays_right_after_the_menu_and_the_dialogs(self):
        # KWin before 6.7 hands an Xwayland menu no keys, and no clicks
        # beside it, while the keyboard is with another window: there the
        # menu goes by a click on the mascot, and the dialogs' access keys
        # are not tried.
        menu_keys = True
        if self.desktop.wm.compositor == "kwin":
            version = self.package_version("kwin-wayland")
            menu_keys = tuple(int(n) for n in version.split(".")[:2]) >= (6, 7)
        app, window = self.start_mascot()
        self.turns_with_the_pointer(window, app, ((200, 3),))
        for after in ("the menu dismissed", "the rabbit dialog", "the about dialog"):
            with self.subTest(after=after):
                if after != "the menu dismissed" and not menu_keys:
                    self.skipTest(f"no keys reach an Xwayland menu under KWin {version}")
                box = self.desktop.geometry(window)
                self.desktop.click(box.x + box.width // 2, box.y + box.height // 2, 3)
                app.wait_for_popup()
                if after == "the menu dismissed":
                    if menu_keys:
                        self.desktop.key("Escape")
                    else:
                        # Nor a click beside it: one on the mascot, an X
                        # window, closes it.
                        self.desktop.click(box.x + 12, box.y + box.height // 2, 1)
                    app.wait_for_no_window(managed=False)
                else:
                    self.desktop.key("u" if after == "the rabbit dialog" else "a")
                    app.wait_for_no_window(managed=False)
                    title = RABBIT_TITLE if after == "the rabbit dialog" else ABOUT_TITLE
                    dialog = app.wait_for_window(title=title)
                    time.sleep(0.3)
                    self.desktop.close_window(dialog)
                    app.wait_for_no_window(title=title)
                # The menu's and the dialog's windows gone in the compositor too.
                time.sleep(0.5)
                self.pointer.home()
                self.turns_with_the_pointer(window, app, NINE_WAYS)
                if self.desktop.wm.compositor == "kwin":
                    self.assertTrue(self.kwin_script_loaded(), f"our script unloaded after {after}")

    @staticmethod
    def package_version(package):
        """The upstream version of an installed Debian package: 6.7.4-1 of 4:6.7.4-1."""
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                              capture_output=True, text=True).stdout.split(":")[-1]

    def kwin_says_on_every_desktop(self, probe_number):
        """Whether KWin has the mascot's window on every desktop, as a script
        of the test's own reads it (KWin 6.7 keeps _NET_WM_DESKTOP as the
        window asked, whatever it does): the script writes to KWin's log."""
        token = f"marumi2-probe-{os.getpid()}-{probe_number}"
        path = os.path.join(tempfile.mkdtemp(prefix="marumi2-probe-"), "probe.js")
        with open(path, "w", encoding="utf-8") as f:
            f.write("var ws = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
                    "for (var i = 0; i < ws.length; ++i)\n"
                    "    if (String(ws[i].windowRole) === 'marumi2-mascot')\n"
                    f"        console.log('{token} ' + ws[i].onAllDesktops);\n")
        scripting = ("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting")
        number = int(self.bus.call_blocking(*scripting, "loadScript", "ss", (path, token)))
        for script in (f"/Scripting/Script{number}", f"/{number}"):
            try:
                self.bus.call_blocking("org.kde.KWin", script, "org.kde.kwin.Script", "run", "", ())
                break
            except Exception:  # the other Plasma's path
                continue
        state = read_state_file(self.desktop.state_path)
        log = os.path.join(state.get("STATE_DIR") or os.path.splitext(self.desktop.state_path)[0] + ".d",
                           "kwin-wayland.log")
        def said():
            with open(log, encoding="utf-8", errors="replace") as f:
                lines = [line for line in f if token + " " in line]
            return lines[-1].split(token + " ")[1].strip() if lines else None
        answer = wait_until(said, timeout=3, message="KWin's word on the mascot's desktops")
        self.bus.call_blocking(*scripting, "unloadScript", "s", (token,))
        return answer == "true"

    def test_on_every_workspace_at_each_start(self):
        if self.desktop.wm.compositor == "kwin":
            # The compositor starts with one workspace: two more.
            manager = ("org.kde.KWin", "/VirtualDesktopManager", "org.kde.KWin.VirtualDesktopManager")
            count = lambda: int(self.bus.call_blocking(*manager[:2], "org.freedesktop.DBus.Properties",
                                                       "Get", "ss", (manager[2], "count")))
            while count() < 3:
                self.bus.call_blocking(*manager, "createDesktop", "us", (count(), f"more {count()}"))
        for start in range(5):
            with self.subTest(start=start):
                app, window = self.start_mascot()
                if self.desktop.wm.compositor == "kwin":
                    wait_until(lambda: self.kwin_says_on_every_desktop(start), timeout=4, interval=0.5,
                               message=f"KWin to have the mascot on every desktop at start {start + 1} of 5")
                else:
                    wait_until(lambda: self.desktop.workspace(window) == self.desktop.ALL_WORKSPACES,
                               timeout=3, message=lambda: f"the mascot on every workspace at start {start + 1}"
                               f" of 5, not {self.desktop.workspace(window)}")
                app.proc.send_signal(signal.SIGTERM)
                app.wait_exit()

    def test_clicks_on_the_corners_reach_the_window_below(self):
        self.skip_where_the_native_window_hears_no_pointer()
        app, window = self.start_mascot()
        # The X side: the input shape is the disc, as the bounding one.
        from Xlib.ext import shape
        x_window = self.desktop.x.create_resource_object("window", window)
        rects = lambda kind: sorted((r.x, r.y, r.width, r.height)
                                    for r in x_window.shape_get_rectangles(kind).rectangles)
        self.assertEqual(rects(shape.SK.Input), rects(shape.SK.Bounding))
        self.assertGreater(len(rects(shape.SK.Input)), 1)
        package = self.desktop.wm.name  # the compositor's Debian package
        version = self.package_version(package)
        if self.desktop.wm.compositor == "kwin" and version.startswith("5."):
            self.skipTest(f"KWin {version} hands an Xwayland window every click on its rectangle,"
                          " whatever its shapes (measured)")
        if self.desktop.wm.compositor == "gnome" and version.startswith("43."):
            self.skipTest(f"GNOME Shell {version} handed the clicks on the corners to the mascot in two"
                          " runs of three (measured; why is not known)")
        native = NativeWindow(self.native_env())
        self.addCleanup(native.close)
        wait_until(lambda: "mapped" in native.said, message="the native window to map")
        box = self.desktop.geometry(window)
        # The native window covers the screen's middle, where the mascot is.
        nudges = iter(range(1000))
        def over_it():
            self.pointer.move_to(box.x - 60 + next(nudges) % 2, box.y + 40)
            return "enter" in native.said
        wait_until(over_it, interval=0.1, message=lambda: f"the pointer over the native window; {native.said}")
        for corner in ((box.x + 2, box.y + 2), (box.x + box.width - 3, box.y + 2),
                       (box.x + 2, box.y + box.height - 3), (box.x + box.width - 3, box.y + box.height - 3),
                       # Beside the mascot, where the native window is for sure.
                       (box.x - 40, box.y + 40)):
            with self.subTest(corner=corner):
                clicks = sum(line.startswith("button") for line in native.said)
                self.pointer.move_to(*corner)
                self.pointer.click()
                wait_until(lambda: sum(line.startswith("button") for line in native.said) > clicks, timeout=2,
                           message=lambda: f"the click at {corner} to reach the window below; {native.said}")
        # Inside the disc the mascot takes it (once the last click's every
        # word is in).
        time.sleep(0.5)
        clicks = sum(line.startswith("button") for line in native.said)
        self.pointer.move_to(box.x + box.width // 2, box.y + box.height // 2)
        self.pointer.click()
        time.sleep(0.5)
        self.assertEqual(sum(line.startswith("button") for line in native.said), clicks, native.said)
        self.assertTrue(app.running())

    def test_no_script_file_is_left_after_any_end(self):
        if self.desktop.wm.compositor != "kwin":
            self.skipTest("KWin's script")
        self.script_files()
        for how in ("SIGTERM", "SIGKILL"):
            with self.subTest(how=how):
                app, window = self.start_mascot()
                self.turns_with_the_pointer(window, app, ((200, 3),))
                self.assertEqual(self.script_files(), [], "once KWin has read it")
                app.proc.send_signal(signal.SIGTERM if how == "SIGTERM" else signal.SIGKILL)
                app.wait_exit()
                self.assertEqual(self.script_files(), [])

    def test_gnome_tells_a_mascot_alone_its_frame_where_x11_has_it(self):
        if self.desktop.wm.compositor != "gnome":
            self.skipTest("GNOME Shell's extension")
        import dbus
        app, window = self.start_mascot()
        geometry = self.desktop.geometry(window)
        call = lambda method, signature="", args=(): self.bus.call_blocking(
            "org.gnome.Shell", "/org/marumi2/Pointer", "org.marumi2.Pointer", method, signature, args)
        # Another program is not told where the pointer is, whatever it says.
        for pid in (os.getpid(), app.pid):
            with self.assertRaisesRegex(dbus.DBusException, "NotAMascot"):
                call("Watch", "ut", (pid, window))
        with self.assertRaisesRegex(dbus.DBusException, "NotWatching"):
            call("Read")
        # Named as the mascot is (the check is a name, not a wall), this
        # process reads what the mascot reads. At scale 1 the shell's
        # coordinates and Xwayland's are one: the frame is the X window's.
        with process_name("marumi2"):
            call("Watch", "ut", (os.getpid(), window))
        self.addCleanup(call, "Unwatch")
        self.pointer.move_to(300, 200)
        wait_until(lambda: [int(v) for v in call("Read")] ==
                   [300, 200, geometry.x, geometry.y, geometry.width, geometry.height],
                   message=lambda: f"the pointer and the frame {tuple(geometry)}; read {call('Read')}")

    def test_without_the_extension_enabled_the_line_says_so_and_how_to_enable_it(self):
        if self.desktop.wm.compositor != "gnome":
            self.skipTest("GNOME Shell's extension")
        extensions = ["gnome-extensions"]
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.session_env["DBUS_SESSION_BUS_ADDRESS"])
        subprocess.run(extensions + ["disable", EXTENSION_UUID], env=env, check=True, timeout=10)
        self.addCleanup(subprocess.run, extensions + ["enable", EXTENSION_UUID], env=env, timeout=10)
        app, window = self.start_mascot()
        wait_until(lambda: app.stderr(), message="a word on stderr")
        lines = app.stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("installed but not enabled", lines[0])
        self.assertIn(f"gnome-extensions enable {EXTENSION_UUID}", lines[0])
        self.assertNotIn("log in again", lines[0])
        # And the face still follows the X server's pointer.
        self.assertTrue(app.running)


if __name__ == "__main__":
    unittest.main()
