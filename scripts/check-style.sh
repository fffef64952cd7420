#!/usr/bin/env bash
# The style check: fails on any clang-format difference and any clang-tidy
# finding (.clang-format, .clang-tidy) in the project's own sources, the
# *.h and *.cpp files git tracks, and on any include that does not name its
# folder (scripts/check-includes.py); generated files (moc, the question bank in
# build/) are not looked at.
#
#   scripts/check-style.sh [BUILD]     BUILD: a configured build with
#                                      compile_commands.json (build/ci)
#
# The sources are formatted with clang-format 14, the version Debian 12 has;
# clang-format 19, Debian 13's, formats them the same with .clang-format (both
# were run on the whole tree), so either version's check means the same.
# clang-tidy 14 or 19 goes with it (.clang-tidy turns off the checks only 19
# has that are noise here). The pair of one version is used, 14 first; where
# neither pair is installed the check fails and names what is missing
# (scripts/install-deps.sh --tests installs the pair of its release).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/ci}

format=""
tidy=""
for version in 14 19; do
    if command -v "clang-format-$version" >/dev/null && command -v "clang-tidy-$version" >/dev/null; then
        format=clang-format-$version
        tidy=clang-tidy-$version
        break
    fi
done
if [ -z "$format" ]; then
    echo "check-style.sh: neither clang-format-14 with clang-tidy-14 nor clang-format-19 with" \
        "clang-tidy-19 is installed (scripts/install-deps.sh --tests installs them)" >&2
    exit 1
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
# Every project include names its folder from the repository root, unless
# the header sits beside the file.
if ! python3 -B scripts/check-includes.py; then
    echo "check-style.sh: includes to qualify above (scripts/check-includes.py --fix)" >&2
    failed=1
fi

echo "check-style.sh: $format on ${#sources[@]} files"
if ! "$format" --dry-run --Werror "${sources[@]}"; then
    echo "check-style.sh: $format would change the files above" >&2
    failed=1
fi

echo "check-style.sh: $tidy on ${#units[@]} files (and the headers they include)"
# One clang-tidy per file, in parallel; its "N warnings generated" lines
# count Qt's headers and say nothing.
if ! printf '%s\0' "${units[@]}" |
    xargs -0 -P "$(nproc)" -n 1 "$tidy" -p "$build" --quiet 2> >(grep -v ' warnings\? generated\.$' >&2); then
    echo "check-style.sh: $tidy found the faults above" >&2
    failed=1
fi

[ "$failed" -eq 0 ] && echo "check-style.sh: no findings"
exit "$failed"
