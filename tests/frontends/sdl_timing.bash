#!/usr/bin/env bash
# Timings of the window front end on a virtual X server (not a ctest test: the figures
# depend on the machine). Prints
#   - the time from starting the viewer process to the first frame that shows the whole
#     640 x 480 picture (best and median of several runs),
#   - the time from an arrow key (sent by xdotool, whose own start is included) to the
#     first frame showing the scrolled view,
#   - the CPU the idle viewer uses over 5 seconds.
# Frames are seen through sdl_present_log.c, preloaded into the viewer.
#   bash sdl_timing.bash BINARY_DIR SOURCE_DIR [IMAGE]
set -u
bin=$1
src=$2
image=${3:-$src/samples/sample-640x480-16.gif}
here=$(cd "$(dirname "$0")" && pwd)
runs=7

work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -shared -fPIC $(pkg-config --cflags sdl2) -o "$work/present_log.so" "$here/sdl_present_log.c" \
    $(pkg-config --libs sdl2) -ldl || exit 1
Xvfb -noreset -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

now_us() { date +%s%6N; }
# The first frame from time $2 on whose hash is that of the last frame in log $1.
first_final_frame() {
    awk -v since="$2" '{ t[NR] = $1; h[NR] = $2 } END {
        for (i = 1; i <= NR; i++) if (t[i] >= since && h[i] == h[NR]) { print t[i]; exit } }' "$1"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

launch() {
    rm -f "$work/frames"
    start=$(now_us)
    env SDL_VIDEODRIVER=x11 DOSPC_DISPLAY=sdl PRESENT_LOG="$work/frames" LD_PRELOAD="$work/present_log.so" \
        "$bin/viewer" "$image" >/dev/null 2>"$work/err" &
    viewer=$!
}

echo "image: $image"
for run in $(seq $runs); do
    launch
    sleep 1.5
    shown=$(first_final_frame "$work/frames" "$start")
    echo $(((shown - start) / 1000)) >>"$work/startup"
    window=$(xdotool search --onlyvisible --pid "$viewer" | head -1)
    xdotool windowfocus --sync "$window"
    xdotool key plus
    sleep 0.5
    if [ "$run" = 1 ]; then
        before=$(awk '{ print $14 + $15 }' "/proc/$viewer/stat")
        sleep 5
        after=$(awk '{ print $14 + $15 }' "/proc/$viewer/stat")
        echo "idle CPU over 5 s: $((after - before)) ticks of 1/$(getconf CLK_TCK) s"
    fi
    for key in Right Left Right Left; do
        sent=$(now_us)
        xdotool key "$key"
        sleep 0.5
        shown=$(first_final_frame "$work/frames" "$sent")
        [ -n "$shown" ] && echo $(((shown - sent) / 1000)) >>"$work/latency"
    done
    xdotool key Escape
    wait "$viewer"
done
echo "start to first complete picture, ms: best $(sort -n "$work/startup" | head -1)," \
    "median $(median <"$work/startup") of $runs runs"
echo "arrow key to picture, ms: best $(sort -n "$work/latency" | head -1)," \
    "median $(median <"$work/latency") of $(wc -l <"$work/latency") keys"
