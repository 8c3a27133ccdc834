# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""Drives the real marumi2 binary on the test display and looks at the result.

Tests import this module and derive from `E2ETestCase`. CTest runs them with
the environment set by tests/e2e/CMakeLists.txt:

    MARUMI_E2E_STATE  state file of the display fixture (display_fixture.py)
    MARUMI2_BIN       the program under test
    MARUMI2_ATLAS     assets/atlas.bmp
    MARUMI_E2E_ARTIFACTS  folder for pictures saved when a comparison fails

X properties, geometry, shapes, pointer input and the RECORD extension go
through python-xlib, pictures through Pillow (Debian's python3-xlib and
python3-pil); keys go through xdotool, which knows the keyboard map. Where
the desktop takes no XTEST input (KWin's Wayland session), the mouse and keys
go through the compositor's own fake input instead (WindowManager.input).
"""

import contextlib
import glob
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from collections import namedtuple

import PIL.Image
from Xlib import X, XK, Xatom, error as xerror, display as xdisplay
from Xlib.ext import record, shape, xtest
from Xlib.protocol import event as xevent, rq

APP_CLASS = "marumi2"
LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
DEFAULT_TIMEOUT = 10.0


class HarnessError(Exception):
    """The test environment is not usable (no fixture, a tool failed)."""


# --- waiting ---------------------------------------------------------------

def wait_until(condition, timeout=DEFAULT_TIMEOUT, interval=0.05, message=None):
    """Calls `condition` until it returns a true value and returns that value.
    After `timeout` seconds fails the test with `message` (a text or a
    function giving one) and the last value seen."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            what = message() if callable(message) else message
            what = what or getattr(condition, "__name__", "condition")
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}"
                                 f" (last value: {value!r})")
        time.sleep(interval)


# --- the display fixture ---------------------------------------------------

def read_state_file(path):
    state = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                state[key] = value
    return state


def _process_start_time(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    return int(stat[stat.rindex(b")") + 2:].split()[19])


Rect = namedtuple("Rect", "x y width height")
Rect.center = property(lambda r: (r.x + r.width // 2, r.y + r.height // 2))
Rect.contains = lambda r, x, y: r.x <= x < r.x + r.width and r.y <= y < r.y + r.height


# What the window managers that display_fixture.py can start do with the
# mascot's kind of window, as measured there, and how the tests reach it.
#   map_offset: where a frameless window asked at (x, y) shows at its first
#       map, relative to (x, y); later moves land where asked.
#   rootless: the root window shows no picture (no screenshots).
#   input: how a test's mouse and keys get there: "xtest", the X server's
#       own (XTEST, and xdotool for keys); or "kwin", KWin's fake input
#       through the helper the state file names in INPUT_HELPER.
# What the tests must know of a desktop: where it puts a new window off the
# place asked (map_offset); whether its Xwayland is rootless (no screen
# pictures); how the tests' input reaches it (input); whether it tiles
# (tiling: ordinary windows tiled under the floating ones, which stay above
# without an "above" state, floating windows placed by its own rule, a
# clicked window named active even when the keys stay where they are,
# workspaces made as they are first shown); and which compositor's pointer
# feed the mascot uses there (compositor).
WindowManager = namedtuple("WindowManager", "name map_offset rootless input tiling compositor")
WINDOW_MANAGERS = {wm.name: wm for wm in (
    WindowManager("openbox", (0, 0), False, "xtest", False, None),
    # i3 floats the window inside the frame it would give a decorated one:
    # 2 px of border and 18 px of title (at the fixture's font) further on.
    WindowManager("i3", (2, 18), False, "xtest", True, None),
    WindowManager("xfwm4", (0, 0), False, "xtest", False, None),
    # GNOME's compositor, headless; X clients run on its rootless Xwayland.
    WindowManager("mutter", (0, 0), True, "xtest", False, None),
    # KWin's X11 window manager, without compositing.
    WindowManager("kwin", (0, 0), False, "xtest", False, None),
    # KDE's compositor and GNOME's shell, headless, each with a session bus
    # the program may reach (SESSION_BUS in the state file). Since KWin 6.7
    # XTEST input no longer reaches X clients on KWin's Xwayland; its own
    # fake input does, on every version, so that is the one path there.
    WindowManager("kwin-wayland", (0, 0), True, "kwin", False, "kwin"),
    WindowManager("gnome-shell", (0, 0), True, "xtest", False, "gnome"),
)}


def describe_run(state):
    """One line naming the release and the desktop of the fixture's state,
    so that a failure's output says where it happened."""
    desktop = state.get("VERSION") or state.get("WM", "openbox")
    server = state.get("SERVER_VERSION")
    release = state.get("RELEASE", "an unknown release")
    return f"e2e on {release}: {desktop}" + (f" on {server}" if server else "")


# --- X requests --------------------------------------------------------------

class XError(Exception):
    """An X request failed, usually because the window is gone."""


@contextlib.contextmanager
def _asking(what):
    """Turns python-xlib's protocol errors into XError naming `what`."""
    try:
        yield
    except xerror.XError as e:
        raise XError(f"{what}: {e}") from None


class _GetRecordContext(record.GetContext):
    """RECORD's GetContext as far as the context's `enabled` flag: python-xlib's
    own reply leaves out that flag (the byte after the reply code), and its
    reading of the client list that follows fails."""
    _reply = rq.Struct(
        rq.ReplyCode(), rq.Bool("enabled"), rq.Card16("sequence_number"),
        rq.ReplyLength(), rq.Pad(24))


# --- pictures --------------------------------------------------------------

class Image:
    """RGB pixels over a Pillow image; pixel(x, y) gives (r, g, b)."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError(f"{width}x{height} image needs {width * height * 3} bytes,"
                             f" got {len(rgb)}")
        self._use(PIL.Image.frombytes("RGB", (width, height), bytes(rgb)))

    def _use(self, picture):
        self.picture = picture
        self.width, self.height = picture.size
        self._pixels = picture.load()
        return self

    @classmethod
    def from_pil(cls, picture):
        return cls.__new__(cls)._use(picture.convert("RGB"))

    @classmethod
    def open(cls, path):
        """A picture file Pillow reads (BMP, PNG, PPM ...)."""
        with PIL.Image.open(path) as picture:
            return cls.from_pil(picture)

    @property
    def rgb(self):
        """The pixels as bytes, row by row from the top."""
        return self.picture.tobytes()

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width}x{self.height} image")
        return self._pixels[x, y]

    def crop(self, x, y, width, height):
        """The rectangle at (x, y); parts outside the image come out black."""
        return Image.from_pil(self.picture.crop((x, y, x + width, y + height)))

    def colours(self):
        """The set of distinct (r, g, b) in the image."""
        return {colour for _, colour in self.picture.getcolors(self.width * self.height)}

    def save(self, path):
        """Writes the picture; the file name's ending picks the format."""
        self.picture.save(path)

    def __eq__(self, other):
        return isinstance(other, Image) and (self.width, self.height, self.rgb) == \
            (other.width, other.height, other.rgb)

    def __repr__(self):
        return f"<Image {self.width}x{self.height}>"


class Comparison:
    """Result of `region_equals`: true when every compared pixel matched."""

    def __init__(self, first=None, compared=0):
        self.first, self.compared = first, compared

    def __bool__(self):
        return self.first is None

    def __str__(self):
        if self.first is None:
            return f"all {self.compared} compared pixels equal"
        dx, dy, sxy, axy, got, want = self.first
        return (f"first difference at region offset ({dx}, {dy}): screen {sxy} is {got},"
                f" atlas {axy} is {want}")


def region_equals(screen, sx, sy, atlas, ax, ay, w, h, mask=None):
    """Compares screen[sx.., sy..] with atlas[ax.., ay..] over w x h pixels,
    row by row. `mask`, when given, is called as mask(dx, dy) with the offset
    inside the region (or is a container of (dx, dy)); only offsets it accepts
    are compared. Returns a Comparison naming the first differing pixel."""
    for image, x, y in ((screen, sx, sy), (atlas, ax, ay)):
        image.pixel(x, y), image.pixel(x + w - 1, y + h - 1)  # IndexError when outside
    if mask is None and screen.crop(sx, sy, w, h).rgb == atlas.crop(ax, ay, w, h).rgb:
        return Comparison(None, w * h)
    accept = mask if mask is None or callable(mask) else (lambda dx, dy: (dx, dy) in mask)
    compared = 0
    for dy in range(h):
        for dx in range(w):
            if accept is not None and not accept(dx, dy):
                continue
            got = screen.pixel(sx + dx, sy + dy)
            want = atlas.pixel(ax + dx, ay + dy)
            compared += 1
            if got != want:
                return Comparison((dx, dy, (sx + dx, sy + dy), (ax + dx, ay + dy), got, want),
                                  compared)
    return Comparison(None, compared)


_atlas_cache = {}


def load_atlas(path=None):
    """assets/atlas.bmp as an Image (path from MARUMI2_ATLAS by default)."""
    path = path or os.environ.get("MARUMI2_ATLAS")
    if not path:
        raise HarnessError("MARUMI2_ATLAS is not set")
    if path not in _atlas_cache:
        _atlas_cache[path] = Image.open(path)
    return _atlas_cache[path]


# --- the desktop: one X display with its window manager ------------------------

class Desktop:
    """The fixture's display: window queries, input and screenshots."""

    def __init__(self, state_path=None):
        state_path = state_path or os.environ.get("MARUMI_E2E_STATE")
        if not state_path:
            raise HarnessError("MARUMI_E2E_STATE is not set; run the end-to-end tests"
                               " through ctest, which starts the display fixture")
        try:
            state = read_state_file(state_path)
        except FileNotFoundError:
            raise HarnessError(f"no display fixture state at {state_path}; did the fixture"
                               " setup test (e2e_display_*_start) fail?") from None
        self.state_path = state_path
        print(describe_run(state), file=sys.stderr, flush=True)
        if "UNAVAILABLE" in state:
            # The line ctest's SKIP_REGULAR_EXPRESSION for e2e tests knows.
            print(f"e2e desktop unavailable: {state['UNAVAILABLE']}", file=sys.stderr, flush=True)
            raise unittest.SkipTest(state["UNAVAILABLE"])
        self.state = state
        self.display = state["DISPLAY"]
        self.width, self.height = int(state["WIDTH"]), int(state["HEIGHT"])
        self.dpi = int(state["DPI"])
        self.state_dir = state["STATE_DIR"]
        self.wm = WINDOW_MANAGERS[state.get("WM", "openbox")]
        self.tool_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                         "DISPLAY": self.display, "LANG": "C.UTF-8",
                         "HOME": os.path.join(self.state_dir, "home")}
        # Xwayland lets in only the holders of its cookie.
        if state.get("XAUTHORITY"):
            self.tool_env["XAUTHORITY"] = os.environ["XAUTHORITY"] = state["XAUTHORITY"]
        try:
            self.x = xdisplay.Display(self.display)
        except (xerror.DisplayError, xerror.ConnectionClosedError) as e:
            raise HarnessError(f"cannot open X display {self.display}: {e}") from None
        self.root = self.x.screen().root
        self._atom_names = {}
        self._clock_window = None
        self._late_errors = []
        # Requests without a reply report their errors later, to a handler.
        self.x.set_error_handler(lambda err, request: self._late_errors.append(err))
        self._input = None

    @property
    def input(self):
        """The desktop's mouse and keyboard (see WindowManager.input)."""
        if self._input is None:
            if self.wm.input == "kwin":
                self._input = KWinFakeInput(self)
            else:
                self._input = XTestInput(self)
        return self._input

    def _window(self, window):
        return self.x.create_resource_object("window", window)

    def _sync(self, what):
        """Waits until the server has handled every request sent, and raises
        XError if one of them failed."""
        self.x.sync()
        if self._late_errors:
            errors, self._late_errors = self._late_errors, []
            raise XError(f"{what}: {errors[0]}")

    def has_extension(self, name):
        """Whether the server offers the X extension `name` (e.g. "RECORD")."""
        return self.x.has_extension(name)

    # running X tools
    def run(self, *argv, input_bytes=None, timeout=10):
        """Runs an X client tool on this display; returns its stdout bytes."""
        try:
            done = subprocess.run(argv, env=self.tool_env, input=input_bytes,
                                  capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"{' '.join(argv)} did not finish within {timeout} s") from None
        except FileNotFoundError:
            raise HarnessError(f"{argv[0]} is not installed (./setup.sh test installs it)") \
                from None
        if done.returncode != 0:
            raise HarnessError(f"{' '.join(argv)} failed with status {done.returncode}: "
                               f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout

    # the window manager
    def placed(self, x, y):
        """Where a new frameless window asked at (x, y) shows under this
        window manager."""
        return x + self.wm.map_offset[0], y + self.wm.map_offset[1]

    def server_time(self):
        """The X server's time now, as requests that carry a timestamp want
        it: window managers may ignore a request stamped CurrentTime. Read
        from the notice of a change to a property of a window of our own."""
        if self._clock_window is None:
            self._clock_window = self.root.create_window(
                -1, -1, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
        self._clock_window.change_property(Xatom.WM_NAME, Xatom.STRING, 8,
                                           b"", X.PropModeAppend)
        while True:
            notice = self.x.next_event()
            if notice.type == X.PropertyNotify and notice.window == self._clock_window:
                return notice.time

    def _ask_window_manager(self, window, message, *data):
        """An EWMH client message about `window` to the window manager."""
        request = xevent.ClientMessage(window=self._window(window),
                                       client_type=self.x.get_atom(message),
                                       data=(32, (list(data) + [0] * 5)[:5]))
        self.root.send_event(request, event_mask=X.SubstructureRedirectMask
                             | X.SubstructureNotifyMask)
        self._sync(f"{message} for window {window:#x}")

    # window queries
    def atom_name(self, atom):
        if atom not in self._atom_names:
            with _asking(f"name of atom {atom}"):
                self._atom_names[atom] = self.x.get_atom_name(atom)
        return self._atom_names[atom]

    def property(self, window, name):
        """Raw property: (type name, format, bytes or list of ints) or None."""
        with _asking(f"property {name} of window {window:#x}"):
            prop = self._window(window).get_full_property(self.x.get_atom(name),
                                                          X.AnyPropertyType)
        if prop is None:
            return None
        value = bytes(prop.value) if prop.format == 8 else list(prop.value)
        return self.atom_name(prop.property_type), prop.format, value

    def _attributes(self, window):
        with _asking(f"attributes of window {window:#x}"):
            return self._window(window).get_attributes()

    def client_list(self):
        """Managed windows, oldest first (_NET_CLIENT_LIST of the root)."""
        prop = self.property(self.root.id, "_NET_CLIENT_LIST")
        return prop[2] if prop else []

    def stacking_list(self):
        """Managed windows, bottom-most first (_NET_CLIENT_LIST_STACKING)."""
        prop = self.property(self.root.id, "_NET_CLIENT_LIST_STACKING")
        return prop[2] if prop else []

    def override_redirect_windows(self):
        """Viewable windows the window manager does not manage (popup menus,
        tooltips), bottom-most first."""
        with _asking("children of the root window"):
            children = self.root.query_tree().children
        result = []
        for w in children:
            try:
                a = self._attributes(w.id)
            except XError:
                continue
            if a.override_redirect and a.map_state == X.IsViewable:
                result.append(w.id)
        return result

    def wm_class(self, window):
        """WM_CLASS as (instance, class), or None."""
        prop = self.property(window, "WM_CLASS")
        if not prop:
            return None
        parts = prop[2].split(b"\0")
        return (parts[0].decode(errors="replace"),
                parts[1].decode(errors="replace") if len(parts) > 1 else "")

    def pid(self, window):
        """_NET_WM_PID, or None."""
        prop = self.property(window, "_NET_WM_PID")
        return prop[2][0] if prop and prop[2] else None

    def title(self, window):
        """_NET_WM_NAME (UTF-8), else WM_NAME; "" when neither is set."""
        prop = self.property(window, "_NET_WM_NAME")
        if prop and prop[0] == "UTF8_STRING":
            return prop[2].decode("utf-8", errors="replace")
        prop = self.property(window, "WM_NAME")
        if not prop:
            return ""
        encoding = "utf-8" if prop[0] == "UTF8_STRING" else "latin-1"
        return prop[2].decode(encoding, errors="replace")

    def atom_list(self, window, name):
        prop = self.property(window, name)
        return [self.atom_name(a) for a in prop[2]] if prop else []

    def wm_state(self, window):
        """Set of _NET_WM_STATE atom names, e.g. {"_NET_WM_STATE_ABOVE"}."""
        return set(self.atom_list(window, "_NET_WM_STATE"))

    def window_type(self, window):
        """_NET_WM_WINDOW_TYPE atom names in order of preference."""
        return self.atom_list(window, "_NET_WM_WINDOW_TYPE")

    def workspace(self, window):
        """_NET_WM_DESKTOP: the window's workspace from 0, ALL_WORKSPACES
        when it shows on every one, None when unset."""
        prop = self.property(window, "_NET_WM_DESKTOP")
        return prop[2][0] if prop and prop[2] else None

    ALL_WORKSPACES = 0xFFFFFFFF

    def is_viewable(self, window):
        """Mapped and all its ancestors mapped; False when it no longer exists."""
        try:
            return self._attributes(window).map_state == X.IsViewable
        except XError:
            return False

    def exists(self, window):
        try:
            self._attributes(window)
            return True
        except XError:
            return False

    def geometry(self, window):
        """Absolute position and size of the window itself (without the
        window manager's frame), as a Rect."""
        with _asking(f"geometry of window {window:#x}"):
            size = self._window(window).get_geometry()
            place = self.root.translate_coords(self._window(window), 0, 0)
        return Rect(place.x, place.y, size.width, size.height)

    def frame_extents(self, window):
        """(left, right, top, bottom) of the window manager's frame."""
        prop = self.property(window, "_NET_FRAME_EXTENTS")
        return tuple(prop[2]) if prop else (0, 0, 0, 0)

    def shape(self, window):
        """(shaped?, bounding rectangles in window coordinates)."""
        with _asking(f"shape of window {window:#x}"):
            w = self._window(window)
            shaped = w.shape_query_extents().bounding_shaped
            rects = w.shape_get_rectangles(shape.SK.Bounding).rectangles
        return bool(shaped), [Rect(r.x, r.y, r.width, r.height) for r in rects]

    def is_shaped(self, window):
        """True when the window has a bounding shape (non-rectangular)."""
        return self.shape(window)[0]

    def shape_mask(self, window):
        """A function (x, y) -> bool: is window pixel (x, y) inside its shape."""
        rects = self.shape(window)[1]
        return lambda x, y: any(r.contains(x, y) for r in rects)

    def pointer(self):
        """Pointer position on the screen."""
        with _asking("pointer position"):
            where = self.root.query_pointer()
        return where.root_x, where.root_y

    def active_window(self):
        prop = self.property(self.root.id, "_NET_ACTIVE_WINDOW")
        return prop[2][0] if prop and prop[2] and prop[2][0] else None

    def input_focus(self):
        """The window that has the keyboard focus, or None (no window, or
        whichever window the pointer is in)."""
        with _asking("input focus"):
            focus = self.x.get_input_focus().focus
        return focus.id if hasattr(focus, "id") and focus.id else None

    def find_windows(self, wm_class=None, pid=None, title=None, window_type=None,
                     managed=None, include_unmapped=False):
        """Windows matching every filter given: managed windows oldest first,
        then override-redirect ones (popup menus) bottom-most first.
        wm_class matches the instance or the class part; window_type is a full
        atom name; managed=True/False keeps only managed/override-redirect
        windows."""
        candidates = [] if managed is False else self.client_list()
        if managed is not True:
            candidates += [w for w in self.override_redirect_windows() if w not in candidates]
        found = []
        for w in candidates:
            try:
                if not include_unmapped and not self.is_viewable(w):
                    continue
                if wm_class is not None and wm_class not in (self.wm_class(w) or ()):
                    continue
                if pid is not None and self.pid(w) != pid:
                    continue
                if title is not None and self.title(w) != title:
                    continue
                if window_type is not None and window_type not in self.window_type(w):
                    continue
            except XError:
                continue  # vanished while we looked
            found.append(w)
        return found

    def describe(self, window):
        """One line about a window, for failure messages."""
        try:
            return (f"{window:#x} class={self.wm_class(window)} pid={self.pid(window)}"
                    f" title={self.title(window)!r} type={self.window_type(window)}"
                    f" state={sorted(self.wm_state(window))} geometry={self.geometry(window)}"
                    f" viewable={self.is_viewable(window)}"
                    f" override_redirect={bool(self._attributes(window).override_redirect)}")
        except XError as e:
            return f"{window:#x} ({e})"

    def describe_all(self):
        wins = self.client_list() + self.override_redirect_windows()
        return "\n".join(self.describe(w) for w in wins) or "(no windows)"

    def open_window(self, title, rect):
        """Maps a plain top-level window of this connection, as any program's;
        returns its id."""
        x, y, width, height = rect
        window = self.root.create_window(x, y, width, height, 0, X.CopyFromParent,
                                         background_pixel=self.x.screen().white_pixel)
        window.set_wm_name(title)
        window.change_property(self.x.get_atom("_NET_WM_NAME"), self.x.get_atom("UTF8_STRING"),
                               8, title.encode())
        window.set_wm_class("marumi2-e2e", "Marumi2E2E")
        window.set_wm_hints(flags=1, input=1)  # InputHint: it takes the focus when given
        window.map()
        self._sync(f"the window {title!r}")
        return window.id

    def destroy_window(self, window):
        """Destroys a window that open_window made."""
        self._window(window).destroy()
        self._sync(f"destroying window {window:#x}")

    # input
    def xdotool(self, *args):
        return self.run("xdotool", *(str(a) for a in args))

    def _device(self, event_type, detail=0, **place):
        """An input event as if from a device (XTEST)."""
        if not self.has_extension("XTEST"):
            raise HarnessError(f"no XTEST on {self.display}: no device input to make")
        xtest.fake_input(self.x, event_type, detail, **place)
        self._sync("device input")

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) as a mouse does: programs see motion."""
        self.input.move_to(x, y)

    def move_pointer_relative(self, dx, dy):
        self.input.move_by(dx, dy)

    def move_pointer_quietly(self, dx, dy):
        """Moves the pointer by (dx, dy) as a mouse does, and asks the X
        server nothing after it: on a display where no client talks, the
        server then has no reason to send anything but what the move itself
        makes."""
        self.input.move_by(dx, dy, quietly=True)

    def warp_pointer(self, x, y):
        """Puts the pointer at (x, y) the way a program does, without any
        device motion: no input event reports it."""
        self.root.warp_pointer(x, y)
        self._sync("pointer warp")

    def press(self, button=1):
        self.input.button(button, True)

    def release(self, button=1):
        self.input.button(button, False)

    def click(self, x, y, button=1):
        """Moves to (x, y), then presses and releases `button`
        (1 left, 2 middle, 3 right)."""
        self.move_pointer(x, y)
        self.press(button)
        self.release(button)

    def drag(self, x0, y0, x1, y1, button=1, steps=10, step_delay=0.02):
        """Presses at (x0, y0), moves to (x1, y1) in `steps` relative moves and
        releases there. The button is released even if a move fails."""
        self.move_pointer(x0, y0)
        time.sleep(step_delay)
        self.press(button)
        try:
            px, py = x0, y0
            for i in range(1, steps + 1):
                nx, ny = x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps
                time.sleep(step_delay)
                if (nx, ny) != (px, py):
                    self.move_pointer_relative(nx - px, ny - py)
                px, py = nx, ny
            time.sleep(step_delay)
        finally:
            self.release(button)

    def key(self, *keys, window=None):
        """xdotool key names, e.g. key("Escape"), key("alt+t"), pressed in turn,
        to the focused window, or sent to `window` (an X event from a
        program, not a device's)."""
        if window:
            self.xdotool("key", "--window", window, *keys)
        else:
            self.input.keys(*keys)

    def type_text(self, text):
        self.input.type_text(text)

    def close_window(self, window):
        """Asks the window manager to close the window (_NET_CLOSE_WINDOW,
        which it turns into WM_DELETE_WINDOW), like the user would."""
        self._ask_window_manager(window, "_NET_CLOSE_WINDOW", self.server_time(), 2)

    def activate(self, window):
        """Asks the window manager to raise and focus the window, as a pager
        or taskbar does (window managers that guard the focus obey those)."""
        self._ask_window_manager(window, "_NET_ACTIVE_WINDOW", 2, self.server_time())

    def current_workspace(self):
        prop = self.property(self.root.id, "_NET_CURRENT_DESKTOP")
        return prop[2][0] if prop and prop[2] else None

    def switch_workspace(self, index):
        """Shows workspace `index` (from 0), as a pager does, and waits until
        the window manager says it shows it. The request goes again each
        second: mutter ignores one while it slides between workspaces."""
        def ask():
            if self.wm.tiling:  # i3 makes workspaces as they are first shown
                self.run("i3-msg", f"workspace number {index + 1}")
            else:
                self._ask_window_manager(self.root.id, "_NET_CURRENT_DESKTOP", index,
                                         self.server_time())
        def shown():
            ask()
            try:
                return wait_until(lambda: self.current_workspace() == index, timeout=1)
            except AssertionError:
                return False
        wait_until(shown, message=lambda: f"workspace {index} to show, not"
                   f" {self.current_workspace()}")

    def end_motion_records(self):
        """Ends the records of input that clients get from the server (the
        RECORD extension), as another client may at any time; returns how
        many were ended. Contexts are resources of the clients that made
        them, so each client's first few ids are tried."""
        with _asking("clients of the server"):
            clients = self.x.res_query_clients().clients
        opcode = self.x.display.get_extension_major(record.extname)
        enabled = []
        for client in clients:
            for context in range(client.resource_base, client.resource_base + 8):
                try:
                    if _GetRecordContext(display=self.x.display, opcode=opcode,
                                         context=context).enabled:
                        enabled.append(context)
                except xerror.XError:
                    pass  # no context
        for context in enabled:
            self.x.record_disable_context(context)
        self._sync("disabling record contexts")
        return len(enabled)

    # pictures
    def screenshot(self):
        """The whole screen as an Image (the pointer is not in it)."""
        return self.capture(Rect(0, 0, self.width, self.height))

    def capture(self, rect):
        """The screen inside `rect` (a Rect or (x, y, w, h)); parts off the
        screen come out black."""
        if self.wm.rootless:
            raise HarnessError(f"{self.wm.name}'s Xwayland is rootless: the screen has no"
                               " picture to take")
        x, y, width, height = rect
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + width, self.width), min(y + height, self.height)
        picture = PIL.Image.new("RGB", (width, height))
        if right > left and bottom > top:
            # In bands of about a megabyte: python-xlib gathers a long reply
            # piece by piece, at a cost that grows with the square of its size.
            band = max(1, (1 << 18) // (right - left))
            with _asking(f"picture of {tuple(rect)}"):
                data = b"".join(
                    self.root.get_image(left, row, right - left, min(band, bottom - row),
                                        X.ZPixmap, 0xFFFFFFFF).data
                    for row in range(top, bottom, band))
            picture.paste(PIL.Image.frombytes("RGB", (right - left, bottom - top), data,
                                              "raw", "BGRX"), (left - x, top - y))
        return Image.from_pil(picture)

    def capture_window(self, window):
        """What the screen shows inside the window's rectangle."""
        return self.capture(self.geometry(window))

    def window_contents(self, window, width, height):
        """The window's own pixels, (0, 0) to (width, height): also where the
        screen has no picture to take (a rootless Xwayland)."""
        with _asking(f"pixels of window {window:#x}"):
            data = self._window(window).get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data
        return Image.from_pil(PIL.Image.frombytes("RGB", (width, height), data, "raw", "BGRX"))


class XTestInput:
    """A desktop's mouse and keys through its X server's XTEST: python-xlib
    for the pointer, xdotool, which knows the keyboard map, for keys."""

    def __init__(self, desktop_):
        self.desktop = desktop_

    def move_to(self, x, y):
        self.desktop._device(X.MotionNotify, x=x, y=y)

    def move_by(self, dx, dy, quietly=False):
        if not quietly:
            self.desktop._device(X.MotionNotify, True, x=dx, y=dy)
            return
        if not self.desktop.has_extension("XTEST"):
            raise HarnessError(f"no XTEST on {self.desktop.display}: no device input to make")
        xtest.fake_input(self.desktop.x, X.MotionNotify, True, x=dx, y=dy)
        self.desktop.x.flush()

    def button(self, button, down):
        self.desktop._device(X.ButtonPress if down else X.ButtonRelease, button)

    def keys(self, *keys):
        self.desktop.xdotool("key", *keys)

    def type_text(self, text):
        self.desktop.xdotool("type", "--", text)


class KWinFakeInput:
    """A desktop's mouse and keys through KWin's fake input: the helper
    (kwin_fake_pointer.c) that the state file names, on the compositor's
    Wayland display. Each request returns once KWin has handled it. Keys
    are named as xdotool names them; their codes come from the X server's
    keyboard map, which Xwayland takes from the compositor."""

    # Linux's BTN_LEFT, BTN_MIDDLE and BTN_RIGHT for X's buttons 1, 2, 3.
    BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
    MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L", "control": "Control_L",
                 "shift": "Shift_L", "super": "Super_L", "meta": "Meta_L"}
    # X keycodes are Linux's input codes plus 8 (the evdev rules).
    X_KEYCODE_OFFSET = 8
    TIMEOUT = 10.0

    def __init__(self, desktop_):
        self.desktop = desktop_
        state = desktop_.state
        helper = state.get("INPUT_HELPER")
        if not helper or not os.access(helper, os.X_OK):
            raise HarnessError(f"{desktop_.wm.name} takes input through KWin's fake input, but"
                               f" its helper is not built: INPUT_HELPER={helper!r}"
                               " (build the target marumi_kwin_fake_pointer)")
        socket = state["WAYLAND_DISPLAY"]
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "WAYLAND_DISPLAY": socket,
               "XDG_RUNTIME_DIR": os.path.dirname(socket)}
        self.proc = subprocess.Popen([helper], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self._answer("start")
        self.at = None

    def _answer(self, what):
        ready, _, _ = select.select([self.proc.stdout], [], [], self.TIMEOUT)
        said = self.proc.stdout.readline().strip() if ready else ""
        if said not in ("ok", "ready"):
            raise HarnessError(f"KWin's fake input failed at {what}: "
                               f"{said or 'no answer within %g s' % self.TIMEOUT}"
                               f" (helper status {self.proc.poll()})")

    def _send(self, command):
        try:
            self.proc.stdin.write(command + "\n")
            self.proc.stdin.flush()
        except BrokenPipeError:
            raise HarnessError(f"KWin's fake input ended (status {self.proc.wait()})") from None
        self._answer(command)

    def move_to(self, x, y):
        # KWin looks for the window under the pointer again only when the
        # pointer moves: after a menu closed under a pointer standing still,
        # a click would go nowhere. A hand on a mouse always moves it a bit.
        if self.at == (x, y):
            self._send(f"move {x + 1 if x == 0 else x - 1} {y}")
        self._send(f"move {x} {y}")
        self.at = (x, y)

    def move_by(self, dx, dy, quietly=False):
        self._send(f"by {dx} {dy}")
        if self.at is not None:
            self.at = (self.at[0] + dx, self.at[1] + dy)

    def button(self, button, down):
        if down and self.at is not None:
            self._arrived()
        self._send(f"button {self.BUTTONS[button]} {int(down)}")

    def _arrived(self, timeout=1.0):
        """Waits until the X server has the pointer where it was moved, as
        it does once the compositor has told Xwayland (over an X window;
        over anything else the X server keeps its last place, and this
        gives up after `timeout`). A press sent earlier may reach the
        compositor before it took the window under the pointer for the
        one to press on."""
        deadline = time.monotonic() + timeout
        while self.desktop.pointer() != self.at and time.monotonic() < deadline:
            time.sleep(0.02)

    def _code(self, name):
        """(Linux input code, whether it needs Shift) of an xdotool key name
        or a single character."""
        keysym = XK.string_to_keysym(name)
        if not keysym and len(name) == 1:
            keysym = ord(name) if ord(name) < 0x100 else 0x01000000 + ord(name)
        codes = [(code, index) for code, index in self.desktop.x.keysym_to_keycodes(keysym)
                 if index < 2] if keysym else []
        if not codes:
            raise HarnessError(f"no key for {name!r} in {self.desktop.display}'s keyboard map")
        code, index = min(codes, key=lambda pair: pair[1])
        return code - self.X_KEYCODE_OFFSET, index == 1

    def _chord(self, names):
        """Presses the keys `names` in turn, then lets them go in reverse."""
        codes = []
        for name in names:
            code, shifted = self._code(self.MODIFIERS.get(name.lower(), name))
            if shifted:
                codes.append(self._code("Shift_L")[0])
            codes.append(code)
        for code in codes:
            self._send(f"key {code} 1")
        for code in reversed(codes):
            self._send(f"key {code} 0")

    def keys(self, *keys):
        for key in keys:
            self._chord(key.split("+"))

    def type_text(self, text):
        for character in text:
            self._chord([character])


_desktop = None


def desktop():
    """The shared Desktop of this test process."""
    global _desktop
    if _desktop is None:
        _desktop = Desktop()
    return _desktop


# --- the program under test ------------------------------------------------

def _faketime_library():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    if not found:
        raise HarnessError("libfaketime is not installed (package faketime)")
    return found[0]


class Sandbox:
    """A private home for the program: HOME, XDG_CONFIG_HOME (holds
    marumi2.ini), XDG_RUNTIME_DIR (0700, holds the single-copy lock) and a
    working folder. Several runs may share one to see each other."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="marumi2-e2e-")
        self.home = os.path.join(self.root, "home")
        self.config_home = os.path.join(self.root, "config")
        self.runtime_dir = os.path.join(self.root, "runtime")
        self.cwd = os.path.join(self.root, "cwd")
        for d in (self.home, self.config_home, self.cwd):
            os.makedirs(d)
        os.makedirs(self.runtime_dir, mode=0o700)
        os.chmod(self.runtime_dir, 0o700)  # whatever the umask

    @property
    def ini_path(self):
        return os.path.join(self.config_home, "marumi2.ini")

    def read_ini(self):
        """The settings file's bytes, or None when it does not exist."""
        try:
            with open(self.ini_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def write_ini(self, data):
        """Puts a settings file in place before a start (bytes or text)."""
        with open(self.ini_path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)

    def remove(self):
        if os.environ.get("MARUMI_E2E_KEEP"):
            print(f"kept sandbox {self.root}", file=sys.stderr)
            return
        shutil.rmtree(self.root, ignore_errors=True)


class App:
    """One run of the program. Use E2ETestCase.start_app, which also stops it."""

    def __init__(self, desktop_, sandbox, env=None, args=(), faketime=None, binary=None):
        self.desktop, self.sandbox = desktop_, sandbox
        binary = binary or os.environ.get("MARUMI2_BIN")
        if not binary or not os.access(binary, os.X_OK):
            raise HarnessError(f"program under test not found: MARUMI2_BIN={binary!r}")
        self.binary = binary
        full_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            # Fixed, so a faked time means the same clock face on any machine.
            "TZ": "UTC",
            "DISPLAY": desktop_.display,
            "QT_QPA_PLATFORM": "xcb",
            "HOME": sandbox.home,
            "XDG_CONFIG_HOME": sandbox.config_home,
            "XDG_RUNTIME_DIR": sandbox.runtime_dir,
            "XDG_CACHE_HOME": os.path.join(sandbox.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(sandbox.home, ".local", "share"),
            # An address that cannot connect, so Qt neither reaches a real
            # session bus nor auto-launches one that would outlive the test.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(sandbox.root, "no-bus"),
        }
        if "XAUTHORITY" in desktop_.tool_env:
            full_env["XAUTHORITY"] = desktop_.tool_env["XAUTHORITY"]
        for name, value in os.environ.items():
            if name.split("_")[0] in ("ASAN", "UBSAN", "LSAN", "TSAN"):
                full_env[name] = value
        # Under LeakSanitizer, the libraries' own lifelong caches are no
        # leak of ours (see tests/README.md); without it this does nothing.
        if "suppressions=" not in full_env.get("LSAN_OPTIONS", ""):
            full_env["LSAN_OPTIONS"] = ":".join(filter(None, (
                full_env.get("LSAN_OPTIONS"), "suppressions=" + LSAN_SUPPRESSIONS,
                "print_suppressions=0")))
        if faketime is not None:
            # "@2024-01-02 23:59:50" starts the clock there and lets it run;
            # without "@" the clock stands still. The monotonic clock stays
            # real so Qt's timers keep their pace.
            full_env.update(LD_PRELOAD=_faketime_library(), FAKETIME=faketime,
                            FAKETIME_DONT_FAKE_MONOTONIC="1", FAKETIME_NO_CACHE="1")
        for name, value in (env or {}).items():
            if value is None:
                full_env.pop(name, None)
            else:
                full_env[name] = str(value)
        self.env = full_env
        self.stdout_path = tempfile.mktemp(prefix="stdout-", dir=sandbox.root)
        self.stderr_path = tempfile.mktemp(prefix="stderr-", dir=sandbox.root)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([binary, *args], env=full_env, cwd=sandbox.cwd,
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                         start_new_session=True)
        self.pid = self.proc.pid
        self._record_for_fixture_cleanup()

    def _record_for_fixture_cleanup(self):
        # If this test process dies (ctest timeout), the fixture cleanup still
        # finds and stops the program through this list.
        try:
            with open(os.path.join(self.desktop.state_dir, "app-pids"), "a") as f:
                f.write(f"{self.pid}:{_process_start_time(self.pid)}\n")
        except OSError:
            pass

    # process
    def running(self):
        return self.proc.poll() is None

    @property
    def returncode(self):
        return self.proc.poll()

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end; returns its exit status (negative:
        killed by that signal). Fails the test if it is still running."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"marumi2 (pid {self.pid}) still running after {timeout:g} s;"
                                 f" stderr:\n{self.stderr()}") from None

    def kill(self):
        """Stops the program and anything it started: SIGTERM, then SIGKILL."""
        if self.proc.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.pid, signal.SIGKILL)  # stragglers in its group
        except ProcessLookupError:
            pass
        if self.proc.poll() is None:
            self.proc.wait()

    def _read(self, path):
        try:
            with open(path, "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def stdout(self):
        return self._read(self.stdout_path)

    def stderr(self):
        return self._read(self.stderr_path)

    # windows
    def windows(self, **filters):
        """This run's viewable windows (WM_CLASS marumi2 and its pid), oldest
        first; filters as for Desktop.find_windows (title=, window_type=...)."""
        return self.desktop.find_windows(wm_class=APP_CLASS, pid=self.pid, **filters)

    def wait_for_window(self, timeout=DEFAULT_TIMEOUT, **filters):
        """The oldest viewable window of this run matching `filters`, once it
        is mapped. With no filters that is the mascot window; dialogs are
        found by title=..., menus by wait_for_popup."""
        def found():
            if not self.running():
                raise AssertionError(f"marumi2 exited with status {self.returncode} before its"
                                     f" window appeared; stderr:\n{self.stderr()}")
            wins = self.windows(**filters)
            return wins[0] if wins else None
        return wait_until(found, timeout, message=lambda: (
            f"a marumi2 window of pid {self.pid}{' with ' + str(filters) if filters else ''};"
            f" windows now:\n{self.desktop.describe_all()}"))

    def wait_for_popup(self, timeout=DEFAULT_TIMEOUT):
        """The topmost override-redirect window of this run (a popup menu),
        once it is mapped."""
        return wait_until(lambda: (self.windows(managed=False) or [None])[-1], timeout,
                          message=lambda: f"a marumi2 popup (pid {self.pid}); windows now:\n"
                          + self.desktop.describe_all())

    def wait_for_no_window(self, timeout=DEFAULT_TIMEOUT, **filters):
        """Waits until this run shows no window matching `filters`."""
        wait_until(lambda: not self.windows(**filters), timeout,
                   message=lambda: f"marumi2 windows of pid {self.pid}"
                   f"{' with ' + str(filters) if filters else ''} to go away")

    # settings
    @property
    def ini_path(self):
        return self.sandbox.ini_path

    def read_ini(self):
        return self.sandbox.read_ini()


# --- test case base ---------------------------------------------------------

class E2ETestCase(unittest.TestCase):
    """Base for end-to-end tests: `self.desktop`, `self.start_app()` and
    pixel assertions. Every program started is stopped after the test."""

    desktop = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = desktop()

    def setUp(self):
        # A program from a previous test that is still closing must not be
        # mistaken for this test's.
        wait_until(lambda: not self.desktop.find_windows(wm_class=APP_CLASS), 10,
                   message=lambda: "marumi2 windows of an earlier test to go away:\n"
                   + self.desktop.describe_all())

    def new_sandbox(self):
        """A fresh Sandbox, removed after the test."""
        sandbox = Sandbox()
        self.addCleanup(sandbox.remove)
        return sandbox

    def sandbox_at(self, x, y):
        """A fresh Sandbox whose settings file puts the mascot at window
        position (x, y) on this screen (its width stored, so the place holds)."""
        twips = round(1440 / self.desktop.dpi)
        sandbox = self.new_sandbox()
        sandbox.write_ini(f"[settei]\nsx={self.desktop.width * twips}\nux={x * twips}\nuy={y * twips}\n"
                          .encode())
        return sandbox

    def start_app(self, sandbox=None, env=None, args=(), faketime=None):
        """Starts marumi2 in `sandbox` (a fresh one when None); it is killed
        after the test and its stdout/stderr go to the test's stderr."""
        sandbox = sandbox or self.new_sandbox()
        app = App(self.desktop, sandbox, env=env, args=args, faketime=faketime)
        self.addCleanup(self._stop_app, app)
        return app

    def _stop_app(self, app):
        app.kill()
        for name, text in (("stdout", app.stdout()), ("stderr", app.stderr())):
            if text.strip():
                print(f"--- marumi2 pid {app.pid} {name} ---\n{text.rstrip()}", file=sys.stderr)

    def wait_until(self, condition, timeout=DEFAULT_TIMEOUT, interval=0.05, message=None):
        return wait_until(condition, timeout, interval, message)

    def require_screen_pictures(self):
        """Skips the test where the screen's picture cannot be taken."""
        if self.desktop.wm.rootless:
            self.skipTest(f"no screen pictures under {self.desktop.wm.name} (rootless Xwayland)")

    def private_session_bus(self):
        """A session bus of the test's own, gone after the test; its address."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.terminate)
        return bus.stdout.readline().strip()

    def open_other_window(self, title="other window", rect=(40, 40, 200, 120)):
        """A plain window of another program (a stand-in for the user's
        editor), mapped and managed; gone after the test."""
        window = self.desktop.open_window(title, rect)
        self.addCleanup(self.desktop.destroy_window, window)
        wait_until(lambda: window in self.desktop.find_windows(title=title),
                   message=lambda: f"the window {title!r} to be managed; windows now:\n"
                   + self.desktop.describe_all())
        return window

    def artifact_path(self, name):
        """A path for a file that explains a failure (kept in the build tree)."""
        folder = os.environ.get("MARUMI_E2E_ARTIFACTS") or tempfile.gettempdir()
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, f"{self.id()}-{name}")

    def assertRegionEquals(self, screen, sx, sy, atlas, ax, ay, w, h, mask=None, msg=None):
        """region_equals as an assertion; on failure saves both pictures as
        PNG files next to the build and names them in the message."""
        result = region_equals(screen, sx, sy, atlas, ax, ay, w, h, mask)
        if not result:
            got, want = self.artifact_path("screen.png"), self.artifact_path("expected.png")
            screen.crop(sx, sy, w, h).save(got)
            atlas.crop(ax, ay, w, h).save(want)
            self.fail(self._formatMessage(msg, f"{result}; saved {got} and {want}"))
