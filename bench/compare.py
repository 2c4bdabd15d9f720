#!/usr/bin/env python3
"""Composes each test picture with Pellavo and with the tools users would otherwise pick, in one run,
and prints a table of times, peak memory, ratios and picture quality.

Run through bench/run, which prepares the pictures and builds the programs first.
"""

import argparse
import math
import os
import platform
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TARGETS = [(1920, 1080), (3840, 2160)]
FILL = "navy"
FILL_RGB = (0, 0, 128)
PEERS = ["ImageMagick", "GraphicsMagick", "libvips"]
CONVERT = "/usr/bin/convert"  # ImageMagick itself, whatever else is called convert on PATH
COMPARE = "/usr/bin/compare"


def single(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def destination(w, h, xx, yy):
    """Where the picture goes, in pixels with fractions, by the program's own fitting rules."""
    full_w, full_h = xx * 15.0, yy * 15.0
    tw, th = w * 15.0, h * 15.0
    a, b = tw * yy, th * xx
    if a < b:
        width = tw * yy * 15.0 / th
        rect = (single((full_w - width) / 2.0), 0.0, single(full_w - (full_w - width)), single(full_h))
    elif a > b:
        height = th * xx * 15.0 / tw
        rect = (0.0, single((full_h - height) / 2.0), single(full_w), single(full_h - (full_h - height)))
    else:
        rect = (0.0, 0.0, full_w, full_h)
    return tuple(v / 15.0 for v in rect)


def run_once(argv, env=None):
    """Runs one process; returns (seconds, peak resident kilobytes)."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=err, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            err.seek(0)
            raise RuntimeError(f"{argv[0]} failed ({proc.returncode}): {err.read().decode(errors='replace')}")
    return seconds, usage.ru_maxrss


def run_steps(steps, env=None):
    """A job of several processes in a row: their times add up, memory is the largest."""
    total, peak = 0.0, 0
    for argv in steps:
        seconds, kb = run_once(argv, env)
        total += seconds
        peak = max(peak, kb)
    return total, peak


def picture_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", f"{path}[0]"], check=True, capture_output=True, text=True)
    w, h = out.stdout.split()
    return int(w), int(h)


def psnr(output, reference):
    proc = subprocess.run([COMPARE, "-metric", "PSNR", str(output), str(reference), "null:"],
                          capture_output=True, text=True)
    text = proc.stderr.strip()
    if text.startswith("inf"):
        return math.inf
    match = re.match(r"[0-9.]+", text)
    if not match:
        raise RuntimeError(f"compare: {text}")
    return float(match.group(0))


def snapped(x, y, width, height):
    """The whole pixels the program covers for a fractional rectangle: both edges rounded."""
    left, top = math.floor(x + 0.5), math.floor(y + 0.5)
    right, bottom = math.floor(x + width + 0.5), math.floor(y + height + 0.5)
    return left, top, max(1, right - left), max(1, bottom - top)


def references(picture, xx, yy, folder):
    """Two renderings to judge quality by, on the fill colour, made with ImageMagick: its separable
    Lanczos (-resize) into the pixels the picture covers, and its EWA Lanczos (-distort) at the exact
    fractional rectangle."""
    w, h = picture_size(picture)
    x, y, width, height = destination(w, h, xx, yy)
    made = []
    for kind in ("resize", "distort"):
        target = folder / f"{picture.stem}-{picture.suffix[1:]}-{xx}x{yy}-{kind}.png"
        made.append(target)
        if target.exists():
            continue
        partial = target.with_name(".partial-" + target.name)
        if kind == "resize":
            left, top, cw, ch = snapped(x, y, width, height)
            argv = [CONVERT, "-size", f"{xx}x{yy}", f"xc:{FILL}", "(", f"{picture}[0]", "-alpha", "off",
                    "-filter", "Lanczos", "-resize", f"{cw}x{ch}!", ")", "-geometry", f"+{left}+{top}",
                    "-composite", "-depth", "8", f"PNG24:{partial}"]
        else:
            argv = [CONVERT, f"{picture}[0]", "-alpha", "off", "-background", FILL, "-virtual-pixel", "background",
                    "-filter", "Lanczos", "-define", f"distort:viewport={xx}x{yy}+0+0",
                    "-distort", "SRT", f"0,0 {width / w!r},{height / h!r} 0 {x!r},{y!r}",
                    "+repage", "-alpha", "off", "-depth", "8", f"PNG24:{partial}"]
        subprocess.run(argv, check=True)
        partial.rename(target)
    return made


def floor_scale(w, h, width, height):
    """The smallest of libjpeg's M/8 scales whose output still covers the drawn size."""
    need_w, need_h = math.ceil(width - 1e-6), math.ceil(height - 1e-6)
    for m in range(1, 9):
        if math.ceil(w * m / 8) >= need_w and math.ceil(h * m / 8) >= need_h:
            return m
    return 8


def jobs(picture, xx, yy, out, work, compose):
    geometry = f"{xx}x{yy}"
    thumb = work / "vips-thumb.v"
    fill = " ".join(str(c) for c in FILL_RGB)
    return {
        "Pellavo": [[str(compose), str(picture), str(xx), str(yy), FILL, str(out)]],
        "ImageMagick": [[CONVERT, str(picture), "-resize", geometry, "-background", FILL, "-gravity", "center",
                         "-extent", geometry, f"BMP3:{out}"]],
        "GraphicsMagick": [["gm", "convert", "-size", geometry, str(picture), "-resize", geometry,
                            "-background", FILL, "-gravity", "center", "-extent", geometry, f"BMP3:{out}"]],
        "libvips": [["vips", "thumbnail", str(picture), str(thumb), str(xx), "--height", str(yy)],
                    ["vips", "gravity", str(thumb), str(out), "centre", str(xx), str(yy),
                     "--extend", "background", "--background", fill]],
    }


def decibels(value):
    if value is None:
        return "–"
    return "∞" if math.isinf(value) else f"{value:.1f}"


def bmp_bytes(xx, yy):
    return 54 + ((xx * 3 + 3) // 4 * 4) * yy


def machine():
    cpu = platform.processor() or "unknown"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    mem = ""
    try:
        kb = int(Path("/proc/meminfo").read_text().split()[1])
        mem = f", {kb / 1024 / 1024:.0f} GiB RAM"
    except (OSError, ValueError, IndexError):
        pass
    tools = []
    for name, argv in (("ImageMagick", [CONVERT, "-version"]), ("GraphicsMagick", ["gm", "version"]),
                       ("libvips", ["vips", "--version"])):
        try:
            first = subprocess.run(argv, capture_output=True, text=True).stdout.splitlines()[0]
            tools.append(f"{name}: {first.strip()}")
        except (OSError, IndexError):
            tools.append(f"{name}: missing")
    return f"{cpu}, {os.cpu_count()} cores{mem}; {platform.platform()}", tools


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--pictures", required=True, type=Path)
    parser.add_argument("--compose", required=True, type=Path, help="the pellavo_compose program")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="", help="only pictures whose name holds this text")
    parser.add_argument("--markdown", type=Path, help="also write the table to this file")
    args = parser.parse_args()

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    refs = args.pictures.parent / "references"
    refs.mkdir(exist_ok=True)
    pictures = sorted(p for p in args.pictures.iterdir()
                      if p.suffix in (".jpg", ".gif", ".bmp") and not p.name.startswith(".") and args.only in p.name)

    with tempfile.TemporaryDirectory(prefix="pellavo-bench-") as tmp:
        work = Path(tmp)
        env["XDG_RUNTIME_DIR"] = str(work)
        base = [run_once([str(args.compose), "--base"], env) for _ in range(args.runs)]
        base_s = statistics.median(t for t, _ in base)
        base_kb = max(kb for _, kb in base)

        rows, checks = [], []
        for picture in pictures:
            w, h = picture_size(picture)
            is_jpeg = picture.suffix == ".jpg"
            for xx, yy in TARGETS:
                ref, ewa = references(picture, xx, yy, refs)
                x, y, width, height = destination(w, h, xx, yy)
                programs = dict(jobs(picture, xx, yy, work / "out.bmp", work, args.compose))
                if is_jpeg:
                    m = floor_scale(w, h, width, height)
                    programs[f"floor (djpeg {m}/8 + write)"] = [
                        ["djpeg", "-scale", f"{m}/8", "-outfile", "/dev/null", str(picture)],
                        ["dd", "if=/dev/zero", f"of={work / 'floor.bmp'}", f"bs={bmp_bytes(xx, yy)}", "count=1",
                         "status=none"]]
                # The programs take turns, run by run, so that the machine speeding up or slowing down
                # during a row touches all of them alike and the ratios stay fair.
                times = {name: [] for name in programs}
                peaks = {name: 0 for name in programs}
                for _ in range(args.runs):
                    for name, steps in programs.items():
                        seconds, kb = run_steps(steps, env)
                        times[name].append(seconds)
                        peaks[name] = max(peaks[name], kb)
                results = {}
                for name, steps in programs.items():
                    quality = {"psnr": None, "ewa": None}
                    if not name.startswith("floor"):
                        # Each program writes its result once more, so that its own output is judged.
                        run_steps(steps, env)
                        quality = {"psnr": psnr(work / "out.bmp", ref), "ewa": psnr(work / "out.bmp", ewa)}
                    results[name] = {"s": statistics.median(times[name]), "kb": peaks[name], **quality}
                floor = next((r["s"] for n, r in results.items() if n.startswith("floor")), None)
                best_peer = min(results[p]["s"] for p in PEERS)
                for name, r in results.items():
                    rows.append([picture.name, f"{w}×{h}", f"{xx}×{yy}", name, f"{r['s']:.3f}", f"{r['kb'] / 1024:.0f}",
                                 f"{r['s'] / floor:.2f}" if floor else "–", f"{r['s'] / best_peer:.2f}",
                                 decibels(r["psnr"]), decibels(r["ewa"])])

                mine = results["Pellavo"]
                budget_kb = 1.3 * (w * h * 4 + xx * yy * 4) / 1024
                checks.append((f"{picture.name} → {xx}×{yy}: memory above base {(mine['kb'] - base_kb) / 1024:.0f} MiB "
                               f"≤ {budget_kb / 1024:.0f} MiB", mine["kb"] - base_kb <= budget_kb))
                if "18mp" in picture.name and is_jpeg:
                    checks.append((f"{picture.name} → {xx}×{yy}: {mine['s'] / floor:.2f}× floor ≤ 1.2",
                                   mine["s"] <= 1.2 * floor))
                    gm = results["GraphicsMagick"]["s"]
                    checks.append((f"{picture.name} → {xx}×{yy}: {gm / mine['s']:.2f}× faster than GraphicsMagick ≥ 1.5",
                                   gm >= 1.5 * mine["s"]))
                    checks.append((f"{picture.name} → {xx}×{yy}: PSNR {mine['psnr']:.1f} dB ≥ 45", mine["psnr"] >= 45))
                if not is_jpeg:
                    checks.append((f"{picture.name} → {xx}×{yy}: {best_peer / mine['s']:.2f}× the best peer's speed > 1",
                                   mine["s"] < best_peer))
                print(f"done: {picture.name} at {xx}×{yy}", file=sys.stderr)

    cpu, tools = machine()
    header = ["picture", "size", "target", "program", "median s", "peak MiB", "× floor", "× best peer",
              "PSNR dB (resize)", "PSNR dB (EWA, exact rect)"]
    lines = [f"Machine: {cpu}", *[f"- {t}" for t in tools],
             f"Runs per row: {args.runs} (median time, largest peak resident memory). "
             f"Pellavo's base (start-up, no picture): {base_s:.3f} s, {base_kb / 1024:.0f} MiB.", "",
             "| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    lines += ["", "Goals:"]
    lines += [f"- {'PASS' if ok else 'FAIL'}: {text}" for text, ok in checks]
    text = "\n".join(lines)
    print(text)
    if args.markdown:
        args.markdown.write_text(text + "\n")


if __name__ == "__main__":
    main()
