#!/usr/bin/env bash
# The X server killed at the results window, many times over, with the
# processors busy: every run must still leave the whole results file
# (a broken X connection must never end the program with SIGPIPE before its
# at-exit write). Each run is real_program.sh's "xserver" scenario, bounded
# by its own 45 s watchdog and by a 60 s timeout here.
#
#   tests/reliability/xserver_loss_runs.sh BUILD_DIR [RUNS] [BUSY]
#
# RUNS: how many runs (50); BUSY: how many busy loops load the machine
# meanwhile (3). About two seconds a run: not part of the default ctest run.
set -euo pipefail

build=$1
runs=${2:-50}
busy=${3:-3}
here=$(dirname "$0")

loads=()
stop_loads() {
    [ "${#loads[@]}" -gt 0 ] && kill "${loads[@]}" 2>/dev/null
    wait 2>/dev/null || true
}
trap stop_loads EXIT
for _ in $(seq "$busy"); do
    { while :; do :; done; } </dev/null >/dev/null 2>&1 &
    loads+=($!)
done

failed=0
for run in $(seq "$runs"); do
    if ! out=$(timeout -k 5 60 "$here/real_program.sh" "$build" xserver 2>&1); then
        failed=$((failed + 1))
        echo "run $run failed:" >&2
        printf '%s\n' "$out" | sed 's/^/  /' >&2
    fi
done
echo "$((runs - failed)) of $runs runs kept the results file"
[ "$failed" -eq 0 ]
