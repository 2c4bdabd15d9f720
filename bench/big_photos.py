#!/usr/bin/env python3
"""Camera photos of 45 and 100 megapixels, baseline and progressive, composed to 1920×1080 and
3840×2160 by Pellavo and by GraphicsMagick, with Pellavo's peak memory held to its goal:

    peak ≤ 1.3 × (the picture at the scale it is decoded + the canvas) + the program's base

The photos are made from a smaller one at bench time; nothing is committed.

    bench/big_photos.py --compose build-bench/bench/pellavo_compose --source PHOTO.jpg [--runs 3]
"""

import argparse
import math
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

SIZES = {"45mp": (8256, 5504), "100mp": (12288, 8192)}
TARGETS = [(1920, 1080), (3840, 2160)]
FILL = "#204060"


def run_once(argv):
    """Runs a program; returns (seconds, peak resident bytes)."""
    start = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed: {error.strip()}")
    return seconds, usage.ru_maxrss * 1024


def make_photo(source, name, size, progressive, folder):
    """Enlarges the source with GraphicsMagick (ImageMagick's default policy refuses 100 MP) and
    encodes it with libjpeg-turbo's cjpeg, 4:2:0 as cameras store it."""
    path = folder / f"{name}-{'progressive' if progressive else 'baseline'}.jpg"
    if not path.exists():
        width, height = size
        enlarged = subprocess.Popen(["gm", "convert", str(source), "-resize", f"{width}x{height}!", "ppm:-"],
                                    stdout=subprocess.PIPE)
        argv = ["cjpeg", "-quality", "90", "-sample", "2x2"] + (["-progressive"] if progressive else [])
        with open(path, "wb") as out:
            subprocess.run(argv, stdin=enlarged.stdout, stdout=out, check=True)
        enlarged.stdout.close()
        if enlarged.wait() != 0:
            path.unlink()
            sys.exit(f"cannot make {path.name}")
    return path


def decoded_scale(width, height, xx, yy):
    """The picture's size as Pellavo decodes it for a canvas of xx × yy (upright, shrinking)."""
    scale = min(xx / width, yy / height)
    drawn = (round(width * scale), round(height * scale))
    for eighths in (1, 2, 4):
        if width * eighths >= drawn[0] * 2 * 8 and height * eighths >= drawn[1] * 2 * 8:
            return math.ceil(width * eighths / 8), math.ceil(height * eighths / 8)
    return width, height


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compose", required=True, type=Path)
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", type=Path, default=Path.home() / ".cache" / "pellavo-bench" / "big")
    options = parser.parse_args()
    options.work.mkdir(parents=True, exist_ok=True)
    out = options.work / "out.bmp"

    base = max(run_once([str(options.compose), "--base"])[1] for _ in range(options.runs))
    mib = 1 << 20
    print(f"Pellavo's base (start-up, no picture): {base / mib:.0f} MiB. Runs per row: {options.runs} "
          "(median time, largest peak).")
    print()
    print("| picture | size | target | program | median s | peak MiB | decoded scale | goal MiB | "
          "libjpeg's coefficients MiB | goal with them MiB |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    failures = []
    for name, size in SIZES.items():
        for progressive in (False, True):
            photo = make_photo(options.source, name, size, progressive, options.work)
            for xx, yy in TARGETS:
                geometry = f"{xx}x{yy}"
                programs = {
                    "Pellavo": [str(options.compose), str(photo), str(xx), str(yy), FILL, str(out)],
                    "GraphicsMagick": ["gm", "convert", "-size", geometry, str(photo), "-resize", geometry,
                                       "-background", FILL, "-gravity", "center", "-extent", geometry,
                                       f"BMP3:{out}"],
                }
                results = {program: [] for program in programs}
                # The programs take turns run by run, so that the machine's drift touches both alike.
                for _ in range(options.runs):
                    for program, argv in programs.items():
                        results[program].append(run_once(argv))
                dw, dh = decoded_scale(*size, xx, yy)
                goal = 1.3 * (dw * dh * 4 + xx * yy * 4) + base
                # A progressive photo's decoder keeps every coefficient, two bytes each, whatever the
                # scale it decodes at: 4:2:0 has one and a half samples a pixel. No decode of such a
                # file with libjpeg can go below that, so it takes the decoded picture's place.
                coefficients = size[0] * size[1] * 3 if progressive else 0
                floor_goal = 1.3 * (max(dw * dh * 4, coefficients) + xx * yy * 4) + base
                for program, runs in results.items():
                    seconds = statistics.median(r[0] for r in runs)
                    peak = max(r[1] for r in runs)
                    mine = program == "Pellavo"
                    print(f"| {photo.name} | {size[0]}×{size[1]} | {xx}×{yy} | {program} | {seconds:.3f} | "
                          f"{peak / mib:.0f} | {f'{dw}×{dh}' if mine else '–'} | "
                          f"{f'{goal / mib:.0f}' if mine else '–'} | "
                          f"{f'{coefficients / mib:.0f}' if mine and progressive else '–'} | "
                          f"{f'{floor_goal / mib:.0f}' if mine and progressive else '–'} |")
                    if mine and peak > goal:
                        within = "within" if peak <= floor_goal else "over"
                        failures.append(f"{photo.name} → {geometry}: peak {peak / mib:.0f} MiB over the goal "
                                        f"{goal / mib:.0f} MiB; {within} the goal with libjpeg's coefficients "
                                        f"({floor_goal / mib:.0f} MiB)")
    print()
    for failure in failures:
        print(f"- {failure}")
    if not failures:
        print("every row within the memory goal")


if __name__ == "__main__":
    main()
