#!/usr/bin/env bash
# Configures and builds the seat's program (ZANT_SEAT=ON) in FOLDER from the
# sources in SOURCE, then checks what it built: no key text in any program,
# no bank tool or teacher's tool among them, a setup tool that records a
# server and sets none up, and a program that says at start when no server
# is named.
#
#   tests/packaging/seat_build.sh SOURCE FOLDER [CXX]
set -euo pipefail
source_dir=$1
build=$2
cxx=${3:-c++}
fail() { printf 'seat_build.sh: %s\n' "$*" >&2; exit 1; }

# Its installation file lies in its own tree, never in /etc/xdg.
cmake -S "$source_dir" -B "$build" -G Ninja -DZANT_SEAT=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$cxx" -DZANT_WERROR=ON \
    -DZANT_SYSTEM_INSTALLATION_FILE="$build/system-xdg/zant-test/installation.ini" >/dev/null
cmake --build "$build" -j 2 >/dev/null || cmake --build "$build" -j 1

programs=("$build/apps/zant-test" "$build/apps/zant-test-session"
    "$build/apps/zant-test-setup")
for program in "${programs[@]}"; do
    [ -x "$program" ] || fail "$program was not built"
done
for tool in zant-test-bank zant-test-results zant-test-report bankgen; do
    found=$(find "$build" -type f -name "$tool" -perm -u+x)
    [ -z "$found" ] || fail "the seat's build made $found"
done
# Every object and library too: nothing compiled there holds a key.
mapfile -t compiled < <(find "$build" -type f \( -name '*.o' -o -name '*.a' \))
rc=0
python3 "$source_dir/scripts/check-no-keys.py" "${programs[@]}" "${compiled[@]}" || rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 1 ] || fail "the key search could not run (status $rc)"
[ "$rc" -eq 0 ] || fail "the seat's build holds key texts"

# The seat's setup tool has a page of its own, naming the options its help does.
python3 "$source_dir/tests/packaging/help_matches_man.py" "$build/apps/zant-test-setup" \
    "$source_dir/packaging/man/zant-test-setup-seat.1"

# The seat's setup tool writes the server and refuses to make one.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
rc=0
HOME=$home XDG_CONFIG_HOME=$home/.config "$build/apps/zant-test-setup" \
    --create-server dbname=x </dev/null 2>"$home/stderr" || rc=$?
[ "$rc" -eq 2 ] && grep -q 'zant-test-teacher' "$home/stderr" ||
    fail "the seat's zant-test-setup --create-server ended with $rc: $(cat "$home/stderr")"
HOME=$home XDG_CONFIG_HOME=$home/.config "$build/apps/zant-test-setup" \
    --server 'dbname=zant_test user=zant_seat' >/dev/null
grep -qxF 'Server="dbname=zant_test user=zant_seat"' "$home/.config/zant-test/installation.ini" ||
    fail "the seat's zant-test-setup --server did not record the server"
rm -rf "$home"

# Through the real windows (offscreen): the message at start and at every
# OK of the password window, and nobody let in.
cmake --build "$build" -j 2 --target tst_seat_without_server >/dev/null
QT_QPA_PLATFORM=offscreen QT_FATAL_WARNINGS=0 "$build/tests/packaging/seat/tst_seat_without_server"

# Without a server the program says at once that it sits no test; it keeps
# running meanwhile, showing the password window.
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen "$build/apps/zant-test" 2>"$home/stderr" &
pid=$!
said=no
for _ in $(seq 100); do
    if grep -q 'Сервер теста не указан' "$home/stderr"; then
        said=yes
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
cat "$home/stderr" >&2
[ "$said" = yes ] || fail "the seat's program did not say within 10 s that no server is named"
kill -0 "$pid" 2>/dev/null || fail "the seat's program ended instead of showing its window"
echo "the seat's build holds no key; without a server it says so"
