#!/usr/bin/env python3
"""Writes the map loader's test archives and malformed maps, deterministically.

    tools/bspmap/make_maps.py           write them
    tools/bspmap/make_maps.py --check   exit 1 when a committed file differs
    tools/bspmap/make_maps.py --arena PATH   write the benchmarks' arena there
    tools/bspmap/make_maps.py --stages PATH  the arena with many stages over its floor and ceiling

room46.pk3 and room47.pk3 hold the same lightmapped room (IBSP versions 46
and 47): a floor polygon, a mesh face, a billboard, a sky face and a Bezier
arch of 5 x 3 control points, two lightmaps, a node tree over three leaves
and visibility vectors; beside the map a shader script with blend,
alpha-test, animated and scrolling stages, and TGA textures.

hall46.pk3 holds a closed hall as the common map compilers write it: walls
and floor of several polygons each, their vertices in strip or shuffled order
and their surfaces as the faces' own index triangles (a fan over those
vertices leaves holes); fan-ordered ceiling polygons without index lists; a
two-stage wall shader; a vertex-lit curved patch in one corner (lightmap -1,
lightmap coordinates that are not numbers); four quadrant leaves, each
holding the faces that bound it.

Outputs:
  tests/fixtures/bspmap/room46.pk3, room47.pk3, open_room46.pk3, hall46.pk3
  tests/malformed/ibsp/<fault>.bsp   maps each broken in one way
  fuzz/corpus/ibsp_map/room.bsp, hall.bsp
"""

import os
import struct
import sys
import zipfile
import io

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

ENTITIES, TEXTURES, PLANES, NODES, LEAVES, LEAF_FACES, LEAF_BRUSHES, MODELS, BRUSHES, BRUSH_SIDES, \
    VERTICES, MESH_VERTICES, EFFECTS, FACES, LIGHTMAPS, LIGHT_VOLUMES, VISIBILITY = range(17)

SHADER = b"""// the room's shaders
textures/room/glass
{
  cull none
  {
    map textures/room/glass.tga
    blendfunc blend
  }
  {
    map $lightmap
    blendfunc GL_DST_COLOR GL_ZERO
  }
}
textures/room/grate
{
  surfaceparm nonsolid
  {
    map textures/room/grate.tga
    alphafunc GE128
    depthwrite
  }
}
textures/room/lamp
{
  {
    animmap 5 textures/room/lamp1.tga textures/room/lamp2.tga textures/room/lamp3.tga
    blendfunc add
  }
}
textures/room/sky
{
  surfaceparm sky
  surfaceparm nonsolid
  {
    map textures/room/clouds.tga
    tcmod scroll 250 -130
    tcmod scale 2 2
  }
}
"""

TEXTURE_NAMES = ["textures/room/floor", "textures/room/glass", "textures/room/grate", "textures/room/lamp",
                 "textures/room/sky", "textures/room/arch"]


def tga(colour, side=4):
    """An uncompressed 32-bit TGA of one colour (B, G, R, A)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, side, side, 32, 8)
    return header + bytes(colour) * (side * side)


def vertex(x, y, z, s=0.0, t=0.0, u=0.0, v=0.0, colour=(200, 180, 160, 255)):
    return struct.pack("<3f2f2f3f4B", x, y, z, s, t, u, v, 0.0, 0.0, 1.0, *colour)


def face(texture, kind, first_vertex, vertex_count, first_index, index_count, lightmap, size=(0, 0)):
    return struct.pack("<8i2i2i3f3f3f3f2i", texture, -1, kind, first_vertex, vertex_count, first_index, index_count,
                       lightmap, 0, 0, 128, 128, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, *size)


def room_lumps():
    lumps = [b""] * 17
    lumps[ENTITIES] = b'{\n"classname" "worldspawn"\n}\n\x00'
    lumps[TEXTURES] = b"".join(struct.pack("<64sii", n.encode(), 0, 1) for n in TEXTURE_NAMES)
    lumps[PLANES] = b"".join(struct.pack("<4f", 0, 0, 1, 0) for _ in range(2))
    verts = []
    # 0-3: floor; 4-7: glass (mesh); 8-11: sky; 12: billboard; 13-27: the arch, 5 x 3 control points.
    for (x, y) in ((0, 0), (512, 0), (0, 512), (512, 512)):
        verts.append(vertex(x, y, 0, x / 64, y / 64, x / 512, y / 512))
    for (x, z) in ((0, 0), (256, 0), (0, 128), (256, 128)):
        verts.append(vertex(x, 256, z, x / 64, z / 64, 0.5, 0.5))
    for (x, y) in ((0, 0), (512, 0), (0, 512), (512, 512)):
        verts.append(vertex(x, y, 384, x / 512, y / 512))
    verts.append(vertex(256, 256, 200))
    for j in range(3):
        for i in range(5):
            height = (0, 512, 0, 512, 0)[i]  # two bays, each bending by 256 units
            verts.append(vertex(64 * i, 448 + 32 * j, height, i / 4, j / 2, i / 4, j / 2, (255, 255, 255, 255)))
    lumps[VERTICES] = b"".join(verts)
    lumps[MESH_VERTICES] = struct.pack("<6i", 0, 1, 2, 2, 1, 3)
    faces = [
        face(0, 1, 0, 4, 0, 0, 0),              # floor polygon
        face(1, 3, 4, 4, 0, 6, 1),              # glass mesh
        face(4, 1, 8, 4, 0, 0, -1),             # sky
        face(3, 4, 12, 1, 0, 0, -1),            # lamp billboard
        face(5, 2, 13, 15, 0, 0, 0, (5, 3)),    # the arch
        face(2, 1, 0, 4, 0, 0, 2),              # grate, lightmap number = the count: none
    ]
    lumps[FACES] = b"".join(faces)
    lumps[LIGHTMAPS] = bytes([60, 50, 40]) * (128 * 128) + bytes([200, 100, 50]) * (128 * 128)
    lumps[NODES] = struct.pack("<9i", 0, 1, -1, 0, 0, 0, 512, 512, 512) + \
        struct.pack("<9i", 1, -2, -3, 0, 0, 0, 512, 512, 512)
    lumps[LEAVES] = b"".join(struct.pack("<12i", cluster, 0, 0, 0, 0, 512, 512, 512, first, count, 0, 0)
                             for cluster, first, count in ((0, 0, 2), (1, 2, 2), (-1, 4, 2)))
    lumps[LEAF_FACES] = struct.pack("<6i", 0, 1, 2, 3, 4, 5)
    lumps[VISIBILITY] = struct.pack("<ii", 2, 1) + bytes([0x03, 0x03]) + bytes(2)
    return lumps


def open_room_lumps():
    """The same room with the arch's and the grate's leaf in cluster 1, the eye's own
    cluster, so that the visibility pass draws them from inside the room."""
    lumps = room_lumps()
    lumps[LEAVES] = b"".join(struct.pack("<12i", cluster, 0, 0, 0, 0, 512, 512, 512, first, count, 0, 0)
                             for cluster, first, count in ((0, 0, 2), (1, 2, 2), (1, 4, 2)))
    return lumps


def ibsp(lumps, version=46):
    out = bytearray(b"IBSP" + struct.pack("<i", version))
    offset = 8 + 17 * 8
    for lump in lumps:
        out += struct.pack("<ii", offset, len(lump))
        offset += len(lump)
    for lump in lumps:
        out += lump
    return bytes(out)


def pk3(members):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            z.writestr(info, data, compresslevel=6)
    return buffer.getvalue()


def room_archive(version, lumps=None):
    textures = [("textures/room/%s.tga" % n, tga(c)) for n, c in (
        ("floor", (90, 90, 90, 255)), ("glass", (200, 220, 240, 96)), ("grate", (40, 40, 40, 128)),
        ("lamp1", (0, 200, 255, 255)), ("lamp2", (0, 160, 255, 255)), ("lamp3", (0, 120, 255, 255)),
        ("clouds", (255, 200, 160, 255)), ("arch", (120, 140, 160, 255)))]
    return pk3([("maps/room.bsp", ibsp(lumps or room_lumps(), version)), ("scripts/room.shader", SHADER)] + textures)


# ---- The hall: a closed room as the common compilers write it ----

HALL = 1024      # the hall spans -HALL..HALL across, 0..HALL_HEIGHT up (map units)
HALL_HEIGHT = 512
HALL_TEXTURES = ["textures/hall/wall", "textures/hall/floor", "textures/hall/ceiling", "textures/hall/panel",
                 "textures/hall/pillar"]
WALL, FLOOR, CEILING, PANEL, PILLAR = range(5)

HALL_SHADER = b"""// the hall's panelled wall: its texture, then its lightmap multiplied in
textures/hall/panel
{
  {
    map textures/hall/panel.tga
  }
  {
    map $lightmap
    blendfunc filter
  }
}
"""


def checker(a, b, side=8, cell=2):
    """An uncompressed 32-bit TGA of two colours (B, G, R, A) in squares of `cell` texels."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, side, side, 32, 8)
    texels = b"".join(bytes(a if ((x // cell) + (y // cell)) % 2 == 0 else b) for y in range(side) for x in range(side))
    return header + texels


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add(a, b, k=1.0):
    return (a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


class Hall:
    """Collects a map's vertices, index triangles and faces with their boxes."""

    def __init__(self, extent=HALL, height=HALL_HEIGHT):
        self.extent, self.height = extent, height
        self.vertices = []
        self.indices = []
        self.faces = []   # (raw face bytes, box lo, box hi)

    def vertex(self, p, normal, st, lm, colour=(255, 255, 255, 255)):
        self.vertices.append(struct.pack("<3f2f2f3f4B", p[0], p[1], p[2], st[0], st[1], lm[0], lm[1], *normal, *colour))

    def face(self, texture, kind, first, count, first_index, index_count, lightmap, normal, lo, hi, size=(0, 0),
             box=None):
        lm_box = box or ((0, 0, 0), (0, 0, 0))
        raw = struct.pack("<8i2i2i3f3f3f3f2i", texture, -1, kind, first, count, first_index, index_count, lightmap,
                          0, 0, 128, 128, 0, 0, 0, *lm_box[0], *lm_box[1], *normal, *size)
        self.faces.append((raw, lo, hi))

    def polygon(self, texture, corners, normal, order, triangles, lightmap=0):
        """A polygon of clockwise `corners` (seen from the front), its vertices written in
        `order` (a permutation of the corner numbers) and its surface as `triangles` of corner
        numbers, turned into indices of the written order. No triangles: a fan-ordered polygon
        without an index list."""
        first = len(self.vertices)
        for c in order:
            p = corners[c]
            self.vertex(p, normal, self.surface(p, normal), self.lightmap_at(p, normal, self.extent, self.height))
        first_index = len(self.indices)
        position = {c: i for i, c in enumerate(order)}
        for tri in triangles:
            self.indices.extend(position[c] for c in tri)
        lo = tuple(min(c[k] for c in corners) for k in range(3))
        hi = tuple(max(c[k] for c in corners) for k in range(3))
        self.face(texture, 1, first, len(order), first_index if triangles else 0, 3 * len(triangles), lightmap,
                  normal, lo, hi)

    @staticmethod
    def surface(p, normal):
        if normal[2] != 0:
            return (p[0] / 256.0, p[1] / 256.0)
        across = p[1] if normal[0] != 0 else p[0]
        return (across / 256.0, -p[2] / 256.0)

    @staticmethod
    def lightmap_at(p, normal, extent, height):
        if normal[2] != 0:
            return ((p[0] + extent) / (2 * extent), (p[1] + extent) / (2 * extent))
        across = p[1] if normal[0] != 0 else p[0]
        return ((across + extent) / (2 * extent), p[2] / height)


def quad_corners(origin, right, up):
    """The corners of a quad clockwise seen from the front: TL, TR, BR, BL."""
    return [add(origin, up), add(add(origin, right), up), add(origin, right), origin]


def zigzag(n):
    """A convex polygon's triangles as compilers write them: alternately from both ends,
    each triangle's corners in the polygon's turn."""
    tris, left, right, take_left = [], 0, n - 1, True
    while right - left >= 2:
        if take_left:
            tris.append((left, left + 1, right))
            left += 1
        else:
            tris.append((left, right - 1, right))
            right -= 1
        take_left = not take_left
    return tris


def hall_lumps():
    h = Hall()
    # Walls: eight segments of 256 on each side, facing into the hall. Most are quads in
    # strip order (TL, TR, BL, BR) with the triangles (0, 1, 2), (2, 1, 3); every third
    # segment is a hexagon (a vertex in the middle of its top and bottom edges) whose six
    # vertices are written shuffled, with its triangles zig-zagging across.
    sides = [  # (inward normal, a point at the segment's start, the wall's direction to the viewer's right)
        ((-1, 0, 0), lambda a: (HALL, a, 0), (0, -1, 0)),
        ((1, 0, 0), lambda a: (-HALL, a, 0), (0, 1, 0)),
        ((0, -1, 0), lambda a: (a, HALL, 0), (1, 0, 0)),
        ((0, 1, 0), lambda a: (a, -HALL, 0), (-1, 0, 0)),
    ]
    up = (0, 0, HALL_HEIGHT)
    for wall, (normal, at, right) in enumerate(sides):
        texture = PANEL if wall == 2 else WALL
        for k in range(8):
            a = -HALL + 256 * k
            # The segment's corner on the viewer's left, then 256 to the right.
            start = at(a) if sum(right) > 0 else at(a + 256)
            step = tuple(256 * r for r in right)
            tl, tr, br, bl = quad_corners(start, step, up)
            if (k + wall) % 3 == 2:
                tm, bm = add(tl, step, 0.5), add(bl, step, 0.5)
                corners = [tl, tm, tr, br, bm, bl]   # clockwise
                h.polygon(texture, corners, normal, [4, 2, 0, 3, 5, 1], zigzag(6))
            else:
                corners = [tl, tr, br, bl]
                # Strip order TL, TR, BL, BR: corners 0, 1, 3, 2.
                h.polygon(texture, corners, normal, [0, 1, 3, 2], [(0, 1, 3), (3, 1, 2)])
    # Floor: 4 x 4 tiles of 512, in strip order with their triangles; seen from above
    # the viewer's right is +x and up +y.
    for j in range(4):
        for i in range(4):
            x, y = -HALL + 512 * i, -HALL + 512 * j
            corners = quad_corners((x, y, 0), (512, 0, 0), (0, 512, 0))
            if (i + j) % 2:
                h.polygon(FLOOR, corners, (0, 0, 1), [0, 1, 3, 2], [(0, 1, 3), (3, 1, 2)])
            else:
                # Shuffled: BR, TL, BL, TR, triangles (TL, TR, BR), (TL, BR, BL).
                h.polygon(FLOOR, corners, (0, 0, 1), [2, 0, 3, 1], [(0, 1, 2), (0, 2, 3)])
    # Ceiling: four fan-ordered polygons without index lists; seen from below the
    # viewer's right is -x.
    for j in range(2):
        for i in range(2):
            x, y = HALL - 1024 * i, -HALL + 1024 * j
            corners = quad_corners((x, y, HALL_HEIGHT), (-1024, 0, 0), (0, 1024, 0))
            h.polygon(CEILING, corners, (0, 0, -1), [0, 1, 2, 3], [], lightmap=0)
    # A vertex-lit pillar rounding the corner (HALL, HALL): a 5 x 3 patch of two
    # quadratic curves across, straight up; lightmap -1 and lightmap coordinates
    # that are not numbers, as compilers write vertex-lit surfaces.
    nan = float("nan")
    # A quarter circle of radius 768 about (256, 256), as two 45-degree curves.
    arc = [(256, HALL), (574, HALL), (799, 799), (HALL, 574), (HALL, 256)]
    first = len(h.vertices)
    for j, z in enumerate((0, HALL_HEIGHT / 2, HALL_HEIGHT)):
        for i, (x, y) in enumerate(arc):
            h.vertex((x, y, z), (-0.7071, -0.7071, 0), (i / 2.0, -z / 256.0), (nan, nan), (230, 220, 200, 255))
    lo, hi = (256, 256, 0), (HALL, HALL, HALL_HEIGHT)
    h.face(PILLAR, 2, first, 15, 0, 0, -1, (-0.7071, -0.7071, 0), lo, hi, size=(5, 3), box=(lo, hi))

    lumps = [b""] * 17
    lumps[ENTITIES] = b'{\n"classname" "worldspawn"\n}\n\x00'
    lumps[TEXTURES] = b"".join(struct.pack("<64sii", n.encode(), 0, 1) for n in HALL_TEXTURES)
    lumps[VERTICES] = b"".join(h.vertices)
    lumps[MESH_VERTICES] = struct.pack("<%di" % len(h.indices), *h.indices)
    lumps[FACES] = b"".join(f[0] for f in h.faces)
    # One lightmap, brighter towards its middle.
    lumps[LIGHTMAPS] = bytes(v for y in range(128) for x in range(128)
                             for v in (lambda d: (100 - d, 90 - d, 80 - d))(abs(x - 64) // 4 + abs(y - 64) // 4))
    # Planes x = 0 and y = 0; node 0 splits across x, nodes 1 and 2 across y. Leaves:
    # the four quadrants (clusters 0 to 3), each holding the faces that bound it.
    lumps[PLANES] = struct.pack("<4f", 1, 0, 0, 0) + struct.pack("<4f", 0, 1, 0, 0)
    m = HALL + 16
    quadrants = [((0, 0), (m, m)), ((0, -m), (m, 0)), ((-m, 0), (0, m)), ((-m, -m), (0, 0))]
    lumps[NODES] = struct.pack("<9i", 0, 1, 2, -m, -m, -16, m, m, HALL_HEIGHT + 16) + \
        struct.pack("<9i", 1, -1, -2, 0, -m, -16, m, m, HALL_HEIGHT + 16) + \
        struct.pack("<9i", 1, -3, -4, -m, -m, -16, 0, m, HALL_HEIGHT + 16)
    leaves, leaf_faces = [], []
    for cluster, ((x0, y0), (x1, y1)) in enumerate(quadrants):
        mine = [i for i, (_, lo, hi) in enumerate(h.faces)
                if lo[0] < x1 and hi[0] > x0 and lo[1] < y1 and hi[1] > y0
                or (lo[0] == hi[0] and x0 <= lo[0] <= x1 and lo[1] < y1 and hi[1] > y0)
                or (lo[1] == hi[1] and y0 <= lo[1] <= y1 and lo[0] < x1 and hi[0] > x0)]
        leaves.append(struct.pack("<12i", cluster, 0, x0, y0, -16, x1, y1, HALL_HEIGHT + 16,
                                  len(leaf_faces), len(mine), 0, 0))
        leaf_faces.extend(mine)
    lumps[LEAVES] = b"".join(leaves)
    lumps[LEAF_FACES] = struct.pack("<%di" % len(leaf_faces), *leaf_faces)
    # Four clusters that see each other: 8 + 4 bytes, one 12-byte element.
    lumps[VISIBILITY] = struct.pack("<ii", 4, 1) + bytes([0x0F] * 4)
    return lumps


def hall_archive():
    textures = [("textures/hall/%s.tga" % n, checker(a, b)) for n, a, b in (
        ("wall", (150, 160, 170, 255), (120, 130, 140, 255)),
        ("floor", (90, 110, 130, 255), (60, 80, 100, 255)),
        ("ceiling", (200, 200, 200, 255), (180, 180, 180, 255)),
        ("panel", (60, 140, 200, 255), (40, 110, 170, 255)),
        ("pillar", (40, 180, 230, 255), (30, 150, 200, 255)))]
    return pk3([("maps/hall.bsp", ibsp(hall_lumps())), ("scripts/hall.shader", HALL_SHADER)] + textures)


# ---- The arena: a large open map for the frame and load benchmarks ----

ARENA = 4096
ARENA_HEIGHT = 1024
ARENA_TEXTURES = ["textures/arena/floor1", "textures/arena/floor2", "textures/arena/floor3", "textures/arena/floor4",
                  "textures/arena/metal", "textures/arena/crate", "textures/arena/column", "textures/arena/water",
                  "textures/arena/ceiling", "textures/arena/wall"]
(A_FLOOR, A_METAL, A_CRATE, A_COLUMN, A_WATER, A_CEILING, A_WALL) = (0, 4, 5, 6, 7, 8, 9)

ARENA_SHADER = b"""// the arena's surfaces
textures/arena/metal
{
  {
    map textures/arena/metal.tga
  }
  {
    map $lightmap
    blendfunc filter
  }
  {
    map textures/arena/glow.tga
    blendfunc add
    tcmod scroll 0.1 0.2
  }
}
textures/arena/crate
{
  {
    map textures/arena/crate.tga
  }
  {
    map $lightmap
    blendfunc GL_DST_COLOR GL_ZERO
  }
}
textures/arena/water
{
  cull none
  {
    map textures/arena/water.tga
    blendfunc blend
    tcmod scroll 0.05 0.02
  }
  {
    map textures/arena/water.tga
    blendfunc add
    tcmod scale 2 2
    tcmod scroll -0.03 0.04
  }
  {
    map $lightmap
    blendfunc filter
  }
}
"""


def arena_lightmap(x, y):
    """Sixteen lightmaps, one for each 2048 x 2048 region."""
    i = min(3, max(0, int((x + ARENA) // 2048)))
    j = min(3, max(0, int((y + ARENA) // 2048)))
    return i + 4 * j


def add_quad(h, texture, origin, right, up, normal, style, lightmap):
    """A quad seen from its front (origin its bottom-left corner) with its index triangles, as
    every compiler writes them: in strip order (style 0), shuffled (1) or in fan order (2)."""
    corners = quad_corners(origin, right, up)
    if style == 0:
        h.polygon(texture, corners, normal, [0, 1, 3, 2], [(0, 1, 3), (3, 1, 2)], lightmap)
    elif style == 1:
        h.polygon(texture, corners, normal, [2, 0, 3, 1], [(0, 1, 2), (0, 2, 3)], lightmap)
    else:
        h.polygon(texture, corners, normal, [0, 1, 2, 3], [(0, 1, 2), (0, 2, 3)], lightmap)


def arena_lumps():
    h = Hall(ARENA, ARENA_HEIGHT)
    pools = [(-2048, -2048), (1024, -2048), (-2048, 1024), (1024, 1024)]  # 1024 x 1024 each

    def in_pool(x, y):
        return any(px <= x < px + 1024 and py <= y < py + 1024 for px, py in pools)

    # Floor: 64 x 64 tiles of 128 in four textures; the pools' tiles are water, lower.
    for j in range(64):
        for i in range(64):
            x, y = -ARENA + 128 * i, -ARENA + 128 * j
            water = in_pool(x, y)
            texture = A_WATER if water else A_FLOOR + (i // 8 + j // 8) % 4
            add_quad(h, texture, (x, y, -32 if water else 0), (128, 0, 0), (0, 128, 0), (0, 0, 1), (i + j) % 2,
                     arena_lightmap(x, y))
    # Walls: 32 segments of 256 by 4 rows of 256 on each side; the lower two rows metal.
    sides = [((-1, 0, 0), lambda a: (ARENA, a, 0), (0, -1, 0)), ((1, 0, 0), lambda a: (-ARENA, a, 0), (0, 1, 0)),
             ((0, -1, 0), lambda a: (a, ARENA, 0), (1, 0, 0)), ((0, 1, 0), lambda a: (a, -ARENA, 0), (-1, 0, 0))]
    for normal, at, right in sides:
        for k in range(32):
            a = -ARENA + 256 * k
            start = at(a) if sum(right) > 0 else at(a + 256)
            step = tuple(256 * r for r in right)
            for row in range(4):
                origin = (start[0], start[1], 256 * row)
                add_quad(h, A_METAL if row < 2 else A_WALL, origin, step, (0, 0, 256), normal, (k + row) % 3,
                         arena_lightmap(origin[0], origin[1]))
    # Crates: an 8 x 8 grid of 192-unit boxes between the pools, four sides and a top.
    for j in range(8):
        for i in range(8):
            x, y = -3584 + 1024 * i + 416, -3584 + 1024 * j + 416
            if in_pool(x, y):
                continue
            lm = arena_lightmap(x, y)
            add_quad(h, A_CRATE, (x, y, 192), (192, 0, 0), (0, 192, 0), (0, 0, 1), 0, lm)
            for normal, origin, right in (((0, -1, 0), (x, y, 0), (192, 0, 0)),
                                          ((1, 0, 0), (x + 192, y, 0), (0, 192, 0)),
                                          ((0, 1, 0), (x + 192, y + 192, 0), (-192, 0, 0)),
                                          ((-1, 0, 0), (x, y + 192, 0), (0, -192, 0))):
                add_quad(h, A_CRATE, origin, right, (0, 0, 192), normal, 1, lm)
    # Columns: sixteen round columns of four curved patches each (radius 160, 3 x 3 grids).
    for j in range(4):
        for i in range(4):
            cx, cy = -3072 + 2048 * i, -3072 + 2048 * j
            cx += 512
            for quarter in range(4):
                first = len(h.vertices)
                ring = [(1, 0), (1, 1), (0, 1)]
                for row, z in enumerate((0, ARENA_HEIGHT / 2, ARENA_HEIGHT)):
                    for col, (u, v) in enumerate(ring):
                        # Turned by the quarter.
                        for _ in range(quarter):
                            u, v = -v, u
                        p = (cx + 160 * u, cy + 160 * v, z)
                        n = (u, v, 0)
                        h.vertex(p, n, (col / 2.0, -z / 256.0), h.lightmap_at(p, (1, 0, 0), ARENA, ARENA_HEIGHT))
                lo, hi = (cx - 160, cy - 160, 0), (cx + 160, cy + 160, ARENA_HEIGHT)
                h.face(A_COLUMN, 2, first, 9, 0, 0, arena_lightmap(cx, cy), (1, 0, 0), lo, hi, size=(3, 3),
                       box=(lo, hi))
    # Ceiling: 4 x 4 fan-ordered polygons.
    for j in range(4):
        for i in range(4):
            x, y = ARENA - 2048 * i, -ARENA + 2048 * j
            add_quad(h, A_CEILING, (x, y, ARENA_HEIGHT), (-2048, 0, 0), (0, 2048, 0), (0, 0, -1), 2,
                     arena_lightmap(x - 1024, y + 1024))

    lumps = [b""] * 17
    lumps[ENTITIES] = (b'{\n"classname" "worldspawn"\n}\n'
                       b'{\n"classname" "info_player_start"\n"origin" "0 0 64"\n}\n\x00')
    lumps[TEXTURES] = b"".join(struct.pack("<64sii", n.encode(), 0, 1) for n in ARENA_TEXTURES)
    lumps[VERTICES] = b"".join(h.vertices)
    lumps[MESH_VERTICES] = struct.pack("<%di" % len(h.indices), *h.indices)
    lumps[FACES] = b"".join(f[0] for f in h.faces)
    lumps[MODELS] = struct.pack("<6f4i", -ARENA, -ARENA, -64, ARENA, ARENA, ARENA_HEIGHT, 0, len(h.faces), 0, 0)
    lumps[LIGHTMAPS] = b"".join(
        bytes(v for y in range(128) for x in range(128)
              for v in (lambda d: (110 - d + 3 * (m % 4), 100 - d + 2 * (m // 4), 90 - d))(abs(x - 64) // 4 + abs(y - 64) // 4))
        for m in range(16))
    # An 8 x 8 grid of leaves of 1024, four clusters (the quadrants) that see each other,
    # under a tree that halves the grid across x and y in turn.
    planes, nodes, leaves, leaf_faces = [], [], [], []

    def leaf(i0, j0):
        x0, y0 = -ARENA + 1024 * i0, -ARENA + 1024 * j0
        x1, y1 = x0 + 1024, y0 + 1024
        mine = [f for f, (_, lo, hi) in enumerate(h.faces)
                if lo[0] <= x1 and hi[0] >= x0 and lo[1] <= y1 and hi[1] >= y0
                and (lo[0] < x1 and hi[0] > x0 or lo[0] == hi[0]) and (lo[1] < y1 and hi[1] > y0 or lo[1] == hi[1])]
        cluster = (1 if i0 >= 4 else 0) + (2 if j0 >= 4 else 0)
        leaves.append(struct.pack("<12i", cluster, 0, x0 - 16, y0 - 16, -64, x1 + 16, y1 + 16, ARENA_HEIGHT + 16,
                                  len(leaf_faces), len(mine), 0, 0))
        leaf_faces.extend(mine)
        return -len(leaves)

    def tree(i0, i1, j0, j1):
        if i1 - i0 == 1 and j1 - j0 == 1:
            return leaf(i0, j0)
        across = i1 - i0 >= j1 - j0
        index = len(nodes)
        nodes.append(None)
        if across:
            mid = (i0 + i1) // 2
            planes.append(struct.pack("<4f", 1, 0, 0, -ARENA + 1024 * mid))
            plane = len(planes) - 1
            front, back = tree(mid, i1, j0, j1), tree(i0, mid, j0, j1)
        else:
            mid = (j0 + j1) // 2
            planes.append(struct.pack("<4f", 0, 1, 0, -ARENA + 1024 * mid))
            plane = len(planes) - 1
            front, back = tree(i0, i1, mid, j1), tree(i0, i1, j0, mid)
        nodes[index] = struct.pack("<9i", plane, front, back, -ARENA + 1024 * i0 - 16, -ARENA + 1024 * j0 - 16, -64,
                                   -ARENA + 1024 * i1 + 16, -ARENA + 1024 * j1 + 16, ARENA_HEIGHT + 16)
        return index

    tree(0, 8, 0, 8)
    lumps[PLANES] = b"".join(planes)
    lumps[NODES] = b"".join(nodes)
    lumps[LEAVES] = b"".join(leaves)
    lumps[LEAF_FACES] = struct.pack("<%di" % len(leaf_faces), *leaf_faces)
    lumps[VISIBILITY] = struct.pack("<ii", 4, 1) + bytes([0x0F] * 4)
    return lumps


# The arena as maps with many shader stages over large areas draw it: every
# floor tile and the ceiling under a stack of stages (a base, a detail filter,
# the lightmap, an added glow, a blended tint), and the pools as lava whose
# every stage is drawn, two of them scrolling.
STAGES_SHADER = (ARENA_SHADER + b"".join(b"""textures/arena/%s
{
  {
    map textures/arena/%s.tga
  }
  {
    map textures/arena/floor4.tga
    blendfunc GL_DST_COLOR GL_SRC_COLOR
  }
  {
    map $lightmap
    blendfunc filter
  }
  {
    map textures/arena/glow.tga
    blendfunc add
  }
  {
    map textures/arena/metal.tga
    blendfunc blend
  }
}
""" % (n, n) for n in (b"floor1", b"floor2", b"floor3", b"floor4", b"ceiling"))).replace(
    b"textures/arena/water\n{", b"textures/arena/water\n{\n  surfaceparm nonsolid\n  {\n    map textures/arena/column.tga\n"
    b"  }\n  {\n    map $lightmap\n    blendfunc filter\n  }\n  {\n    map textures/arena/glow.tga\n    blendfunc add\n  }", 1)


def arena_archive(shader=ARENA_SHADER):
    textures = [("textures/arena/%s.tga" % n, checker(a, b, side=64, cell=8)) for n, a, b in (
        ("floor1", (90, 110, 130, 255), (60, 80, 100, 255)),
        ("floor2", (100, 120, 100, 255), (70, 90, 70, 255)),
        ("floor3", (130, 110, 90, 255), (100, 80, 60, 255)),
        ("floor4", (120, 120, 120, 255), (90, 90, 90, 255)),
        ("metal", (160, 170, 180, 255), (130, 140, 150, 255)),
        ("glow", (0, 40, 80, 255), (0, 0, 0, 255)),
        ("crate", (60, 120, 170, 255), (40, 90, 140, 255)),
        ("column", (200, 200, 190, 255), (170, 170, 160, 255)),
        ("water", (180, 120, 40, 128), (150, 100, 30, 128)),
        ("ceiling", (200, 200, 200, 255), (180, 180, 180, 255)),
        ("wall", (150, 160, 170, 255), (120, 130, 140, 255)))]
    return pk3([("maps/arena.bsp", ibsp(arena_lumps())), ("scripts/arena.shader", shader)] + textures)


def set32(lump, offset, value):
    b = bytearray(lump)
    struct.pack_into("<i", b, offset, value)
    return bytes(b)


def malformed():
    out = {}
    base = room_lumps()

    def put(name, lumps=None, data=None):
        out["tests/malformed/ibsp/%s.bsp" % name] = data if data is not None else ibsp(lumps)

    def broken(lump, offset, value):
        lumps = list(base)
        lumps[lump] = set32(lumps[lump], offset, value)
        return lumps

    good = ibsp(base)
    put("version_45", data=good[:4] + struct.pack("<i", 45) + good[8:])
    put("truncated_header", data=good[:100])
    put("lump_past_end", data=good[:8 + FACES * 8] + struct.pack("<ii", 0x7FFFFF00, 104) + good[16 + FACES * 8:])
    put("negative_lump_length", data=good[:12 + FACES * 8] + struct.pack("<i", -104) + good[16 + FACES * 8:])
    put("texture_index", broken(FACES, 0, 99))
    put("face_vertices", broken(FACES, 16, 1000))
    put("mesh_index_past_face", broken(MESH_VERTICES, 0, 9))
    put("patch_grid_outside", broken(FACES, 104 * 4 + 96, 101))
    put("leaf_face_index", broken(LEAF_FACES, 0, 6))
    put("cluster", broken(LEAVES, 0, 5))
    put("node_plane", broken(NODES, 0, 7))
    put("node_cycle", broken(NODES, 36 + 4, 0))
    put("shared_leaf", broken(NODES, 36 + 8, -1))
    put("visibility_vectors", broken(VISIBILITY, 4, 1000))
    return out


def outputs():
    files = {
        "tests/fixtures/bspmap/room46.pk3": room_archive(46),
        "tests/fixtures/bspmap/room47.pk3": room_archive(47),
        "tests/fixtures/bspmap/open_room46.pk3": room_archive(46, open_room_lumps()),
        "tests/fixtures/bspmap/hall46.pk3": hall_archive(),
        "fuzz/corpus/ibsp_map/room.bsp": ibsp(room_lumps()),
        "fuzz/corpus/ibsp_map/hall.bsp": ibsp(hall_lumps()),
    }
    files.update(malformed())
    return files


def main():
    if len(sys.argv) == 3 and sys.argv[1] in ("--arena", "--stages"):
        # The benchmarks' large maps, written where the build asks for them (not committed).
        with open(sys.argv[2], "wb") as f:
            f.write(arena_archive(ARENA_SHADER if sys.argv[1] == "--arena" else STAGES_SHADER))
        return 0
    check = "--check" in sys.argv[1:]
    bad = 0
    for rel, blob in sorted(outputs().items()):
        path = os.path.join(REPO, rel)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == blob
            except OSError:
                same = False
            if not same:
                print("differs: " + rel)
                bad += 1
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(blob)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
