# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Sourced by bench/run and bench/wake_floor: private desktops, and figures
# of a process read from /proc. The script that sources it sets $work (its
# scratch folder) and the array started (pids it ends on exit), and defines
# die MESSAGE.

# start_desktop NAME: a private Xvfb with openbox; sets DESKTOP to its display
# and SERVER to the Xvfb's pid.
start_desktop() {
    local fd=$work/displayfd-$1
    exec 3>"$fd"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb-$1.log" 2>&1 &
    SERVER=$!
    started+=($!)
    exec 3>&-
    for _ in $(seq 100); do
        [ -s "$fd" ] && break
        sleep 0.1
    done
    [ -s "$fd" ] || die "Xvfb did not start: $(cat "$work/xvfb-$1.log")"
    DESKTOP=:$(head -n1 "$fd")
    DISPLAY=$DESKTOP openbox >"$work/openbox-$1.log" 2>&1 &
    started+=($!)
    for _ in $(seq 100); do
        DISPLAY=$DESKTOP xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    DISPLAY=$DESKTOP xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
        die "openbox did not start"
}

# Every program gets clean surroundings of its own: two builds of marumi2 in
# one run must neither share a settings file nor see each other's lock.
surroundings() { # surroundings PROGRAM: sets SURROUNDINGS to env assignments
    mkdir -p "$work/config-$1" "$work/runtime-$1"
    chmod 700 "$work/runtime-$1"
    SURROUNDINGS=(XDG_CONFIG_HOME="$work/config-$1" XDG_RUNTIME_DIR="$work/runtime-$1")
}

alive() { [ -d "/proc/$1" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
# end_program PID: asks it to end, and ends it after 5 s if it has not: a
# program that deadlocks in its own handler of SIGTERM (oneko can, now and
# then) must not hold up the run.
end_program() {
    kill -TERM "$1" 2>/dev/null
    for _ in $(seq 50); do alive "$1" || return 0; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null
}
# end_programs PID...: end_program for all of them at once, and wait for that
end_programs() {
    local pid enders=()
    for pid in "$@"; do
        end_program "$pid" &
        enders+=($!)
    done
    wait "${enders[@]}" 2>/dev/null
}

# mawk's %d stops at 2^31 - 1: 2.1 s of CPU in nanoseconds, reached within
# an hour's run. %.0f prints the whole sum.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

median() { # median FORMAT VALUE...
    local format=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v f="$format" '{ v[NR] = $1 } END {
        printf f, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# DAMON, the kernel's memory access monitor, runs on some virtual machines so
# that the host can page out memory that has gone cold. While it watches, a
# process here pays at every wake-up in proportion to the 4 KiB pages it holds
# resident, whatever it does when woken: that is the machine, not the program
# (docs/bench-results.md, "A wake-up's cost was the machine's memory
# monitor"). damon_state prints "none", "off" or "on" (one or more monitors
# running); pause_damon stops the running monitors and resume_damon starts
# again the ones pause_damon stopped (call it on exit).
damon_monitors=/sys/kernel/mm/damon/admin/kdamonds
damon_state() {
    local states
    states=$(cat "$damon_monitors"/[0-9]*/state 2>/dev/null)
    if [ -z "$states" ]; then echo none
    elif echo "$states" | grep -qx on; then echo on
    else echo off
    fi
}
paused_damon=()
pause_damon() {
    local state
    for state in "$damon_monitors"/[0-9]*/state; do
        [ "$(cat "$state" 2>/dev/null)" = on ] || continue
        echo off 2>/dev/null >"$state" || die "could not pause DAMON ($state): run as root, or without --pause-damon"
        paused_damon+=("$state")
    done
}
resume_damon() {
    local state
    for state in "${paused_damon[@]}"; do echo on >"$state" 2>/dev/null; done
    paused_damon=()
}
# damon_line: one line for a report on what DAMON did during the run
damon_line() {
    local state
    state=$(damon_state)
    if [ ${#paused_damon[@]} -gt 0 ]; then
        echo "kernel memory monitor (DAMON): paused for this run (--pause-damon), resumed after"
    elif [ "$state" = on ]; then
        echo "kernel memory monitor (DAMON): ON. On the development VM it adds about 0.011 ms to every wake-up for each MB a process holds in 4 KiB pages; --pause-damon measures without it"
    else
        echo "kernel memory monitor (DAMON): $state"
    fi
}
