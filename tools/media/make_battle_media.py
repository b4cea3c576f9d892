#!/usr/bin/env python3
"""Draws the module set of the generated first-person battlefields.

    tools/media/make_battle_media.py [start folder]   (default: data/ of the repository)

Writes into <start folder>/files/maps/battles/random/:
  module.dat                       the set's parameters (52 lines, CR LF)
  detail.bmp                       64 x 64 grey detail texture
  modul-001 .. modul-008:
    -heightmap.bmp                 129 x 129 grey height map (hills and valleys)
    -open, -forrest, -mountains, -desert, -jungle, -snow, -urban, -snowing, -mud
                                   64 x 64 ground textures, one per terrain or weather

Only the standard library is used; the noise is a hash of the position and
the module number, so every run writes the same bytes.
"""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

MODULES = 8
HEIGHTMAP = 129
TEXTURE = 64

# Ground colours per texture suffix: base and variation (RGB).
SUFFIXES = {
    "open": ((96, 140, 64), (30, 30, 20)),
    "forrest": ((46, 92, 40), (20, 30, 16)),
    "mountains": ((120, 112, 100), (40, 40, 40)),
    "desert": ((208, 184, 128), (24, 22, 18)),
    "jungle": ((40, 110, 48), (18, 40, 20)),
    "snow": ((232, 236, 244), (16, 16, 10)),
    "urban": ((128, 124, 116), (30, 28, 26)),
    "snowing": ((214, 222, 232), (26, 26, 20)),
    "mud": ((104, 82, 56), (26, 20, 16)),
}


def hash01(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def smooth_noise(x, y, seed, cell):
    """Value noise with cosine blending over a lattice of `cell` pixels."""
    gx, gy = x / cell, y / cell
    x0, y0 = int(gx), int(gy)
    fx, fy = gx - x0, gy - y0
    sx = (1 - math.cos(fx * math.pi)) / 2
    sy = (1 - math.cos(fy * math.pi)) / 2
    a = hash01(x0, y0, seed)
    b = hash01(x0 + 1, y0, seed)
    c = hash01(x0, y0 + 1, seed)
    d = hash01(x0 + 1, y0 + 1, seed)
    top = a + (b - a) * sx
    bottom = c + (d - c) * sx
    return top + (bottom - top) * sy


def write_bmp(path, width, height, rows):
    """24-bit bottom-up BMP; rows are top-down lists of (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b in row:
            pixels += bytes((b, g, r))
        pixels += b"\x00" * (stride - width * 3)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + info + bytes(pixels))


def heightmap(module):
    rows = []
    for y in range(HEIGHTMAP):
        row = []
        for x in range(HEIGHTMAP):
            v = (0.6 * smooth_noise(x, y, module, 32) + 0.3 * smooth_noise(x, y, module + 50, 12) +
                 0.1 * smooth_noise(x, y, module + 90, 4))
            g = max(0, min(255, int(v * 200)))
            row.append((g, g, g))
        rows.append(row)
    return rows


def texture(module, suffix):
    (br, bg, bb), (vr, vg, vb) = SUFFIXES[suffix]
    seed = module * 31 + list(SUFFIXES).index(suffix)
    rows = []
    for y in range(TEXTURE):
        row = []
        for x in range(TEXTURE):
            n = smooth_noise(x, y, seed, 8) - 0.5
            fine = hash01(x, y, seed + 7) - 0.5
            k = n + 0.3 * fine
            row.append(tuple(max(0, min(255, int(base + var * 2 * k)))
                             for base, var in ((br, vr), (bg, vg), (bb, vb))))
        rows.append(row)
    if suffix == "urban":  # a street across the module
        for y in range(28, 36):
            rows[y] = [(84, 84, 88)] * TEXTURE
    return rows


def detail():
    rows = []
    for y in range(TEXTURE):
        row = []
        for x in range(TEXTURE):
            g = 112 + int(32 * (hash01(x, y, 4242) - 0.5)) + int(24 * (smooth_noise(x, y, 4243, 8) - 0.5))
            row.append((g, g, g))
        rows.append(row)
    return rows


def module_dat():
    values = {
        1: "Valtoria module set of the generated battlefields",
        2: "line 3 on: label line, then its value",
        3: "modules", 4: str(MODULES),
        5: "detail texture (below maps\\)", 6: "battles\\random\\detail.bmp",
        7: "reserved", 8: "-",
        9: "height map size (cells)", 10: str(HEIGHTMAP),
        11: "reserved", 12: "0",
        13: "reserved", 14: "0", 15: "reserved", 16: "0",
        17: "cell scale x", 18: "1.0",
        19: "height factor", 20: "0.1",
        21: "cell scale z", 22: "1.0",
        23: "split (cells per patch)", 24: "16",
        25: "detail tiling", 26: "8",
        27: "x of module 0", 28: "0.0",
        29: "ground y", 30: "0.0",
        31: "z", 32: "0.0",
        33: "reserved", 34: "0", 35: "reserved", 36: "0",
        37: "ambient light (percent)", 38: "50",
        39: "light direction x", 40: "-0.5",
        41: "light direction y", 42: "-1.0",
        43: "light direction z", 44: "0.25",
        45: "light red", 46: "1.0",
        47: "light green", 48: "0.96",
        49: "light blue", 50: "0.9",
        51: "light intensity", 52: "1.0",
    }
    return "".join(values[i] + "\r\n" for i in range(1, 53)).encode("ascii")


def main():
    start = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "data")
    folder = os.path.join(start, "files", "maps", "battles", "random")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "module.dat"), "wb") as f:
        f.write(module_dat())
    write_bmp(os.path.join(folder, "detail.bmp"), TEXTURE, TEXTURE, detail())
    for m in range(1, MODULES + 1):
        stem = os.path.join(folder, "modul-%03d" % m)
        write_bmp(stem + "-heightmap.bmp", HEIGHTMAP, HEIGHTMAP, heightmap(m))
        for suffix in SUFFIXES:
            write_bmp(stem + "-" + suffix + ".bmp", TEXTURE, TEXTURE, texture(m, suffix))


if __name__ == "__main__":
    main()
