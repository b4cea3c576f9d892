#!/usr/bin/env python3
"""Draws the Valtoria map pictures from the scenario description.

    tools/media/make_map_media.py [start folder]   (default: data/ of the repository)

Writes into <start folder>/files/Valtoria/maps/valtoria/:
  heightmap.png       256 x 256, grey: red = green = blue = the height step
  base-<season>.png   512 x 512 colour maps for spring, summer, autumn, winter
  detail.png          256 x 256 grey detail texture, tiled over the terrain
  water.png           128 x 128 texture of the water plane
and into <start folder>/files/Valtoria/menues/screens/ the minimap pictures
"MiniMap-px140x140.BMP" (frame) and "mini-europemap-120x120.bmp" (map).

Only the standard library is used (zlib and struct for PNG, struct for BMP);
the noise is a hash of the pixel position, so every run writes the same bytes.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tools", "scenario"))
import geography as geo  # noqa: E402
import world  # noqa: E402


# ---------------------------------------------------------------- writers

def write_png(path, width, height, rows):
    """rows: list of bytes objects, each width x 3 bytes of RGB."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def write_bmp(path, width, height, rows):
    """24-bit bottom-up BMP; rows are top-down RGB like write_png's."""
    stride = (width * 3 + 3) & ~3
    pixels = b""
    for r in reversed(rows):
        line = bytearray()
        for i in range(0, len(r), 3):
            line += bytes((r[i + 2], r[i + 1], r[i]))
        pixels += bytes(line) + b"\x00" * (stride - width * 3)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


# ---------------------------------------------------------------- noise

def hash01(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def value_noise(x, y, cell, seed):
    gx, gy = x / cell, y / cell
    x0, y0 = int(gx), int(gy)
    fx, fy = gx - x0, gy - y0
    fx = fx * fx * (3 - 2 * fx)
    fy = fy * fy * (3 - 2 * fy)
    a = hash01(x0, y0, seed)
    b = hash01(x0 + 1, y0, seed)
    c = hash01(x0, y0 + 1, seed)
    d = hash01(x0 + 1, y0 + 1, seed)
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


def fractal(x, y, seed):
    return (0.55 * value_noise(x, y, 32, seed) + 0.3 * value_noise(x, y, 12, seed + 1) +
            0.15 * value_noise(x, y, 5, seed + 2))


# ---------------------------------------------------------------- height map

# Height steps per terrain row: (low, high); a province named in
# world.RELIEF takes its own. The water stands at step geo.SEA_LEVEL_STEP;
# land keeps clear of it and sea stays below it.
TERRAIN_HEIGHTS = {0: (18, 48), 1: (72, 96), 2: (78, 110), 3: (150, 250), 4: (76, 100), 5: (70, 92),
                   6: (90, 130), 7: (72, 90)}


def relief(province):
    return world.RELIEF.get(province, TERRAIN_HEIGHTS[world.PROVINCES[province][2]])


def coast_distance(grid):
    """Pixel distance (chessboard, capped) of every pixel to the other element."""
    n = len(grid)
    sea = [[geo.is_sea(grid[r][c]) for c in range(n)] for r in range(n)]
    cap = 12
    dist = [[cap] * n for _ in range(n)]
    for r in range(n):
        for c in range(n):
            for dr in (-1, 0, 1):
                for dc in (-1, 0, 1):
                    rr, cc = r + dr, c + dc
                    if 0 <= rr < n and 0 <= cc < n and sea[rr][cc] != sea[r][c]:
                        dist[r][c] = 0
    for _ in range(cap):
        changed = False
        for r in range(n):
            for c in range(n):
                best = dist[r][c]
                for rr, cc in ((r - 1, c), (r + 1, c), (r, c - 1), (r, c + 1)):
                    if 0 <= rr < n and 0 <= cc < n and dist[rr][cc] + 1 < best:
                        best = dist[rr][cc] + 1
                if best != dist[r][c]:
                    dist[r][c] = best
                    changed = True
        if not changed:
            break
    return sea, dist


def height_map(grid):
    n = len(grid)
    sea, dist = coast_distance(grid)
    raw = [[0.0] * n for _ in range(n)]
    for r in range(n):
        for c in range(n):
            low, high = relief(grid[r][c])
            raw[r][c] = low + (high - low) * fractal(c, r, 7)
    # Soften the steps between provinces of one element, then pull the coasts
    # towards the water line so that the shore is a slope, not a wall.
    soft = [[0.0] * n for _ in range(n)]
    for r in range(n):
        for c in range(n):
            total, count = 0.0, 0
            for rr in range(max(0, r - 3), min(n, r + 4)):
                for cc in range(max(0, c - 3), min(n, c + 4)):
                    if sea[rr][cc] == sea[r][c]:
                        total += raw[rr][cc]
                        count += 1
            soft[r][c] = total / count
    heights = []
    for r in range(n):
        line = []
        for c in range(n):
            h = soft[r][c]
            t = min(dist[r][c], 8) / 8.0
            if sea[r][c]:
                h = (geo.SEA_LEVEL_STEP - 10) * (1 - t) + min(h, geo.SEA_LEVEL_STEP - 10) * t
                h = min(h, geo.SEA_LEVEL_STEP - 8)
            else:
                h = (geo.SEA_LEVEL_STEP + 10) * (1 - t) + h * t
                h = max(h, geo.SEA_LEVEL_STEP + 8)
            line.append(int(round(min(255, max(0, h)))))
        heights.append(line)
    return heights


# ---------------------------------------------------------------- colours

SEASON_COLOURS = {
    # terrain row: RGB per season (plains, forest, mountains, desert, jungle,
    # arctic, urban)
    "spring": {1: (112, 160, 72), 2: (52, 110, 50), 3: (130, 124, 112), 4: (206, 184, 130), 5: (46, 118, 60),
               6: (218, 224, 232), 7: (140, 132, 124)},
    "summer": {1: (150, 160, 78), 2: (50, 98, 44), 3: (138, 126, 108), 4: (218, 190, 128), 5: (40, 108, 52),
               6: (226, 230, 236), 7: (146, 136, 124)},
    "autumn": {1: (150, 132, 78), 2: (120, 88, 44), 3: (128, 116, 104), 4: (204, 176, 118), 5: (52, 100, 50),
               6: (230, 234, 240), 7: (134, 124, 114)},
    "winter": {1: (226, 230, 236), 2: (170, 186, 184), 3: (240, 242, 248), 4: (196, 180, 140), 5: (60, 104, 62),
               6: (244, 246, 250), 7: (176, 176, 182)},
}
SEA_COLOUR = {"spring": (36, 74, 122), "summer": (34, 82, 132), "autumn": (32, 66, 108), "winter": (44, 64, 92)}


def base_texture(season, grid512, heights):
    n = len(grid512)
    rows = []
    palette = SEASON_COLOURS[season]
    for r in range(n):
        line = bytearray()
        hr = min(255, r // 2)
        for c in range(n):
            hc = min(255, c // 2)
            prov = grid512[r][c]
            terrain = world.PROVINCES[prov][2]
            h = heights[hr][hc]
            grain = fractal(c, r, 31) - 0.5
            if terrain == 0:
                depth = (geo.SEA_LEVEL_STEP - h) / 40.0
                base = SEA_COLOUR[season]
                shade = 1.15 - 0.35 * min(1.0, max(0.0, depth)) + 0.06 * grain
                colour = [v * shade for v in base]
            else:
                base = palette[terrain]
                # light from the north-west: compare with the upper-left sample
                slope = h - heights[max(0, hr - 1)][max(0, hc - 1)]
                shade = 1.0 + 0.02 * slope + 0.12 * grain
                colour = [v * shade for v in base]
                if h < geo.SEA_LEVEL_STEP + 12 and season != "winter":
                    colour = [(v + s) / 2 for v, s in zip(colour, (196, 182, 132))]
            line += bytes(int(min(255, max(0, v))) for v in colour)
        rows.append(line)
    # Province borders of land provinces as thin darker lines.
    for r in range(1, n):
        for c in range(1, n):
            a = grid512[r][c]
            if (a != grid512[r - 1][c] or a != grid512[r][c - 1]) and \
                    not geo.is_sea(a) and not geo.is_sea(grid512[r - 1][c]) and not geo.is_sea(grid512[r][c - 1]):
                for k in range(3):
                    rows[r][3 * c + k] = rows[r][3 * c + k] * 3 // 5
    return rows


def detail_texture():
    rows = []
    for r in range(256):
        line = bytearray()
        for c in range(256):
            # tileable: sample the noise on a torus of period 256
            v = 0.0
            for cell, w, seed in ((32, 0.5, 51), (8, 0.3, 52), (2, 0.2, 53)):
                period = 256 // cell
                gx, gy = c / cell, r / cell
                x0, y0 = int(gx), int(gy)
                fx, fy = gx - x0, gy - y0
                a = hash01(x0 % period, y0 % period, seed)
                b = hash01((x0 + 1) % period, y0 % period, seed)
                cc = hash01(x0 % period, (y0 + 1) % period, seed)
                d = hash01((x0 + 1) % period, (y0 + 1) % period, seed)
                v += w * ((a * (1 - fx) + b * fx) * (1 - fy) + (cc * (1 - fx) + d * fx) * fy)
            g = int(112 + 40 * v)
            line += bytes((g, g, g))
        rows.append(line)
    return rows


def water_texture():
    import math
    rows = []
    for r in range(128):
        line = bytearray()
        for c in range(128):
            wave = math.sin(2 * math.pi * (c + 2 * r) / 64) + 0.6 * math.sin(2 * math.pi * (3 * c - r) / 128)
            line += bytes((int(30 + 6 * wave), int(76 + 10 * wave), int(130 + 14 * wave)))
        rows.append(line)
    return rows


def minimap_pictures(grid):
    n = 120
    rows = []
    for r in range(n):
        line = bytearray()
        for c in range(n):
            prov = grid[min(255, r * 256 // n)][min(255, c * 256 // n)]
            holder = world.PROVINCES[prov][3]
            if geo.is_sea(prov):
                colour = (34, 82, 132)
            else:
                colour = {0: (120, 120, 120), 1: (90, 140, 90), 3: (80, 110, 180),
                          5: (170, 70, 60)}.get(holder, (180, 170, 120))
            line += bytes(colour)
        rows.append(line)
    frame = []
    for r in range(140):
        line = bytearray()
        for c in range(140):
            edge = min(r, c, 139 - r, 139 - c)
            line += bytes((70, 60, 40) if edge < 10 else (0, 0, 0))
        frame.append(line)
    return rows, frame


def main():
    start = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "data")
    folder = os.path.join(start, "files", "Valtoria", "maps", "valtoria")
    grid = geo.label_grid()
    heights = height_map(grid)
    write_png(os.path.join(folder, "heightmap.png"), 256, 256,
              [bytes(v for h in line for v in (h, h, h)) for line in heights])
    grid512 = geo.label_grid(512, 0.5)
    for season in ("spring", "summer", "autumn", "winter"):
        write_png(os.path.join(folder, f"base-{season}.png"), 512, 512,
                  base_texture(season, grid512, heights))
    write_png(os.path.join(folder, "detail.png"), 256, 256, detail_texture())
    write_png(os.path.join(folder, "water.png"), 128, 128, water_texture())
    mini, frame = minimap_pictures(grid)
    screens = os.path.join(start, "files", "Valtoria", "menues", "screens")
    write_bmp(os.path.join(screens, "mini-europemap-120x120.bmp"), 120, 120, mini)
    write_bmp(os.path.join(screens, "MiniMap-px140x140.BMP"), 140, 140, frame)


if __name__ == "__main__":
    main()
