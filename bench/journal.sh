#!/usr/bin/env bash
# The attempt journal's cost, printed as a Markdown table:
#   - the write after a press (zant-bench-journal: the JSON made again and
#     written whole through writeFileWhole with fdatasync), median and 90th
#     percentile of 201 writes, for 20 and 111 answers, in the journal folder
#     of a private installation;
#   - the disk's floor: the same bytes over one file in place with
#     fdatasync (no new file, no rename);
#   - a press in the question window (zant-bench-way --time, offscreen): the
#     handler, and the handler with the repaint and everything else the event
#     loop then does, up to the journal's write done (on its own thread,
#     beside the repaint), median of RUNS runs'
#     medians of 20 presses, with the journal written and with a journal
#     folder that cannot exist (its parent is missing, so every write stops
#     before any file is touched);
#   - with BASE=COMMIT, the same press measured in a Release build of that
#     commit (exported with git archive into the temporary folder): the
#     program before the journal.
# Figures are printed, never judged; targets in docs/PERFORMANCE.md.
#
#   bench/journal.sh              (RUNS=7 by default)
#   BASE=e2cd497 bench/journal.sh
#
# Needs the build packages only. Builds a Release configuration in
# build/bench; everything else goes to a temporary HOME, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
runs=${RUNS:-7}
log() { echo "bench: $*" >&2; }

log "building the Release configuration in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZANT_BUILD_TESTS=OFF -DZANT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target zant-bench-journal zant-bench-way zant-test-setup >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/zant-bench-journal.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export XDG_CACHE_HOME=$work/home/cache XDG_CONFIG_DIRS=$work/home/etc-xdg LANG=C.UTF-8
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
setup=$PWD/$build/apps/zant-test-setup
way=$PWD/$build/bench/zant-bench-way
results=$work/home/results

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
install_with() { printf '2468\n13579\n1111\n' | "$setup" --results-dir "$results" "$@" >/dev/null; }
press_median() { # PROGRAM OUT: "handler whole", each a median of the runs' medians
    : >"$2"
    for _ in $(seq "$runs"); do
        rm -rf "$results"/*
        "$1" --time 2>>"$work/programs.log" |
            awk '$1 == "press_handler_us" { h = $2 } $1 == "press_repaint_us" { r = $2 }
                 $1 == "press_journal_us" { j = $2 } END { print h, h + r + j }' >>"$2"
    done
    echo "$(cut -d' ' -f1 "$2" | median) $(cut -d' ' -f2 "$2" | median)"
}

install_with
log "the journal's write, 201 times each for 20 and 111 answers"
"$PWD/$build/bench/zant-bench-journal" "$results/Журнал" 201 >"$work/journal.figures"
figure() { awk -v k="$1" '$1 == k { print $2 }' "$work/journal.figures"; }

log "a press in the question window, journal written ($runs runs)"
read -r with with_whole <<<"$(press_median "$way" "$work/with")"
journals=$(find "$results/Журнал" -name '*.json' | wc -l)
[ "$journals" -ge 1 ] || { echo "bench/journal.sh: the way left no journal" >&2; exit 1; }
install_with --journal-dir "$work/none/Журнал"
rmdir "$work/none/Журнал" "$work/none"
log "a press in the question window, journal folder refused ($runs runs)"
read -r without without_whole <<<"$(press_median "$way" "$work/without")"

base_row=""
if [ -n "${BASE:-}" ]; then
    log "building $BASE for the press before the journal"
    mkdir -p "$work/base"
    git archive "$BASE" | tar -x -C "$work/base"
    cmake -S "$work/base" -B "$work/base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DZANT_BUILD_TESTS=OFF -DZANT_BUILD_BENCH=ON >/dev/null
    cmake --build "$work/base/build" --target zant-bench-way >/dev/null
    install_with
    read -r base base_whole <<<"$(press_median "$work/base/build/bench/zant-bench-way" "$work/base.times")"
    base_row=$(printf '| press in the question window, commit %s (no journal): handler / with repaint | %s / %s µs | median of %s runs | |' \
        "$BASE" "$base" "$base_whole" "$runs")
fi

cat <<TABLE
| measure | figure | note | target |
|---|---|---|---|
| journal write after a press, 20 answers ($(figure journal_20_bytes) bytes) | $(figure journal_20_write_median_us) µs (p90 $(figure journal_20_write_p90_us)) | 201 writes, fdatasync | ≤ 2 ms median |
| journal write after a press, 111 answers ($(figure journal_111_bytes) bytes) | $(figure journal_111_write_median_us) µs (p90 $(figure journal_111_write_p90_us)) | 201 writes, fdatasync | ≤ 2 ms median |
|   of which the JSON, 20 / 111 answers | $(figure journal_20_json_median_us) / $(figure journal_111_json_median_us) µs | | |
|   disk floor: same bytes in place + fdatasync, 20 / 111 answers | $(figure journal_20_floor_median_us) / $(figure journal_111_floor_median_us) µs | 201 writes | |
| press in the question window, journal written: handler / with repaint and write | $with / $with_whole µs | median of $runs runs' medians of 20 | handler ≤ today + 1 ms |
| press in the question window, journal folder refused: handler / with repaint | $without / $without_whole µs | median of $runs runs' medians of 20 | |
${base_row}
TABLE
