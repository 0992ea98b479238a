#!/usr/bin/env bash
# The viewer in a terminal: runs it under tmux with DOSPC_DISPLAY=terminal, sends keys
# with send-keys, reads the screen back with capture-pane and compares the picture with
# the headless screenshot of the same keys. Also checks the help screen's text, the
# exit by ESC and by the right mouse button, and that the terminal is put back.
# Usage: terminal_tmux.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
BIN=$1
SRC=$2
PY=/usr/bin/python3
CHECK="$SRC/tests/scripts/terminal_screen.py"

if ! command -v tmux >/dev/null || ! "$PY" -c 'import PIL' 2>/dev/null; then
    echo "SKIP: needs tmux and python3-pil"
    exit 0
fi

WORK=$(mktemp -d)
SOCKET="viewer-terminal-test-$$"
tmx() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }
cleanup() {
    tmx kill-server 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
cat > "$WORK/tmux.conf" <<'EOF'
set -g status off
set -g remain-on-exit on
set -g default-terminal xterm-256color
set -g history-limit 0
EOF

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- Images: the bundled samples, or pictures of our own when they are missing -----
IMAGE_320="$SRC/samples/sample.gif"
IMAGE_640="$SRC/samples/sample-640x480-16.gif"
if [ ! -f "$IMAGE_320" ] || [ ! -f "$IMAGE_640" ]; then
    IMAGE_320="$WORK/bars-320x200.bmp"
    IMAGE_640="$WORK/blocks-640x480.bmp"
    "$PY" - "$IMAGE_320" "$IMAGE_640" <<'EOF'
import sys
from PIL import Image, ImageDraw
# 320 x 200, 256 colours: bands of distinct colours and a diagonal, no symmetry.
small = Image.new("P", (320, 200))
small.putpalette([v for i in range(256) for v in ((i * 37) % 256, (i * 91) % 256, (i * 13) % 256)])
draw = ImageDraw.Draw(small)
for i in range(16):
    draw.rectangle([i * 20, 0, i * 20 + 19, 199], fill=i * 16 + 3)
draw.line([0, 0, 319, 150], fill=200, width=9)
draw.rectangle([10, 160, 90, 190], fill=250)
small.save(sys.argv[1])
# 640 x 480, 16 colours: a grid of blocks with an L in one corner.
large = Image.new("P", (640, 480))
large.putpalette([0, 0, 0, 170, 0, 0, 0, 170, 0, 170, 170, 0, 0, 0, 170, 170, 0, 170, 0, 85, 170,
                  170, 170, 170, 85, 85, 85, 255, 85, 85, 85, 255, 85, 255, 255, 85, 85, 85, 255,
                  255, 85, 255, 85, 255, 255, 255, 255, 255])
draw = ImageDraw.Draw(large)
for by in range(6):
    for bx in range(8):
        draw.rectangle([bx * 80, by * 80, bx * 80 + 79, by * 80 + 79], fill=(bx + 3 * by) % 16)
draw.rectangle([20, 20, 60, 200], fill=15)
draw.rectangle([20, 160, 160, 200], fill=15)
large.save(sys.argv[2])
EOF
fi

# --- Helpers ----------------------------------------------------------------------------

# start NAME COLUMNS ROWS COMMAND: a detached session running COMMAND in sh, which
# records the stty settings before and after it and its exit status.
start() {
    local name=$1 columns=$2 rows=$3 command=$4
    rm -f "$WORK/$name".*
    tmx new-session -d -s "$name" -x "$columns" -y "$rows" \
        "cd '$WORK'; stty -g > $name.stty-before; $command; echo \$? > $name.status; stty -g > $name.stty-after;
         sleep 0.3; tmux display -p '#{alternate_on} #{cursor_flag} #{mouse_any_flag}#{mouse_sgr_flag}' > $name.modes"
}

capture() { tmx capture-pane -t "$1" -e -p > "$2"; }

# settle NAME [PATTERN] [PREVIOUS]: waits until the screen holds PATTERN, differs from
# the capture file PREVIOUS, and stays the same for a moment; leaves it in NAME.screen.
settle() {
    local name=$1 pattern=${2:-} previous=${3:-} now="$WORK/$1.screen" last="$WORK/$1.last"
    local tries=0
    : > "$last"
    while [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
        capture "$name" "$now"
        # The pattern is looked for in the text alone (colours change between words).
        if [ -n "$pattern" ] && ! tmx capture-pane -t "$name" -p | grep -q -- "$pattern"; then continue; fi
        if [ -n "$previous" ] && cmp -s "$now" "$previous"; then continue; fi
        if cmp -s "$now" "$last"; then return 0; fi
        cp "$now" "$last"
        # Two equal captures 0.3 s apart count as settled.
        sleep 0.2
    done
    echo "note: screen of $name did not settle (${4:-})"
    return 0
}

# finish NAME WANT: waits for the program to end and checks its status and that the
# terminal is back in its normal mode with the stty settings it had.
finish() {
    local name=$1 want=$2 tries=0
    while [ ! -s "$WORK/$name.modes" ] && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    if [ ! -s "$WORK/$name.status" ]; then
        fail "$name: the viewer did not end"
        return
    fi
    local status
    status=$(cat "$WORK/$name.status")
    [ "$status" = "$want" ] || fail "$name: exit status $status, want $want"
    # Modes as the pane had them after the viewer ended: alternate screen, cursor, mouse.
    local modes
    modes=$(cat "$WORK/$name.modes" 2>/dev/null || true)
    [ "${modes%% *}" = 0 ] || fail "$name: still on the alternate screen ($modes)"
    [ "$modes" = "0 1 00" ] || fail "$name: terminal modes after the end are '$modes', want '0 1 00'"
    cmp -s "$WORK/$name.stty-before" "$WORK/$name.stty-after" ||
        fail "$name: stty settings changed: $(cat "$WORK/$name.stty-before") -> $(cat "$WORK/$name.stty-after")"
}

check_picture() {   # NAME SHOT COLUMNS ROWS WHAT
    local out
    if ! out=$("$PY" "$CHECK" picture "$WORK/$1.screen" "$2" "$3" "$4" 2>&1); then
        fail "$1, $5: $out"
        cp "$WORK/$1.screen" "/tmp/terminal_tmux.$1.failed" 2>/dev/null || true
    fi
}

VIEWER="TERM=xterm-256color LANG=C.UTF-8 DOSPC_DISPLAY=terminal '$BIN/viewer'"
HEADLESS="timeout 60 env DOSPC_DISPLAY=headless $BIN/viewer"
HALF_BLOCK=$'\xe2\x96\x80'

# --- Keys and pictures: each step's screen against the headless screenshot ------------
# tmux key | key script token; every step changes the picture.
steps_640=(
    "|"
    "+|+"
    "Right|Right"
    "Down|Down"
    "NPage|PgDn"
    "C-Right|Ctrl+Right"
    "BTab|Shift+Tab"
    "End|End"
    "DC|Del"
    "PPage|PgUp"
    "]|]"
    "C-Left|Ctrl+Left"
    "Home|Home"
    "i|i"
    "h|h"
)
script=""
for i in "${!steps_640[@]}"; do
    token=${steps_640[$i]#*|}
    script="$script $token shot:$WORK/want640-$i.png"
done
DOSPC_KEYS="$script" $HEADLESS "$IMAGE_640" > /dev/null || [ $? = 1 ] || fail "headless run for the 640 x 480 steps"

start keys 100 40 "$VIEWER '$IMAGE_640'"
settle keys "$HALF_BLOCK" "" "at the start"
for i in "${!steps_640[@]}"; do
    keys=${steps_640[$i]%%|*}
    if [ -n "$keys" ]; then
        cp "$WORK/keys.screen" "$WORK/keys.before"
        tmx send-keys -t keys "$keys"
        settle keys "$HALF_BLOCK" "$WORK/keys.before" "after $keys"
    fi
    check_picture keys "$WORK/want640-$i.png" 100 40 "after '${keys:-start}'"
done

# A resize: the picture is fitted to the new size.
tmx resize-window -t keys -x 70 -y 25
cp "$WORK/keys.screen" "$WORK/keys.before"
settle keys "$HALF_BLOCK" "$WORK/keys.before" "after the resize"
check_picture keys "$WORK/want640-$((${#steps_640[@]} - 1)).png" 70 25 "after resizing to 70 x 25"

# F1: the help lines as text, bright white on black; a key brings the picture back.
tmx send-keys -t keys F1
settle keys "Display this window" "" "after F1"
help=$("$PY" "$CHECK" text "$WORK/keys.screen" FFFFFF 000000 \
    "F1                          Display this window" \
    "F7                          Switch mode to 320 x 200, 256 colors" \
    "↑ ↓ ← →                     Scroll up, down, left, or right" \
    "ESC                         Quit" 2>&1) || fail "help screen: $help"
grep -q "$HALF_BLOCK" "$WORK/keys.screen" && fail "help screen: half blocks left on the text screen"
tmx send-keys -t keys x
settle keys "$HALF_BLOCK" "" "after the help screen"
check_picture keys "$WORK/want640-$((${#steps_640[@]} - 1)).png" 70 25 "after the help screen"

tmx send-keys -t keys Escape
finish keys 1

# --- The 320 x 200 picture at its aspect; the right mouse button quits ---------------
DOSPC_KEYS="shot:$WORK/want320.png" $HEADLESS "$IMAGE_320" > /dev/null || [ $? = 1 ] || fail "headless run for 320 x 200"
start mouse 100 40 "$VIEWER '$IMAGE_320'"
settle mouse "$HALF_BLOCK"
check_picture mouse "$WORK/want320.png" 100 40 "320 x 200 at the start"
tmx send-keys -t mouse -H 1b 5b 3c 32 3b 35 30 3b 32 30 4d 1b 5b 3c 32 3b 35 30 3b 32 30 6d   # ESC[<2;50;20M, m
finish mouse 1

# --- With no display the terminal is the default front end --------------------------
start default 90 30 "env -u DISPLAY -u WAYLAND_DISPLAY -u DOSPC_DISPLAY TERM=xterm-256color LANG=C.UTF-8 '$BIN/viewer' '$IMAGE_320'"
settle default "$HALF_BLOCK"
check_picture default "$WORK/want320.png" 90 30 "the default front end"
tmx send-keys -t default Escape
finish default 1

# --- Ends by signal: the terminal is put back ---------------------------------------
for signal in INT TERM HUP SEGV; do
    name="signal$signal"
    start "$name" 80 24 "$VIEWER '$IMAGE_320'"
    settle "$name" "$HALF_BLOCK"
    shell=$(tmx display -p -t "$name" '#{pane_pid}')
    viewer=$(pgrep -P "$shell" | head -1 || true)
    if [ -z "$viewer" ]; then
        fail "$name: no viewer process"
        continue
    fi
    if [ "$signal" = INT ]; then
        tmx send-keys -t "$name" C-c   # Ctrl+C in the terminal
    else
        kill -s "$signal" "$viewer"
    fi
    tries=0
    while [ ! -s "$WORK/$name.stty-after" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
    status=$(cat "$WORK/$name.status" 2>/dev/null || echo none)
    [ "$status" != 0 ] && [ "$status" != none ] || fail "$name: exit status $status"
    finish "$name" "$status"
done

# --- A file that is not an image: the message as text, a key, then the end ----------
printf 'not an image at all\n' > "$WORK/bad.gif"
start error 80 24 "$VIEWER bad.gif"
settle error "Error loading image!!"
[ "$(tmx display -p -t error '#{alternate_on}')" = 1 ] || fail "error: message not on the viewer's screen"
tmx send-keys -t error Space
finish error "$(DOSPC_KEYS=Space $HEADLESS "$WORK/bad.gif" > /dev/null 2>&1; echo $?)"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all terminal checks passed"
