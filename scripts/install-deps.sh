#!/usr/bin/env bash
# Installs the Debian packages that building and running need; with --tests
# (scripts/test.sh) also what the test suite starts (a virtual X server, a
# headless Wayland compositor and Qt's Wayland platform) and the style
# check's tools; with --shots also what the screenshots and their comparison
# take (scripts/screenshots.sh, scripts/compare-screenshots.sh). Both
# options may be given together.
# Run as root or with sudo; it only uses apt-get.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n
    libsodium-dev libxcb1-dev
    # The classroom server's client library (server/).
    libpq-dev
)
# The windows' font, Liberation Sans 2: in Debian 12 package fonts-liberation
# is still version 1.07 and version 2 is fonts-liberation2, which Debian 13
# keeps only as a transitional package.
# shellcheck source=/dev/null
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ]; then
    packages+=(fonts-liberation2)
else
    packages+=(fonts-liberation)
fi
tests=0
shots=0
for option in "$@"; do
    case $option in
    --tests) tests=1 ;;
    --shots) shots=1 ;;
    *) echo "usage: scripts/install-deps.sh [--tests] [--shots]" >&2; exit 2 ;;
    esac
done
if [ "$tests" -eq 1 ]; then
    # What the suite starts and reads: python3 for the bank's cue check and
    # the journal's schema; a virtual X server, a window manager, xdotool and
    # xprop; the accessibility bus and its reader; a headless Wayland
    # compositor and Qt's Wayland platform; setxkbmap and the D-Bus daemon
    # for the exam session's check; bindfs for a FUSE folder whose files all
    # show one owner, as on a network share, and python3-fusepy for one that
    # refuses to rename an open file, as SMB does.
    packages+=(python3 python3-jsonschema
        xvfb xdotool xfwm4 x11-utils dbus-x11 at-spi2-core python3-pyatspi
        weston qt6-wayland x11-xkb-utils dbus-daemon bindfs python3-fusepy
        # The classroom server's tests start a private cluster of their own
        # (the package also makes the postgres account they run it as) and
        # slow a seat's clocks with libfaketime.
        postgresql postgresql-contrib faketime)
    # The style check's tools (scripts/check-style.sh): version 14 on Debian
    # 12, 19 on Debian 13, which formats the sources the same.
    if [ -r /etc/os-release ] && [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ]; then
        packages+=(clang-format-14 clang-tidy-14)
    else
        packages+=(clang-format-19 clang-tidy-19)
    fi
    # The screen reader and the speech dispatcher for scripts/orca-check.sh
    # (about 35 s): Orca 43.1 on Debian 12, Orca 48.1 on Debian 13.
    packages+=(orca speech-dispatcher)
fi
if [ "$shots" -eq 1 ]; then
    # A virtual X server, the window manager the pictures are taken under,
    # xdotool to drive the windows, ImageMagick to grab and compare them, and
    # a session bus for the window manager.
    packages+=(xvfb xfwm4 xdotool x11-utils imagemagick dbus)
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    # sudo resets the environment; apt-get is to ask nothing there either.
    sudo="sudo DEBIAN_FRONTEND=noninteractive"
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
