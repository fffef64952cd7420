#!/usr/bin/env bash
# Where the examinee's memory goes: drives one examinee's way through
# zant-test under Xvfb and xfwm4 (as bench/run.sh does), reads
# /proc/PID/smaps at each step once the window has had SETTLE seconds to
# draw and settle, reads the floor's (bench/floor) the same way with its one
# window shown, and prints two Markdown tables on standard output:
#   - the resident memory at each step, beside the floor's, split into the
#     heap and other private memory, the X shared-memory pixel buffers, and
#     pages of files (libraries, fonts, translations);
#   - at the exit prompt, where the way peaks, each mapping that holds more
#     than the floor's, largest first (at least 16 KiB of difference).
# Figures are printed, never judged.
#
#   bench/memory_steps.sh          (SETTLE=0.5 by default)
#
# Needs what bench/run.sh needs. Builds the Release configuration in
# build/bench; works in a temporary HOME, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
settle=${SETTLE:-0.5}
for tool in Xvfb xfwm4 xdotool xprop xdpyinfo dbus-run-session python3; do
    command -v "$tool" >/dev/null || { echo "bench/memory_steps.sh: $tool is missing" >&2; exit 2; }
done

log() { echo "bench: $*" >&2; }
# shellcheck source=bench/desktop.sh
. bench/desktop.sh

log "building the Release configuration in $build"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
program=$PWD/$build/apps/zant-test
setup=$PWD/$build/apps/zant-test-setup
floor=$PWD/$build/bench/zant-bench-floor

work=$(mktemp -d "${TMPDIR:-/tmp}/zant-memory.XXXXXX")
child=""
cleanup() {
    if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; fi
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT
make_home
mkdir -p "$work/smaps"

start_display
start_window_manager

# The smaps of $child after the settling time, kept under the step's name.
steps=()
keep_smaps() {
    sleep "$settle"
    cp "/proc/$child/smaps" "$work/smaps/$1"
    steps+=("$1")
}

log "the floor with its window shown"
"$floor" >>"$work/programs.log" 2>&1 &
child=$!
await_focus "$(await_title "$child" floor)"
keep_smaps floor
kill "$child"
wait "$child" 2>/dev/null || true

log "the examinee's way"
steps=()
"$program" >>"$work/programs.log" 2>&1 &
child=$!
at_step=keep_smaps drive_way "$child"
wait "$child" 2>/dev/null || true
child=""
[ -f "$results/Тест ЗАНТ 2008 Ivanov.txt" ] \
    || { echo "bench/memory_steps.sh: the examinee's way wrote no results file" >&2; exit 1; }

python3 - "$work/smaps" "${steps[@]}" <<'PYTHON'
import collections, re, sys

folder, steps = sys.argv[1], sys.argv[2:]

def mappings(step):
    """Resident KiB by mapping name, and by kind."""
    by_name, by_kind = collections.Counter(), collections.Counter()
    name = ""
    for line in open(f"{folder}/{step}"):
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            fields = line.split(maxsplit=5)
            name = fields[5].strip() if len(fields) > 5 else "[anon]"
        elif line.startswith("Rss:"):
            kib = int(line.split()[1])
            short = name.rsplit("/", 1)[-1]
            by_name[short] += kib
            if name in ("[heap]", "[anon]", "[stack]") or name.startswith("[anon:"):
                by_kind["heap and other private"] += kib
            elif name.startswith("/memfd:") or name.startswith("/SYSV"):
                by_kind["X pixel buffers"] += kib
            else:
                by_kind["files"] += kib
    return by_name, by_kind

def mib(kib): return f"{kib / 1024:.2f}"
floor_names, floor_kinds = mappings("floor")
kinds = ["heap and other private", "X pixel buffers", "files"]
print("| step | RSS MiB | over the floor | " + " | ".join(f"{k} MiB" for k in kinds) + " |")
print("|---|---|---|" + "---|" * len(kinds))
total_floor = sum(floor_names.values())
print(f"| floor, window shown | {mib(total_floor)} | | " + " | ".join(mib(floor_kinds[k]) for k in kinds) + " |")
for step in steps:
    names, by_kind = mappings(step)
    total = sum(names.values())
    print(f"| {step} | {mib(total)} | +{mib(total - total_floor)} | "
          + " | ".join(mib(by_kind[k]) for k in kinds) + " |")

last = steps[-1]
names, _ = mappings(last)
print()
print(f"| mapping ({last} against the floor) | KiB | floor KiB | difference KiB |")
print("|---|---|---|---|")
rows = sorted(set(names) | set(floor_names), key=lambda n: floor_names[n] - names[n])
for name in rows:
    difference = names[name] - floor_names[name]
    if abs(difference) >= 16:
        print(f"| {name} | {names[name]} | {floor_names[name]} | {difference:+d} |")
PYTHON
