#!/usr/bin/env bash
# An animation that plays wakes the viewer at most once a frame, plus the idle wake-ups;
# paused with A it is idle again (at most 2 wake-ups a second): in a terminal under tmux
# and in a window on a virtual X server.
#   bash animation_wakeups.sh BINARY_DIR SOURCE_DIR
set -u
BIN=$1
SRC=$2
source "$SRC/tests/frontends/terminal_helpers.bash"

# 64 x 48, four frames of 100 ms, for ever: 10 frames a second.
ANIMATION="$WORK/playing.gif"
"$PY" - "$ANIMATION" <<'PYEOF'
import sys
from PIL import Image
frames = []
for i in range(4):
    im = Image.new("P", (64, 48), 0)
    im.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255] + [0] * 753)
    for x in range(16 * i, 16 * i + 16):
        for y in range(48):
            im.putpixel((x, y), 1 + i % 4)
    frames.append(im)
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=100, loop=0, optimize=False)
PYEOF
FRAMES_A_SECOND=10

# Voluntary context switches a second of PID over SECONDS: the times it went to sleep
# (a busy machine's preemptions are no wake-ups and are left out).
sleeps_per_second() {
    local pid=$1 seconds=$2 before after
    count() { cat /proc/"$1"/task/*/status 2> /dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'; }
    before=$(count "$pid")
    sleep "$seconds"
    after=$(count "$pid")
    echo $(((after - before) / seconds))
}

# measure WHAT PID [SLEEPS_A_FRAME]: sleeps a second while it plays, then paused with the
# A key sent by the command in $pause. In the window a frame shown also waits once on the
# X server's reply for drawing it, a sleep that is no wake-up of the program: there a
# frame may cost 2. A SLEEPS_A_FRAME of 0 bounds only the paused viewer: a frame of the
# kitty protocol is large enough that writing it waits on the terminal several times.
measure() {
    local what=$1 pid=$2 each=${3:-1} playing paused
    playing=$(sleeps_per_second "$pid" 3)
    eval "$pause"
    sleep 0.3
    paused=$(sleeps_per_second "$pid" 3)
    echo "$what: $playing wake-ups a second playing ($FRAMES_A_SECOND frames), $paused paused"
    [ "$playing" -ge $((FRAMES_A_SECOND / 2)) ] || fail "$what: the animation did not play ($playing wake-ups a second)"
    [ "$each" = 0 ] || [ "$playing" -le $((each * FRAMES_A_SECOND + 2 + 2)) ] || fail "$what: $playing wake-ups a second for $FRAMES_A_SECOND frames"
    [ "$paused" -le 2 ] || fail "$what: paused, the viewer woke $paused times a second"
}

# --- The terminal ------------------------------------------------------------------------
for graphics in blocks sixel kitty; do
    start "anim-$graphics" 100 40 "DOSPC_TERMINAL_GRAPHICS=$graphics $VIEWER '$ANIMATION'"
    sleep 1.5
    viewer=$(pgrep -P "$(tmx display -p -t "anim-$graphics" '#{pane_pid}')" | head -1 || true)
    if [ -z "$viewer" ]; then
        fail "terminal ($graphics): no viewer process"
    else
        pause="tmx send-keys -t anim-$graphics a"
        each=1
        [ "$graphics" = kitty ] && each=0
        measure "terminal ($graphics)" "$viewer" "$each"
        tmx send-keys -t "anim-$graphics" Escape
    fi
done

# --- The window --------------------------------------------------------------------------
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && [ -e "$BIN/window.so" ]; then
    Xvfb -noreset -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$WORK/display" ] && break
        sleep 0.05
    done
    export DISPLAY=":$(head -1 "$WORK/display")"
    (cd "$WORK" && exec env SDL_VIDEODRIVER=x11 DOSPC_DISPLAY=sdl timeout 30 "$BIN/viewer" "$ANIMATION" \
        >"$WORK/window.out" 2>"$WORK/window.err") &
    runner=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name viewer 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.05
    done
    viewer=$(pgrep -P "$runner" -n || true)
    if [ -z "$window" ] || [ -z "$viewer" ]; then
        fail "window: none appeared: $(cat "$WORK/window.err")"
    else
        sleep 1
        xdotool windowfocus --sync "$window"
        pause="xdotool key --window $window a"
        measure "window" "$viewer" 2
        xdotool key --window "$window" Escape 2>/dev/null
    fi
    wait "$runner" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
else
    echo "window: skipped (needs Xvfb, xdotool and SDL2)"
fi

[ "$failures" = 0 ] || exit 1
echo "PASS"
