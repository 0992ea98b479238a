#!/usr/bin/env bash
# The window module: a run without a window maps neither SDL nor X11; a window asked for
# by name whose module or SDL cannot be loaded is refused with the reason and status 1;
# a window chosen because a desktop is there falls back to the next front end instead.
#   bash window_module.sh BINARY_DIR SOURCE_DIR
set -u
bin=$1
src=$2

skip() { echo "SKIP: $*"; exit 0; }
fail() { echo "FAIL: $*"; exit 1; }

[ -e "$bin/window.so" ] || skip "the programs were built without SDL2 (no window module)"
image=$src/samples/sample.gif
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only the module links the window's libraries.
for program in viewer calclaunch; do
    ldd "$bin/$program" | grep -E "libSDL2|libX11" && fail "$program links the window's libraries"
done
ldd "$bin/window.so" | grep -q libSDL2 || fail "window.so does not link SDL2"

# What the dynamic loader maps in a headless and a terminal-less run.
for adapter in vga svga; do
    env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files DOSPC_ADAPTER=$adapter DOSPC_DISPLAY=headless \
        DOSPC_KEYS=Esc "$bin/viewer" "$image" </dev/null >/dev/null 2>"$work/maps"
    grep -q "file=libc.so" "$work/maps" || fail "LD_DEBUG=files printed nothing the test knows"
    if grep -E "file=[^ ]*(libSDL2|libX11|window\.so)" "$work/maps"; then
        fail "a headless run ($adapter) maps the window's libraries"
    fi
done

# Copies of the viewer that cannot load the window: no module beside it, or a module
# whose SDL is not a library.
mkdir -p "$work/alone" "$work/broken/lib"
cp "$bin/viewer" "$work/alone/"
cp "$bin/viewer" "$bin/window.so" "$work/broken/"
printf 'not a library\n' >"$work/broken/lib/libSDL2-2.0.so.0"
cases=(
    "alone||the window's module $work/alone/../lib/*/window.so is not installed"
    "broken|$work/broken/lib|the window's module cannot be loaded: $work/broken/lib/libSDL2-2.0.so.0: *"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r where libraries reason <<<"$entry"
    env LD_LIBRARY_PATH="$libraries" DOSPC_DISPLAY=sdl DISPLAY=:0 timeout 20 "$work/$where/viewer" "$image" \
        </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ $status = 1 ] || fail "$where, DOSPC_DISPLAY=sdl: status $status, want 1 ($(cat "$work/err"))"
    # shellcheck disable=SC2053
    [[ $(cat "$work/err") == "viewer: DOSPC_DISPLAY=sdl: "$reason ]] ||
        fail "$where, DOSPC_DISPLAY=sdl said: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "$where, DOSPC_DISPLAY=sdl wrote to standard output"

    # Chosen for the desktop, not by name: the next front end shows the picture.
    env -u DOSPC_DISPLAY LD_LIBRARY_PATH="$libraries" DISPLAY=:0 DOSPC_KEYS=Esc timeout 20 "$work/$where/viewer" \
        "$image" </dev/null >/dev/null 2>"$work/err"
    status=$?
    [ $status = 1 ] || fail "$where, on a desktop: status $status, want 1 (ESC after a load)"
    mapfile -t lines <"$work/err"
    # shellcheck disable=SC2053
    [ ${#lines[@]} = 2 ] && [[ ${lines[0]} == "sdl display: "$reason ]] &&
        [ "${lines[1]}" = "sdl display cannot open; using headless" ] ||
        fail "$where, on a desktop said: $(cat "$work/err")"
done
echo "PASS"
