"""Small solids and an X text writer for the game's 3D models.

Coordinates are metres, left-handed as the engine draws them: x right, y up,
z forward (the model faces +z). A triangle's front is clockwise seen from
outside, which is the order in which the cross product (b - a) x (c - a)
points outwards; every solid below is oriented that way by construction
(each face is turned away from the solid's centre).

A limb is a named frame with one mesh; a model is a root frame holding its
limbs. Numbers are written with fixed precision so every run writes the same
bytes.
"""

import math
import os
import struct
import zlib

# The one palette of every model (red, green, blue in 0..1).
PALETTE = {
    "fieldgrey": (0.42, 0.45, 0.40),
    "olive": (0.36, 0.38, 0.20),
    "sand": (0.72, 0.64, 0.45),
    "navygrey": (0.50, 0.54, 0.58),
    "dark": (0.16, 0.16, 0.15),
    "steel": (0.30, 0.31, 0.32),
    "wood": (0.45, 0.32, 0.20),
    "leaf": (0.20, 0.36, 0.18),
    "willow": (0.42, 0.52, 0.26),
    "roof": (0.55, 0.24, 0.18),
    "wall": (0.80, 0.76, 0.66),
    "stone": (0.58, 0.57, 0.54),
    "skin": (0.78, 0.62, 0.50),
    "horse": (0.40, 0.27, 0.16),
    "deck": (0.60, 0.52, 0.38),
    "glass": (0.55, 0.68, 0.75),
    "white": (0.92, 0.92, 0.90),
    "goat": (0.62, 0.58, 0.50),
    "concrete": (0.66, 0.66, 0.63),
}


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def normalise(v):
    length = math.sqrt(dot(v, v))
    if length == 0.0:
        return (0.0, 1.0, 0.0)
    return (v[0] / length, v[1] / length, v[2] / length)


class Mesh:
    """Triangles with a colour name each, and optional texture coordinates."""

    def __init__(self):
        self.tris = []      # ((p0, p1, p2), colour, (uv0, uv1, uv2) or None)

    def add(self, p0, p1, p2, colour, uvs=None):
        self.tris.append(((p0, p1, p2), colour, uvs))

    def add_outward(self, pts, colour, centre):
        """Adds a convex polygon (fan) turned so its front faces away from centre."""
        n = cross(sub(pts[1], pts[0]), sub(pts[2], pts[0]))
        mid = tuple(sum(p[i] for p in pts) / len(pts) for i in range(3))
        if dot(n, sub(mid, centre)) < 0:
            pts = list(reversed(pts))
        for i in range(1, len(pts) - 1):
            self.add(pts[0], pts[i], pts[i + 1], colour)

    # ---- solids

    def box(self, c, size, colour):
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
        x0, x1, y0, y1, z0, z1 = c[0] - hx, c[0] + hx, c[1] - hy, c[1] + hy, c[2] - hz, c[2] + hz
        faces = [
            [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)],
            [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],
            [(x0, y0, z0), (x0, y1, z0), (x0, y1, z1), (x0, y0, z1)],
            [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)],
            [(x0, y0, z0), (x0, y0, z1), (x1, y0, z1), (x1, y0, z0)],
            [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)],
        ]
        for f in faces:
            self.add_outward(f, colour, c)

    def prism(self, outline, y0, y1, colour):
        """A convex outline in the x-z plane extruded from y0 to y1."""
        cx = sum(p[0] for p in outline) / len(outline)
        cz = sum(p[1] for p in outline) / len(outline)
        centre = (cx, (y0 + y1) / 2, cz)
        bottom = [(x, y0, z) for x, z in outline]
        top = [(x, y1, z) for x, z in outline]
        self.add_outward(bottom, colour, centre)
        self.add_outward(top, colour, centre)
        m = len(outline)
        for i in range(m):
            j = (i + 1) % m
            self.add_outward([bottom[i], bottom[j], top[j], top[i]], colour, centre)

    def _ring(self, axis, centre, radius, offset, n, squash=(1.0, 1.0)):
        pts = []
        for i in range(n):
            a = 2 * math.pi * i / n
            u, v = math.cos(a) * radius * squash[0], math.sin(a) * radius * squash[1]
            if axis == "x":
                pts.append((centre[0] + offset, centre[1] + u, centre[2] + v))
            elif axis == "y":
                pts.append((centre[0] + u, centre[1] + offset, centre[2] + v))
            else:
                pts.append((centre[0] + u, centre[1] + v, centre[2] + offset))
        return pts

    def cylinder(self, axis, c, radius, length, colour, n=8, r_end=None, squash=(1.0, 1.0)):
        """Along an axis, centred on c; r_end narrows the far end (a cone frustum)."""
        r_end = radius if r_end is None else r_end
        a = self._ring(axis, c, radius, -length / 2, n, squash)
        b = self._ring(axis, c, r_end, length / 2, n, squash)
        if radius > 0:
            self.add_outward(a, colour, c)
        if r_end > 0:
            self.add_outward(b, colour, c)
        for i in range(n):
            j = (i + 1) % n
            if r_end > 0:
                self.add_outward([a[i], a[j], b[j], b[i]], colour, c)
            else:
                tip = {"x": (c[0] + length / 2, c[1], c[2]), "y": (c[0], c[1] + length / 2, c[2]),
                       "z": (c[0], c[1], c[2] + length / 2)}[axis]
                self.add_outward([a[i], a[j], tip], colour, c)

    def cone(self, axis, c, radius, length, colour, n=8):
        self.cylinder(axis, c, radius, length, colour, n, r_end=0.0)

    def ellipsoid(self, c, radii, colour, rings=4, segs=6):
        pts = {}
        for r in range(rings + 1):
            phi = math.pi * r / rings
            for s in range(segs):
                th = 2 * math.pi * s / segs
                pts[r, s] = (c[0] + radii[0] * math.sin(phi) * math.cos(th),
                             c[1] + radii[1] * math.cos(phi),
                             c[2] + radii[2] * math.sin(phi) * math.sin(th))
        for r in range(rings):
            for s in range(segs):
                t = (s + 1) % segs
                if r == 0:
                    self.add_outward([pts[0, 0], pts[1, s], pts[1, t]], colour, c)
                elif r == rings - 1:
                    self.add_outward([pts[r, s], pts[r, t], pts[rings, 0]], colour, c)
                else:
                    self.add_outward([pts[r, s], pts[r, t], pts[r + 1, t], pts[r + 1, s]], colour, c)


class Limb:
    def __init__(self, name, offset=(0.0, 0.0, 0.0), children=None):
        self.name = name
        self.offset = offset
        self.mesh = Mesh()
        self.children = children or []


    def child(self, name, offset=(0.0, 0.0, 0.0)):
        """A limb inside this one: its offset is from this limb's origin."""
        limb = Limb(name, offset)
        self.children.append(limb)
        return limb

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()


def rotate_x(p, degrees):
    """A point turned about the x axis as the engine turns a limb by an angle
    about x (row vectors): y' = y cos - z sin, z' = y sin + z cos."""
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return (p[0], p[1] * c - p[2] * s, p[1] * s + p[2] * c)


class Animation:
    """One animation set: per limb name a list of (frame, angle about x in
    degrees, position) keys. The position replaces the limb's offset while the
    set plays, so every key gives both."""

    def __init__(self, name):
        self.name = name
        self.tracks = {}        # limb name -> [(frame, angle, (x, y, z))]

    def key(self, limb, frame, angle, position):
        self.tracks.setdefault(limb, []).append((frame, angle, tuple(position)))

    def pose(self, limb, frame):
        """(angle, position) of a limb at a frame, as the engine interpolates
        (linear between keys; the first and last key hold outside)."""
        keys = self.tracks[limb]
        if frame <= keys[0][0]:
            return keys[0][1], keys[0][2]
        for (f0, a0, p0), (f1, a1, p1) in zip(keys, keys[1:]):
            if f0 <= frame <= f1:
                t = (frame - f0) / (f1 - f0) if f1 > f0 else 0.0
                return a0 + (a1 - a0) * t, tuple(p0[i] + (p1[i] - p0[i]) * t for i in range(3))
        return keys[-1][1], keys[-1][2]

    def length(self):
        return max(k[0] for keys in self.tracks.values() for k in keys)


class Model:
    def __init__(self, name):
        self.name = name
        self.limbs = []
        self.texture = None
        self.animation = None

    def limb(self, name, offset=(0.0, 0.0, 0.0)):
        limb = Limb(name, offset)
        self.limbs.append(limb)
        return limb

    def all_limbs(self):
        for limb in self.limbs:
            yield from limb.walk()

    def triangle_count(self):
        return sum(len(limb.mesh.tris) for limb in self.all_limbs())

    def world_triangles(self, frame=None):
        """Every triangle with its limb offsets applied (posed at an animation
        frame when one is given), for previews and checks."""
        def place(limb, chain):
            if frame is not None and self.animation and limb.name in self.animation.tracks:
                angle, position = self.animation.pose(limb.name, frame)
            else:
                angle, position = 0.0, limb.offset
            chain = [(angle, position)] + chain
            for pts, colour, _ in limb.mesh.tris:
                out = []
                for p in pts:
                    for a, o in chain:
                        p = rotate_x(p, a) if a else p
                        p = (p[0] + o[0], p[1] + o[1], p[2] + o[2])
                    out.append(p)
                yield tuple(out), colour
            for c in limb.children:
                yield from place(c, chain)
        for limb in self.limbs:
            yield from place(limb, [])


def engine_faces(model):
    """{limb name: (first face number, triangles)} as the collision library
    numbers a loaded model's faces: triangles counted over the limbs in the
    engine's limb order, which is the file's frames depth first with each
    frame's children in reverse order (the loader puts each new child first),
    the model's root frame before them."""
    out, at = {}, 0

    def walk(limbs):
        nonlocal at
        for limb in reversed(limbs):
            out[limb.name] = (at, len(limb.mesh.tris))
            at += len(limb.mesh.tris)
            walk(limb.children)
    walk(model.limbs)
    return out


# ---------------------------------------------------------------- X writer

def f6(v):
    text = f"{v:.6f}"
    return "0.000000" if text == "-0.000000" else text


SPECULAR_POWER = 20.0


def x_text(model):
    out = ["xof 0302txt 0032", ""]
    colours = sorted({c for limb in model.all_limbs() for _, c, _ in limb.mesh.tris})
    for name in colours:
        r, g, b = PALETTE[name]
        # No specular colour of their own (the game gives one where it wants
        # a highlight: the unit gallery), and the power a modeller leaves for it.
        out += [f"Material {name} {{",
                f"  {f6(r)};{f6(g)};{f6(b)};1.000000;;",
                f"  {f6(SPECULAR_POWER)};",
                "  0.000000;0.000000;0.000000;;",
                "  0.000000;0.000000;0.000000;;"]
        if model.texture:
            out.append(f'  TextureFilename {{ "{model.texture}"; }}')
        out += ["}", ""]
    out.append(f"Frame {model.name} {{")
    out.append("  FrameTransformMatrix { 1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,"
               "0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
               "0.000000,1.000000;; }")
    for limb in model.limbs:
        out += limb_text(limb, colours, "  ")
    out += ["}", ""]
    if model.animation:
        out += animation_text(model.animation)
    return "\n".join(out)


def animation_text(animation):
    """The set as the loader reads it: rotation keys (type 0: w, x, y, z) and
    position keys (type 2) per limb. The file's quaternion is the conjugate of
    the turn, as X files store it."""
    out = [f"AnimationSet {animation.name} {{"]
    for limb, keys in animation.tracks.items():
        out += [f"  Animation anim_{limb} {{", f"    {{ {limb} }}"]
        rows = []
        for frame, angle, _ in keys:
            half = math.radians(angle) / 2
            rows.append(f"{frame};4;{f6(math.cos(half))},{f6(-math.sin(half))},0.000000,0.000000;;")
        out += ["    AnimationKey {", "      0;", f"      {len(rows)};"]
        out += [f"      {r}{',' if i + 1 < len(rows) else ';'}" for i, r in enumerate(rows)]
        out.append("    }")
        rows = [f"{frame};3;{f6(p[0])},{f6(p[1])},{f6(p[2])};;" for frame, _, p in keys]
        out += ["    AnimationKey {", "      2;", f"      {len(rows)};"]
        out += [f"      {r}{',' if i + 1 < len(rows) else ';'}" for i, r in enumerate(rows)]
        out += ["    }", "  }"]
    out += ["}", ""]
    return out


def limb_text(limb, colours, ind):
    ox, oy, oz = limb.offset
    out = [f"{ind}Frame {limb.name} {{",
           f"{ind}  FrameTransformMatrix {{ 1.000000,0.000000,0.000000,0.000000,0.000000,"
           f"1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,"
           f"{f6(ox)},{f6(oy)},{f6(oz)},1.000000;; }}"]
    tris = limb.mesh.tris
    textured = any(uv is not None for _, _, uv in tris)
    verts, vindex, faces = [], {}, []
    norms, nindex, nfaces = [], {}, []
    uvs = []
    for pts, _, uv in tris:
        face = []
        for k, p in enumerate(pts):
            key = (f6(p[0]), f6(p[1]), f6(p[2])) + ((f6(uv[k][0]), f6(uv[k][1])) if textured else ())
            if key not in vindex:
                vindex[key] = len(verts)
                verts.append(key[:3])
                if textured:
                    uvs.append(key[3:])
            face.append(vindex[key])
        faces.append(face)
        n = normalise(cross(sub(pts[1], pts[0]), sub(pts[2], pts[0])))
        nkey = (f6(n[0]), f6(n[1]), f6(n[2]))
        if nkey not in nindex:
            nindex[nkey] = len(norms)
            norms.append(nkey)
        nfaces.append(nindex[nkey])

    def listing(rows, last=";"):
        return [f"{ind}    {r}{',' if i + 1 < len(rows) else last}" for i, r in enumerate(rows)]

    out.append(f"{ind}  Mesh {{")
    out.append(f"{ind}    {len(verts)};")
    out += listing([f"{v[0]};{v[1]};{v[2]};" for v in verts], ";")
    out.append(f"{ind}    {len(faces)};")
    out += listing([f"3;{a},{b},{c};" for a, b, c in faces], ";")
    out.append(f"{ind}    MeshNormals {{")
    out.append(f"{ind}      {len(norms)};")
    out += ["  " + s for s in listing([f"{n[0]};{n[1]};{n[2]};" for n in norms], ";")]
    out.append(f"{ind}      {len(nfaces)};")
    out += ["  " + s for s in listing([f"3;{n},{n},{n};" for n in nfaces], ";")]
    out.append(f"{ind}    }}")
    if textured:
        out.append(f"{ind}    MeshTextureCoords {{")
        out.append(f"{ind}      {len(uvs)};")
        out += ["  " + s for s in listing([f"{u[0]};{u[1]};" for u in uvs], ";")]
        out.append(f"{ind}    }}")
    used = sorted({c for _, c, _ in tris}, key=colours.index)
    out.append(f"{ind}    MeshMaterialList {{")
    out.append(f"{ind}      {len(used)};")
    out.append(f"{ind}      {len(tris)};")
    out += ["  " + s for s in listing([str(used.index(c)) for _, c, _ in tris], ";")]
    for c in used:
        out.append(f"{ind}      {{ {c} }}")
    out.append(f"{ind}    }}")
    out.append(f"{ind}  }}")
    for child in limb.children:
        out += limb_text(child, colours, ind + "  ")
    out.append(f"{ind}}}")
    return out


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def write_png(path, width, height, rows):
    """rows: top-down list of bytes, each width x 3 bytes of RGB."""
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
