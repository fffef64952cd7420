#!/usr/bin/env bash
# Takes the examinee's way by keyboard alone, RUNS times under xfwm4 and RUNS
# times without a window manager, on a virtual display, and checks that each
# window the program shows (password, identification, question, results,
# exit prompt) has the keyboard focus when it arrives: the X input focus is
# on a new window of the program, with the window's title. A key pressed
# then goes to it, as the examinee expects.
#
#   scripts/focus-check.sh [RUNS] [PROGRAM] [SETUP]
#       (default 30, build/ci/apps/zant-test, build/ci/apps/zant-test-setup)
#
# Needs: xvfb xfwm4 xdotool x11-utils dbus-x11. Exits 77 (ctest's "skipped")
# with the reason when one of them is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-30}
program=$(realpath "${2:-$here/../build/ci/apps/zant-test}")
setup=$(realpath "${3:-$here/../build/ci/apps/zant-test-setup}")

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xfwm4 >/dev/null || missing+=(xfwm4)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v xprop >/dev/null || missing+=(x11-utils)
command -v dbus-launch >/dev/null || missing+=(dbus-x11)
if [ "${#missing[@]}" -gt 0 ]; then
    echo "skipped: missing packages: ${missing[*]} (scripts/install-deps.sh --tests installs them)"
    exit 77
fi

work=$(mktemp -d)
cleanup() {
    set +e
    for pid in "${program_pid:-}" "${wm:-}" "${DBUS_SESSION_BUS_PID:-}" "${xvfb:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    rm -rf "$work"
    return 0
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CONFIG_DIRS="$work/etc-xdg" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '4321\n12345\n7777\n' | "$setup" --config "$XDG_CONFIG_HOME/zant-test/installation.ini" \
    --results-dir "$work/results" --password-file "$work/password.txt" \
    --question-count 1 --time-limit 900 >/dev/null

# Each way (under xfwm4, then without a window manager) gets an X server of
# its own that never resets (scripts/xvfb.sh): one that resets when the
# last program of a run leaves refuses the next run's program meanwhile, and
# one kept from the window manager's way would keep its root properties.
# shellcheck source=xvfb.sh
. "$(dirname "$0")/xvfb.sh"
eval "$(dbus-launch --sh-syntax)"

problem=""
# Waits (at most 5 s, or the bound given) until the input focus is on a window of the program
# with the title given, other than the one before; gives its id.
last=""
arrived() {
    local title=$1 step=$2 bound=${3:-5} id name pid
    local until=$((SECONDS + bound))
    while [ "$SECONDS" -lt "$until" ]; do
        id=$(xdotool getwindowfocus 2>/dev/null || true)
        if [ -n "$id" ] && [ "$id" != "$last" ]; then
            pid=$(xdotool getwindowpid "$id" 2>/dev/null || true)
            name=$(xdotool getwindowname "$id" 2>/dev/null || true)
            if [ "$pid" = "$program_pid" ] && [ "$name" = "$title" ]; then
                last=$id
                return 0
            fi
        fi
        sleep 0.02
    done
    id=$(xdotool getwindowfocus 2>/dev/null || true)
    problem="$step: «$title» had no keyboard focus within $bound s (the focus is on window $id, «$(xdotool getwindowname "$id" 2>/dev/null || true)»; the program's windows shown: $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | tr '\n' ' '))"
    return 1
}

one_run() {
    last=""
    "$program" >"$work/program.err" 2>&1 &
    program_pid=$!
    # The first window comes after the program's start, which a loaded
    # machine slows down.
    arrived "Тест ЗАНТ 2008" "the password window" 20 || return 1
    xdotool key Return
    arrived "Тест ЗАНТ 2008" "the identification window" || return 1
    xdotool type "Ivanov"
    xdotool key Return
    arrived "Вопрос" "the question window" || return 1
    xdotool key space
    xdotool key space
    arrived "Результат теста" "the results window" || return 1
    xdotool key space
    arrived "Тест ЗАНТ 2008" "the exit prompt" || return 1
    xdotool key Left Return
    local until=$((SECONDS + 5))
    while kill -0 "$program_pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$until" ] || { problem="the program did not end after Yes"; return 1; }
        sleep 0.05
    done
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

failed=0
for manager in xfwm4 none; do
    start_xvfb "$work/xvfb.log" || { cat "$work/xvfb.log" >&2; exit 1; }
    if [ "$manager" = xfwm4 ]; then
        NO_AT_BRIDGE=1 xfwm4 --compositor=off >/dev/null 2>&1 &
        wm=$!
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.05
        done
    fi
    good=0
    for run in $(seq "$runs"); do
        if one_run; then
            good=$((good + 1))
        else
            echo "  $manager, run $run: $problem"
            sed 's/^/    the program said: /' "$work/program.err" | tail -5
            kill "$program_pid" 2>/dev/null || true
            wait "$program_pid" 2>/dev/null || true
            program_pid=""
        fi
    done
    echo "$manager: every window had the keyboard focus on arrival in $good of $runs runs"
    [ "$good" -eq "$runs" ] || failed=1
    if [ "$manager" = xfwm4 ]; then
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
        wm=""
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
done
exit "$failed"
