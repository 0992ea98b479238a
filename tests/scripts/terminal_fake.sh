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
if [ ! -f "$IMAGE" ]; then
    IMAGE="$WORK/bars.bmp"
    "$PY" - "$IMAGE" <<'PYEOF'
import sys
from PIL import Image, ImageDraw
picture = Image.new("P", (320, 200))
picture.putpalette([v for i in range(256) for v in ((i * 37) % 256, (i * 91) % 256, (i * 13) % 256)])
draw = ImageDraw.Draw(picture)
for i in range(64):
    draw.rectangle([i * 5, 0, i * 5 + 4, 199], fill=i * 4 + 1)
draw.line([0, 0, 319, 150], fill=200, width=3)
picture.save(sys.argv[1])
PYEOF
fi
DOSPC_DISPLAY=headless DOSPC_KEYS="shot:$WORK/want.png p shot:$WORK/want-p.png" timeout 60 "$BIN/viewer" "$IMAGE" > /dev/null || [ $? = 1 ]
timeout 200 "$PY" "$SRC/tests/scripts/terminal_fake.py" "$BIN/viewer" "$IMAGE" "$WORK/want.png" "$WORK/want-p.png"
