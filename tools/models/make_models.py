#!/usr/bin/env python3
"""Writes the small model files the object tests load.

    tools/models/make_models.py [output folder]   (default: tests/engine/object3d/models/)

Native object files (".zdo", through native.py) and X files in text, binary
and compressed form (through xfile.py). Only the standard library is used and
every value is computed from fixed numbers, so every run writes the same bytes.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import malformed_zdo  # noqa: E402
import native  # noqa: E402

try:
    import xfile  # noqa: E402
except ImportError:  # written later in the same folder
    xfile = None


def vertices_112(points):
    """Position, normal (0, 1, 0), u, v for each point."""
    out = b""
    for k, (x, y, z) in enumerate(points):
        out += struct.pack("<8f", x, y, z, 0, 1, 0, (k % 2) * 1.0, (k // 2 % 2) * 1.0)
    return out


CUBE_POINTS = [(x, y, z) for z in (-1, 1) for y in (-1, 1) for x in (-1, 1)]
CUBE_INDICES = [0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3]


def native_objects():
    red = (1, 0, 0, 1, 1, 0, 0, 1, 0.5, 0.5, 0.5, 1, 0, 0, 0, 1, 8)
    blue = (0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0)
    cube = {
        "vertex_size": 32, "vertex_count": 8, "vertices": vertices_112(CUBE_POINTS),
        "indices": CUBE_INDICES, "material": red,
        "stages": [{"texture": "cube.bmp"}],
        "bones": [{"name": "turret", "vertices": [4, 5, 6, 7], "weights": [1, 1, 0.5, 0.25]}],
    }
    plate = {
        "vertex_size": 32, "vertex_count": 3,
        "vertices": vertices_112([(0, 0, 0), (1, 0, 0), (0, 0, 1)]), "indices": [0, 1, 2],
        "multi_materials": [{"texture": "a.bmp", "material": red, "first": 0, "count": 3},
                            {"texture": "", "material": blue, "first": 3, "count": 0}],
        "flags": {"wireframe": 1, "ghost": 1, "ghost_mode": 3}, "alpha_reference": 40,
    }
    # A mesh laid out by a declaration: position (float3) then colour.
    decl = {
        "format": 0, "vertex_size": 16, "vertex_count": 3,
        "declaration": [(0, 0, 2, 0, 0, 0), (0, 12, 4, 0, 10, 0)],
        "vertices": b"".join(struct.pack("<3fI", x, 0, z, 0xFF00FF00) for x, z in ((0, 0), (1, 0), (0, 1))),
        "indices": [0, 2, 1], "effect": "effects\\glow.fx",
    }
    morph_key = lambda dy: {"name": "key", "mesh": {  # noqa: E731
        "vertex_size": 32, "vertex_count": 3,
        "vertices": vertices_112([(0, dy, 0), (1, dy, 0), (0, dy, 1)])}}
    morph = {
        "vertex_size": 32, "vertex_count": 3,
        "vertices": vertices_112([(0, 0, 0), (1, 0, 0), (0, 0, 1)]), "indices": [0, 1, 2],
        "key_frames": [morph_key(0), morph_key(1), morph_key(2)],
    }
    tank = {
        "root": {"name": "hull", "mesh": cube, "children": [
            {"name": "turret", "matrix": (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1), "mesh": plate,
             "children": [{"name": "gun", "mesh": decl}]},
            {"name": "track", "mesh": morph},
            {"name": "hatch"},
        ]},
        "animation": {"name": "drive", "length": 10, "tracks": [
            {"name": "turret",
             "positions": [(k, k, 0, 0, 0, 0, 0) for k in range(10)],
             "rotations": [(0, 0, 0, 0, 1), (10, 0, 0.7071, 0, 0.7071)]},
            {"name": "gun", "matrices": [(0,) + native.IDENTITY + (0,) * 16]},
            {"name": "track", "baked": {
                "indices": [0, 5, 3],
                "frames": [[tuple(float(f * 100 + m * 16 + c) for c in range(16)) for m in range(6)]
                           for f in range(4)]}},
        ]},
        "custom": b"\x01\x02\x03\x04\x05",
    }
    return {"empty.zdo": {}, "tank.zdo": tank}


def main():
    sys.setrecursionlimit(20000)
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "tests", "engine", "object3d", "models")
    os.makedirs(out, exist_ok=True)
    files = {name: native.object_file(obj) for name, obj in native_objects().items()}
    if xfile:
        files.update(xfile.fixtures())
    for name, data in sorted(files.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    bad = {"zdo": malformed_zdo.samples()}
    if xfile:
        bad["x"] = xfile.malformed()
    for kind, samples in bad.items():
        folder = os.path.join(REPO, "tests", "malformed", kind)
        os.makedirs(folder, exist_ok=True)
        for name, data in sorted(samples.items()):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
