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
    fonts-liberation2
)
if [ "${1:-}" = "--tests" ]; then
    packages+=(xvfb weston qt6-wayland)
    # The style check's tools (scripts/check-style.sh) in the exact version the
    # sources are formatted with. Debian 12 has them; Debian 13 does not, and
    # the check then says it is skipped.
    if [ -r /etc/os-release ] && [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ]; then
        packages+=(clang-format-14 clang-tidy-14)
    fi
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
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
