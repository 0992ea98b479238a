# Helpers of the terminal tests (terminal_*.sh): a tmux server of our own, the sample
# images, sessions that record the viewer's exit and the terminal's state after it,
# screen captures that wait for the screen to settle, the screen checker, and a count
# of a process's context switches.
# Sourced with BIN (the build directory) and SRC (the source directory) set.
PY=/usr/bin/python3
CHECK="$SRC/tests/frontends/terminal_screen.py"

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
# records the stty settings and the pane's title before and after it and its exit status.
start() {
    local name=$1 columns=$2 rows=$3 command=$4
    rm -f "$WORK/$name".*
    tmx new-session -d -s "$name" -x "$columns" -y "$rows" \
        "cd '$WORK'; stty -g > $name.stty-before; tmux display -p '#{pane_title}' > $name.title-before;
         $command; echo \$? > $name.status; stty -g > $name.stty-after;
         sleep 0.3; tmux display -p '#{pane_title}' > $name.title-after;
         tmux display -p '#{alternate_on} #{cursor_flag} #{mouse_any_flag}#{mouse_sgr_flag}' > $name.modes"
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
    # No query may leave a trace: tmux takes application strings for the pane's title.
    cmp -s "$WORK/$name.title-before" "$WORK/$name.title-after" ||
        fail "$name: the pane's title changed: '$(cat "$WORK/$name.title-before")' -> '$(cat "$WORK/$name.title-after")'"
}

# switches_per_second PID SECONDS: the context switches of process PID (all its threads)
# in SECONDS, per second.
switches_per_second() {
    local pid=$1 seconds=$2 before after
    count() { cat /proc/"$pid"/task/*/status 2> /dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }
    before=$(count)
    sleep "$seconds"
    after=$(count)
    echo $(((after - before) / seconds))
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

# Ends the test script: status 1 when any check failed.
report() {
    if [ $failures -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all terminal checks passed"
}
