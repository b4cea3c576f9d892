#!/usr/bin/env python3
"""Draws every model that make_models.py makes onto one contact sheet.

    tools/media/preview_models.py out.png [filter]

A model with an animation set gets one more cell for the middle and the last
frame of each of its ranges (walking, firing, hit, dead), posed as the engine
poses it. Each model is drawn in its own cell from above and ahead at its own scale,
flat shaded with a light from the upper left, with a z-buffer: a quick way
to look at the models without the game. The sheet is not shipped.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_models  # noqa: E402
from xmodel import PALETTE, cross, dot, normalise, sub, write_png  # noqa: E402

CELL = 180


def draw(model, image, zbuf, ox, oy, yaw=math.radians(150), pitch=math.radians(-30), frame=None):
    tris = list(model.world_triangles(frame))
    pts = [p for t, _ in tris for p in t]
    lo = [min(p[i] for p in pts) for i in range(3)]
    hi = [max(p[i] for p in pts) for i in range(3)]
    centre = [(lo[i] + hi[i]) / 2 for i in range(3)]
    size = max(hi[i] - lo[i] for i in range(3)) or 1.0
    scale = CELL * 0.8 / size
    cy, sy, cp, sp = math.cos(yaw), math.sin(yaw), math.cos(pitch), math.sin(pitch)

    def view(p):
        x, y, z = p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]
        x, z = x * cy - z * sy, x * sy + z * cy          # turn about y
        y, z = y * cp - z * sp, y * sp + z * cp          # tilt towards the viewer
        return x, y, z                                   # viewer at -z looking +z

    light = normalise((-0.5, 0.8, -0.4))
    for t, colour in tris:
        n = normalise(cross(sub(t[1], t[0]), sub(t[2], t[0])))
        v = [view(p) for p in t]
        # The front is clockwise seen by the viewer (normal towards -z).
        vn = cross(sub(v[1], v[0]), sub(v[2], v[0]))
        if vn[2] >= 0:
            continue
        shade = 0.35 + 0.65 * max(0.0, dot(n, light))
        rgb = [min(255, int(c * shade * 255)) for c in PALETTE[colour]]
        s = [(ox + CELL / 2 + x * scale, oy + CELL / 2 - y * scale, z) for x, y, z in v]
        xs0 = max(ox, int(min(p[0] for p in s)))
        xs1 = min(ox + CELL - 1, int(max(p[0] for p in s)) + 1)
        ys0 = max(oy, int(min(p[1] for p in s)))
        ys1 = min(oy + CELL - 1, int(max(p[1] for p in s)) + 1)
        (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = s
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if abs(area) < 1e-9:
            continue
        for py in range(ys0, ys1 + 1):
            for px in range(xs0, xs1 + 1):
                qx, qy = px + 0.5, py + 0.5
                w0 = ((x1 - qx) * (y2 - qy) - (x2 - qx) * (y1 - qy)) / area
                w1 = ((x2 - qx) * (y0 - qy) - (x0 - qx) * (y2 - qy)) / area
                w2 = 1 - w0 - w1
                if w0 < 0 or w1 < 0 or w2 < 0:
                    continue
                z = w0 * z0 + w1 * z1 + w2 * z2
                if z < zbuf[py][px]:
                    zbuf[py][px] = z
                    image[py][px] = rgb


def main():
    out = sys.argv[1]
    only = sys.argv[2] if len(sys.argv) > 2 else ""
    models = []
    for rel, m in make_models.all_models():
        if only not in rel:
            continue
        models.append((rel, m, None))
        if m.animation:
            for a, b in make_models.world.SOLDIER_FRAMES.values():
                models += [(rel, m, (a + b) // 2), (rel, m, b)]
    cols = 8
    rows = (len(models) + cols - 1) // cols
    w, h = cols * CELL, rows * CELL
    image = [[[200, 205, 190] for _ in range(w)] for _ in range(h)]
    zbuf = [[1e30] * w for _ in range(h)]
    for i, (rel, m, frame) in enumerate(models):
        draw(m, image, zbuf, (i % cols) * CELL, (i // cols) * CELL, frame=frame)
    write_png(out, w, h, [bytes(c for px in row for c in px) for row in image])


if __name__ == "__main__":
    main()
