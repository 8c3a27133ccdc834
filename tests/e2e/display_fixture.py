#!/usr/bin/python3
"""Starts and stops the X display that the end-to-end tests share.

    display_fixture.py start --state FILE --size 1024x768 --dpi 96
    display_fixture.py stop --state FILE

`start` brings up Xvfb on a display number the server picks itself
(-displayfd, so two runs never fight over a number), sets Xft.dpi, starts
openbox and waits until it manages windows, then writes FILE: KEY=VALUE lines
that harness.py reads. The servers are detached from this process so they
outlive it; CTest runs `stop` as the fixture's cleanup, also after failures.

`start` first stops whatever an earlier, aborted run left behind under the
same FILE, so a killed ctest never leaves a stale display in the way.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import time

START_TIMEOUT = 15.0
STOP_TIMEOUT = 5.0


class FixtureError(Exception):
    pass


def log(message):
    print(f"display_fixture: {message}", file=sys.stderr, flush=True)


# --- process bookkeeping -------------------------------------------------
# A pid alone may be reused after a crash; the start time from /proc/PID/stat
# makes the record name exactly one process.

def process_start_time(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    # The command name may hold spaces and parentheses; fields resume after
    # the last ')'. Field 22 (start time) is the 20th after it.
    fields = stat[stat.rindex(b")") + 2:].split()
    if fields[0] == b"Z":
        return None
    return int(fields[19])


def process_record(pid):
    return f"{pid}:{process_start_time(pid)}"


def stop_recorded(records, timeout=STOP_TIMEOUT):
    """SIGTERM, then SIGKILL, every still-living process of `records`
    ("pid:starttime" strings). Returns (stopped pids, pids that needed SIGKILL)."""
    alive = []
    for record in records:
        pid_text, _, start = record.partition(":")
        if not pid_text.isdigit():
            continue
        pid = int(pid_text)
        if start and str(process_start_time(pid)) == start:
            alive.append(pid)
    stopped = list(alive)
    for pid in alive:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + timeout
    while alive and time.monotonic() < deadline:
        reap_children()
        alive = [pid for pid in alive if process_start_time(pid) is not None]
        if alive:
            time.sleep(0.05)
    for pid in alive:
        log(f"process {pid} ignored SIGTERM; killing it")
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    reap_children()
    return stopped, alive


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
    records += [state[k] for k in ("OPENBOX", "XVFB") if k in state]
    stopped, killed = stop_recorded(records)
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
        raise FixtureError("missing programs: " + ", ".join(missing)
                           + " (install the test packages: ./setup.sh test)")


def start_xvfb(size, dpi, log_path, extra_args=()):
    read_fd, write_fd = os.pipe()
    try:
        with open(log_path, "wb") as log_file:
            proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size}x24",
                 "-dpi", str(dpi), "-noreset", "-br", "-nolisten", "tcp", *extra_args],
                stdin=subprocess.DEVNULL, stdout=log_file, stderr=log_file,
                pass_fds=(write_fd,), start_new_session=True)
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


def x_env(display, home):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display,
           "HOME": home, "LANG": "C.UTF-8"}
    for sub in ("config", "cache", "data"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    env.update(XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    return env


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


def wm_check_window(env):
    """The window openbox names in _NET_SUPPORTING_WM_CHECK once it has taken
    over the screen, or None before that."""
    out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                         capture_output=True, text=True, timeout=10).stdout
    if "window id #" not in out:
        return None
    window = out.split("#", 1)[1].split()[0].strip(",")
    # EWMH: the check window carries the same property pointing at itself;
    # openbox sets it on the root last, but checking both costs nothing.
    own = subprocess.run(["xprop", "-id", window, "_NET_SUPPORTING_WM_CHECK"], env=env,
                         capture_output=True, text=True, timeout=10).stdout
    return window if window in own else None


def start(state_path, size, dpi, without=()):
    require_tools("Xvfb", "openbox", "xrdb", "xprop")
    state_path = os.path.abspath(state_path)
    state_dir = os.path.splitext(state_path)[0] + ".d"

    _, stopped, _ = stop(state_path)
    if stopped:
        log(f"stopped leftovers of an earlier run: pids {stopped}")
    shutil.rmtree(state_dir, ignore_errors=True)
    os.makedirs(os.path.join(state_dir, "home"))
    home = os.path.join(state_dir, "home")

    width, height = (int(v) for v in size.lower().split("x"))
    xvfb_log = os.path.join(state_dir, "xvfb.log")
    openbox_log = os.path.join(state_dir, "openbox.log")
    xvfb, display = start_xvfb(f"{width}x{height}", dpi, xvfb_log,
                               [a for name in without for a in ("-extension", name)])
    state = {"DISPLAY": display, "WIDTH": width, "HEIGHT": height, "DPI": dpi,
             "STATE_DIR": state_dir, "XVFB": process_record(xvfb.pid)}
    # Written at once, so a failure below still leaves enough for `stop`.
    write_state(state_path, state)
    env = x_env(display, home)

    try:
        run_x_tool(["xrdb", "-nocpp", "-merge"], env, f"Xft.dpi: {dpi}\n")
        resources = run_x_tool(["xrdb", "-query"], env)
        if f"Xft.dpi:\t{dpi}" not in resources:
            raise FixtureError(f"Xft.dpi did not stick; xrdb -query says:\n{resources}")

        with open(openbox_log, "wb") as log_file:
            openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                       stdin=subprocess.DEVNULL, stdout=log_file,
                                       stderr=log_file, start_new_session=True)
        state["OPENBOX"] = process_record(openbox.pid)
        write_state(state_path, state)

        deadline = time.monotonic() + START_TIMEOUT
        while wm_check_window(env) is None:
            if openbox.poll() is not None:
                raise FixtureError(f"openbox exited with status {openbox.returncode};"
                                   f" log {openbox_log}:\n{tail(openbox_log)}")
            if xvfb.poll() is not None:
                raise FixtureError(f"Xvfb exited with status {xvfb.returncode};"
                                   f" log {xvfb_log}:\n{tail(xvfb_log)}")
            if time.monotonic() > deadline:
                raise FixtureError(f"openbox did not take over {display} within"
                                   f" {START_TIMEOUT:.0f} s; log {openbox_log}:\n{tail(openbox_log)}")
            time.sleep(0.05)
    except BaseException:
        stop(state_path)
        raise

    log(f"{display} {width}x{height} at {dpi} dpi, openbox running; state in {state_path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=("start", "stop"))
    parser.add_argument("--state", required=True, help="state file to write or read")
    parser.add_argument("--size", default="1024x768", help="screen size WxH")
    parser.add_argument("--dpi", type=int, default=96, help="Xft.dpi for the display")
    parser.add_argument("--without", action="append", default=[], metavar="EXTENSION",
                        help="an X extension the server leaves out (may be repeated)")
    args = parser.parse_args()
    try:
        if args.action == "start":
            start(args.state, args.size, args.dpi, args.without)
        else:
            state, _, killed = stop(args.state)
            if killed:
                log(f"had to kill pids {killed}")
            log(f"stopped {state.get('DISPLAY', '(no display recorded)')}")
    except FixtureError as error:
        log(f"error: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
