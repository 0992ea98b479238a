#!/usr/bin/env bash
# A terminal that goes away ends the viewer as a hang-up does (status 129, nothing left),
# also when it is not the viewer's controlling terminal and so no SIGHUP comes: the
# viewer runs in a session of its own on a pseudo-terminal whose other side is closed.
# Usage: terminal_hangup.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
BIN=$1
SRC=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
command -v setsid >/dev/null || { echo "SKIP: needs setsid"; exit 0; }
TMPDIR=$WORK python3 - "$BIN/viewer" "$SRC/samples/sample.gif" "$WORK" <<'PY'
import os, pty, subprocess, sys, time
viewer, image, work = sys.argv[1:4]
for graphics in ("blocks", "sixel"):
    master, slave = pty.openpty()
    env = dict(os.environ, DOSPC_DISPLAY="terminal", DOSPC_TERMINAL_GRAPHICS=graphics)
    run = subprocess.Popen(["setsid", viewer, image], stdin=slave, stdout=slave,
                           stderr=subprocess.DEVNULL, env=env)
    os.close(slave)
    deadline = time.time() + 10
    shown = b""
    while time.time() < deadline and b"\x1b[?1049h" not in shown:   # the viewer has opened
        try:
            shown += os.read(master, 65536)
        except OSError:
            break
    time.sleep(0.5)
    os.close(master)
    try:
        status = run.wait(timeout=5)
    except subprocess.TimeoutExpired:
        run.kill()
        sys.exit(f"FAIL ({graphics}): the viewer went on waiting after its terminal went away")
    if status != 129:
        sys.exit(f"FAIL ({graphics}): the viewer ended with {status}, want 129")
    left = os.listdir(work)
    if left:
        sys.exit(f"FAIL ({graphics}): left behind: {left}")
    print(f"{graphics}: a terminal gone away ends the viewer with 129")
PY
