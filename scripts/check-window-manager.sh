#!/usr/bin/env bash
# Walks the administrator's way through every window under a real window
# manager (xfwm4, and xfce4-panel's task bar where it is installed) on a
# virtual 1280x1024 screen, and checks with xprop and xwininfo what each
# window tells the window manager and where it ends up:
#   - the six dialogs carry _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER, the
#     question window neither;
#   - _MOTIF_WM_HINTS asks for moving only (the question window: resizing
#     too) and for a title bar and a border only;
#   - the window with its frame (_NET_FRAME_EXTENTS) is centred in the work
#     area within half a pixel.
# Fails when any check fails. With OUT_DIR it keeps a picture of the whole
# screen (panel included) for each window.
#
#   scripts/check-window-manager.sh [BUILD_DIR] [OUT_DIR]
#
# Needs: xvfb xfwm4 xdotool x11-utils imagemagick dbus; xfce4-panel optional.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
out=${2:-}
[ -n "$out" ] && mkdir -p "$out"

work=$(mktemp -d)
trap '[ -s "$work/session.pid" ] && kill "$(cat "$work/session.pid")" 2>/dev/null
      [ -s "$work/wm.pid" ] && kill "$(cat "$work/wm.pid")" 2>/dev/null
      [ -s "$work/panel.pid" ] && kill "$(cat "$work/panel.pid")" 2>/dev/null; sleep 0.5
      kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

printf '2468\n13579\n1111\n' | "$build/apps/zant-test-setup" \
    --results-dir "$work/results" >/dev/null

# shellcheck source=xvfb.sh
. "$(dirname "$0")/xvfb.sh"
start_xvfb "$work/xvfb.log" 1280x1024x24 || { cat "$work/xvfb.log" >&2; exit 1; }

panel=no
command -v xfce4-panel >/dev/null && panel=yes
# One session bus for the window manager and the panel.
NO_AT_BRIDGE=1 dbus-run-session -- sh -c '
    echo $$ >"$1/session.pid"
    xfwm4 --compositor=off & echo $! >"$1/wm.pid"
    if [ "$2" = yes ]; then xfce4-panel & echo $! >"$1/panel.pid"; fi
    wait' sh "$work" "$panel" >/dev/null 2>&1 &
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
# The panel reserves its strip of the screen: the work area shrinks.
if [ "$panel" = yes ]; then
    for _ in $(seq 100); do
        xprop -root _NET_WORKAREA | grep -q '= 0, 0, 1280, 1024' || break
        sleep 0.1
    done
fi
echo "window manager: xfwm4; panel: $panel; work area: $(xprop -root _NET_WORKAREA |
    sed 's/.*= //' | cut -d, -f1-4)"

"$build/apps/zant-test" 2>/dev/null &

failures=0
# check NAME KIND: KIND is dialog or window.
check() {
    local name=$1 kind=$2 id=""
    sleep 0.8
    for _ in $(seq 50); do
        id=$(xdotool getactivewindow 2>/dev/null) && break
        sleep 0.1
    done
    if [ -z "$id" ]; then
        echo "$name: no active window; shown: $(for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            printf '%s [%s] ' "$(xdotool getwindowname "$w")" "$(xprop -id "$w" _NET_WM_STATE | sed 's/.*= //')"; done)" >&2
        [ -n "$out" ] && import -window root "$out/$name-no-focus.png"
        exit 1
    fi
    local state motif extents area geometry
    state=$(xprop -id "$id" _NET_WM_STATE)
    motif=$(xprop -id "$id" _MOTIF_WM_HINTS | sed 's/.*= //')
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //')
    area=$(xprop -root _NET_WORKAREA | sed 's/.*= //' | cut -d, -f1-4)
    geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
        END {print x, y, w, h}')
    local skips=no
    if grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" && grep -q _NET_WM_STATE_SKIP_PAGER <<<"$state"; then
        skips=yes
    fi
    local verdict=ok
    if [ "$kind" = dialog ]; then
        [ "$skips" = yes ] || verdict="task-bar button"
        [ "$motif" = "0x3, 0x4, 0xa, 0x0, 0x0" ] || verdict="motif hints $motif"
    else
        [ "$skips" = no ] || verdict="left out of the task bar"
        [ "$motif" = "0x3, 0x6, 0xe, 0x0, 0x0" ] || verdict="motif hints $motif"
    fi
    # Twice the offset of the frame's centre from the work area's centre.
    local offset
    offset=$(awk -v g="$geometry" -v e="$extents" -v a="$area" 'BEGIN {
        split(g, c, " "); split(e, f, ", "); split(a, w, ", ");
        dx = 2 * (c[1] - f[1]) + c[3] + f[1] + f[2] - (2 * w[1] + w[3]);
        dy = 2 * (c[2] - f[3]) + c[4] + f[3] + f[4] - (2 * w[2] + w[4]);
        print dx, dy }')
    read -r dx dy <<<"$offset"
    if [ "${dx#-}" -gt 1 ] || [ "${dy#-}" -gt 1 ]; then
        verdict="off the centre by ($dx/2, $dy/2) px"
    fi
    printf '%-16s %-7s skip-taskbar/pager: %-3s  motif: %-24s  frame %s  centre off by (%s/2, %s/2)  %s\n' \
        "$name" "$kind" "$skips" "$motif" "$extents" "$dx" "$dy" "$verdict"
    [ "$verdict" = ok ] || failures=$((failures + 1))
    if [ -n "$out" ]; then import -window root "$out/$name.png"; fi
}
keys() { xdotool key --delay 60 "$@"; }
text() { xdotool type --delay 60 "$1"; }

sleep 1.5
check password dialog
text 2468 && keys Return
check settings dialog
keys ctrl+a && text 2 && keys Tab ctrl+a && text 30
keys Tab Tab space
check new-password dialog
text abc123 && keys Return
check confirmation dialog
text 13579 && keys Return
check identification dialog
text Ivanov && keys Return
check question window
keys space; sleep 0.3; keys space; sleep 0.5; keys space
sleep 1
check results dialog
keys space
sleep 0.8
echo "exit prompt: $(xprop -id "$(xdotool getactivewindow)" _NET_WM_STATE WM_TRANSIENT_FOR | tr '\n' ' ')"
[ -n "$out" ] && import -window root "$out/exit-prompt.png"
keys Return

if [ "$failures" -gt 0 ]; then
    echo "$failures window(s) failed" >&2
    exit 1
fi
echo "every window passed"
