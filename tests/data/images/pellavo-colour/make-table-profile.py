#!/usr/bin/env python3
"""Writes a table-based ICC profile (version 2, an lut16 A2B0 of 17 points a side, RGB to Lab) that
shows each stored colour with its red and blue swapped; `remake` embeds it in a PNG and a JPEG XL.
The tables are computed here from sRGB's definition, so the profile is Pellavo's own."""

import struct, sys

def srgb_to_lab(r, g, b):
    def lin(c):
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = lin(r), lin(g), lin(b)
    # sRGB to XYZ (D65), then Bradford to D50.
    x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b
    X = 1.0478112 * x + 0.0228866 * y - 0.0501270 * z
    Y = 0.0295424 * x + 0.9904844 * y - 0.0170491 * z
    Z = -0.0092345 * x + 0.0150436 * y + 0.7521316 * z
    wx, wy, wz = 0.9642, 1.0, 0.8249
    def f(t):
        return t ** (1 / 3) if t > (6 / 29) ** 3 else t / (3 * (6 / 29) ** 2) + 4 / 29
    fx, fy, fz = f(X / wx), f(Y / wy), f(Z / wz)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)

def s15(v):
    return struct.pack(">i", round(v * 65536))

def tag_xyz(x, y, z):
    return b"XYZ " + b"\0" * 4 + s15(x) + s15(y) + s15(z)

def tag_desc(text):
    t = text.encode() + b"\0"
    return b"desc" + b"\0" * 4 + struct.pack(">I", len(t)) + t + b"\0" * 4 + b"\0" * 4 + b"\0" * 2 + b"\0" + b"\0" * 67

def tag_lut(points, colour):
    body = b"mft2" + b"\0" * 4 + bytes([3, 3, points, 0])
    for row in ((1, 0, 0), (0, 1, 0), (0, 0, 1)):
        body += b"".join(s15(v) for v in row)
    body += struct.pack(">HH", 2, 2)
    body += struct.pack(">6H", 0, 65535, 0, 65535, 0, 65535)
    grid = []
    for i in range(points):
        for j in range(points):
            for k in range(points):
                L, a, b = srgb_to_lab(*colour(i / (points - 1), j / (points - 1), k / (points - 1)))
                # The lut16 Lab encoding: L 0..100 as 0..0xFF00, a and b -128..127.996 as 0..0xFFFF.
                grid += [max(0, min(65535, round(L * 0xFF00 / 100))),
                         max(0, min(65535, round((a + 128) * 256))), max(0, min(65535, round((b + 128) * 256)))]
    body += struct.pack(f">{len(grid)}H", *grid)
    body += struct.pack(">6H", 0, 65535, 0, 65535, 0, 65535)
    return body

def profile(colour, points=17):
    tags = [(b"desc", tag_desc("Pellavo test: red and blue swapped, table")), (b"wtpt", tag_xyz(0.9642, 1.0, 0.8249)),
            (b"cprt", b"text" + b"\0" * 4 + b"CC0\0"), (b"A2B0", tag_lut(points, colour))]
    offset = 128 + 4 + 12 * len(tags)
    table, data = b"", b""
    for sig, body in tags:
        while (offset + len(data)) % 4:
            data += b"\0"
        table += sig + struct.pack(">II", offset + len(data), len(body))
        data += body
    size = offset + len(data)
    header = struct.pack(">I", size) + b"lcms" + bytes([2, 0x10, 0, 0]) + b"scnr" + b"RGB " + b"Lab "
    header += struct.pack(">6H", 2027, 1, 1, 0, 0, 0) + b"acsp" + b"APPL" + b"\0" * 4 + b"\0" * 4 + b"\0" * 4
    header += b"\0" * 8 + b"\0" * 4 + s15(0.9642) + s15(1.0) + s15(0.8249) + b"\0" * 4
    header += b"\0" * (128 - len(header))
    return header + struct.pack(">I", len(tags)) + table + data

open(sys.argv[1], "wb").write(profile(lambda r, g, b: (b, g, r)))
