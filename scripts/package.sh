#!/usr/bin/env bash
# Builds the three Debian packages and checks each (file list, modes, desktop
# entries, lintian), installs each in turn with apt-get and runs the
# installed tools and manual pages. Fails when any step fails. Run as root or
# with sudo.
#
#   zant-test          build/package: the standalone program with every tool
#   zant-test-teacher  build/package: the teacher's tools alone
#   zant-test-seat     build/package-seat: the classroom seat's program,
#                      built without the bank (no key text in any of its files)
#
#   scripts/package.sh
#
# The three conflict (each ships /usr/bin/zant-test-setup), so installing one
# removes the other. At the end zant-test is installed again when it was
# before, and otherwise none of them is left installed.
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

step "Release builds in build/package and build/package-seat"
# Debian's hardening flags, as a Debian build would use them; CMake reads no
# CPPFLAGS, so they go in with the compiler's flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
for preset in package package-seat; do
    cmake --preset "$preset" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
    cmake --build --preset "$preset" -j "$(nproc)"
done

# On Debian the version, and so the file name, says the release it is for.
# shellcheck source=/dev/null
release=$(. /etc/os-release && echo "${ID:-}:${VERSION_ID:-}")

# Builds one package with cpack in FOLDER (more arguments go to cpack) and
# checks its name and version; prints its path.
build_deb() {
    local name=$1 folder=$2
    shift 2
    rm -f "$folder/${name}"_*.deb
    (cd "$folder" && cpack -G DEB "$@") >&2
    local debs=("$folder/${name}"_*.deb)
    [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one ${name}_*.deb in $folder"
    local deb=${debs[0]} version arch
    version=$(dpkg-deb -f "$deb" Version)
    arch=$(dpkg-deb -f "$deb" Architecture)
    [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb is not the package $name"
    [ "$deb" = "$folder/${name}_${version}_${arch}.deb" ] ||
        fail "$deb is not named ${name}_${version}_${arch}.deb"
    if [[ $release =~ ^debian:([0-9]+)$ ]]; then
        [[ $version == *"~deb${BASH_REMATCH[1]}" ]] ||
            fail "version $version does not name Debian ${BASH_REMATCH[1]} (~deb${BASH_REMATCH[1]})"
    fi
    echo "$deb"
}

step "cpack -G DEB: zant-test, zant-test-teacher, zant-test-seat"
deb_main=$(build_deb zant-test build/package)
deb_teacher=$(build_deb zant-test-teacher build/package -D ZANT_DEB_PACKAGE=teacher)
deb_seat=$(build_deb zant-test-seat build/package-seat)
# zant-test-teacher and zant-test-seat are named before any /usr/bin file
# could be overwritten.
for deb in "$deb_teacher" "$deb_seat"; do
    conflicts=$(dpkg-deb -f "$deb" Conflicts)
    for other in zant-test zant-test-teacher zant-test-seat; do
        [ "$other" = "$(dpkg-deb -f "$deb" Package)" ] && continue
        [[ ", $conflicts," == *", $other,"* ]] || fail "$deb does not conflict with $other"
    done
done

# The files each package holds, every one of them: nothing more, nothing less.
main_files=(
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
    ./usr/share/doc/zant-test/changelog.gz
)
teacher_files=(
    ./usr/bin/zant-test-setup
    ./usr/bin/zant-test-results
    ./usr/bin/zant-test-bank
    ./usr/bin/zant-test-report
    ./usr/share/applications/zant-test-results.desktop
    ./usr/share/icons/hicolor/16x16/apps/zant-test.png
    ./usr/share/icons/hicolor/32x32/apps/zant-test.png
    ./usr/share/man/man1/zant-test-setup.1.gz
    ./usr/share/man/man1/zant-test-results.1.gz
    ./usr/share/man/man1/zant-test-bank.1.gz
    ./usr/share/man/man1/zant-test-report.1.gz
    ./usr/share/doc/zant-test-teacher/copyright
    ./usr/share/doc/zant-test-teacher/changelog.gz
)
seat_files=(
    ./usr/bin/zant-test
    ./usr/bin/zant-test-setup
    ./usr/bin/zant-test-session
    ./usr/share/xsessions/zant-test-exam.desktop
    ./usr/share/applications/zant-test.desktop
    ./usr/share/icons/hicolor/16x16/apps/zant-test.png
    ./usr/share/icons/hicolor/32x32/apps/zant-test.png
    ./usr/share/man/man1/zant-test.1.gz
    ./usr/share/man/man1/zant-test-setup.1.gz
    ./usr/share/man/man1/zant-test-session.1.gz
    ./usr/share/doc/zant-test-seat/copyright
    ./usr/share/doc/zant-test-seat/changelog.gz
)

unpacked_root=$(mktemp -d)
cleanup() { rm -rf "$unpacked_root"; }
trap cleanup EXIT

# Checks one package: its control data, its files (exactly the expected
# ones), their modes, its desktop entries and lintian; unpacks it into
# $unpacked_root/NAME.
check_deb() {
    local deb=$1
    shift
    local name listing paths
    name=$(dpkg-deb -f "$deb" Package)
    step "$name: control and files"
    dpkg-deb -I "$deb"
    listing=$(dpkg-deb -c "$deb")
    echo "$listing"
    paths=$(awk '$1 ~ /^-/ {print $NF}' <<<"$listing" | sort)
    local expected
    expected=$(printf '%s\n' "$@" | sort)
    if [ "$paths" != "$expected" ]; then
        diff <(echo "$expected") <(echo "$paths") >&2 || true
        fail "$name does not hold exactly its files (< expected, > in the package)"
    fi
    # The same modes whatever the umask of the build: folders 0755, programs
    # 0755, every other file 0644, all root's.
    local modes
    modes=$(awk '{print $1, $2, $NF}' <<<"$listing" | awk '
        $1 ~ /^d/ && $1 != "drwxr-xr-x" { print }
        $1 ~ /^-/ && $3 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print }
        $1 ~ /^-/ && $3 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print }
        $2 != "root/root" { print }')
    [ -z "$modes" ] || fail "$name: entries with other modes or owners than the package's own: $modes"
    local unpacked=$unpacked_root/$name
    mkdir -p "$unpacked"
    dpkg-deb -x "$deb" "$unpacked"
    # The programs read the system-wide installation at its fixed place (the
    # test builds read one in their build tree instead).
    local program
    for program in zant-test zant-test-setup zant-test-results; do
        [ -f "$unpacked/usr/bin/$program" ] || continue
        grep -qaF /etc/xdg/zant-test/installation.ini "$unpacked/usr/bin/$program" ||
            fail "$name: /usr/bin/$program does not read /etc/xdg/zant-test/installation.ini"
    done
    step "$name: desktop-file-validate"
    local entries=()
    mapfile -t entries < <(find "$unpacked/usr/share" -name '*.desktop' | sort)
    desktop-file-validate "${entries[@]}"
    echo "no errors in ${#entries[@]} entries"
    step "$name: lintian"
    # Root is fine here: lintian only unpacks and reads the package.
    lintian --fail-on error,warning --display-info "$deb"
    echo "lintian: no errors, no warnings"
}

check_deb "$deb_main" "${main_files[@]}"
check_deb "$deb_teacher" "${teacher_files[@]}"
check_deb "$deb_seat" "${seat_files[@]}"

step "zant-test-seat holds no key"
# No key text in any file, in UTF-8, UTF-16 or Windows-1251 (manual pages
# decompressed); no bank tool and no bank file. The same search finds every
# key in zant-test's program, so it does see a bank where there is one.
python3 scripts/check-no-keys.py "$unpacked_root/zant-test-seat" ||
    fail "zant-test-seat holds key texts"
python3 scripts/check-no-keys.py --must-find "$unpacked_root/zant-test/usr/bin/zant-test" >/dev/null ||
    fail "the search for key texts does not find them in zant-test's program"
bank_files=$(find "$unpacked_root/zant-test-seat" -type f \( -name 'zant-test-bank*' -o \
    -name '*.tsv' -o -name 'questions*' -o -iname '*aiken*' \))
[ -z "$bank_files" ] || fail "zant-test-seat holds a bank tool or file: $bank_files"
echo "no key text, no bank tool, no bank file"

was_installed=no
dpkg-query -W -f='${Status}' zant-test 2>/dev/null | grep -q "install ok installed" && was_installed=yes
# Whatever happens from here on, the machine is left as it was: zant-test
# back when it was installed before, none of the three otherwise.
restore() {
    rm -rf "$unpacked_root"
    if [ "$was_installed" = yes ]; then
        $sudo apt-get install -y --reinstall "./$deb_main" >/dev/null || true
    else
        $sudo apt-get remove -y zant-test zant-test-teacher zant-test-seat >/dev/null 2>&1 || true
    fi
}
trap restore EXIT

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

# Installs a package (removing what conflicts with it), checks that its
# files are in place and its programs find their libraries.
install_deb() {
    local deb=$1
    shift
    local name
    name=$(dpkg-deb -f "$deb" Package)
    step "apt-get install $deb"
    # --reinstall: a package of the same version already installed is replaced by this one.
    $sudo apt-get install -y --reinstall "./$deb"
    dpkg-query -W -f='Depends: ${Depends}\n' "$name"
    local path programs=()
    for path in "$@"; do
        [ -f "${path#.}" ] || fail "${path#.} is not installed"
        [[ $path == ./usr/bin/* ]] && programs+=("${path#.}")
    done
    cmp ui/icons/zant-test-16.png /usr/share/icons/hicolor/16x16/apps/zant-test.png
    cmp ui/icons/zant-test-32.png /usr/share/icons/hicolor/32x32/apps/zant-test.png
    # zant-test-report is a shell script.
    local binaries=()
    for path in "${programs[@]}"; do
        [ "$path" = /usr/bin/zant-test-report ] || binaries+=("$path")
    done
    if ldd "${binaries[@]}" | grep 'not found'; then
        fail "a library of $name's programs is missing"
    fi
}

# The page is rendered in UTF-8 with groff's warnings on; any warning fails.
check_pages() {
    local page file warnings rc rendered
    for page in "$@"; do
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
}

# The program keeps running with its window, offscreen, until the time is
# up; what it said on standard error is printed.
runs_for_3_seconds() {
    local home rc=0
    home=$(mktemp -d)
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
        XDG_RUNTIME_DIR=$home timeout 3 /usr/bin/zant-test -platform offscreen 2>"$home/stderr" || rc=$?
    cat "$home/stderr"
    said=$(cat "$home/stderr")
    rm -rf "$home"
    # 124: still running when the time was up, as a window waiting for input is.
    [ "$rc" -eq 124 ] || fail "/usr/bin/zant-test ended with $rc before 3 s"
}

install_deb "$deb_main" "${main_files[@]}"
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
runs_for_3_seconds
check_pages zant-test zant-test-setup zant-test-results zant-test-bank zant-test-report zant-test-session

install_deb "$deb_seat" "${seat_files[@]}"
dpkg-query -W -f='${Status}' zant-test 2>/dev/null | grep -q "install ok installed" &&
    fail "zant-test is still installed beside zant-test-seat"
step "/usr/bin/zant-test-setup --help (zant-test-seat)"
starts_with "Использование: zant-test-setup [--system | --config ФАЙЛ] --server СТРОКА" \
    /usr/bin/zant-test-setup --help
step "/usr/bin/zant-test-session --help (zant-test-seat)"
starts_with "Использование: zant-test-session [--program ПРОГРАММА]" /usr/bin/zant-test-session --help
step "/usr/bin/zant-test of zant-test-seat starts (offscreen, 3 s) and says it has no server"
runs_for_3_seconds
grep -q "Сервер теста не указан" <<<"$said" ||
    fail "zant-test-seat's program without a server did not say so on standard error"
check_pages zant-test zant-test-setup zant-test-session

install_deb "$deb_teacher" "${teacher_files[@]}"
[ ! -e /usr/bin/zant-test ] || fail "/usr/bin/zant-test is still there beside zant-test-teacher"
step "/usr/bin/zant-test-setup --help (zant-test-teacher)"
starts_with "Использование: zant-test-setup [ПАРАМЕТРЫ]" /usr/bin/zant-test-setup --help
step "/usr/bin/zant-test-results --help (zant-test-teacher)"
starts_with "Использование: zant-test-results [ПАРАМЕТРЫ] [ПАПКА]" /usr/bin/zant-test-results --help
step "/usr/bin/zant-test-bank --help (zant-test-teacher)"
starts_with "Использование: zant-test-bank check ФАЙЛ" /usr/bin/zant-test-bank --help
check_pages zant-test-setup zant-test-results zant-test-bank zant-test-report

step "package.sh: $deb_main, $deb_teacher and $deb_seat built, checked, installed and run"
