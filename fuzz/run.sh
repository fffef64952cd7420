#!/usr/bin/env bash
# Builds the libFuzzer targets in their own clang configuration (build/fuzz)
# and runs each for a bounded time, SECONDS each (default 60). New inputs
# that reach new code are merged into the committed corpus, fuzz/corpus/<target>/;
# a crash leaves its input in build/fuzz/artifacts/ and fails the script.
#
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(settings_readings results_file_name question_data installation_file bank_file)

scripts/install-deps.sh
# The fuzzer runtime comes with clang 14's compiler-rt.
for p in clang libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang libclang-rt-14-dev
        break
    fi
done

build=build/fuzz
# Qt is built with g++; clang++ links it through the same libstdc++ ABI.
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/artifacts"
# The installation target writes each input to a file: on tmpfs that costs
# far less than on a disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
    corpus=fuzz/corpus/$t
    work=$build/work/$t
    rm -rf "$work"
    mkdir -p "$work" "$corpus"
    echo "== $t: ${seconds} s"
    # Small inputs keep the committed corpus small; the readers are linear.
    if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=1024 -timeout=10 \
            -artifact_prefix="$build/artifacts/$t-" -print_final_stats=1 \
            "$work" "$corpus" 2>"$build/$t.log"; then
        echo "$t: crash, see $build/$t.log and $build/artifacts/" >&2
        tail -n 40 "$build/$t.log" >&2
        status=1
        continue
    fi
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+ *DONE' "$build/$t.log" || true
    # Only inputs that add coverage to what is committed are kept.
    before=$(find "$corpus" -type f | wc -l)
    "$build/fuzz/fuzz_$t" -merge=1 -max_len=1024 "$corpus" "$work" 2>>"$build/$t.log"
    after=$(find "$corpus" -type f | wc -l)
    echo "$t: corpus $before -> $after files"
done
exit "$status"
