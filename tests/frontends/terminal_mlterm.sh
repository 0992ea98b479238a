#!/usr/bin/env bash
# Real pixels in mlterm, which draws sixel images but answers no graphics-limit query:
# the viewer in mlterm on a virtual X screen, in a window of 180 x 60 cells, must fill
# the window's height rather than stay at xterm's 1000 x 750; the grabbed picture, after
# the load and after +, is checked for the 4:3 shape and against the headless screenshot
# of the same keys. ESC ends the viewer with status 1.
# Usage: terminal_mlterm.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
BIN=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
TERMINAL=mlterm
# shellcheck source=terminal_x_helpers.bash
source "$SRC/tests/frontends/terminal_x_helpers.bash"

DOSPC_DISPLAY=headless DOSPC_KEYS="shot:$WORK/want-0.png + shot:$WORK/want-1.png" timeout 60 "$BIN/viewer" "$IMAGE" \
    > /dev/null || [ $? = 1 ] || fail "the headless run"
start_display 1920x1200x24

# The window's background is a colour the picture does not use, so the picture can be
# cut out; no scroll bar beside it.
BACKGROUND="#01fe03"
title="viewer-mlterm-test-$$"
mlterm -T "$title" --sb=false -b "$BACKGROUND" -f white -g 180x60 \
    -e sh -c "cd '$WORK'; sleep 0.5; timeout --foreground 120 env DOSPC_DISPLAY=terminal LANG=C.UTF-8 '$BIN/viewer' '$IMAGE';
              echo \$? > viewer.status" \
    > "$WORK/mlterm.log" 2>&1 &
TERMINAL_PID=$!
if ! find_window "$title"; then
    fail "no mlterm window: $(tail -2 "$WORK/mlterm.log")"
    exit 1
fi

# The picture fills the window's height but for the bottom row (a sixel picture leaves
# it free) and the remainder of a cell (19 pixels high).
window_height=$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')
previous=""
for step in 0 1; do
    [ "$step" = 1 ] && xdotool key --clearmodifiers plus
    settle "$previous"
    cp "$WORK/grab.ppm" "$WORK/step-$step.ppm"
    previous="$WORK/step-$step.ppm"
    check_grab mlterm "step $step" "$WORK/want-$step.png"
    [ "$grabbed_height" -ge $((window_height - 2 * 19 - 4)) ] ||
        fail "step $step: the picture is $grabbed_height pixels high in a window of $window_height"
done

xdotool key Escape
for _ in $(seq 50); do
    [ -s "$WORK/viewer.status" ] && break
    sleep 0.1
done
status=$(cat "$WORK/viewer.status" 2> /dev/null || echo none)
[ "$status" = 1 ] || fail "exit status $status after ESC, want 1"
report
