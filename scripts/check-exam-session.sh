#!/usr/bin/env bash
# The exam session (zant-test-session) on a virtual X display of its own, as
# a display manager would start it, with the examinee at the keyboard:
#   way     the program appears under the session's window manager, its
#           first window centred with its frame, and has the only windows
#           there; Alt+F2, Ctrl+Alt+T, Super, Alt+F1,
#           Ctrl+Esc, Ctrl+Alt+Backspace, xfwm4's usual keys (show the
#           desktop, add or switch workspaces, hide, close) and clicks on the
#           background start no process (the session's process tree is the
#           same before and after), and Alt+Tab stays on the program's
#           windows; then the examinee's way (empty password, surname, two
#           questions, the results window, «Да» at the exit prompt) ends
#           the session with status 0, and the results file and the journal
#           are written;
#   kill    the program killed with SIGKILL during the test ends the session;
#   logout  SIGTERM to the session, as a display manager sends at logout,
#           ends the program cleanly (status 0) and the session.
# In each, no process of the session is left afterwards: none of the PIDs of
# its tree, and no process with the session's display in its environment.
#
#   scripts/check-exam-session.sh [BUILD_DIR] [SCENARIO]   (build/ci, way)
#
# Needs: xvfb xfwm4 xdotool x11-utils x11-xkb-utils dbus-x11
# (scripts/install-deps.sh --tests installs them). Exits 77 (ctest's
# "skipped") with the reason when one is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build/ci}")
scenario=${2:-way}

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xfwm4 >/dev/null || missing+=(xfwm4)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v xprop >/dev/null || missing+=(x11-utils)
command -v setxkbmap >/dev/null || missing+=(x11-xkb-utils)
command -v dbus-launch >/dev/null || missing+=(dbus-x11)
command -v dbus-daemon >/dev/null || missing+=(dbus-daemon)
if [ "${#missing[@]}" -gt 0 ]; then
    echo "skipped: missing packages: ${missing[*]} (scripts/install-deps.sh --tests installs them)"
    exit 77
fi

# The machine's own system-wide installation would win over the test's: it is
# hidden behind an empty folder in a private mount namespace.
if [ -e /etc/xdg/zant-test ] && [ -z "${ZANT_CHECK_SYSTEM_HIDDEN:-}" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: /etc/xdg/zant-test exists, and hiding it takes root"
        exit 77
    fi
    exec unshare --mount --propagation private env ZANT_CHECK_SYSTEM_HIDDEN=1 sh -c \
        'mount -t tmpfs -o mode=755 tmpfs /etc/xdg/zant-test && exec "$0" "$@"' \
        "$here/check-exam-session.sh" "$build" "$scenario"
fi

work=$(mktemp -d)
xvfb=""
session=""
display=""
# A process's start, in clock ticks since boot (the field after the
# command, which may hold blanks, is the third; the start is the 22nd).
started() { { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $20 }'; } 2>/dev/null; }
# Processes started since the session that still carry this display in
# their environment: the session's, when it left any. (An earlier one may
# have had the same display number with another X server.) The check's own
# tools (xdotool, xprop) have ended by the time this runs.
left_behind() {
    local environ pid start
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [ "$pid" = "$$" ] && continue
        start=$(started "$pid")
        [ -n "$start" ] && [ "$start" -ge "$session_start" ] || continue
        if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "DISPLAY=$display"; then
            echo "$pid"
        fi
    done
}
cleanup() {
    set +e
    if [ -n "$session" ] && kill -0 "$session" 2>/dev/null; then
        kill -TERM "$session"
        for _ in $(seq 100); do kill -0 "$session" 2>/dev/null || break; sleep 0.1; done
    fi
    # Only what this check started: the processes of the session's tree seen
    # here that still have its display.
    if [ -n "$display" ] && [ -s "$work/seen" ]; then
        for pid in $(awk '{ print $1 }' "$work/seen" | sort -u); do
            { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "DISPLAY=$display" &&
                kill -KILL "$pid"
        done
    fi
    [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID"
    [ -n "$xvfb" ] && kill "$xvfb"
    wait 2>/dev/null
    rm -rf "$work"
    return 0
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() {
    echo "FAIL ($scenario): $*" >&2
    [ -s "$work/err" ] && sed 's/^/  session: /' "$work/err" >&2
    exit 1
}

# Nothing of the real home is read or written.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8
unset DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/results" && chmod 700 "$XDG_RUNTIME_DIR"
# The examinee's way with two questions, from the account's own installation.
printf '2468\n13579\n1111\n' | "$build/apps/zant-test-setup" \
    --results-dir "$work/results" --question-count 2 --time-limit 600 >/dev/null

# A free display number, chosen by Xvfb itself; no reset when the last
# client leaves, which under load can turn a client away.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start within 20 s"
display=":$(cat "$work/display")"
x() { DISPLAY=$display "$@"; }
for _ in $(seq 200); do x xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
# The user's session bus, which a display manager's session has; the
# program's accessibility bridge uses it. It does not know the display.
eval "$(dbus-launch --sh-syntax)"

DISPLAY=$display "$build/apps/zant-test-session" --program "$build/apps/zant-test" \
    2>"$work/err" &
session=$!
session_start=$(started "$session")

# The session's process tree below it, one "PID NAME" a line.
tree() {
    ps -e -o pid=,ppid=,comm= | awk -v root="$session" '
        { parent[$1] = $2; name[$1] = $3 }
        END {
            for (p in parent) {
                q = p
                while (q in parent && q != root && q > 1) q = parent[q]
                if (q == root && p != root) print p, name[p]
            }
        }' | sort -n | tee -a "$work/seen"
}
program_pid() { tree | awk '$2 == "zant-test" { print $1 }'; }
# Waits up to 20 s (the first window comes after the window manager) for the
# active window to be the program's and of the given size; prints its id.
# When the window manager has not given a new window the focus within a few
# seconds, the program's one visible window is activated, as a click on it
# would.
window() {
    local size=$1 pid="" id="" i w
    for i in $(seq 200); do
        [ -n "$pid" ] || pid=$(program_pid)
        [ -n "$pid" ] && id=$(x xdotool getactivewindow 2>/dev/null || true)
        if [ -n "$id" ] && [ "$(x xprop -id "$id" _NET_WM_PID 2>/dev/null | sed 's/.*= //')" = "$pid" ] &&
            x xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $size\$"; then
            echo "$id"
            return 0
        fi
        if [ -n "$pid" ] && [ $((i % 30)) -eq 0 ]; then
            for w in $(x xdotool search --onlyvisible --pid "$pid" --name '' 2>/dev/null); do
                if x xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: $size\$"; then
                    echo "check-exam-session.sh: the $size window has no focus; activating it" >&2
                    x xdotool windowactivate "$w" 2>/dev/null || true
                fi
            done
        fi
        sleep 0.1
    done
    fail "no active window of the program of size $size (program: ${pid:-not running}; active: ${id:-none}; shown: $(for w in $(x xdotool search --onlyvisible --pid "${pid:-0}" --name '' 2>/dev/null); do
        printf '%s %s; ' "$w" "$(x xdotool getwindowgeometry "$w" | grep -o '[0-9]*x[0-9]*$')"; done) tree: $(tree | tr '\n' ' '))"
}
keys() { x xdotool key --delay 40 "$@"; }
text() { x xdotool type --delay 40 "$1"; }
prop() { x xprop -root "$1" 2>/dev/null | sed 's/.*= //'; }
# Waits up to 15 s for the session to end; its status goes to $status.
status=""
session_ended() {
    for _ in $(seq 150); do
        if ! kill -0 "$session" 2>/dev/null; then
            status=0
            wait "$session" || status=$?
            session=""
            return 0
        fi
        sleep 0.1
    done
    fail "the session did not end within 15 s (tree: $(tree | tr '\n' ' '))"
}

window 299x108 >/dev/null
before=$(tree)
echo "the session's processes:"
sed 's/^/  /' <<<"$before"
unexpected=$(awk '$2 !~ /^(zant-test|xfwm4|dbus-daemon|xfconfd)$/' <<<"$before")
[ -z "$unexpected" ] || fail "the session runs more than the program and its window manager: $unexpected"
grep -q ' xfwm4$' <<<"$before" || fail "no xfwm4 in the session"
program=$(program_pid)

case $scenario in
way)
    # Every window the window manager manages, the ones Alt+Tab goes
    # through, is the program's.
    clients() {
        local list w
        list=$(x xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*' || true)
        [ -n "$list" ] || fail "the window manager lists no window"
        for w in $list; do
            [ "$(x xprop -id "$w" _NET_WM_PID | sed 's/.*= //')" = "$program" ] ||
                fail "window $w ($(x xprop -id "$w" WM_NAME)) is not the program's"
        done
    }
    clients
    # Centred with its frame in the work area, as on a desktop (within half
    # a pixel).
    first=$(window 299x108)
    read -r dx dy < <(awk -v g="$(x xwininfo -id "$first" | awk '/Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')" \
        -v e="$(x xprop -id "$first" _NET_FRAME_EXTENTS | sed 's/.*= //')" \
        -v a="$(prop _NET_WORKAREA | cut -d, -f1-4)" 'BEGIN {
        split(g, c, " "); split(e, f, ", "); split(a, w, ", ");
        print 2 * (c[1] - f[1]) + c[3] + f[1] + f[2] - (2 * w[1] + w[3]),
              2 * (c[2] - f[3]) + c[4] + f[3] + f[4] - (2 * w[2] + w[4]) }')
    if [ "${dx#-}" -gt 1 ] || [ "${dy#-}" -gt 1 ]; then
        fail "the first window is off the centre by ($dx/2, $dy/2) px"
    fi
    echo "the first window is centred with its frame"
    # The keys that start programs in desktops, and xfwm4's own keys that would
    # hide the program's window or show an empty workspace in its usual
    # settings; then clicks of every button on the background.
    for key in alt+F2 ctrl+alt+t Super_L Super_R alt+F1 ctrl+Escape alt+F3 ctrl+alt+BackSpace \
        ctrl+alt+Delete ctrl+alt+F2 ctrl+alt+d alt+Insert ctrl+F2 ctrl+alt+Right ctrl+alt+End \
        alt+F9 alt+F4 alt+F11 super+e super+r Print; do
        keys "$key"
        sleep 0.2
    done
    x xdotool mousemove 5 5 click 3 sleep 0.2 click 2 sleep 0.2 click 1 sleep 0.2 mousemove 512 384
    sleep 1
    after=$(tree)
    [ "$after" = "$before" ] ||
        fail "the keys changed the session's processes: before: $(tr '\n' ' ' <<<"$before"); after: $(tr '\n' ' ' <<<"$after")"
    [ "$(prop _NET_NUMBER_OF_DESKTOPS)" = 1 ] || fail "workspaces: $(prop _NET_NUMBER_OF_DESKTOPS)"
    [ "$(prop _NET_CURRENT_DESKTOP)" = 0 ] || fail "on workspace $(prop _NET_CURRENT_DESKTOP)"
    [ "$(prop _NET_SHOWING_DESKTOP)" != 1 ] || fail "the desktop is shown instead of the windows"
    kill -0 "$xvfb" || fail "the X server ended"
    clients
    password=$(window 299x108)
    keys alt+Tab
    sleep 0.5
    [ "$(x xdotool getactivewindow)" = "$password" ] || fail "Alt+Tab left the program's window"
    echo "no key and no click started a process; the program's window is still the active one"

    # Super+E and the like may have typed a letter into the password box.
    keys ctrl+a BackSpace
    keys Return # the examinee's way: an empty password
    window 312x150 >/dev/null
    text Ivanov && keys Return
    window 710x476 >/dev/null
    keys space # the first press: question 1
    sleep 0.5
    keys space # question 2
    sleep 0.5
    keys space # the end of the test
    results_window=$(window 375x215)
    keys space # OK: the results file, then the exit prompt
    prompt=""
    for _ in $(seq 100); do
        prompt=$(x xdotool getactivewindow 2>/dev/null || true)
        [ -n "$prompt" ] && [ "$prompt" != "$results_window" ] &&
            [ "$(x xprop -id "$prompt" _NET_WM_PID | sed 's/.*= //')" = "$program" ] && break
        prompt=""
        sleep 0.1
    done
    [ -n "$prompt" ] || fail "no exit prompt after the results window's OK"
    echo "exit prompt: $(x xdotool getwindowgeometry "$prompt" | grep Geometry)"
    last=$(tree)
    keys shift+Tab space # «Да» (the default is «Нет»)
    session_ended
    [ "$status" -eq 0 ] || fail "the session ended with status $status"
    results="$work/results/Тест ЗАНТ 2008 Ivanov.txt"
    [ -s "$results" ] || fail "no results file"
    [ "$(iconv -f CP1251 -t UTF-8 "$results" | tr -d '\r' | head -1)" = Ivanov ] ||
        fail "the results file does not name Ivanov"
    journals=("$work/results/Журнал/"*Ivanov*.json)
    [ -s "${journals[0]}" ] || fail "no journal"
    echo "«Да» ended the session with status 0; results file and journal written"
    ;;
kill)
    window 299x108 >/dev/null
    keys Return
    window 312x150 >/dev/null
    text Ivanov && keys Return
    window 710x476 >/dev/null
    keys space
    sleep 0.5
    last=$(tree)
    kill -KILL "$program"
    session_ended
    [ "$status" -eq 137 ] || fail "the session ended with status $status, not 137 (128 + SIGKILL)"
    echo "the program's SIGKILL ended the session with status 137"
    ;;
logout)
    keys Return
    window 312x150 >/dev/null
    last=$(tree)
    kill -TERM "$session"
    session_ended
    [ "$status" -eq 0 ] || fail "the session ended with status $status"
    echo "SIGTERM to the session ended the program and the session with status 0"
    ;;
*) fail "unknown scenario" ;;
esac

# Nothing of the session is left: neither a process of its last tree nor any
# process that has its display.
sleep 0.3
for pid in $(awk '{ print $1 }' <<<"$last"); do
    [ -d "/proc/$pid" ] && fail "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) outlived the session"
done
stray=$(left_behind)
[ -z "$stray" ] || fail "processes with the session's display left: $(for p in $stray; do
    printf '%s (%s) ' "$p" "$(cat "/proc/$p/comm" 2>/dev/null)"; done)"
kill -0 "$xvfb" || fail "the X server ended"
echo "no process of the session is left"
