#!/usr/bin/env bash
# What the viewer says about paths it cannot show, and images it reads from a pipe, a
# process substitution, a FIFO or standard input ("-").
# Usage: viewer_input.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
bin=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export DOSPC_DISPLAY=headless TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
viewer="timeout 60 $bin/viewer"
image=$source/samples/sample.gif

# Runs the viewer with a key script; sets status and err (standard error).
run() {
    local keys=$1
    shift
    set +e
    err=$(DOSPC_KEYS=$keys "$@" 2>&1 >/dev/null)
    status=$?
    set -e
}

# --- Paths the viewer cannot show: the status stays the load's, the reason is named ---
cd "$work"
: >empty.gif
echo hello >notes.txt
mkfifo lonely.fifo
head -c 100 "$image" >short.gif
evil=$'evil\033]0;pwned\a.gif'
cp "$image" "$evil"
printf 'GIF89a\x01\x00\x01\x00\x00\x00\x31' >aspect.gif
long=$(printf 'x%.0s' {1..5000})
# A folder without images: text, a hidden image and an image in a subfolder do not count.
mkdir -p nothing-here/sub
echo hello >nothing-here/readme.txt
cp "$image" nothing-here/.hidden.gif
cp "$image" nothing-here/sub/
/usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/listening.sock" 2>/dev/null || true
#      path             status  text the reason must hold
cases=("missing.gif"    100 "no such file"
       "nothing-here"   100 "no GIF, BMP, PCX, PNG or JPEG image in this folder"
       "empty.gif"      100 "an empty file"
       "notes.txt"      100 "not a GIF, BMP, PCX, PNG or JPEG image"
       "lonely.fifo"    100 "not a regular file"
       "/dev/null"      100 "not a regular file"
       "no/dir/x.gif"   100 "no such file or directory"
       "$long"          100 "no such file")
[ -S listening.sock ] && cases+=("listening.sock" 100 "not a regular file: a socket")
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    path=${cases[i]} want=${cases[i + 1]} text=${cases[i + 2]}
    # A FIFO without a writer is given a moment for one; the script waits that long
    # before its Esc, which would otherwise stop the reading.
    keys=Esc
    [ "$path" = lonely.fifo ] && keys="wait:2000 Esc"
    run "$keys" $viewer "$path"
    [ "$status" = "$want" ] || fail "${path:0:40}: status $status, want $want ($err)"
    [[ $err == "viewer: "*"$text"* ]] || fail "${path:0:40}: reason '$err' does not say '$text'"
    [ "$(wc -l <<<"$err")" = 1 ] || fail "${path:0:40}: more than one line: $err"
done

# A name holding an escape sequence is quoted: not one control byte reaches the terminal.
run Esc $viewer "no-$evil"
[ "$status" = 100 ] || fail "escaped name: status $status"
[[ $err == *'\033]0;pwned\007'* ]] || fail "escaped name not quoted: $(od -c <<<"$err" | head -3)"
if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' <<<"$err"; then fail "a control byte went out: $(od -c <<<"$err")"; fi
# Bytes that are no UTF-8, and C1 controls such as CSI (U+009B), are escaped too;
# printable letters beyond ASCII are kept.
run Esc $viewer $'no-\xf8\x80\x80-\xc3\xa9-\xc2\x9b.gif'
[[ $err == *"\$'no-\\370\\200\\200-é-\\302\\233.gif'"* ]] || fail "stray bytes not quoted: $err"
run "shot:$work/evil.png Esc" $viewer "$evil"
[ "$status" = 1 ] || fail "a file with an escape in its name does not load: $status"

# Not enough memory for the load's own buffers is said as such (the status is 101, as for rows).
run Esc env DOSPC_MEMORY_KB=60 $viewer "$image"
[ "$status" = 101 ] || fail "small memory: status $status"
[[ $err == *"not enough memory"* ]] || fail "small memory: reason '$err'"

# Without read permission (as a user without rights, when run as root).
chmod 755 "$work" "$TMPDIR"
chmod 777 "$TMPDIR"
cp "$image" locked.gif
chmod 000 locked.gif
as_user=()
if [ "$(id -u)" = 0 ]; then
    if command -v setpriv >/dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null &&
        setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$bin/viewer"; then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
        echo "note: no unprivileged user to try the unreadable file with"
    fi
fi
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; then
    run Esc "${as_user[@]}" env TMPDIR="$TMPDIR" $viewer "$work/locked.gif"
    [ "$status" = 100 ] || fail "unreadable file: status $status ($err)"
    [[ $err == *"permission denied"* ]] || fail "unreadable file: reason '$err'"
fi

# --- Streams: the same pictures as from the file, also after a reload (F6) ---------------
keys="shot:$work/a.png F6 shot:$work/b.png Esc"
run "$keys" $viewer "$image"
[ "$status" = 1 ] || fail "the file itself: status $status"
mv a.png file-a.png
mv b.png file-b.png
same() {
    local what=$1
    [ "$status" = 1 ] || fail "$what: status $status ($err)"
    cmp -s a.png file-a.png || fail "$what: the first picture differs from the file's"
    cmp -s b.png file-b.png || fail "$what: the picture after F6 differs from the file's"
    rm -f a.png b.png
}
run "$keys" bash -c "cat '$image' | $viewer -"
same "a pipe on standard input"
run "$keys" bash -c "$viewer - <'$image'"
same "a file on standard input"
run "$keys" bash -c "$viewer <(cat '$image')"
same "a process substitution"
mkfifo image.fifo
(cat "$image" >image.fifo &)
run "$keys" $viewer image.fifo
same "a FIFO with a writer"
mkfifo late.fifo
(sleep 0.3; cat "$image" >late.fifo) &
# The script's tokens go on while the viewer waits for the writer, so it waits past him.
run "wait:1500 $keys" $viewer late.fifo
same "a FIFO whose writer comes a moment later"
wait

# "./-" is a file named "-", not standard input.
cp "$image" ./-
run "$keys" bash -c "$viewer ./- </dev/null"
same "a file named -"

# Standard input that is empty, or larger than the bound, is refused with 100 and a reason.
run Esc bash -c "$viewer - </dev/null"
[ "$status" = 100 ] || fail "empty standard input: status $status"
[[ $err == "viewer: standard input: "*"not a regular file"* ]] || fail "empty standard input: '$err'"
# The script's Esc, delivered at the stream's waits, would stop the reading: it comes
# well after, also on a busy machine.
run "wait:10000 Esc" bash -c "head -c 300000000 /dev/zero | $viewer -"
[ "$status" = 100 ] || fail "oversized standard input: status $status"
[[ $err == *"larger than 256 MB"* ]] || fail "oversized standard input: '$err'"

[ -z "$(ls -A "$TMPDIR")" ] || fail "files left in \$TMPDIR: $(ls -A "$TMPDIR")"
echo "PASS"
