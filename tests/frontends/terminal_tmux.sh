#!/usr/bin/env bash
# The viewer in a terminal: runs it under tmux with DOSPC_DISPLAY=terminal, sends keys
# with send-keys, reads the screen back with capture-pane and compares the picture with
# the headless screenshot of the same keys, also after a resize. Checks the help screen's
# text, that only changed cells are written and nothing while idle, that the idle viewer
# sleeps, the status line and the index's names as text at their places and the picture
# never taken for text, the mouse wheel, the default
# choice without a display, and that the terminal is put back (its title too) after ESC,
# the right mouse button, Ctrl+C, SIGTERM, SIGHUP, a crash signal and the critical-error
# screen.
# Usage: terminal_tmux.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
BIN=$1
SRC=$2
# shellcheck source=terminal_helpers.bash
source "$SRC/tests/frontends/terminal_helpers.bash"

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
    "p|p"
    "h|h"
    "F5|F5"
    "M-r|Alt+r"
    "C-g|Ctrl+g"
    "F3|F3"
)
script=""
for i in "${!steps_640[@]}"; do
    token=${steps_640[$i]#*|}
    script="$script $token shot:$WORK/want640-$i.png"
done
DOSPC_KEYS="$script" $HEADLESS "$IMAGE_640" > /dev/null || [ $? = 1 ] || fail "headless run for the 640 x 480 steps"

start keys 100 40 "$VIEWER '$IMAGE_640'"
settle keys "$HALF_BLOCK" "" "at the start"
# Everything the viewer writes to the terminal from now on, to count the bytes of a step.
: > "$WORK/keys.bytes"
tmx pipe-pane -t keys -o "cat >> '$WORK/keys.bytes'"
sleep 1
idle_bytes=$(stat -c %s "$WORK/keys.bytes")
[ "$idle_bytes" = 0 ] || fail "the idle viewer wrote $idle_bytes bytes to the terminal"
declare -A step_bytes
for i in "${!steps_640[@]}"; do
    keys=${steps_640[$i]%%|*}
    if [ -n "$keys" ]; then
        cp "$WORK/keys.screen" "$WORK/keys.before"
        before=$(stat -c %s "$WORK/keys.bytes")
        tmx send-keys -t keys "$keys"
        settle keys "$HALF_BLOCK" "$WORK/keys.before" "after $keys"
        step_bytes[$keys]=$(($(stat -c %s "$WORK/keys.bytes") - before))
    fi
    check_picture keys "$WORK/want640-$i.png" 100 40 "after '${keys:-start}'"
done
# Only changed cells are written: the palette swatches cover a strip at the top, the
# zoom the whole screen.
echo "bytes written: zoom ${step_bytes[+]}, swatches ${step_bytes[p]}"
[ "${step_bytes[p]}" -gt 0 ] && [ $((step_bytes[p] * 4)) -lt "${step_bytes[+]}" ] ||
    fail "the swatches took ${step_bytes[p]} bytes, the zoom ${step_bytes[+]}: unchanged cells rewritten?"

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

# --- The 320 x 200 picture at its aspect; an idle viewer sleeps; the wheel zooms about
# the pointer; the right mouse button quits -------------------------------------------
# The wheel at cell 20, 28 of the 100 x 40 half blocks (the picture 100 x 75 half-cells from
# row 2) zooms about the screen's pixel 62, 141 under the cell's middle.
DOSPC_KEYS="shot:$WORK/want320.png WheelUp@62,141 shot:$WORK/want320-in.png WheelDown@62,141 shot:$WORK/want320-out.png F1 wait:1 x" \
    $HEADLESS "$IMAGE_320" > /dev/null || [ $? = 1 ] || fail "headless run for 320 x 200"
start mouse 100 40 "$VIEWER '$IMAGE_320'"
settle mouse "$HALF_BLOCK"
check_picture mouse "$WORK/want320.png" 100 40 "320 x 200 at the start"
# Idle, on the picture and on the help screen, the viewer blocks until input comes: its
# context switches a second stay at 2 or fewer.
viewer=$(pgrep -P "$(tmx display -p -t mouse '#{pane_pid}')" | head -1 || true)
if [ -z "$viewer" ]; then
    fail "mouse: no viewer process"
else
    idle=$(switches_per_second "$viewer" 4)
    tmx send-keys -t mouse F1
    settle mouse "Display this window" "" "after F1"
    idle_help=$(switches_per_second "$viewer" 4)
    echo "idle context switches a second: picture $idle, help screen $idle_help"
    [ "$idle" -le 2 ] || fail "the idle viewer switched context $idle times a second on the picture"
    [ "$idle_help" -le 2 ] || fail "the idle viewer switched context $idle_help times a second on the help screen"
    tmx send-keys -t mouse x
    settle mouse "$HALF_BLOCK" "" "after the help screen"
fi
# The wheel, up and down, in the SGR form (ESC [ < 64 ; x ; y M and 65), about the pointer.
cp "$WORK/mouse.screen" "$WORK/mouse.before"
tmx send-keys -t mouse -H 1b 5b 3c 36 34 3b 32 30 3b 32 38 4d
settle mouse "$HALF_BLOCK" "$WORK/mouse.before" "after the wheel up"
check_picture mouse "$WORK/want320-in.png" 100 40 "after the wheel up"
cp "$WORK/mouse.screen" "$WORK/mouse.before"
tmx send-keys -t mouse -H 1b 5b 3c 36 35 3b 32 30 3b 32 38 4d
settle mouse "$HALF_BLOCK" "$WORK/mouse.before" "after the wheel down"
check_picture mouse "$WORK/want320-out.png" 100 40 "after the wheel down"
tmx send-keys -t mouse -H 1b 5b 3c 32 3b 35 30 3b 32 30 4d 1b 5b 3c 32 3b 35 30 3b 32 30 6d   # ESC[<2;50;20M, m
finish mouse 1

# --- Half blocks never take the picture for text: a black square and a red rectangle
# whose top edges lie half way down a text row, as the font's lower-half block does (at
# 320 x 200 and, after F6, at 640 x 480), and
# an animation whose rectangle walks along such a row, are the screenshot averaged, cell
# for cell. Text the program writes (the status line, the index's names) is terminal
# text once, at its place, and the picture around it is still the screenshot ---------
"$PY" - "$WORK" <<'PICTURES'
import sys
from PIL import Image, ImageDraw
palette = [0, 0, 0, 0, 170, 170, 170, 0, 0] + [0] * 39
still = Image.new("P", (320, 200), 1)
still.putpalette(palette)
draw = ImageDraw.Draw(still)
draw.rectangle([104, 104, 167, 167], fill=0)   # half way down a 16-line text row
draw.rectangle([192, 100, 295, 155], fill=2)   # half way down an 8-line one
still.save(sys.argv[1] + "/rects.gif", optimize=False)   # 16 colours, as drawn
# The animation shows at 320 x 200, in cells of 8 lines: edges at lines 92 and 180.
frames = []
for k in range(10):
    frame = Image.new("P", (320, 200), 1)
    frame.putpalette(palette)
    draw = ImageDraw.Draw(frame)
    draw.rectangle([16 + 24 * k, 92, 47 + 24 * k, 131], fill=2)
    draw.rectangle([0, 180, 319, 199], fill=0)
    frames.append(frame)
frames[0].save(sys.argv[1] + "/walk.gif", save_all=True, append_images=frames[1:], duration=1000, loop=0,
               optimize=False)
PICTURES
DOSPC_KEYS="shot:$WORK/rects.png F6 shot:$WORK/rects-640.png S shot:$WORK/rects-status.png Enter wait:500
    shot:$WORK/rects-index.png" \
    $HEADLESS "$WORK/rects.gif" "$WORK/walk.gif" > /dev/null || [ $? = 1 ] || fail "headless run of the rectangles"
start rectangles 160 50 "$VIEWER rects.gif walk.gif"
settle rectangles "$HALF_BLOCK"
check_picture rectangles "$WORK/rects.png" 160 50 "the rectangles"
cp "$WORK/rectangles.screen" "$WORK/rectangles.before"
tmx send-keys -t rectangles F6
settle rectangles "$HALF_BLOCK" "$WORK/rectangles.before" "after F6"
check_picture rectangles "$WORK/rects-640.png" 160 50 "the rectangles at 640 x 480"
tmx send-keys -t rectangles S
settle rectangles "zoom 1x" "" "after S"
# The status line takes the brightest of the picture's colours: its cyan.
out=$("$PY" "$CHECK" written "$WORK/rectangles.screen" "$WORK/rects-status.png" 160 50 16 00AAAA \
    "29:rects.gif  1/2  320 x 200" 2>&1) || fail "rectangles, the status line: $out"
tmx send-keys -t rectangles Enter
settle rectangles "walk.gif" "" "the index"
sleep 0.5
capture rectangles "$WORK/rectangles.screen"
out=$("$PY" "$CHECK" written "$WORK/rectangles.screen" "$WORK/rects-index.png" 160 50 16 FFFFFF \
    "6:rects.gif" "6:walk.gif" "29:rects.gif  1/2" 2>&1) || fail "rectangles, the index: $out"
tmx send-keys -t rectangles Escape
finish rectangles 1

# The animation's frames, each in the middle of its second.
script=""
for k in $(seq 0 9); do script="$script wait:$([ "$k" = 0 ] && echo 500 || echo 1000) shot:$WORK/walk-$k.png"; done
DOSPC_KEYS="$script" $HEADLESS "$WORK/walk.gif" > /dev/null || [ $? = 1 ] || fail "headless run of the animation"
start walking 160 50 "$VIEWER walk.gif"
settle walking "$HALF_BLOCK"
declare -A walk_frames=()
for screen_number in 1 2 3 4; do
    settle walking "$HALF_BLOCK" "" "the animation"
    matched=""
    for k in $(seq 0 9); do
        if "$PY" "$CHECK" picture "$WORK/walking.screen" "$WORK/walk-$k.png" 160 50 > /dev/null 2>&1; then
            matched=$k
            break
        fi
    done
    if [ -n "$matched" ]; then
        walk_frames[$matched]=1
    else
        fail "walk: screen $screen_number is none of the frames"
    fi
    sleep 0.7
done
[ "${#walk_frames[@]}" -ge 2 ] || fail "walk: the screens showed ${#walk_frames[@]} frame(s), want the rectangle moving"
tmx send-keys -t walking Escape
finish walking 1

# --- The multiplexer's title: no query leaves a trace, also where TMUX is not set (as
# after ssh from a tmux pane), when only the secondary device attributes show tmux ----
start untold 80 24 "env -u TMUX $VIEWER '$IMAGE_320'"
settle untold "$HALF_BLOCK"
tmx send-keys -t untold Escape
finish untold 1

# --- GNU screen shows application strings on its status line: nothing may come there, in
# a screen that STY names and in one only the secondary device attributes show ---------
if command -v screen > /dev/null; then
    printf 'startup_message off\nhardstatus alwayslastline "status [%%h] title [%%t]"\n' > "$WORK/screenrc"
    for how in named untold; do
        name="screen-$how"
        unset_sty=""
        [ "$how" = untold ] && unset_sty="env -u STY"
        printf '%s\n' "trap : INT; cd '$WORK'; $unset_sty $VIEWER '$IMAGE_320'; echo \$? > $name.status; sleep 30" > "$WORK/$name.sh"
        tmx new-session -d -s "$name" -x 80 -y 24 \
            "screen -S 'viewer-test-$$-$name' -c '$WORK/screenrc' -t shell sh '$WORK/$name.sh'; sleep 30"
        settle "$name" "$HALF_BLOCK" "" "in GNU screen ($how)"
        running=$(tmx capture-pane -t "$name" -p | tail -1)
        # Ctrl+C ends it: screen holds a lone ESC until the next key comes.
        tmx send-keys -t "$name" C-c
        for _ in $(seq 50); do
            [ -s "$WORK/$name.status" ] && break
            sleep 0.1
        done
        status=$(cat "$WORK/$name.status" 2> /dev/null || echo none)
        [ "$status" = 130 ] || fail "$name: the viewer ended with $status after Ctrl+C, want 130"
        ended=$(tmx capture-pane -t "$name" -p | tail -1)
        for line in "$running" "$ended"; do
            [ "$line" = "status [] title [shell]" ] || fail "$name: the status line shows '$line'"
        done
        screen -S "viewer-test-$$-$name" -X quit > /dev/null 2>&1 || true
    done
else
    echo "note: GNU screen is not installed; its checks are skipped"
fi

# --- With no display the terminal is the default front end --------------------------
start default 90 30 "env -u DISPLAY -u WAYLAND_DISPLAY -u DOSPC_DISPLAY TERM=xterm-256color LANG=C.UTF-8 '$BIN/viewer' '$IMAGE_320'"
settle default "$HALF_BLOCK"
check_picture default "$WORK/want320.png" 90 30 "the default front end"
tmx send-keys -t default Escape
finish default 1

# --- Ends by signal: the terminal is put back ---------------------------------------
# The status is the shell's view: 128 + the signal number.
for entry in INT:130 TERM:143 HUP:129 SEGV:139; do
    signal=${entry%:*}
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
    finish "$name" "${entry#*:}"
done

# --- The image on standard input: the keys come from the terminal (/dev/tty) ---------
DOSPC_KEYS="shot:$WORK/want-piped-0.png + shot:$WORK/want-piped-1.png" $HEADLESS - < "$IMAGE_320" > /dev/null ||
    [ $? = 1 ] || fail "headless run on standard input"
start piped 100 40 "cat '$IMAGE_320' | $VIEWER -"
settle piped "$HALF_BLOCK" "" "image on standard input"
check_picture piped "$WORK/want-piped-0.png" 100 40 "image on standard input"
cp "$WORK/piped.screen" "$WORK/piped.before"
tmx send-keys -t piped +
settle piped "" "$WORK/piped.before" "+ with the image on standard input"
check_picture piped "$WORK/want-piped-1.png" 100 40 "+ with the image on standard input"
tmx send-keys -t piped Escape
finish piped 1

# --- A failing read: the critical-error screen as text, a key, status 83 ------------
start critical 100 30 "DOSPC_FAULT=read:1 $VIEWER '$IMAGE_320'"
settle critical "Press a key to exit"
out=$("$PY" "$CHECK" text "$WORK/critical.screen" FFFFFF 000000 \
    "**** Error Loading Image ****" "**** Press a key to exit ****" 2>&1) || fail "critical error: $out"
tmx send-keys -t critical Enter
finish critical 83
report
