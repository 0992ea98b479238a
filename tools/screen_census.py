#!/usr/bin/env python3
# Screens of one image file through the headless viewer, and the comparison of two manifests.
#
#   screen_census.py one VIEWER CORPUS_DIR FILE   prints the manifest lines of FILE
#   screen_census.py compare A B                  lists every line that differs; status 1 if any
#
# A manifest line is  FILE <tab> VIEW <tab> status=N <tab> pixels=HASH/WxH <tab> stderr=HASH,
# VIEW being `start` (the mode the viewer chooses), F2 to F7 (the forced modes) or frameK
# (the K-th frame of an animation, after its first, in the chosen mode). The pixel hash is
# of the decoded screenshot, so two PNG encoders of the same screen agree.
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from PIL import Image

MODE_KEYS = ["F2", "F3", "F4", "F5", "F6", "F7"]
FRAMES_SHOWN = 4       # the first frame and the three after it
RUN_SECONDS = 30       # a run that takes longer shows as status=timeout
WAIT_BUDGET_MS = 3000  # of waiting for the frames of one animation


def gif_frame_delays(path):
    """Each image's delay in milliseconds as the viewer plays it (0 or 1 hundredth counts
    as 10), read from the GIF's blocks; stops quietly where the file is damaged."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return []
    if len(data) < 13 or data[:3] != b"GIF":
        return []
    pos = 13
    if data[10] & 0x80:
        pos += 3 << ((data[10] & 7) + 1)
    delays = []
    delay = 0

    def skip_sub_blocks(p):
        while p < len(data):
            size = data[p]
            p += 1 + size
            if size == 0:
                return p
        return len(data) + 1

    while pos < len(data):
        kind = data[pos]
        if kind == 0x21 and pos + 1 < len(data):
            if data[pos + 1] == 0xF9 and pos + 6 < len(data):
                delay = data[pos + 4] | data[pos + 5] << 8
            pos = skip_sub_blocks(pos + 2)
        elif kind == 0x2C and pos + 10 <= len(data):
            packed = data[pos + 9]
            pos += 10
            if packed & 0x80:
                pos += 3 << ((packed & 7) + 1)
            pos = skip_sub_blocks(pos + 1)
            if pos > len(data):
                break
            delays.append(10 * (10 if delay < 2 else delay))
            delay = 0
        else:
            break
    return delays


def frame_script(delays):
    """Screenshots a little after each of the first frames is due (half its delay, at most
    50 ms), so that a frame drawn a tick early or late still shows the same frame. A wait
    takes its time for real, so frames due after WAIT_BUDGET_MS are left out."""
    tokens = ["shot:frame0.png"]
    now = 0
    start = 0
    for k in range(1, min(FRAMES_SHOWN, len(delays))):
        start += delays[k - 1]
        target = start + min(delays[k] // 2, 50)
        if target > WAIT_BUDGET_MS:
            break
        tokens += [f"wait:{target - now}", f"shot:frame{k}.png"]
        now = target
    return tokens


def pixel_hash(path):
    try:
        with Image.open(path) as image:
            rgb = image.convert("RGB")
    except Exception:
        return "unreadable"
    digest = hashlib.sha256(rgb.tobytes()).hexdigest()[:16]
    return f"{digest}/{rgb.width}x{rgb.height}"


def run_viewer(viewer, image, tokens, shots, corpus):
    """Runs the viewer headless in a fresh directory; returns the status and, for each
    screenshot name, its pixel hash, and the hash of standard error."""
    work = tempfile.mkdtemp(prefix="screen-census-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("DOSPC_")}
    env.update(DOSPC_DISPLAY="headless", DOSPC_KEYS=" ".join(tokens + ["Esc"]), TMPDIR=work)
    try:
        process = subprocess.Popen([viewer, image], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            _, err = process.communicate(timeout=RUN_SECONDS)
            status = str(process.returncode)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            _, err = process.communicate()
            status = "timeout"
        err = err.replace(corpus.encode(), b"CORPUS").replace(work.encode(), b"WORK")
        err_hash = hashlib.sha256(err).hexdigest()[:12] if err else "none"
        pixels = {}
        for shot in shots:
            path = os.path.join(work, shot)
            pixels[shot] = pixel_hash(path) if os.path.exists(path) else "noshot"
        return status, pixels, err_hash
    finally:
        shutil.rmtree(work, ignore_errors=True)


def census_of_file(viewer, corpus, image):
    name = os.path.relpath(image, corpus)
    lines = []
    for view, keys in [("start", [])] + [(key, [key]) for key in MODE_KEYS]:
        status, pixels, err = run_viewer(viewer, image, keys + ["shot:s.png"], ["s.png"], corpus)
        lines.append(f"{name}\t{view}\tstatus={status}\tpixels={pixels['s.png']}\tstderr={err}")
    if image.lower().endswith(".gif"):
        tokens = frame_script(gif_frame_delays(image))
        shots = [t[5:] for t in tokens if t.startswith("shot:")][1:]
        if shots:
            status, pixels, err = run_viewer(viewer, image, tokens, shots, corpus)
            for shot in shots:
                lines.append(f"{name}\t{shot[:-4]}\tstatus={status}\tpixels={pixels[shot]}\tstderr={err}")
    return lines


def read_manifest(path):
    entries = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 2 and not line.startswith("#"):
                entries[(fields[0], fields[1])] = "\t".join(fields[2:])
    return entries


def compare(a_path, b_path):
    a = read_manifest(a_path)
    b = read_manifest(b_path)
    differences = 0
    for key in sorted(set(a) | set(b)):
        left, right = a.get(key), b.get(key)
        if left == right:
            continue
        differences += 1
        label = f"{key[0]} {key[1]}"
        if left is None:
            print(f"only in {b_path}: {label}\t{right}")
        elif right is None:
            print(f"only in {a_path}: {label}\t{left}")
        else:
            print(f"differs: {label}\n  {a_path}: {left}\n  {b_path}: {right}")
    print(f"{differences} of {len(set(a) | set(b))} screens differ")
    return 1 if differences else 0


def main(argv):
    if len(argv) == 5 and argv[1] == "one":
        print("\n".join(census_of_file(os.path.abspath(argv[2]), os.path.abspath(argv[3]),
                                       os.path.abspath(argv[4]))), flush=True)
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        return compare(argv[2], argv[3])
    print("usage: screen_census.py one VIEWER CORPUS_DIR FILE | compare A B", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
