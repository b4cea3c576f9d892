#!/usr/bin/env python3
"""Draws the game's pictures: HUD panels and button sheets, the order and
battle box pictures, shared images, flags and insignia, unit and building
pictures with their texts, screen backgrounds, the rules manual (PDF and page
pictures), the gallery floor and the two cursors.

    tools/media/make_pictures.py [start folder] [--jpeg-encoder PATH]

The start folder defaults to the repository's data/. JPEG files go through
jpeg_encode (stb_image_write at a fixed quality); without --jpeg-encoder the
program is compiled into a temporary folder first. Everything else is written
by the standard library. Every run writes the same bytes.

Pure black (0, 0, 0) is the colour the game pastes as transparent: it appears
only around shapes that are meant to be cut out, never inside panels, buttons
or box pictures.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "tools", "scenario"))
import pixel_font as font  # noqa: E402
import world  # noqa: E402
from screen_layout import EXTRA_DATA_BOX, UNIT_DATA_BOX  # noqa: E402

# ---------------------------------------------------------------- palette

FIELD_GREY = (110, 117, 106)
FIELD_GREY_DARK = (74, 80, 72)
FIELD_GREY_LIGHT = (150, 156, 144)
OLIVE = (96, 104, 56)
OLIVE_DARK = (62, 68, 36)
SAND = (204, 188, 142)
SAND_LIGHT = (228, 216, 180)
DARK_BLUE = (30, 42, 74)
DARK_BLUE_LIGHT = (54, 72, 116)
LINE = (34, 36, 30)        # outlines: dark, never pure black
PAPER = (240, 234, 216)
INK = (40, 38, 34)
RED = (172, 44, 40)
WHITE = (236, 234, 226)
KEY = (0, 0, 0)            # the transparent colour

# Nations of the sample (player number -> flag design and main colour).
NATION_COLOUR = {0: (150, 40, 36), 1: (40, 110, 60), 3: (38, 64, 140), 5: (180, 52, 40),
                 10: (190, 40, 44), 11: (176, 36, 52), 12: (60, 80, 150), 13: (120, 70, 40)}
MAJORS = [0, 1, 3, 5]
NATIONS = [0, 1, 3, 5, 10, 11, 12, 13]
FLAG_CELL = {0: 1, 1: 2, 3: 4, 5: 6, 10: 11, 11: 12, 12: 13, 13: 14}
INSIGNIA_FIELD = {0: 1, 1: 11, 3: 21, 5: 31}

# ---------------------------------------------------------------- canvas


class Canvas:
    def __init__(self, width, height, colour=KEY):
        self.w, self.h = width, height
        self.px = bytearray(bytes(colour) * (width * height))

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.px[i:i + 3] = bytes(c)

    def get(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.px[i:i + 3])

    def hspan(self, x0, x1, y, c):
        """Fills x0 <= x < x1 on row y."""
        if y < 0 or y >= self.h:
            return
        x0, x1 = max(0, x0), min(self.w, x1)
        if x1 > x0:
            i = (y * self.w + x0) * 3
            self.px[i:i + (x1 - x0) * 3] = bytes(c) * (x1 - x0)

    def rect(self, x, y, w, h, c):
        for yy in range(y, y + h):
            self.hspan(x, x + w, yy, c)

    def frame(self, x, y, w, h, c, t=1):
        self.rect(x, y, w, t, c)
        self.rect(x, y + h - t, w, t, c)
        self.rect(x, y, t, h, c)
        self.rect(x + w - t, y, t, h, c)

    def panel(self, x, y, w, h, fill, light, dark):
        """A flat raised panel with a thin outline."""
        self.rect(x, y, w, h, fill)
        self.rect(x + 1, y + 1, w - 2, 1, light)
        self.rect(x + 1, y + 1, 1, h - 2, light)
        self.rect(x + 1, y + h - 2, w - 2, 1, dark)
        self.rect(x + w - 2, y + 1, 1, h - 2, dark)
        self.frame(x, y, w, h, LINE)

    def vgradient(self, x, y, w, h, top, bottom):
        for i in range(h):
            t = i / max(1, h - 1)
            c = tuple(int(round(top[k] + (bottom[k] - top[k]) * t)) for k in range(3))
            self.hspan(x, x + w, y + i, c)

    def disc(self, cx, cy, r, c):
        for yy in range(int(cy - r), int(cy + r) + 1):
            d = r * r - (yy + 0.5 - cy) ** 2
            if d >= 0:
                half = d ** 0.5
                self.hspan(int(round(cx - half)), int(round(cx + half)), yy, c)

    def polygon(self, pts, c):
        """Even-odd scan fill of a polygon given as (x, y) corners."""
        ys = [p[1] for p in pts]
        for yy in range(int(min(ys)), int(max(ys)) + 1):
            sy = yy + 0.5
            xs = []
            n = len(pts)
            for i in range(n):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
                if (y0 <= sy < y1) or (y1 <= sy < y0):
                    xs.append(x0 + (sy - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.hspan(int(round(a)), int(round(b)), yy, c)

    def line(self, x0, y0, x1, y1, c, t=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            self.rect(int(round(x - t / 2)), int(round(y - t / 2)), t, t, c)

    def text(self, x, y, s, c, scale=1):
        font.draw_text(self, x, y, s, c, scale)

    def text_centred(self, cx, y, s, c, scale=1):
        font.draw_text(self, cx - font.text_width(s, scale) // 2, y, s, c, scale)

    def blit(self, other, x, y):
        for yy in range(other.h):
            if 0 <= y + yy < self.h:
                for xx in range(other.w):
                    if 0 <= x + xx < self.w:
                        i = ((y + yy) * self.w + x + xx) * 3
                        j = (yy * other.w + xx) * 3
                        self.px[i:i + 3] = other.px[j:j + 3]

    def rows(self):
        s = self.w * 3
        return [self.px[y * s:(y + 1) * s] for y in range(self.h)]


# ---------------------------------------------------------------- writers


class Writer:
    def __init__(self, start, encoder):
        self.files = os.path.join(start, "files")
        self.start = start
        self.encoder = encoder
        self.pending_jpeg = []
        self.tmp = tempfile.mkdtemp(prefix="valtoria-pictures-")

    def path(self, rel, top=False):
        p = os.path.join(self.start if top else self.files, *rel.split("/"))
        os.makedirs(os.path.dirname(p), exist_ok=True)
        return p

    def png(self, rel, cv):
        raw = b"".join(b"\x00" + bytes(r) for r in cv.rows())

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", cv.w, cv.h, 8, 2, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(raw, 9))
        data += chunk(b"IEND", b"")
        self.bytes(rel, data)

    def png_keyed(self, rel, cv):
        """A PNG with an alpha channel: the key colour is fully transparent, every
        other pixel opaque. PNG files are taken with their own alpha and get no
        colour key when loaded, so pictures laid over the 3D view need this."""
        raw = bytearray()
        for r in cv.rows():
            raw.append(0)
            for i in range(0, len(r), 3):
                px = bytes(r[i:i + 3])
                raw += px + (b"\x00" if tuple(px) == KEY else b"\xff")

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", cv.w, cv.h, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        data += chunk(b"IEND", b"")
        self.bytes(rel, data)

    def bmp(self, rel, cv):
        """8-bit BMP with a palette when the picture has at most 256 colours
        (our flat pictures nearly always do), else 24-bit; bottom-up rows."""
        rows = cv.rows()
        colours = sorted(set(bytes(cv.px[i:i + 3]) for i in range(0, len(cv.px), 3)))
        if len(colours) <= 256:
            index = {c: i for i, c in enumerate(colours)}
            stride = (cv.w + 3) & ~3
            pad = b"\x00" * (stride - cv.w)
            body = bytearray()
            for r in reversed(rows):
                body += bytes(index[bytes(r[i:i + 3])] for i in range(0, len(r), 3)) + pad
            palette = b"".join(bytes((c[2], c[1], c[0], 0)) for c in colours)
            offset = 54 + len(palette)
            header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
            info = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h, 1, 8, 0, len(body), 2835, 2835,
                               len(colours), 0)
            self.bytes(rel, header + info + palette + bytes(body))
            return
        stride = (cv.w * 3 + 3) & ~3
        pad = b"\x00" * (stride - cv.w * 3)
        body = bytearray()
        for r in reversed(rows):
            line = bytearray(r)
            line[0::3], line[2::3] = r[2::3], r[0::3]
            body += line + pad
        header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
        self.bytes(rel, header + info + bytes(body))

    def jpg(self, rel, cv):
        ppm = os.path.join(self.tmp, "%04d.ppm" % len(self.pending_jpeg))
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (cv.w, cv.h) + bytes(cv.px))
        self.pending_jpeg.append((ppm, self.path(rel)))

    def bytes(self, rel, data, top=False):
        with open(self.path(rel, top), "wb") as f:
            f.write(data)

    def text(self, rel, lines):
        """Windows-1252 text with CR LF line ends."""
        self.bytes(rel, "".join(l + "\r\n" for l in lines).encode("cp1252"))

    def finish(self):
        args = []
        for ppm, out in self.pending_jpeg:
            args += [ppm, out]
        for i in range(0, len(args), 64):
            subprocess.run([self.encoder] + args[i:i + 64], check=True)
        shutil.rmtree(self.tmp, ignore_errors=True)


def by_name(rel, w, cv):
    lower = rel.lower()
    if lower.endswith(".png"):
        w.png(rel, cv)
    elif lower.endswith(".jpg"):
        w.jpg(rel, cv)
    else:
        w.bmp(rel, cv)


# ---------------------------------------------------------------- shapes
# Silhouettes are drawn in a 100 x 75 frame, scaled by s and moved to (ox, oy).

def _poly(cv, pts, ox, oy, s, c):
    cv.polygon([(ox + x * s, oy + y * s) for x, y in pts], c)


def _rect(cv, x, y, w, h, ox, oy, s, c):
    cv.rect(int(ox + x * s), int(oy + y * s), max(1, int(w * s)), max(1, int(h * s)), c)


def _disc(cv, x, y, r, ox, oy, s, c):
    cv.disc(ox + x * s, oy + y * s, r * s, c)


def silhouette(cv, stem, ox, oy, s, c, accent):
    """One unit or building shape in colour c with details in accent."""
    if stem in ("infantry", "mountain"):
        for i, dx in enumerate((28, 50, 72)):
            _disc(cv, dx, 22, 6, ox, oy, s, c)
            _poly(cv, [(dx - 8, 30), (dx + 8, 30), (dx + 6, 52), (dx - 6, 52)], ox, oy, s, c)
            _rect(cv, dx - 6, 52, 4, 14, ox, oy, s, c)
            _rect(cv, dx + 2, 52, 4, 14, ox, oy, s, c)
            _rect(cv, dx + 7, 18, 2, 26, ox, oy, s, accent)
        if stem == "mountain":
            _poly(cv, [(0, 75), (20, 58), (34, 75)], ox, oy, s, accent)
            _poly(cv, [(66, 75), (86, 56), (100, 75)], ox, oy, s, accent)
    elif stem in ("motinf", "transport_truck"):
        _rect(cv, 14, 28, 52, 26, ox, oy, s, c)
        _poly(cv, [(66, 36), (80, 36), (88, 46), (88, 54), (66, 54)], ox, oy, s, c)
        for x in (26, 48, 78):
            _disc(cv, x, 58, 7, ox, oy, s, accent)
    elif stem in ("lighttank", "mediumtank", "heavytank", "mechinf"):
        big = {"lighttank": 0.8, "mediumtank": 0.9, "heavytank": 1.0, "mechinf": 0.85}[stem]
        _poly(cv, [(12, 52), (88, 52), (80, 64), (20, 64)], ox, oy, s, accent)
        _poly(cv, [(14, 36), (86, 36), (90, 52), (10, 52)], ox, oy, s, c)
        if stem == "mechinf":
            _rect(cv, 30, 26, 40, 10, ox, oy, s, c)
        else:
            _poly(cv, [(34, 22), (62, 22), (66, 36), (30, 36)], ox, oy, s, c)
            _rect(cv, 64, 26, 30 * big, 4 * big, ox, oy, s, c)
        for x in range(22, 82, 12):
            _disc(cv, x, 58, 4, ox, oy, s, c)
    elif stem == "cavalry":
        _poly(cv, [(20, 34), (72, 34), (80, 22), (90, 26), (82, 40), (76, 50), (22, 50)], ox, oy, s, c)
        for x in (24, 34, 64, 72):
            _rect(cv, x, 50, 4, 18, ox, oy, s, c)
        _disc(cv, 48, 20, 6, ox, oy, s, accent)
        _rect(cv, 44, 26, 8, 10, ox, oy, s, accent)
    elif stem in ("artillery", "coastalgun"):
        _poly(cv, [(20, 46), (84, 20), (88, 26), (26, 54)], ox, oy, s, c)
        _rect(cv, 18, 42, 30, 10, ox, oy, s, c)
        _disc(cv, 34, 56, 10, ox, oy, s, accent)
        _poly(cv, [(18, 50), (4, 64), (8, 66), (24, 54)], ox, oy, s, c)
        if stem == "coastalgun":
            _rect(cv, 0, 62, 100, 13, ox, oy, s, accent)
    elif stem in ("fighter", "fighterbomber", "carrierfighter", "tacbomber", "stratbomber", "carrierbomber"):
        span = {"fighter": 30, "carrierfighter": 30, "fighterbomber": 34, "tacbomber": 40,
                "carrierbomber": 36, "stratbomber": 46}[stem]
        _poly(cv, [(10, 40), (80, 34), (92, 38), (80, 44), (10, 44)], ox, oy, s, c)
        _poly(cv, [(42, 38), (58, 38), (50 - span * 0.2, 38 - span * 0.7), (42 - span * 0.2, 38 - span * 0.7)],
              ox, oy, s, c)
        _poly(cv, [(42, 42), (58, 42), (50 - span * 0.2, 42 + span * 0.7), (42 - span * 0.2, 42 + span * 0.7)],
              ox, oy, s, c)
        _poly(cv, [(10, 40), (18, 40), (12, 28), (6, 28)], ox, oy, s, c)
        _rect(cv, 92, 30, 2, 16, ox, oy, s, accent)
        if stem in ("tacbomber", "stratbomber", "carrierbomber", "fighterbomber"):
            _disc(cv, 52, 48, 3, ox, oy, s, accent)
        if stem.startswith("carrier"):
            _rect(cv, 4, 68, 92, 4, ox, oy, s, accent)
    elif stem in ("destroyer", "cruiser", "battleship", "carrier", "transport"):
        length = {"destroyer": 70, "cruiser": 80, "battleship": 90, "carrier": 92, "transport": 76}[stem]
        x0 = 50 - length / 2
        _poly(cv, [(x0, 44), (x0 + length, 44), (x0 + length - 8, 58), (x0 + 6, 58)], ox, oy, s, c)
        if stem == "carrier":
            _rect(cv, x0 - 2, 38, length + 4, 6, ox, oy, s, c)
            _rect(cv, x0 + length * 0.7, 26, 8, 12, ox, oy, s, c)
        elif stem == "transport":
            _rect(cv, x0 + 10, 30, length * 0.5, 14, ox, oy, s, c)
            _rect(cv, x0 + length * 0.7, 22, 6, 22, ox, oy, s, c)
        else:
            _rect(cv, x0 + length * 0.35, 30, length * 0.3, 14, ox, oy, s, c)
            _rect(cv, x0 + length * 0.45, 20, 4, 10, ox, oy, s, c)
            turrets = {"destroyer": 2, "cruiser": 3, "battleship": 4}[stem]
            for i in range(turrets):
                tx = x0 + 8 + i * (length - 20) / max(1, turrets - 1)
                _rect(cv, tx, 38, 8, 6, ox, oy, s, c)
                _rect(cv, tx + 6, 39, 8, 2, ox, oy, s, c)
        _rect(cv, 0, 58, 100, 4, ox, oy, s, accent)
    elif stem == "submarine":
        _poly(cv, [(10, 48), (20, 42), (86, 42), (94, 48), (86, 54), (20, 54)], ox, oy, s, c)
        _rect(cv, 46, 32, 12, 10, ox, oy, s, c)
        _rect(cv, 50, 24, 2, 8, ox, oy, s, c)
        _rect(cv, 0, 50, 100, 3, ox, oy, s, accent)
    elif stem in ("town", "capital", "factory", "barracks", "research", "harbour", "fortress", "airfield",
                  "refinery"):
        if stem in ("town", "capital"):
            for i, (x, h) in enumerate(((12, 26), (32, 36), (54, 30), (74, 22))):
                _rect(cv, x, 66 - h, 18, h, ox, oy, s, c)
                _poly(cv, [(x - 2, 66 - h), (x + 9, 56 - h), (x + 20, 66 - h)], ox, oy, s, accent)
            if stem == "capital":
                _rect(cv, 46, 8, 2, 18, ox, oy, s, c)
                _rect(cv, 48, 8, 14, 8, ox, oy, s, accent)
        elif stem == "factory":
            _poly(cv, [(10, 66), (10, 40), (30, 30), (30, 40), (50, 30), (50, 40), (70, 30), (70, 66)],
                  ox, oy, s, c)
            _rect(cv, 76, 14, 8, 52, ox, oy, s, c)
            _disc(cv, 86, 10, 5, ox, oy, s, accent)
        elif stem == "barracks":
            _rect(cv, 10, 40, 80, 26, ox, oy, s, c)
            _poly(cv, [(6, 40), (50, 24), (94, 40)], ox, oy, s, accent)
            for x in range(18, 84, 14):
                _rect(cv, x, 48, 6, 8, ox, oy, s, accent)
        elif stem == "research":
            _rect(cv, 20, 40, 60, 26, ox, oy, s, c)
            _disc(cv, 50, 40, 18, ox, oy, s, c)
            _rect(cv, 49, 14, 2, 10, ox, oy, s, accent)
        elif stem == "harbour":
            _rect(cv, 6, 50, 60, 8, ox, oy, s, c)
            _rect(cv, 60, 14, 4, 36, ox, oy, s, c)
            _rect(cv, 60, 14, 30, 3, ox, oy, s, c)
            _rect(cv, 86, 17, 1, 20, ox, oy, s, c)
            _rect(cv, 0, 58, 100, 10, ox, oy, s, accent)
        elif stem == "fortress":
            _rect(cv, 14, 36, 72, 30, ox, oy, s, c)
            for x in range(14, 86, 12):
                _rect(cv, x, 28, 7, 8, ox, oy, s, c)
            _poly(cv, [(42, 66), (42, 50), (50, 44), (58, 50), (58, 66)], ox, oy, s, accent)
        elif stem == "airfield":
            _poly(cv, [(4, 66), (30, 46), (96, 46), (70, 66)], ox, oy, s, accent)
            _rect(cv, 10, 30, 22, 16, ox, oy, s, c)
            _poly(cv, [(8, 30), (21, 20), (34, 30)], ox, oy, s, c)
        elif stem == "refinery":
            for x in (14, 40):
                _rect(cv, x, 34, 20, 32, ox, oy, s, c)
                _disc(cv, x + 10, 34, 10, ox, oy, s, c)
            _rect(cv, 70, 16, 6, 50, ox, oy, s, c)
            _disc(cv, 73, 12, 4, ox, oy, s, accent)


def background(cv, x, y, w, h, kind):
    """Ground under a unit: land, air or sea."""
    if kind == "air":
        cv.vgradient(x, y, w, h, (120, 146, 176), (196, 206, 210))
    elif kind == "sea":
        cv.vgradient(x, y, w, h * 2 // 3, (150, 170, 184), (196, 204, 204))
        cv.vgradient(x, y + h * 2 // 3, w, h - h * 2 // 3, DARK_BLUE_LIGHT, DARK_BLUE)
    else:
        cv.vgradient(x, y, w, h * 3 // 5, (170, 180, 180), SAND_LIGHT)
        cv.vgradient(x, y + h * 3 // 5, w, h - h * 3 // 5, OLIVE, OLIVE_DARK)


def kind_of(stem):
    if stem in ("fighter", "fighterbomber", "carrierfighter", "tacbomber", "stratbomber", "carrierbomber"):
        return "air"
    if stem in ("destroyer", "cruiser", "battleship", "carrier", "transport", "submarine", "harbour"):
        return "sea"
    return "land"


def flag(cv, nation, x, y, w, h):
    """The flags of the sample's nations; a thin outline round each."""
    c = NATION_COLOUR.get(nation, FIELD_GREY)
    if nation == 0:
        cv.rect(x, y, w, h, c)
        cv.disc(x + w / 2, y + h / 2, h * 0.3, WHITE)
        cv.polygon([(x + w / 2, y + h * 0.28), (x + w * 0.6, y + h * 0.6), (x + w * 0.4, y + h * 0.6)], c)
    elif nation == 1:
        # Green over sand, a white diagonal band.
        cv.rect(x, y, w, h // 2, c)
        cv.rect(x, y + h // 2, w, h - h // 2, SAND)
        cv.polygon([(x, y + h), (x, y + h - h // 4), (x + w - w // 5, y), (x + w, y)], WHITE)
    elif nation == 3:
        # Blue with a white cross-band at the left and a red square.
        cv.rect(x, y, w, h, c)
        cv.rect(x + w // 5, y, w // 8, h, WHITE)
        cv.rect(x + w // 2, y + h // 4, w // 3, h // 2, (170, 40, 48))
    elif nation == 5:
        cv.rect(x, y, w, h, c)
        cv.rect(x, y + h * 3 // 4, w, h - h * 3 // 4, DARK_BLUE_LIGHT)
        cx, cy, r = x + w * 0.5, y + h * 0.4, h * 0.24
        import math
        pts = []
        for i in range(12):
            a = -math.pi / 2 + i * math.pi / 6
            rr = r if i % 2 == 0 else r * 0.5
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        cv.polygon(pts, (230, 200, 60))
    elif nation == 10:
        # Red with a white diamond.
        cv.rect(x, y, w, h, c)
        cx, cy = x + w / 2, y + h / 2
        cv.polygon([(cx, cy - h * 0.35), (cx + w * 0.25, cy), (cx, cy + h * 0.35), (cx - w * 0.25, cy)], WHITE)
    elif nation == 11:
        # Dark blue with a sand cross set towards the hoist.
        cv.rect(x, y, w, h, DARK_BLUE_LIGHT)
        cv.rect(x + w * 3 // 10, y, w // 7, h, SAND_LIGHT)
        cv.rect(x, y + h // 2 - h // 14, w, h // 7, SAND_LIGHT)
    elif nation in (12, 13):
        band = h // 3
        cols = [c, SAND_LIGHT, c] if nation == 12 else [WHITE, c, (50, 110, 60)]
        for i, col in enumerate(cols):
            cv.rect(x, y + i * band, w, band if i < 2 else h - 2 * band, col)
    elif nation == "de":
        band = h // 3
        for i, col in enumerate([(24, 24, 24), (200, 30, 30), (240, 196, 40)]):
            cv.rect(x, y + i * band, w, band if i < 2 else h - 2 * band, col)
    elif nation == "en":
        cv.rect(x, y, w, h, (36, 52, 120))
        cv.line(x, y, x + w - 1, y + h - 1, WHITE, 4)
        cv.line(x + w - 1, y, x, y + h - 1, WHITE, 4)
        cv.rect(x + w // 2 - 4, y, 8, h, WHITE)
        cv.rect(x, y + h // 2 - 4, w, 8, WHITE)
        cv.rect(x + w // 2 - 2, y, 4, h, RED)
        cv.rect(x, y + h // 2 - 2, w, 4, RED)
    else:
        cv.rect(x, y, w, h, FIELD_GREY)
    cv.frame(x, y, w, h, LINE)


def insignia(cv, nation, cx, cy, r):
    c = NATION_COLOUR[nation]
    if nation == 0:
        cv.disc(cx, cy, r, WHITE)
        cv.polygon([(cx, cy - r * 0.75), (cx + r * 0.75, cy), (cx, cy + r * 0.75), (cx - r * 0.75, cy)], c)
    elif nation == 1:
        cv.disc(cx, cy, r, SAND_LIGHT)
        cv.polygon([(cx, cy - r * 0.7), (cx + r * 0.65, cy + r * 0.45), (cx - r * 0.65, cy + r * 0.45)], c)
    elif nation == 3:
        cv.disc(cx, cy, r, WHITE)
        cv.rect(int(cx - r * 0.6), int(cy - r * 0.6), int(r * 1.2), int(r * 1.2), c)
        cv.disc(cx, cy, r * 0.3, WHITE)
    else:
        cv.disc(cx, cy, r, WHITE)
        cv.disc(cx, cy, r * 0.8, c)
        cv.disc(cx, cy, r * 0.3, (230, 200, 60))


# ---------------------------------------------------------------- HUD

def button_face(cv, x, y, w, h, fill=FIELD_GREY):
    cv.panel(x, y, w, h, fill, FIELD_GREY_LIGHT, FIELD_GREY_DARK)


def icon(cv, name, cx, cy, c):
    """The small symbols on the HUD buttons."""
    if name == "finish":
        cv.polygon([(cx - 8, cy - 9), (cx + 9, cy), (cx - 8, cy + 9)], c)
    elif name == "end":
        cv.line(cx - 8, cy - 8, cx + 8, cy + 8, c, 3)
        cv.line(cx + 8, cy - 8, cx - 8, cy + 8, c, 3)
    elif name == "save":
        cv.rect(cx - 9, cy - 9, 18, 18, c)
        cv.rect(cx - 5, cy - 9, 10, 6, SAND_LIGHT)
    elif name == "reports":
        cv.rect(cx - 7, cy - 10, 14, 20, SAND_LIGHT)
        cv.frame(cx - 7, cy - 10, 14, 20, c)
        for i in range(4):
            cv.rect(cx - 4, cy - 6 + i * 4, 8, 1, c)
    elif name == "lock":
        cv.rect(cx - 8, cy - 2, 16, 11, c)
        cv.frame(cx - 5, cy - 10, 10, 9, c, 2)
    elif name == "reset":
        cv.frame(cx - 9, cy - 9, 18, 18, c, 2)
        cv.disc(cx, cy, 3, c)
    elif name == "undo":
        cv.polygon([(cx - 10, cy), (cx - 2, cy - 8), (cx - 2, cy + 8)], c)
        cv.rect(cx - 2, cy - 3, 12, 6, c)
    elif name == "statistics":
        for i, h in enumerate((6, 12, 9, 16)):
            cv.rect(cx - 9 + i * 5, cy + 8 - h, 4, h, c)
    elif name == "unittypes":
        silhouette(cv, "mediumtank", cx - 12, cy - 9, 0.24, c, c)
    elif name == "production":
        silhouette(cv, "factory", cx - 12, cy - 10, 0.24, c, c)
    elif name == "research":
        cv.disc(cx - 2, cy - 2, 7, c)
        cv.disc(cx - 2, cy - 2, 4, SAND_LIGHT)
        cv.line(cx + 3, cy + 3, cx + 9, cy + 9, c, 3)
    elif name == "politics":
        cv.rect(cx - 1, cy - 10, 2, 20, c)
        cv.rect(cx - 10, cy - 6, 20, 2, c)
        cv.polygon([(cx - 10, cy + 2), (cx - 6, cy - 4), (cx - 2, cy + 2)], c)
        cv.polygon([(cx + 2, cy + 2), (cx + 6, cy - 4), (cx + 10, cy + 2)], c)
    elif name == "manual":
        cv.rect(cx - 10, cy - 8, 9, 16, SAND_LIGHT)
        cv.rect(cx + 1, cy - 8, 9, 16, SAND_LIGHT)
        cv.frame(cx - 10, cy - 8, 20, 16, c)
        cv.rect(cx, cy - 8, 1, 16, c)
    elif name in ("up", "down"):
        d = -1 if name == "up" else 1
        cv.polygon([(cx - 7, cy - 4 * d), (cx + 7, cy - 4 * d), (cx, cy + 5 * d)], c)
    elif name in ("land", "air", "sea", "city"):
        stem = {"land": "infantry", "air": "fighter", "sea": "destroyer", "city": "town"}[name]
        silhouette(cv, stem, cx - 12, cy - 9, 0.24, c, c)
    elif name == "all":
        for dx in (-6, 0, 6):
            cv.rect(cx + dx - 2, cy - 6, 4, 12, c)


# Height of a cell of the HUD button sheet (the bottom buttons' height).
HUD_CELL_H = 38

HUD_CELLS = [
    # (column, row) 1-based, icon
    ((1, 1), "finish"), ((2, 1), "end"), ((3, 1), "save"), ((4, 1), "reports"), ((5, 1), "lock"),
    ((6, 1), "reset"), ((7, 1), "undo"), ((8, 1), "statistics"), ((1, 2), "unittypes"),
    ((2, 2), "production"), ((3, 2), "research"), ((4, 2), "politics"), ((5, 2), "manual"),
    ((6, 3), "up"), ((7, 3), "up"), ((6, 4), "down"), ((7, 4), "down"),
    ((1, 4), "land"), ((2, 4), "air"), ((3, 4), "sea"), ((4, 4), "city"), ((5, 4), "production"),
    ((8, 4), "all"),
]


def hud(w):
    base = "Valtoria/menues/screens/"
    # The whole strategic frame: the map window stays black (the 3D view shows
    # there); the minimap is pasted into its top left corner by the game. The
    # right-hand column holds the unit panel down to the bottom panel, and
    # the bottom 20 pixels are the title line's strip.
    cv = Canvas(800, 600, KEY)
    cv.rect(0, 490, 800, 110, FIELD_GREY_DARK)
    cv.rect(626, 0, 174, 600, FIELD_GREY_DARK)
    button_panel(cv, 0, 490, 625, 110)
    units_panel(cv, 626, 0, 174, 490)
    cv.panel(626, 490, 174, 110, FIELD_GREY, FIELD_GREY_LIGHT, FIELD_GREY_DARK)
    cv.rect(632, 494, 164, 84, DARK_BLUE)
    cv.frame(632, 494, 164, 84, LINE)
    cv.rect(0, 580, 800, 20, FIELD_GREY_DARK)
    cv.rect(0, 580, 800, 1, LINE)
    w.bmp(base + "MainMenue_800x600_v102.BMP", cv)

    sheet = Canvas(640, 4 * HUD_CELL_H, FIELD_GREY_DARK)
    for (col, row), name in HUD_CELLS:
        x, y = (col - 1) * 80, (row - 1) * HUD_CELL_H
        button_face(sheet, x, y, 80, HUD_CELL_H)
        icon(sheet, name, x + 40, y + HUD_CELL_H // 2, LINE)
    for col in range(8):
        for row in range(4):
            if not any(c == (col + 1, row + 1) for c, _ in HUD_CELLS):
                sheet.rect(col * 80 + 1, row * HUD_CELL_H + 1, 78, HUD_CELL_H - 2, FIELD_GREY_DARK)
                sheet.frame(col * 80, row * HUD_CELL_H, 80, HUD_CELL_H, LINE)
    w.bmp(base + "HudButtons.bmp", sheet)

    cv = Canvas(625, 110)
    button_panel(cv, 0, 0, 625, 110)
    w.bmp(base + "ButtonField.bmp", cv)
    cv = Canvas(174, 320)
    units_panel(cv, 0, 0, 174, 320)
    w.bmp(base + "UnitsField.bmp", cv)

    cv = Canvas(16, 12, KEY)   # only the frame shows over the minimap
    cv.frame(0, 0, 16, 12, SAND_LIGHT, 2)
    w.bmp(base + "MinimapMarker.bmp", cv)

    ex1, ey1, ex2, ey2 = EXTRA_DATA_BOX
    cv = Canvas(ex2 - ex1, ey2 - ey1)
    cv.panel(0, 0, ex2 - ex1, ey2 - ey1, SAND, SAND_LIGHT, FIELD_GREY)
    w.bmp(base + "ExtraDataBox.bmp", cv)
    for name, (bw, bh) in (("InfoBox.BMP", (400, 400)), ("ProductionBox.BMP", (560, 590)),
                           ("ResearchBox.BMP", (560, 590)), ("PoliticsBox.bmp", (560, 590))):
        cv = Canvas(bw, bh)
        cv.panel(0, 0, bw, bh, FIELD_GREY, FIELD_GREY_LIGHT, FIELD_GREY_DARK)
        cv.rect(6, 6, bw - 12, 24, DARK_BLUE)
        cv.frame(6, 6, bw - 12, 24, LINE)
        cv.rect(10, 36, bw - 20, bh - 46, SAND_LIGHT)
        if bh > 400:   # the order dialogs: a darker strip behind their buttons at the bottom
            cv.rect(10, 490, bw - 20, bh - 500, SAND)
            cv.rect(10, 490, bw - 20, 1, FIELD_GREY)
        cv.frame(10, 36, bw - 20, bh - 46, LINE)
        w.bmp(base + name, cv)

    cv = Canvas(20, 40)   # two cells of 20 x 20: up, down
    for i, name in enumerate(("up", "down")):
        button_face(cv, 0, i * 20, 20, 20)
        icon(cv, name, 10, i * 20 + 10, LINE)
    w.bmp(base + "Up-Down-Button.BMP", cv)

    cv = Canvas(140, 140)
    cv.panel(0, 0, 140, 140, FIELD_GREY, FIELD_GREY_LIGHT, FIELD_GREY_DARK)
    cv.rect(10, 10, 120, 120, DARK_BLUE)
    w.bmp(base + "MiniMap.BMP", cv)
    cv = Canvas(120, 120, DARK_BLUE)
    world_outline(cv, 0, 0, 120, 120)
    w.png(base + "mini-worldmap.png", cv)

    cv = Canvas(32, 32, KEY)   # compass needle, cut out
    cv.disc(16, 16, 15, FIELD_GREY)
    cv.polygon([(16, 2), (21, 16), (11, 16)], RED)
    cv.polygon([(16, 30), (21, 16), (11, 16)], WHITE)
    cv.disc(16, 16, 2, LINE)
    w.bmp("Valtoria/maps/arrow1.bmp", cv)


def world_outline(cv, x, y, w, h):
    """A plain continent sketch for world-scale maps."""
    land = OLIVE
    cv.polygon([(x + w * 0.05, y + h * 0.2), (x + w * 0.3, y + h * 0.12), (x + w * 0.32, y + h * 0.45),
                (x + w * 0.24, y + h * 0.85), (x + w * 0.16, y + h * 0.5)], land)
    cv.polygon([(x + w * 0.42, y + h * 0.15), (x + w * 0.95, y + h * 0.12), (x + w * 0.9, y + h * 0.5),
                (x + w * 0.6, y + h * 0.45), (x + w * 0.58, y + h * 0.85), (x + w * 0.45, y + h * 0.55)], land)
    cv.polygon([(x + w * 0.78, y + h * 0.7), (x + w * 0.92, y + h * 0.68), (x + w * 0.9, y + h * 0.85)], land)


def button_panel(cv, x, y, w, h):
    cv.panel(x, y, w, h, FIELD_GREY, FIELD_GREY_LIGHT, FIELD_GREY_DARK)
    for i in range(1, h // 6):
        cv.rect(x + 4, y + i * 6, w - 8, 1, (104, 111, 100))


def units_panel(cv, x, y, w, h):
    """The right-hand column: the picture's well and the data field (the
    boxes of MenueDatas.xml, relative to the column's left edge at 626)."""
    cv.panel(x, y, w, h, FIELD_GREY, FIELD_GREY_LIGHT, FIELD_GREY_DARK)
    cv.rect(x + 36, y + 40, 100, 75, DARK_BLUE)
    cv.frame(x + 35, y + 39, 102, 77, LINE)
    dx1, dy1, dx2, dy2 = UNIT_DATA_BOX
    cv.rect(x + dx1 - 626, y + dy1, dx2 - dx1, dy2 - dy1, SAND_LIGHT)
    cv.frame(x + dx1 - 626, y + dy1, dx2 - dx1, dy2 - dy1, LINE)


# ---------------------------------------------------------------- box pictures

ORDER_SCENES = {
    "Offensive/offensive": ("land", "heavytank"), "attack/attack": ("air", "tacbomber"),
    "Movement/movement": ("land", "motinf"), "politics/politics": ("land", "capital"),
    "Research/research": ("land", "research"), "Production/production": ("land", "factory"),
    "Orders/orders": ("land", "barracks"),
}


def box_scene(kind, stem, nation, w=300, h=145):
    cv = Canvas(w, h)
    background(cv, 0, 0, w, h, kind)
    silhouette(cv, stem, w // 2 - 120, 8, 1.7, LINE, FIELD_GREY_DARK)
    if nation is not None:
        flag(cv, nation, 8, 8, 48, 32)
    cv.frame(0, 0, w, h, LINE)
    return cv


def boxes(w):
    base = "Valtoria/menues/infobox/"
    for n in MAJORS:
        w.bmp(base + "NextTurn/player%d.BMP" % n, box_scene("land", "town", n))
        for prefix, (kind, stem) in ORDER_SCENES.items():
            w.jpg(base + prefix + "%d.JPG" % n, box_scene(kind, stem, n))
    battle = [("LandBattle/TankLeft", "mediumtank", False), ("LandBattle/GunRight", "artillery", True),
              ("SeaBattle/ShipLeft", "cruiser", False), ("SeaBattle/ShipRight", "destroyer", True),
              ("AirBattle/BomberLeft", "tacbomber", False), ("AirBattle/FighterRight", "fighter", True)]
    for n in NATIONS:
        for prefix, stem, mirror in battle:
            # Cut-out shapes on the transparent colour: they stand on the box.
            cv = Canvas(120, 90, KEY)
            silhouette(cv, stem, 0, 0, 1.2, NATION_COLOUR[n], LINE)
            if mirror:
                cv = mirrored(cv)
            w.bmp(base + prefix + "%d.BMP" % n, cv)
    w.jpg(base + "OrderExecution/Universal.jpg", box_scene("land", "infantry", None))
    # One folder for every politics picture: the game names it "Politics" and
    # "politics", which the case-blind path resolver finds only when there is one.
    w.jpg(base + "politics/DeclarationWar.JPG", box_scene("land", "artillery", None))
    w.jpg(base + "politics/ProvinceTransfer.JPG", box_scene("land", "town", None))
    w.jpg(base + "politics/UnitTransfer.JPG", box_scene("land", "motinf", None))


def mirrored(cv):
    out = Canvas(cv.w, cv.h)
    for y in range(cv.h):
        for x in range(cv.w):
            out.set(cv.w - 1 - x, y, cv.get(x, y))
    return out


# ---------------------------------------------------------------- shared images

def shared(w):
    base = "media/images/"
    cv = Canvas(64, 64, KEY)
    cv.disc(32, 32, 30, RED)
    cv.disc(32, 32, 22, WHITE)
    cv.line(16, 16, 48, 48, RED, 8)
    w.bmp(base + "NotAllowed.BMP", cv)
    cv = Canvas(64, 64, FIELD_GREY)
    for y in range(0, 64, 16):
        for x in range(0, 64, 16):
            cv.rect(x + 1, y + 1, 14, 14, FIELD_GREY_LIGHT if (x + y) // 16 % 2 else OLIVE)
    w.bmp(base + "cube_texture.BMP", cv)
    cv = Canvas(32, 32, KEY)
    cv.frame(4, 4, 24, 24, RED, 2)
    cv.rect(15, 0, 2, 12, RED)
    cv.rect(15, 20, 2, 12, RED)
    cv.rect(0, 15, 12, 2, RED)
    cv.rect(20, 15, 12, 2, RED)
    w.png_keyed(base + "crosshair.png", cv)
    cv = Canvas(64, 64, (120, 30, 10))
    for i in range(12):
        cv.disc((i * 37) % 64, (i * 23) % 64, 6 + i % 5, (230, 120 + i * 8, 30))
    w.jpg(base + "lava1.jpg", cv)
    cv = Canvas(64, 64, (40, 20, 10))
    for r, c in ((30, (160, 50, 20)), (22, (220, 110, 30)), (14, (250, 190, 70)), (6, (255, 240, 180))):
        cv.disc(32, 32, r, c)
    w.jpg(base + "explosion2.jpg", cv)
    grid = menu_grid()
    w.bmp(base + "MenueBackground.BMP", grid)
    w.bmp("Valtoria/images/Buttons.BMP", grid)
    cv = Canvas(100, 60, KEY)   # five columns of 20 x 20: counts 1-10, then two marks
    for i in range(12):
        x, y = (i % 5) * 20, (i // 5) * 20
        if i < 10:
            cv.disc(x + 10, y + 10, 9, SAND_LIGHT)
            cv.disc(x + 10, y + 10, 8, DARK_BLUE)
            s = str(i + 1)
            cv.text_centred(x + 10, y + 7, s, WHITE)
        elif i == 10:
            cv.polygon([(x + 10, y + 2), (x + 18, y + 17), (x + 2, y + 17)], (230, 190, 40))
            cv.text_centred(x + 10, y + 9, "!", LINE)
        else:
            cv.disc(x + 10, y + 10, 8, RED)
            cv.rect(x + 4, y + 9, 12, 3, WHITE)
    w.png(base + "numbers.png", cv)
    cv = Canvas(400, 16)
    cv.panel(0, 0, 400, 16, FIELD_GREY, FIELD_GREY_LIGHT, FIELD_GREY_DARK)
    cv.rect(4, 7, 392, 2, LINE)
    w.bmp(base + "horizontal_scroll-line.BMP", cv)
    cv = Canvas(16, 16, KEY)
    cv.disc(8, 8, 7, LINE)
    cv.disc(8, 8, 6, SAND)
    w.bmp(base + "button-circle-1.BMP", cv)
    for name, shape in (("redhome", "home"), ("redleft", "left"), ("redright", "right")):
        cv = Canvas(32, 32)
        cv.panel(0, 0, 32, 32, RED, (206, 96, 90), (120, 30, 28))
        if shape == "home":
            cv.polygon([(16, 6), (27, 16), (5, 16)], WHITE)
            cv.rect(9, 16, 14, 10, WHITE)
        elif shape == "left":
            cv.polygon([(7, 16), (23, 6), (23, 26)], WHITE)
        else:
            cv.polygon([(25, 16), (9, 6), (9, 26)], WHITE)
        w.bmp(base + name + ".BMP", cv)
    # The diplomacy dialog centres its labels 50 to the right of a button and
    # sets its rows 25 apart: 100 x 22.
    cv = Canvas(100, 22, KEY)
    cv.disc(11, 11, 11, LINE)
    cv.disc(89, 11, 11, LINE)
    cv.rect(11, 0, 78, 22, LINE)
    cv.disc(11, 11, 10, FIELD_GREY_LIGHT)
    cv.disc(89, 11, 10, FIELD_GREY_LIGHT)
    cv.rect(11, 1, 78, 20, FIELD_GREY_LIGHT)
    w.bmp(base + "oval-grey-button.BMP", cv)
    cv = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            cv.set(x, y, SAND_LIGHT if (x + y) // 8 % 2 else RED)
    w.bmp(base + "BorderMarkerTexture.bmp", cv)
    w.jpg("Valtoria/images/bordermarker.jpg", cv)
    cv = Canvas(32, 32, KEY)   # the lobby's waiting sprite: an hourglass
    cv.polygon([(6, 3), (26, 3), (17, 16), (26, 29), (6, 29), (15, 16)], SAND)
    cv.rect(5, 2, 22, 3, OLIVE)
    cv.rect(5, 27, 22, 3, OLIVE)
    w.png(base + "waiting.png", cv)


def battle_pictures(w):
    """The first-person battle's pictures: blood and hit marks, the muzzle
    flash and the tracer (black is cut out), the tank's hull and turret seen
    from above for the HUD, and the two death screens."""
    base = "media/images/"
    cv = Canvas(32, 32, KEY)                      # blood: a splash with drops
    cv.disc(16, 17, 9, (120, 10, 12))
    cv.disc(14, 15, 6, (168, 20, 20))
    for x, y, r in ((6, 8, 2.5), (26, 9, 2), (27, 24, 3), (7, 25, 2), (17, 4, 1.5), (22, 28, 1.5)):
        cv.disc(x, y, r, (140, 14, 16))
    w.png_keyed(base + "blood.png", cv)
    cv = Canvas(32, 32, KEY)                      # hit: a torn hole with a scorched rim
    cv.polygon([(16, 2), (19, 12), (30, 10), (21, 17), (28, 29), (16, 21), (5, 29), (11, 17), (2, 10), (13, 12)],
               (92, 80, 62))
    cv.disc(16, 16, 6, (46, 40, 34))
    cv.disc(16, 16, 3, (20, 18, 16))
    w.png_keyed(base + "hit.png", cv)
    cv = Canvas(64, 64, KEY)                      # muzzle flash: a star of flame
    rays = []
    for i in range(16):
        a = 2 * math.pi * i / 16
        r = 30 if i % 2 == 0 else 12 + (i % 4) * 2
        rays.append((32 + r * math.sin(a), 32 - r * math.cos(a)))
    cv.polygon(rays, (236, 120, 30))
    cv.disc(32, 32, 12, (250, 190, 60))
    cv.disc(32, 32, 6, (255, 246, 200))
    w.png_keyed(base + "gunfire1.png", cv)
    cv = Canvas(16, 16, KEY)                      # tracer: a glowing streak
    cv.disc(8, 8, 7, (200, 90, 20))
    cv.disc(8, 8, 5, (250, 180, 60))
    cv.disc(8, 8, 3, (255, 250, 210))
    w.png_keyed(base + "laser.png", cv)

    hull = Canvas(106, 90, KEY)                   # hull from above, front up
    hull.rect(18, 4, 70, 82, LINE)
    hull.rect(20, 6, 66, 78, FIELD_GREY)
    for x in (12, 82):                            # tracks
        hull.rect(x, 2, 12, 86, LINE)
        for y in range(4, 86, 6):
            hull.rect(x + 1, y, 10, 3, FIELD_GREY_DARK)
    hull.rect(30, 66, 46, 14, FIELD_GREY_DARK)    # engine deck
    for x in range(34, 74, 8):
        hull.rect(x, 68, 4, 10, LINE)
    hull.rect(46, 8, 14, 8, FIELD_GREY_DARK)      # driver's hatch
    w.bmp("Valtoria/images/TankHullTop.BMP", hull)
    turret = Canvas(134, 134, KEY)                # turret from above, centred, gun up
    turret.rect(64, 4, 6, 50, LINE)
    turret.rect(65, 5, 4, 48, FIELD_GREY_DARK)
    turret.disc(67, 67, 24, LINE)
    turret.disc(67, 67, 22, FIELD_GREY_LIGHT)
    turret.rect(57, 40, 20, 10, FIELD_GREY)        # mantlet
    turret.disc(74, 74, 6, FIELD_GREY_DARK)       # commander's hatch
    w.bmp("Valtoria/images/TankTurretTop.BMP", turret)

    for side, sky, ground, helmet, accent in (
            ("Allies", (54, 66, 92), (70, 62, 48), (96, 104, 70), (60, 90, 150)),
            ("Axis", (70, 70, 74), (66, 60, 50), (96, 100, 96), (150, 40, 36))):
        cv = Canvas(512, 384)
        cv.vgradient(0, 0, 512, 230, (24, 22, 28), sky)
        cv.vgradient(0, 230, 512, 154, ground, (30, 26, 22))
        for i in range(14):                       # smoke drifting over the field
            cv.disc(30 + i * 37, 200 + (i * 29) % 40, 26 + (i * 7) % 18, tuple(min(255, c + 18) for c in sky))
        cv.line(256, 120, 262, 300, LINE, 5)       # a rifle stuck in the ground
        cv.line(259, 180, 259, 186, (90, 64, 40), 9)
        if side == "Allies":                      # a flat-brimmed helmet on the stock
            cv.polygon([(206, 128), (306, 128), (292, 118), (220, 118)], LINE)
            cv.disc(256, 116, 28, helmet)
            cv.rect(226, 116, 60, 14, ground)
            cv.polygon([(204, 126), (308, 126), (294, 117), (218, 117)], helmet)
        else:                                     # a deep helmet with a flared rim
            cv.disc(256, 112, 30, helmet)
            cv.rect(222, 112, 68, 20, ground)
            cv.polygon([(224, 110), (288, 110), (294, 126), (218, 126)], helmet)
        cv.rect(0, 330, 512, 6, accent)
        cv.rect(0, 338, 512, 2, accent)
        w.jpg(base + f"Killed-{side}.jpg", cv)


def menu_grid():
    """Four columns of 150 x 30 menu button cells, two rows."""
    cv = Canvas(600, 60)
    fills = [FIELD_GREY, OLIVE, DARK_BLUE_LIGHT, SAND, FIELD_GREY_LIGHT, OLIVE_DARK, DARK_BLUE, SAND_LIGHT]
    for i, c in enumerate(fills):
        x, y = (i % 4) * 150, (i // 4) * 30
        lighter = tuple(min(255, v + 40) for v in c)
        darker = tuple(max(10, v - 40) for v in c)
        cv.panel(x, y, 150, 30, c, lighter, darker)
    return cv


# ---------------------------------------------------------------- flags and insignia

def flags_and_insignia(w):
    cv = Canvas(400, 400, KEY)   # 8 columns of 50 x 50, cells numbered from 1
    cell_of = {FLAG_CELL[n]: n for n in NATIONS}
    # The game's own cells (numbered from 1, as the scenario's flagImage): 61
    # the German flag of the language screen, 62 nation 0's flag in the
    # German edition.
    cell_of[61] = "de"
    cell_of[62] = 0
    for cell in range(1, 65):
        x, y = (cell - 1) % 8 * 50, (cell - 1) // 8 * 50
        if cell in cell_of:
            flag(cv, cell_of[cell], x + 2, y + 9, 46, 32)
        else:
            flag(cv, None, x + 2, y + 9, 46, 32)
    w.png("Valtoria/images/flags.png", cv)
    cv = Canvas(640, 256, KEY)   # ten 64 x 64 cells per row, a row per major
    for row, n in enumerate(MAJORS):
        for count in range(1, 11):
            x, y = (count - 1) * 64, row * 64
            insignia(cv, n, x + 32, y + 28, 22)
            s = str(count)
            tw = font.text_width(s, 2)
            cv.rect(x + 32 - tw // 2 - 3, y + 48, tw + 6, 16, SAND_LIGHT)
            cv.frame(x + 32 - tw // 2 - 3, y + 48, tw + 6, 16, LINE)
            cv.text(x + 32 - tw // 2, y + 50, s, LINE, 2)
    w.png("Valtoria/images/national-insignias.png", cv)


# ---------------------------------------------------------------- units

UNIT_TEXT_ENG = {
    "Infantry": "The backbone of every army: cheap, steady in defence, slow on the march.",
    "Cavalry": "Fast mounted troops for open ground, weak against armour.",
    "Artillery": "Guns that break defences before an attack; they need cover.",
    "Tank": "Armoured units that lead offensives and break through lines.",
    "Fighter": "Fighters win the air over the front and escort the bombers.",
    "Fighter-Bomber": "Fighters that also carry bombs against troops on the ground.",
    "Bomber": "Bombers strike troops, ships and industry far behind the front.",
    "DD": "Destroyers hunt submarines and guard convoys.",
    "CA": "Cruisers fight surface ships and cover landings.",
    "BB": "Battleships rule the sea with their heavy guns.",
    "CV": "Carriers bring their aircraft to any sea province.",
    "Sub": "Submarines raid convoys and stay hidden under water.",
    "Transport": "Transports carry land units across the sea.",
}
UNIT_TEXT_GER = {
    "Infantry": "Das Rückgrat jeder Armee: billig, zäh in der Verteidigung, langsam auf dem Marsch.",
    "Cavalry": "Schnelle berittene Truppen für offenes Gelände, schwach gegen Panzer.",
    "Artillery": "Geschütze, die vor dem Angriff die Verteidigung brechen; sie brauchen Deckung.",
    "Tank": "Gepanzerte Einheiten, die Offensiven führen und Linien durchbrechen.",
    "Fighter": "Jäger erringen die Luftherrschaft über der Front und begleiten die Bomber.",
    "Fighter-Bomber": "Jäger, die auch Bomben gegen Truppen am Boden tragen.",
    "Bomber": "Bomber treffen Truppen, Schiffe und Industrie weit hinter der Front.",
    "DD": "Zerstörer jagen U-Boote und schützen Geleitzüge.",
    "CA": "Kreuzer bekämpfen Überwasserschiffe und decken Landungen.",
    "BB": "Schlachtschiffe beherrschen mit ihren schweren Geschützen die See.",
    "CV": "Flugzeugträger bringen ihre Flugzeuge in jede Seeprovinz.",
    "Sub": "U-Boote greifen Geleitzüge an und bleiben unter Wasser verborgen.",
    "Transport": "Transporter bringen Landeinheiten über das Meer.",
}
# Manual page of each unit category (the units chapter).
UNIT_PAGE = {"Infantry": 3, "Cavalry": 3, "Artillery": 3, "Tank": 3, "Fighter": 4, "Fighter-Bomber": 4,
             "Bomber": 4, "DD": 4, "CA": 4, "BB": 4, "CV": 4, "Sub": 4, "Transport": 4}


def units(w):
    for stem, t in zip(world.UNIT_MODEL_STEMS, world.UNIT_TYPES):
        kind = kind_of(stem)
        cv = Canvas(100, 75)
        background(cv, 0, 0, 100, 75, kind)
        silhouette(cv, stem, 0, 0, 1.0, LINE, FIELD_GREY_DARK)
        cv.frame(0, 0, 100, 75, LINE)
        w.bmp("Valtoria/images/units/%s.bmp" % stem, cv)
        cv = Canvas(256, 192)
        background(cv, 0, 0, 256, 192, kind)
        silhouette(cv, stem, 0, 0, 2.56, LINE, FIELD_GREY_DARK)
        cv.frame(0, 0, 256, 192, LINE)
        w.jpg("Valtoria/images/units-large/%s.JPG" % stem, cv)
    for b in world.BUILDINGS:
        stem = b[2]
        cv = Canvas(100, 75)
        background(cv, 0, 0, 100, 75, kind_of(stem))
        silhouette(cv, stem, 0, 0, 1.0, LINE, FIELD_GREY_DARK)
        cv.frame(0, 0, 100, 75, LINE)
        w.bmp("Valtoria/images/units/%s.bmp" % stem, cv)
    eng, ger, leng, lger = [], [], [], []
    for t in world.UNIT_TYPES:
        cat = t[2]
        eng.append("%s: %s" % (t[0], UNIT_TEXT_ENG[cat]))
        ger.append("%s: %s" % (t[1], UNIT_TEXT_GER[cat]))
        # Relative to the game's working folder, like every file it opens.
        leng.append("Valtoria\\manuals\\help\\en\\Rules_Valtoria_Page_%02d.png" % UNIT_PAGE[cat])
        lger.append("Valtoria\\manuals\\help\\de\\Regeln_Valtoria_Page_%02d.png" % UNIT_PAGE[cat])
    base = "Valtoria/images/units-large/"
    w.text(base + "units-eng.txt", eng)
    w.text(base + "units-ger.txt", ger)
    w.text(base + "unitlinks-eng.txt", leng)
    w.text(base + "unitlinks-ger.txt", lger)


# ---------------------------------------------------------------- screens

def screen(kind):
    cv = Canvas(800, 600)
    cv.vgradient(0, 0, 800, 600, DARK_BLUE, (70, 84, 104))
    cv.rect(0, 440, 800, 160, OLIVE_DARK)
    cv.polygon([(0, 440), (180, 380), (360, 430), (560, 370), (800, 420), (800, 440)], OLIVE)
    cv.rect(0, 0, 800, 6, SAND)
    cv.rect(0, 594, 800, 6, SAND)
    if kind == "lobby":
        # The lobbies at 800 x 600 (stretched to the display): their labels,
        # session lines, choices and flags from y 88 to 406 and from x 20 on
        # stand on one panel; the buttons at the top, the status lines below
        # y 476 and the buttons at the bottom stand beside it.
        cv.panel(10, 80, 780, 390, FIELD_GREY, FIELD_GREY_LIGHT, FIELD_GREY_DARK)
    elif kind == "list":
        # The load and save screens at 800 x 600 (stretched to the display):
        # ten rows 30 pixels apart from 0.15 of the height, each clicked from
        # 6 above its text to 22 below; the row number buttons stand left of
        # the panel. A row has a field each for the scenario's name, the
        # players, the turn and the type (the game's load_save_screen.cpp
        # names the same x ranges); the flags, 32 pixels high and so taller
        # than a field, stand in a strip of their own round the nation
        # column (x 320).
        cv.panel(158, 76, 636, 312, FIELD_GREY, FIELD_GREY_LIGHT, FIELD_GREY_DARK)
        cv.rect(294, 80, 52, 306, SAND_LIGHT)
        cv.frame(294, 80, 52, 306, LINE)
        for i in range(10):
            y = 90 + i * 30
            for x, w in ((164, 126), (350, 112), (466, 176), (646, 142)):
                cv.rect(x, y - 5, w, 26, SAND_LIGHT)
                cv.frame(x, y - 5, w, 26, LINE)
    return cv


def plate(cv, x, y, w, h):
    """A dark panel under a screen's buttons: the menu buttons (field grey)
    stand out on it."""
    cv.panel(x, y, w, h, FIELD_GREY_DARK, FIELD_GREY, LINE)


def screens(w):
    # The game asks for "Menues"; its name lookup ignores case, so the screens
    # share the one "menues" folder with the HUD. Every screen is drawn at
    # 800 x 600 and stretched to the display, as are the fractions of the
    # display its texts and buttons stand at.
    base = "Valtoria/menues/"
    # The main menu: the version line at (50, 10) on a sand strip, the five
    # items at 0.5 of the width from 0.2 to 0.8 of the height (each button 5
    # above to 23 below) on one plate.
    cv = screen("none")
    cv.rect(0, 0, 800, 34, SAND_LIGHT)
    cv.rect(0, 34, 800, 2, LINE)
    silhouette(cv, "heavytank", 40, 360, 2.0, LINE, FIELD_GREY_DARK)
    silhouette(cv, "stratbomber", 560, 40, 2.2, LINE, FIELD_GREY_DARK)
    plate(cv, 290, 98, 220, 422)
    w.png(base + "Main.png", cv)
    # The options: the mode list's five rows (0.05 to 0.25 of the height,
    # 150 either side of the middle) on a plate of their own, the scroll
    # arrows at (200, 90) left of it; the labels from x 80, the slider lines,
    # the language and first-person buttons and the volume line (0.35 to 0.8
    # of the height) on a second plate; ACCEPT below it on the ground.
    cv = screen("none")
    plate(cv, 244, 18, 312, 162)
    plate(cv, 40, 196, 750, 308)
    w.png(base + "Options.png", cv)
    # The quit screen: the thanks at 0.15 of the height on a banner, the two
    # buttons at 0.4 and 0.6 of the width on 0.9 of the height on a plate,
    # the forces the player led between them.
    cv = screen("none")
    plate(cv, 130, 78, 540, 44)
    silhouette(cv, "battleship", 30, 300, 3.0, LINE, FIELD_GREY_DARK)
    silhouette(cv, "fighter", 470, 150, 2.4, LINE, FIELD_GREY_DARK)
    silhouette(cv, "infantry", 470, 360, 2.2, LINE, FIELD_GREY_DARK)
    plate(cv, 230, 524, 340, 46)
    w.png(base + "QuitGame.PNG", cv)
    w.png(base + "SaveGame.png", screen("list"))
    w.png(base + "LoadGame.png", screen("list"))
    # The set-up screen's labels, buttons and nation flags fill its left and
    # middle; the flags are the nations' own, placed by the game, so the
    # right-hand edge shows the forces instead.
    cv = screen("none")
    silhouette(cv, "fighter", 610, 110, 1.6, LINE, FIELD_GREY_DARK)
    silhouette(cv, "heavytank", 620, 330, 1.6, LINE, FIELD_GREY_DARK)
    w.png(base + "SinglePlayer.PNG", cv)
    # The language screen: the game places the two flags (sprites of the
    # flag sheet, 48 pixels) and their texts: the German flag at 0.8 of the
    # width from 0.15 of the height with its two lines at 0.25 and 0.3, the
    # English flag at 0.25 of the width from 0.55 with its lines at 0.65 and
    # 0.7. Each language's flag and lines stand on a plate of their own;
    # the picture draws no flag the player could take for one to click.
    cv = screen("none")
    plate(cv, 490, 80, 300, 126)
    plate(cv, 50, 320, 300, 126)
    w.jpg(base + "LanguageSelection.jpg", cv)
    for side, members in (("Axis", [0, 1]), ("Allies", [3, 5])):
        cv = screen("none")
        for i, n in enumerate(members):
            flag(cv, n, 190 + i * 230, 160, 190, 126)
        silhouette(cv, "infantry", 300, 340, 2.0, LINE, FIELD_GREY_DARK)
        w.png(base + "VictoryScreen-%s.png" % side, cv)
    # The title cover, also the end screen of a drawn game: that screen
    # writes its result line across the middle at y 60 (0.1 of the height),
    # so the sky from y 35 to 105 stays clear, as on the victory screens.
    cv = screen("none")
    silhouette(cv, "battleship", 20, 320, 3.4, LINE, FIELD_GREY_DARK)
    silhouette(cv, "fighter", 480, 230, 2.6, LINE, FIELD_GREY_DARK)
    for i, n in enumerate(MAJORS):
        insignia(cv, n, 100 + i * 200, 155, 40)
    w.jpg(base + "StartCover.JPG", cv)
    w.png(base + "MultiplayerServer.png", screen("lobby"))
    w.png(base + "MultiPlayerClient.png", screen("lobby"))
    for i, (stem, kind) in enumerate((("mediumtank", "land"), ("destroyer", "sea"))):
        cv = Canvas(240, 180)
        background(cv, 0, 0, 240, 180, kind)
        silhouette(cv, stem, 0, 0, 2.4, LINE, FIELD_GREY_DARK)
        # Faded like an old colour photograph.
        for j in range(0, len(cv.px)):
            cv.px[j] = (cv.px[j] * 3 + 200) // 4
        w.jpg(base + "colorphotos/photo%03d.JPG" % i, cv)


# ---------------------------------------------------------------- manual

MANUAL = {
    "en": ("Rules_Valtoria", "contents.txt", [
        ("Introduction", [
            "Valtoria is a turn-based strategy game for up to four players.",
            "Every turn is one month. Each major nation gives its orders,",
            "then all orders are carried out phase by phase.",
            "A side wins when it holds main cities of the other (the Axis three, "
            "the Allies four) and has lost none of its own; otherwise the game "
            "ends in a draw at its end date."]),
        ("Turns and orders", [
            "1. Offensives: choose up to three provinces to attack.",
            "2. Air and sea attacks strike before the land battle.",
            "3. Movements take units to neighbouring provinces.",
            "4. Politics: declare war, transfer provinces or units.",
            "5. Research improves the classes of your units.",
            "6. Production builds new units in your factories."]),
        ("Land units", [
            "Infantry holds the line and costs little.",
            "Cavalry and motorised troops move two provinces.",
            "Artillery weakens defenders before an attack.",
            "Tanks lead offensives and break through lines."]),
        ("Air and naval units", [
            "Fighters win the air; bombers strike far behind the front.",
            "Destroyers guard convoys, cruisers and battleships fight",
            "at sea, carriers bring aircraft, submarines raid convoys.",
            "Transports carry land units across the sea."]),
    ]),
    "de": ("Regeln_Valtoria", "inhalt.txt", [
        ("Einführung", [
            "Valtoria ist ein rundenbasiertes Strategiespiel für bis zu vier Spieler.",
            "Jede Runde ist ein Monat. Jede Großmacht gibt ihre Befehle,",
            "dann werden alle Befehle Phase für Phase ausgeführt.",
            "Eine Seite siegt, wenn sie Hauptstädte der anderen hält (die Achse drei, "
            "die Alliierten vier) und keine eigene verloren hat; sonst endet das "
            "Spiel am Enddatum unentschieden."]),
        ("Runden und Befehle", [
            "1. Offensiven: bis zu drei Provinzen zum Angriff wählen.",
            "2. Luft- und Seeangriffe treffen vor der Landschlacht.",
            "3. Bewegungen führen Einheiten in Nachbarprovinzen.",
            "4. Politik: Krieg erklären, Provinzen oder Einheiten abgeben.",
            "5. Forschung verbessert die Klassen eurer Einheiten.",
            "6. Produktion baut neue Einheiten in euren Fabriken."]),
        ("Landeinheiten", [
            "Infanterie hält die Linie und kostet wenig.",
            "Kavallerie und motorisierte Truppen ziehen zwei Provinzen.",
            "Artillerie schwächt die Verteidiger vor einem Angriff.",
            "Panzer führen Offensiven und durchbrechen Linien."]),
        ("Luft- und Seeeinheiten", [
            "Jäger erringen die Luftherrschaft; Bomber treffen weit hinter der Front.",
            "Zerstörer schützen Geleitzüge, Kreuzer und Schlachtschiffe kämpfen",
            "auf See, Träger bringen Flugzeuge, U-Boote greifen Geleitzüge an.",
            "Transporter bringen Landeinheiten über das Meer."]),
    ]),
}


def wrap(line, limit):
    out, cur = [], ""
    for word in line.split():
        if cur and len(cur) + 1 + len(word) > limit:
            out.append(cur)
            cur = word
        else:
            cur = (cur + " " + word) if cur else word
    if cur:
        out.append(cur)
    return out


def manual(w):
    for lang, (stem, contents, pages) in MANUAL.items():
        for i, (title, lines) in enumerate(pages, 1):
            cv = Canvas(850, 1200, PAPER)
            cv.frame(30, 30, 790, 1140, INK, 2)
            cv.rect(30, 30, 790, 90, DARK_BLUE)
            cv.text(60, 55, title, WHITE, 5)
            y = 170
            for line in lines:
                for part in wrap(line, 40):
                    cv.text(60, y, part, INK, 3)
                    y += 36
                y += 18
            cv.text_centred(425, 1120, str(i), INK, 3)
            w.png("Valtoria/manuals/help/%s/%s_Page_%02d.png" % (lang, stem, i), cv)
        w.text("Valtoria/manuals/help/%s/%s" % (lang, contents),
               ["%s %d" % (title, i) for i, (title, _) in enumerate(pages, 1)])
        w.bytes("Valtoria/manuals/%s.pdf" % stem, pdf(pages))


def pdf_string(s):
    b = s.encode("cp1252")
    return b"(" + b.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def pdf(pages):
    """A small PDF: Helvetica with WinAnsi text, one page per chapter."""
    objects = []   # bodies of objects 1..n

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    tree = add(None)
    fnt = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    kids = []
    for i, (title, lines) in enumerate(pages, 1):
        ops = [b"BT /F1 20 Tf 60 780 Td " + pdf_string(title) + b" Tj ET"]
        y = 740
        for line in lines:
            for part in wrap(line, 80):
                ops.append(b"BT /F1 12 Tf 60 %d Td " % y + pdf_string(part) + b" Tj ET")
                y -= 18
            y -= 8
        ops.append(b"BT /F1 10 Tf 295 40 Td " + pdf_string(str(i)) + b" Tj ET")
        content = b"\n".join(ops)
        c = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] "
                        b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (tree, fnt, c)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objects[tree - 1] = (b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) +
                         b"] /Count %d >>" % len(kids))
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, xref)
    return bytes(out)


# ---------------------------------------------------------------- gallery floor and cursors

def floor(w):
    cv = Canvas(384, 384)
    for t in range(9):
        x, y = t % 3 * 128, t // 3 * 128
        # The gallery lays its floor as a chequer of tile 3 and tile 6: the
        # tiles after the third and sixth are dark, the rest light, so the two
        # contrast whether the count starts at 0 or 1.
        if t in (5, 6):
            cv.rect(x, y, 128, 128, DARK_BLUE_LIGHT)
            for k in range(0, 128, 32):
                cv.rect(x, y + k, 128, 2, SAND_LIGHT)
                cv.rect(x + k, y, 2, 128, SAND_LIGHT)
        else:
            cv.rect(x, y, 128, 128, SAND)
            for k in range(0, 128, 32):
                cv.rect(x, y + k, 128, 1, FIELD_GREY)
                cv.rect(x + k, y, 1, 128, FIELD_GREY)
    w.jpg("media/world/TerrainTextures.JPG", cv)


def cursor_file(pixels, hot):
    """A 32 x 32 cursor: 32-bit BGRA image with an AND mask. pixels: 32 rows of
    32 (r, g, b, a)."""
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + bytes(mask)
    head = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, hot[0], hot[1], len(image), 6 + 16)
    return head + entry + image


def cursors(w):
    def empty():
        return [[(0, 0, 0, 0)] * 32 for _ in range(32)]

    def fill_poly(px, pts, c):
        cv = Canvas(32, 32, (1, 2, 3))
        cv.polygon(pts, c)
        for y in range(32):
            for x in range(32):
                p = cv.get(x, y)
                if p != (1, 2, 3):
                    px[y][x] = p + (255,)

    arrow = empty()
    fill_poly(arrow, [(0, 0), (0, 22), (6, 17), (10, 26), (14, 24), (10, 16), (17, 16)], (20, 20, 20))
    fill_poly(arrow, [(2, 4), (2, 17), (6, 13), (10, 22), (11, 21), (8, 14), (13, 14)], WHITE)
    w.bytes("arrow.cur", cursor_file(arrow, (0, 0)), top=True)
    glass = empty()
    fill_poly(glass, [(6, 2), (26, 2), (26, 6), (18, 16), (26, 26), (26, 30), (6, 30), (6, 26), (14, 16),
                      (6, 6)], (20, 20, 20))
    fill_poly(glass, [(9, 5), (23, 5), (16, 14)], SAND)
    fill_poly(glass, [(16, 19), (23, 27), (9, 27)], SAND)
    w.bytes("hourglass.cur", cursor_file(glass, (16, 16)), top=True)


# ---------------------------------------------------------------- main

def build_encoder(folder):
    exe = os.path.join(folder, "jpeg_encode")
    subprocess.run([os.environ.get("CXX", "g++"), "-O2", "-std=c++17", "-I/usr/include/stb",
                    os.path.join(HERE, "jpeg_encode.cpp"), "-o", exe], check=True)
    return exe


def main(argv):
    args = list(argv)
    encoder = None
    if "--jpeg-encoder" in args:
        i = args.index("--jpeg-encoder")
        encoder = args[i + 1]
        del args[i:i + 2]
    start = args[0] if args else os.path.join(REPO, "data")
    build_dir = None
    if encoder is None:
        build_dir = tempfile.mkdtemp(prefix="valtoria-jpeg-")
        encoder = build_encoder(build_dir)
    w = Writer(start, encoder)
    try:
        hud(w)
        boxes(w)
        shared(w)
        battle_pictures(w)
        flags_and_insignia(w)
        units(w)
        screens(w)
        manual(w)
        floor(w)
        cursors(w)
        w.finish()
    finally:
        if build_dir:
            shutil.rmtree(build_dir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1:])
