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

BENCH = Path(__file__).resolve().parent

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


def run_once(argv, env=None, errors=None):
    """Runs one process; returns (seconds, peak resident kilobytes). With `errors` (a list), what the
    process wrote on standard error is appended to it."""
    seconds, kb, _ = run_measured(argv, env, errors)
    return seconds, kb


def run_measured(argv, env=None, errors=None):
    """As run_once, and the CPU seconds (user and system) the process spent, on all its threads."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=err, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0 or errors is not None:
            err.seek(0)
            text = err.read().decode(errors="replace")
            if proc.returncode != 0:
                raise RuntimeError(f"{argv[0]} failed ({proc.returncode}): {text}")
            errors.append(text)
    return seconds, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def run_steps(steps, env=None):
    """A job of several processes in a row: their times add up, memory is the largest."""
    total, peak, _ = run_steps_measured(steps, env)
    return total, peak


def run_steps_measured(steps, env=None):
    """As run_steps, and the CPU seconds of all its processes."""
    total, peak, cpu = 0.0, 0, 0.0
    for argv in steps:
        seconds, kb, used = run_measured(argv, env)
        total += seconds
        peak = max(peak, kb)
        cpu += used
    return total, peak, cpu


def picture_size(path):
    """The picture's size upright: a photo stored on its side with an EXIF tag that turns it is shown turned."""
    out = subprocess.run(["identify", "-format", "%w %h %[orientation]", f"{path}[0]"], check=True,
                         capture_output=True, text=True)
    w, h, orientation = out.stdout.split()
    if orientation in ("LeftTop", "RightTop", "RightBottom", "LeftBottom"):
        return int(h), int(w)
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
            argv = [CONVERT, "-size", f"{xx}x{yy}", f"xc:{FILL}", "(", f"{picture}[0]", "-auto-orient", "-alpha", "off",
                    "-filter", "Lanczos", "-resize", f"{cw}x{ch}!", ")", "-geometry", f"+{left}+{top}",
                    "-composite", "-depth", "8", f"PNG24:{partial}"]
        else:
            argv = [CONVERT, f"{picture}[0]", "-auto-orient", "-alpha", "off", "-background", FILL,
                    "-virtual-pixel", "background",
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


# What each program is given beyond the job itself, said in the table's header. Every peer gets the
# options that make it fastest without changing the job: a hint of the size wanted, so that it lets
# libjpeg decode at a reduced scale, and a Lanczos filter (each one's default for shrinking photos
# already, named so that a newer default cannot change the comparison unseen).
OPTIONS = {
    "Pellavo": "none (`pellavo_compose --times`: GetFile, then the canvas written as the BMP; `--times` adds "
               "its own account of the steps)",
    "ImageMagick": "`-define jpeg:size=WxH` (decode-size hint), `-auto-orient`, `-filter Lanczos`",
    "GraphicsMagick": "`-size WxH` (decode-size hint), `-auto-orient`, `-filter Lanczos`",
    "libvips": "`vips thumbnail` (shrink-on-load, then its default lanczos3 kernel), then `vips gravity`",
}


def jobs(picture, xx, yy, out, work, compose):
    geometry = f"{xx}x{yy}"
    thumb = work / "vips-thumb.v"
    fill = " ".join(str(c) for c in FILL_RGB)
    return {
        # --times costs two clock reads a step and a few lines on standard error at the end.
        "Pellavo": [[str(compose), "--times", str(picture), str(xx), str(yy), FILL, str(out)]],
        "ImageMagick": [[CONVERT, "-define", f"jpeg:size={geometry}", str(picture), "-auto-orient", "-filter", "Lanczos",
                         "-resize", geometry, "-background", FILL, "-gravity", "center", "-extent", geometry,
                         f"BMP3:{out}"]],
        "GraphicsMagick": [["gm", "convert", "-size", geometry, str(picture), "-auto-orient", "-filter", "Lanczos", "-resize",
                            geometry, "-background", FILL, "-gravity", "center", "-extent", geometry,
                            f"BMP3:{out}"]],
        "libvips": [["vips", "thumbnail", str(picture), str(thumb), str(xx), "--height", str(yy)],
                    ["vips", "gravity", str(thumb), str(out), "centre", str(xx), str(yy),
                     "--extend", "background", "--background", fill]],
    }


def pellavo_steps(text):
    """Pellavo's own account of one run (`--times`): milliseconds by step, measured inside the process."""
    steps = {}
    for line in text.splitlines():
        ms, _, step = line.partition("\t")
        try:
            steps[step] = float(ms)
        except ValueError:
            pass
    return steps


# The steps of Pellavo's --times shown in the table of where its time goes, in this order.
STEP_COLUMNS = [
    ("Qt application", "Qt app"),
    ("main window", "window"),
    ("load the picture", "load"),
    ("decode (on the decoding thread)", "of it: decoding"),
    ("scale the bands left after decoding", "of it: last bands"),
    ("canvas: size and fill", "canvas"),
    ("picture at the drawn size", "scale (not streamed)"),
    ("canvas: paint the picture", "paint"),
    ("thumbnail", "thumbnail"),
    ("write the bitmap", "write"),
    ("main, in all", "main in all"),
]


def git_commit():
    try:
        out = subprocess.run(["git", "-C", str(BENCH), "rev-parse", "--short", "HEAD"], capture_output=True,
                             text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", str(BENCH), "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True).stdout.strip()
        return out + (" (with changes not committed)" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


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
    parser.add_argument("--work", type=Path, help="folder for the outputs (default: a temporary folder)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="", help="only pictures whose name holds this text")
    parser.add_argument("--markdown", type=Path, help="also write the table to this file")
    args = parser.parse_args()

    # Read now: the programs measured are those built from the tree as it is at the start.
    commit = git_commit()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    refs = args.pictures.parent / "references"
    refs.mkdir(exist_ok=True)
    # A turned photo comes after the upright one it is held to.
    pictures = sorted((p for p in args.pictures.iterdir()
                       if p.suffix in (".jpg", ".gif", ".bmp") and not p.name.startswith(".") and args.only in p.name),
                      key=lambda p: ("exif" in p.name, p.name))

    with tempfile.TemporaryDirectory(prefix="pellavo-bench-", dir=args.work) as tmp:
        work = Path(tmp)
        runtime = work / "runtime"
        runtime.mkdir(mode=0o700)
        env["XDG_RUNTIME_DIR"] = str(runtime)
        base = [run_once([str(args.compose), "--base"], env) for _ in range(args.runs)]
        base_s = statistics.median(t for t, _ in base)
        base_kb = max(kb for _, kb in base)

        rows, checks, step_rows = [], [], []
        # The plain held-out photo's result, which its turned copy is held to.
        uprights = {}
        total_rows = len(pictures) * len(TARGETS)
        for picture in pictures:
            w, h = picture_size(picture)
            is_jpeg = picture.suffix == ".jpg"
            for xx, yy in TARGETS:
                began = time.perf_counter()
                print(f"[{len(step_rows) + 1}/{total_rows}] {picture.name} → {xx}×{yy}: references, "
                      f"then {args.runs} runs of each program, taking turns", file=sys.stderr, flush=True)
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
                cpus = {name: [] for name in programs}
                peaks = {name: 0 for name in programs}
                accounts = []
                failed = set()
                for _ in range(args.runs):
                    for name, steps in programs.items():
                        if name in failed:
                            continue
                        if name == "Pellavo":
                            errors = []
                            seconds, kb, cpu = run_measured(steps[0], env, errors)
                            accounts.append((seconds, pellavo_steps(errors[0])))
                        else:
                            # A peer that refuses the picture (ImageMagick's resource policy refuses
                            # some large ones) is left out of the row, not the run.
                            try:
                                seconds, kb, cpu = run_steps_measured(steps, env)
                            except RuntimeError as error:
                                print(f"{name} failed: {str(error)[:200]}", file=sys.stderr)
                                failed.add(name)
                                continue
                        times[name].append(seconds)
                        cpus[name].append(cpu)
                        peaks[name] = max(peaks[name], kb)
                results = {}
                for name, steps in programs.items():
                    if name in failed:
                        continue
                    quality = {"psnr": None, "ewa": None}
                    if not name.startswith("floor"):
                        # Each program writes its result once more, so that its own output is judged.
                        run_steps(steps, env)
                        quality = {"psnr": psnr(work / "out.bmp", ref), "ewa": psnr(work / "out.bmp", ewa)}
                    results[name] = {"s": statistics.median(times[name]), "cpu": statistics.median(cpus[name]),
                                     "kb": peaks[name], **quality}
                floor = next((r["s"] for n, r in results.items() if n.startswith("floor")), None)
                best_peer = min(results[p]["s"] for p in PEERS if p in results)
                for name, r in results.items():
                    rows.append([picture.name, f"{w}×{h}", f"{xx}×{yy}", name, f"{r['s']:.3f}", f"{r['cpu']:.3f}",
                                 f"{r['kb'] / 1024:.0f}",
                                 f"{r['s'] / floor:.2f}" if floor else "–", f"{r['s'] / best_peer:.2f}",
                                 decibels(r["psnr"]), decibels(r["ewa"])])

                mine = results["Pellavo"]
                # Where Pellavo's time goes: the median of its own account over the timed runs, and of the
                # time outside main in each run (loading the program and its libraries, ending it).
                steps = {key: statistics.median(a.get(key, 0.0) for _, a in accounts) for key, _ in STEP_COLUMNS}
                outside = statistics.median(s * 1000 - a.get("main, in all", 0.0) for s, a in accounts)
                step_rows.append([picture.name, f"{xx}×{yy}", f"{mine['s'] * 1000:.0f}",
                                  *[f"{steps[key]:.1f}" if steps[key] else "–" for key, _ in STEP_COLUMNS],
                                  f"{outside:.0f}"])

                budget_kb = 1.3 * (w * h * 4 + xx * yy * 4) / 1024
                checks.append((f"{picture.name} → {xx}×{yy}: memory above base {(mine['kb'] - base_kb) / 1024:.0f} MiB "
                               f"≤ {budget_kb / 1024:.0f} MiB", mine["kb"] - base_kb <= budget_kb))
                gm = results["GraphicsMagick"]["s"] if "GraphicsMagick" in results else math.inf
                if is_jpeg and picture.name.startswith("camera-20mp"):
                    # The held-out camera photos: at most the floor (a progressive one 1.2 × it), at
                    # least twice as fast as GraphicsMagick, and 50 dB, at both targets.
                    allowed = 1.2 if "progressive" in picture.name else 1.0
                    checks.append((f"{picture.name} → {xx}×{yy}: {mine['s'] / floor:.2f}× floor ≤ {allowed}",
                                   mine["s"] <= allowed * floor))
                    checks.append((f"{picture.name} → {xx}×{yy}: {gm / mine['s']:.2f}× faster than GraphicsMagick ≥ 2",
                                   gm >= 2 * mine["s"]))
                    checks.append((f"{picture.name} → {xx}×{yy}: PSNR {mine['psnr']:.1f} dB ≥ 50", mine["psnr"] >= 50))
                    if "exif" in picture.name:
                        upright = uprights.get((xx, yy))
                        if upright:
                            checks.append((f"{picture.name} → {xx}×{yy}: {mine['s'] / upright['s']:.2f}× the upright "
                                           f"photo's time, {(mine['kb'] - upright['kb']) / 1024:+.0f} MiB ≤ 1.05×, "
                                           f"+4 MiB", mine["s"] <= 1.05 * upright["s"]
                                           and mine["kb"] <= upright["kb"] + 4096))
                    elif "progressive" not in picture.name and "restart" not in picture.name:
                        uprights[(xx, yy)] = mine
                elif is_jpeg and (xx, yy) == (1920, 1080):
                    checks.append((f"{picture.name} → {xx}×{yy}: {mine['s'] / floor:.2f}× floor ≤ 1.2",
                                   mine["s"] <= 1.2 * floor))
                    checks.append((f"{picture.name} → {xx}×{yy}: {gm / mine['s']:.2f}× faster than GraphicsMagick ≥ 1.5",
                                   gm >= 1.5 * mine["s"]))
                    checks.append((f"{picture.name} → {xx}×{yy}: PSNR {mine['psnr']:.1f} dB ≥ 50", mine["psnr"] >= 50))
                elif is_jpeg and "18mp" in picture.name:
                    checks.append((f"{picture.name} → {xx}×{yy}: {mine['s'] / floor:.2f}× floor ≤ 1.2",
                                   mine["s"] <= 1.2 * floor))
                    checks.append((f"{picture.name} → {xx}×{yy}: {gm / mine['s']:.2f}× faster than GraphicsMagick ≥ 1.5",
                                   gm >= 1.5 * mine["s"]))
                    checks.append((f"{picture.name} → {xx}×{yy}: PSNR {mine['psnr']:.1f} dB ≥ 45", mine["psnr"] >= 45))
                if not is_jpeg:
                    checks.append((f"{picture.name} → {xx}×{yy}: {best_peer / mine['s']:.2f}× the best peer's speed > 1",
                                   mine["s"] < best_peer))
                print(f"[{len(step_rows)}/{total_rows}] done in {time.perf_counter() - began:.0f} s: Pellavo "
                      f"{mine['s']:.3f} s, GraphicsMagick {gm:.3f} s" + (f", floor {floor:.3f} s" if floor else ""),
                      file=sys.stderr, flush=True)

    cpu, tools = machine()
    header = ["picture", "size", "target", "program", "median s", "CPU s", "peak MiB", "× floor", "× best peer",
              "PSNR dB (resize)", "PSNR dB (EWA, exact rect)"]
    step_header = ["picture", "target", "whole process ms", *[label for _, label in STEP_COLUMNS],
                   "outside main (loading, exit)"]
    lines = [f"Machine: {cpu}", *[f"- {t}" for t in tools], f"Commit: {commit}",
             f"Runs per row: {args.runs} (median time, largest peak resident memory), the programs taking turns. "
             f"Pellavo's base (start-up, no picture): {base_s:.3f} s, {base_kb / 1024:.0f} MiB.", "",
             "Options each program gets:", *[f"- {name}: {text}" for name, text in OPTIONS.items()],
             "- floor: `djpeg -scale M/8` at the smallest scale that covers the drawn size, plus `dd` writing "
             "a file of the bitmap's size", "",
             "| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    lines += ["", "Where Pellavo's time goes, in milliseconds, by its own account (`pellavo_compose --times`, "
              "medians over the timed runs; \"of it\" is part of \"load\"; decoding and the bands overlap):", "",
              "| " + " | ".join(step_header) + " |", "|" + "|".join("---" for _ in step_header) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in step_rows]
    lines += ["", "Goals:"]
    lines += [f"- {'PASS' if ok else 'FAIL'}: {text}" for text, ok in checks]
    text = "\n".join(lines)
    print(text)
    if args.markdown:
        args.markdown.write_text(text + "\n")


if __name__ == "__main__":
    main()
