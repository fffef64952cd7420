# shellcheck shell=bash
# Finding and driving the real program's windows under Xvfb with xdotool,
# for the scripts that run the real zant-test (sourced, not run). The script
# that sources it defines `x` (an X call under a time limit), `step` (where it
# is, for its failure message) and `fail`, and sets `pid` to the program's.

# The program's one visible window of the given size (the windows all carry
# the same caption), focused for the keys that follow; there is no window
# manager to do it.
# xdotool's windowfocus --sync would wait for ever for a focus change that
# never comes; the focus is asked for and then looked at, up to 5 s.
# shellcheck disable=SC2154 # pid is the sourcing script's
window() {
    local id="" focused=""
    step "waiting for the window of size $1"
    for _ in $(seq 200); do
        for w in $(x xdotool search --onlyvisible --pid "$pid" --name '' 2>/dev/null); do
            x xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: $1\$" && id=$w
        done
        [ -n "$id" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window of size $1"
        sleep 0.05
    done
    [ -n "$id" ] || fail "no window of size $1 within 10 s"
    step "focusing the window of size $1"
    for _ in $(seq 100); do
        x xdotool windowfocus "$id" 2>/dev/null || true
        focused=$(x xdotool getwindowfocus 2>/dev/null || true)
        [ "$focused" = "$id" ] && break
        sleep 0.05
    done
    [ "$focused" = "$id" ] || fail "the window of size $1 did not get the focus within 5 s"
    echo "$id"
}
keys() { x xdotool key --delay 20 "$@"; }
text() { x xdotool type --delay 20 "$1"; }
