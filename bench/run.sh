#!/usr/bin/env bash
# Measures the program side by side with a bare Qt program (bench/floor) and
# prints one table, all of it from this one run:
#   - start to the password window mapped, under Xvfb (no window manager),
#     median of RUNS runs of each program, interleaved, and their ratio;
#   - peak RSS of both once their window is shown, and of a whole examinee's
#     way (empty password, a surname, 20 questions, results file, exit)
#     driven with xdotool under Xvfb + xfwm4;
#   - the engine's, the gate's and the records' own work (Qt Test benchmarks);
#   - a press and a tick in the question window, handler and repaint apart;
#   - instruction counts (callgrind) of the examinee's way under offscreen,
#     and of both programs' start to the window shown under Xvfb;
#   - the stripped sizes of the binaries.
# Figures are printed, never judged by a test: the last column only compares
# them with the targets in docs/PERFORMANCE.md.
#
#   bench/run.sh            (RUNS=31 WAY_RUNS=3 by default; RUNS >= 20)
#
# Needs: cmake ninja-build g++ qt6-base-dev libsodium-dev, and
#        xvfb xfwm4 xdotool x11-utils valgrind time dbus libxcb1-dev
#        (apt-get install).
# Builds a Release configuration in build/bench. Everything it writes goes to
# a temporary HOME, removed at the end; the real home is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
runs=${RUNS:-31}
way_runs=${WAY_RUNS:-3}
[ "$runs" -ge 20 ] || { echo "RUNS must be at least 20" >&2; exit 2; }

for tool in Xvfb xfwm4 xdotool xprop xdpyinfo valgrind callgrind_annotate dbus-run-session strip python3; do
    command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is missing" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench/run.sh: /usr/bin/time is missing (package time)" >&2; exit 2; }

log() { echo "bench: $*" >&2; }
# shellcheck source=bench/desktop.sh
. bench/desktop.sh

log "machine: $(nproc) CPUs, $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
log "building the Release configuration in $build"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

program=$PWD/$build/apps/zant-test
setup=$PWD/$build/apps/zant-test-setup
results_tool=$PWD/$build/apps/zant-test-results
floor=$PWD/$build/bench/zant-bench-floor
mapwait=$PWD/$build/bench/zant-bench-mapwait
engine=$PWD/$build/bench/tst_bench_engine
way=$PWD/$build/bench/zant-bench-way

work=$(mktemp -d "${TMPDIR:-/tmp}/zant-bench.XXXXXX")
cleanup() {
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT
make_home

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start_display

# --- Start to the window mapped, no window manager -----------------------
# Two runs of each to warm the page cache, then RUNS of each, interleaved.
log "start-up: $runs runs of each program"
for _ in 1 2; do
    "$mapwait" "$floor" >/dev/null 2>&1
    "$mapwait" "$program" >/dev/null 2>&1
done
: >"$work/start.floor"
: >"$work/start.zant"
for _ in $(seq "$runs"); do
    "$mapwait" "$floor" 2>>"$work/programs.log" >>"$work/start.floor"
    "$mapwait" "$program" 2>>"$work/programs.log" >>"$work/start.zant"
done
[ "$(wc -l <"$work/start.floor")" -eq "$runs" ] && [ "$(wc -l <"$work/start.zant")" -eq "$runs" ] \
    || { echo "bench/run.sh: a start-up run failed" >&2; cat "$work/programs.log" >&2; exit 1; }

# --- Instructions to the window shown, both programs ---------------------
# Under callgrind, ended 1.5 s after the map: start, first paint, idle.
log "start-up under callgrind"
"$mapwait" --settle 1500 --timeout 60000 --signal USR2 valgrind --tool=callgrind \
    --callgrind-out-file="$work/cg.start.floor" "$floor" >/dev/null 2>>"$work/programs.log"
"$mapwait" --settle 1500 --timeout 60000 --signal USR2 valgrind --tool=callgrind \
    --callgrind-out-file="$work/cg.start.zant" "$program" >/dev/null 2>>"$work/programs.log"
total_ir() { callgrind_annotate "$1" 2>/dev/null | awk '/PROGRAM TOTALS/ && !done { gsub(",", "", $1); print $1; done = 1 }'; }
ir_start_floor=$(total_ir "$work/cg.start.floor")
ir_start_zant=$(total_ir "$work/cg.start.zant")

# --- A window manager from here on, as on a desktop ----------------------
start_window_manager

# --- Peak memory with the window shown -----------------------------------
# Left running 0.5 s after the map (drawn, idle), then killed.
log "peak memory of both programs with the window shown"
: >"$work/rss.floor"
: >"$work/rss.zant"
for _ in 1 2 3 4 5; do
    "$mapwait" --settle 500 "$floor" 2>>"$work/programs.log" | awk '{ print $2 }' >>"$work/rss.floor"
    "$mapwait" --settle 500 "$program" 2>>"$work/programs.log" | awk '{ print $2 }' >>"$work/rss.zant"
done
rss_floor=$(median <"$work/rss.floor")
rss_zant_start=$(median <"$work/rss.zant")

# --- Peak memory of a whole examinee's way, driven with xdotool ----------
examinee_way() {
    local out=$1 timer child
    rm -rf "$results" && mkdir -p "$results"
    /usr/bin/time -f %M -o "$out" "$program" >>"$work/programs.log" 2>&1 &
    timer=$!
    for _ in $(seq 200); do
        child=$(ps -o pid= --ppid "$timer" | tr -d ' ')
        [ -n "$child" ] && break
        sleep 0.01
    done
    drive_way "$child" || return 1
    wait "$timer"
    [ -f "$results/Тест ЗАНТ 2008 Ivanov.txt" ] \
        || { echo "bench/run.sh: the examinee's way wrote no results file" >&2; return 1; }
}
log "peak memory of $way_runs examinee's ways (xdotool, xfwm4)"
: >"$work/rss.way"
for i in $(seq "$way_runs"); do
    examinee_way "$work/way.$i"
    tail -n 1 "$work/way.$i" >>"$work/rss.way"
done
rss_way=$(median <"$work/rss.way")

# --- The engine's own work -----------------------------------------------
log "engine, gate and records benchmarks"
# Qt Test's own report (time and iterations of each) goes to standard error.
QT_QPA_PLATFORM=offscreen "$engine" -median 5 -o "$work/engine.csv,csv" -o -,txt >&2

# --- A press and a tick in the question window (offscreen) ---------------
log "press and tick in the question window"
: >"$work/window.times"
: >"$work/window.held"
for _ in 1 2 3; do
    QT_QPA_PLATFORM=offscreen "$way" --time 2>>"$work/programs.log" >>"$work/window.times"
    QT_QPA_PLATFORM=offscreen "$way" --time --held 2>>"$work/programs.log" >>"$work/window.held"
done
window_us() { awk -v k="$1" '$1 == k { print $2 }' "${2:-$work/window.times}" | median; }
held_us() { window_us "$1" "$work/window.held"; }

# --- Instructions of the examinee's way (offscreen) ----------------------
log "examinee's way under callgrind"
rm -rf "$results" && mkdir -p "$results"
QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$work/cg.way" \
    "$way" >/dev/null 2>>"$work/programs.log"
ir_way=$(total_ir "$work/cg.way")
# Inclusive costs and call counts: "name" over all its callers,
# "caller>callee" the callee's calls from that caller only.
ir_of() { python3 bench/cg_inclusive.py "$1" "$2"; }
read -r ir_pressok n_pressok <<<"$(ir_of "$work/cg.way" 'zant::ui::QuestionWindow::pressOk')"
read -r ir_press n_press <<<"$(ir_of "$work/cg.way" 'zant::TestRun::press')"
read -r ir_settext n_settext <<<"$(ir_of "$work/cg.way" 'zant::ui::QuestionWindow::showStep>zant::ui::(anonymous namespace)::showText')"
# The presses in the middle of the test, handler and repaint on the window
# thread (the journal's own thread apart).
read -r ir_whole n_whole <<<"$(ir_of "$work/cg.way" '(anonymous namespace)::walk>(anonymous namespace)::pressAndRepaint')"
read -r ir_wtick n_wtick <<<"$(ir_of "$work/cg.way" 'zant::ui::QuestionWindow::tick')"
read -r ir_tick n_tick <<<"$(ir_of "$work/cg.way" 'zant::CountdownClock::tick')"
read -r ir_label n_label <<<"$(ir_of "$work/cg.way" 'zant::ui::QuestionWindow::tick>QLabel::setText')"
read -r ir_bank n_bank <<<"$(ir_of "$work/cg.way" 'zant::buildQuestionBank')"
read -r ir_install n_install <<<"$(ir_of "$work/cg.start.zant" 'zant::loadInstallation')"
read -r ir_prepare n_prepare <<<"$(ir_of "$work/cg.start.zant" 'zant::ui::prepareApplication')"

# --- Stripped sizes --------------------------------------------------------
stripped() { strip --strip-all -o "$work/stripped" "$1" && stat -c %s "$work/stripped"; }
size_zant=$(stripped "$program")
size_setup=$(stripped "$setup")
size_results=$(stripped "$results_tool")
size_floor=$(stripped "$floor")

# --- The table --------------------------------------------------------------
python3 - <<EOF
import statistics

def ms(us): return f"{us / 1000:.1f} ms"
def mib(kib): return f"{kib / 1024:.1f} MiB"
def dur(msec):
    if msec >= 1: return f"{msec:.1f} ms"
    if msec >= 0.001: return f"{msec * 1000:.2f} µs"
    return f"{msec * 1e6:.1f} ns"
def kib(b): return f"{b / 1024:.0f} KiB"
def ir(n): return f"{n:,}".replace(",", " ")
def per(total, calls): return ir(round(total / calls)) if calls else "n/a"
def verdict(ok): return "met" if ok else "MISSED"
def values(path, column=0): return [float(line.split()[column]) for line in open(path) if line.strip()]
def spread(v):
    q = statistics.quantiles(v, n=4)
    return f"{ms(statistics.median(v))} (IQR {q[0] / 1000:.1f}–{q[2] / 1000:.1f})"

start_floor = statistics.median(values("$work/start.floor"))
start_zant = statistics.median(values("$work/start.zant"))
ratio = start_zant / start_floor
rss_floor, rss_zant_start, rss_way = $rss_floor, $rss_zant_start, $rss_way
bench = {}
for line in open("$work/engine.csv", encoding="utf-8"):
    f = line.strip().split(",")
    bench[f[0].strip('"')] = (float(f[3]), int(f[5]))
def b(name): return dur(bench[name][0])
def it(name):
    n = bench[name][1]
    return f"{n} iteration" + ("" if n == 1 else "s")
press_us = bench["press"][0] * 1000
tick_us = bench["tick"][0] * 1000
gate_ms = bench["gateInteractive"][0]

rows = [
    ("start to the password window mapped (Xvfb, no WM), median of $runs",
     spread(values("$work/start.zant")), spread(values("$work/start.floor")),
     f"×{ratio:.3f}", f"≤ ×1.15: {verdict(ratio <= 1.15)}"),
    ("  CPU time (user + system) to the map, median", ms(statistics.median(values("$work/start.zant", 2))),
     ms(statistics.median(values("$work/start.floor", 2))),
     f"×{statistics.median(values('$work/start.zant', 2)) / statistics.median(values('$work/start.floor', 2)):.3f}", ""),
    ("Ir to the window shown (callgrind, Xvfb, +1.5 s idle)", ir($ir_start_zant), ir($ir_start_floor),
     f"×{$ir_start_zant / $ir_start_floor:.3f}", ""),
    ("  of which loadInstallation / prepareApplication", f"{ir($ir_install)} / {ir($ir_prepare)}", "",
     "the program's own start-up code", ""),
    ("peak RSS, window shown (+0.5 s, xfwm4), median of 5", mib(rss_zant_start), mib(rss_floor),
     f"+{(rss_zant_start - rss_floor) / 1024:.1f} MiB", ""),
    ("peak RSS, whole examinee's way (xdotool, xfwm4), median of $way_runs", mib(rss_way), mib(rss_floor),
     f"+{(rss_way - rss_floor) / 1024:.1f} MiB", f"≤ +4 MiB: {verdict(rss_way - rss_floor <= 4096)}"),
    ("build the bank (112 entries)", b("buildBank"), "", it("buildBank"), ""),
    ("one press, TestRun::press", b("press"), "", it("press"), f"< 20 µs: {verdict(press_us < 20)}"),
    ("  of which reseed from the clock + draw", b("reseedAndDraw"), "", it("reseedAndDraw"), ""),
    ("one tick, CountdownClock::tick", b("tick"), "", it("tick"), f"< 20 µs: {verdict(tick_us < 20)}"),
    ("grading, gradeFor", b("grade"), "", it("grade"), ""),
    ("write the results file (QSaveFile, fdatasync)", b("writeResultsFile"), "", it("writeResultsFile"), ""),
    ("installation read (warm; the password window's constructor)", b("loadInstallation"), "",
     it("loadInstallation"), ""),
    ("gate, empty entry (no hash)", b("gateEmptyEntry"), "", it("gateEmptyEntry"), ""),
    ("gate, password checked (Argon2id m=64 MiB t=2, as set up)", b("gateInteractive"), "",
     it("gateInteractive"), f"< 150 ms: {verdict(gate_ms < 150)}"),
    ("gate, wrong password (Argon2id m=64 MiB t=2)", b("gateInteractiveWrong"), "",
     it("gateInteractiveWrong"), ""),
    ("gate, password checked (OWASP floor m=19 MiB t=2)", b("gateOwaspFloor"), "", it("gateOwaspFloor"), ""),
    ("press in the question window: handler / repaint (offscreen)",
     f"{$(window_us press_handler_us):.0f} / {$(window_us press_repaint_us):.0f} µs", "",
     "median of 3 runs' medians of 20", ""),
    ("  the key held: its release alone, handler / repaint",
     f"{$(held_us press_handler_us):.0f} / {$(held_us press_repaint_us):.0f} µs", "",
     "OK drawn down before the release", ""),
    ("  then the journal's write, left after the repaint (own thread)",
     f"{$(window_us press_journal_us):.0f} µs", "", "waited for before the next press", ""),
    ("tick in the question window: handler / repaint (offscreen)",
     f"{$(window_us tick_handler_us):.1f} / {$(window_us tick_repaint_us):.1f} µs", "",
     "median of 3 runs' medians of 20", ""),
    ("Ir, whole examinee's way (callgrind, offscreen)", ir($ir_way), "", "", ""),
    ("Ir per press: QuestionWindow::pressOk / TestRun::press",
     f"{per($ir_pressok, $n_pressok)} / {per($ir_press, $n_press)}", "", f"{$n_pressok} / {$n_press} calls", ""),
    ("  of which the five text boxes given their texts", per($ir_settext, $n_pressok), "",
     f"{$n_settext} calls", ""),
    ("Ir per press with its repaint (window thread), presses 2 to 20", per($ir_whole, $n_whole), "",
     f"{$n_whole} presses", ""),
    ("Ir per tick: QuestionWindow::tick / CountdownClock::tick",
     f"{per($ir_wtick, $n_wtick)} / {per($ir_tick, $n_tick)}", "", f"{$n_wtick} / {$n_tick} calls", ""),
    ("  of which QLabel::setText", per($ir_label, $n_label), "", f"{$n_label} calls", ""),
    ("Ir, buildQuestionBank", per($ir_bank, $n_bank), "", f"{$n_bank} call", ""),
    ("stripped size, zant-test / floor", kib($size_zant), kib($size_floor), f"×{$size_zant / $size_floor:.1f}", ""),
    ("stripped size, zant-test-setup", kib($size_setup), "", "", ""),
    ("stripped size, zant-test-results", kib($size_results), "", "", ""),
]
head = ("measure", "zant-test", "floor", "vs floor / note", "target")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
def line(r): return "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
print(line(head))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print(line(r))
EOF
