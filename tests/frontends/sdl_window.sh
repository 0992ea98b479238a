#!/usr/bin/env bash
# The window front end on a virtual X server: the viewer in a real window, keys typed
# with xdotool, the window grabbed with ImageMagick and checked against the headless
# screenshot of the same keys, scaled. Also: resizing letterboxes, Print Screen saves
# the emulated screen, ESC and the right button end the viewer with status 1, the
# window's title names the image (and its place in a list, after Space and
# Backspace, escaped when the name is hostile), full screen fills the screen without a
# window manager, the load error's screen refuses drops, and the idle viewer costs next
# to no CPU.
#   bash sdl_window.sh BINARY_DIR SOURCE_DIR [IMAGE]
set -u
bin=$1
src=$2
here=$(dirname "$0")
python=/usr/bin/python3
[ -x "$python" ] || python=python3

skip() { echo "SKIP: $*"; exit 0; }
fail() { echo "FAIL: $*"; exit 1; }

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
"$python" -c "import PIL" 2>/dev/null || skip "Pillow is not installed"
[ -x "$bin/viewer" ] || fail "no viewer in $bin"
[ -e "$bin/window.so" ] || skip "the programs were built without SDL2 (no window module)"

work=$(mktemp -d)
xvfb=""
viewer=""
cleanup() {
    [ -n "$viewer" ] && kill "$viewer" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A virtual screen on a display number of its own.
Xvfb -noreset -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
[ -s "$work/display" ] || skip "Xvfb did not start: $(head -c 300 "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"

# The picture: the bundled sample, else a 256-colour BMP made here whose pattern shows
# every turn and flip.
image=${3:-$src/samples/sample.gif}
if [ ! -f "$image" ]; then
    image=$work/pattern.bmp
    "$python" - "$image" <<'EOF'
import sys
from PIL import Image
im = Image.new("P", (320, 200))
im.putpalette([v for i in range(256) for v in ((i * 37) % 256, (i * 91) % 256, (i * 13) % 256)])
for y in range(200):
    for x in range(320):
        im.putpixel((x, y), (x // 10 + (y // 10) * 7) % 256 if (x < 200 or y > 60) else 255)
im.save(sys.argv[1])
EOF
fi

# The headless front end's screens: as loaded, and after zoom and a quarter turn.
(cd "$work" && DOSPC_DISPLAY=headless DOSPC_KEYS="shot:$work/start.png + ] shot:$work/turned.png" \
    timeout 30 "$bin/viewer" "$image" >/dev/null 2>"$work/headless.err")
[ -s "$work/start.png" ] && [ -s "$work/turned.png" ] || fail "no headless screenshots: $(cat "$work/headless.err")"

# Starts the viewer in a window on the images given (else $image) and waits for the
# window to be shown with the title $want_title (else the image's name).
start_viewer() {
    local images=("$@")
    [ ${#images[@]} -gt 0 ] || images=("$image")
    (cd "$work" && exec env SDL_VIDEODRIVER=x11 DOSPC_DISPLAY=sdl timeout 60 "$bin/viewer" "${images[@]}" \
        >"$work/viewer.out" 2>"$work/viewer.err") &
    viewer=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$(pgrep -P "$viewer" -n || echo 0)" 2>/dev/null | head -1)
        [ -n "$window" ] && break
        window=$(xdotool search --onlyvisible --name viewer 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || fail "no window appeared: $(cat "$work/viewer.err")"
    xdotool windowfocus --sync "$window"
    expect_title "${want_title:-$(basename "$image") - viewer}"
}

# Waits up to 5 seconds for the window's title to become $1.
expect_title() {
    local title=""
    for _ in $(seq 100); do
        title=$(xdotool getwindowname "$window")
        [ "$title" = "$1" ] && return 0
        sleep 0.05
    done
    fail "the window is titled '$title', want '$1'"
}

# Grabs the window until it shows the screen in $1, for up to 10 seconds.
expect_window() {
    local want=$1 what=$2
    for _ in $(seq 40); do
        if import -window "$window" "$work/grab.png" 2>/dev/null &&
            "$python" "$here/sdl_compare.py" "$work/grab.png" "$want" 2>"$work/compare.err"; then
            return 0
        fi
        sleep 0.25
    done
    cp "$work/grab.png" "${TMPDIR:-/tmp}/sdl_window_$what.png" 2>/dev/null
    fail "$what: the window does not show $(basename "$want"): $(cat "$work/compare.err")" \
        "(grab kept as ${TMPDIR:-/tmp}/sdl_window_$what.png)"
}

# Waits for the viewer to end and checks its status (1 unless $2 says otherwise).
expect_exit() {
    local status want=${2:-1}
    for _ in $(seq 100); do
        kill -0 "$viewer" 2>/dev/null || break
        sleep 0.05
    done
    wait "$viewer"
    status=$?
    viewer=""
    [ "$status" = "$want" ] || fail "$1 ended the viewer with status $status, want $want: $(cat "$work/viewer.err")"
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"; }

# A display that cannot be reached: the viewer says so in one line and runs headless.
(cd "$work" && DISPLAY=":$(( $(head -1 "$work/display") + 500 ))" SDL_VIDEODRIVER=x11 DOSPC_DISPLAY=sdl \
    DOSPC_KEYS="shot:$work/fallback.png" timeout 30 "$bin/viewer" "$image" </dev/null >/dev/null 2>"$work/fallback.err")
status=$?
[ "$status" = 1 ] || fail "without a display the viewer ended with status $status: $(cat "$work/fallback.err")"
[ "$(wc -l <"$work/fallback.err")" = 1 ] || fail "without a display, want one line on stderr, have: $(cat "$work/fallback.err")"
cmp -s "$work/fallback.png" "$work/start.png" || fail "without a display the headless screen differs"
echo "without a display: $(cat "$work/fallback.err")"

start_viewer
expect_window "$work/start.png" start
echo "window $window shows the loaded picture"

# Idle: the viewer waits for a key without spinning.
pid=$(pgrep -P "$viewer" -n)
if [ -n "$pid" ]; then
    sleep 0.5   # the last frame settles
    before=$(cpu_ticks "$pid")
    woken=$(switches "$pid")
    sleep 5
    after=$(cpu_ticks "$pid")
    woken=$(( $(switches "$pid") - woken ))
    ticks=$((after - before))
    hz=$(getconf CLK_TCK)
    echo "idle CPU over 5 s: $ticks ticks of 1/$hz s ($(awk "BEGIN { printf \"%.2f\", $ticks * 100 / ($hz * 5) }")% of a core), $woken context switches"
    [ "$ticks" -le $((hz / 10)) ] || fail "the idle viewer used $ticks ticks in 5 s"
    # Waiting for input blocks: at most 2 wake-ups a second.
    [ "$woken" -le 10 ] || fail "the idle viewer woke $woken times in 5 s"
fi

# Print Screen saves the emulated screen and does not reach the program.
xdotool key Print
for _ in $(seq 100); do
    [ -s "$work/viewer-0001.png" ] && break
    sleep 0.05
done
[ -s "$work/viewer-0001.png" ] || fail "Print Screen saved nothing: $(cat "$work/viewer.err")"
grep -q "viewer-0001.png" "$work/viewer.err" || fail "Print Screen did not name its file on stderr"
"$python" - "$work/viewer-0001.png" "$work/start.png" <<'EOF' || fail "the saved screen differs from the headless one"
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)
EOF

# Full screen and back. No window manager runs here to act on the request: the window
# takes the screen's size itself, and its own size again after.
window_size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
expect_size() {
    local size=""
    for _ in $(seq 40); do
        size=$(window_size)
        [ "$size" = "$1" ] && return 0
        sleep 0.05
    done
    fail "$2: the window is $size, want $1"
}
windowed=$(window_size)
xdotool key F11
expect_size 1280x1024 "full screen without a window manager"
expect_window "$work/start.png" full-screen
xdotool key alt+Return
expect_size "$windowed" "back from full screen"
expect_window "$work/start.png" full-screen-and-back
echo "full screen fills the 1280 x 1024 screen and comes back to $windowed"

# Zoom with the key that types "+" (Shift+= here), out with "-" and in again with the
# wheel, then a quarter turn. The wheel zooms about the pointer: at the picture's top
# left corner, which stays in place, it zooms as "+" does.
xdotool key plus
xdotool key minus
xdotool mousemove --window "$window" 0 0 click 4
xdotool key bracketright
expect_window "$work/turned.png" turned
echo "zoom and turn match the headless screen"

# Letterboxed in wide and in tall windows.
xdotool windowsize "$window" 900 500
expect_window "$work/turned.png" wide
xdotool windowsize "$window" 500 700
expect_window "$work/turned.png" tall
echo "resized windows letterbox the picture"

xdotool key Escape
expect_exit ESC

# The right mouse button quits too.
start_viewer
expect_window "$work/start.png" start-again
xdotool mousemove --window "$window" 100 100 click 3
expect_exit "the right button"
echo "ESC and the right button end the viewer with status 1"

# Several images: the title names the one shown and its place; Space and Backspace step.
"$python" - "$work/second.bmp" <<'EOF'
import sys
from PIL import Image
im = Image.new("P", (320, 200))
im.putpalette([v for i in range(256) for v in ((i * 53) % 256, (i * 29) % 256, (255 - i) % 256)])
for y in range(200):
    for x in range(320):
        im.putpixel((x, y), (x // 4 + y // 4) % 256)
im.save(sys.argv[1])
EOF
(cd "$work" && DOSPC_DISPLAY=headless DOSPC_KEYS="shot:$work/second.png" timeout 30 "$bin/viewer" "$work/second.bmp" \
    >/dev/null 2>"$work/headless.err")
[ -s "$work/second.png" ] || fail "no headless screenshot of the second image: $(cat "$work/headless.err")"
want_title="$(basename "$image") (1 of 3) - viewer" start_viewer "$image" "$work/second.bmp" "$image"
expect_window "$work/start.png" list-start
xdotool key space
expect_title "second.bmp (2 of 3) - viewer"
expect_window "$work/second.png" list-second
xdotool key space
expect_title "$(basename "$image") (3 of 3) - viewer"
xdotool key space
sleep 0.3
expect_title "$(basename "$image") (3 of 3) - viewer"
xdotool key BackSpace
expect_title "second.bmp (2 of 3) - viewer"
expect_window "$work/second.png" list-back
echo "window title after Space and Backspace: $(xdotool getwindowname "$window")"
xprop -id "$window" XdndAware | grep -q "= " || fail "the window showing a picture takes no drops"
xdotool key Escape
expect_exit "ESC in a list"

# A window showing a picture takes drops (XdndAware); the load error's screen, after
# which the viewer ends, refuses them, so that no dropped file is lost.
printf 'GIF89a\1\0\1\0\0\0\0,\0\0\0\0\0\0\1\0\0' >"$work/refused.gif"   # a GIF image 0 pixels wide, refused
want_title="refused.gif - viewer" start_viewer "$work/refused.gif"
for _ in $(seq 40); do
    xprop -id "$window" XdndAware | grep -q "not found" && break
    sleep 0.05
done
xprop -id "$window" XdndAware | grep -q "not found" || fail "the error screen takes drops: $(xprop -id "$window" XdndAware)"
xdotool key x
expect_exit "a key on the error screen" 100
echo "the error screen refuses drops"

# A name holding control and bidirectional-text characters is escaped in the title.
hostile="$work/evil$(printf '\033')]0;PWNED$(printf '\007')rtl$(printf '\342\200\256')gnp.gif"
ln -s "$image" "$hostile"
want_title="\$'evil\\033]0;PWNED\\007rtl\\342\\200\\256gnp.gif' - viewer" start_viewer "$hostile"
echo "hostile name's title: $(xdotool getwindowname "$window")"
xdotool key Escape
expect_exit "ESC in the window of a hostile name"

# The title of an image whose name is not plain ASCII.
image_link="$work/Café à l'écran.gif"
ln -s "$image" "$image_link"
image=$image_link
start_viewer
echo "window title: $(xdotool getwindowname "$window")"
# The legacy WM_NAME, which older tools read as Latin-1, says the same as _NET_WM_NAME.
legacy=$(LANG=C.UTF-8 xprop -id "$window" WM_NAME)
[ "$legacy" = "WM_NAME(STRING) = \"Café à l'écran.gif - viewer\"" ] || fail "the legacy title reads $legacy"
xdotool key Escape
expect_exit "ESC in the titled window"

# A name with characters Latin-1 lacks: the legacy title is plain ASCII.
image_link="$work/日本 photo.gif"
ln -s "$image" "$image_link"
image=$image_link
start_viewer
legacy=$(LANG=C.UTF-8 xprop -id "$window" WM_NAME)
[ "$legacy" = 'WM_NAME(STRING) = "?? photo.gif - viewer"' ] || fail "the legacy title of a CJK name reads $legacy"
echo "legacy titles: Latin-1, else ASCII"
xdotool key Escape
expect_exit "ESC in the window of a CJK name"
