#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors and runs the whole
# suite, checks the style; then builds and runs the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer. Fails when any build,
# test or style check fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tests

jobs=$(nproc)

# The configurations are CMakePresets.json's: ci in build/ci, asan in build/asan.
cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

# clang-format and clang-tidy on the project's own sources (the ci build's
# compile_commands.json).
scripts/check-style.sh build/ci

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
scripts/package.sh
