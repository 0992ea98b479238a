#!/usr/bin/python3
"""The viewer's colour choice beside the peers (pngquant, libimagequant, ImageMagick, Pillow) on photos.

Photos are Debian desktop backgrounds (desktop-base, gnome-backgrounds), cut to 320 x 200 (256 colours)
and 640 x 480 (16 colours). Each peer's picture goes through the rounded 6-bit DAC; the viewer's is what
its DAC shows. The figures are the oracle's: PSNR, PSNR after a Gaussian blur of sigma 1, and mean CIEDE2000
after that blur; higher PSNR and lower dE00 are better.
Usage: colour_quality.py BUILD_DIR [PHOTO...]   (bench_colour_choice must be built: -DVIEWER_BENCH=ON)
       With --viewer, the whole viewer's screenshot of each photo as a 24-bit BMP is measured instead.
"""
import glob, os, subprocess, sys, tempfile
import numpy as np
from PIL import Image

sys.path.insert(0, "/work/shared/oracles")
import colour_quality as oracle   # noqa: E402

DEFAULT_PHOTOS = ["/usr/share/backgrounds/gnome/wood-l.webp", "/usr/share/backgrounds/gnome/wood-d.webp",
                  "/usr/share/backgrounds/gnome/adwaita-l.webp", "/usr/share/backgrounds/gnome/licorice-d.webp",
                  "/usr/share/backgrounds/gnome/pixels-l.webp", "/usr/share/backgrounds/gnome/truchet-d.webp",
                  "/usr/share/desktop-base/joy-theme/login/sddm-preview.jpg"]


def cut(src, size, out):
    im = Image.open(src).convert("RGB")
    w, h = im.size
    tw, th = size
    scale = max(tw / w, th / h)
    im = im.resize((max(tw, round(w * scale)), max(th, round(h * scale))), Image.LANCZOS)
    left, top = (im.size[0] - tw) // 2, (im.size[1] - th) // 2
    im.crop((left, top, left + tw, top + th)).save(out)


def main(argv):
    use_viewer = "--viewer" in argv
    argv = [a for a in argv if a != "--viewer"]
    build, photos = argv[0], argv[1:] or [p for p in DEFAULT_PHOTOS if os.path.exists(p)]
    tool = os.path.join(build, "bench_colour_choice")
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for src in photos:
            for size in ((320, 200), (640, 480)):
                name = f"{os.path.splitext(os.path.basename(src))[0]}-{size[0]}x{size[1]}"
                png = os.path.join(tmp, name + ".png")
                cut(src, size, png)
                k = 256 if size == (320, 200) else 16
                orig = np.asarray(Image.open(png).convert("RGB"))
                results = {n: oracle.dac(q) for n, (q, _) in oracle.peers(png, k, tmp).items()}
                if use_viewer:
                    # a folder of its own per picture: the viewer never writes over an old shot
                    shot_dir = os.path.join(tmp, name)
                    os.makedirs(shot_dir)
                    shot, _ = oracle.viewer_shot(os.path.join(build, "viewer"), png, shot_dir)
                    if shot is not None and shot.shape == orig.shape: results["viewer"] = shot
                else:
                    ppm, out = os.path.join(tmp, "in.ppm"), os.path.join(tmp, "out.ppm")
                    Image.open(png).convert("RGB").save(ppm)
                    subprocess.run([tool, "--repeat", "1", ppm, out], check=True, stdout=subprocess.DEVNULL)
                    results["viewer"] = np.asarray(Image.open(out).convert("RGB")).astype(np.float64)
                for cand, q in results.items():
                    rows.append((name, k, cand) + oracle.scores(orig, q))
    by = {}
    for name, k, cand, p, pb, de in rows: by.setdefault((k, cand), []).append((p, pb, de))
    print(f"{'k':>3} {'candidate':26} {'PSNR':>6} {'blurred':>8} {'dE00':>6}   (mean over {len(photos)} photos)")
    for (k, cand), v in sorted(by.items()):
        v = np.array(v)
        print(f"{k:3} {cand:26} {v[:,0].mean():6.2f} {v[:,1].mean():8.2f} {v[:,2].mean():6.3f}")
    for k in (256, 16):
        peers = {c: np.array(v).mean(0) for (kk, c), v in by.items() if kk == k and c != "viewer"}
        if (k, "viewer") not in by: continue
        mine = np.array(by[(k, "viewer")]).mean(0)
        best_b = max(peers.items(), key=lambda kv: kv[1][1])
        best_d = min(peers.items(), key=lambda kv: kv[1][2])
        print(f"k={k}: viewer blurred PSNR {mine[1]:.2f} vs best peer {best_b[0]} {best_b[1][1]:.2f} "
              f"(ratio {mine[1] / best_b[1][1]:.3f}); dE00 {mine[2]:.3f} vs best peer {best_d[0]} {best_d[1][2]:.3f} "
              f"(ratio {mine[2] / best_d[1][2]:.3f})")
    print("\nper photo:")
    for r in rows: print(f"  {r[0]:28} {r[1]:3} {r[2]:26} {r[3]:6.2f} {r[4]:8.2f} {r[5]:6.3f}")
    print("\nper photo, the viewer beside the best peer on each figure:")
    for name in dict.fromkeys(r[0] for r in rows):
        mine = [r for r in rows if r[0] == name and r[2] == "viewer"]
        others = [r for r in rows if r[0] == name and r[2] != "viewer"]
        if not mine or not others: continue
        best_b, best_d = max(others, key=lambda r: r[4]), min(others, key=lambda r: r[5])
        ok = mine[0][4] >= best_b[4] and mine[0][5] <= best_d[5]
        print(f"  {name:28} blurred {mine[0][4]:6.2f} vs {best_b[2]} {best_b[4]:6.2f}; "
              f"dE00 {mine[0][5]:6.3f} vs {best_d[2]} {best_d[5]:6.3f}  {'at least as good' if ok else 'SHORT'}")


if __name__ == "__main__":
    main(sys.argv[1:])
