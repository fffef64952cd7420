#!/usr/bin/env bash
# Runs zant-test on a virtual X display with a private D-Bus session and the
# accessibility bus, and walks its accessible tree with scripts/atspi_tree.py
# as a screen reader would (python3-pyatspi).
#
#   scripts/atspi-check.sh [PROGRAM]     (default build/ci/apps/zant-test)
#
# Needs: xvfb dbus-x11 xfwm4 x11-utils at-spi2-core python3-pyatspi
# (scripts/install-deps.sh installs them).
# Exits 77 (ctest's "skipped") with the reason when one of them is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/ci/apps/zant-test}")

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v dbus-launch >/dev/null || missing+=(dbus-x11)
command -v xfwm4 >/dev/null || missing+=(xfwm4)
command -v xprop >/dev/null || missing+=(x11-utils)
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi2-core)
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
if [ "${#missing[@]}" -gt 0 ]; then
    echo "skipped: missing packages: ${missing[*]} (scripts/install-deps.sh installs them)"
    exit 77
fi

work=$(mktemp -d)
cleanup() {
    set +e
    for pid in "${wm:-}" "${DBUS_SESSION_BUS_PID:-}" "${xvfb:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    # The accessibility bus goes with the session bus, a moment later.
    rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work" 2>/dev/null; }
    return 0
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Nothing of the real home is read or written; no installation exists.
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CONFIG_DIRS="$work/etc-xdg" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A display of its own (scripts/xvfb.sh).
# shellcheck source=xvfb.sh
. "$(dirname "$0")/xvfb.sh"
start_xvfb "$work/xvfb.log" || { cat "$work/xvfb.log" >&2; exit 1; }

# A session bus of its own; the accessibility bus starts on demand.
eval "$(dbus-launch --sh-syntax)"

# A window manager, so that windows are activated and take the focus as on a
# desktop; it stays off the accessibility bus.
NO_AT_BRIDGE=1 xfwm4 --compositor=off >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done

/usr/bin/python3 "$here/atspi_tree.py" "$program"
