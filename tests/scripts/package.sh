#!/usr/bin/env bash
# The Debian package: a release build of the sources in a folder of its own under the
# build directory, `cpack -G DEB` there, then the package's fields (Depends from the
# shared libraries), its files, and lintian without an error.
#   bash package.sh BINARY_DIR SOURCE_DIR
set -u
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

skip() { echo "SKIP: $*"; exit 0; }
fail() { echo "FAIL: $*"; exit 1; }

for tool in dpkg-deb dpkg-shlibdeps lintian cpack; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (setup.sh installs dpkg-dev and lintian)"
done

# The release build is kept between runs, so that a second run only rebuilds what changed;
# the packages and the logs of a run are made anew.
build=$bin/package-test
log=$build/logs
mkdir -p "$build"
rm -rf "$log" "$build"/*.deb
mkdir -p "$log"

timeout 300 cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVIEWER_TESTS=OFF >"$log/configure" 2>&1 ||
    fail "configure: $(tail -20 "$log/configure")"
timeout 900 nice -n 10 cmake --build "$build" -j4 >"$log/build" 2>&1 || fail "build: $(tail -20 "$log/build")"
(cd "$build" && timeout 300 cpack -G DEB >"$log/cpack" 2>&1) || fail "cpack: $(tail -20 "$log/cpack")"
debs=("$build"/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = viewer ] || fail "Package is '$(field Package)'"
version=$(sed -n 's/^project(viewer VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is '$version'"
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 libpng16-16 libjpeg62-turbo libspng0; do
    [[ $depends == *"$library "* ]] || fail "Depends names no $library"
done
window=""
if [ -e "$build/window.so" ]; then
    [[ $depends == *libsdl2-2.0-0* ]] || fail "the window module links SDL2, but Depends names no libsdl2"
    window=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/viewer/window.so
fi

# The files: the programs, the man pages, the desktop entry, the icons and the documents.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$log/files"
for file in /usr/bin/viewer /usr/bin/calclaunch \
    /usr/share/man/man1/viewer.1.gz /usr/share/man/man1/calclaunch.1.gz \
    /usr/share/applications/viewer.desktop \
    /usr/share/icons/hicolor/32x32/apps/viewer.png /usr/share/icons/hicolor/48x48/apps/viewer.png \
    /usr/share/icons/hicolor/64x64/apps/viewer.png /usr/share/icons/hicolor/128x128/apps/viewer.png \
    /usr/share/doc/viewer/copyright /usr/share/doc/viewer/changelog.gz $window; do
    grep -qx "$file" "$log/files" || fail "the package has no $file: $(cat "$log/files")"
done
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1; print } END { exit bad }' ||
    fail "files not owned by root"

# The programs in the package run.
dpkg-deb -x "$deb" "$build/unpacked"
trap 'rm -rf "$build/unpacked"' EXIT
[ "$("$build/unpacked/usr/bin/viewer" --version)" = "viewer $version" ] || fail "the packaged viewer does not run"
if [ -n "$window" ]; then
    # It finds its window module: without a display the window cannot open, and the viewer
    # goes on headless saying only that.
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 DOSPC_DISPLAY=sdl DOSPC_KEYS=Esc timeout 20 \
        "$build/unpacked/usr/bin/viewer" "$src/samples/sample.gif" 2>&1 </dev/null >/dev/null)
    [ "$said" = "sdl display cannot open; using headless" ] || fail "the packaged viewer, DOSPC_DISPLAY=sdl: $said"
fi

# lintian: errors fail the test; warnings and notes are shown.
timeout 300 lintian --fail-on error --display-level '>=info' "$deb" >"$log/lintian" 2>&1
status=$?
grep -v "running with root privileges" "$log/lintian"
[ $status = 0 ] || fail "lintian ended with status $status"
grep -q '^E:' "$log/lintian" && fail "lintian reports errors"
echo "lintian: $(grep -c '^E:' "$log/lintian") errors, $(grep -c '^W:' "$log/lintian") warnings," \
    "$(grep -c '^I:' "$log/lintian") notes"
