#!/usr/bin/env bash
# Builds two versions of the program, each in a folder of its own, takes the
# pictures of every window and of the exit prompt with both under one Xvfb and
# one window manager, and compares them pixel for pixel. Prints one line a
# picture, "identical" or "N pixels differ", and exits 1 when any differs or
# is missing on one side.
#
#   scripts/compare-screenshots.sh [--keep DIR] BASE [OTHER]
#
#   BASE, OTHER  commits (anything git rev-parse takes); without OTHER, the
#                working tree as it is, uncommitted changes included
#   --keep DIR   keeps both sets of pictures in DIR/base and DIR/other, and
#                for each difference DIR/diff/NAME.png with the differing
#                pixels marked
#
# The caller's checkout is only read: each version is exported (git archive,
# or the working tree's files) into a temporary folder and built there
# (Release, JOBS=6 jobs). Both versions are driven by this checkout's
# scripts/screenshots.sh with --steady, so that what may change between two
# runs of one program (the text cursor's blink, the clock's seconds, the
# random draws) is held still in both (scripts/shot_hooks.cpp).
# Not part of ctest: it needs Xvfb and a window manager and takes minutes.
#
# Needs, besides the build packages: xvfb xfwm4 xdotool x11-utils imagemagick
# dbus (scripts/install-deps.sh --shots).
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD

keep=""
if [ "${1:-}" = "--keep" ]; then
    keep=$(realpath -m "$2")
    shift 2
fi
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
base=$(git rev-parse --verify "$1^{commit}")
other=""
[ $# -eq 2 ] && other=$(git rev-parse --verify "$2^{commit}")
build_jobs=${JOBS:-6}

for tool in Xvfb xfwm4 xdotool xprop xdpyinfo import compare identify dbus-run-session g++ pkg-config; do
    command -v "$tool" >/dev/null || { echo "compare-screenshots.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zant-shots.XXXXXX")
cleanup() {
    # The window manager first: its dbus-run-session then ends its own bus.
    # A failed kill (a process already gone) must not stop the cleanup.
    [ -s "$work/wm.pid" ] && kill "$(cat "$work/wm.pid")" 2>/dev/null || true
    sleep 0.3
    # shellcheck disable=SC2046
    kill $(jobs -p) 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
log() { echo "compare-screenshots: $*" >&2; }

# --- The two source trees ---------------------------------------------------
export_commit() { mkdir -p "$2" && git archive "$1" | tar -x -C "$2"; }
export_working_tree() {
    mkdir -p "$1"
    # Tracked and new files as they are now; deleted ones stay away.
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -x -C "$1"
}
export_commit "$base" "$work/base/src"
if [ -n "$other" ]; then
    export_commit "$other" "$work/other/src"
    other_name=$(git rev-parse --short "$other")
else
    export_working_tree "$work/other/src"
    other_name="the working tree"
fi
log "base $(git rev-parse --short "$base"), other $other_name"

# --- Both builds ------------------------------------------------------------
# No system-wide installation file is read: the pictures' own per-user one
# counts, whatever this machine has in /etc/xdg.
for side in base other; do
    log "building $side"
    cmake -S "$work/$side/src" -B "$work/$side/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DZANT_BUILD_TESTS=OFF -DZANT_SYSTEM_INSTALLATION_FILE="$work/no-system/installation.ini" \
        >"$work/$side.build.log" 2>&1 &&
        cmake --build "$work/$side/build" -j "$build_jobs" --target zant-test zant-test-setup \
            >>"$work/$side.build.log" 2>&1 ||
        { tail -n 30 "$work/$side.build.log" >&2; echo "compare-screenshots.sh: the $side build failed" >&2; exit 1; }
done
# shellcheck disable=SC2046
g++ -std=c++20 -O1 -shared -fPIC -o "$work/shot_hooks.so" "$here/scripts/shot_hooks.cpp" \
    $(pkg-config --cflags --libs Qt6Widgets)

# --- One display and one window manager for both ----------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
NO_AT_BRIDGE=1 dbus-run-session -- sh -c 'echo $$ >"$1"; exec xfwm4 --compositor=off' sh \
    "$work/wm.pid" >"$work/xfwm4.log" 2>&1 &
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done

for side in base other; do
    log "pictures of $side"
    "$here/scripts/screenshots.sh" --steady "$work/shot_hooks.so" --on-display \
        "$work/$side/build" "$work/shots/$side" >"$work/$side.shots.log" 2>&1 ||
        { cat "$work/$side.shots.log" >&2; echo "compare-screenshots.sh: the $side pictures failed" >&2; exit 1; }
done

# --- Pixel for pixel ---------------------------------------------------------
status=0
mkdir -p "$work/shots/diff"
mapfile -t names < <(cd "$work/shots" && for f in base/*.png other/*.png; do
    [ -f "$f" ] && basename "$f"
done | sort -u)
for name in "${names[@]}"; do
    a=$work/shots/base/$name
    b=$work/shots/other/$name
    if [ ! -f "$a" ] || [ ! -f "$b" ]; then
        echo "${name%.png}: missing in $([ -f "$a" ] && echo other || echo base)"
        status=1
        continue
    fi
    size_a=$(identify -format '%wx%h' "$a")
    size_b=$(identify -format '%wx%h' "$b")
    if [ "$size_a" != "$size_b" ]; then
        echo "${name%.png}: sizes differ ($size_a, $size_b)"
        status=1
        continue
    fi
    # compare prints the count of differing pixels; it exits 1 when there are
    # some, 2 on an error.
    differ=$(compare -metric AE "$a" "$b" "$work/shots/diff/$name" 2>&1) && rc=0 || rc=$?
    if [ "$rc" -eq 0 ] && [ "$differ" = 0 ]; then
        echo "${name%.png}: identical"
        rm -f "$work/shots/diff/$name"
    elif [ "$rc" -le 1 ]; then
        echo "${name%.png}: $differ pixels differ"
        status=1
    else
        echo "compare-screenshots.sh: compare failed on $name: $differ" >&2
        status=2
    fi
done
[ "${#names[@]}" -gt 0 ] || { echo "compare-screenshots.sh: no pictures were taken" >&2; status=2; }

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    rm -rf "$keep/base" "$keep/other" "$keep/diff"
    cp -r "$work/shots/base" "$work/shots/other" "$work/shots/diff" "$keep/"
    log "pictures kept in $keep"
fi
exit "$status"
