# shellcheck shell=bash
# Sourced by the scripts and tests that need a virtual X server of their own:
#
#   start_xvfb LOG [SCREEN]   starts Xvfb, sets DISPLAY (exported) and xvfb
#                             (its PID); returns non-zero, with the reason in
#                             LOG, when no server could be had within 20 s.
#
# Xvfb's own choice of a free display (-displayfd) can report a number whose
# abstract socket still belongs to a server of another run that is just
# ending: its clients, which try that socket first, then reach the dying
# server. So the number is drawn at random from a wide range, and the server
# counts as ours only once the display's lock file names our PID and a
# client gets through. It never resets (-noreset).
start_xvfb() {
    local log=$1 screen=${2:-1024x768x24} attempt number waited lock
    xvfb=""
    : >"$log"
    for attempt in 1 2 3 4 5 6 7 8; do
        number=$((1000 + (RANDOM * 32768 + RANDOM) % 30000))
        [ -e "/tmp/.X$number-lock" ] && continue
        # -noreset: by default the server resets when its last client leaves,
        # and refuses connections meanwhile; the probe below is such a last
        # client, and the program connecting just after it was refused.
        Xvfb ":$number" -screen 0 "$screen" -nolisten tcp -noreset </dev/null >>"$log" 2>&1 &
        xvfb=$!
        for waited in $(seq 100); do
            if ! kill -0 "$xvfb" 2>/dev/null; then
                # Taken meanwhile, or it could not start: another number.
                wait "$xvfb" 2>/dev/null || true
                xvfb=""
                break
            fi
            lock=$({ tr -d ' \n' <"/tmp/.X$number-lock"; } 2>/dev/null || true)
            if [ "$lock" = "$xvfb" ] &&
                timeout -k 1 5 xdpyinfo -display ":$number" >/dev/null 2>&1; then
                DISPLAY=":$number"
                export DISPLAY
                return 0
            fi
            sleep 0.2
        done
        if [ -n "$xvfb" ]; then
            echo "start_xvfb: :$number did not answer within 20 s (attempt $attempt, $waited looks)" >>"$log"
            kill "$xvfb" 2>/dev/null
            wait "$xvfb" 2>/dev/null || true
            xvfb=""
            return 1
        fi
    done
    echo "start_xvfb: no free display after 8 attempts" >>"$log"
    return 1
}
