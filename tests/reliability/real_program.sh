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
# shellcheck source=../../scripts/xvfb.sh
. "$(dirname "$0")/../../scripts/xvfb.sh"
program="$build/apps/zant-test"
setup="$build/apps/zant-test-setup"

work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
    [ -n "$watchdog" ] && kill $(pgrep -P "$watchdog") "$watchdog" 2>/dev/null
    [ -n "$pid" ] && kill -CONT "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Where the script was, whether the program still runs (or how it ended),
# and what the program and the X server said go with a failure, to tell why.
at="starting"
fail() {
    echo "FAIL ($scenario) at \"$at\": $*" >&2
    if [ -n "$pid" ]; then
        if kill -0 "$pid" 2>/dev/null; then
            echo "  the program still runs ($(tr -d '\0' </proc/"$pid"/stat 2>/dev/null | awk '{print "state " $3}'))" >&2
        else
            local rc=0
            wait "$pid" 2>/dev/null || rc=$?
            echo "  the program has ended, exit status $rc" >&2
            pid=""
        fi
    fi
    if [ -n "$xvfb" ]; then
        if kill -0 "$xvfb" 2>/dev/null; then
            local answers=no
            timeout -k 1 5 xdpyinfo >/dev/null 2>&1 && answers=yes
            echo "  Xvfb on $DISPLAY still runs; a client gets through now: $answers" >&2
        else
            echo "  Xvfb on ${DISPLAY:-?} has ended" >&2
        fi
    fi
    [ -s "$work/err" ] && sed 's/^/  zant-test: /' "$work/err" >&2
    [ -s "$work/xvfb.log" ] && sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
    exit 1
}
step() { at=$*; }
# Every X client call is bounded: none of them may wait for ever on a
# server or a window manager that does not answer.
x() {
    timeout -k 1 5 "$@" || {
        local rc=$?
        [ "$rc" -eq 124 ] && fail "$1 $2 did not answer within 5 s"
        return "$rc"
    }
}
# The whole scenario has 45 s, well inside ctest's 60: past that it fails
# here, saying where it was, instead of being killed without a word.
# It holds none of the script's output open: ctest waits for that to close.
watchdog=""
{ sleep 45 && kill -USR1 $$; } </dev/null >/dev/null 2>&1 &
watchdog=$!
trap 'fail "still running after 45 s"' USR1

export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8
unset QT_QPA_PLATFORM
mkdir -p "$XDG_RUNTIME_DIR" "$work/results" && chmod 700 "$XDG_RUNTIME_DIR"
printf '2468\n13579\n1111\n' | "$setup" --results-dir "$work/results" >/dev/null

step "starting Xvfb"
start_xvfb "$work/xvfb.log" || fail "no X server"

step "starting the program"
"$program" 2>"$work/err" &
pid=$!

# window SIZE, keys KEY..., text TEXT
# shellcheck source=../support/program_windows.sh
. "$(dirname "$0")/../support/program_windows.sh"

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
# Waits up to 15 s for the program to end; its exit status goes to $status.
status=""
ended() {
    step "waiting for the program to end"
    for _ in $(seq 300); do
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

step "$scenario"
case $scenario in
stop)
    # Stopped for longer than the time left: once it runs again the test
    # ends by time, with the answer on screen not counted. How soon the late
    # tick ends it is tst_late_tick's, with a clock of its own; here only the
    # real stop and continue, so the time it took is said, not judged.
    sleep 0.3
    step "stopping the program"
    kill -STOP "$pid"
    sleep $((limit + 1))
    kill -CONT "$pid"
    started=$(date +%s%N)
    window 375x215 >/dev/null
    shown_after=$((($(date +%s%N) - started) / 1000000))
    visible=$(x xdotool search --onlyvisible --pid "$pid" --name '' || true)
    if grep -qx "$question" <<<"$visible"; then
        fail "question window still shown"
    fi
    keys space # OK: the results file
    step "waiting for the results file"
    for _ in $(seq 100); do [ -s "$results_file" ] && break; sleep 0.05; done
    echo "results window ${shown_after} ms after SIGCONT"
    grep -qx 'Ответов 0' <(iconv -f CP1251 -t UTF-8 "$results_file" | tr -d '\r') ||
        fail "the answer on screen was counted"
    ;;
xkill | xserver | sighup | sigint)
    keys space # confirms the only question: the test has ended
    window 375x215 >/dev/null
    step "ending the program by $scenario"
    case $scenario in
    xkill) x xdotool windowkill "$(x xdotool getwindowfocus)" ;;
    xserver) kill "$xvfb" && xvfb="" ;;
    sighup) kill -HUP "$pid" ;;
    sigint) kill -INT "$pid" ;;
    esac
    ended || fail "the program did not end"
    case $scenario in
    sighup | sigint) [ "$status" -eq 0 ] || fail "exit status $status" ;;
    *) grep -q 'X11 connection broke' "$work/err" ||
        fail "exit status $status, and the program did not say its X connection broke" ;;
    esac
    echo "ended with status $status"
    ;;
xkill-during-test)
    step "killing the question window's connection"
    x xdotool windowkill "$question"
    ended || fail "the program did not end"
    [ -e "$results_file" ] && fail "a results file was written during the test"
    echo "no results file"
    exit 0
    ;;
*) fail "unknown scenario" ;;
esac

step "reading the results file"
[ -s "$results_file" ] || fail "no results file"
iconv -f CP1251 -t UTF-8 "$results_file" | tr -d '\r' >"$work/results.txt"
cat "$work/results.txt"
if [ "$(head -1 "$work/results.txt")" != Ivanov ] || [ "$(wc -l <"$work/results.txt")" -ne 3 ]; then
    fail "not a whole results file"
fi
