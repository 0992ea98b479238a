#!/usr/bin/env bash
# Real pixels in a real terminal: the viewer in xterm emulating a VT340 (sixel graphics)
# on a virtual X screen. After the load, +, ], F6 and p the xterm window is grabbed, the
# picture cut out (everything not xterm's background colour), checked for the 4:3 shape,
# scaled back to the emulated screen's size and compared with the headless screenshot of
# the same keys. ESC ends the viewer with status 1.
# Usage: terminal_xterm.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
BIN=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
PY=/usr/bin/python3
for tool in Xvfb xterm xdotool import; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: needs $tool (xvfb, xterm, xdotool, imagemagick)"
        exit 0
    fi
done
if ! "$PY" -c 'import PIL' 2>/dev/null; then
    echo "SKIP: needs python3-pil"
    exit 0
fi

WORK=$(mktemp -d)
XVFB_PID=""
XTERM_PID=""
cleanup() {
    [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null || true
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

IMAGE="$SRC/samples/sample.gif"
if [ ! -f "$IMAGE" ]; then
    echo "SKIP: samples/sample.gif is missing"
    exit 0
fi

# The steps: key script token | xdotool key name.
steps=("|" "+|plus" "]|bracketright" "F6|F6" "p|p")
script=""
for i in "${!steps[@]}"; do
    script="$script ${steps[$i]%%|*} shot:$WORK/want-$i.png"
done
DOSPC_DISPLAY=headless DOSPC_KEYS="$script" timeout 60 "$BIN/viewer" "$IMAGE" > /dev/null || [ $? = 1 ] ||
    fail "the headless run"

# A display of our own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$WORK/display" 2> "$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 50); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
done
if [ ! -s "$WORK/display" ]; then
    echo "SKIP: Xvfb did not start: $(tail -2 "$WORK/xvfb.log")"
    exit 0
fi
export DISPLAY=":$(head -1 "$WORK/display")"

# xterm's background is a colour the picture does not use, so the picture can be cut out.
BACKGROUND="#01fe03"
TITLE="viewer-xterm-test-$$"
xterm -ti vt340 -geometry 100x40 -bg "$BACKGROUND" -fg white -T "$TITLE" \
    -e sh -c "cd '$WORK'; timeout --foreground 120 env DOSPC_DISPLAY=terminal LANG=C.UTF-8 '$BIN/viewer' '$IMAGE'; echo \$? > status" \
    2> "$WORK/xterm.log" &
XTERM_PID=$!
window=""
for _ in $(seq 50); do
    window=$(xdotool search --name "$TITLE" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    fail "no xterm window: $(tail -2 "$WORK/xterm.log")"
    exit 1
fi
# No window manager: the pointer in the window gives it the keyboard.
xdotool mousemove --window "$window" 50 50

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
    echo "note: the xterm window did not settle"
}

previous=""
for i in "${!steps[@]}"; do
    key=${steps[$i]#*|}
    [ -n "$key" ] && xdotool key --clearmodifiers "$key"
    rm -f "$WORK/last.ppm"
    settle "$previous"
    cp "$WORK/grab.ppm" "$WORK/step-$i.ppm"
    previous="$WORK/step-$i.ppm"
    if ! out=$("$PY" "$SRC/tests/frontends/terminal_screen.py" grabbed "$WORK/step-$i.ppm" \
            "$WORK/want-$i.png" "$BACKGROUND" 2>&1); then
        fail "after '${key:-the load}': $out"
        cp "$WORK/step-$i.ppm" "/tmp/terminal_xterm.step-$i.failed.ppm" 2> /dev/null || true
    else
        echo "after '${key:-the load}': $out"
    fi
done

xdotool key Escape
for _ in $(seq 50); do
    [ -s "$WORK/status" ] && break
    sleep 0.1
done
status=$(cat "$WORK/status" 2> /dev/null || echo none)
[ "$status" = 1 ] || fail "exit status $status after ESC, want 1"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all xterm checks passed"
