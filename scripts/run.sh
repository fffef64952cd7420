#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANT_BUILD_TESTS=OFF
cmake --build build/release

program=build/release/ui/zant-test
if [ ! -x "$program" ]; then
    echo "The engine is built; the program's windows are not there yet, so there is nothing to start." >&2
    exit 0
fi
exec "$program"
