#!/usr/bin/env bash
# Records the screens a viewer build shows for every GIF, BMP and PCX file of a folder, in
# every VGA mode and for an animation's first frames, and compares two such records.
#
#   tools/screen_census.sh record VIEWER_BINARY OUT_MANIFEST [CORPUS_DIR]
#   tools/screen_census.sh compare A B
#
# CORPUS_DIR (default /work/shared/corpus) holds gif/, bmp/ and pcx/. The files run in
# parallel, SCREEN_CENSUS_JOBS at a time (default 8); compare exits 1 when a line differs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The python that has Pillow: the first on PATH, else the system's.
python=python3
if ! "$python" -c "import PIL" 2>/dev/null; then
    python=/usr/bin/python3
    "$python" -c "import PIL" 2>/dev/null || { echo "screen_census: python3 with Pillow is needed" >&2; exit 2; }
fi

usage() {
    sed -n '5,6s/^#   /usage: /p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

case "${1:-}" in
record)
    [ $# -ge 3 ] && [ $# -le 4 ] || usage
    viewer=$(realpath "$2")
    out=$3
    corpus=$(realpath "${4:-/work/shared/corpus}")
    [ -x "$viewer" ] || { echo "screen_census: $viewer is not a program" >&2; exit 2; }
    files=$(find "$corpus"/gif "$corpus"/bmp "$corpus"/pcx -maxdepth 1 -type f 2>/dev/null | LC_ALL=C sort || true)
    [ -n "$files" ] || { echo "screen_census: no files in $corpus/{gif,bmp,pcx}" >&2; exit 2; }
    partial=$(mktemp "${out}.XXXXXX")
    trap 'rm -f "$partial"' EXIT
    printf '%s\n' "$files" | tr '\n' '\0' |
        xargs -0 -P "${SCREEN_CENSUS_JOBS:-8}" -n 1 "$python" "$here/screen_census.py" one "$viewer" "$corpus" \
        >"$partial"
    LC_ALL=C sort "$partial" >"$out"
    echo "screen_census: $(wc -l <"$out") screens of $(printf '%s\n' "$files" | wc -l) files in $out"
    ;;
compare)
    [ $# -eq 3 ] || usage
    exec "$python" "$here/screen_census.py" compare "$2" "$3"
    ;;
*)
    usage
    ;;
esac
