#!/usr/bin/env bash
# A folder of 1,000 pictures, JPEG, PNG, GIF, BMP and PCX in turn (1024 x 768 photos, the
# GIF in 256 colours): the time to the first picture of a headless viewer (its whole run
# to the first key wait, ESC there), beside feh on the same folder under Xvfb (from its
# start until its window shows the picture), runs taken in turn, the medians compared.
#   bench/folder_beside_feh.sh BUILD_DIR [REPEATS, default 15]
# Needs feh, Xvfb and the system python3 with Pillow (setup.sh --bench).
set -euo pipefail
build=$1
repeats=${2:-15}
scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
/usr/bin/python3 - "$scratch" <<'PY'
import os, shutil, sys
from PIL import Image, ImageFilter
out = sys.argv[1]
base = Image.radial_gradient("L").resize((1024, 768))
noise = Image.effect_noise((1024, 768), 40).filter(ImageFilter.GaussianBlur(2))
im = Image.merge("RGB", (base.rotate(90, expand=False), noise, base.transpose(Image.Transpose.FLIP_LEFT_RIGHT)))
one = os.path.join(out, "one")
os.makedirs(one)
im.save(one + "/a.jpg", quality=90)
im.save(one + "/a.png")
im.save(one + "/a.bmp")
im.quantize(256).save(one + "/a.gif")
im.save(one + "/a.pcx")
folder = os.path.join(out, "folder")
os.makedirs(folder)
kinds = ["jpg", "png", "gif", "bmp", "pcx"]
for i in range(1000):
    shutil.copyfile(f"{one}/a.{kinds[i % 5]}", f"{folder}/img{i:04d}.{kinds[i % 5]}")
PY
# A display of its own, at a number other servers on the machine are unlikely to hold
# (their lock files may lie in another /tmp): one whose server stays up.
for _ in 1 2 3 4 5; do
  display=:$((600 + RANDOM % 400))
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  kill -0 "$xvfb_pid" 2>/dev/null && break
  xvfb_pid=
done
[ -n "$xvfb_pid" ] || { echo "no Xvfb display could be started" >&2; exit 1; }
DISPLAY=$display /usr/bin/python3 - "$build/viewer" "$scratch/folder" "$repeats" <<'PY'
import ctypes, os, statistics, subprocess, sys, time
viewer, folder, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3])
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XGetPixel.restype = ctypes.c_ulong
x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x.XDestroyImage = None
display = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(display)
x.XSelectInput(display, root, 1 << 19)   # SubstructureNotifyMask: the maps of top windows
event = (ctypes.c_long * 24)()

def feh():
    """Seconds from feh's start until its window is mapped and shows the picture."""
    x.XSync(display, 1)   # drop what earlier runs left
    start = time.monotonic()
    run = subprocess.Popen(["feh", "--sort", "filename", folder], start_new_session=True)
    shown = None
    while time.monotonic() - start < 10:
        if not x.XPending(display):
            time.sleep(0.0002)
            continue
        x.XNextEvent(display, event)
        if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] != 19:   # MapNotify
            continue
        # The window sits at the top left, over a black root: a pixel of the picture
        # that is not black.
        while time.monotonic() - start < 10:
            image = x.XGetImage(display, root, 300, 300, 1, 1, 0xFFFFFFFF, 2)
            if image and x.XGetPixel(image, 0, 0) != 0:
                shown = time.monotonic() - start
                break
        break
    run.terminate()
    try:
        run.wait(2)
    except subprocess.TimeoutExpired:   # feh sometimes lets SIGTERM wait: its group goes
        os.killpg(run.pid, 9)
        run.wait()
    if shown is None:
        sys.exit("feh showed no picture")
    return shown

def viewer_run():
    # Headless, with no display to reach.
    env = {k: v for k, v in os.environ.items() if not k.startswith("DOSPC_") and k != "DISPLAY"}
    env.update(DOSPC_DISPLAY="headless", DOSPC_KEYS="Esc")
    start = time.monotonic()
    # A session of its own, as feh's: a signal either sends its group reaches no one else.
    done = subprocess.run([viewer, folder], env=env, stdout=subprocess.DEVNULL, start_new_session=True)
    took = time.monotonic() - start
    if done.returncode != 1:
        sys.exit("the viewer ended with %d" % done.returncode)
    return took

ours, theirs = [], []
for _ in range(repeats):
    ours.append(viewer_run())
    theirs.append(feh())
a, b = statistics.median(ours), statistics.median(theirs)
print("viewer, first picture (whole run)  %.1f ms  (min %.1f, max %.1f)" % (1000 * a, 1000 * min(ours), 1000 * max(ours)))
print("feh under Xvfb, first picture      %.1f ms  (min %.1f, max %.1f)" % (1000 * b, 1000 * min(theirs), 1000 * max(theirs)))
print("viewer / feh                       %.2f" % (a / b))
PY
