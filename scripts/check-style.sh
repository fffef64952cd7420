#!/usr/bin/env bash
# The style check: fails on any clang-format difference and any clang-tidy
# finding (.clang-format, .clang-tidy) in the project's own sources, the
# *.h and *.cpp files git tracks; generated files (moc, the question bank in
# build/) are not looked at.
#
#   scripts/check-style.sh [BUILD]     BUILD: a configured build with
#                                      compile_commands.json (build/ci)
#
# The sources are formatted with clang-format 14, the version Debian 12 has;
# other versions format differently (Debian 13 has only 19). Where
# clang-format-14 or clang-tidy-14 is missing the check says that it is
# skipped and why, and succeeds.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/ci}

missing=()
for tool in clang-format-14 clang-tidy-14; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "check-style.sh: skipped: ${missing[*]} not installed; the sources are formatted" \
        "with clang-format 14, and other versions format them differently"
    exit 0
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-style.sh: $build/compile_commands.json is missing; configure first" \
        "(cmake --preset ci)" >&2
    exit 1
fi

mapfile -t sources < <(git ls-files -- '*.h' '*.cpp')
# clang-tidy needs each file's compile command: the sources the build
# compiles. The benchmarks' (bench/, built only with ZANT_BUILD_BENCH) are
# formatted but not tidied here.
mapfile -t units < <(python3 - "$build/compile_commands.json" "${sources[@]}" <<'PY'
import json, os, sys
compiled = {os.path.realpath(entry["file"]) for entry in json.load(open(sys.argv[1]))}
for source in sys.argv[2:]:
    if source.endswith(".cpp") and os.path.realpath(source) in compiled:
        print(source)
PY
)

failed=0
echo "check-style.sh: clang-format-14 on ${#sources[@]} files"
if ! clang-format-14 --dry-run --Werror "${sources[@]}"; then
    echo "check-style.sh: clang-format-14 would change the files above" >&2
    failed=1
fi

echo "check-style.sh: clang-tidy-14 on ${#units[@]} files (and the headers they include)"
# One clang-tidy per file, in parallel; its "N warnings generated" lines
# count Qt's headers and say nothing.
if ! printf '%s\0' "${units[@]}" |
    xargs -0 -P "$(nproc)" -n 1 clang-tidy-14 -p "$build" --quiet 2> >(grep -v ' warnings\? generated\.$' >&2); then
    echo "check-style.sh: clang-tidy-14 found the faults above" >&2
    failed=1
fi

[ "$failed" -eq 0 ] && echo "check-style.sh: no findings"
exit "$failed"
