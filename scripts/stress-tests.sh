#!/usr/bin/env bash
# Runs the tests that start real processes, kill writers and keep journals N
# times, two copies of the set at once in one build, and stops at the first
# round with a failure, showing that copy's log. For flakiness that one run
# of the suite does not show; CI does not run it.
#
#   scripts/stress-tests.sh N [BUILD_DIR]
#
# BUILD_DIR is a configured and built test build (default build/ci, as
# scripts/test.sh leaves it). Logs go to BUILD_DIR/stress/.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-}
build=${2:-build/ci}
case $rounds in
'' | *[!0-9]*)
    echo "usage: scripts/stress-tests.sh N [BUILD_DIR]" >&2
    exit 2
    ;;
esac
[ -f "$build/CTestTestfile.cmake" ] || {
    echo "stress-tests: $build is not a test build (run scripts/test.sh, or cmake --preset ci and build it)" >&2
    exit 2
}

# The real-process tests, the crash tests and the journal tests.
tests='^(real_program_.*|tst_crash_safety|tst_journal_crash|tst_journal|tst_journal_way|tst_close_and_terminate|tst_secret_memory|tst_secrets|tst_faults|tst_soak|tst_late_tick)$'
logs=$build/stress
mkdir -p "$logs"
jobs=$(nproc)

started=$SECONDS
for ((round = 1; round <= rounds; round++)); do
    t=$SECONDS
    pids=()
    for copy in 1 2; do
        ctest --test-dir "$build" -R "$tests" -j "$jobs" --output-on-failure --timeout 300 \
            >"$logs/round-$round.copy-$copy.log" 2>&1 </dev/null &
        pids+=($!)
    done
    failed=()
    for copy in 1 2; do
        wait "${pids[copy - 1]}" || failed+=("$copy")
    done
    count=$(grep -c 'Test *#' "$logs/round-$round.copy-1.log" || true)
    if [ "${#failed[@]}" -gt 0 ]; then
        for copy in "${failed[@]}"; do
            echo "stress-tests: round $round, copy $copy FAILED; its log ($logs/round-$round.copy-$copy.log):" >&2
            cat "$logs/round-$round.copy-$copy.log" >&2
        done
        exit 1
    fi
    printf 'stress-tests: round %d of %d passed, 2 copies of %d tests at once, %ds\n' \
        "$round" "$rounds" "$count" $((SECONDS - t))
done
printf 'stress-tests: %d rounds passed in %ds\n' "$rounds" $((SECONDS - started))
