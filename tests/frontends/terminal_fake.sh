#!/usr/bin/env bash
# How the terminal front end finds out what the terminal draws: the viewer on a pty
# whose fake terminal answers the kitty graphics query, the device attributes (sixel)
# and the pixel size queries, or stays silent; DOSPC_TERMINAL_GRAPHICS overrides them.
# The sixel and kitty pictures are decoded and compared with the headless screenshot.
# Usage: terminal_fake.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
BIN=$1
SRC=$2
PY=/usr/bin/python3
if ! "$PY" -c 'import PIL' 2>/dev/null; then
    echo "SKIP: needs python3-pil"
    exit 0
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
IMAGE="$SRC/samples/sample.gif"
DOSPC_DISPLAY=headless DOSPC_KEYS="shot:$WORK/want.png p shot:$WORK/want-p.png" timeout 60 "$BIN/viewer" "$IMAGE" > /dev/null || [ $? = 1 ]
timeout 200 "$PY" "$SRC/tests/frontends/terminal_fake.py" "$BIN/viewer" "$IMAGE" "$WORK/want.png" "$WORK/want-p.png"
