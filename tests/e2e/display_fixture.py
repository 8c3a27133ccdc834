#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""Starts and stops the X display that the end-to-end tests share.

    display_fixture.py start --state FILE --size 1024x768 --dpi 96 [--wm openbox]
    display_fixture.py stop --state FILE

`start` brings up an X server with a window manager, sets Xft.dpi, waits
until the window manager manages windows, then writes FILE: KEY=VALUE lines
that harness.py reads. The window managers:

    openbox, i3, xfwm4, kwin (KWin's X11 window manager)
                        on Xvfb, on a display number the server picks itself
                        (-displayfd, so two runs never fight over a number);
    mutter              GNOME's compositor, headless, with one virtual monitor
                        of the size asked; X clients go to its Xwayland.
    kwin-wayland, gnome-shell
                        KDE's compositor and GNOME's shell, the same way, in a
                        D-Bus session the tests reach (SESSION_BUS and
                        WAYLAND_DISPLAY in FILE); gnome-shell with the
                        extension folder --gnome-extension names enabled.

The servers are detached from this process so they outlive it; CTest runs
`stop` as the fixture's cleanup, also after failures.

`start` first stops whatever an earlier, aborted run left behind under the
same FILE, so a killed ctest never leaves a stale display in the way.
"""

import argparse
import glob
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

from Xlib import X, error as xerror, display as xdisplay

# Generous: on a loaded machine xfwm4 alone has taken 11 s to start.
START_TIMEOUT = 30.0
STOP_TIMEOUT = 5.0
# The window managers it can start, and the programs each needs.
WINDOW_MANAGERS = {
    "openbox": ("Xvfb", "openbox"),
    "i3": ("Xvfb", "i3", "i3-msg"),
    "xfwm4": ("Xvfb", "xfwm4", "dbus-run-session"),
    "mutter": ("mutter", "Xwayland", "dbus-run-session"),
    "kwin": ("Xvfb", "kwin_x11", "dbus-run-session"),
    "kwin-wayland": ("kwin_wayland", "Xwayland", "dbus-run-session"),
    "gnome-shell": ("gnome-shell", "Xwayland", "dbus-run-session", "dbus-daemon", "dbus-send", "gsettings",
                    "unshare"),
}
# The Wayland compositors: no Xvfb, no window manager of their own.
COMPOSITORS = ("mutter", "kwin-wayland", "gnome-shell")
# How each desktop and server is named in the tests' output, and the
# program whose Debian package gives its version.
NAMES = {
    "openbox": ("openbox", "openbox"),
    "i3": ("i3", "i3"),
    "xfwm4": ("xfwm4", "xfwm4"),
    "mutter": ("mutter", "mutter"),
    "kwin": ("KWin", "kwin_x11"),
    "kwin-wayland": ("KWin", "kwin_wayland"),
    "gnome-shell": ("GNOME Shell", "gnome-shell"),
    "Xvfb": ("Xvfb", "Xvfb"),
    "Xwayland": ("Xwayland", "Xwayland"),
}
# Set to 1 where every desktop must run (CI): a desktop that is not
# installed, or that this machine cannot run, then fails its fixture instead
# of having its tests skip.
REQUIRE_ALL = "MARUMI2_E2E_REQUIRE_DESKTOPS"
WAYLAND_NAME = "marumi2-e2e"

# The fixture's KWin: three workspaces (it starts with one), and no
# compositing, as Xvfb has no GL to do it well.
KWIN_CONFIG = "[Desktops]\nNumber=3\nRows=1\n\n[Compositing]\nEnabled=false\n"

# The fixture's i3: its defaults, without a bar. The font sets the height of
# the title i3 keeps above a floating window, which harness.py counts on.
I3_CONFIG = "# i3 config file (v4)\nfont pango:DejaVu Sans Mono 8\n"


class FixtureError(Exception):
    pass


class ProcessExited(FixtureError):
    """A server or window manager ended while it was starting."""


class Unavailable(FixtureError):
    """The desktop is not installed, or this machine cannot run it."""


def log(message):
    print(f"display_fixture: {message}", file=sys.stderr, flush=True)


# --- process bookkeeping -------------------------------------------------
# Every server and window manager starts in a process group of its own, so
# that stopping it also stops what it started (Xwayland, a D-Bus session).
# A pid alone may be reused after a crash; the start time from /proc/PID/stat
# makes the record name exactly one process.

def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (which may hold
    spaces and parentheses), or None when there is no such process."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rindex(b")") + 2:].split()


def process_start_time(pid):
    fields = _stat_fields(pid)
    if fields is None or fields[0] == b"Z":
        return None
    return int(fields[19])  # field 22 of the whole line


def process_record(pid):
    return f"{pid}:{process_start_time(pid)}"


def group_members(group):
    """The living (not zombie) processes of a process group."""
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat_fields(entry)
            if fields and fields[0] != b"Z" and int(fields[2]) == group:
                members.append(int(entry))
    return members


def signal_group(group, signum):
    try:
        os.killpg(group, signum)
    except ProcessLookupError:
        pass


def stop_recorded(records, timeout=STOP_TIMEOUT):
    """SIGTERM, then SIGKILL, the process group of every still-living leader
    of `records` ("pid:starttime" strings). Returns (stopped groups, groups
    that needed SIGKILL)."""
    groups = []
    for record in records:
        pid_text, _, start = record.partition(":")
        if pid_text.isdigit() and start and str(process_start_time(int(pid_text))) == start:
            groups.append(int(pid_text))
    for group in groups:
        signal_group(group, signal.SIGTERM)
    alive = list(groups)
    deadline = time.monotonic() + timeout
    while alive and time.monotonic() < deadline:
        reap_children()
        alive = [group for group in alive if group_members(group)]
        if alive:
            time.sleep(0.05)
    for group in alive:
        log(f"process group {group} ({group_members(group)}) ignored SIGTERM; killing it")
        signal_group(group, signal.SIGKILL)
    reap_children()
    return groups, alive


def reap_children():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


# --- state file ----------------------------------------------------------

def read_state(path):
    state = {}
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep:
                    state[key] = value
    except FileNotFoundError:
        pass
    return state


def write_state(path, state):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        for key, value in state.items():
            f.write(f"{key}={value}\n")
    os.replace(tmp, path)


def app_records(state_dir):
    """Programs that harness.py started under this display; a test that was
    killed by a timeout cannot stop its own."""
    try:
        with open(os.path.join(state_dir, "app-pids"), encoding="utf-8") as f:
            return [line.strip() for line in f if line.strip()]
    except OSError:
        return []


def stop(state_path):
    state = read_state(state_path)
    state_dir = state.get("STATE_DIR") or os.path.join(os.path.dirname(state_path) or ".", "display")
    records = app_records(state_dir)
    # OPENBOX and XVFB: the names in state files of earlier versions.
    records += [state[k] for k in ("WM_PROCESS", "SERVER", "OPENBOX", "XVFB") if k in state]
    stopped, killed = stop_recorded(records)
    # gnome-shell's private system bus forks away from its group.
    try:
        with open(os.path.join(state_dir, "system_bus.pid"), encoding="utf-8") as f:
            os.kill(int(f.read().strip()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    for path in (state_path, os.path.join(state_dir, "app-pids")):
        try:
            os.remove(path)
        except FileNotFoundError:
            pass
    return state, stopped, killed


# --- start ---------------------------------------------------------------

def tail(path, lines=20):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:]).rstrip() or "(empty)"
    except OSError:
        return "(no log)"


def require_tools(*names):
    missing = [n for n in names if shutil.which(n) is None]
    if missing:
        raise Unavailable("not installed: " + ", ".join(missing)
                          + " (install the test packages: ./setup.sh test)")


def package_version(program):
    """The upstream version of the Debian package that holds `program`
    (on PATH), or None where dpkg does not know it."""
    path = shutil.which(program)
    if path is None:
        return None
    def ask(*argv):
        try:
            done = subprocess.run(argv, capture_output=True, text=True, timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            return ""
        return done.stdout.strip() if done.returncode == 0 else ""
    # merged /usr: the package may list the file under /bin.
    for candidate in dict.fromkeys((path, os.path.realpath(path),
                                    re.sub(r"^/usr/", "/", os.path.realpath(path)))):
        owner = ask("dpkg-query", "-S", candidate)
        if owner:
            package = owner.splitlines()[0].split(":")[0].split(",")[0].strip()
            version = ask("dpkg-query", "-W", "-f", "${Version}", package)
            if version:
                # Without the epoch and Debian's own revision.
                return re.sub(r"-[^-]*$", "", re.sub(r"^\d+:", "", version))
    return None


def named_version(what):
    """`what` (a key of NAMES) with its version, e.g. "KWin 6.3.6"."""
    shown, program = NAMES[what]
    version = package_version(program)
    return f"{shown} {version}" if version else f"{shown}, version unknown"


def spawn(argv, env, log_path, **popen_args):
    """Starts a program detached from this process, in a process group of its
    own, its output going to `log_path`."""
    with open(log_path, "wb") as log_file:
        return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log_file,
                                stderr=log_file, start_new_session=True, **popen_args)


def start_xvfb(size, dpi, log_path, extra_args=()):
    read_fd, write_fd = os.pipe()
    try:
        proc = spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size}x24",
                      "-dpi", str(dpi), "-noreset", "-br", "-nolisten", "tcp", *extra_args],
                     None, log_path, pass_fds=(write_fd,))
    finally:
        os.close(write_fd)
    # The server writes "N\n" to the pipe once it accepts connections.
    number = b""
    deadline = time.monotonic() + START_TIMEOUT
    try:
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise FixtureError(f"Xvfb did not report a display within {START_TIMEOUT:.0f} s;"
                                   f" log {log_path}:\n{tail(log_path)}")
            ready, _, _ = select.select([read_fd], [], [], remaining)
            if ready:
                chunk = os.read(read_fd, 16)
                if not chunk:
                    proc.wait(timeout=2)
                    raise FixtureError(f"Xvfb exited with status {proc.returncode} before it was"
                                       f" ready; log {log_path}:\n{tail(log_path)}")
                number += chunk
    except BaseException:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        raise
    finally:
        os.close(read_fd)
    return proc, ":" + number.decode().strip()


def session_env(state_dir):
    """A desktop session's environment in the fixture's own folders:
    HOME, the XDG folders, and a runtime folder of mode 0700."""
    home = os.path.join(state_dir, "home")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8",
           # GTK's accessibility bus is one more D-Bus service to start and stop.
           "NO_AT_BRIDGE": "1"}
    for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                      ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "runtime")):
        env[name] = os.path.join(home, sub)
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    return env


def window_manager_argv(wm, state_dir):
    if wm == "openbox":
        return ["openbox", "--sm-disable"]
    if wm == "i3":
        config = os.path.join(state_dir, "i3.config")
        with open(config, "w", encoding="utf-8") as f:
            f.write(I3_CONFIG)
        return ["i3", "-c", config]
    if wm == "kwin":
        with open(os.path.join(state_dir, "home", "config", "kwinrc"), "w", encoding="utf-8") as f:
            f.write(KWIN_CONFIG)
        # Its session bus carries its own services (global shortcuts).
        return ["dbus-run-session", "--", "kwin_x11", "--replace"]
    # xfwm4 reads its settings from xfconfd, which a D-Bus session starts.
    # Without compositing, as Xvfb has no GL to do it well.
    return ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"]


def wait_for(found, failure, processes, log_path):
    """Calls `found` until it returns a true value and returns that. Fails
    with `failure` after START_TIMEOUT, or when one of `processes`, (name,
    Popen) pairs, exits meanwhile."""
    deadline = time.monotonic() + START_TIMEOUT
    while True:
        value = found()
        if value:
            return value
        for name, proc in processes:
            if proc.poll() is not None:
                raise ProcessExited(f"{name} exited with status {proc.returncode};"
                                   f" log {log_path}:\n{tail(log_path)}")
        if time.monotonic() > deadline:
            raise FixtureError(f"{failure} within {START_TIMEOUT:.0f} s;"
                               f" log {log_path}:\n{tail(log_path)}")
        time.sleep(0.05)


def start_mutter(size, env, log_path):
    """mutter as a headless Wayland compositor with its Xwayland. Returns
    (process, X display name, the Xwayland's XAUTHORITY file)."""
    proc = spawn(["dbus-run-session", "--", "mutter", "--wayland", "--headless",
                  "--virtual-monitor", size, "--wayland-display", "marumi2-e2e"], env, log_path)
    def named():
        said = re.search(r"Using public X11 display (:\d+)", tail(log_path, 200))
        cookies = glob.glob(os.path.join(env["XDG_RUNTIME_DIR"], ".mutter-Xwaylandauth.*"))
        return said and cookies and (said.group(1), cookies[0])
    display, cookie = wait_for(named, "mutter named no X display", [("mutter", proc)], log_path)
    return proc, display, cookie


def session_started(session_file):
    """The environment the compositor gave the program it started (written
    there as `env` prints it), or None before it wrote it."""
    try:
        with open(session_file, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    if not text.endswith("END=1\n"):
        return None
    return dict(line.partition("=")[::2] for line in text.splitlines() if "=" in line)


def write_session_script(path, session_file, then):
    """A script that writes its environment to `session_file`, then runs `then`."""
    with open(path, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\n"
                f"env > '{session_file}.tmp' && echo END=1 >> '{session_file}.tmp'"
                f" && mv '{session_file}.tmp' '{session_file}'\n{then}\n")
    os.chmod(path, 0o755)


def start_kwin(size, env, state_dir, log_path):
    """kwin_wayland, headless, with its Xwayland, in a D-Bus session of its
    own. Returns (process, the session's environment)."""
    # Debian's kwin_wayland carries a file capability (to raise its
    # priority) that a container may refuse to run; a copy has none.
    binary = os.path.join(state_dir, "kwin_wayland")
    shutil.copy(shutil.which("kwin_wayland"), binary)
    session_file = os.path.join(state_dir, "session.env")
    script = os.path.join(state_dir, "session.sh")
    write_session_script(script, session_file, "exec sleep infinity")
    width, height = size.split("x")
    # Fake input, for the tests to move the pointer, is offered only so.
    env = dict(env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1")
    proc = spawn(["dbus-run-session", "--", binary, "--virtual", "--socket", WAYLAND_NAME,
                  "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                  "--width", width, "--height", height, "--xwayland",
                  "--exit-with-session", script], env, log_path)
    session = wait_for(lambda: session_started(session_file), "kwin started no session",
                       [("kwin_wayland", proc)], log_path)
    return proc, session


def start_gnome_shell(size, env, state_dir, log_path, extension):
    """gnome-shell, headless, with its Xwayland and the extension in folder
    `extension` enabled, in a D-Bus session of its own. Returns (process,
    the session's environment, the Xwayland's XAUTHORITY file)."""
    if extension is None:
        raise FixtureError("gnome-shell needs --gnome-extension FOLDER")
    metadata = os.path.join(extension, "metadata.json")
    with open(metadata, encoding="utf-8") as f:
        uuid = re.search(r'"uuid"\s*:\s*"([^"]+)"', f.read()).group(1)
    shutil.copytree(extension, os.path.join(env["XDG_DATA_HOME"], "gnome-shell", "extensions", uuid))
    # The shell asks the system bus for logind; a private one answers that
    # there is none, and so does an empty /run/systemd (below).
    system_bus = os.path.join(state_dir, "system_bus")
    daemon = subprocess.run(["dbus-daemon", "--session", f"--address=unix:path={system_bus}",
                             "--fork", "--print-pid"], capture_output=True, text=True, timeout=10)
    if daemon.returncode != 0:
        raise FixtureError(f"the private system bus did not start: {daemon.stderr.strip()}")
    with open(os.path.join(state_dir, "system_bus.pid"), "w", encoding="utf-8") as f:
        f.write(daemon.stdout.strip() + "\n")
    env = dict(env, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={system_bus}", XDG_SESSION_TYPE="wayland")
    session_file = os.path.join(state_dir, "session.env")
    script = os.path.join(state_dir, "session.sh")
    write_session_script(
        script, session_file,
        f"gsettings set org.gnome.shell enabled-extensions \"['{uuid}']\"\n"
        # A test's pointer in the top left corner would open the overview.
        "gsettings set org.gnome.desktop.interface enable-hot-corners false\n"
        f"exec gnome-shell --headless --wayland --virtual-monitor {size}"
        f" --wayland-display {WAYLAND_NAME}")
    # As root, a mount namespace of its own hides logind's seats, which the
    # shell would otherwise wait for; as another user, a user namespace too.
    unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-rm"]
    tried = subprocess.run([*unshare, "true"], capture_output=True, text=True, timeout=10)
    if tried.returncode != 0:
        raise Unavailable(f"this machine refuses {' '.join(unshare)}, which the headless shell"
                          f" needs: {tried.stderr.strip()}")
    proc = spawn([*unshare, "sh", "-c", "mount -t tmpfs none /run/systemd 2>/dev/null;"
                  f" exec dbus-run-session -- {script}"], env, log_path)
    def named():
        said = re.search(r"Using public X11 display (:\d+)", tail(log_path, 400))
        cookies = glob.glob(os.path.join(env["XDG_RUNTIME_DIR"], ".mutter-Xwaylandauth.*"))
        session = session_started(session_file)
        return said and cookies and session and (said.group(1), cookies[0], session)
    display, cookie, session = wait_for(named, "gnome-shell named no X display",
                                        [("gnome-shell", proc)], log_path)
    session["DISPLAY"] = display
    # The shell opens its overview once it has started (a user's first click
    # would close it), and the overview takes the pointer from the windows.
    shell_env = dict(env, DBUS_SESSION_BUS_ADDRESS=session["DBUS_SESSION_BUS_ADDRESS"])
    properties = ["dbus-send", "--session", "--print-reply", "--dest=org.gnome.Shell",
                  "/org/gnome/Shell"]
    def overview_open():
        said = subprocess.run(properties + ["org.freedesktop.DBus.Properties.Get", "string:org.gnome.Shell",
                                            "string:OverviewActive"],
                              env=shell_env, capture_output=True, text=True, timeout=10).stdout
        return "boolean true" in said
    wait_for(overview_open, "gnome-shell showed no overview", [("gnome-shell", proc)], log_path)
    def overview_closed():
        subprocess.run(properties + ["org.freedesktop.DBus.Properties.Set", "string:org.gnome.Shell",
                                     "string:OverviewActive", "variant:boolean:false"],
                       env=shell_env, capture_output=True, timeout=10)
        return not overview_open()
    wait_for(overview_closed, "gnome-shell kept its overview open", [("gnome-shell", proc)], log_path)
    return proc, session, cookie


def run_x_tool(argv, env, input_text=None):
    try:
        done = subprocess.run(argv, env=env, input=input_text, capture_output=True,
                              text=True, timeout=10)
    except subprocess.TimeoutExpired:
        raise FixtureError(f"{' '.join(argv)} did not finish within 10 s") from None
    if done.returncode != 0:
        raise FixtureError(f"{' '.join(argv)} failed with status {done.returncode}: "
                           f"{done.stderr.strip()}")
    return done.stdout


def wm_check_window(connection):
    """The window that the window manager names in _NET_SUPPORTING_WM_CHECK
    once it has taken over the screen, or None before that."""
    check = connection.get_atom("_NET_SUPPORTING_WM_CHECK")
    prop = connection.screen().root.get_full_property(check, X.AnyPropertyType)
    if not prop or not prop.value:
        return None
    window = connection.create_resource_object("window", prop.value[0])
    # EWMH: the check window carries the same property pointing at itself;
    # some window managers set it on the root first.
    try:
        own = window.get_full_property(check, X.AnyPropertyType)
    except xerror.XError:
        return None
    return window if own and own.value and own.value[0] == window.id else None


def wait_for_window_manager(wm, display, processes, log_path):
    """Waits until the window manager manages `display`."""
    connection = xdisplay.Display(display)
    try:
        wait_for(lambda: wm_check_window(connection), f"{wm} did not take over {display}",
                 processes, log_path)
    finally:
        connection.close()


def release_name():
    """The Debian release: MARUMI2_RELEASE, else /etc/os-release's PRETTY_NAME."""
    if os.environ.get("MARUMI2_RELEASE"):
        return os.environ["MARUMI2_RELEASE"]
    try:
        with open("/etc/os-release", encoding="utf-8") as f:
            said = re.search(r'^PRETTY_NAME="?([^"\n]*)"?$', f.read(), re.M)
    except OSError:
        said = None
    return said.group(1) if said else "an unknown release"


def start(state_path, size, dpi, wm="openbox", without=(), gnome_extension=None, input_helper=None):
    """Starts the display and writes its state file. Where the desktop is
    not installed or cannot run here, writes UNAVAILABLE with the reason
    instead, for its tests to skip (unless REQUIRE_ALL is set)."""
    state_path = os.path.abspath(state_path)
    state_dir = os.path.splitext(state_path)[0] + ".d"
    _, stopped, _ = stop(state_path)
    if stopped:
        log(f"stopped leftovers of an earlier run: process groups {stopped}")
    shutil.rmtree(state_dir, ignore_errors=True)
    os.makedirs(state_dir)
    server_name = "Xwayland" if wm in COMPOSITORS else "Xvfb"
    # What the tests' output names, so that a failure says where it happened.
    names = {"RELEASE": release_name(), "VERSION": f"{named_version(wm)} ({wm})",
             "SERVER_VERSION": named_version(server_name)}
    log(f"on {release_name()}: {names['VERSION']} on {names['SERVER_VERSION']}")
    try:
        require_tools(*WINDOW_MANAGERS[wm], "xrdb")
        started(state_path, state_dir, size, dpi, wm, without, gnome_extension, input_helper, names)
    except Unavailable as error:
        stop(state_path)
        reason = " ".join(f"{wm} on {release_name()}: {error}".split())
        if os.environ.get(REQUIRE_ALL) == "1":
            raise FixtureError(f"{reason} ({REQUIRE_ALL}=1: every desktop must run)") from None
        write_state(state_path, {"WM": wm, "STATE_DIR": state_dir, **names, "UNAVAILABLE": reason})
        log(f"its tests will skip: {reason}")
    except FixtureError as error:
        raise FixtureError(f"{names['VERSION']} on {names['SERVER_VERSION']}, {release_name()}:"
                           f" {error}") from None


def started(state_path, state_dir, size, dpi, wm, without, gnome_extension, input_helper, names):
    if wm in COMPOSITORS and without:
        raise FixtureError(f"{wm}'s Xwayland cannot leave out extensions")
    env = session_env(state_dir)

    width, height = (int(v) for v in size.lower().split("x"))
    state = {"WIDTH": width, "HEIGHT": height, "DPI": dpi, "WM": wm, "STATE_DIR": state_dir, **names}
    if input_helper:
        state["INPUT_HELPER"] = os.path.abspath(input_helper)
    server_log = os.path.join(state_dir, "server.log")
    wm_log = os.path.join(state_dir, f"{wm}.log")
    try:
        if wm == "mutter":
            server, display, cookie = start_mutter(f"{width}x{height}", env, wm_log)
            state.update(DISPLAY=display, XAUTHORITY=cookie, WM_PROCESS=process_record(server.pid))
            # Written at once, so a failure below still leaves enough for `stop`.
            write_state(state_path, state)
            env["XAUTHORITY"] = os.environ["XAUTHORITY"] = cookie
            processes = [("mutter", server)]
        elif wm in ("kwin-wayland", "gnome-shell"):
            if wm == "kwin-wayland":
                server, session = start_kwin(f"{width}x{height}", env, state_dir, wm_log)
                cookie = session.get("XAUTHORITY", "")
            else:
                server, session, cookie = start_gnome_shell(f"{width}x{height}", env, state_dir,
                                                            wm_log, gnome_extension)
            display = session["DISPLAY"]
            state.update(DISPLAY=display, WM_PROCESS=process_record(server.pid),
                         SESSION_BUS=session["DBUS_SESSION_BUS_ADDRESS"],
                         WAYLAND_DISPLAY=os.path.join(env["XDG_RUNTIME_DIR"], WAYLAND_NAME))
            if cookie:
                state["XAUTHORITY"] = cookie
                env["XAUTHORITY"] = os.environ["XAUTHORITY"] = cookie
            write_state(state_path, state)
            processes = [(wm, server)]
        else:
            server, display = start_xvfb(f"{width}x{height}", dpi, server_log,
                                         [a for name in without for a in ("-extension", name)])
            state.update(DISPLAY=display, SERVER=process_record(server.pid))
            write_state(state_path, state)
        env["DISPLAY"] = display

        run_x_tool(["xrdb", "-nocpp", "-merge"], env, f"Xft.dpi: {dpi}\n")
        resources = run_x_tool(["xrdb", "-query"], env)
        if f"Xft.dpi:\t{dpi}" not in resources:
            raise FixtureError(f"Xft.dpi did not stick; xrdb -query says:\n{resources}")

        if wm not in COMPOSITORS:
            wm_env = dict(env, KWIN_COMPOSE="N", QT_QPA_PLATFORM="xcb") if wm == "kwin" else env
            manager = spawn(window_manager_argv(wm, state_dir), wm_env, wm_log)
            state["WM_PROCESS"] = process_record(manager.pid)
            write_state(state_path, state)
            processes = [(wm, manager), ("Xvfb", server)]
        wait_for_window_manager(wm, display, processes, wm_log)
    except BaseException:
        stop(state_path)
        raise

    log(f"{display} {width}x{height} at {dpi} dpi, {wm} running; state in {state_path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=("start", "stop"))
    parser.add_argument("--state", required=True, help="state file to write or read")
    parser.add_argument("--size", default="1024x768", help="screen size WxH")
    parser.add_argument("--dpi", type=int, default=96, help="Xft.dpi for the display")
    parser.add_argument("--wm", choices=sorted(WINDOW_MANAGERS), default="openbox",
                        help="the window manager (or compositor) to run")
    parser.add_argument("--without", action="append", default=[], metavar="EXTENSION",
                        help="an X extension the server leaves out (may be repeated)")
    parser.add_argument("--gnome-extension", metavar="FOLDER",
                        help="gnome-shell: the extension to install and enable")
    parser.add_argument("--input-helper", metavar="PROGRAM",
                        help="kwin-wayland: the tests' mouse and keyboard (kwin_fake_pointer.c)")
    args = parser.parse_args()
    try:
        if args.action == "start":
            start(args.state, args.size, args.dpi, args.wm, args.without, args.gnome_extension,
                  args.input_helper)
        else:
            state, _, killed = stop(args.state)
            if killed:
                log(f"had to kill process groups {killed}")
            log(f"stopped {state.get('DISPLAY', '(no display recorded)')}")
    except FixtureError as error:
        log(f"error: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
