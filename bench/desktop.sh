# Sourced by the bench scripts: a private X display with a window manager, as
# on a desktop, and the examinee's whole way through zant-test driven with
# xdotool. Expects $work (the script's scratch folder) and a log function.

# A free display number, chosen by Xvfb itself. Sets DISPLAY and xvfb.
start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(cat "$work/display")"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
    log "Xvfb on $DISPLAY"
}

# xfwm4 without its compositor and without the accessibility bridge, which
# would start buses of its own. Sets session and wm.
start_window_manager() {
    NO_AT_BRIDGE=1 dbus-run-session -- sh -c 'echo $$ >"$1"; exec xfwm4 --compositor=off' sh \
        "$work/wm.pid" >"$work/xfwm4.log" 2>&1 &
    session=$!
    for _ in $(seq 100); do [ -s "$work/wm.pid" ] && break; sleep 0.05; done
    wm=$(cat "$work/wm.pid")
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
}

# Ends what the two above started: the window manager first, so that its
# dbus-run-session then ends its own bus.
stop_desktop() {
    if [ -n "${wm:-}" ]; then kill "$wm" 2>/dev/null || true; fi
    if [ -n "${session:-}" ]; then wait "$session" 2>/dev/null || true; fi
    if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
}

# A private home under $work with an installation of its own (password 2468,
# code 13579, fallback 1111), made by the real setup tool $setup at its real
# cost; the real home is never touched. Sets results, the results folder.
make_home() {
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
    export XDG_CACHE_HOME=$work/home/cache XDG_CONFIG_DIRS=$work/home/etc-xdg
    export XDG_RUNTIME_DIR=$work/run LANG=C.UTF-8
    unset QT_QPA_PLATFORM
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    results=$work/home/results
    printf '2468\n13579\n1111\n' | "$setup" --results-dir "$results" >/dev/null
}

# The visible windows of a process, one id a line.
visible() { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }
# Waits until the process shows a window with this exact title (and, when
# given, other than the window id in $3); prints its id.
await_title() {
    local pid=$1 title=$2 other=${3:-} id
    for _ in $(seq 500); do
        for id in $(visible "$pid"); do
            [ "$id" != "$other" ] || continue
            if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$title" ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.02
    done
    echo "bench: no window \"$title\"" >&2
    return 1
}
# Waits until the window has the keyboard focus. The window manager gives it
# to a new window; when it holds it back, the window is activated as a click
# on it would.
await_focus() {
    local i
    for i in $(seq 500); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        if [ $((i % 50)) -eq 0 ]; then
            log "window $1 ($(xdotool getwindowname "$1" 2>/dev/null)) has no focus; activating it"
            xdotool windowactivate "$1" 2>/dev/null || true
        fi
        sleep 0.02
    done
    echo "bench: window $1 ($(xdotool getwindowname "$1" 2>/dev/null)) never took the focus" >&2
    return 1
}
await_name() {
    for _ in $(seq 500); do
        [ "$(xdotool getwindowname "$1" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.02
    done
    echo "bench: window $1 never got the title \"$2\"" >&2
    return 1
}

# The examinee's whole way in the windows of the running zant-test PID: Enter
# on the empty password, "Ivanov" and Enter, 21 presses of Space on OK (each
# waiting for the caption "Вопрос № n"), Space on the results window's OK,
# Shift+Tab and Space for Yes in the exit prompt; then waits for the program
# to end, and kills it when it does not. When at_step names a command, it
# runs with the step's name once each window has the focus: password,
# identification, question, question-20, results, exit-prompt.
drive_way() {
    local child=$1 step=${at_step:-:} id password question outcome prompt
    password=$(await_title "$child" "Тест ЗАНТ 2008")
    await_focus "$password"
    "$step" password
    xdotool key Return                               # empty password: the examinee
    id=$(await_title "$child" "Тест ЗАНТ 2008" "$password")
    await_focus "$id"
    "$step" identification
    xdotool type --delay 20 Ivanov
    xdotool key Return
    question=$(await_title "$child" "Вопрос")
    await_focus "$question"
    "$step" question
    for n in $(seq 20); do
        xdotool key space                            # press n shows question n
        await_name "$question" "Вопрос № $n"
    done
    "$step" question-20
    xdotool key space                                # the 21st ends the test
    outcome=$(await_title "$child" "Результат теста")
    await_focus "$outcome"
    "$step" results
    xdotool key space                                # OK: the file, then the prompt
    prompt=$(await_title "$child" "Тест ЗАНТ 2008")
    await_focus "$prompt"
    "$step" exit-prompt
    xdotool key shift+Tab space                      # from No (the default) to Yes
    for _ in $(seq 500); do kill -0 "$child" 2>/dev/null || break; sleep 0.02; done
    if kill -0 "$child" 2>/dev/null; then
        echo "bench: the exit prompt did not end the program" >&2
        kill "$child"
        return 1
    fi
}
