#!/usr/bin/env bash
# Takes the examinee's way through zant-test by keyboard alone with the real
# screen reader, Orca, listening, and checks what it says. Speech is caught
# by speech-dispatcher's generic module, which appends every text it is
# given to a file instead of speaking it; Orca's own debug file is kept
# beside it for a failure.
#
#   scripts/orca-check.sh [PROGRAM] [SETUP]
#       (default build/ci/apps/zant-test and build/ci/apps/zant-test-setup)
#
# Everything runs in a PID namespace of its own (unshare --pid --fork
# --mount-proc): a virtual display (Xvfb), a private D-Bus session with the
# accessibility bus, xfwm4, speech-dispatcher and Orca, with a private home
# and a private installation. Orca is never started with --replace, which
# would kill every Orca of the account on the machine. When the script ends,
# the namespace and all it started end with it.
#
# Needs: orca speech-dispatcher xvfb xfwm4 xdotool x11-utils dbus-x11
# at-spi2-core util-linux (scripts/install-deps.sh --tests installs them).
# Exits 77 (ctest's "skipped") with the reason when one of them is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/ci/apps/zant-test}")
setup=$(realpath "${2:-$here/../build/ci/apps/zant-test-setup}")

if [ "${ZANT_ORCA_NAMESPACE:-}" != "$$" ]; then
    missing=()
    command -v orca >/dev/null || missing+=(orca)
    command -v speech-dispatcher >/dev/null || missing+=(speech-dispatcher)
    [ -x /usr/lib/speech-dispatcher-modules/sd_generic ] || missing+=(speech-dispatcher)
    command -v Xvfb >/dev/null || missing+=(xvfb)
    command -v xfwm4 >/dev/null || missing+=(xfwm4)
    command -v xdotool >/dev/null || missing+=(xdotool)
    command -v xprop >/dev/null || missing+=(x11-utils)
    command -v dbus-launch >/dev/null || missing+=(dbus-x11)
    [ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi2-core)
    command -v unshare >/dev/null || missing+=(util-linux)
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "skipped: missing packages: ${missing[*]} (scripts/install-deps.sh --tests installs them)"
        exit 77
    fi
    # An ordinary account gets the namespace through a user namespace.
    namespace_options=()
    [ "$(id -u)" -eq 0 ] || namespace_options=(--map-root-user)
    # In a chroot / is no mount point, so its propagation cannot be made
    # private; there the mounts are left as they are (a chroot made by
    # scripts/fresh-check.sh lives in a private mount namespace already).
    mountpoint -q / || namespace_options+=(--propagation unchanged)
    if ! unshare "${namespace_options[@]}" --pid --fork --mount-proc true 2>/dev/null; then
        echo "skipped: no PID namespace can be made here (unshare --pid --fork --mount-proc)"
        exit 77
    fi
    # Inside, the script is PID 1 of the namespace.
    exec unshare "${namespace_options[@]}" --pid --fork --mount-proc \
        env ZANT_ORCA_NAMESPACE=1 "$0" "$program" "$setup"
fi

started=$(date +%s)
work=$(mktemp -d)
finish() {
    set +e
    # PID 1 of the namespace: every process left here ends with it.
    kill -TERM -1 2>/dev/null
    rm -rf "$work" 2>/dev/null
    return 0
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_DIRS="$work/etc-xdg"
export XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8 GSETTINGS_BACKEND=memory
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
spoken="$work/spoken.txt"
: >"$spoken"

# speech-dispatcher with one module: the generic one, which writes each text
# on a line of its own. It recodes the text for the language asked for, and
# to Latin-1 for a language it is not told of: Orca 48 asks for "c" in the
# C.UTF-8 locale, Orca 43 for "en".
mkdir -p "$work/speechd/modules" "$work/speechd-log"
cat >"$work/speechd/speechd.conf" <<EOF
CommunicationMethod "unix_socket"
SocketPath "$work/speechd.sock"
Timeout 0
LogLevel 2
LogDir "$work/speechd-log"
DefaultLanguage "ru"
AudioOutputMethod "libao"
AddModule "capture" "sd_generic" "capture.conf"
DefaultModule "capture"
EOF
cat >"$work/speechd/modules/capture.conf" <<EOF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >>$spoken"
GenericMaxChunkLength 100000
GenericDelimiters ""
GenericLanguage "ru" "ru" "utf-8"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "en-us" "en-us" "utf-8"
GenericLanguage "c" "c" "utf-8"
AddVoice "ru" "MALE1" "ru"
AddVoice "en" "MALE1" "en"
AddVoice "en-us" "MALE1" "en-us"
AddVoice "c" "MALE1" "c"
EOF
# The module still opens a sound device: libao's null one, which plays nothing.
echo default_driver=null >"$HOME/.libao"
speech-dispatcher -s -t 0 -C "$work/speechd" -S "$work/speechd.sock" \
    -L "$work/speechd-log" >/dev/null 2>&1 &
export SPEECHD_ADDRESS="unix_socket:$work/speechd.sock"
export SPEECHD_SOCK="$work/speechd.sock"

fail() {
    echo "FAILED: $*"
    [ -z "${ZANT_ORCA_KEEP:-}" ] || cp "$work/orca-debug.txt" "$ZANT_ORCA_KEEP" 2>/dev/null
    echo "--- said so far:"
    cat "$spoken"
    echo "--- Orca's debug file, its speech:"
    grep -a 'SPEECH OUTPUT' "$work/orca-debug.txt" 2>/dev/null | tail -40
    exit 1
}

# Waits up to a bound for a condition, or fails saying what did not come.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local until=$((SECONDS + seconds))
    while ! "$@"; do
        [ "$SECONDS" -lt "$until" ] || fail "$what (waited ${seconds} s)"
        sleep 0.1
    done
}

for _ in $(seq 100); do [ -S "$work/speechd.sock" ] && break; sleep 0.05; done
[ -S "$work/speechd.sock" ] || fail "speech-dispatcher did not open its socket"

# A display number of its own, far above those Xvfb -displayfd hands out.
# X's lock files hold the server's PID, and across PID namespaces each side
# sees the other's PIDs as dead: an Xvfb here choosing with -displayfd took
# over the display of another test's Xvfb outside (its socket was gone and
# that test's program could not start), and one outside would take ours.
display=""
for n in $(shuf -i 200-999 -n 50); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=$n
        break
    fi
done
[ -n "$display" ] || fail "no free display number between 200 and 999"
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
export DISPLAY=":$display"
have_display() { xprop -root >/dev/null 2>&1; }
wait_until 10 "Xvfb did not start on :$display" have_display

# A session bus of its own; the accessibility bus starts on demand.
eval "$(dbus-launch --sh-syntax)"

NO_AT_BRIDGE=1 xfwm4 --compositor=off >/dev/null 2>&1 &
have_wm() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 10 "xfwm4 did not start" have_wm

# Orca with its defaults in the private home: speech on, the speech
# dispatcher above. Never --replace.
orca --debug-file="$work/orca-debug.txt" >"$work/orca.out" 2>&1 &
orca_pid=$!
orca_ready() { [ -s "$spoken" ]; }
wait_until 30 "Orca said nothing at its start" orca_ready
kill -0 "$orca_pid" 2>/dev/null || fail "Orca ended: $(tail -5 "$work/orca.out")"

# The private installation; the count and the limit are what the examinee
# is told before the start.
installation() {
    printf '4321\n12345\n7777\n' | "$setup" --config "$XDG_CONFIG_HOME/zant-test/installation.ini" \
        --results-dir "$work/results" --password-file "$work/password.txt" "$@" >/dev/null
}

# What was said since the mark, as one text.
mark=0
set_mark() { mark=$(wc -c <"$spoken"); }
said() { tail -c +$((mark + 1)) "$spoken" | tr '\n' ' ' | tr -s ' '; }
heard() { said | grep -qF -- "$1"; }
expect() {
    local phrase=$1 seconds=${2:-10}
    wait_until "$seconds" "Orca did not say «$phrase»" heard "$phrase"
    echo "  ok: said «$phrase»"
}
# How often a phrase was said since the mark.
times_said() { said | { grep -oF -- "$1" || true; } | wc -l; }
expect_once() {
    local n
    n=$(times_said "$1")
    [ "$n" -eq 1 ] || fail "«$1» said $n times, not once"
    echo "  ok: «$1» said once"
}
expect_not() {
    ! heard "$1" || fail "«$1» was said"
    echo "  ok: «$1» not said"
}
# A character typed into or deleted from a masked box: Orca is to say a
# mask for it, "*" ("star", «звезда» in Russian), never the character. Orca
# speaks one character as a character, which speech-dispatcher 0.12's
# generic module writes garbled, so what was said is read from Orca's debug
# file: the moments are noted here and checked later (check_masks), once the
# file has been written past them (Python buffers it).
mask_moments=()
quiet_moments=()
masked() {
    settle
    local from
    from=$(date +%H:%M:%S.%6N)
    "$@"
    settle
    mask_moments+=("$from $(date +%H:%M:%S.%6N)")
}
debug_speech() { grep -a '^[0-9:.]\{15\} - SPEECH OUTPUT: ' "$work/orca-debug.txt" 2>/dev/null; }
debug_past() {
    grep -a -o '^[0-9:.]\{15\} - ' "$work/orca-debug.txt" 2>/dev/null | tail -n 1 |
        awk -v t="$1" '$1 > t { found = 1 } END { exit !found }'
}
check_masks() {
    local moment from to there
    for moment in "${mask_moments[@]}"; do
        read -r from to <<<"$moment"
        wait_until 10 "Orca's debug file was not written past $to" debug_past "$to"
        there=$(debug_speech | awk -v from="$from" -v to="$to" '$1 > from && $1 < to')
        [ -n "$there" ] || fail "Orca said nothing between $from and $to for a masked box"
        if grep -v -- "- SPEECH OUTPUT: '\*' *{" <<<"$there" >/dev/null; then
            fail "a masked box said more than its mask: $there"
        fi
        echo "  ok: «*» alone said between $from and $to"
    done
    for moment in "${quiet_moments[@]}"; do
        read -r from to <<<"$moment"
        wait_until 10 "Orca's debug file was not written past $to" debug_past "$to"
        there=$(debug_speech | awk -v from="$from" -v to="$to" '$1 > from && $1 < to')
        if grep -- "- SPEECH OUTPUT: '\*' *{" <<<"$there" >/dev/null; then
            fail "a mask was said when the password box was wiped: $there"
        fi
        echo "  ok: no mask said between $from and $to"
    done
}
# Lets Orca finish what it is saying: nothing new for half a second.
settle() {
    local size last=-1 until=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$until" ]; do
        size=$(wc -c <"$spoken")
        [ "$size" -eq "$last" ] && return 0
        last=$size
        sleep 0.5
    done
}
# A key pressed as a person presses it: down for 100 ms, then let go (a
# person's key stays down for some 70 to 150 ms, well before the 660 ms
# after which the server repeats it). Enter, and Space on a button, act when
# let go. xdotool's "key" lets go after 12 ms, and then now and then Orca 48,
# which asks the program which window is active when it takes a press (some
# 8 ms when the program is idle), was answered only after the window opened
# by the key had come (the program had gone on hashing the password and
# opening the box), presented it and cut it with its echo of the key.
# Orca 43 gets the key from the program's own bridge before the program acts.
key() {
    settle
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
}
focused_name() { xdotool getwindowfocus getwindowname 2>/dev/null; }
has_focus() { [ "$(focused_name)" = "$1" ]; }
expect_focus() {
    wait_until 5 "the window «$1» has no keyboard focus (it is on «$(focused_name)»)" has_focus "$1"
    echo "  ok: «$1» has the keyboard focus"
}

start_program() {
    "$program" >"$work/program.out" 2>&1 &
    program_pid=$!
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

echo "## The examinee's way: 3 questions, 62 s"
installation --question-count 3 --time-limit 62
set_mark
start_program
expect_focus "Тест ЗАНТ 2008"
expect "Введите пароль"

echo "## Nothing of a password is said: a mask for each character"
masked xdotool type --delay 50 "x"

echo "## A refused password stays in its box"
set_mark
key Return
expect "Неверный пароль!"
key Return
expect_focus "Тест ЗАНТ 2008"
set_mark
key Return
expect "Неверный пароль!"
key Return
expect_focus "Тест ЗАНТ 2008"
masked key BackSpace

echo "## The surname"
settle
set_mark
left=$(date +%H:%M:%S.%6N)
key Return
expect "Введите Вашу фамилию"
expect_focus "Тест ЗАНТ 2008"
# The password box, wiped as its window was left, said nothing.
settle
quiet_moments+=("$left $(date +%H:%M:%S.%6N)")
xdotool type --delay 50 "Ivanov"
set_mark
key Return
expect_focus "Вопрос"
expect "3 вопроса, 1 минута 2 секунды"
settle
expect_once "Для начала теста нажмите ОК"
expect_not "уведомление"
expect_not "notification"

echo "## The first press"
set_mark
key space
expect "Вопрос 1 из 3."
expect "Отмечен вариант A"
settle
expect_once "Вопрос 1 из 3."

echo "## F2 and the one-minute warning"
set_mark
key F2
expect "Осталась 1 минута" 5
expect "Осталась одна минута" 10
settle
expect_once "Осталась одна минута"

echo "## An option checked, then Alt+O from it"
set_mark
key Tab
key space
settle
set_mark
key alt+o
expect "Вопрос 2 из 3."
expect "Отмечен вариант D"
settle
expect_once "Вопрос 2 из 3."

echo "## To the end"
set_mark
key alt+o
expect "Вопрос 3 из 3."
set_mark
key alt+o
expect_focus "Результат теста"
expect "Правильных ответов"
expect " из 3, оценка "
set_mark
key space
expect "Выйти из программы?"
set_mark
key Escape
expect_focus "Результат теста"
expect "Правильных ответов"
settle
expect_once "Правильных ответов"
key space
expect "Выйти из программы?"
key Left
key Return
wait_until 10 "the program did not end after Yes" program_ended
echo "## What the password box said, from Orca's debug file"
check_masks

echo "## The end by time: 3 questions, 3 s"
installation --question-count 3 --time-limit 3
set_mark
start_program
expect_focus "Тест ЗАНТ 2008"
set_mark
key Return
expect "Введите Вашу фамилию"
xdotool type --delay 50 "Petrov"
key Return
expect_focus "Вопрос"
set_mark
key space
expect "Вопрос 1 из 3."
expect_focus "Результат теста" 
expect "Время истекло. Правильных ответов 0 из 3, оценка 2" 15

echo "--- what Orca said, line by line as the speech module got it:"
cat "$spoken"
echo "orca-check: every check passed; $(($(date +%s) - started)) s"
