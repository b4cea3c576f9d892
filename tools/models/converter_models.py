#!/usr/bin/env python3
"""Writes the small 3DS, MD2, MD3 and MDL files the converter tests load,
their malformed samples and the fuzz corpora.

    tools/models/converter_models.py

Outputs (relative to the repository):
    tests/engine/converters/models/     the fixtures (and the pictures they name)
    tests/malformed/{3ds,md2,md3,mdl}/  one file per fault, named after it
    fuzz/corpus/model_{3ds,md2,md3,mdl}/

Only the standard library is used and every value comes from fixed numbers,
so every run writes the same bytes. Geometry is laid out in the engine's
space (y up, clockwise front faces) and turned into each format's own axes
and winding here, so that the converters turn it back.
"""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from xfile import bmp  # noqa: E402

MODELS = os.path.join(REPO, "tests", "engine", "converters", "models")
MALFORMED = os.path.join(REPO, "tests", "malformed")
CORPUS = os.path.join(REPO, "fuzz", "corpus")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def tga(width, height, colour_at):
    """An uncompressed 24-bit TGA, top row first."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    data = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = colour_at(x, y)
            data += bytes((b, g, r))
    return header + bytes(data)


def box(cx, cy, cz, hx, hy, hz):
    """Engine-space box: 24 vertices (x, y, z, u, v) and 12 clockwise triangles."""
    faces = [((0, 0, -1), (0, 1, 0)), ((0, 0, 1), (0, 1, 0)), ((1, 0, 0), (0, 1, 0)),
             ((-1, 0, 0), (0, 1, 0)), ((0, 1, 0), (0, 0, 1)), ((0, -1, 0), (0, 0, -1))]
    vertices, triangles = [], []
    for n, up in faces:
        right = (-(up[1] * n[2] - up[2] * n[1]), -(up[2] * n[0] - up[0] * n[2]), -(up[0] * n[1] - up[1] * n[0]))
        base = len(vertices)
        for a, b, u, v in ((-1, 1, 0, 0), (1, 1, 1, 0), (1, -1, 1, 1), (-1, -1, 0, 1)):
            p = [n[k] + a * right[k] + b * up[k] for k in range(3)]
            vertices.append((cx + hx * p[0], cy + hy * p[1], cz + hz * p[2], u, v))
        triangles += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    return vertices, triangles


# ---------------------------------------------------------------- 3DS

def chunk(cid, body=b"", *subs):
    payload = body + b"".join(subs)
    return struct.pack("<HI", cid, 6 + len(payload)) + payload


def z(text):
    return text.encode("latin-1") + b"\0"


def track(keys, values, spline=None):
    """A keyframer track: five skipped u16, the key count, a skipped u16, then
    per key its frame, a skipped u16, its flags and the extra floats they announce."""
    out = struct.pack("<5H", 0, 0, 0, 0, 0) + struct.pack("<HH", len(keys), 0)
    for i, (frame, vals) in enumerate(keys):
        flags, extra = (spline or {}).get(i, (0, []))
        out += struct.pack("<HHH", frame, 0, flags) + struct.pack("<%df" % len(extra), *extra)
        out += struct.pack("<%df" % values, *vals)
    return out


def tds_mesh(vertices, triangles, group=None, axis=None):
    """A 3DS triangle mesh from engine-space geometry: (x, y, z) is stored as
    (x, z, y) and the triangle (a, b, c) as (a, c, b)."""
    vs = struct.pack("<H", len(vertices)) + b"".join(struct.pack("<3f", x, z_, y) for x, y, z_, _, _ in vertices)
    fs = struct.pack("<H", len(triangles)) + b"".join(struct.pack("<4H", a, c, b, 7) for a, b, c in triangles)
    subs = []
    if group:
        subs.append(chunk(0x4130, z(group) + struct.pack("<H", len(triangles)) +
                          b"".join(struct.pack("<H", i) for i in range(len(triangles)))))
    # Smoothing groups as modelling tools give a box: each pair of triangles
    # (one side) a group of its own, so edges between sides stay hard.
    subs.append(chunk(0x4150, b"".join(struct.pack("<I", 1 << ((i // 2) % 32)) for i in range(len(triangles)))))
    uv = struct.pack("<H", len(vertices)) + b"".join(struct.pack("<2f", u, v) for _, _, _, u, v in vertices)
    parts = [chunk(0x4110, vs), chunk(0x4120, fs, *subs), chunk(0x4140, uv)]
    if axis is not None:
        parts.append(chunk(0x4160, struct.pack("<12f", *axis)))
    return chunk(0x4100, b"", *parts)


def tds_material(name, diffuse_bytes, specular, shininess, texture=None):
    subs = [chunk(0xA000, z(name)),
            chunk(0xA010, b"", chunk(0x0011, bytes((10, 10, 10)))),  # ambient: skipped
            chunk(0xA020, b"", chunk(0x0011, bytes(diffuse_bytes))),
            chunk(0xA030, b"", chunk(0x0010, struct.pack("<3f", *specular))),
            chunk(0xA040, b"", chunk(0x0030, struct.pack("<H", shininess)))]
    if texture is not None:
        subs.append(chunk(0xA200, b"", chunk(0x0030, struct.pack("<H", 100)), chunk(0xA300, z(texture))))
    return chunk(0xAFFF, b"", *subs)


def tds_node(name, parent, pivot=(0, 0, 0), positions=None, rotations=None, scales=None, node_id=0,
             position_spline=None):
    subs = [chunk(0xB010, z(name) + struct.pack("<HHH", 0x4000, 0, parent)),
            chunk(0xB013, struct.pack("<3f", *pivot))]
    if positions:
        subs.append(chunk(0xB020, track(positions, 3, position_spline)))
    if rotations:
        subs.append(chunk(0xB021, track(rotations, 4)))
    if scales:
        subs.append(chunk(0xB022, track(scales, 3)))
    subs.append(chunk(0xB030, struct.pack("<H", node_id)))
    return chunk(0xB002, b"", *subs)


def tds_box_scene():
    """An orange box named 12box (with a vertex at (1, 2, 3) and a face
    (0, 1, 2)), a plate without material groups, two materials and a keyframer
    with position, rotation and scale tracks."""
    vertices, triangles = box(0, 0, 0, 1, 1, 1)
    # The first vertex is (1, 3, 2) in the engine: stored as (1, 2, 3) in the file.
    vertices[0] = (1.0, 3.0, 2.0, 0.0, 0.25)
    triangles[0] = (0, 2, 1)  # stored as (0, 1, 2)
    plate = [(-1, -1, 0, 0, 0), (-1, 1, 0, 0, 1), (1, 1, 0, 1, 1), (1, -1, 0, 1, 0)]
    plate_triangles = [(0, 1, 2), (0, 2, 3)]
    axis = (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)
    editor = chunk(0x3D3D, b"",
                   chunk(0x3D3E, struct.pack("<I", 3)),  # mesh version: an id the editor reader passes over
                   tds_material("Orange mat-1", (255, 128, 0), (0.5, 0.5, 0.5), 25),
                   tds_material("Skin#2", (255, 255, 255), (0, 0, 0), 0, "skin map.bmp"),
                   chunk(0x4000, z("12box"), tds_mesh(vertices, triangles, "Orange mat-1", axis)),
                   chunk(0x4000, z("plate"), tds_mesh(plate, plate_triangles)))
    quarter = 1.5707964
    keyframer = chunk(0xB000, b"",
                      chunk(0xB00A, struct.pack("<H", 5) + z("MAXSCENE") + struct.pack("<I", 100)),
                      tds_node("12box", 0xFFFF, positions=[(0, (0, 0, 0))],
                               rotations=[(0, (quarter, 0, 0, 1)), (10, (quarter, 0, 0, 1))],
                               scales=[(0, (1, 1, 1)), (10, (2, 2, 2))], node_id=0),
                      tds_node("plate", 0xFFFF, positions=[(0, (0, 0, 0)), (5, (1, 2, 3))],
                               scales=[(0, (1, 1, 1))], node_id=1,
                               position_spline={1: (0x0003, [0.5, 0.25])}))
    return chunk(0x4D4D, b"", chunk(0x0002, struct.pack("<I", 3)), editor, keyframer)


def tds_nested_scene():
    """A parent with a local axis and a child nested under it by the keyframer."""
    v1, t1 = box(0, 0, 0, 1, 0.5, 1)
    v2, t2 = box(2, 1.5, 0, 0.5, 0.5, 0.5)  # on top of the base
    moved = (1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0)  # the parent's axis: moved by 2 along x
    editor = chunk(0x3D3D, b"",
                   tds_material("Blue", (0, 0, 255), (0, 0, 0), 0),
                   chunk(0x4000, z("base"), tds_mesh([(x + 2, y, zz, u, v) for x, y, zz, u, v in v1], t1,
                                                     "Blue", moved)),
                   chunk(0x4000, z("top part"), tds_mesh(v2, t2, "Blue", (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0))))
    keyframer = chunk(0xB000, b"",
                      tds_node("base", 0xFFFF, node_id=0),
                      tds_node("top part", 0, pivot=(0, 0, 0), node_id=1,
                               rotations=[(0, (0, 0, 1, 0))]))
    return chunk(0x4D4D, b"", editor, keyframer)


def tds_crate_scene():
    """A box as the 3D editor writes one: its material's map named by the
    editor's own folder, in the editor's capitals."""
    vertices, triangles = box(0, 0, 0, 1, 1, 1)
    editor = chunk(0x3D3D, b"",
                   chunk(0x3D3E, struct.pack("<I", 3)),
                   tds_material("CRATE", (255, 255, 255), (0, 0, 0), 0, "C:\\3DSMAX\\MAPS\\CRATE.BMP"),
                   chunk(0x4000, z("Box01"), tds_mesh(vertices, triangles, "CRATE",
                                                      (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0))))
    keyframer = chunk(0xB000, b"", tds_node("Box01", 0xFFFF, node_id=0))
    return chunk(0x4D4D, b"", chunk(0x0002, struct.pack("<I", 3)), editor, keyframer)


# ---------------------------------------------------------------- MD2

def md2(frames, triangles, coordinates, skins, skin_size=(256, 128), identifier=b"IDP2", version=8,
        gl_commands=False, order=None):
    """frames: [(scale, translate, [(X, Y, Z, normal)])]; triangles: [((a, b, c), (ta, tb, tc))].
    With gl_commands each triangle is written as a fan of the GL command block
    too; order lays the blocks (skins, coordinates, triangles, frames, GL
    commands) out in another order."""
    if gl_commands or order:
        return md2_laid_out(frames, triangles, coordinates, skins, skin_size, gl_commands, order or (0, 1, 2, 3, 4))
    vertex_count = len(frames[0][2]) if frames else 0
    skin_data = b"".join(s.encode("latin-1").ljust(64, b"\0") for s in skins)
    st = b"".join(struct.pack("<2h", s, t) for s, t in coordinates)
    tris = b"".join(struct.pack("<6H", *v, *t) for v, t in triangles)
    frame_size = 40 + 4 * vertex_count
    frame_data = b""
    for k, (scale, translate, vertices) in enumerate(frames):
        frame_data += struct.pack("<6f", *scale, *translate) + ("frame%d" % k).encode().ljust(16, b"\0")
        frame_data += b"".join(bytes((x, y, zz, n)) for x, y, zz, n in vertices)
    skin_at = 68
    st_at = skin_at + len(skin_data)
    tri_at = st_at + len(st)
    frame_at = tri_at + len(tris)
    end = frame_at + len(frame_data)
    header = identifier + struct.pack("<16i", version, skin_size[0], skin_size[1], frame_size, len(skins),
                                      vertex_count, len(coordinates), len(triangles), 0, len(frames),
                                      skin_at, st_at, tri_at, frame_at, end, end)
    return header + skin_data + st + tris + frame_data


def md2_laid_out(frames, triangles, coordinates, skins, skin_size, gl_commands, order):
    vertex_count = len(frames[0][2]) if frames else 0
    blocks = [b"".join(n.encode("latin-1").ljust(64, b"\0") for n in skins),
              b"".join(struct.pack("<2h", s, t) for s, t in coordinates),
              b"".join(struct.pack("<6H", *v, *t) for v, t in triangles), b"", b""]
    for k, (scale, translate, vertices) in enumerate(frames):
        blocks[3] += struct.pack("<6f", *scale, *translate) + ("frame%d" % k).encode().ljust(16, b"\0")
        blocks[3] += b"".join(bytes((x, y, zz, n)) for x, y, zz, n in vertices)
    if gl_commands:
        for v, t in triangles:
            blocks[4] += struct.pack("<i", -3)
            for vertex, coordinate in zip(v, t):
                s, tt = coordinates[coordinate]
                blocks[4] += struct.pack("<2fi", (s + 0.5) / skin_size[0], (tt + 0.5) / skin_size[1], vertex)
        blocks[4] += struct.pack("<i", 0)
    offsets, at = [0] * 5, 68
    for block in order:
        offsets[block] = at
        at += len(blocks[block])
    header = b"IDP2" + struct.pack("<16i", 8, skin_size[0], skin_size[1], 40 + 4 * vertex_count, len(skins),
                                   vertex_count, len(coordinates), len(triangles), len(blocks[4]) // 4, len(frames),
                                   offsets[0], offsets[1], offsets[2], offsets[3],
                                   offsets[4] if gl_commands else at, at)
    return header + b"".join(blocks[block] for block in order)


def md2_roof(gl_commands, order=None):
    """A roof of four triangles (two slopes meeting at a ridge, file z up)
    whose coordinates reach the skin's edges, two frames of their own scale
    and translation, as Quake's tools lay the file out (GL commands included)
    or with its blocks in another order."""
    vertices = [(0, 5, 10, 0), (10, 5, 10, 0), (0, 0, 0, 0), (10, 0, 0, 0), (0, 10, 0, 0), (10, 10, 0, 0)]
    triangles = [((0, 1, 3), (0, 1, 2)), ((0, 3, 2), (0, 2, 3)), ((0, 4, 5), (0, 3, 2)), ((0, 5, 1), (0, 2, 1))]
    frames = [((1, 1, 1), (0, 0, 0), vertices), ((2, 2, 2), (1, 2, 3), vertices)]
    return md2(frames, triangles, [(0, 0), (64, 0), (64, 32), (0, 32)], ["models/roof/roof.pcx"], (64, 32),
               gl_commands=gl_commands, order=order)


# ---------------------------------------------------------------- Quake alias MDL

def alias_mdl(skins, skin_size, st, triangles, frames, scale=(0.5, 0.5, 0.5), translate=(1, 2, 3)):
    """A Quake alias model ("IDPO", version 6). skins: per skin a list of
    pictures (bytes of palette indices; more than one: a skin group); st:
    (on seam, s, t) per vertex; triangles: (faces front, a, b, c); frames: per
    frame a list of poses (more than one: a frame group), each (X, Y, Z,
    normal) per vertex."""
    out = b"IDPO" + struct.pack("<i3f3f4f", 6, *scale, *translate, 10, 0, 0, 5)
    out += struct.pack("<8if", len(skins), skin_size[0], skin_size[1], len(st), len(triangles), len(frames), 0, 0, 1)
    for pictures in skins:
        if len(pictures) == 1:
            out += struct.pack("<i", 0) + pictures[0]
        else:
            out += struct.pack("<ii", 1, len(pictures)) + b"".join(struct.pack("<f", 0.1 * (k + 1))
                                                                    for k in range(len(pictures)))
            out += b"".join(pictures)
    out += b"".join(struct.pack("<3i", *c) for c in st)
    out += b"".join(struct.pack("<4i", *t) for t in triangles)

    def pose(p):
        return bytes(8) + b"pose".ljust(16, b"\0") + b"".join(bytes(v) for v in p)
    for poses in frames:
        if len(poses) == 1:
            out += struct.pack("<i", 0) + pose(poses[0])
        else:
            out += struct.pack("<ii", 1, len(poses)) + bytes(8)
            out += b"".join(struct.pack("<f", 0.1 * (k + 1)) for k in range(len(poses)))
            out += b"".join(pose(p) for p in poses)
    return out


def alias_sign():
    """A two-sided sign: a group skin of two 6 x 2 pictures (a width no
    multiple of 4) and a single one; the seam vertices v1 and v2; a single
    frame and a group of two."""
    def lifted(up):
        return [(0, 0, up, 0), (20, 0, up, 0), (20, 0, 20 + up, 0), (0, 0, 20 + up, 0)]
    first = bytes((10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120))
    return alias_mdl([[first, bytes([200] * 12)], [bytes([200] * 12)]], (6, 2),
                     [(0, 0, 2), (0x20, 3, 2), (0x20, 3, 0), (0, 0, 0)],
                     [(1, 3, 2, 1), (1, 3, 1, 0), (0, 1, 2, 3), (0, 0, 1, 3)],
                     [[lifted(0)], [lifted(2), lifted(4)]])


def alias_picture_sign():
    """A sign with a front and a back of their own vertices: a 6 x 2 skin whose
    left half is red (index 1) and right half blue (index 2); the back's
    vertices lie on the seam, so the back shows the right half. With the
    palette that colours those indices."""
    front = [(0, 0, 2), (0, 3, 2), (0, 3, 0), (0, 0, 0)]
    back = [(0x20, s, t) for _, s, t in front]
    pose = [(0, 0, 0, 0), (20, 0, 0, 0), (20, 0, 20, 0), (0, 0, 20, 0)] * 2
    triangles = [(1, 3, 2, 1), (1, 3, 1, 0), (0, 5, 6, 7), (0, 4, 5, 7)]
    model = alias_mdl([[bytes((1, 1, 1, 2, 2, 2) * 2)]], (6, 2), front + back, triangles, [[pose]],
                      translate=(-5, 0, -5))
    palette = bytearray(b"".join(bytes((i, i, i)) for i in range(256)))
    palette[3:6] = bytes((230, 40, 30))
    palette[6:9] = bytes((30, 60, 230))
    return model, bytes(palette)


def md2_tank():
    """A panel of 100 triangles (10 x 5 quads) facing the camera, four frames
    that push it back and forth, a skin of 256 x 128 named models/tank/tank.pcx.
    Packed vertex (X, Y, Z) decodes to (tx + sx X, tz + sz Z, ty + sy Y)."""
    grid = [(10 + 2 * i, 40, 50 + 2 * j) for j in range(6) for i in range(11)]
    first = grid.index((20, 40, 60))
    grid[0], grid[first] = grid[first], grid[0]
    at = {p: k for k, p in enumerate(grid)}
    triangles = []
    for j in range(5):
        for i in range(10):
            a = at[(10 + 2 * i, 40, 50 + 2 * (j + 1))]
            b = at[(12 + 2 * i, 40, 50 + 2 * (j + 1))]
            c = at[(12 + 2 * i, 40, 50 + 2 * j)]
            d = at[(10 + 2 * i, 40, 50 + 2 * j)]
            # Seen from -z, with x to the right and y up: a top left, b top right, c bottom right.
            triangles.append(((a, b, c), (a, b, c)))
            triangles.append(((a, c, d), (a, c, d)))
    coordinates = [((x - 12) * 8, (64 - zz) * 8) for x, _, zz in grid]
    frames = []
    for k in range(4):
        frames.append(((0.5, 0.5, 0.5), (-10.0, -20.0 - k, 0.0), [(x, y, zz, 0) for x, y, zz in grid]))
    return md2(frames, triangles, coordinates, ["models/tank/tank.pcx", "other.pcx"])


def md2_bare():
    """One triangle, one frame, no skins."""
    return md2([((1, 1, 1), (0, 0, 0), [(0, 0, 0, 0), (10, 0, 0, 0), (0, 0, 10, 0)])],
               [((0, 2, 1), (0, 0, 0))], [(0, 0)], [])


# ---------------------------------------------------------------- MD3

def md3_surface(name, frames, triangles, uv, shaders, file_space=False):
    """frames: per frame the engine-space positions; a position (x, y, z) is
    stored as (x, z, y) x 64 (the file's z is up) and a triangle keeps its
    order (the swap of two axes mirrors the winding as well). With file_space
    the positions are the file's own (x, y, z), z up, as a modelling tool
    writes them."""
    vertex_count = len(frames[0])
    shader_data = b"".join(s.encode("latin-1").ljust(64, b"\0") + struct.pack("<i", k) for k, s in enumerate(shaders))
    tri_data = b"".join(struct.pack("<3i", a, b, c) for a, b, c in triangles)
    uv_data = b"".join(struct.pack("<2f", u, v) for u, v in uv)
    vertex_data = b""
    for positions in frames:
        for x, y, zz in positions:
            stored = (x, y, zz) if file_space else (x, zz, y)
            vertex_data += struct.pack("<3hH", *(round(c * 64) for c in stored), 0)
    tri_at = 108
    shader_at = tri_at + len(tri_data)
    uv_at = shader_at + len(shader_data)
    vertex_at = uv_at + len(uv_data)
    end = vertex_at + len(vertex_data)
    header = b"IDP3" + name.encode().ljust(64, b"\0") + struct.pack(
        "<10i", 0, len(frames), len(shaders), vertex_count, len(triangles), tri_at, shader_at, uv_at, vertex_at, end)
    return header + tri_data + shader_data + uv_data + vertex_data


def md3_part(frame_count, tags, surfaces, identifier=b"IDP3", version=15, gap=0):
    """tags: per frame a list of (name, origin, axis 3 x 3). With a gap, that
    many bytes of other data stand before the frames, the tags and the
    surfaces (the header's offsets name where each begins)."""
    if gap:
        return md3_part_with_gaps(frame_count, tags, surfaces, gap)
    tag_count = len(tags[0]) if tags else 0
    frames = b"".join(struct.pack("<10f", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1) + ("f%d" % k).encode().ljust(16, b"\0")
                      for k in range(frame_count))
    tag_data = b""
    for frame in tags:
        for name, origin, axis in frame:
            tag_data += name.encode().ljust(64, b"\0") + struct.pack("<3f", *origin) + struct.pack("<9f", *axis)
    body = frames + tag_data + b"".join(surfaces)
    header = identifier + struct.pack("<i", version) + b"part".ljust(64, b"\0") + struct.pack(
        "<4i", 0, frame_count, tag_count, len(surfaces)) + struct.pack("<i", 0) + struct.pack(
        "<4i", 108, 108 + len(frames), 108 + len(frames) + len(tag_data), 108 + len(body))
    return header + body


def md3_part_with_gaps(frame_count, tags, surfaces, gap):
    tag_count = len(tags[0]) if tags else 0
    frames = b"".join(struct.pack("<10f", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1) + ("f%d" % k).encode().ljust(16, b"\0")
                      for k in range(frame_count))
    tag_data = b"".join(name.encode().ljust(64, b"\0") + struct.pack("<3f", *origin) + struct.pack("<9f", *axis)
                        for frame in tags for name, origin, axis in frame)
    body, offsets = b"", []
    for block in (frames, tag_data, b"".join(surfaces)):
        body += b"\xab" * gap
        offsets.append(108 + len(body))
        body += block
    header = b"IDP3" + struct.pack("<i", 15) + b"part".ljust(64, b"\0") + struct.pack(
        "<4i", 0, frame_count, tag_count, len(surfaces)) + struct.pack("<i", 0) + struct.pack(
        "<4i", *offsets, 108 + len(body))
    return header + body


IDENTITY3 = (1, 0, 0, 0, 1, 0, 0, 0, 1)


def md3_gapped_part():
    """A part with other data between its blocks, two tagged frames and two
    surfaces whose name and shader fill their 64 bytes without a zero."""
    surfaces = [md3_box_surface("n" * 64, (0, 0, 0), (0.5, 0.5, 0.5), 2, "s" * 55 + "/body.tga"),
                md3_box_surface("x_gun", (0, 0, 1), (0.25, 0.25, 0.25), 2, "models/tank/gun")]
    tags = [[("tag_torso", (0, 0, 1), IDENTITY3)], [("tag_torso", (2, 3, 4), IDENTITY3)]]
    return md3_part(2, tags, surfaces, gap=20)


def md3_box_surface(name, centre, half, frames, shader, lift=0.0):
    vertices, triangles = box(*centre, *half)
    positions = [[(x, y + lift * k, zz) for x, y, zz, _, _ in vertices] for k in range(frames)]
    uv = [(u, v) for _, _, _, u, v in vertices]
    return md3_surface(name, positions, triangles, uv, [shader] if shader is not None else [])


def md3_soldier():
    """Legs and a belt (the lower part, at the origin), a torso, a
    head; four frames each (the head one), one column standing on the tags.
    The lower part's torso tag lifts what follows by 1 (origin (0, 0, 1));
    frame 1's tag has origin (1, 2, 3). The legs' first vertex is (1, 1, 2) in
    the engine, stored (64, 128, 64); triangle 0 is stored (0, 2, 1)."""
    # Legs from (0.2, 0, 1.4) to (1, 1, 2); their +z face's vertices 4, 5, 6, 7 are relabelled
    # 0, 2, 1, 3 (the winding stays) so that vertex 0 is the corner (1, 1, 2) and the face's
    # first triangle reads (0, 2, 1) in the engine, (0, 1, 2) in the file.
    vertices, triangles = box(0.6, 0.5, 1.7, 0.4, 0.5, 0.3)
    relabel = {4: 0, 5: 2, 6: 1, 7: 3, 0: 4, 1: 5, 2: 6, 3: 7}
    legs_vertices = [None] * len(vertices)
    for k, v in enumerate(vertices):
        legs_vertices[relabel.get(k, k)] = v
    legs_triangles = [tuple(relabel.get(i, i) for i in t) for t in triangles]
    legs_triangles.remove((0, 2, 1))
    legs_triangles.insert(0, (0, 2, 1))
    legs = md3_surface("l_legs", [[(x, y, zz) for x, y, zz, _, _ in legs_vertices]] * 4, legs_triangles,
                       [(u, v) for _, _, _, u, v in legs_vertices], ["models/players/tex/skin.tga"])
    belt = md3_box_surface("l_belt", (0.6, 0.9, 1.7), (0.45, 0.1, 0.35), 4, "")
    lower_tags = [[("tag_torso", (0, 0, 1), IDENTITY3)], [("tag_torso", (1, 2, 3), IDENTITY3)],
                  [("tag_torso", (0, 0, 1), IDENTITY3)], [("tag_torso", (0, 0, 1), IDENTITY3)]]
    lower = md3_part(4, lower_tags, [legs, belt])
    torso = md3_box_surface("u_torso", (0.6, 0.4, 1.7), (0.5, 0.4, 0.3), 4, "models\\players\\tex\\torso.tga")
    upper = md3_part(4, [[("tag_head", (0, 0, 0.9), IDENTITY3)]] * 4, [torso])
    head = md3_part(1, [], [md3_box_surface("h_head", (0.6, 0.2, 1.7), (0.2, 0.2, 0.2), 1, "skin.tga")])
    return lower, upper, head


def file_box(lo, hi):
    """A box in a z-up file's own space, as a modelling tool exports it: 24
    vertices (x, y, z) with u, v and 12 triangles wound as the format's
    renderer wants its front faces: clockwise seen from outside, so that
    (b - a) x (c - a) points into the box."""
    centre = [(lo[k] + hi[k]) / 2 for k in range(3)]
    half = [(hi[k] - lo[k]) / 2 for k in range(3)]
    vertices, triangles = [], []
    for axis in range(3):
        for sign in (1, -1):
            n = [0, 0, 0]
            n[axis] = sign
            # u x v = n: the corners c - u - v, c + u - v, c + u + v, c - u + v run anticlockwise about n.
            u_axis, v_axis = (axis + 1) % 3, (axis + 2) % 3
            u = [0, 0, 0]
            v = [0, 0, 0]
            u[u_axis] = half[u_axis] * sign
            v[v_axis] = half[v_axis]
            c = [centre[k] + n[k] * half[k] for k in range(3)]
            base = len(vertices)
            for a, b, tu, tv in ((-1, -1, 0, 1), (1, -1, 1, 1), (1, 1, 1, 0), (-1, 1, 0, 0)):
                vertices.append((tuple(c[k] + a * u[k] + b * v[k] for k in range(3)), (tu, tv)))
            triangles += [(base, base + 2, base + 1), (base, base + 3, base + 2)]
    return vertices, triangles


def md3_file_surface(name, boxes, shader, frames=1):
    """A surface of boxes given in the file's own space (z up)."""
    positions, uv, triangles = [], [], []
    for lo, hi in boxes:
        vertices, tris = file_box(lo, hi)
        base = len(positions)
        positions += [p for p, _ in vertices]
        uv += [t for _, t in vertices]
        triangles += [(a + base, b + base, c + base) for a, b, c in tris]
    return md3_surface(name, [positions] * frames, triangles, uv, [shader], file_space=True)


def md3_player():
    """A player model as modelling tools write one for the format: z up, x
    forward, y to the model's left, sizes in the format's units. The lower
    part stands on its feet at the lowest z (-1.5), its left foot (y > 0)
    reaching forward to x = 0.75, the hips at z = 0; the torso tag sits on the
    hips. The upper part's head tag is turned 90 degrees about z (its forward
    axis points to the left). Shader names are the exporter's full paths.
    Coordinates are multiples of 1/64, which the format stores exactly."""
    legs = md3_file_surface("l_legs", [((-0.25, -0.375, -1.25), (0.25, 0.375, 0.0)),   # legs
                                       ((-0.25, 0.125, -1.5), (0.75, 0.375, -1.25)),   # left foot, toes forward
                                       ((-0.25, -0.375, -1.5), (0.25, -0.125, -1.25))],  # right foot
                            "models/players/grunt/grunt.tga", frames=2)
    lower = md3_part(2, [[("tag_torso", (0, 0, 0.1), IDENTITY3)]] * 2, [legs])
    torso = md3_file_surface("u_torso", [((-0.3, -0.5, 0.0), (0.3, 0.5, 1.2))],
                             "C:\\quake3\\baseq3\\models\\players\\grunt\\grunt.tga")
    turned = (0, 1, 0, -1, 0, 0, 0, 0, 1)  # forward along y, left along -x, up along z
    upper = md3_part(1, [[("tag_head", (0.1, 0.2, 1.3), turned)]], [torso])
    head = md3_part(1, [], [md3_file_surface("h_head", [((-0.2, -0.2, 0.0), (0.2, 0.2, 0.4))], "")])
    return lower, upper, head


# ---------------------------------------------------------------- MDL

def pack_runs(runs):
    """runs: [(valid, total, values)] -> bytes."""
    out = b""
    for v, t, values in runs:
        out += bytes((v, t)) + struct.pack("<%dh" % len(values), *values)
    return out


def mdl(frames=6, textures=None, identifier=b"IDST", version=10, group=0, bones=None, commands=None,
        body_parts=None, texture_file=False, name="crate"):
    """A studio model: bones, one sequence, paletted textures, body parts of
    models with one mesh of strips and fans each (by default one body part of
    one model). body_parts: per body part a list of models, each (name,
    vertices, vertex bones, commands). With texture_file the textures and
    skins go into a texture file of their own, as the model compiler writes
    large models, and (model, texture file) is returned."""
    if textures is None:
        textures = [mdl_palette_texture()]
    if bones is None:
        bones = [(-1, (0, 0, 0, 0, 0, 0), (0.1, 0.1, 0.1, 0.0005, 0.0005, 0.01)),
                 (0, (0, 1, 0, 0, 0, 0), (1, 1, 1, 0.0005, 0.0005, 0.0005))]
    vertices = [(-1, -1, 0), (-1, 0, 0), (0, -1, 0), (0, 0, 0), (1, -1, 0),   # the strip's band
                (-1, 0.2, 0), (-1, 1, 0), (1, 1, 0), (1, 0.2, 0)]             # the fan's quad
    vertex_bones = [0, 0, 0, 0, 0, 1, 1, 1, 1]
    if commands is None:
        strip = [(0, 0, 0), (1, 0, 2), (2, 1, 0), (3, 1, 2), (4, 3, 0)]
        fan = [(5, 0, 3), (6, 0, 0), (7, 3, 0), (8, 3, 3)]
        commands = struct.pack("<h", 5) + b"".join(struct.pack("<4h", i, 0, s, t) for i, s, t in strip)
        commands += struct.pack("<h", -4) + b"".join(struct.pack("<4h", i, 0, s, t) for i, s, t in fan)
        commands += struct.pack("<h", 0)
    if body_parts is None:
        body_parts = [[("body", vertices, vertex_bones, commands)]]

    data = bytearray(244)
    def append(blob, into=data):
        at = len(into)
        into.extend(blob)
        while len(into) % 4:
            into.append(0)
        return at

    bone_at = append(b"".join(("bone%d" % k).encode().ljust(32, b"\0") + struct.pack("<ii", parent, 0) +
                              struct.pack("<6i", -1, -1, -1, -1, -1, -1) + struct.pack("<6f", *value) +
                              struct.pack("<6f", *scale) for k, (parent, value, scale) in enumerate(bones)))
    # Animation: per bone six offsets from its record; runs behind the records.
    records = len(bones) * 12
    channels = {
        # Root: x position runs (v = 2, t = 5) then (1, 1); z rotation a slow turn.
        (0, 0): pack_runs([(2, 5, [10, 20]), (1, 1, [30])]),
        (0, 5): pack_runs([(6, 6, [0, 10, 20, 30, 40, 50])]),
        # The child's x rotation moves by 0.0005 per frame: never blended.
        (1, 3): pack_runs([(6, 6, [0, 1, 2, 3, 4, 5])]),
    }
    blobs = b""
    offsets = [[0] * 6 for _ in bones]
    for (b, c), runs in sorted(channels.items()):
        if b >= len(bones):
            continue
        offsets[b][c] = records - b * 12 + len(blobs)
        blobs += runs
    anim = b"".join(struct.pack("<6H", *o) for o in offsets) + blobs
    anim_at = append(anim)
    seq = bytearray(176)
    seq[0:5] = b"idle\0"
    struct.pack_into("<i", seq, 56, frames)
    struct.pack_into("<f", seq, 32, 30.0)     # frames per second
    struct.pack_into("<i", seq, 120, 1)       # one blend
    struct.pack_into("<i", seq, 124, anim_at)
    struct.pack_into("<i", seq, 156, group)
    seq_at = append(bytes(seq))
    group_record = bytearray(104)
    group_record[0:8] = b"default\0"
    group_at = append(bytes(group_record))
    # The textures and skins: in the model, or in a texture file with a header of its own.
    textures_in = bytearray(244) if texture_file else data
    texture_records = bytearray(80 * len(textures))
    texture_data_at = []
    for _, width, height, indices, palette in textures:
        texture_data_at.append(append(bytes(indices) + bytes(palette), textures_in))
    for k, (texture_name, width, height, _, _) in enumerate(textures):
        struct.pack_into("<64siiii", texture_records, 80 * k, texture_name.encode(), 0, width, height,
                         texture_data_at[k])
    texture_at = append(bytes(texture_records), textures_in)
    skin_at = append(b"".join(struct.pack("<H", k) for k in range(len(textures))), textures_in)
    body_records = bytearray()
    for part in body_parts:
        model_records = bytearray()
        for model_name, model_vertices, model_bones, model_commands in part:
            commands_at = append(model_commands)
            # A normal per vertex, as the compiler writes them (the commands name normal 0).
            mesh_at = append(struct.pack("<5i", 3, commands_at, 0, len(model_vertices), 0))
            vertex_bone_at = append(bytes(model_bones))
            vertex_at = append(b"".join(struct.pack("<3f", *v) for v in model_vertices))
            normal_bone_at = append(bytes(model_bones))
            normal_at = append(b"".join(struct.pack("<3f", 0, 0, 1) for _ in model_vertices))
            model = bytearray(112)
            model[0:len(model_name)] = model_name.encode()
            struct.pack_into("<iiiiiiii", model, 72, 1, mesh_at, len(model_vertices), vertex_bone_at, vertex_at,
                             len(model_vertices), normal_bone_at, normal_at)
            model_records += model
        model_at = append(bytes(model_records)) if part else 0
        body = bytearray(76)
        body[0:len(part[0][0]) if part else 0] = part[0][0].encode() if part else b""
        struct.pack_into("<iii", body, 64, len(part), 1, model_at)
        body_records += body
    body_at = append(bytes(body_records))

    def header(into, file_name):
        into[0:4] = identifier
        struct.pack_into("<i", into, 4, version)
        into[8:8 + len(file_name) + 1] = file_name.encode() + b"\0"
        struct.pack_into("<i", into, 72, len(into))

    header(data, name + ".mdl")
    struct.pack_into("<ii", data, 140, len(bones), bone_at)
    struct.pack_into("<ii", data, 164, 1, seq_at)
    struct.pack_into("<ii", data, 172, 1, group_at)
    struct.pack_into("<ii", data, 204, len(body_parts), body_at)
    if texture_file:
        header(textures_in, name + "T.mdl")
    tables = textures_in
    struct.pack_into("<iii", tables, 180, len(textures), texture_at, texture_data_at[0] if textures else 0)
    struct.pack_into("<ii", tables, 192, len(textures), 1)
    struct.pack_into("<i", tables, 200, skin_at)
    if texture_file:
        return bytes(data), bytes(textures_in)
    return bytes(data)


def mdl_commands(kind, corners):
    """One strip (kind > 0) or fan (kind < 0) of (vertex, s, t) corners, and the list's end."""
    count = len(corners) if kind > 0 else -len(corners)
    return (struct.pack("<h", count) + b"".join(struct.pack("<4h", i, 0, s_, t) for i, s_, t in corners) +
            struct.pack("<h", 0))


def mdl_scientist(texture_file=True):
    """A character as the model compiler writes one: body parts of their own
    (a body, a choice of heads, a hand and an empty part), the first model of
    each the one shown, and its textures in a texture file of their own. The
    body is the crate's strip and fan; the first head a fan at y 1.2 to 1.6;
    the second head, never shown, a strip far out at x = 50; the hand a strip
    at x = 2."""
    body_vertices = [(-1, -1, 0), (-1, 0, 0), (0, -1, 0), (0, 0, 0), (1, -1, 0),
                     (-1, 0.2, 0), (-1, 1, 0), (1, 1, 0), (1, 0.2, 0)]
    body_commands = (mdl_commands(5, [(0, 0, 0), (1, 0, 2), (2, 1, 0), (3, 1, 2), (4, 3, 0)])[:-2] +
                     mdl_commands(-4, [(5, 0, 3), (6, 0, 0), (7, 3, 0), (8, 3, 3)]))
    head_vertices = [(-0.2, 1.2, 0), (-0.2, 1.6, 0), (0.2, 1.6, 0), (0.2, 1.2, 0)]
    far_vertices = [(50, 0, 0), (50, 1, 0), (51, 0, 0)]
    hand_vertices = [(2, 0, 0), (2, 0.3, 0), (2.3, 0, 0), (2.3, 0.3, 0)]
    parts = [
        [("body", body_vertices, [0, 0, 0, 0, 0, 1, 1, 1, 1], body_commands)],
        [("head1", head_vertices, [1] * 4, mdl_commands(-1, [(0, 0, 3), (1, 0, 0), (2, 3, 0), (3, 3, 3)])),
         ("head2", far_vertices, [0] * 3, mdl_commands(1, [(0, 0, 0), (1, 0, 3), (2, 3, 0)]))],
        [("hand", hand_vertices, [0] * 4, mdl_commands(1, [(0, 0, 0), (1, 0, 3), (2, 3, 0), (3, 3, 3)]))],
        [],
    ]
    return mdl(frames=3, body_parts=parts, texture_file=texture_file, name="scientist")


def mdl_standing():
    """A figure standing 2.5 units tall on the file's z (up, as the model
    compiler's space has it), one strip of five corners, skinned with a
    320 x 200 texture as real models are (not square), its corners' texels
    chosen so that u = s / 320 and v = t / 200 are quarters."""
    vertices = [(-0.5, 0, 0), (-0.5, 0, 2), (0.5, 0, 0), (0.5, 0, 2), (0, 0, 2.5)]
    commands = mdl_commands(5, [(0, 0, 200), (1, 80, 50), (2, 320, 200), (3, 240, 150), (4, 160, 0)])
    return mdl(frames=3, textures=[mdl_plain_texture("figure", 320, 200)],
               body_parts=[[("figure", vertices, [0] * 5, commands)]], name="standing")


def mdl_turned_root(axis):
    """A figure as modelling tools export one: its root bone stands at
    (0.5, 0.25, 1) turned +90 degrees about the file's x, y or z (axis 0, 1
    or 2); a child 2 along the root's y, and a grandchild 1 along the child's
    z, turned +90 degrees about its own z. Each vertex is written in its
    bone's space, as the model compiler writes them: (1, 0, 0) on the root,
    the child's origin and (1, 0, 0) on the child, (1, 0, 0) on the
    grandchild, one fan. The sequence turns the root a further 90 degrees
    about z by frame 1 (its z angle's channel, scaled by pi / 20); nothing
    else moves."""
    turn = [0.0, 0.0, 0.0]
    turn[axis] = math.pi / 2
    zero = (0, 0, 0, 0, 0, 0)
    bones = [(-1, (0.5, 0.25, 1) + tuple(turn), (0, 0, 0, 0, 0, math.pi / 20)),
             (0, (0, 2, 0, 0, 0, 0), zero),
             (1, (0, 0, 1, 0, 0, math.pi / 2), zero)]
    vertices = [(1, 0, 0), (0, 0, 0), (1, 0, 0), (1, 0, 0)]
    commands = mdl_commands(-4, [(0, 0, 0), (1, 0, 3), (2, 3, 3), (3, 3, 0)])
    return mdl(frames=3, bones=bones, body_parts=[[("figure", vertices, [0, 1, 1, 2], commands)]],
               name="turned_" + "xyz"[axis])


def mdl_palette_texture():
    """4 x 4 texels, each its own palette entry: red, green, blue and yellow quarters."""
    palette = bytearray(768)
    colours = [(220, 40, 40), (40, 200, 60), (40, 60, 220), (230, 210, 40)]
    for k in range(16):
        r, g, b = colours[(k // 4 // 2) * 2 + (k % 4) // 2]
        palette[3 * k:3 * k + 3] = bytes((r, g, max(0, b - k)))
    return ("../../escape.bmp", 4, 4, list(range(16)), palette)


def mdl_plain_texture(name, width, height):
    palette = bytearray(768)
    for k in range(256):
        palette[3 * k:3 * k + 3] = bytes((k, 255 - k, (k * 7) % 256))
    return (name, width, height, [(x * 3 + y) % 256 for y in range(height) for x in range(width)], palette)


# ---------------------------------------------------------------- malformed samples

def malformed():
    out = {}
    scene = tds_box_scene()
    # A chunk of length 0 would read the same chunk for ever.
    editor = scene.index(b"12box\0") - 6  # the box's named-object chunk
    out[("3ds", "chunk-length-zero")] = scene[:editor + 2] + struct.pack("<I", 0) + scene[editor + 6:]
    out[("3ds", "chunk-longer-than-parent")] = scene[:editor + 2] + struct.pack("<I", 0x7FFFFFF0) + scene[editor + 6:]
    out[("3ds", "not-a-3ds-file")] = b"MZ" + scene[2:]
    vertices = scene.index(b"12box\0") + 6 + 6  # its mesh's vertex list
    out[("3ds", "vertex-count-beyond-chunk")] = scene[:vertices + 6] + struct.pack("<H", 9000) + scene[vertices + 8:]
    nan = bytearray(scene)
    struct.pack_into("<f", nan, vertices + 8, float("nan"))
    out[("3ds", "vertex-not-a-number")] = bytes(nan)
    faces = vertices + struct.unpack_from("<I", scene, vertices + 2)[0]  # the face list follows
    bad_face = bytearray(scene)
    struct.pack_into("<H", bad_face, faces + 8, 500)
    out[("3ds", "face-index-beyond-vertices")] = bytes(bad_face)
    quote = scene.replace(b"skin map.bmp\0", b'skin"ap.bmp\0')
    out[("3ds", "texture-name-with-quote")] = quote
    keys = scene.index(struct.pack("<HI", 0xB021, 6 + 14 + 2 * (6 + 16)))  # the box's rotation track
    many = bytearray(scene)
    struct.pack_into("<H", many, keys + 6 + 10, 4000)
    out[("3ds", "key-count-beyond-track")] = bytes(many)
    out[("3ds", "truncated")] = scene[: len(scene) // 2]

    tank = md2_tank()
    out[("md2", "identifier-idp3")] = b"IDP3" + tank[4:]
    out[("md2", "wrong-version")] = tank[:4] + struct.pack("<i", 7) + tank[8:]
    for name, offset, value in (("skin-width-zero", 8, 0), ("skin-height-zero", 12, 0), ("no-frames", 40, 0),
                                ("no-triangles", 32, 0), ("frame-count-beyond-file", 40, 100000),
                                ("triangle-offset-beyond-file", 52, 0x7FFFFFF0),
                                ("negative-skin-count", 20, -1)):
        b = bytearray(tank)
        struct.pack_into("<i", b, offset, value)
        out[("md2", name)] = bytes(b)
    b = bytearray(tank)
    tri_at = struct.unpack_from("<i", tank, 52)[0]
    struct.pack_into("<H", b, tri_at, 4000)
    out[("md2", "vertex-index-beyond-frame")] = bytes(b)
    b = bytearray(tank)
    skin_at = struct.unpack_from("<i", tank, 44)[0]
    b[skin_at:skin_at + 64] = b"models/tank/ab".ljust(64, b"\0")
    out[("md2", "skin-name-too-short")] = bytes(b)
    out[("md2", "truncated")] = tank[:200]

    lower, upper, head = md3_soldier()
    out[("md3", "identifier-idp2")] = b"IDP2" + lower[4:]
    b = bytearray(lower)
    struct.pack_into("<i", b, 84, 1000)
    out[("md3", "surface-count-beyond-file")] = bytes(b)
    surface = 108 + 4 * 56 + 4 * 112
    b = bytearray(lower)
    struct.pack_into("<i", b, surface + 80, 70000)
    out[("md3", "more-than-65535-vertices")] = bytes(b)
    b = bytearray(lower)
    struct.pack_into("<i", b, surface + 88, 0x7FFFFFF0)
    out[("md3", "triangle-offset-beyond-file")] = bytes(b)
    b = bytearray(lower)
    tri_at = surface + struct.unpack_from("<i", lower, surface + 88)[0]
    struct.pack_into("<i", b, tri_at, 900)
    out[("md3", "vertex-index-beyond-surface")] = bytes(b)
    b = bytearray(lower)
    struct.pack_into("<i", b, 76, 100000)
    out[("md3", "frame-count-beyond-file")] = bytes(b)
    out[("md3", "truncated")] = lower[:300]

    crate = mdl()
    out[("mdl", "identifier-idsq")] = b"IDSQ" + crate[4:]
    out[("mdl", "version-6")] = crate[:4] + struct.pack("<i", 6) + crate[8:]
    for name, offset, value in (("bone-count-above-1000", 140, 1001), ("bone-table-beyond-file", 144, 0x7FFFFFF0),
                                ("texture-table-beyond-file", 184, 0x7FFFFFF0),
                                ("body-part-table-beyond-file", 208, 0x7FFFFFF0),
                                ("skin-reference-count-zero", 192, 0)):
        b = bytearray(crate)
        struct.pack_into("<i", b, offset, value)
        out[("mdl", name)] = bytes(b)
    out[("mdl", "bone-parent-after-bone")] = mdl(bones=[(1, (0,) * 6, (1,) * 6), (-1, (0,) * 6, (1,) * 6)])
    out[("mdl", "strip-of-two-vertices")] = mdl(commands=struct.pack("<h", 2) + struct.pack("<8h", 0, 0, 0, 0, 1, 0, 0, 0) + struct.pack("<h", 0))
    out[("mdl", "vertex-index-beyond-model")] = mdl(commands=struct.pack("<h", 3) + struct.pack("<12h", 0, 0, 0, 0, 1, 0, 0, 0, 99, 0, 0, 0) + struct.pack("<h", 0))
    out[("mdl", "more-than-800-items")] = mdl(commands=(struct.pack("<h", 3) + struct.pack("<12h", 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0)) * 801 + struct.pack("<h", 0))
    out[("mdl", "texture-width-zero")] = mdl(textures=[("t", 0, 4, [], bytes(768))])
    b = bytearray(crate)
    texture_at = struct.unpack_from("<i", crate, 184)[0]
    struct.pack_into("<i", b, texture_at + 76, len(crate) - 100)  # the texels fit, the palette does not
    out[("mdl", "palette-beyond-file")] = bytes(b)
    big = mdl(frames=100000)
    out[("mdl", "baked-size-beyond-cap")] = big
    zero_run = mdl()
    b = bytearray(zero_run)
    # The root's x position run: its length 0 would never end the walk.
    anim_at = struct.unpack_from("<i", zero_run, struct.unpack_from("<i", zero_run, 168)[0] + 124)[0]
    first = anim_at + struct.unpack_from("<H", zero_run, anim_at)[0]
    b[first + 1] = 0
    out[("mdl", "run-of-length-zero")] = bytes(b)
    b = bytearray(zero_run)
    b[first] = 0
    out[("mdl", "run-without-values")] = bytes(b)
    b = bytearray(zero_run)
    vertex_bones = bytes((0, 0, 0, 0, 0, 1, 1, 1, 1))
    at = zero_run.index(vertex_bones)
    b[at] = 7
    out[("mdl", "vertex-bone-beyond-bones")] = bytes(b)
    out[("mdl", "truncated")] = crate[:300]

    sign = alias_sign()
    skins_at = 84
    st_at = skins_at + (4 + 4 + 8 + 24) + (4 + 12)  # a group of two 6 x 2 pictures, then a single one
    tri_at = st_at + 4 * 12
    frames_at = tri_at + 4 * 16
    for name, offset, value in (("alias-skin-width-zero", 52, 0), ("alias-vertex-count-zero", 60, 0),
                                ("alias-without-frames", 68, 0), ("alias-frame-count-beyond-file", 68, 1000),
                                ("alias-skin-group-of-no-pictures", skins_at + 4, 0),
                                ("alias-vertex-index-beyond-vertices", tri_at + 4, 4),
                                ("alias-frame-group-of-no-poses", frames_at + 4 + 24 + 16 + 4, 0)):
        b = bytearray(sign)
        struct.pack_into("<i", b, offset, value)
        out[("mdl", name)] = bytes(b)
    out[("mdl", "alias-truncated")] = sign[:len(sign) - 1]
    return out


def md3_bundle(lower, upper, head):
    """The fuzz target's input: three u32 sizes, then the three parts."""
    return struct.pack("<3I", len(lower), len(upper), len(head)) + lower + upper + head


def main():
    write(os.path.join(MODELS, "box.3ds"), tds_box_scene())
    write(os.path.join(MODELS, "nested.3ds"), tds_nested_scene())
    write(os.path.join(MODELS, "crate.3ds"), tds_crate_scene())
    write(os.path.join(MODELS, "tank.md2"), md2_tank())
    write(os.path.join(MODELS, "bare.md2"), md2_bare())
    lower, upper, head = md3_soldier()
    for name, data in (("lower", lower), ("upper", upper), ("head", head)):
        write(os.path.join(MODELS, "soldier", name + ".md3"), data)
    for name, data in zip(("lower", "upper", "head"), md3_player()):
        write(os.path.join(MODELS, "player", name + ".md3"), data)
    write(os.path.join(MODELS, "player", "grunt.tga"), tga(4, 4, lambda x, y: (120, 100, 80)))
    # A part with tags for two frames and a surface of four (as the lower and the upper part, the
    # upper's last two frames keep the lower's last tag).
    short_tags = md3_part(2, [[("tag_torso", (0, 0, 2), IDENTITY3)]] * 2,
                          [md3_box_surface("l_long", (0, 0, 0), (0.5, 0.5, 0.5), 4, "skin.tga", lift=0.25)])
    write(os.path.join(MODELS, "short_tags", "lower.md3"), short_tags)
    textures = [mdl_palette_texture(), mdl_plain_texture("wide", 100, 60), mdl_plain_texture("long", 300, 20),
                mdl_plain_texture("dot", 1, 1)]
    write(os.path.join(MODELS, "crate.mdl"), mdl(frames=6, textures=textures))
    write(os.path.join(MODELS, "short.mdl"), mdl(frames=3))
    write(os.path.join(MODELS, "still.mdl"), mdl(frames=1))
    write(os.path.join(MODELS, "standing.mdl"), mdl_standing())
    for axis in range(3):
        write(os.path.join(MODELS, "turned_%s.mdl" % "xyz"[axis]), mdl_turned_root(axis))
    write(os.path.join(MODELS, "elsewhere.mdl"), mdl(frames=3, group=1))
    scientist, scientist_textures = mdl_scientist()
    write(os.path.join(MODELS, "scientist.mdl"), scientist)
    write(os.path.join(MODELS, "scientistT.mdl"), scientist_textures)
    # The same model whose texture file went missing.
    write(os.path.join(MODELS, "bare.mdl"), scientist)
    write(os.path.join(MODELS, "dressed.mdl"), mdl_scientist(texture_file=False))
    sign, palette = alias_picture_sign()
    write(os.path.join(MODELS, "quake", "sign.mdl"), sign)
    write(os.path.join(MODELS, "quake", "palette.lmp"), palette)
    # The pictures the models name.
    write(os.path.join(MODELS, "tank.bmp"), bmp(16, 8, lambda x, y: (200, 60, 40) if x < 8 else (60, 180, 70)))
    write(os.path.join(MODELS, "soldier", "skin.tga"),
          tga(8, 8, lambda x, y: (230, 200, 60) if (x // 2 + y // 2) % 2 else (150, 120, 30)))
    write(os.path.join(MODELS, "soldier", "torso.tga"), tga(4, 4, lambda x, y: (70, 90, 200)))

    for (fmt, name), data in malformed().items():
        write(os.path.join(MALFORMED, fmt, name), data)
        if fmt == "md3":
            write(os.path.join(MALFORMED, fmt, name), md3_bundle(data, b"", b""))
    for fmt, samples in (("3ds", {"box": tds_box_scene(), "nested": tds_nested_scene()}),
                         ("md2", {"tank": md2_tank(), "bare": md2_bare(), "roof": md2_roof(True),
                                  "roof-reordered": md2_roof(False, (3, 2, 1, 0, 4))}),
                         ("md3", {"soldier": md3_bundle(lower, upper, head), "lower-only": md3_bundle(lower, b"", b""),
                                  "gaps-and-long-names": md3_bundle(md3_gapped_part(), b"", b"")}),
                         ("mdl", {"short": mdl(frames=3), "still": mdl(frames=1), "alias-sign": alias_sign(),
                                  "body-parts-without-textures": scientist,
                                  "texture-file": scientist_textures})):
        for name, data in samples.items():
            write(os.path.join(CORPUS, "model_" + fmt, name), data)


if __name__ == "__main__":
    main()
