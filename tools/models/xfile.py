"""Writer of small X model files in text, binary and compressed form.

A model is a list of data objects: Obj(template, name, values, children),
where values are ("d", int) DWORDs, ("f", float) floats and ("s", text)
strings (and empty_list() markers), and a child is an Obj or a Ref(name).
The same model is written as text ("txt "), binary ("bin ", 32- or 64-bit
floats) and compressed ("tzip"/"bzip": MSZIP blocks of at most 32 KB, each
deflated with the previous block as its dictionary).
"""

import struct
import zlib


class Obj:
    def __init__(self, template, name="", values=(), children=()):
        self.template, self.name = template, name
        self.values, self.children = list(values), list(children)


class Ref:
    def __init__(self, name):
        self.name = name


def d(*xs):
    return [("d", int(x)) for x in xs]


def f(*xs):
    return [("f", float(x)) for x in xs]


def s(text):
    return [("s", text)]


def empty_list(kind):
    """A list of no values ("d" or "f"): nothing in text, an integer or float
    list token of count 0 in binary."""
    return [(kind + "[]", None)]


def fmt_float(x):
    return repr(float(x))


# ---------------------------------------------------------------- text
def text_body(objects):
    out = []

    def emit(o, indent):
        pad = "  " * indent
        out.append("%s%s %s{\n" % (pad, o.template, (o.name + " ") if o.name else ""))
        if any(not kind.endswith("[]") for kind, _ in o.values):
            parts = []
            for kind, v in o.values:
                if kind.endswith("[]"):
                    continue
                parts.append('"%s"' % v if kind == "s" else str(v) if kind == "d" else fmt_float(v))
            out.append(pad + "  " + ";".join(parts) + ";\n")
        for c in o.children:
            if isinstance(c, Ref):
                out.append("%s  { %s }\n" % (pad, c.name))
            else:
                emit(c, indent + 1)
        out.append(pad + "}\n")

    for o in objects:
        emit(o, 0)
    return "".join(out).encode("ascii")


# ---------------------------------------------------------------- binary
def binary_body(objects, float_bits=32):
    out = bytearray()

    def tok(t):
        out.extend(struct.pack("<H", t))

    def name(n):
        tok(1)
        raw = n.encode("ascii")
        out.extend(struct.pack("<I", len(raw)) + raw)

    def flush(run):
        if not run:
            return
        kind = run[0][0]
        if kind == "d":
            tok(6)
            out.extend(struct.pack("<I", len(run)))
            out.extend(struct.pack("<%dI" % len(run), *[v & 0xFFFFFFFF for _, v in run]))
        else:
            tok(7)
            out.extend(struct.pack("<I", len(run)))
            out.extend(struct.pack("<%d%s" % (len(run), "d" if float_bits == 64 else "f"), *[v for _, v in run]))

    def emit(o):
        name(o.template)
        if o.name:
            name(o.name)
        tok(10)
        run = []
        for kind, v in o.values:
            if kind.endswith("[]"):
                flush(run)
                run = []
                tok(6 if kind == "d[]" else 7)
                out.extend(struct.pack("<I", 0))
            elif kind == "s":
                flush(run)
                run = []
                tok(2)
                raw = v.encode("ascii")
                out.extend(struct.pack("<I", len(raw)) + raw)
                tok(20)
            elif run and run[0][0] != kind:
                flush(run)
                run = [(kind, v)]
            else:
                run.append((kind, v))
        flush(run)
        for c in o.children:
            if isinstance(c, Ref):
                tok(10)
                name(c.name)
                tok(11)
            else:
                emit(c)
        tok(11)

    for o in objects:
        emit(o)
    return bytes(out)


# ---------------------------------------------------------------- compression
def mszip(body):
    out = bytearray(struct.pack("<I", len(body) + 16))
    previous = b""
    for at in range(0, len(body), 32768):
        chunk = body[at:at + 32768]
        if previous:
            c = zlib.compressobj(9, zlib.DEFLATED, -15, 9, zlib.Z_DEFAULT_STRATEGY, previous)
        else:
            c = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
        packed = b"CK" + c.compress(chunk) + c.flush(zlib.Z_FINISH)
        out.extend(struct.pack("<HH", len(chunk), len(packed)) + packed)
        previous = chunk
    return bytes(out)


def write(objects, form, float_bits=32):
    bits = b"0064" if float_bits == 64 else b"0032"
    if form == "txt":
        return b"xof 0303txt " + bits + text_body(objects)
    if form == "bin":
        return b"xof 0303bin " + bits + binary_body(objects, float_bits)
    if form == "tzip":
        return b"xof 0303tzip" + bits + mszip(text_body(objects))
    if form == "bzip":
        return b"xof 0303bzip" + bits + mszip(binary_body(objects, float_bits))
    raise ValueError(form)


# ---------------------------------------------------------------- models
IDENTITY = (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)


def material(name, rgba, texture=None):
    children = [Obj("TextureFilename", "", s(texture))] if texture is not None else []
    return Obj("Material", name, f(*rgba) + f(10) + f(0.5, 0.5, 0.5) + f(0, 0, 0), children)


def mesh(name, points, faces, children=()):
    values = d(len(points))
    for p in points:
        values += f(*p)
    values += d(len(faces))
    for face in faces:
        values += d(len(face), *face)
    return Obj("Mesh", name, values, children)


def material_list(face_materials, materials):
    return Obj("MeshMaterialList", "", d(len(materials), len(face_materials), *face_materials), materials)


def anim_key(key_type, keys):
    values = d(key_type, len(keys))
    for frame, v in keys:
        values += d(frame, len(v)) + f(*v)
    return Obj("AnimationKey", "", values)


QUAD_POINTS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0)]


def tank_model():
    """Frames, a quad and a triangle with two textures, normals, uvs, colours, two animation sets."""
    body_mesh = mesh("hull", QUAD_POINTS, [(0, 1, 2, 3), (1, 4, 2)], [
        Obj("MeshNormals", "", d(1) + f(0, 0, -1) + d(2, 4, 0, 0, 0, 0, 3, 0, 0, 0)),
        Obj("MeshTextureCoords", "", d(5) + f(0, 1, 1, 1, 1, 0, 0, 0, 0.5, 0.5)),
        Obj("MeshVertexColors", "", d(2) + d(0) + f(0.5, 1.2, -0.1, 1) + d(4) + f(1, 1, 1, 1)),
        material_list([0, 1], [material("paint", (1, 0, 0, 1), "red.bmp"), Ref("steel")]),
    ])
    skin_mesh = mesh("turretmesh", [(0, 0, 0), (0, 1, 0), (1, 0, 0)], [(0, 1, 2)], [
        Obj("XSkinMeshHeader", "", d(1, 1, 3)),
        Obj("SkinWeights", "", s("Turret") + d(2, 0, 2) + f(1, 0.5) + f(*IDENTITY)),
    ])
    second_mesh = mesh("gunmesh", [(0, 0, 0), (0, 0, 1), (1, 0, 0)], [(0, 1, 2)])
    frames = Obj("Frame", "Body", [], [
        Obj("FrameTransformMatrix", "", f(*(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1))),
        body_mesh,
        Obj("Frame", "Turret", [], [skin_mesh, second_mesh]),
        Obj("Frame", "Hatch"),
    ])
    m0 = list(IDENTITY)
    m10 = [v * 3 for v in IDENTITY]
    m10[12] = 20
    first_set = Obj("AnimationSet", "idle", [], [Obj("Animation", "a0", [], [Ref("Body")])])
    walk = Obj("AnimationSet", "walk", [], [
        Obj("Animation", "turn", [], [
            Ref("Turret"),
            Obj("AnimationOptions", "", d(1, 0)),
            anim_key(0, [(0, (1, 0.5, 0, 0)), (20, (0, 0, 1, 0))]),
        ]),
        Obj("Animation", "slide", [], [
            Ref("Body"),
            anim_key(4, [(0, m0), (10, m10)]),
            anim_key(2, [(5, (1, 2, 3))]),
        ]),
    ])
    steel = material("steel", (0.2, 0.4, 0.6, 1), "steel.bmp")
    return [steel, frames, first_set, walk]


def shared_model():
    """Two top-level meshes: the first names the root; both materials share one texture."""
    one = mesh("lonely", QUAD_POINTS[:3], [(0, 1, 2), (0, 2, 1)], [
        material_list([0, 1], [material("a", (1, 1, 1, 1), "same.bmp"), material("b", (0, 1, 0, 1), "same.bmp")]),
    ])
    two = mesh("other", QUAD_POINTS[:3], [(0, 1, 2)])
    return [one, two]


def plain_model():
    """Materials without textures: drawn by one multi-material each."""
    m = mesh("plain", QUAD_POINTS, [(0, 1, 2), (1, 4, 2), (0, 2, 3)], [
        material_list([1, 0, 7], [material("r", (1, 0, 0, 1)), material("g", (0, 1, 0, 1))]),
    ])
    return [Obj("Frame", "Only", [], [m])]


def frames_only_model():
    return [Obj("Frame", "A", [], [Obj("Frame", "B")])]


def big_model(count=70000):
    """70,000 vertices in a strip of triangles, three of them skinned."""
    points = [(k % 10, k // 10 % 10, k // 100 % 10) for k in range(count)]
    faces = [(k, k + 1, k + 2) for k in range(0, count - 2, 3)]
    faces.append((count - 1, 0, 1))
    m = mesh("big", points, faces, [
        Obj("XSkinMeshHeader", "", d(1, 1, 5)),
        Obj("SkinWeights", "", s("Big") + d(3, 0, 1, count - 1) + f(1, 0.5, 0.25) + f(*IDENTITY)),
    ])
    return [Obj("Frame", "Big", [], [m])]


def empty_lists_model():
    """Lists of no values where writers put them: a skin bone that moves no
    vertex, colours and duplication indices for none, a key track of no keys, each
    before an object's end, a list, a string or a child."""
    m = mesh("bare", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)], [
        Obj("XSkinMeshHeader", "", d(1, 1, 2)),
        Obj("SkinWeights", "", s("Root") + d(0) + empty_list("d") + empty_list("f") + f(*IDENTITY)),
        Obj("SkinWeights", "", s("Bare") + d(1, 0) + f(1) + f(*IDENTITY)),
        Obj("MeshVertexColors", "", d(0) + empty_list("d") + empty_list("f")),
        Obj("VertexDuplicationIndices", "", d(0, 3) + empty_list("d")),
    ])
    frames = Obj("Frame", "Root", empty_list("f"), [
        Obj("FrameTransformMatrix", "", f(*IDENTITY)),
        Obj("Frame", "Bare", empty_list("d"), [m]),
    ])
    anim = Obj("AnimationSet", "still", [], [
        Obj("Animation", "a", [], [Ref("Bare"), anim_key(0, [(0, (1, 0, 0, 0))]),
                                   Obj("AnimationKey", "", d(2, 0) + empty_list("d"))]),
    ])
    return [frames, anim]


TEXTURE_NAME = "tex.bmp"


def textured_model():
    """One frame with a textured triangle: the texture name is a string token."""
    tri = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    return [Obj("Frame", "F", [], [mesh("m", tri, [(0, 1, 2)], [
        material_list([0], [material("x", (1, 1, 1, 1), TEXTURE_NAME)])])])]


def string_token(text):
    """A binary string token with its semicolon terminator."""
    raw = text.encode("ascii")
    return struct.pack("<HI", 2, len(raw)) + raw + struct.pack("<H", 20)


def decl_data_model():
    """A triangle whose normals, tangents, texture sets and colours come in a
    DeclData block as D3DX writes one: each element takes its type's values
    (FLOAT3 normal, FLOAT3 tangent, FLOAT2 set 0, FLOAT2 set 1, D3DCOLOR)."""
    def bits(x):
        return struct.unpack("<I", struct.pack("<f", x))[0]
    data = []
    for k, (normal, uv, colour) in enumerate(zip(((0, 0, -1), (0, 1, 0), (1, 0, 0)),
                                                 ((0.25, 0.5), (1, 0), (0, 1)),
                                                 (0xFF804020, 0x80FFFFFF, 0xFF000000))):
        data += [bits(v) for v in normal] + [bits(0.5), bits(0.5), bits(0)] + [bits(v) for v in uv]
        data += [bits(9), bits(9), colour]
    elements = d(5, 2, 0, 3, 0, 2, 0, 6, 0, 1, 0, 5, 0, 1, 0, 5, 1, 4, 0, 10, 0)
    decl = Obj("DeclData", "", elements + d(len(data), *data))
    return [Obj("Frame", "F", [], [mesh("m", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 2, 1)], [decl])])]


def fan_model():
    """A pentagon of one face of five corners (a fan of three triangles) and
    a material list of one index for every face."""
    m = mesh("fan", [(0, 0, 0), (2, 0, 0), (3, 2, 0), (1, 3, 0), (-1, 2, 0)], [(0, 4, 3, 2, 1)], [
        material_list([1], [material("r", (1, 0, 0, 1), "red.bmp"), material("b", (0, 0, 1, 1), "blue.bmp")]),
    ])
    return [m]


def corpus():
    """Reader corpus files: the empty-lists model in every form; the textured
    model in binary with its string's terminator as a semicolon, a comma, a
    word that is none and cut off; DeclData and a fan as exporters write them."""
    model = empty_lists_model()
    textured = write(textured_model(), "bin")
    token = string_token(TEXTURE_NAME)
    at = textured.index(token) + len(token)
    return {
        "empty-lists-text.x": write(model, "txt"),
        "empty-lists-binary.x": write(model, "bin"),
        "empty-lists-binary64.x": write(model, "bin", 64),
        "empty-lists-compressed.x": write(model, "bzip"),
        "string-semicolon-binary.x": textured,
        "string-comma-binary.x": textured[:at - 2] + struct.pack("<H", 19) + textured[at:],
        "string-wrong-terminator-binary.x": textured[:at - 2] + struct.pack("<H", 0) + textured[at:],
        "string-terminator-cut-binary.x": textured[:at - 2],
        "decl-data-text.x": write(decl_data_model(), "txt"),
        "decl-data-binary.x": write(decl_data_model(), "bin"),
        "fan-text.x": write(fan_model(), "txt"),
        "fan-binary.x": write(fan_model(), "bin"),
    }


def scene_model():
    """What the picture test draws: a frame tree, two textured materials and vertex colours."""
    panel = mesh("panel", [(-3, -1, 0), (-3, 2, 0), (0, 2, 0), (0, -1, 0), (1, -1, 0)],
                 [(0, 1, 2, 3), (3, 2, 4)], [
                     Obj("MeshNormals", "", d(1) + f(0, 0, -1) + d(2, 4, 0, 0, 0, 0, 3, 0, 0, 0)),
                     Obj("MeshTextureCoords", "", d(5) + f(0, 1, 0, 0, 1, 0, 1, 1, 1, 1)),
                     material_list([0, 1], [material("stripes", (1, 1, 1, 1), "stripes.bmp"),
                                            material("dots", (1, 1, 1, 1), "dots.bmp")]),
                 ])
    wing = mesh("wing", [(0, 0, 0), (0, 2, 0), (2, 0, 0)], [(0, 1, 2)], [
        Obj("MeshNormals", "", d(1) + f(0, 0, -1) + d(1, 3, 0, 0, 0)),
        Obj("MeshVertexColors", "", d(3) + d(0) + f(1, 0, 0, 1) + d(1) + f(0, 1, 0, 1) + d(2) + f(0, 0, 1, 1)),
    ])
    arm = Obj("Frame", "Arm", [], [
        Obj("FrameTransformMatrix", "", f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5, -2.5, 0, 1)), wing])
    return [Obj("Frame", "Base", [], [panel, arm])]


# What other exporters write: the standard templates declared at the top in
# their own letter case, "TextureFileName" with a capital N, and the texture
# names as the artist's machine had them.
EXPORTER_TEMPLATES = b"""
template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}

template TextureFileName {
 <A42790E1-7810-11cf-8F52-0040333594A3>
 STRING filename;
}

Template MeshMaterialList {
 <F6F23F42-7686-11cf-8F52-0040333594A3>
 DWORD nMaterials;
 DWORD nFaceIndexes;
 Array DWORD faceIndexes[nFaceIndexes];
 [Material]
}

"""

EXPORTED_TEXTURES = ["C:\\Users\\artist\\Models\\wood.bmp", "/home/artist/textures/metal.png",
                     "..\\..\\shared\\rust.bmp", "textures\\paint.bmp"]


def exported_model():
    """Four triangles, each of a material of its own, whose textures were
    named with folders on the machine that exported them; the texture
    objects are "TextureFileName" and the frame "frame"."""
    points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0), (2, 0, 0), (2, 1, 0)]
    materials = []
    for k, texture in enumerate(EXPORTED_TEXTURES):
        m = material("m%d" % k, (1, 1, 1, 1))
        m.children = [Obj("TextureFileName", "", s(texture))]
        materials.append(m)
    m = mesh("crate", points, [(0, 2, 1), (1, 2, 3), (1, 3, 4), (4, 3, 5)], [
        material_list([0, 1, 2, 3], materials)])
    return [Obj("Header", "", d(1, 0, 1)), Obj("frame", "Crate", [], [m])]


def write_exported(form):
    """The exported model in text (with the declared templates) or binary."""
    model = exported_model()
    if form == "txt":
        return b"xof 0303txt 0032" + EXPORTER_TEMPLATES + text_body(model)
    return write(model, form)


def bmp(width, height, colour_at):
    """A 24-bit bottom-up BMP."""
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = colour_at(x, y)
            line += bytes((b, g, r))
        data += line + b"\0" * (row - len(line))
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


def fixtures():
    files = {}
    files["scene.x"] = write(scene_model(), "txt")
    files["stripes.bmp"] = bmp(8, 8, lambda x, y: (255, 200, 0) if x < 4 else (0, 160, 255))
    files["dots.bmp"] = bmp(8, 8, lambda x, y: (255, 255, 255) if (x + y) % 2 else (200, 0, 200))
    for base, model in (("tank", tank_model()), ("shared", shared_model()), ("plain", plain_model()),
                        ("frames", frames_only_model())):
        files[base + "-text.x"] = write(model, "txt")
        files[base + "-binary.x"] = write(model, "bin", 64 if base == "tank" else 32)
        files[base + "-compressed.x"] = write(model, "bzip" if base == "tank" else "tzip")
    files["exported-text.x"] = write_exported("txt")
    files["exported-binary.x"] = write_exported("bin")
    big = big_model()
    files["big-text.x"] = write(big, "txt")
    files["big-binary.x"] = write(big, "bzip")
    files["big-compressed.x"] = write(big, "tzip")
    return files


def malformed():
    """X files the reader or converter must refuse, one fault each."""
    out = {}
    tri = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]

    def frame_with(m):
        return write([Obj("Frame", "F", [], [m])], "txt")

    out["face-index-beyond-vertices"] = frame_with(mesh("m", tri, [(0, 1, 3)]))
    out["vertex-count-beyond-data"] = write([Obj("Mesh", "m", d(1000) + f(0, 0, 0) + d(0))], "txt")
    out["face-count-beyond-data"] = write([Obj("Mesh", "m", d(3) + f(0, 0, 0, 1, 0, 0, 0, 1, 0) + d(50, 3, 0, 1, 2))],
                                          "txt")
    out["normal-index-beyond-normals"] = frame_with(mesh("m", tri, [(0, 1, 2)], [
        Obj("MeshNormals", "", d(1) + f(0, 0, 1) + d(1, 3, 0, 0, 5))]))
    out["influence-beyond-vertices"] = frame_with(mesh("m", tri, [(0, 1, 2)], [
        Obj("XSkinMeshHeader", "", d(1, 1, 1)), Obj("SkinWeights", "", s("b") + d(1, 9) + f(1) + f(*IDENTITY))]))
    out["weights-cut-short"] = frame_with(mesh("m", tri, [(0, 1, 2)], [
        Obj("XSkinMeshHeader", "", d(1, 1, 1)), Obj("SkinWeights", "", s("b") + d(3, 0, 1, 2) + f(1))]))
    out["key-values-cut-short"] = write([Obj("Frame", "F", [], [mesh("m", tri, [(0, 1, 2)])]),
                                         Obj("AnimationSet", "s", [], [Obj("Animation", "a", [], [
                                             Obj("AnimationKey", "", d(0, 1, 0, 4) + f(1, 0))])])], "txt")
    out["reference-cycle"] = write([Obj("Frame", "Loop", [], [mesh("m", tri, [(0, 1, 2)]), Ref("Loop")])], "txt")
    out["unclosed-object"] = write([Obj("Frame", "F", [], [mesh("m", tri, [(0, 1, 2)])])], "txt")[:-3]
    out["unknown-format"] = b"xof 0303xyz 0032" + text_body([Obj("Mesh", "m")])
    out["frames-without-mesh"] = write(frames_only_model(), "txt")
    decl = decl_data_model()
    decl[0].children[0].children[0].values[1] = ("d", 40)  # the first element's type: none that Direct3D has
    out["decl-data-type-unknown"] = write(decl, "txt")
    body = text_body([Obj("Frame", "F", [], [mesh("m", tri, [(0, 1, 2)])])])
    packed = bytearray(mszip(body))
    packed[0:4] = struct.pack("<I", (300 << 20) + 16)
    out["inflated-size-too-large"] = b"xof 0303tzip0032" + bytes(packed)
    packed = bytearray(mszip(body))
    packed[4:6] = struct.pack("<H", 40000)
    out["block-inflates-past-its-size"] = b"xof 0303tzip0032" + bytes(packed)
    packed = bytearray(mszip(body))
    packed[10] ^= 0xFF
    out["damaged-deflate-data"] = b"xof 0303tzip0032" + bytes(packed)
    binary = bytearray(write([Obj("Frame", "F", [], [mesh("m", tri, [(0, 1, 2)])])], "bin"))
    at = binary.index(struct.pack("<H", 7))  # the first float list
    binary[at + 2:at + 6] = struct.pack("<I", 0x40000000)
    out["float-list-past-end"] = bytes(binary)
    nested = Obj("Frame", "deep")
    for _ in range(1100):
        nested = Obj("Frame", "", [], [nested])
    out["objects-nested-too-deep"] = write([nested], "bin")
    # A binary string token ends with its own comma or semicolon word.
    textured = write(textured_model(), "bin")
    token = string_token(TEXTURE_NAME)
    at = textured.index(token) + len(token)
    out["string-terminator-wrong-word"] = textured[:at - 2] + struct.pack("<H", 0) + textured[at:]
    out["string-terminator-missing"] = textured[:at - 2] + textured[at:]
    out["string-terminator-cut"] = textured[:at - 2]
    return out


def main():
    """Writes the reader corpus into fuzz/corpus/x_model (or the folder given)."""
    import os
    import sys
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "fuzz", "corpus", "x_model")
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(corpus().items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
