#!/usr/bin/env bash
# Builds the Debian package zant-test in build/package, checks it (file list,
# desktop entry, lintian), installs it with apt-get and runs the installed
# tools and manual pages. Fails when any step fails. Run as root or with sudo.
#
#   scripts/package.sh
#
# When the package was not installed before, it is removed again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    # sudo resets the environment; apt-get is to ask nothing there either.
    sudo="sudo DEBIAN_FRONTEND=noninteractive"
fi
export DEBIAN_FRONTEND=noninteractive

step() { printf '\n== %s\n' "$*"; }
fail() { printf 'package.sh: %s\n' "$*" >&2; exit 1; }

step "Packages for building and checking the package"
scripts/install-deps.sh
tools=(dpkg-dev lintian desktop-file-utils man-db)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

step "Release build in build/package"
# Debian's hardening flags, as a Debian build would use them; CMake reads no
# CPPFLAGS, so they go in with the compiler's flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build --preset package -j "$(nproc)"

step "cpack -G DEB"
rm -f build/package/zant-test_*.deb
(cd build/package && cpack -G DEB)
debs=(build/package/zant-test_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one zant-test_*.deb in build/package"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$deb" = "build/package/zant-test_${version}_${arch}.deb" ] ||
    fail "$deb is not named zant-test_${version}_${arch}.deb"
# On Debian the version, and so the file name, says the release it is for.
# shellcheck source=/dev/null
release=$(. /etc/os-release && echo "${ID:-}:${VERSION_ID:-}")
if [[ $release =~ ^debian:([0-9]+)$ ]]; then
    [[ $version == *"~deb${BASH_REMATCH[1]}" ]] ||
        fail "version $version does not name Debian ${BASH_REMATCH[1]} (~deb${BASH_REMATCH[1]})"
fi
dpkg-deb -I "$deb"

step "Files in the package"
listing=$(dpkg-deb -c "$deb")
echo "$listing"
paths=$(awk '{print $NF}' <<<"$listing")
expected=(
    ./usr/bin/zant-test
    ./usr/bin/zant-test-setup
    ./usr/bin/zant-test-results
    ./usr/bin/zant-test-bank
    ./usr/bin/zant-test-report
    ./usr/bin/zant-test-session
    ./usr/share/xsessions/zant-test-exam.desktop
    ./usr/share/applications/zant-test.desktop
    ./usr/share/applications/zant-test-results.desktop
    ./usr/share/icons/hicolor/16x16/apps/zant-test.png
    ./usr/share/icons/hicolor/32x32/apps/zant-test.png
    ./usr/share/man/man1/zant-test.1.gz
    ./usr/share/man/man1/zant-test-setup.1.gz
    ./usr/share/man/man1/zant-test-results.1.gz
    ./usr/share/man/man1/zant-test-bank.1.gz
    ./usr/share/man/man1/zant-test-report.1.gz
    ./usr/share/man/man1/zant-test-session.1.gz
    ./usr/share/doc/zant-test/copyright
)
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$paths" || fail "the package lacks $path"
done
# The same modes whatever the umask of the build: folders 0755, programs
# 0755, every other file 0644, all root's.
modes=$(awk '{print $1, $2, $NF}' <<<"$listing" | awk '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print }
    $1 ~ /^-/ && $3 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print }
    $1 ~ /^-/ && $3 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print }
    $2 != "root/root" { print }')
[ -z "$modes" ] || fail "entries with other modes or owners than the package's own: $modes"
# Nothing else in bin/ (no test or benchmark helper).
bins=$(grep -c '^\./usr/bin/.' <<<"$paths" || true)
[ "$bins" -eq 6 ] || fail "the package holds $bins files in /usr/bin, not 6"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
# The programs read the system-wide installation at its fixed place (the
# test builds read one in their build tree instead).
for program in zant-test zant-test-setup zant-test-results; do
    grep -qaF /etc/xdg/zant-test/installation.ini "$unpacked/usr/bin/$program" ||
        fail "/usr/bin/$program does not read /etc/xdg/zant-test/installation.ini"
done

step "desktop-file-validate"
desktop-file-validate "$unpacked/usr/share/applications/zant-test.desktop" \
    "$unpacked/usr/share/applications/zant-test-results.desktop" \
    "$unpacked/usr/share/xsessions/zant-test-exam.desktop"
echo "no errors"

step "lintian"
# Root is fine here: lintian only unpacks and reads the package.
lintian --fail-on error,warning --display-info "$deb"
echo "lintian: no errors, no warnings"

step "apt-get install $deb"
was_installed=no
dpkg-query -W -f='${Status}' zant-test 2>/dev/null | grep -q "install ok installed" && was_installed=yes
if [ "$was_installed" = no ]; then
    trap 'rm -rf "$unpacked"; $sudo apt-get remove -y zant-test >/dev/null || true' EXIT
fi
# --reinstall: a package of the same version already installed is replaced by this one.
$sudo apt-get install -y --reinstall "./$deb"
dpkg-query -W -f='Depends: ${Depends}\n' zant-test

step "The installed files"
for path in "${expected[@]}"; do
    [ -f "${path#.}" ] || fail "${path#.} is not installed"
done
cmp ui/icons/zant-test-16.png /usr/share/icons/hicolor/16x16/apps/zant-test.png
cmp ui/icons/zant-test-32.png /usr/share/icons/hicolor/32x32/apps/zant-test.png
if ldd /usr/bin/zant-test /usr/bin/zant-test-setup /usr/bin/zant-test-results /usr/bin/zant-test-bank \
    /usr/bin/zant-test-session | grep 'not found'; then
    fail "a library of the installed programs is missing"
fi

# Checks that a command exits with 0 and that its standard output starts with
# the expected line; prints the output.
starts_with() {
    local first=$1
    shift
    local out rc=0
    out=$("$@") || rc=$?
    printf '%s\n' "$out"
    [ "$rc" -eq 0 ] || fail "$* exited with $rc"
    [ "$(head -n 1 <<<"$out")" = "$first" ] || fail "$* does not start with \"$first\""
}

step "/usr/bin/zant-test-setup --help"
starts_with "Использование: zant-test-setup [ПАРАМЕТРЫ]" /usr/bin/zant-test-setup --help
step "/usr/bin/zant-test-results --help"
starts_with "Использование: zant-test-results [ПАРАМЕТРЫ] [ПАПКА]" /usr/bin/zant-test-results --help
step "/usr/bin/zant-test-report --help"
starts_with "Использование: zant-test-report" /usr/bin/zant-test-report --help
step "/usr/bin/zant-test-bank --help"
starts_with "Использование: zant-test-bank check ФАЙЛ" /usr/bin/zant-test-bank --help
step "/usr/bin/zant-test-session --help"
starts_with "Использование: zant-test-session [--program ПРОГРАММА]" /usr/bin/zant-test-session --help

step "/usr/bin/zant-test starts (offscreen, 3 s)"
home=$(mktemp -d)
rc=0
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_RUNTIME_DIR=$home timeout 3 /usr/bin/zant-test -platform offscreen || rc=$?
rm -rf "$home"
# 124: still running when the time was up, as a window waiting for input is.
[ "$rc" -eq 124 ] || fail "/usr/bin/zant-test ended with $rc before 3 s"

# The page is rendered in UTF-8 with groff's warnings on; any warning fails.
for page in zant-test zant-test-setup zant-test-results zant-test-bank zant-test-report zant-test-session; do
    file=/usr/share/man/man1/$page.1.gz
    step "man -l $file"
    warnings=$(mktemp)
    rc=0
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -P cat -l "$file" 2>"$warnings") || rc=$?
    if [ "$rc" -ne 0 ] || [ -s "$warnings" ]; then
        cat "$warnings" >&2
        rm -f "$warnings"
        fail "man reports problems in $file"
    fi
    rm -f "$warnings"
    head -n 12 <<<"$rendered"
    grep -q "^ *$page - " <<<"$rendered" || fail "$file has no NAME line for $page"
done

step "package.sh: $deb built, checked, installed and run"
