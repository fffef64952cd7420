#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors and runs the whole
# suite; then builds and runs it again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Fails when any build or test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tests

jobs=$(nproc)

# The configurations are CMakePresets.json's: ci in build/ci, asan in build/asan.
cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
scripts/package.sh
