#!/usr/bin/env python3
"""Writes the map loader's test archives and malformed maps, deterministically.

    tools/bspmap/make_maps.py           write them
    tools/bspmap/make_maps.py --check   exit 1 when a committed file differs

room46.pk3 and room47.pk3 hold the same lightmapped room (IBSP versions 46
and 47): a floor polygon, a mesh face, a billboard, a sky face and a Bezier
arch of 5 x 3 control points, two lightmaps, a node tree over three leaves
and visibility vectors; beside the map a shader script with blend,
alpha-test, animated and scrolling stages, and TGA textures.

Outputs:
  tests/fixtures/bspmap/room46.pk3, room47.pk3
  tests/malformed/ibsp/<fault>.bsp   maps each broken in one way
  fuzz/corpus/ibsp_map/room.bsp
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
        "fuzz/corpus/ibsp_map/room.bsp": ibsp(room_lumps()),
    }
    files.update(malformed())
    return files


def main():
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
