#!/usr/bin/env python3
"""Composes the 18-megapixel photo in each newer kind (PNG, WebP, TIFF, HEIC, AVIF, JPEG XL) with
Pellavo and with the peers that read that kind, and prints a table like compare.py's.

Run through bench/run, which makes the pictures (bench/setup-formats) and builds the programs first.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

from compare import CONVERT, FILL, PEERS, decibels, destination, jobs, machine, psnr, run_once, run_steps, snapped

TARGETS = [(1920, 1080), (3840, 2160)]
KINDS = (".png", ".webp", ".tif", ".heic", ".avif", ".jxl")
# This ImageMagick has no JPEG XL reader.
READERS = {".jxl": ["GraphicsMagick", "libvips"]}
THREADS = str(os.cpu_count() or 1)


def reference_decoder(picture, work):
    """Each kind's own decoder, with all the cores where it can use them, writing the decoded picture
    as raw samples: the job Pellavo does before it scales, with nothing of the scaling."""
    out = str(work / "decoded")
    kind = picture.suffix
    if kind == ".jxl":
        return "djxl", [["djxl", str(picture), out + ".ppm", f"--num_threads={THREADS}"]]
    if kind == ".avif":
        return "avifdec", [["avifdec", "--jobs", "all", str(picture), out + ".y4m"]]
    if kind == ".heic":
        return "heif-convert", [["heif-convert", str(picture), out + ".y4m"]]
    if kind == ".webp":
        return "dwebp", [["dwebp", "-mt", str(picture), "-ppm", "-o", out + ".ppm"]]
    return "vips copy", [["vips", "copy", str(picture), out + ".v"]]


def picture_size(path):
    out = subprocess.run(["vipsheader", "-f", "width", str(path)], check=True, capture_output=True, text=True)
    width = int(out.stdout)
    out = subprocess.run(["vipsheader", "-f", "height", str(path)], check=True, capture_output=True, text=True)
    return width, int(out.stdout)


def decoded_png(picture, folder):
    """The picture as PNG, decoded by its format's own tool: what the references are made from, as
    ImageMagick reads no JPEG XL and mislabels HEIF pictures' colours when it composes them."""
    target = folder / f"{picture.name}.png"
    if not target.exists():
        partial = target.with_name(".partial-" + target.name)
        if picture.suffix == ".jxl":
            argv = ["djxl", str(picture), str(partial)]
        elif picture.suffix in (".heic", ".avif"):
            argv = ["heif-convert", str(picture), str(partial)]
        else:
            argv = [CONVERT, str(picture), f"PNG24:{partial}"]
        subprocess.run(argv, check=True, capture_output=True)
        partial.rename(target)
    return target


def reference(picture, xx, yy, folder):
    """ImageMagick's separable Lanczos of the decoded picture into the pixels Pellavo covers."""
    w, h = picture_size(picture)
    left, top, cw, ch = snapped(*destination(w, h, xx, yy))
    target = folder / f"{picture.name}-{xx}x{yy}-resize.png"
    if not target.exists():
        source = decoded_png(picture, folder)
        partial = target.with_name(".partial-" + target.name)
        subprocess.run([CONVERT, "-size", f"{xx}x{yy}", f"xc:{FILL}", "(", f"{source}[0]", "-alpha", "off",
                        "-filter", "Lanczos", "-resize", f"{cw}x{ch}!", ")", "-geometry", f"+{left}+{top}",
                        "-composite", "-depth", "8", f"PNG24:{partial}"], check=True)
        partial.rename(target)
    return target


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--pictures", required=True, type=Path, help="the folder bench/setup-formats printed")
    parser.add_argument("--compose", required=True, type=Path, help="the pellavo_compose program")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="", help="only pictures whose name holds this text")
    args = parser.parse_args()

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    refs = args.pictures / "references"
    refs.mkdir(exist_ok=True)
    pictures = sorted(p for p in args.pictures.iterdir()
                      if p.suffix in KINDS and not p.name.startswith(".") and args.only in p.name)

    with tempfile.TemporaryDirectory(prefix="pellavo-bench-") as tmp:
        work = Path(tmp)
        env["XDG_RUNTIME_DIR"] = str(work)
        base = [run_once([str(args.compose), "--base"], env) for _ in range(args.runs)]
        base_kb = max(kb for _, kb in base)

        rows, checks = [], []
        for picture in pictures:
            w, h = picture_size(picture)
            peers = READERS.get(picture.suffix, PEERS)
            for xx, yy in TARGETS:
                ref = reference(picture, xx, yy, refs)
                every = jobs(picture, xx, yy, work / "out.bmp", work, args.compose)
                programs = {name: every[name] for name in ["Pellavo", *peers]}
                decoder, decoding = reference_decoder(picture, work)
                programs[f"decoder: {decoder}"] = decoding
                times = {name: [] for name in programs}
                peaks = {name: 0 for name in programs}
                for _ in range(args.runs):
                    for name, steps in programs.items():
                        seconds, kb = run_steps(steps, env)
                        times[name].append(seconds)
                        peaks[name] = max(peaks[name], kb)
                results = {}
                for name, steps in programs.items():
                    run_steps(steps, env)
                    quality = None if name.startswith("decoder") else psnr(work / "out.bmp", ref)
                    results[name] = {"s": statistics.median(times[name]), "kb": peaks[name], "psnr": quality}
                best_peer = min(results[p]["s"] for p in peers)
                for name, r in results.items():
                    rows.append([picture.name, f"{w}×{h}", f"{xx}×{yy}", name, f"{r['s']:.3f}", f"{r['kb'] / 1024:.0f}",
                                 f"{r['s'] / best_peer:.2f}", decibels(r["psnr"])])
                mine = results["Pellavo"]
                budget_kb = 1.3 * (w * h * 4 + xx * yy * 4) / 1024
                checks.append((f"{picture.name} → {xx}×{yy}: memory above base {(mine['kb'] - base_kb) / 1024:.0f} MiB "
                               f"≤ {budget_kb / 1024:.0f} MiB", mine["kb"] - base_kb <= budget_kb))
                checks.append((f"{picture.name} → {xx}×{yy}: {best_peer / mine['s']:.2f}× the best peer's speed > 1",
                               mine["s"] < best_peer))
                checks.append((f"{picture.name} → {xx}×{yy}: PSNR {mine['psnr']:.1f} dB ≥ 45", mine["psnr"] >= 45))
                # Against the kind's own decoder, which only decodes: at most its time, and at most its
                # memory and the canvas.
                own = results[f"decoder: {decoder}"]
                canvas_kb = xx * yy * 4 / 1024
                checks.append((f"{picture.name} → {xx}×{yy}: {mine['s'] / own['s']:.2f}× {decoder}'s time ≤ 1.0",
                               mine["s"] <= own["s"]))
                checks.append((f"{picture.name} → {xx}×{yy}: peak {mine['kb'] / 1024:.0f} MiB ≤ {decoder}'s "
                               f"{own['kb'] / 1024:.0f} MiB + the canvas {canvas_kb / 1024:.0f} MiB",
                               mine["kb"] <= own["kb"] + canvas_kb))
                print(f"done: {picture.name} at {xx}×{yy}", file=sys.stderr)

    cpu, tools = machine()
    header = ["picture", "size", "target", "program", "median s", "peak MiB", "× best peer", "PSNR dB (resize)"]
    lines = [f"Machine: {cpu}", *[f"- {t}" for t in tools],
             f"Runs per row: {args.runs} (median time, largest peak resident memory). "
             f"Pellavo's base (start-up, no picture): {base_kb / 1024:.0f} MiB.", "",
             "| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    lines += ["", "Goals:"]
    lines += [f"- {'PASS' if ok else 'FAIL'}: {text}" for text, ok in checks]
    print("\n".join(lines))


if __name__ == "__main__":
    main()
