#!/usr/bin/env bash
# The viewer's messages in a terminal: what the program writes to standard output or
# standard error while the terminal shows the emulated screen appears only through that
# screen (as text in the text mode, drawn into the picture in a graphics mode), never as
# stray text over it; the message's key wait ends the run with the load's status and the
# terminal put back.
# Usage: terminal_console.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
BIN=$1
SRC=$2
# shellcheck source=terminal_helpers.bash
source "$SRC/tests/frontends/terminal_helpers.bash"

# Letters on the screen outside the rows that may hold text.
stray_text() {   # NAME ALLOWED_REGEX
    tmx capture-pane -t "$1" -p | grep -n '[A-Za-z]' | grep -v -E -- "$2" || true
}

# --- Not an image: the load fails before any graphics mode ---------------------------
printf 'not an image at all\n' > "$WORK/not-an-image.gif"
want=$($HEADLESS "$WORK/not-an-image.gif" > /dev/null 2>&1 <<< "" ; echo $?)
start bad 80 24 "$VIEWER not-an-image.gif"
settle bad "Error loading image!!" "" "the load error"
# The text screen fills the 80 x 24 terminal from the top: the message is on row 2.
row=$(tmx capture-pane -t bad -p | grep -n "Error loading image!!" | cut -d: -f1 | tr '\n' ' ')
[ "$row" = "2 " ] || fail "bad: the message is on rows '$row', want only row 2"
out=$(stray_text bad '^2:Error loading image!!$')
[ -z "$out" ] || fail "bad: stray text on the screen: $out"
tmx send-keys -t bad Space
finish bad "$want"

# --- A full disk: the load fails with the picture half drawn ------------------------
# Too little memory for the rows, so they go to the work file, and room on the disk for
# only the first batch of them.
FULL_DISK="DOSPC_MEMORY_KB=200 DOSPC_DISK_BYTES=100000"
cp "$IMAGE_640" "$WORK/damaged-image.gif"
want=$(env $FULL_DISK DOSPC_KEYS=Space $HEADLESS "$WORK/damaged-image.gif" > /dev/null 2>&1; echo $?)
[ "$want" = 2 ] || fail "damaged: the headless load ends with $want, not 2"
start damaged 100 30 "$FULL_DISK $VIEWER damaged-image.gif"
settle damaged "$HALF_BLOCK" "" "the damaged picture"
sleep 0.5
# The message goes into the graphics screen as pixels, and comes to the terminal only as
# the text the screen holds, shown smaller: one line holding the message, the picture
# around it.
out=$(stray_text damaged '^[0-9]+: *Error loading image!![ ▀]*$')
[ -z "$out" ] || fail "damaged: stray text over the picture: $out"
tmx send-keys -t damaged Space
finish damaged "$want"

report
