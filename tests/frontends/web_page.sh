#!/usr/bin/env bash
# The viewer in a web page: builds the WebAssembly folder with emscripten (in web-build
# under the build directory), serves it on 127.0.0.1 and drives headless Chromium over its
# DevTools pipe, then headless Firefox ESR over WebDriver BiDi. The page's screen must be
# what the native headless viewer shows for the same images and keys (GIF, BMP, PCX;
# scripted, typed, touched, dragged and wheeled), every pixel shown one of the screen's
# colours at several window sizes and device-pixel ratios; ESC and a right click end with
# status 1, a file that is no picture with 100 and the load message; the browser keeps its
# shortcuts; an idle page wakes at most twice a second; drops, names, folders, messages,
# phone sizes (every key button tapped) and the controls' row as people meet them, in
# both browsers; an animation plays, pauses and goes on, and the status line and the
# index show as natively, in both; PNG and JPEG files picked and dropped show as natively
# (PNG exactly, JPEG within one DAC step), in both.
#   bash web_page.sh BINARY_DIR SOURCE_DIR
set -u
bin=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3

skip() { echo "SKIP: $*"; exit 0; }
fail() { echo "FAIL: $*"; exit 1; }

chromium=$(command -v chromium || command -v chromium-browser) || skip "chromium is not installed"
command -v emcmake >/dev/null && command -v emcc >/dev/null || skip "emscripten is not installed"
"$python" -c "import PIL" 2>/dev/null || skip "Pillow is not installed"
[ -x "$bin/viewer" ] || fail "no viewer in $bin"

work=$(mktemp -d)
cleanup() {
    for pid_file in "$work"/*/browser.pid; do
        [ -s "$pid_file" ] && kill -KILL -- "-$(cat "$pid_file")" 2>/dev/null
    done
    [ -n "${KEEP_WEB_WORK:-}" ] && cp -r "$work" /tmp/web-work-kept
    rm -rf "$work"
}
trap cleanup EXIT

web=$bin/web-build
timeout 300 emcmake cmake -S "$src" -B "$web" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 ||
    fail "the web build does not configure: $(tail -20 "$work/configure.log")"
timeout 600 cmake --build "$web" -j8 >"$work/build.log" 2>&1 ||
    fail "the web build fails: $(grep -m5 -E 'error|Error' "$work/build.log")"
for file in index.html page.js page_screen.js page_input.js page.css viewer.js viewer.wasm sample.gif; do
    [ -s "$web/web/$file" ] || fail "the web folder has no $file"
done
echo "viewer.wasm: $(stat -c %s "$web/web/viewer.wasm") bytes"

mkdir "$work/page" "$work/input"
timeout 240 "$python" "$here/web_page.py" "$web/web" "$bin/viewer" "$work/page" "$src/samples/sample.gif" "$chromium" ||
    exit 1
timeout 240 "$python" "$here/web_input.py" "$web/web" "$bin/viewer" "$work/input" "$src/samples/sample.gif" "$chromium" ||
    exit 1
mkdir "$work/people-chromium"
timeout 300 "$python" "$here/web_people.py" "$web/web" "$bin/viewer" "$work/people-chromium" "$src/samples/sample.gif" \
    "$chromium" chromium || exit 1
mkdir "$work/animation-chromium"
timeout 120 "$python" "$here/web_animation.py" "$web/web" "$bin/viewer" "$work/animation-chromium" \
    "$src/samples/sample.gif" "$chromium" chromium || exit 1
mkdir "$work/formats-chromium"
timeout 120 "$python" "$here/web_formats.py" "$web/web" "$bin/viewer" "$work/formats-chromium" \
    "$src/samples/sample.gif" "$chromium" chromium || exit 1

# The same page in Firefox, over WebDriver BiDi.
firefox=$(command -v firefox-esr) || skip "firefox-esr is not installed (the Chromium checks passed)"
mkdir "$work/firefox"
timeout 90 "$python" "$here/web_firefox.py" "$web/web" "$bin/viewer" "$work/firefox" "$src/samples/sample.gif" "$firefox" ||
    exit 1
mkdir "$work/people-firefox"
timeout 300 "$python" "$here/web_people.py" "$web/web" "$bin/viewer" "$work/people-firefox" "$src/samples/sample.gif" \
    "$firefox" firefox || exit 1
mkdir "$work/animation-firefox"
timeout 120 "$python" "$here/web_animation.py" "$web/web" "$bin/viewer" "$work/animation-firefox" \
    "$src/samples/sample.gif" "$firefox" firefox || exit 1
mkdir "$work/formats-firefox"
timeout 120 "$python" "$here/web_formats.py" "$web/web" "$bin/viewer" "$work/formats-firefox" \
    "$src/samples/sample.gif" "$firefox" firefox
