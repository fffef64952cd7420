#!/usr/bin/env bash
# Installs the Debian packages that building and running need; with --tests
# (scripts/test.sh) also what the test suite starts (a virtual X server, a
# headless Wayland compositor and Qt's Wayland platform) and the style
# check's tools.
# Run as root or with sudo; it only uses apt-get.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n
    libsodium-dev libxcb1-dev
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
if [ "${1:-}" = "--tests" ]; then
    # What the suite starts and reads: python3 for the bank's cue check and
    # the journal's schema; a virtual X server, a window manager, xdotool and
    # xprop; the accessibility bus and its reader; a headless Wayland
    # compositor and Qt's Wayland platform.
    packages+=(python3 python3-jsonschema
        xvfb xdotool xfwm4 x11-utils dbus-x11 at-spi2-core python3-pyatspi
        weston qt6-wayland)
    # The style check's tools (scripts/check-style.sh) in the exact version the
    # sources are formatted with. Debian 12 has them; Debian 13 does not, and
    # the check then says it is skipped.
    if [ -r /etc/os-release ] && [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ]; then
        packages+=(clang-format-14 clang-tidy-14)
    fi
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
