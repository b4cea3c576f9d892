#!/usr/bin/env python3
"""Checks the shipped 3D models, skies, sounds and music against what the
game loads.

    tools/media/check_media.py [start folder]   (default: data/ of the repository)

Models: every file that a Models row of the scenario names exists and parses
as an X text file (frames, meshes, counts consistent, every index inside its
table), keeps its triangle budget (600, low-detail 60), has a size above zero
on every axis (the game divides by it) and holds every limb name the row
uses; master numbers lie in 261-869, each once. The first-person battle's
models: row 9 (its view gun), the rows a unit type's weapon value names (below
1 by its absolute value: row 1 is the soldiers' view rifle), the first rows named "Bomb", "tankgun",
"RespawnPoint" and "HQ" with a file each, the headquarters' parts (rows whose
mainObj names it) with their limb, the faces that knock a building's limbs out
(polHit/limbDes) on those limbs and facing out, a blocking value of 1 or 2 for
houses, trees and the headquarters, every animation range of a row inside its
model's animation set, and the scenery kinds that the terrain rows' items name.
Pictures of the battle: each decodes as the game loads it, at its size. Skies: the world-map, regional and weather
skies parse, face inwards and name a 256 x 128 texture beside them.
Sounds and music decode through libsndfile with their channel count, rate
and length; a 3D sound in stereo is an error; the title music loops without
a jump above 1/64 of full scale.

Prints one line per fault and exits 1 when there is any.
"""

import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sndfile  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

MODEL_BASE = 259
MASTER_RANGE = (261, 869)
VIEW_GUN_ROW = 9
BUDGET, BUDGET_LOW = 600, 60
SCENERY_KINDS = ["tree-forrest", "tree-jungle", "animal-dromedar", "house", "bridge", "coastalgun"]
SKIES = ["media\\skybox\\sky.x", "media\\skybox\\test\\cielo.x"]

# The fixed sound set: file below the working folder, 3D (must be mono).
SOUNDS = [("media\\sounds\\button-click.wav", False), ("media\\sounds\\error-notAllowed.wav", False)]
SOUNDS += [(f"media\\sounds\\movement\\Movement{k}.wav", True)
           for k in ("Foot", "Jeep", "Truck", "Tank", "Aircraft", "Jet", "Heli", "Rocket", "Ship", "Sub")]
SOUNDS += [(f"media\\sounds\\combat\\fire\\Fire{k}.wav", True)
           for k in ("SingleShotsSmallArms", "AutomaticSmallArms", "AutomaticGun", "BombDrop",
                     "GroundAttackJet", "Gun", "Tank")]
SOUNDS += [(f"media\\sounds\\combat\\hit\\Hit{k}.wav", True) for k in ("Body", "ExplosionMono", "Gun", "Metall")]
SOUNDS += [("Valtoria\\sounds\\battle\\voice\\Die.wav", True)]
SOUNDS += [("Valtoria\\sounds\\battle\\fire\\gun1.wav", True)]
# Models the first-person battle looks for by kind name, and the scenery kinds
# of the terrain rows' items.
BATTLE_KINDS = ["Bomb", "tankgun", "RespawnPoint", "HQ"]
BATTLE_SCENERY = ["house", "tree-forrest", "tree-jungle"]
# Kinds that stand in the battle's paths: their blocking value ("obstacle") is 1 or 2.
BLOCKING_KINDS = ["house", "tree-forrest", "tree-jungle", "HQ"]
RANGES = [("frameIdleStart", "frameIdleEnd"), ("framesMoveStart", "framesMoveEnd"),
          ("frameFireStart", "frameFireEnd"), ("frameHitStart", "frameHitEnd"),
          ("frameKillStart", "frameKillEnd")]
# Pictures of the battle (below files/): size, or None for any size.
BATTLE_PICTURES = [("media\\images\\crosshair.png", (32, 32)), ("media\\images\\blood.png", (32, 32)),
                   ("media\\images\\hit.png", (32, 32)), ("media\\images\\gunfire1.png", (64, 64)),
                   ("media\\images\\laser.png", (16, 16)),
                   ("Valtoria\\images\\TankHullTop.BMP", (106, 90)),
                   ("Valtoria\\images\\TankTurretTop.BMP", (134, 134)),
                   ("media\\images\\Killed-Allies.jpg", None), ("media\\images\\Killed-Axis.jpg", None)]
SPEECH = "Valtoria\\speeches\\Brenwick-Declaration_of_War.wav"
# Music: file, length in seconds; 44,100 Hz stereo.
MUSIC = [("Valtoria\\music\\Soverine1944.mp3", 60.0), ("Valtoria\\music\\calvadine.mp3", 30.0)]
LOOP_JUMP = 32768 // 64


class XError(Exception):
    pass


# ---------------------------------------------------------------- X text reader

TOKEN = re.compile(r'"[^"]*"|[{};,]|[^\s{};,"]+')


class Tokens:
    def __init__(self, text):
        # Comments run from // or # to the end of the line.
        text = re.sub(r"(//|#)[^\n]*", "", text)
        self.items = TOKEN.findall(text)
        self.i = 0

    def peek(self):
        return self.items[self.i] if self.i < len(self.items) else None

    def take(self):
        if self.i >= len(self.items):
            raise XError("file ends inside a block")
        self.i += 1
        return self.items[self.i - 1]

    def expect(self, token):
        got = self.take()
        if got != token:
            raise XError(f"expected '{token}', found '{got}'")

    def skip_separators(self):
        while self.peek() in (";", ","):
            self.take()

    def number(self):
        self.skip_separators()
        text = self.take()
        try:
            return float(text)
        except ValueError:
            raise XError(f"expected a number, found '{text}'") from None

    def integer(self):
        value = self.number()
        if value != int(value):
            raise XError(f"expected a whole number, found {value}")
        return int(value)

    def skip_block(self):
        depth = 1
        while depth:
            t = self.take()
            depth += {"{": 1, "}": -1}.get(t, 0)


class XMesh:
    def __init__(self):
        self.vertices, self.faces, self.materials, self.face_materials = [], [], 0, []
        self.normals, self.face_normals, self.uvs, self.texture_names = 0, [], 0, []


class XFrame:
    def __init__(self, name):
        self.name = name
        self.offset = (0.0, 0.0, 0.0)
        self.meshes, self.children = [], []


class XFile:
    def __init__(self):
        self.frames, self.materials, self.textures = [], {}, []
        self.animations = []        # (set name, {frame name: last key frame})

    def all_frames(self):
        stack = list(self.frames)
        while stack:
            f = stack.pop(0)
            yield f
            stack = f.children + stack

    def world_vertices(self):
        def walk(frame, base):
            o = (base[0] + frame.offset[0], base[1] + frame.offset[1], base[2] + frame.offset[2])
            for mesh in frame.meshes:
                for v in mesh.vertices:
                    yield (v[0] + o[0], v[1] + o[1], v[2] + o[2])
            for child in frame.children:
                yield from walk(child, o)
        for f in self.frames:
            yield from walk(f, (0.0, 0.0, 0.0))

    def meshes(self):
        for f in self.all_frames():
            yield from f.meshes

    def triangles(self):
        return sum(len(m.faces) for m in self.meshes())


def parse_x(text):
    if not text.startswith("xof 0302txt 0032") and not text.startswith("xof 0303txt 0032"):
        raise XError("not an X text file (header)")
    t = Tokens(text[16:])
    x = XFile()
    while t.peek() is not None:
        kind = t.take()
        if kind == "template":
            t.take()
            t.expect("{")
            t.skip_block()
        elif kind == "Material":
            name = t.take()
            t.expect("{")
            x.materials[name] = parse_material(t, x)
        elif kind == "Frame":
            x.frames.append(parse_frame(t, x))
        elif kind == "Mesh":
            frame = XFrame("")
            frame.meshes.append(parse_mesh(t, x))
            x.frames.append(frame)
        elif kind == "AnimationSet":
            x.animations.append(parse_animation_set(t))
        else:
            raise XError(f"unexpected '{kind}' at the top level")
    names = {f.name for f in x.all_frames()}
    for set_name, tracks in x.animations:
        for frame in tracks:
            if frame not in names:
                raise XError(f"animation set '{set_name}' names no frame '{frame}'")
    return x


KEY_VALUES = {0: 4, 1: 3, 2: 3, 4: 16}


def parse_animation_set(t):
    """An animation set: its name and, per animated frame, its last key frame.
    Key types 0 (rotation), 1 (scale), 2 (position) and 4 (matrix) with their
    value counts; frames of one key list never go back."""
    name = t.take() if t.peek() != "{" else ""
    t.expect("{")
    tracks = {}
    while t.peek() != "}":
        if t.take() != "Animation":
            raise XError(f"animation set '{name}': expected an animation")
        if t.peek() != "{":
            t.take()
        t.expect("{")
        frame, last = None, 0
        while t.peek() != "}":
            if t.peek() == "{":
                t.take()
                frame = t.take()
                t.expect("}")
                continue
            kind = t.take()
            t.expect("{")
            if kind == "AnimationKey":
                key_type = t.integer()
                if key_type not in KEY_VALUES:
                    raise XError(f"animation key type {key_type}")
                previous = -1
                for _ in range(t.integer()):
                    at = t.integer()
                    if at < previous:
                        raise XError(f"animation of '{frame}': key frame {at} after {previous}")
                    previous = at
                    if t.integer() != KEY_VALUES[key_type]:
                        raise XError(f"animation of '{frame}': wrong value count for key type {key_type}")
                    for _ in range(KEY_VALUES[key_type]):
                        t.number()
                    last = max(last, at)
                t.skip_separators()
                t.expect("}")
            else:
                t.skip_block()
        t.expect("}")
        if frame is None:
            raise XError(f"animation set '{name}': an animation without a frame")
        tracks[frame] = last
    t.expect("}")
    return name, tracks


def parse_material(t, x):
    for _ in range(4 + 1 + 3 + 3):
        t.number()
    t.skip_separators()
    names = []
    while t.peek() != "}":
        kind = t.take()
        if kind == "TextureFilename":
            t.expect("{")
            name = t.take()
            if not name.startswith('"'):
                raise XError("a texture file name must be quoted")
            names.append(name.strip('"'))
            t.skip_separators()
            t.expect("}")
        else:
            raise XError(f"unexpected '{kind}' in a material")
    t.expect("}")
    x.textures += names
    return names


def parse_frame(t, x):
    name = t.take()
    if name == "{":
        name = ""
    else:
        t.expect("{")
    frame = XFrame(name)
    while t.peek() != "}":
        kind = t.take()
        if kind == "FrameTransformMatrix":
            t.expect("{")
            m = [t.number() for _ in range(16)]
            t.skip_separators()
            t.expect("}")
            frame.offset = (m[12], m[13], m[14])
        elif kind == "Frame":
            frame.children.append(parse_frame(t, x))
        elif kind == "Mesh":
            frame.meshes.append(parse_mesh(t, x))
        else:
            raise XError(f"unexpected '{kind}' in frame '{name}'")
    t.expect("}")
    return frame


def parse_faces(t, count_limit, what):
    n = t.integer()
    faces = []
    for _ in range(n):
        k = t.integer()
        if k < 3:
            raise XError(f"{what}: a face of {k} corners")
        face = [t.integer() for _ in range(k)]
        for index in face:
            if not 0 <= index < count_limit:
                raise XError(f"{what}: index {index} outside 0 to {count_limit - 1}")
        faces.append(face)
    return faces


def parse_mesh(t, x):
    if t.peek() != "{":
        t.take()                            # a mesh name
    t.expect("{")
    mesh = XMesh()
    n = t.integer()
    mesh.vertices = [(t.number(), t.number(), t.number()) for _ in range(n)]
    mesh.faces = parse_faces(t, n, "faces")
    t.skip_separators()
    while t.peek() != "}":
        kind = t.take()
        t.expect("{")
        if kind == "MeshNormals":
            count = t.integer()
            for _ in range(3 * count):
                t.number()
            mesh.normals = count
            mesh.face_normals = parse_faces(t, count, "normal faces")
            if len(mesh.face_normals) != len(mesh.faces):
                raise XError(f"{len(mesh.face_normals)} normal faces for {len(mesh.faces)} faces")
            for a, b in zip(mesh.face_normals, mesh.faces):
                if len(a) != len(b):
                    raise XError("a normal face and its face differ in corners")
        elif kind == "MeshTextureCoords":
            count = t.integer()
            for _ in range(2 * count):
                t.number()
            if count != len(mesh.vertices):
                raise XError(f"{count} texture coordinates for {len(mesh.vertices)} vertices")
            mesh.uvs = count
        elif kind == "MeshMaterialList":
            materials = t.integer()
            count = t.integer()
            indices = [t.integer() for _ in range(count)]
            if count != len(mesh.faces):
                raise XError(f"{count} face materials for {len(mesh.faces)} faces")
            for i in indices:
                if not 0 <= i < materials:
                    raise XError(f"material index {i} outside 0 to {materials - 1}")
            t.skip_separators()
            refs = 0
            while t.peek() != "}":
                if t.take() != "{":
                    raise XError("expected a material reference")
                name = t.take()
                if name not in x.materials:
                    raise XError(f"unknown material '{name}'")
                t.expect("}")
                refs += 1
            if refs != materials:
                raise XError(f"{refs} material references for {materials} materials")
            mesh.materials = materials
            mesh.face_materials = indices
        else:
            t.skip_block()
            continue
        t.skip_separators()
        t.expect("}")
    t.expect("}")
    return mesh


def read_x(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        return parse_x(data.decode("ascii"))
    except UnicodeDecodeError:
        raise XError("not ASCII text") from None


# ---------------------------------------------------------------- checks

def game_path(files, name):
    """A game path (backslashes) below files/, with no way out of it."""
    parts = [p for p in name.replace("\\", "/").split("/") if p]
    if any(p == ".." for p in parts) or name.startswith(("/", "\\")):
        raise XError(f"path '{name}' leaves the game's folders")
    return os.path.join(files, *parts)


def extent(xfile):
    vs = list(xfile.world_vertices())
    if not vs:
        return (0.0, 0.0, 0.0)
    return tuple(max(v[i] for v in vs) - min(v[i] for v in vs) for i in range(3))


def check_model(path, budget, limbs):
    """Faults of one model file (list of text)."""
    if not os.path.isfile(path):
        return ["missing"]
    try:
        x = read_x(path)
    except XError as e:
        return [f"does not parse: {e}"]
    faults = []
    names = [f.name for f in x.all_frames()]
    if not any(True for _ in x.meshes()):
        faults.append("holds no mesh")
    triangles = sum(len(f) - 2 for m in x.meshes() for f in m.faces)
    if triangles > budget:
        faults.append(f"{triangles} triangles, over the budget of {budget}")
    size = extent(x)
    for axis, s in zip("xyz", size):
        if not s > 0:
            faults.append(f"no size along {axis}")
    for limb in limbs:
        if limb and limb not in names:
            faults.append(f"has no limb '{limb}'")
    for mesh in x.meshes():
        if not mesh.normals:
            faults.append("a mesh without normals")
            break
    return faults


def check_models(files):
    faults = []
    doc = ET.parse(os.path.join(files, "Valtoria", "datas", "valtoria.xml")).getroot()
    table = [t for t in doc.iter("table") if t.get("datas") == "Models"]
    if not table:
        return ["valtoria.xml: no Models table"]
    rows = {int(m.get("no")): m for m in table[0].iter("model")}
    if VIEW_GUN_ROW not in rows or len(rows[VIEW_GUN_ROW].get("fileName", "")) < 3:
        faults.append(f"Models row {VIEW_GUN_ROW} has no file; the first-person battle takes it for its view gun")
    masters = {}
    kinds = set()
    for no, m in sorted(rows.items()):
        name, low = m.get("fileName", ""), m.get("fileNameLow", "")
        kinds.add(m.get("typ", ""))
        for key, file_name in (("object", name), ("objectLow", low)):
            if len(file_name) < 3:
                continue
            number = int(float(m.get(key, "0"))) + MODEL_BASE
            if not MASTER_RANGE[0] <= number <= MASTER_RANGE[1]:
                faults.append(f"Models row {no}: {key} master {number} outside {MASTER_RANGE[0]}-{MASTER_RANGE[1]}")
            if number in masters:
                faults.append(f"Models row {no}: {key} master {number} also used by row {masters[number]}")
            masters[number] = no
        folder = "Valtoria\\objects\\" + m.get("fileNamePath", "")
        limbs = [m.get("cLinkLimb", ""), m.get("cRemoveLimb", ""), m.get("limb-turret", "")]
        for file_name, budget, row_limbs in ((name, BUDGET, limbs), (low, BUDGET_LOW, [])):
            if len(file_name) < 3:
                continue
            try:
                path = game_path(files, folder + file_name)
            except XError as e:
                faults.append(f"Models row {no}: {e}")
                continue
            faults += [f"{folder}{file_name} (Models row {no}): {f}" for f in check_model(path, budget, row_limbs)]
    for kind in SCENERY_KINDS:
        if kind not in kinds:
            faults.append(f"no Models row of the scenery kind '{kind}'")
    faults += check_battle_models(files, rows)
    # Every weapon model a unit type names exists as a row with a file; the
    # first-person battle takes a weapon value below 1 by its absolute value
    # for a foot soldier's view rifle (-1: row 1).
    for unit in doc.iter("unit"):
        weapon = int(float(unit.get("modelWeapon", "-1")))
        if weapon < 1:
            weapon = abs(weapon)
        if weapon not in rows or len(rows[weapon].get("fileName", "")) < 3:
            faults.append(f"unit type {unit.get('nameEngl')}: weapon model row {weapon} has no file")
        model = int(float(unit.get("model", "-1")))
        if model not in rows:
            faults.append(f"unit type {unit.get('nameEngl')}: model row {model} does not exist")
    return faults


def model_file(files, row):
    return game_path(files, "Valtoria\\objects\\" + row.get("fileNamePath", "") + row.get("fileName", ""))


def check_battle_models(files, rows):
    """What the first-person battle takes from the Models rows, as it takes it:
    the first row of a kind name, 16 characters compared; the parts of the
    headquarters by their mainObj; the animation ranges of every row."""
    faults = []
    first = {}
    for no, m in sorted(rows.items()):
        first.setdefault(m.get("typ", "")[:16], no)
    for kind in BATTLE_KINDS:
        if kind not in first or len(rows[first[kind]].get("fileName", "")) < 3:
            faults.append(f"no Models row of the battle's kind '{kind}' with a file")
    for kind in BLOCKING_KINDS:
        if kind in first:
            value = int(float(rows[first[kind]].get("obstacle", "0")))
            if not 1 <= value <= 2:
                faults.append(f"Models row {first[kind]}: '{kind}' blocks with {value}, not 1 or 2, "
                              "so paths run through it")
    hq = first.get("HQ")
    parts = [no for no, m in rows.items() if hq is not None and no != hq
             and m.get("typ") and int(float(m.get("mainObj", "-1"))) == hq]
    if hq is not None and len(parts) != 2:
        faults.append(f"the headquarters (Models row {hq}) has {len(parts)} parts, not 2")
    for no in parts:
        limb = rows[no].get("desLimb", "")
        if limb:
            try:
                names = [f.name for f in read_x(model_file(files, rows[no])).all_frames()]
            except (XError, OSError) as e:
                faults.append(f"Models row {no}: {e}")
                continue
            if limb not in names:
                faults.append(f"Models row {no}: the headquarters part has no limb '{limb}'")
    for no, m in sorted(rows.items()):
        faults += check_limb_pairs(files, no, m)
    for no, m in sorted(rows.items()):
        ranges = [(int(float(m.get(a, "0"))), int(float(m.get(b, "0")))) for a, b in RANGES]
        present = [(a, b) for a, b in ranges if a < b]
        if not present:
            continue
        try:
            x = read_x(model_file(files, m))
        except (XError, OSError) as e:
            faults.append(f"Models row {no}: {e}")
            continue
        if not x.animations:
            faults.append(f"Models row {no}: animation ranges but no animation set")
            continue
        # The loader keeps the last set of a file.
        length = max(x.animations[-1][1].values(), default=0)
        for a, b in present:
            if a < 0 or b > length:
                faults.append(f"Models row {no}: frames {a}-{b} outside the animation's 0-{length}")
    return faults


def engine_faces(x):
    """[(frame name, first face number, [world triangles])] in the order the
    collision library numbers a loaded model's faces: the frames depth first,
    each frame's children in reverse file order (the loader puts each new
    child first); a polygon of k corners gives k - 2 triangles."""
    out, at = [], 0

    def walk(frames, base):
        nonlocal at
        for f in reversed(frames):
            o = (base[0] + f.offset[0], base[1] + f.offset[1], base[2] + f.offset[2])
            tris = []
            for mesh in f.meshes:
                for face in mesh.faces:
                    pts = [tuple(mesh.vertices[i][k] + o[k] for k in range(3)) for i in face]
                    tris += [(pts[0], pts[i], pts[i + 1]) for i in range(1, len(pts) - 1)]
            out.append((f.name, at, tris))
            at += len(tris)
            walk(f.children, o)
    walk(x.frames, (0.0, 0.0, 0.0))
    return out


def check_limb_pairs(files, no, row):
    """A building's "polHit"/"limbDes" pairs: the face a hit must strike lies in
    the limb the pair names, and faces outwards, so a shell from outside can
    strike it."""
    pairs = []
    for k in range(1, 11):
        face, limb = row.get(f"polHit{k}"), row.get(f"limbDes{k}", "")
        if face is not None and int(float(face)) >= 1 and len(limb) > 1:
            pairs.append((int(float(face)), limb))
    if not pairs:
        return []
    try:
        x = read_x(model_file(files, row))
    except (XError, OSError) as e:
        return [f"Models row {no}: {e}"]
    frames = engine_faces(x)
    vs = list(x.world_vertices())
    centre = tuple((max(v[i] for v in vs) + min(v[i] for v in vs)) / 2 for i in range(3))
    faults = []
    for face, limb in pairs:
        found = [(first, tris) for name, first, tris in frames if name == limb]
        if not found:
            faults.append(f"Models row {no}: no limb '{limb}' for face {face}")
            continue
        first, tris = found[0]
        if not first <= face < first + len(tris):
            faults.append(f"Models row {no}: face {face} is not in limb '{limb}' "
                          f"(faces {first}-{first + len(tris) - 1})")
            continue
        a, b, c = tris[face - first]
        u = tuple(b[i] - a[i] for i in range(3))
        v = tuple(c[i] - a[i] for i in range(3))
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        mid = tuple((a[i] + b[i] + c[i]) / 3 - centre[i] for i in range(3))
        if sum(n[i] * mid[i] for i in range(3)) <= 0:
            faults.append(f"Models row {no}: face {face} of limb '{limb}' faces inwards")
    return faults


def check_terrain_items(files):
    """Every battle scenery kind that a terrain row's items name has a Models row."""
    doc = ET.parse(os.path.join(files, "media", "datas", "universal.xml")).getroot()
    scenario = ET.parse(os.path.join(files, "Valtoria", "datas", "valtoria.xml")).getroot()
    kinds = {m.get("typ", "") for m in scenario.iter("model") if len(m.get("fileName", "")) >= 3}
    faults, named = [], set()
    for terrain in doc.iter("terrain"):
        for letter in "ABCDEFGH":
            item = terrain.get(f"{letter}-item")
            if not item:
                continue
            weight = int(float(terrain.get(f"{letter}-weight", "0")))
            if item in BATTLE_SCENERY and weight > 0:
                named.add(item)
                if item not in kinds:
                    faults.append(f"terrain row {terrain.get('no')}: item '{item}' has no Models row")
    for kind in BATTLE_SCENERY:
        if kind not in named:
            faults.append(f"no terrain row scatters '{kind}' over a battlefield")
    return faults


def picture_size(path):
    """(width, height) of a PNG, BMP or baseline JPEG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack(">II", data[16:24])
    if data[:2] == b"BM" and len(data) >= 26:
        w, h = struct.unpack("<ii", data[18:26])
        return w, abs(h)
    if data[:2] == b"\xff\xd8":
        i = 2
        while i + 9 < len(data):
            if data[i] != 0xFF:
                break
            marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2):
                h, w = struct.unpack(">HH", data[i + 5:i + 9])
                return w, h
            i += 2 + length
        raise XError("a JPEG without a frame header")
    raise XError("not a PNG, BMP or JPEG picture")


def check_battle_pictures(files):
    faults = []
    for name, size in BATTLE_PICTURES:
        try:
            path = game_path(files, name)
            if not os.path.isfile(path):
                faults.append(f"{name}: missing")
                continue
            got = picture_size(path)
        except XError as e:
            faults.append(f"{name}: {e}")
            continue
        if size and got != size:
            faults.append(f"{name}: {got[0]} x {got[1]}, not {size[0]} x {size[1]}")
        if not size and (got[0] < 64 or got[1] < 64):
            faults.append(f"{name}: {got[0]} x {got[1]} is too small for a screen")
    return faults


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise XError("not a PNG picture")
    return struct.unpack(">II", head[16:24])


def check_sky(files, name):
    try:
        path = game_path(files, name)
    except XError as e:
        return [f"{name}: {e}"]
    faults = [f"{name}: {f}" for f in check_model(path, 2000, [])]
    if faults:
        return faults
    x = read_x(path)
    if not x.textures:
        return [f"{name}: names no texture"]
    for texture in set(x.textures):
        tpath = os.path.join(os.path.dirname(path), texture)
        if not os.path.isfile(tpath):
            faults.append(f"{name}: texture {texture} missing")
            continue
        if png_size(tpath) != (256, 128):
            faults.append(f"{name}: texture {texture} is {png_size(tpath)}, not 256 x 128")
    # Inward faces: seen from the dome's centre every triangle is a front face,
    # that is its normal (b - a) x (c - a) points towards the centre.
    vs = list(x.world_vertices())
    centre = tuple((max(v[i] for v in vs) + min(v[i] for v in vs)) / 2 for i in range(3))
    outward = 0
    for mesh in x.meshes():
        for face in mesh.faces:
            a, b, c = (mesh.vertices[i] for i in face[:3])
            u = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
            v = (c[0] - a[0], c[1] - a[1], c[2] - a[2])
            n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            to_centre = (centre[0] - a[0], centre[1] - a[1], centre[2] - a[2])
            if n[0] * to_centre[0] + n[1] * to_centre[1] + n[2] * to_centre[2] < 0:
                outward += 1
    if outward:
        faults.append(f"{name}: {outward} faces turned away from the inside")
    return faults


def check_skies(files):
    names = list(SKIES)
    doc = ET.parse(os.path.join(files, "media", "datas", "universal.xml")).getroot()
    for w in doc.iter("weather"):
        sky = w.get("cSkyboxPathName", "")
        if sky and sky not in names:
            names.append(sky)
    faults = []
    for name in names:
        faults += check_sky(files, name)
    return faults


def check_sound(path, rate, channels, min_seconds, max_seconds):
    """Faults of one sound file decoded through libsndfile."""
    if not os.path.isfile(path):
        return ["missing"]
    try:
        got_rate, got_channels, samples = sndfile.read(path)
    except sndfile.SoundError as e:
        return [f"does not decode: {e}"]
    faults = []
    if got_rate != rate:
        faults.append(f"{got_rate} Hz, not {rate}")
    if got_channels != channels:
        faults.append(f"{got_channels} channels, not {channels}")
    seconds = len(samples) / max(1, got_channels) / max(1, got_rate)
    if not min_seconds <= seconds <= max_seconds:
        faults.append(f"{seconds:.3f} s, not {min_seconds}-{max_seconds} s")
    if samples and max(abs(s) for s in samples) < 64:
        faults.append("silent")
    return faults


def loop_jump(samples, channels):
    """The largest step between the last and the first frame, per channel."""
    if len(samples) < 2 * channels:
        return 0
    return max(abs(samples[-channels + c] - samples[c]) for c in range(channels))


def check_sounds(files):
    faults = []
    for name, three_d in SOUNDS:
        # A 3D sound must be mono; the two interface sounds are mono too.
        faults += [f"{name}: {f}" for f in check_sound(game_path(files, name), 22050, 1, 0.02, 1.5)]
    faults += [f"{SPEECH}: {f}" for f in check_sound(game_path(files, SPEECH), 22050, 1, 1.0, 20.0)]
    for name, seconds in MUSIC:
        path = game_path(files, name)
        found = check_sound(path, 44100, 2, seconds - 1.0, seconds + 1.0)
        faults += [f"{name}: {f}" for f in found]
        if not found and name.endswith("Soverine1944.mp3"):
            _, channels, samples = sndfile.read(path)
            jump = loop_jump(samples, channels)
            if jump > LOOP_JUMP:
                faults.append(f"{name}: jumps by {jump} where it loops (at most {LOOP_JUMP})")
    return faults


def main():
    start = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "data")
    files = os.path.join(start, "files")
    faults = check_models(files) + check_skies(files) + check_sounds(files)
    faults += check_terrain_items(files) + check_battle_pictures(files)
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print("media: no faults")


if __name__ == "__main__":
    main()
