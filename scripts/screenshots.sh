#!/usr/bin/env bash
# Runs the program in a virtual X display under a window manager that honours
# the "no close button" hints, walks the administrator's way through every
# window to the exit prompt, and takes a picture of each window.
#
#   scripts/screenshots.sh [--steady HOOKS] [--on-display] [BUILD_DIR] [OUT_DIR]
#
#   --steady HOOKS  preloads HOOKS (scripts/shot_hooks.cpp, built by
#                   scripts/compare-screenshots.sh) into the program, so that
#                   two runs draw the same pixels: no cursor blink, the same
#                   questions, the clock standing at the time limit; each
#                   picture is then taken once two grabs in a row agree, and
#                   the second question's is taken too
#   --on-display    uses the X display in DISPLAY, which already runs a
#                   window manager, instead of starting Xvfb and xfwm4
#
# Needs: xvfb xfwm4 xdotool x11-utils imagemagick dbus (apt-get install;
# scripts/install-deps.sh --shots).
set -euo pipefail
cd "$(dirname "$0")/.."

hooks=""
own_display=1
while [ $# -gt 0 ]; do
    case $1 in
    --steady) hooks=$(realpath "$2"); shift 2 ;;
    --on-display) own_display=0; shift ;;
    *) break ;;
    esac
done
build=${1:-build/release}
out=${2:-docs/screenshots}
mkdir -p "$out"

work=$(mktemp -d)
# The window manager goes first: its dbus-run-session then ends its own bus.
trap '[ -s "$work/wm.pid" ] && kill "$(cat "$work/wm.pid")" 2>/dev/null || true; sleep 0.3
      kill $(jobs -p) 2>/dev/null || true; wait; rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/run" LANG=ru_RU.UTF-8
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The programs sit in apps/ of a build; a build of a commit from before
# apps/ (compare-screenshots.sh's base) has them beside their libraries.
program=$build/apps/zant-test
setup=$build/apps/zant-test-setup
if [ ! -x "$program" ] && [ -x "$build/ui/zant-test" ]; then
    program=$build/ui/zant-test
    setup=$build/admin/setup/zant-test-setup
fi

# An installation of the picture's own: password 2468, code 13579, fallback 1111.
printf '2468\n13579\n1111\n' | "$setup" \
    --results-dir "$work/results" >/dev/null

if [ "$own_display" -eq 1 ]; then
    # A free display number, chosen by Xvfb itself.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" &
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    NO_AT_BRIDGE=1 dbus-run-session -- sh -c 'echo $$ >"$1"; exec xfwm4 --compositor=off' sh \
        "$work/wm.pid" >/dev/null 2>&1 &
fi
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

# The program sees only the fonts its package brings, as on a fresh
# installation (where fontconfig's sans-serif is then Liberation Mono).
cat >"$work/fonts.conf" <<FONTS
<?xml version="1.0"?>
<fontconfig>
<dir>/usr/share/fonts/truetype/liberation2</dir>
<dir>/usr/share/fonts/truetype/liberation</dir>
<cachedir>$work/font-cache</cachedir>
<include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
FONTS
FONTCONFIG_FILE="$work/fonts.conf" LD_PRELOAD="$hooks" "$program" &
program=$!

# The active window. When the window manager has not given a new window the
# focus within a second (xfwm4 now and then holds it back), the program's one
# visible window is activated, as a click on it would: the keys that follow
# go to it, and its frame is drawn as the active one's.
active_window() {
    local id i shown
    for i in $(seq 50); do
        id=$(xdotool getactivewindow 2>/dev/null) && { echo "$id"; return 0; }
        if [ $((i % 10)) -eq 0 ]; then
            mapfile -t shown < <(xdotool search --onlyvisible --pid "$program" 2>/dev/null)
            if [ "${#shown[@]}" -eq 1 ]; then
                echo "screenshots.sh: no window has the focus; activating ${shown[0]}" >&2
                xdotool windowactivate "${shown[0]}" 2>/dev/null || true
            fi
        fi
        sleep 0.1
    done
    echo "screenshots.sh: no window is active" >&2
    return 1
}
# Takes a picture of the active window with its frame.
shot() {
    local name=$1 id
    sleep 0.7
    if [ -n "$hooks" ]; then
        steady_shot "$name"
        return
    fi
    id=$(active_window)
    import -frame -window "$id" "$out/$name.png"
    echo "$out/$name.png"
}
# Steady: once drawn, the active window looks the same from grab to grab. A
# grab that differs from the one before, or of another window, was taken
# while the window was still drawn or before the window manager had moved
# the activation on; a grab that fails caught a window as it went away.
steady_shot() {
    local name=$1 id previous="" differ seen=""
    for _ in $(seq 40); do
        if id=$(active_window) && import -frame -window "$id" "$work/grab.png" 2>/dev/null; then
            differ=new
            [ "$id" = "$previous" ] &&
                differ=$(compare -metric AE "$out/$name.png" "$work/grab.png" null: 2>&1 || true)
            if [ "$differ" = 0 ]; then
                echo "$out/$name.png"
                return 0
            fi
            mv "$work/grab.png" "$out/$name.png"
            previous=$id
            seen+=" $id:$differ"
        else
            seen+=" ${id:-none}:failed"
        fi
        sleep 0.3
    done
    echo "screenshots.sh: the $name window never held still (window:pixels differing from the grab before:$seen)" >&2
    return 1
}
keys() { xdotool key --delay 60 "$@"; }
text() { xdotool type --delay 60 "$1"; }

sleep 1.5
shot password-empty
text 2468
shot password
keys Return
shot settings
# Two questions and 30 seconds, so the picture run ends quickly.
keys ctrl+a && text 2 && keys Tab ctrl+a && text 30
shot settings-typed
keys Tab Tab space
shot new-password
text abc123 && keys Return
shot confirmation
text 13579 && keys Return
shot identification
text 'Ivanov' && keys Return
shot question-start
keys space
sleep 1.2
shot question
keys space
# Steady: the second question too, the boxes refilled by a press.
if [ -n "$hooks" ]; then shot question-second; else sleep 0.5; fi
keys space
shot results
keys space
shot exit-prompt
keys Return
sleep 0.5
kill "$program" 2>/dev/null || true
