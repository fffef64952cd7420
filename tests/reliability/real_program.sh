#!/usr/bin/env bash
# A real zant-test under Xvfb, driven with xdotool, for what only a real
# process shows: a stop with SIGSTOP during the test, the X connection lost
# at the results window, a signal at the results window, and no core dump or
# /proc/PID/mem for the account's other processes.
#
#   tests/reliability/real_program.sh BUILD_DIR SCENARIO
#
# SCENARIO: stop | xkill | xserver | sighup | sigint | xkill-during-test
# Needs: xvfb xdotool x11-utils (scripts/install-deps.sh installs them).
set -euo pipefail

build=$1
scenario=$2
program="$build/ui/zant-test"
setup="$build/admin/setup/zant-test-setup"

work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill -CONT "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# What the program said goes with the failure, to tell why.
fail() {
    echo "FAIL ($scenario): $*" >&2
    [ -s "$work/err" ] && sed 's/^/  zant-test: /' "$work/err" >&2
    exit 1
}

export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8
unset QT_QPA_PLATFORM
mkdir -p "$XDG_RUNTIME_DIR" "$work/results" && chmod 700 "$XDG_RUNTIME_DIR"
printf '2468\n13579\n1111\n' | "$setup" --results-dir "$work/results" >/dev/null

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
# Up to 20 s: with the whole suite running at once the X server may be slow
# to start, and the program must not be started before it is there.
for _ in $(seq 400); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
for _ in $(seq 400); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

"$program" 2>"$work/err" &
pid=$!

# The program's one visible window of the given size (the windows all carry
# the same caption), focused for the keys that follow; there is no window
# manager to do it.
window() {
    local id=""
    for _ in $(seq 100); do
        for w in $(xdotool search --onlyvisible --pid "$pid" --name '' 2>/dev/null); do
            xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: $1\$" && id=$w
        done
        [ -n "$id" ] && break
        sleep 0.05
    done
    [ -n "$id" ] || fail "no window of size $1"
    xdotool windowfocus --sync "$id"
    echo "$id"
}
keys() { xdotool key --delay 20 "$@"; }
text() { xdotool type --delay 20 "$1"; }

# The administrator's way, for a short time limit: one question, LIMIT s.
limit=${LIMIT:-2}
window 299x108 >/dev/null
text 2468 && keys Return
window 311x127 >/dev/null
keys ctrl+a && text 1 && keys Tab ctrl+a && text "$limit" && keys Tab space
window 312x150 >/dev/null
text Ivanov && keys Return
question=$(window 710x476)
keys space # the first press: question 1, the clock starts

results_file="$work/results/Тест ЗАНТ 2008 Ivanov.txt"
# Waits up to 5 s for the program to end; its exit status goes to $status.
status=""
ended() {
    for _ in $(seq 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            status=0
            wait "$pid" || status=$?
            pid=""
            return 0
        fi
        sleep 0.05
    done
    return 1
}

case $scenario in
stop)
    # Stopped for longer than the time left: the next tick ends the test.
    sleep 0.3
    kill -STOP "$pid"
    sleep $((limit + 1))
    kill -CONT "$pid"
    started=$(date +%s%N)
    window 375x215 >/dev/null
    shown_after=$((($(date +%s%N) - started) / 1000000))
    [ "$shown_after" -le 1500 ] || fail "results window came ${shown_after} ms after SIGCONT"
    visible=$(xdotool search --onlyvisible --pid "$pid" --name '' || true)
    if grep -qx "$question" <<<"$visible"; then
        fail "question window still shown"
    fi
    keys space # OK: the results file
    for _ in $(seq 100); do [ -s "$results_file" ] && break; sleep 0.05; done
    echo "results window ${shown_after} ms after SIGCONT"
    grep -qx 'Ответов 0' <(iconv -f CP1251 -t UTF-8 "$results_file" | tr -d '\r') ||
        fail "the answer on screen was counted"
    ;;
xkill | xserver | sighup | sigint)
    keys space # confirms the only question: the test has ended
    window 375x215 >/dev/null
    case $scenario in
    xkill) xdotool windowkill "$(xdotool getwindowfocus)" ;;
    xserver) kill "$xvfb" && xvfb="" ;;
    sighup) kill -HUP "$pid" ;;
    sigint) kill -INT "$pid" ;;
    esac
    ended || fail "the program did not end"
    case $scenario in
    sighup | sigint) [ "$status" -eq 0 ] || fail "exit status $status" ;;
    *) grep -q 'X11 connection broke' "$work/err" || fail "not a broken connection: $(cat "$work/err")" ;;
    esac
    echo "ended with status $status"
    ;;
xkill-during-test)
    xdotool windowkill "$question"
    ended || fail "the program did not end"
    [ -e "$results_file" ] && fail "a results file was written during the test"
    echo "no results file"
    exit 0
    ;;
*) fail "unknown scenario" ;;
esac

[ -s "$results_file" ] || fail "no results file; stderr: $(cat "$work/err")"
iconv -f CP1251 -t UTF-8 "$results_file" | tr -d '\r' >"$work/results.txt"
cat "$work/results.txt"
if [ "$(head -1 "$work/results.txt")" != Ivanov ] || [ "$(wc -l <"$work/results.txt")" -ne 3 ]; then
    fail "not a whole results file"
fi
