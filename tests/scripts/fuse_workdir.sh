#!/usr/bin/env bash
# The work file on a FUSE file system, which has no unnamed files (O_TMPFILE) and keeps a
# deleted open file under a hidden name (.fuse_hidden...) or, with hard_remove, stops
# serving it: the load works and shows the same picture, nothing of the work file shows in
# the directory while the viewer runs, and nothing is left after any ending. bindfs over a
# scratch directory; skipped where FUSE cannot be mounted.
# Usage: fuse_workdir.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
bin=$1
skip() { echo "SKIP: $*"; exit 0; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "mounting a FUSE file system here needs root"
command -v bindfs >/dev/null || skip "bindfs is not installed"
[ -c /dev/fuse ] || skip "no /dev/fuse"
work=$(mktemp -d)
mounts=()
cleanup() {
    for mount in "${mounts[@]}"; do fusermount3 -u "$mount" 2>/dev/null || umount "$mount" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export DOSPC_DISPLAY=headless DOSPC_MEMORY_KB=256 TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
viewer="timeout 60 $bin/viewer"
"$bin/makegif" "$work/big.gif" 640 480 256 photo >/dev/null   # 300 KB of rows: the work file holds them
set +e
DOSPC_KEYS="shot:$work/want.png" $viewer "$work/big.gif" "$work/tmp" >/dev/null
[ $? = 1 ] || fail "the run on the disk"
set -e

# Starts the viewer in the background with a key script; waits until its screenshot is there.
start() {
    local keys=$1 ready=$2
    shift 2
    DOSPC_KEYS=$keys "$@" >/dev/null 2>"$work/err" &
    pid=$!
    for _ in $(seq 1 500); do [ -s "$ready" ] && return 0; sleep 0.02; done
    fail "the viewer did not get to its screenshot: $(cat "$work/err")"
}

n=0
for options in "" "-o hard_remove"; do
    n=$((n + 1))
    under=$work/under$n mount=$work/mount$n
    mkdir -p "$under" "$mount"
    # shellcheck disable=SC2086
    bindfs $options "$under" "$mount" 2>/dev/null || skip "bindfs cannot mount here"
    mounts+=("$mount")
    for place in workdir tmpdir; do
        what="bindfs ${options:-as it is}, work file in the $place"
        args=("$work/big.gif" "$mount")
        env=()
        if [ $place = tmpdir ]; then args=("$work/big.gif"); env=(env "TMPDIR=$mount"); fi
        rm -f "$work/shot.png"
        start "shot:$work/shot.png wait:300" "$work/shot.png" "${env[@]}" "$bin/viewer" "${args[@]}"
        [ -z "$(ls -A "$under")" ] || fail "$what: shows in the directory while it runs: $(ls -A "$under")"
        set +e
        wait "$pid"
        status=$?
        set -e
        [ $status = 1 ] || fail "$what: status $status ($(cat "$work/err"))"
        cmp -s "$work/shot.png" "$work/want.png" || fail "$what: the picture differs from the one on the disk"
        [ -z "$(ls -A "$under")" ] || fail "$what: left behind: $(ls -A "$under")"
        for signal in TERM KILL; do
            rm -f "$work/ready.png"
            start "shot:$work/ready.png wait:20000" "$work/ready.png" "${env[@]}" "$bin/viewer" "${args[@]}"
            kill -$signal "$pid"
            wait "$pid" 2>/dev/null || true
            sleep 0.1
            [ -z "$(ls -A "$under")" ] || fail "$what: SIG$signal left: $(ls -A "$under")"
        done
    done
done
echo "PASS"
