#!/usr/bin/env python3
"""Colour-tagged photos composed by Pellavo, against the same photos made sRGB by a colour-managed tool,
and the cost of the colour stage.

The table: photos tagged the way cameras, raw converters and editors tag them, composed by
pellavo_compose to 1920x1080 and compared over the rectangle the picture covers with ImageMagick's
rendering (Little CMS, `-profile sRGB.icc`, then its Lanczos `-resize`); the gamma-tagged PNG and JPEG
XL against their own pixels (djxl's for the JPEG XL). Each build named by --build is one column.

The times: a 20-megapixel JPEG composed untagged, tagged with sRGB's own profile and tagged with Adobe
RGB (1998), the same coded data in each, by each build (median of --runs whole processes, the
builds taking turns).

    bench/colour.py --pictures DIR --build before=PATH --build after=PATH [--runs 9] [--work DIR]

The pictures are those bench/setup makes; the profiles are Debian's colord-data.
"""

import argparse
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, str(Path(__file__).resolve().parent))
from compare import CONVERT, destination, psnr, run_once, snapped  # noqa: E402

ICC = Path("/usr/share/color/icc/colord")
TARGET = (1920, 1080)


def run(*argv):
    subprocess.run([str(a) for a in argv], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def with_profile(jpeg, profile, out):
    """The JPEG's own coded data with the profile put in APP2 segments after SOI, as cameras write it."""
    data = jpeg.read_bytes()
    icc = profile.read_bytes()
    pieces = [icc[i:i + 65519] for i in range(0, len(icc), 65519)]
    segments = b"".join(b"\xff\xe2" + struct.pack(">H", 2 + 14 + len(p)) + b"ICC_PROFILE\0" + bytes([n + 1, len(pieces)])
                        + p for n, p in enumerate(pieces))
    out.write_bytes(data[:2] + segments + data[2:])
    return out


def with_gamma(png, out):
    """The PNG with a gAMA chunk of 0.45455 right after its header, as ImageMagick writes plain sRGB pictures."""
    data = png.read_bytes()
    body = b"gAMA" + struct.pack(">I", 45455)
    chunk = struct.pack(">I", 4) + body + struct.pack(">I", zlib.crc32(body))
    out.write_bytes(data[:33] + chunk + data[33:])
    return out


def covered(composed, source, out):
    """The rectangle of the composed bitmap that the picture (of the size of `source`) covers."""
    w, h = [int(v) for v in subprocess.run(["identify", "-format", "%w %h", f"{source}[0]"], check=True,
                                           capture_output=True, text=True).stdout.split()]
    left, top, cw, ch = snapped(*destination(w, h, *TARGET))
    run(CONVERT, composed, "-crop", f"{cw}x{ch}+{left}+{top}", "+repage", f"PNG24:{out}")
    return out, (cw, ch)


def reference(source, size, out, to_srgb=True):
    argv = [CONVERT, f"{source}[0]"]
    if to_srgb:
        argv += ["-profile", ICC / "sRGB.icc"]
    run(*argv, "-filter", "Lanczos", "-resize", f"{size[0]}x{size[1]}!", "-depth", "8", f"PNG24:{out}")
    return out


def rows(photo, work):
    """(label, picture, reference source, whether the reference is made sRGB)."""
    made = []
    srgb = work / "photo-srgb.png"
    run(CONVERT, photo, f"PNG24:{srgb}")
    for label, name in (("JPEG, Adobe RGB (1998)", "AdobeRGB1998"), ("JPEG, ProPhoto RGB", "ProPhotoRGB"),
                        ("JPEG, red and green swapped", "SwappedRedAndGreen")):
        tagged = work / f"{name}.jpg"
        run(CONVERT, srgb, "-profile", ICC / "sRGB.icc", "-profile", ICC / f"{name}.icc", "-quality", "95", tagged)
        made.append((label, tagged, tagged, True))
    plain = work / "plain.png"
    # ImageMagick leaves gAMA out with sRGB; its cHRM of sRGB's chromaticities stays.
    run(CONVERT, srgb, "-define", "png:exclude-chunks=sRGB,iCCP", f"PNG24:{plain}")
    gamma = with_gamma(plain, work / "gamma.png")
    made.append(("PNG, gAMA 0.45455 and sRGB chromaticities", gamma, gamma, False))
    jxl = work / "gamma.jxl"
    run("cjxl", gamma, jxl)
    djxl = work / "gamma-djxl.png"
    run("djxl", jxl, djxl)
    made.append(("JPEG XL from that PNG, against djxl", jxl, djxl, False))
    return made


def white_of_16bit_bmp(compose, work):
    bmp = work / "white555.bmp"
    run(CONVERT, "-size", "8x8", "xc:white", "-define", "bmp:subtype=RGB555", f"BMP3:{bmp}")
    out = work / "white.bmp"
    run(compose, bmp, 8, 8, "black", out)
    value = subprocess.run([CONVERT, out, "-format", "%[fx:int(255*p{4,4}.r)]", "info:"], check=True,
                           capture_output=True, text=True).stdout.strip()
    return value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pictures", type=Path, required=True)
    parser.add_argument("--build", action="append", required=True, help="NAME=PATH of a pellavo_compose")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--photo", default="twowings-4mp.jpg")
    parser.add_argument("--big", default="camera-20mp-422.jpg")
    parser.add_argument("--work", type=Path)
    args = parser.parse_args()
    builds = [tuple(b.split("=", 1)) for b in args.build]
    work = args.work or Path(tempfile.mkdtemp(prefix="pellavo-colour-"))
    work.mkdir(parents=True, exist_ok=True)

    goals = []
    print(f"PSNR over the covered rectangle, {TARGET[0]}x{TARGET[1]}, from {args.photo}")
    print("| picture | " + " | ".join(name for name, _ in builds) + " |")
    print("|---|" + "---|" * len(builds))
    for label, picture, source, to_srgb in rows(args.pictures / args.photo, work):
        cells = []
        for name, compose in builds:
            composed = work / f"{name}.bmp"
            run(compose, picture, *TARGET, "black", composed)
            crop, size = covered(composed, source, work / f"{name}-crop.png")
            ref = reference(source, size, work / f"ref-{picture.stem}.png", to_srgb)
            db = psnr(crop, ref)
            cells.append(f"{db:.1f} dB")
        goals.append((db >= 45, f"{label}: {db:.1f} dB >= 45"))
        print(f"| {label} | " + " | ".join(cells) + " |")
    whites = [white_of_16bit_bmp(compose, work) for _, compose in builds]
    goals.append((whites[-1] == "255", f"16-bit BMP white is {whites[-1]}"))
    print("| 16-bit BMP (5-5-5), full white | " + " | ".join(whites) + " |")

    big = args.pictures / args.big
    jobs = [("untagged", big), ("sRGB profile", with_profile(big, ICC / "sRGB.icc", work / "big-srgb.jpg")),
            ("Adobe RGB (1998) profile", with_profile(big, ICC / "AdobeRGB1998.icc", work / "big-adobe.jpg"))]
    times = {(name, job): [] for name, _ in builds for job, _ in jobs}
    # The jobs and the builds take turns, in an order that turns round each run, so that neither a
    # machine warming up nor the page cache favours one.
    for round_ in range(args.runs):
        for job, picture in jobs[round_ % len(jobs):] + jobs[:round_ % len(jobs)]:
            for name, compose in (builds if round_ % 2 == 0 else builds[::-1]):
                seconds, _ = run_once([compose, str(picture), *map(str, TARGET), "black", str(work / "t.bmp")])
                times[(name, job)].append(seconds)
    print()
    print(f"{args.big} to {TARGET[0]}x{TARGET[1]}, median of {args.runs} whole processes")
    print("| picture | " + " | ".join(name for name, _ in builds) + " |")
    print("|---|" + "---|" * len(builds))
    for job, _ in jobs:
        print(f"| {job} | " + " | ".join(f"{statistics.median(times[(name, job)]):.3f} s" for name, _ in builds) + " |")
    last = builds[-1][0]
    plain = statistics.median(times[(last, "untagged")])
    for job in ("sRGB profile", "Adobe RGB (1998) profile"):
        ratio = statistics.median(times[(last, job)]) / plain
        goals.append((ratio <= 1.10, f"{args.big} with {job}: {ratio:.2f} x the untagged time <= 1.10"))
    print()
    print(f"Goals ({last}):")
    for met, text in goals:
        print(f"- {'PASS' if met else 'FAIL'}: {text}")


if __name__ == "__main__":
    main()
