# Helpers of the tests that run the viewer in a real terminal on a virtual X screen
# (terminal_xterm.sh, terminal_mlterm.sh): the tools they need, a work folder, a display
# of their own, grabs of the terminal's window that wait for it to settle, the failure
# count. Sourced with BIN and SRC set and TERMINAL (the terminal program) named; the
# script sets TERMINAL_PID and window for the terminal it starts.
PY=/usr/bin/python3
for tool in Xvfb "$TERMINAL" xdotool import; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: needs $tool (xvfb, $TERMINAL, xdotool, imagemagick)"
        exit 0
    fi
done
if ! "$PY" -c 'import PIL' 2>/dev/null; then
    echo "SKIP: needs python3-pil"
    exit 0
fi
IMAGE="$SRC/samples/sample.gif"
if [ ! -f "$IMAGE" ]; then
    echo "SKIP: samples/sample.gif is missing"
    exit 0
fi

WORK=$(mktemp -d)
XVFB_PID=""
TERMINAL_PID=""
window=""
cleanup() {
    [ -n "$TERMINAL_PID" ] && kill "$TERMINAL_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# start_display: Xvfb on a free display number, which it tells; DISPLAY names it.
start_display() {
    Xvfb -noreset -displayfd 3 -screen 0 "$1" -nolisten tcp 3> "$WORK/display" 2> "$WORK/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 300); do
        [ -s "$WORK/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$WORK/display" ]; then
        echo "SKIP: Xvfb did not start: $(tail -2 "$WORK/xvfb.log")"
        exit 0
    fi
    export DISPLAY=":$(head -1 "$WORK/display")"
}

# find_window TITLE: sets window to the terminal's window; no window manager, so the
# pointer in the window gives it the keyboard. 1 when no such window comes.
find_window() {
    window=""
    # Up to 30 s: on a busy machine (the whole suite at once) a terminal takes its time.
    for _ in $(seq 300); do
        window=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || return 1
    xdotool mousemove --window "$window" 50 50
}

# settle PREVIOUS: grabs the window until two grabs 0.3 s apart are the same and differ
# from PREVIOUS; leaves it in grab.ppm.
settle() {
    local previous=$1 tries=0
    rm -f "$WORK/grab.ppm" "$WORK/last.ppm"
    while [ $tries -lt 60 ]; do
        sleep 0.3
        tries=$((tries + 1))
        import -window "$window" "$WORK/grab.ppm" 2> /dev/null || continue
        if [ -n "$previous" ] && cmp -s "$WORK/grab.ppm" "$previous"; then continue; fi
        if [ -f "$WORK/last.ppm" ] && cmp -s "$WORK/grab.ppm" "$WORK/last.ppm"; then return 0; fi
        cp "$WORK/grab.ppm" "$WORK/last.ppm"
    done
    echo "note: the $TERMINAL window did not settle"
}

# check_grab NAME WHAT WANT [MODE]: the grabbed window against the screenshot WANT, with
# BACKGROUND (the terminal's background colour) around the picture. The picture's size
# goes to grabbed_width and grabbed_height (0 when the check fails).
check_grab() {
    grabbed_width=0 grabbed_height=0
    if ! "$PY" "$SRC/tests/frontends/terminal_screen.py" "${4:-grabbed}" "$WORK/grab.ppm" \
            "$3" "$BACKGROUND" > "$WORK/grab.out" 2>&1; then
        fail "$1, $2: $(cat "$WORK/grab.out")"
        cp "$WORK/grab.ppm" "/tmp/terminal_$TERMINAL.$1.failed.ppm" 2> /dev/null || true
        return 0
    fi
    echo "$1, $2: $(cat "$WORK/grab.out")"
    grabbed_width=$(sed -n 's/^picture \([0-9]*\) x .*/\1/p' "$WORK/grab.out")
    grabbed_height=$(sed -n 's/^picture [0-9]* x \([0-9]*\) .*/\1/p' "$WORK/grab.out")
}

# Ends the test script: status 1 when any check failed.
report() {
    if [ $failures -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all $TERMINAL checks passed"
}
