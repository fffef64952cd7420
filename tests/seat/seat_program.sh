#!/usr/bin/env bash
# A real zant-test seat under Xvfb, driven with xdotool, with a classroom
# server named in its installation: the examinee's way to the first
# question, then the program ended by SCENARIO. tst_seat_program runs it
# and reads the server afterwards.
#
#   tests/seat/seat_program.sh BUILD_DIR SCENARIO SURNAME
#
# SCENARIO: sigterm | sighup | xserver (the X server killed).
# ZANT_SEAT_SERVER holds the seats' connection string. Once the first press
# is answered the script prints "pressed" and waits (up to 30 s) for a line
# on standard input, so that the caller may stop the server first. Last it
# prints "status N" (the program's exit status) and the program's standard
# error, each line after "err: ".
# Needs: xvfb xdotool x11-utils (scripts/install-deps.sh installs them).
set -euo pipefail

build=$1
scenario=$2
surname=$3
# shellcheck source=../../scripts/xvfb.sh
. "$(dirname "$0")/../../scripts/xvfb.sh"
program="$build/apps/zant-test"
setup="$build/apps/zant-test-setup"

work=$(mktemp -d)
xvfb=""
pid=""
watchdog=""
cleanup() {
    [ -n "$watchdog" ] && kill $(pgrep -P "$watchdog") "$watchdog" 2>/dev/null
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
at="starting"
fail() {
    echo "FAIL ($scenario) at \"$at\": $*" >&2
    [ -s "$work/err" ] && sed 's/^/  zant-test: /' "$work/err" >&2
    [ -s "$work/xvfb.log" ] && sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
    exit 1
}
step() { at=$*; }
x() {
    timeout -k 1 5 "$@" || {
        local rc=$?
        [ "$rc" -eq 124 ] && fail "$1 $2 did not answer within 5 s"
        return "$rc"
    }
}
# The whole run has 50 s, inside the caller's bound.
{ sleep 50 && kill -USR1 $$; } </dev/null >/dev/null 2>&1 &
watchdog=$!
trap 'fail "still running after 50 s"' USR1

export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8
unset QT_QPA_PLATFORM
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
step "recording the server"
"$setup" --server "$ZANT_SEAT_SERVER" >/dev/null || fail "zant-test-setup --server failed"

step "starting Xvfb"
start_xvfb "$work/xvfb.log" || fail "no X server"
step "starting the program"
# When its X server is gone Qt ends the program from inside the X event
# reader, and fontconfig's allocations are left behind (seen with Qt 6.8):
# under the sanitizers that would turn the exit status into the leak check's.
# The status is what is looked at here, so leaks are not, in that case alone.
if [ "$scenario" = xserver ] && [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
"$program" 2>"$work/err" &
pid=$!

# window SIZE, keys KEY..., text TEXT
# shellcheck source=../support/program_windows.sh
. "$(dirname "$0")/../support/program_windows.sh"

# The examinee's way: the empty password, the surname, the first press.
window 299x108 >/dev/null
keys Return
window 312x150 >/dev/null
text "$surname" && keys Return
question=$(window 710x476)
keys space
step "waiting for question 1 from the server"
for _ in $(seq 200); do
    x xdotool getwindowname "$question" 2>/dev/null | grep -q 'Вопрос № 1' && break
    sleep 0.05
done
x xdotool getwindowname "$question" | grep -q 'Вопрос № 1' ||
    fail "the question window's caption is not «Вопрос № 1» 10 s after the first press"
echo pressed
step "waiting for the caller"
read -r -t 30 _ || fail "no line on standard input within 30 s"

step "ending the program by $scenario"
case $scenario in
sigterm) kill -TERM "$pid" ;;
sighup) kill -HUP "$pid" ;;
xserver) kill "$xvfb" && xvfb="" ;;
*) fail "unknown scenario" ;;
esac
step "waiting for the program to end"
status=""
for _ in $(seq 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
        status=0
        wait "$pid" || status=$?
        pid=""
        break
    fi
    sleep 0.05
done
[ -n "$status" ] || fail "the program did not end within 15 s"
echo "status $status"
sed 's/^/err: /' "$work/err"
