#!/usr/bin/env python3
"""Makes the hostile and the legitimate pictures of the newer kinds (deep PNG and TIFF, HEIC and AVIF
grids, a PNG whose data goes on after its rows, an animated WebP on a large canvas) and composes each
with pellavo_compose to 1920x1080 under /usr/bin/time, printing the time, the peak memory and the
last line the program wrote to standard error.

    bench/hostile_formats.py BUILD_DIR [FOLDER]

FOLDER keeps the pictures between runs (default: a temporary folder).
"""

import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", version << 24 | flags) + payload)


def children(data):
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + size]
        at += size


def single_picture(path):
    """The codec configuration, the size and the coded bytes of a one-picture HEIF file."""
    data = Path(path).read_bytes()
    meta = next(p for k, p in children(data) if k == b"meta")[4:]
    boxes = dict(children(meta))
    ipco = next(p for k, p in children(boxes[b"iprp"]) if k == b"ipco")
    props = list(children(ipco))
    config = next((k, p) for k, p in props if k in (b"hvcC", b"av1C"))
    ispe = next(p for k, p in props if k == b"ispe")
    width, height = struct.unpack(">II", ispe[4:12])
    iloc = boxes[b"iloc"]
    version = iloc[0]
    sizes = iloc[4], iloc[5]
    offset_size, length_size, base_size = sizes[0] >> 4, sizes[0] & 15, sizes[1] >> 4
    index_size = sizes[1] & 15 if version in (1, 2) else 0
    at = 6
    count = struct.unpack(">H", iloc[at:at + 2])[0] if version < 2 else struct.unpack(">I", iloc[at:at + 4])[0]
    at += 2 if version < 2 else 4

    def number(size):
        nonlocal at
        value = int.from_bytes(iloc[at:at + size], "big") if size else 0
        at += size
        return value

    extents = []
    for _ in range(count):
        number(2 if version < 2 else 4)
        if version in (1, 2):
            number(2)
        number(2)
        base = number(base_size)
        for _ in range(number(2)):
            number(index_size)
            extents.append((base + number(offset_size), number(length_size)))
    coded = b"".join(data[o:o + n] for o, n in extents)
    return config, (width, height), coded


def grid_file(tile_path, columns, rows, out_size=None):
    """A HEIF grid of columns x rows tiles that all point at the same coded tile."""
    (config_kind, config), (tw, th), coded = single_picture(tile_path)
    width, height = out_size or (tw * columns, th * rows)
    tiles = columns * rows
    codec = b"hvc1" if config_kind == b"hvcC" else b"av01"
    grid_id = 1
    ids = list(range(2, tiles + 2))
    large = tiles + 1 > 0xFFFF
    id_fmt = ">I" if large else ">H"
    infe_version = 3 if large else 2
    infe = [full_box(b"infe", infe_version, 0, struct.pack(id_fmt, grid_id) + struct.pack(">H4s", 0, b"grid") + b"\0")]
    infe += [full_box(b"infe", infe_version, 1, struct.pack(id_fmt, i) + struct.pack(">H4s", 0, codec) + b"\0")
             for i in ids]
    iinf = full_box(b"iinf", 1 if large else 0, 0,
                    (struct.pack(">I", len(infe)) if large else struct.pack(">H", len(infe))) + b"".join(infe))
    refs = struct.pack(id_fmt, grid_id) + struct.pack(">H", tiles) + b"".join(struct.pack(id_fmt, i) for i in ids)
    iref = full_box(b"iref", 1 if large else 0, 0, box(b"dimg", refs))
    ipco = box(b"ipco", full_box(b"ispe", 0, 0, struct.pack(">II", width, height))
               + full_box(b"ispe", 0, 0, struct.pack(">II", tw, th)) + box(config_kind, config))
    ipma_entries = struct.pack(id_fmt, grid_id) + bytes([1, 1])
    ipma_entries += b"".join(struct.pack(id_fmt, i) + bytes([2, 0x82, 3]) for i in ids)
    ipma = full_box(b"ipma", 1 if large else 0, 0, struct.pack(">I", tiles + 1) + ipma_entries)
    iprp = box(b"iprp", ipco + ipma)
    big = width > 0xFFFF or height > 0xFFFF
    grid_data = bytes([0, 1 if big else 0, rows - 1, columns - 1]) + struct.pack(">II" if big else ">HH", width, height)
    idat = box(b"idat", grid_data)
    hdlr = full_box(b"hdlr", 0, 0, b"\0" * 4 + b"pict" + b"\0" * 12 + b"\0")
    pitm = full_box(b"pitm", 1 if large else 0, 0, struct.pack(id_fmt, grid_id))
    brand = b"heic" if codec == b"hvc1" else b"avif"
    ftyp = box(b"ftyp", brand + b"\0\0\0\0" + b"mif1" + brand)

    def iloc_box(mdat_offset):
        # offset 4 bytes, length 4 bytes, no base offset; version 1 for the construction method.
        entry_id = ">I" if large else ">H"
        entries = struct.pack(entry_id, grid_id) + struct.pack(">HHH", 1, 0, 1) + struct.pack(">II", 0, len(grid_data))
        for i in ids:
            entries += struct.pack(entry_id, i) + struct.pack(">HHH", 0, 0, 1) + struct.pack(">II", mdat_offset, len(coded))
        count = struct.pack(">I", len(ids) + 1) if large else struct.pack(">H", len(ids) + 1)
        return full_box(b"iloc", 2 if large else 1, 0, bytes([0x44, 0x00]) + count + entries)

    def meta_box(mdat_offset):
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc_box(mdat_offset) + iinf + iref + iprp + idat)

    head = ftyp + meta_box(0)
    offset = len(head) + 8
    head = ftyp + meta_box(offset)
    assert len(head) + 8 == offset
    return head + box(b"mdat", coded)


def png_chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))


def png_inflating_after_rows(side, extra_mib):
    """A side x side RGB PNG whose one data stream goes on, after the rows, with extra_mib MiB of zeros."""
    raw = b"".join(b"\0" + bytes(v for x in range(side) for v in (x * 4 % 256, y * 4 % 256, 128))
                   for y in range(side))
    head = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = head.compress(raw) + head.flush(zlib.Z_FULL_FLUSH)
    piece = zlib.compressobj(9, zlib.DEFLATED, -15)
    mib = piece.compress(b"\0" * (1 << 20)) + piece.flush(zlib.Z_FULL_FLUSH)
    stream += mib * extra_mib + b"\x03\x00"
    # Zeros leave the checksum's first sum alone and add it to the second once for each of them.
    adler = zlib.adler32(raw)
    low, high = adler & 0xFFFF, adler >> 16
    high = (high + low * (extra_mib << 20)) % 65521
    adler = high << 16 | low
    data = b"\x78\xda" + stream + struct.pack(">I", adler)
    ihdr = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", data) + png_chunk(b"IEND", b"")


def run(argv, **kw):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make(folder):
    f = Path(folder)
    made = []

    def target(name):
        made.append(f / name)
        return f / name

    def once(name, maker):
        path = target(name)
        if not path.exists():
            maker(path)

    once("deep-1024.png", lambda p: run(["convert", "-size", "1024x1024", "gradient:red-blue", "-depth", "16",
                                         f"PNG48:{p}"]))
    once("deep-1024.tiff", lambda p: run(["convert", "-size", "1024x1024", "gradient:red-blue", "-depth", "16", str(p)]))
    for w, h in ((4096, 3072), (2048, 1000), (1024, 1024)):
        def avif_grid(p, w=w, h=h):
            source = f / f"plasma-{w}x{h}.png"
            run(["convert", "-size", f"{w}x{h}", "gradient:orange-navy", str(source)])
            run(["avifenc", "-s", "10", "--grid", "2x2" if h % 2 == 0 else "2x1", str(source), str(p)])
        once(f"grid-{w}x{h}.avif", avif_grid)

    def tile(kind):
        source = f / "tile-64.png"
        if not source.exists():
            run(["convert", "-size", "64x64", "gradient:orange-navy", str(source)])
        path = f / f"tile-64.{kind}"
        if not path.exists():
            if kind == "heic":
                run(["heif-enc", "-q", "50", str(source), "-o", str(path)])
            else:
                run(["avifenc", "-s", "10", str(source), str(path)])
        return path

    for kind in ("heic", "avif"):
        for columns, rows in ((64, 48), (16, 16)):
            once(f"tiles-{columns}x{rows}-of-64.{kind}",
                 lambda p, kind=kind, c=columns, r=rows: p.write_bytes(grid_file(tile(kind), c, r)))
        for n in (32, 33, 71, 141):
            once(f"grid-{n}x{n}-tiles.{kind}", lambda p, kind=kind, n=n: p.write_bytes(grid_file(tile(kind), n, n)))
    once("png-4gib-after-rows.png", lambda p: p.write_bytes(png_inflating_after_rows(64, 4096)))

    def moving_webp(p, side=6000):
        one = f / f"solid-{side}-a.png"
        two = f / f"solid-{side}-b.png"
        run(["convert", "-size", f"{side}x{side}", "xc:#c04020", str(one)])
        run(["convert", "-size", f"{side}x{side}", "xc:#2040c0", str(two)])
        run(["img2webp", "-lossless", str(one), str(two), "-o", str(p)])
    once("moving-6000x6000.webp", moving_webp)
    return made


def main():
    build = Path(sys.argv[1])
    compose = build / "bench" / "pellavo_compose" if build.is_dir() else build
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(sys.argv[2]) if len(sys.argv) > 2 else Path(scratch)
        folder.mkdir(parents=True, exist_ok=True)
        pictures = make(folder)
        print("| Input | size | s | peak MiB | stderr |")
        print("|---|---|---|---|---|")
        for picture in pictures:
            out = Path(scratch) / "out.bmp"
            r = subprocess.run(["/usr/bin/time", "-f", "TIME %e %M", str(compose), str(picture), "1920", "1080",
                                "#336699", str(out)], capture_output=True, text=True)
            lines = r.stderr.strip().splitlines()
            timing = next(l for l in reversed(lines) if l.startswith("TIME ")).split()
            # The program names the cause in the line that begins "cannot load"; Qt may add one of its own.
            said = [l for l in lines if l.startswith("cannot load")]
            last = said[-1].split(": ", 1)[-1] if said else ("composed" if r.returncode == 0 else f"exit {r.returncode}")
            size = picture.stat().st_size
            print(f"| {picture.name} | {size / 1e6:.2f} MB | {float(timing[1]):.2f} | {int(timing[2]) // 1024} | "
                  f"{last} |")


if __name__ == "__main__":
    main()
