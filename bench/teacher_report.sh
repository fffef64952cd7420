#!/usr/bin/env bash
# Times the teacher's report on a folder of 10,000 attempt journals of 20
# answers each, written by the program's own journal writer: --items and
# --html, the median wall time of several runs of each.
#   bench/teacher_report.sh [BUILD_DIR]   (default: build/bench, Release)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/bench}
files=${FILES:-10000}
runs=${RUNS:-11}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset bench -B "$build" >/dev/null
fi
cmake --build "$build" --target zant-test-results zant-bench-journals >/dev/null

tool="$build/apps/zant-test-results"
generate="$build/bench/zant-bench-journals"

folder=$(mktemp -d "${TMPDIR:-/tmp}/zant-report-bench.XXXXXX")
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/Журнал"

"$generate" "$folder/Журнал" "$files"
count=$(find "$folder/Журнал" -maxdepth 1 -name '*.json' | wc -l)
if [ "$count" -ne "$files" ]; then
    echo "expected $files journals, found $count" >&2
    exit 1
fi
# One run that must read every journal and leave none out.
attempts=$("$tool" --items "$folder" | sed -n 1p)
case "$attempts" in
*"завершённых попыток: $files") ;;
*)
    echo "the report did not count every journal: $attempts" >&2
    exit 1
    ;;
esac

ms() { printf '%d.%03d ms' $(($1 / 1000)) $(($1 % 1000)); }
measure() {
    local label=$1
    shift
    "$@" >/dev/null # warm the cache
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    local sorted
    mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -n)
    echo "zant-test-results $label on $files journals: median $(ms "${sorted[$((runs / 2))]}")" \
        "of $runs runs (fastest $(ms "${sorted[0]}"), slowest $(ms "${sorted[$((runs - 1))]}"))"
}
measure --items "$tool" --items "$folder"
measure --html "$tool" --html "$folder/report.html" "$folder"
