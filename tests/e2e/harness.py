"""Drives the real marumi2 binary on the test display and looks at the result.

Tests import this module and derive from `E2ETestCase`. CTest runs them with
the environment set by tests/e2e/CMakeLists.txt:

    MARUMI_E2E_STATE  state file of the display fixture (display_fixture.py)
    MARUMI2_BIN       the program under test
    MARUMI2_ATLAS     assets/atlas.bmp
    MARUMI_E2E_ARTIFACTS  folder for pictures saved when a comparison fails

Only the standard library: X properties, geometry and shapes come from libX11
and libXext through ctypes; input goes through xdotool and wmctrl, pictures
through ImageMagick's `import`.
"""

import ctypes
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from collections import namedtuple

APP_CLASS = "marumi2"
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


# --- Xlib through ctypes ---------------------------------------------------

class XError(Exception):
    """An X request failed, usually because the window is gone."""


class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class _XDisplayHead(ctypes.Structure):
    """The start of Xlib's Display, as its public header lays it out; the
    two ids after the vendor string are the connection's resource base and
    mask."""
    _fields_ = [("ext_data", ctypes.c_void_p), ("private1", ctypes.c_void_p),
                ("fd", ctypes.c_int), ("private2", ctypes.c_int),
                ("proto_major_version", ctypes.c_int), ("proto_minor_version", ctypes.c_int),
                ("vendor", ctypes.c_char_p), ("resource_base", ctypes.c_ulong),
                ("resource_mask", ctypes.c_ulong)]


class _XRecordState(ctypes.Structure):
    _fields_ = [("enabled", ctypes.c_int), ("datum_flags", ctypes.c_int),
                ("nclients", ctypes.c_ulong), ("client_info", ctypes.c_void_p)]


_ERROR_HANDLER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p,
                                       ctypes.POINTER(_XErrorEvent))
IS_UNMAPPED, IS_UNVIEWABLE, IS_VIEWABLE = 0, 1, 2
_SHAPE_BOUNDING = 0


class _Xlib:
    """The handful of Xlib calls the tests need, on one connection."""

    def __init__(self, display_name):
        x = self.x = ctypes.CDLL("libX11.so.6")
        self.xext = ctypes.CDLL("libXext.so.6")
        ul, vp, c_int = ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int
        x.XOpenDisplay.restype = vp
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ul
        x.XDefaultRootWindow.argtypes = [vp]
        x.XInternAtom.restype = ul
        x.XInternAtom.argtypes = [vp, ctypes.c_char_p, c_int]
        x.XGetAtomName.restype = vp
        x.XGetAtomName.argtypes = [vp, ul]
        x.XFree.argtypes = [vp]
        x.XSync.argtypes = [vp, c_int]
        x.XGetWindowProperty.argtypes = [
            vp, ul, ul, ctypes.c_long, ctypes.c_long, c_int, ul,
            ctypes.POINTER(ul), ctypes.POINTER(c_int), ctypes.POINTER(ul),
            ctypes.POINTER(ul), ctypes.POINTER(vp)]
        x.XGetWindowAttributes.argtypes = [vp, ul, ctypes.POINTER(_XWindowAttributes)]
        x.XTranslateCoordinates.argtypes = [
            vp, ul, ul, c_int, c_int, ctypes.POINTER(c_int), ctypes.POINTER(c_int),
            ctypes.POINTER(ul)]
        x.XQueryTree.argtypes = [vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ul),
                                 ctypes.POINTER(ctypes.POINTER(ul)), ctypes.POINTER(ctypes.c_uint)]
        x.XQueryPointer.argtypes = [vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ul)] + \
            [ctypes.POINTER(c_int)] * 4 + [ctypes.POINTER(ctypes.c_uint)]
        x.XSetErrorHandler.argtypes = [_ERROR_HANDLER_TYPE]
        x.XSetErrorHandler.restype = vp
        self.xext.XShapeQueryExtents.argtypes = [vp, ul] + [ctypes.POINTER(c_int)] * 3 + \
            [ctypes.POINTER(ctypes.c_uint)] * 2 + [ctypes.POINTER(c_int)] * 3 + \
            [ctypes.POINTER(ctypes.c_uint)] * 2
        self.xext.XShapeGetRectangles.argtypes = [vp, ul, c_int, ctypes.POINTER(c_int),
                                                  ctypes.POINTER(c_int)]
        self.xext.XShapeGetRectangles.restype = ctypes.POINTER(_XRectangle)

        self._errors = []
        # Xlib's default handler ends the process on the first BadWindow;
        # a window that disappears under a test must fail only that call.
        self._handler = _ERROR_HANDLER_TYPE(self._on_error)
        x.XSetErrorHandler(self._handler)
        self.dpy = x.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise HarnessError(f"cannot open X display {display_name}")
        self.root = x.XDefaultRootWindow(self.dpy)
        self._atoms = {}
        self._names = {}

    def _on_error(self, _dpy, event):
        e = event.contents
        self._errors.append(f"X error {e.error_code} (request {e.request_code}.{e.minor_code})"
                            f" on resource {e.resourceid:#x}")
        return 0

    def checked(self, what):
        """Raises XError if a request since the last check failed."""
        self.x.XSync(self.dpy, 0)
        if self._errors:
            errors, self._errors = self._errors, []
            raise XError(f"{what}: {errors[0]}")

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.x.XInternAtom(self.dpy, name.encode(), 0)
        return self._atoms[name]

    def atom_name(self, atom):
        if atom not in self._names:
            p = self.x.XGetAtomName(self.dpy, atom)
            self.checked(f"atom name of {atom}")
            self._names[atom] = ctypes.string_at(p).decode() if p else str(atom)
            if p:
                self.x.XFree(p)
        return self._names[atom]

    def property(self, window, name):
        """(type name, format, bytes or list of ints) or None when unset.
        Format 32 values come back as a list of ints, others as bytes."""
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        nitems, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        self.x.XGetWindowProperty(self.dpy, window, self.atom(name), 0, 1 << 24, 0, 0,
                                  ctypes.byref(actual_type), ctypes.byref(actual_format),
                                  ctypes.byref(nitems), ctypes.byref(after), ctypes.byref(data))
        self.checked(f"property {name} of window {window:#x}")
        try:
            if not actual_type.value:
                return None
            count, fmt = nitems.value, actual_format.value
            if fmt == 32:  # Xlib hands 32-bit items over as longs
                values = list((ctypes.c_ulong * count).from_address(data.value)) if count else []
            else:
                values = ctypes.string_at(data.value, count * fmt // 8) if count else b""
            return self.atom_name(actual_type.value), fmt, values
        finally:
            if data.value:
                self.x.XFree(data)

    def attributes(self, window):
        attrs = _XWindowAttributes()
        self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs))
        self.checked(f"attributes of window {window:#x}")
        return attrs

    def root_position(self, window):
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(rx),
                                     ctypes.byref(ry), ctypes.byref(child))
        self.checked(f"position of window {window:#x}")
        return rx.value, ry.value

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(kids), ctypes.byref(count))
        self.checked(f"children of window {window:#x}")
        result = [kids[i] for i in range(count.value)]
        if kids:
            self.x.XFree(kids)
        return result

    def pointer(self):
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        rx, ry, wx, wy = (ctypes.c_int() for _ in range(4))
        mask = ctypes.c_uint()
        self.x.XQueryPointer(self.dpy, self.root, ctypes.byref(root), ctypes.byref(child),
                             ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx),
                             ctypes.byref(wy), ctypes.byref(mask))
        self.checked("pointer position")
        return rx.value, ry.value

    def shape(self, window):
        """(bounding shaped?, list of Rect in window coordinates)."""
        shaped = ctypes.c_int()
        ints = [ctypes.c_int() for _ in range(6)]
        uints = [ctypes.c_uint() for _ in range(4)]
        self.xext.XShapeQueryExtents(
            self.dpy, window, ctypes.byref(shaped), ctypes.byref(ints[0]), ctypes.byref(ints[1]),
            ctypes.byref(uints[0]), ctypes.byref(uints[1]), ctypes.byref(ints[2]),
            ctypes.byref(ints[3]), ctypes.byref(ints[4]), ctypes.byref(uints[2]),
            ctypes.byref(uints[3]))
        count, ordering = ctypes.c_int(), ctypes.c_int()
        rects = self.xext.XShapeGetRectangles(self.dpy, window, _SHAPE_BOUNDING,
                                              ctypes.byref(count), ctypes.byref(ordering))
        self.checked(f"shape of window {window:#x}")
        result = [Rect(rects[i].x, rects[i].y, rects[i].width, rects[i].height)
                  for i in range(count.value)]
        if rects:
            self.x.XFree(rects)
        return bool(shaped.value), result

    def disable_record_contexts(self):
        """Ends every enabled RECORD context on the server, as any client
        may, and returns how many there were. Contexts are resources of the
        clients that made them, so each client's first few ids are tried."""
        xtst = ctypes.CDLL("libXtst.so.6")
        vp, ul = ctypes.c_void_p, ctypes.c_ulong
        xtst.XRecordGetContext.argtypes = [vp, ul, ctypes.POINTER(ctypes.POINTER(_XRecordState))]
        xtst.XRecordFreeState.argtypes = [ctypes.POINTER(_XRecordState)]
        xtst.XRecordDisableContext.argtypes = [vp, ul]
        mask = ctypes.cast(self.dpy, ctypes.POINTER(_XDisplayHead)).contents.resource_mask
        shift = mask.bit_length()
        enabled = []
        for client in range(1, (0x1FFFFFFF >> shift) + 1):
            for first in range(8):
                context = (client << shift) | first
                state = ctypes.POINTER(_XRecordState)()
                if xtst.XRecordGetContext(self.dpy, context, ctypes.byref(state)) and state:
                    if state.contents.enabled:
                        enabled.append(context)
                    xtst.XRecordFreeState(state)
        self._errors = []  # the ids that are no context
        for context in enabled:
            xtst.XRecordDisableContext(self.dpy, context)
        self.checked("disabling record contexts")
        return len(enabled)


# --- pictures --------------------------------------------------------------

class Image:
    """RGB pixels, row by row from the top; pixel(x, y) gives (r, g, b)."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError(f"{width}x{height} image needs {width * height * 3} bytes,"
                             f" got {len(rgb)}")
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width}x{self.height} image")
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        """The rectangle at (x, y); parts outside the image come out black."""
        out = bytearray(width * height * 3)
        left, right = max(x, 0), min(x + width, self.width)
        if right > left:
            for row in range(max(y, 0), min(y + height, self.height)):
                line = self.rgb[(row * self.width + left) * 3:(row * self.width + right) * 3]
                at = ((row - y) * width + (left - x)) * 3
                out[at:at + len(line)] = line
        return Image(width, height, out)

    def colours(self):
        """The set of distinct (r, g, b) in the image."""
        return {tuple(self.rgb[i:i + 3]) for i in range(0, len(self.rgb), 3)}

    def to_ppm(self):
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(self.to_ppm())

    def __eq__(self, other):
        return isinstance(other, Image) and (self.width, self.height, self.rgb) == \
            (other.width, other.height, other.rgb)

    def __repr__(self):
        return f"<Image {self.width}x{self.height}>"

    @classmethod
    def from_ppm(cls, data):
        """Binary PPM (P6) with maxval 255, as `import ... ppm:-` writes it."""
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
        if magic != b"P6" or maxval != 255:
            raise HarnessError(f"not an 8-bit binary PPM: {magic!r}, maxval {maxval}")
        start = pos + 1  # exactly one whitespace byte after maxval
        return cls(width, height, data[start:start + width * height * 3])

    @classmethod
    def from_bmp(cls, path):
        """An uncompressed 8-bit palette BMP (the atlas), bottom-up or top-down."""
        with open(path, "rb") as f:
            data = f.read()
        le = lambda off, n: int.from_bytes(data[off:off + n], "little", signed=(n == 4))
        if data[:2] != b"BM":
            raise HarnessError(f"{path}: not a BMP file")
        offset, header = le(10, 4), le(14, 4)
        width, height, bits, compression = le(18, 4), le(22, 4), le(28, 2), le(30, 4)
        if bits != 8 or compression != 0:
            raise HarnessError(f"{path}: {bits} bits per pixel, compression {compression};"
                               " only uncompressed 8-bit BMP is read")
        colours = le(46, 4) or 256
        palette = [bytes((data[p + 2], data[p + 1], data[p]))
                   for p in range(14 + header, 14 + header + 4 * colours, 4)]
        stride = (width + 3) & ~3
        rows = []
        for y in range(abs(height)):
            stored = abs(height) - 1 - y if height > 0 else y
            row = data[offset + stored * stride:offset + stored * stride + width]
            rows.append(b"".join(palette[i] for i in row))
        return cls(width, abs(height), b"".join(rows))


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
        _atlas_cache[path] = Image.from_bmp(path)
    return _atlas_cache[path]


# --- the desktop: one X display with openbox on it ---------------------------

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
        self.display = state["DISPLAY"]
        self.width, self.height = int(state["WIDTH"]), int(state["HEIGHT"])
        self.dpi = int(state["DPI"])
        self.state_dir = state["STATE_DIR"]
        self.xlib = _Xlib(self.display)
        self.tool_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                         "DISPLAY": self.display, "LANG": "C.UTF-8",
                         "HOME": os.path.join(self.state_dir, "home")}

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

    # window queries
    def client_list(self):
        """Managed windows, oldest first (_NET_CLIENT_LIST of the root)."""
        prop = self.xlib.property(self.xlib.root, "_NET_CLIENT_LIST")
        return list(prop[2]) if prop else []

    def stacking_list(self):
        """Managed windows, bottom-most first (_NET_CLIENT_LIST_STACKING)."""
        prop = self.xlib.property(self.xlib.root, "_NET_CLIENT_LIST_STACKING")
        return list(prop[2]) if prop else []

    def override_redirect_windows(self):
        """Viewable windows the window manager does not manage (popup menus,
        tooltips), bottom-most first."""
        result = []
        for w in self.xlib.children(self.xlib.root):
            try:
                a = self.xlib.attributes(w)
            except XError:
                continue
            if a.override_redirect and a.map_state == IS_VIEWABLE:
                result.append(w)
        return result

    def property(self, window, name):
        """Raw property: (type name, format, bytes or list of ints) or None."""
        return self.xlib.property(window, name)

    def wm_class(self, window):
        """WM_CLASS as (instance, class), or None."""
        prop = self.xlib.property(window, "WM_CLASS")
        if not prop:
            return None
        parts = prop[2].split(b"\0")
        return (parts[0].decode(errors="replace"),
                parts[1].decode(errors="replace") if len(parts) > 1 else "")

    def pid(self, window):
        """_NET_WM_PID, or None."""
        prop = self.xlib.property(window, "_NET_WM_PID")
        return prop[2][0] if prop and prop[2] else None

    def title(self, window):
        """_NET_WM_NAME (UTF-8), else WM_NAME; "" when neither is set."""
        prop = self.xlib.property(window, "_NET_WM_NAME")
        if prop and prop[0] == "UTF8_STRING":
            return prop[2].decode("utf-8", errors="replace")
        prop = self.xlib.property(window, "WM_NAME")
        if not prop:
            return ""
        encoding = "utf-8" if prop[0] == "UTF8_STRING" else "latin-1"
        return prop[2].decode(encoding, errors="replace")

    def atom_list(self, window, name):
        prop = self.xlib.property(window, name)
        return [self.xlib.atom_name(a) for a in prop[2]] if prop else []

    def wm_state(self, window):
        """Set of _NET_WM_STATE atom names, e.g. {"_NET_WM_STATE_ABOVE"}."""
        return set(self.atom_list(window, "_NET_WM_STATE"))

    def window_type(self, window):
        """_NET_WM_WINDOW_TYPE atom names in order of preference."""
        return self.atom_list(window, "_NET_WM_WINDOW_TYPE")

    def is_viewable(self, window):
        """Mapped and all its ancestors mapped; False when it no longer exists."""
        try:
            return self.xlib.attributes(window).map_state == IS_VIEWABLE
        except XError:
            return False

    def exists(self, window):
        try:
            self.xlib.attributes(window)
            return True
        except XError:
            return False

    def geometry(self, window):
        """Absolute position and size of the window itself (without the
        window manager's frame), as a Rect."""
        a = self.xlib.attributes(window)
        x, y = self.xlib.root_position(window)
        return Rect(x, y, a.width, a.height)

    def frame_extents(self, window):
        """(left, right, top, bottom) of the window manager's frame."""
        prop = self.xlib.property(window, "_NET_FRAME_EXTENTS")
        return tuple(prop[2]) if prop else (0, 0, 0, 0)

    def shape(self, window):
        """(shaped?, bounding rectangles in window coordinates)."""
        return self.xlib.shape(window)

    def is_shaped(self, window):
        """True when the window has a bounding shape (non-rectangular)."""
        return self.xlib.shape(window)[0]

    def shape_mask(self, window):
        """A function (x, y) -> bool: is window pixel (x, y) inside its shape."""
        rects = self.xlib.shape(window)[1]
        return lambda x, y: any(r.contains(x, y) for r in rects)

    def pointer(self):
        """Pointer position on the screen."""
        return self.xlib.pointer()

    def active_window(self):
        prop = self.xlib.property(self.xlib.root, "_NET_ACTIVE_WINDOW")
        return prop[2][0] if prop and prop[2] else None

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
                    f" override_redirect={bool(self.xlib.attributes(window).override_redirect)}")
        except XError as e:
            return f"{window:#x} ({e})"

    def describe_all(self):
        wins = self.client_list() + self.override_redirect_windows()
        return "\n".join(self.describe(w) for w in wins) or "(no windows)"

    # input
    def xdotool(self, *args):
        return self.run("xdotool", *(str(a) for a in args))

    def move_pointer(self, x, y):
        """Puts the pointer at (x, y) so that programs see real motion: a warp
        next to the target, then a one-pixel relative move onto it."""
        nx = x - 1 if x > 0 else x + 1
        ny = y - 1 if y > 0 else y + 1
        self.xdotool("mousemove", nx, ny, "mousemove_relative", "--", x - nx, y - ny)

    def end_motion_records(self):
        """Ends the records of input that clients get from the server (the
        RECORD extension), as another client may at any time; returns how
        many were ended."""
        return self.xlib.disable_record_contexts()

    def warp_pointer(self, x, y):
        """Puts the pointer at (x, y) the way a program does, without any
        device motion: no input event reports it."""
        self.xdotool("mousemove", x, y)

    def move_pointer_relative(self, dx, dy):
        self.xdotool("mousemove_relative", "--", dx, dy)

    def press(self, button=1):
        self.xdotool("mousedown", button)

    def release(self, button=1):
        self.xdotool("mouseup", button)

    def click(self, x, y, button=1):
        """Moves to (x, y), then presses and releases `button`
        (1 left, 2 middle, 3 right)."""
        self.move_pointer(x, y)
        self.xdotool("click", button)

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
        to the focused window or to `window`."""
        target = ["--window", window] if window else []
        self.xdotool("key", *target, *keys)

    def type_text(self, text):
        self.xdotool("type", "--", text)

    def close_window(self, window):
        """Asks the window manager to close the window (_NET_CLOSE_WINDOW,
        which openbox turns into WM_DELETE_WINDOW), like the user would."""
        self.run("wmctrl", "-i", "-c", f"{window:#x}")

    def activate(self, window):
        self.run("wmctrl", "-i", "-a", f"{window:#x}")

    # pictures
    def screenshot(self):
        """The whole screen as an Image (the pointer is not in it)."""
        data = self.run("import", "-window", "root", "-depth", "8", "ppm:-", timeout=30)
        return Image.from_ppm(data)

    def capture(self, rect):
        """The screen inside `rect` (a Rect or (x, y, w, h))."""
        return self.screenshot().crop(*rect)

    def capture_window(self, window):
        """What the screen shows inside the window's rectangle."""
        return self.capture(self.geometry(window))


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
        for name, value in os.environ.items():
            if name.split("_")[0] in ("ASAN", "UBSAN", "LSAN", "TSAN"):
                full_env[name] = value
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

    def artifact_path(self, name):
        """A path for a file that explains a failure (kept in the build tree)."""
        folder = os.environ.get("MARUMI_E2E_ARTIFACTS") or tempfile.gettempdir()
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, f"{self.id()}-{name}")

    def assertRegionEquals(self, screen, sx, sy, atlas, ax, ay, w, h, mask=None, msg=None):
        """region_equals as an assertion; on failure saves both pictures as
        PPM files next to the build and names them in the message."""
        result = region_equals(screen, sx, sy, atlas, ax, ay, w, h, mask)
        if not result:
            got, want = self.artifact_path("screen.ppm"), self.artifact_path("expected.ppm")
            screen.crop(sx, sy, w, h).save_ppm(got)
            atlas.crop(ax, ay, w, h).save_ppm(want)
            self.fail(self._formatMessage(msg, f"{result}; saved {got} and {want}"))
