"""Writer of native object files (".zdo"), independent of the engine's encoder.

Objects are plain dictionaries (see make_models.py); every block is written in
the engine's order, so a file written here re-encodes byte for byte.
"""

import struct

MAGIC = b"MAGICZDO"
VERSION = 1062


def i32(v):
    return struct.pack("<i", v)


def f32(*values):
    return struct.pack("<%df" % len(values), *values)


def block(code, payload=b""):
    return i32(code) + i32(len(payload)) + payload


END = block(0)


def text(s):
    raw = s.encode("cp1252")
    return i32(len(raw)) + raw


IDENTITY = (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)


def material(m):
    # diffuse, ambient, specular, emissive (r, g, b, a each), power
    return f32(*m)


DEFAULT_MATERIAL = (1, 1, 1, 1) + (1, 1, 1, 1) + (0, 0, 0, 0) + (0, 0, 0, 0) + (0,)
DECLARATION_END = struct.pack("<HHBBBB", 0xFF, 0, 17, 0, 0, 0)


def declaration(elements):
    out = b"".join(struct.pack("<HHBBBB", *e) for e in elements)
    return out + DECLARATION_END * (65 - len(elements))


def stage_blocks(s):
    values = [s.get("stage", 0), s.get("colour_op", 2), s.get("arg1", 0), s.get("arg2", 0),
              s.get("address_u", 1), s.get("address_v", 1), s.get("mag", 2), s.get("min", 2),
              s.get("mip", 2), s.get("texcoord", 0), 0, 0]
    out = block(141, text(s.get("texture", "")))
    for k, v in enumerate(values):
        out += block(142 + k, i32(v))
    return out + END


def mesh_list(m):
    if m is None:
        return END
    fmt = m.get("format", 0x112)
    out = block(111, i32(fmt)) + block(112, i32(m["vertex_size"]))
    out += block(113, i32(m["vertex_count"])) + block(114, i32(len(m.get("indices", []))))
    if fmt == 0:
        out += block(120, declaration(m["declaration"]))
    keys = m.get("key_frames", [])
    out += block(138, i32(len(keys)))
    for key in keys:
        out += frame_list([key])
    out += block(115, m["vertices"])
    indices = m.get("indices", [])
    if indices:
        out += block(116, struct.pack("<%dH" % len(indices), *indices))
    out += block(117, i32(4)) + block(118, i32(m["vertex_count"]))
    out += block(119, i32(len(indices) // 3 if indices else m["vertex_count"] // 3))
    bones = m.get("bones", [])
    out += block(121, i32(len(bones)))
    payload = b""
    for b in bones:
        payload += block(301, text(b["name"])) + block(302, i32(len(b["vertices"])))
        if b["vertices"]:
            payload += block(303, struct.pack("<%di" % len(b["vertices"]), *b["vertices"]))
            payload += block(304, f32(*b["weights"]))
        payload += block(305, f32(*b.get("offset", IDENTITY))) + END
    out += block(122, payload + END)
    out += block(125, bytes([m.get("material_on", 1)]))
    out += block(126, material(m.get("material", DEFAULT_MATERIAL)))
    stages = m.get("stages", [])
    out += block(127, i32(len(stages)))
    out += block(128, b"".join(stage_blocks(s) for s in stages) + END)
    multis = m.get("multi_materials", [])
    out += block(123, bytes([1 if multis else 0])) + block(124, i32(len(multis)))
    payload = b""
    for mm in multis:
        payload += block(161, text(mm.get("texture", ""))) + block(162, material(mm["material"]))
        payload += block(163, i32(mm["first"])) + block(164, i32(mm["count"]))
        payload += block(165, i32(mm["count"] // 3)) + END
    out += block(139, payload + END)
    flags = m.get("flags", {})
    for code, name, default in ((129, "wireframe", 0), (130, "lighting", 1), (131, "culling", 1),
                                (132, "fog", 1), (133, "ambient", 1), (134, "transparency", 0),
                                (135, "ghost", 0)):
        out += block(code, bytes([flags.get(name, default)]))
    out += block(136, i32(flags.get("ghost_mode", 2)))
    out += block(140, bytes([1])) + block(137, bytes([0]))
    if m.get("effect"):
        out += block(154, text(m["effect"]))
    out += block(155, i32(0)) + block(156, bytes([0])) + block(157, f32(0)) + block(158, f32(0))
    out += block(159, bytes([1])) + block(160, bytes([1])) + block(166, i32(m.get("alpha_reference", 0)))
    return out + END


def frame_list(frames):
    """A chain of sibling frames; each frame is a dict with name, matrix, mesh, children."""
    if not frames:
        return END
    f = frames[0]
    out = block(101, text(f.get("name", ""))) + block(102, f32(*f.get("matrix", IDENTITY)))
    out += block(103, mesh_list(f.get("mesh")))
    out += block(104, frame_list(f.get("children", [])))
    out += block(105, frame_list(frames[1:]))
    out += block(106, f32(0, 0, 0)) + block(107, f32(0, 0, 0)) + block(108, f32(1, 1, 1))
    return out + END


def track_list(tracks):
    if not tracks:
        return END
    t = tracks[0]
    out = block(211, text(t["name"]))
    for count_code, key_format, keys in ((212, "<I6f", t.get("positions", [])),
                                         (214, "<I4f", t.get("rotations", [])),
                                         (216, "<I6f", t.get("scales", [])),
                                         (218, "<I32f", t.get("matrices", []))):
        out += block(count_code, i32(len(keys)))
        if keys:
            out += block(count_code + 1, b"".join(struct.pack(key_format, *k) for k in keys))
    baked = t.get("baked")
    out += block(400, i32(0 if baked else 1))
    if baked:
        out += block(402, i32(len(baked["indices"])))
        out += block(401, struct.pack("<%di" % len(baked["indices"]), *baked["indices"]))
        frames = baked["frames"]
        out += block(403, i32(len(frames))) + block(404, i32(len(frames[0]) if frames else 0))
        out += block(405, b"".join(f32(*m) for frame in frames for m in frame))
    if len(tracks) > 1:
        out += block(220, track_list(tracks[1:]))
    return out + END


def object_file(obj):
    out = i32(len(MAGIC)) + MAGIC + i32(VERSION) + i32(0) + i32(0)
    root = obj.get("root")
    out += block(1, frame_list([root] if root else []))
    anim = obj.get("animation")
    if anim:
        payload = block(201, text(anim["name"])) + block(202, i32(anim["length"]))
        payload += block(203, track_list(anim["tracks"])) + END
    else:
        payload = END
    out += block(2, payload)
    custom = obj.get("custom", b"")
    out += block(406, i32(len(custom)) + custom)
    return out + END
