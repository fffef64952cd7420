#!/usr/bin/env bash
# Times zant-test-results on a folder of 10,000 results files written by the
# program's own writer. Prints the median wall time of several runs.
#   bench/results_collector.sh [BUILD_DIR]   (default: build/bench, Release)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/bench}
files=${FILES:-10000}
runs=${RUNS:-11}

# Without a build of its own, the bench preset's (build/bench).
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset bench -B "$build" >/dev/null
fi
cmake --build "$build" --target zant-test-results zant-results-generate >/dev/null

tool="$build/apps/zant-test-results"
generate="$build/bench/zant-results-generate"

folder=$(mktemp -d "${TMPDIR:-/tmp}/zant-results-bench.XXXXXX")
trap 'rm -rf "$folder"' EXIT

"$generate" "$folder" "$files"
count=$(find "$folder" -maxdepth 1 -name 'Тест ЗАНТ 2008 *.txt' | wc -l)
if [ "$count" -ne "$files" ]; then
    echo "expected $files files, found $count" >&2
    exit 1
fi
# One run that must succeed and count every file.
summary=$("$tool" "$folder" | grep '^Экзаменуемых:')
if [ "$summary" != "Экзаменуемых: $files" ]; then
    echo "the collector did not read every file: $summary" >&2
    exit 1
fi

if command -v hyperfine >/dev/null; then
    hyperfine --warmup 2 --runs "$runs" "'$tool' '$folder'"
    exit 0
fi

# Without hyperfine: wall time of each run in microseconds, then the median.
"$tool" "$folder" >/dev/null # warm the cache
times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$tool" "$folder" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
done
mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -n)
ms() { printf '%d.%03d ms' $(($1 / 1000)) $(($1 % 1000)); }
echo "zant-test-results on $files files: median $(ms "${sorted[$((runs / 2))]}")" \
    "of $runs runs (fastest $(ms "${sorted[0]}"), slowest $(ms "${sorted[$((runs - 1))]}"))"
