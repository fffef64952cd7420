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
#                   picture is then taken once two grabs in a row agree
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
      kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/run" LANG=ru_RU.UTF-8
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# An installation of the picture's own: password 2468, code 13579, fallback 1111.
printf '2468\n13579\n1111\n' | "$build/admin/setup/zant-test-setup" \
    --results-dir "$work/results" >/dev/null

if [ "$own_display" -eq 1 ]; then
    # A free display number, chosen by Xvfb itself.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" &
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
FONTCONFIG_FILE="$work/fonts.conf" LD_PRELOAD="$hooks" "$build/ui/zant-test" &
program=$!

# Waits until the active window carries the given object's caption, then
# takes a picture of it with its frame.
shot() {
    local name=$1
    sleep 0.7
    local id=""
    for _ in $(seq 50); do
        id=$(xdotool getactivewindow 2>/dev/null) && break
        sleep 0.1
    done
    import -frame -window "$id" "$out/$name.png"
    # Steady: once drawn, a window looks the same from grab to grab; a grab
    # that differs from the one before was taken while it was still drawn.
    if [ -n "$hooks" ]; then
        local tries=0
        while [ "$tries" -lt 20 ]; do
            sleep 0.3
            import -frame -window "$id" "$work/again.png"
            [ "$(compare -metric AE "$out/$name.png" "$work/again.png" null: 2>&1 || true)" = 0 ] && break
            mv "$work/again.png" "$out/$name.png"
            tries=$((tries + 1))
        done
    fi
    echo "$out/$name.png"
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
keys space; sleep 0.5; keys space
shot results
keys space
shot exit-prompt
keys Return
sleep 0.5
kill "$program" 2>/dev/null || true
