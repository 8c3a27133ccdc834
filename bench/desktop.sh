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

# mawk's %d stops at 2^31 - 1: 2.1 s of CPU in nanoseconds, reached within
# an hour's run. %.0f prints the whole sum.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

median() { # median FORMAT VALUE...
    local format=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v f="$format" '{ v[NR] = $1 } END {
        printf f, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
