#!/usr/bin/env bash
# Real pixels in a real terminal: the viewer in xterm emulating a VT340 (sixel graphics)
# on a virtual X screen. After the load, +, ], F6 and p the xterm window is grabbed, the
# picture cut out (everything not xterm's background colour), checked for the 4:3 shape,
# scaled back to the emulated screen's size and compared with the headless screenshot of
# the same keys. Then a window of 180 x 60 cells, wider than xterm's graphics limit, a
# window with spare pixels below its rows (the picture is whole, nothing scrolled) in an xterm of 16 colour registers (16 again at the end), and half
# blocks in xterm's own cell shape. ESC ends the viewer with status 1.
# Usage: terminal_xterm.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
BIN=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
TERMINAL=xterm
# shellcheck source=terminal_x_helpers.bash
source "$SRC/tests/frontends/terminal_x_helpers.bash"

# The steps: key script token | xdotool key name.
steps=("|" "+|plus" "]|bracketright" "F6|F6" "p|p")
script=""
for i in "${!steps[@]}"; do
    script="$script ${steps[$i]%%|*} shot:$WORK/want-$i.png"
done
DOSPC_DISPLAY=headless DOSPC_KEYS="$script" timeout 60 "$BIN/viewer" "$IMAGE" > /dev/null || [ $? = 1 ] ||
    fail "the headless run"

start_display 1280x1024x24

# xterm's background is a colour the picture does not use, so the picture can be cut out.
BACKGROUND="#01fe03"

# start_xterm NAME SETTINGS XTERM_OPTION...: an xterm running the viewer with the
# settings (NAME=VALUE ...); when it ends, its exit status goes to NAME.status and the
# colour registers the terminal then reports to NAME.registers. Sets window.
start_xterm() {
    local name=$1 settings=$2 title="viewer-xterm-test-$$-$1"
    shift 2
    xterm -ti vt340 -bg "$BACKGROUND" -fg white -T "$title" "$@" \
        -e sh -c "cd '$WORK'; sleep 0.5; timeout --foreground 120 env DOSPC_DISPLAY=terminal LANG=C.UTF-8 $settings '$BIN/viewer' '$IMAGE';
                  echo \$? > $name.status; '$PY' '$SRC/tests/frontends/terminal_screen.py' registers > $name.registers" \
        2> "$WORK/$name.xterm.log" &
    TERMINAL_PID=$!
    if ! find_window "$title"; then
        fail "$name: no xterm window: $(tail -2 "$WORK/$name.xterm.log")"
        exit 1
    fi
}

# stop_xterm NAME: ESC, and the viewer ends with status 1.
stop_xterm() {
    xdotool key Escape
    for _ in $(seq 50); do
        [ -s "$WORK/$1.registers" ] && break
        sleep 0.1
    done
    local status
    status=$(cat "$WORK/$1.status" 2> /dev/null || echo none)
    [ "$status" = 1 ] || fail "$1: exit status $status after ESC, want 1"
    wait "$TERMINAL_PID" 2> /dev/null || true
    TERMINAL_PID=""
}

# --- Sixel pictures, step by step ------------------------------------------------------
start_xterm steps "" -geometry 100x40
previous=""
for i in "${!steps[@]}"; do
    key=${steps[$i]#*|}
    [ -n "$key" ] && xdotool key --clearmodifiers "$key"
    rm -f "$WORK/last.ppm"
    settle "$previous"
    cp "$WORK/grab.ppm" "$WORK/step-$i.ppm"
    previous="$WORK/step-$i.ppm"
    check_grab steps "after '${key:-the load}'" "$WORK/want-$i.png"
done
stop_xterm steps

# --- A window wider than xterm's graphics limit of 1000 x 1000: the sixel image, with
# its offset into the first cell, stays inside it, or xterm would drop it whole --------
start_xterm wide "" -geometry 180x60
settle ""
check_grab wide "in 180 x 60 cells" "$WORK/want-0.png"
stop_xterm wide
# Its limit follows the window: started at 60 x 20 cells and grown, the picture grows too.
start_xterm grown "" -geometry 60x20
settle ""
xdotool windowsize "$window" 1100 800
settle ""
check_grab grown "grown to 1100 x 800 pixels" "$WORK/want-0.png"
[ "${grabbed_width:-0}" -ge 960 ] ||
    fail "grown: the picture is ${grabbed_width:-no} pixels wide in a window of 1100, want 960 or more"
stop_xterm grown

# --- A window of 904 x 400 pixels: 20 rows of 19 pixels and 16 spare, as tiling window
# managers make them; an xterm of 16 colour registers, which it has again at the end ----
if fc-list | grep "DejaVu Sans Mono" > /dev/null; then   # grep -q would cut fc-list off: a failed pipe
    start_xterm spare "" -fa "DejaVu Sans Mono" -fs 11 -geometry 100x20 -xrm "XTerm*numColorRegisters: 16"
    xdotool windowsize "$window" 904 400
    settle ""
    size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$size" = 904x400 ] || fail "spare: the window is $size, not 904x400"
    check_grab spare "in 904 x 400" "$WORK/want-0.png"
    stop_xterm spare
    registers=$(cat "$WORK/spare.registers" 2> /dev/null || echo none)
    [ "$registers" = 16 ] || fail "spare: $registers colour registers after the viewer, want 16"
else
    echo "note: no DejaVu Sans Mono font; the 904 x 400 window is skipped"
fi

# --- Half blocks: the picture is 4:3 with xterm's real cells (6 x 13 pixels) -------------
start_xterm blocks "DOSPC_TERMINAL_GRAPHICS=blocks" -geometry 100x40
settle ""
check_grab blocks "half blocks" "$WORK/want-0.png" grabbed-shape
stop_xterm blocks

report
