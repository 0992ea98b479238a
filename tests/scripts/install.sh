#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what lands there: both programs,
# both man pages (compressed, rendered without a warning), the desktop entry (valid) and
# the icons.
# Usage: install.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
binary=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$binary" --prefix /usr >"$stage/install.log" ||
    { cat "$stage/install.log" >&2; fail "cmake --install"; }
root=$stage/usr

for program in viewer calclaunch; do
    [ -x "$root/bin/$program" ] || fail "bin/$program missing or not executable"
done
version=$("$root/bin/viewer" --version)
[[ $version == "viewer "[0-9]* ]] || fail "installed viewer --version said '$version'"

# The window's module, in the programs' folder under the library folder: the installed
# viewer finds it (without a display the window cannot open and the viewer goes on
# headless, saying only that).
if [ -e "$binary/window.so" ]; then
    compgen -G "$root/lib/*/viewer/window.so" >/dev/null || compgen -G "$root/lib/viewer/window.so" >/dev/null ||
        fail "window.so is not installed under $root/lib"
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 DOSPC_DISPLAY=sdl DOSPC_KEYS=Esc timeout 20 \
        "$root/bin/viewer" "$2/samples/sample.gif" 2>&1 </dev/null >/dev/null) || true   # status 1 after ESC
    [ "$said" = "sdl display cannot open; using headless" ] || fail "installed viewer, DOSPC_DISPLAY=sdl: $said"
fi

for page in viewer calclaunch; do
    file=$root/share/man/man1/$page.1.gz
    [ -f "$file" ] || fail "man page $page.1.gz missing"
    gzip -t "$file" || fail "$page.1.gz is not gzip"
    warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $page.1 warns: $warnings"
    text=$(MANWIDTH=80 man -l "$file" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
        grep -q "^$section" <<<"$text" || fail "$page.1 has no $section section"
    done
done

desktop=$root/share/applications/viewer.desktop
[ -f "$desktop" ] || fail "viewer.desktop missing"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=viewer -f -b %F' "$desktop" || fail "desktop entry does not run viewer -f -b %F (one file with its folder, or every chosen file, one viewer)"

# Icons: a PNG of the size its directory names, under the name the desktop entry uses.
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
icons=("$root"/share/icons/hicolor/*/apps/"$icon_name".png)
[ -e "${icons[0]}" ] || fail "no icon $icon_name.png installed"
for icon in "${icons[@]}"; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    read -r signature < <(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n'; echo)
    [ "$signature" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$icon")
    width=$(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 ))
    height=$(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 ))
    [ "${width}x${height}" = "$size" ] || fail "$icon is ${width}x${height}"
done
echo "installed and checked under $stage"
