#!/usr/bin/env bash
# Start-up to the password window with a classroom server named, beside the
# standalone program without one: the time from the start to the window's
# map under Xvfb (no window manager), median and 90th percentile of RUNS runs
# of each, interleaved, and each one's ratio to the standalone program.
#
#   standalone   build/bench's zant-test, an installation without Server
#   + Server     the same program, its installation naming a server
#   seat         the seat's program (ZANT_SEAT=ON, build/bench-seat), the
#                same installation with a server
#
# Nothing at start-up talks to the server (the first call is the password
# window's OK), so the server named need not answer and none is started.
# Figures are printed, never judged; the target (at most 1.1 times the
# standalone program) is in docs/PERFORMANCE.md.
#
#   bench/startup_server.sh        (RUNS=31 by default; RUNS >= 20)
#
# Needs what bench/run.sh needs (Xvfb, x11-utils, the build).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-31}
[ "$runs" -ge 20 ] || { echo "RUNS must be at least 20" >&2; exit 2; }
for tool in Xvfb xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "bench/startup_server.sh: $tool is missing" >&2; exit 2; }
done
log() { echo "bench: $*" >&2; }
# shellcheck source=bench/desktop.sh
. bench/desktop.sh

jobs=${JOBS:-4}
log "building build/bench and the seat's build/bench-seat"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" --target zant-test zant-test-setup zant-bench-mapwait >/dev/null
cmake -S . -B build/bench-seat -G Ninja -DZANT_SEAT=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench-seat -j "$jobs" --target zant-test >/dev/null

program=$PWD/build/bench/apps/zant-test
seat_program=$PWD/build/bench-seat/apps/zant-test
setup=$PWD/build/bench/apps/zant-test-setup
mapwait=$PWD/build/bench/bench/zant-bench-mapwait

work=$(mktemp -d "${TMPDIR:-/tmp}/zant-bench-start.XXXXXX")
cleanup() {
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT
make_home
# The same installation, with a server named beside it.
plain_config=$XDG_CONFIG_HOME
server_config=$work/home/config-server
mkdir -p "$server_config/zant-test"
cp "$plain_config/zant-test/installation.ini" "$server_config/zant-test/"
"$setup" --config "$server_config/zant-test/installation.ini" \
    --server "host=$work/no-server port=5432 dbname=zant_test user=zant_seat password=x" >/dev/null

start_display

measure() {
    local config=$1 out=$2 program=$3
    XDG_CONFIG_HOME=$config "$mapwait" "$program" 2>>"$work/programs.log" >>"$out"
}
# Two runs of each to warm the page cache, then RUNS of each, interleaved.
for _ in 1 2; do
    measure "$plain_config" /dev/null "$program"
    measure "$server_config" /dev/null "$program"
    measure "$server_config" /dev/null "$seat_program"
done
log "start-up: $runs runs of each"
: >"$work/standalone"
: >"$work/server"
: >"$work/seat"
for _ in $(seq "$runs"); do
    measure "$plain_config" "$work/standalone" "$program"
    measure "$server_config" "$work/server" "$program"
    measure "$server_config" "$work/seat" "$seat_program"
done
for name in standalone server seat; do
    [ "$(wc -l <"$work/$name")" -eq "$runs" ] ||
        { echo "bench/startup_server.sh: a start-up run failed" >&2; cat "$work/programs.log" >&2; exit 1; }
done

# The q-quantile (0..1) of the first column, in milliseconds.
quantile() {
    awk '{print $1}' "$1" | sort -n | awk -v q="$2" '{ v[NR] = $1 } END {
        i = int(q * (NR - 1)) + 1; printf "%.1f", v[i] / 1000 }'
}
base=$(quantile "$work/standalone" 0.5)
echo "start to the password window mapped, $runs runs each, Xvfb, $(nproc) CPUs"
printf '%-44s %10s %10s %8s\n' "program" "median ms" "p90 ms" "ratio"
for pair in "standalone:zant-test, no server" "server:zant-test, Server named" \
    "seat:zant-test-seat's program, Server named"; do
    name=${pair%%:*}
    median=$(quantile "$work/$name" 0.5)
    printf '%-44s %10s %10s %8s\n' "${pair#*:}" "$median" "$(quantile "$work/$name" 0.9)" \
        "$(awk -v a="$median" -v b="$base" 'BEGIN { printf "%.2f", a / b }')"
done
echo "target: each ratio at most 1.10"
