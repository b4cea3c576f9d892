#!/usr/bin/env python3
"""Writes a small map twice: as an XML map file and in the text form of a
scene export, both holding the same provinces, cities, links, way points,
bridges, coastal guns, convoys and supply centres.

    tools/scenario/map_text.py [--check] [folder [malformed folder]]
        (defaults: tests/game/data/map_text/ and tests/malformed/map_text/)

With --check it writes nothing and fails when a file there differs.

Writes <folder>/sample-map.xml and <folder>/sample-map.dat, and text maps
whose structure is broken into the malformed folder. The game's tests
read both and compare the tables they fill. The text form is, in the file
library's values (long and float 4 bytes little-endian, a text its bytes and
CR LF): a count of leading texts and those texts, an object count, then per
object an id, a name (length and bytes), a kind, the position x y z, four
orientation floats (the first a bridge's or gun's axis), a count of key and
value texts and those texts. Keys that depend on the scenario carry its
number (0) or, for convoy losses, its start year (1939). The output is
byte-for-byte the same on every run.
"""

import os
import struct
import sys
from xml.sax.saxutils import quoteattr

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENARIO = 0
START_YEAR = 1939

# Provinces: number, German and English name, holder, nationality, terrain,
# position, attacker position or None, seasonal weather, unit size, AI weight,
# convoy (losses, nation) or None, bridges and guns (axis, x, z), supply
# centre (index, nation, weight) or None.
PROVINCES = [
    dict(no=0, de="Atlantik", en="Atlantic", control=-1, nationality=-1, terrain="Sea", pos=(16.0, 64.0),
         attacker=(20.5, 70.25), weather=("Storm", "Clear", "Rain", "Storm"), size=100, weight=1,
         convoy=(3, 2), bridges=[], guns=[], supply=None),
    dict(no=11, de="Bretagne", en="Brittany", control=3, nationality=3, terrain="Forest", pos=(69.0, 66.0),
         attacker=(60.0, 70.0), weather=("Rain", "Clear", "Rain", "Storm"), size=80, weight=4,
         convoy=None, bridges=[(1.5, 70.0, 60.0)], guns=[(0.25, 72.0, 61.5)], supply=(2, 3, 5)),
    dict(no=12, de="Normandie", en="Normandy", control=3, nationality=3, terrain="Plains", pos=(90.0, 40.0),
         attacker=None, weather=("Clear", "Clear", "Rain", "Rain"), size=100, weight=7,
         convoy=None, bridges=[], guns=[], supply=(0, 3, 2)),
    dict(no=13, de="Picardie", en="Picardy", control=5, nationality=-1, terrain="Plains", pos=(110.0, 30.0),
         attacker=(104.0, 33.0), weather=("Clear", "Clear", "Clear", "Storm"), size=60, weight=2,
         convoy=None, bridges=[], guns=[], supply=None),
]

# Cities, numbered from 0 in this order: German and English name, province,
# position, building or None, victory points.
CITIES = [
    dict(de="Brest", en="Brest", prov=11, pos=(66.0, 62.0), building="Harbour", vp=2),
    dict(de="Rouen", en="Rouen", prov=12, pos=(93.0, 37.0), building="Capital", vp=5),
    dict(de="Amiens", en="Amiens", prov=13, pos=(112.0, 28.5), building=None, vp=1),
]

# Links: from, to, blocking province, type, way points (number 1 or 2, x, z).
PATHS = [
    dict(frm=11, to=12, blocking=-1, type="land", ways=[(1, 76.0, 57.25), (2, 83.0, 48.75)]),
    dict(frm=0, to=11, blocking=12, type="sea-port", ways=[(2, 40.0, 65.0)]),
    dict(frm=12, to=13, blocking=-1, type="land", ways=[]),
]


def fmt(value):
    if isinstance(value, float):
        text = repr(value)
        return text[:-2] if text.endswith(".0") else text
    return str(value)


def element(tag, pairs):
    return "  <" + tag + " " + " ".join(f"{k}={quoteattr(fmt(v))}" for k, v in pairs) + "/>"


def xml_map():
    lines = []
    for p in PROVINCES:
        pairs = [("class", "prov"), ("prov", p["no"]), ("PosX", p["pos"][0]), ("PosZ", p["pos"][1]),
                 ("nameDE", p["de"]), ("nameEN", p["en"]), ("control", p["control"]),
                 ("nationality", p["nationality"]), ("provUnitSize", p["size"]), ("AIweight", p["weight"]),
                 ("Weather1Spring", p["weather"][0]), ("Weather2Summer", p["weather"][1]),
                 ("Weather3Autumn", p["weather"][2]), ("Weather4Winter", p["weather"][3])]
        if p["attacker"]:
            pairs += [("AttackerPosX", p["attacker"][0]), ("AttackerPosZ", p["attacker"][1])]
        if p["convoy"]:
            pairs += [("convoyLosses", p["convoy"][0]), ("convoyNation", p["convoy"][1])]
        for axis, x, z in p["bridges"]:
            pairs += [("bridgeAxisX", axis), ("bridgePosX", x), ("bridgePosZ", z)]
        for axis, x, z in p["guns"]:
            pairs += [("gunAxisX", axis), ("gunPosX", x), ("gunPosZ", z)]
        if p["supply"]:
            index, nation, weight = p["supply"]
            pairs += [("supplyCenter", index), ("supplyNation", nation), ("supplyWeight", weight)]
        pairs.append(("terrain", p["terrain"]))
        lines.append(element("province", pairs))
    for c in CITIES:
        pairs = [("class", "city"), ("prov", c["prov"]), ("PosX", c["pos"][0]), ("PosZ", c["pos"][1]),
                 ("nameDE", c["de"]), ("nameEN", c["en"])]
        if c["building"]:
            pairs.append(("building", c["building"]))
        pairs.append(("vp", c["vp"]))
        lines.append(element("city", pairs))
    for path in PATHS:
        pairs = [("class", "path"), ("prov", path["frm"]), ("fromProv", path["frm"]), ("toProv", path["to"]),
                 ("blockingProv", path["blocking"]), ("type", path["type"])]
        for n, x, z in path["ways"]:
            pairs += [(f"way{n}PosX", x), (f"way{n}PosZ", z)]
        lines.append(element("path", pairs))
    return "\n".join(['<?xml version="1.0" encoding="UTF-8"?>', "<mapdata>"] + lines + ["</mapdata>", ""])


def long(value):
    return struct.pack("<i", value)


def single(value):
    return struct.pack("<f", value)


def text(value):
    return str(value).encode("cp1252") + b"\r\n"


class Scene:
    def __init__(self):
        self.objects = []

    def add(self, name, pos, pairs, axis=0.0):
        body = long(len(self.objects) + 1)
        encoded = name.encode("cp1252")
        body += long(len(encoded)) + encoded + long(7)
        body += single(pos[0]) + single(12.5) + single(pos[1])
        body += single(axis) + single(-0.0) + single(0.0) + single(1.0)
        body += long(len(pairs))
        for key, value in pairs:
            body += text(key) + text(fmt(value))
        self.objects.append(body)

    def bytes(self, leading):
        out = long(len(leading)) + b"".join(text(t) for t in leading)
        return out + long(len(self.objects)) + b"".join(self.objects)


def text_map():
    s = SCENARIO
    scene = Scene()
    # Pieces may come before or after what they belong to.
    for p in PROVINCES:
        if p["attacker"]:
            scene.add(f"attacker{p['no']}", p["attacker"], [("class", "provAttacker"), ("prov", p["no"])])
    for p in PROVINCES:
        pairs = [("class", "prov"), ("no", p["no"]), ("name", p["de"]), ("nameEngl", p["en"]),
                 ("category", "land" if p["terrain"] != "Sea" else "sea"), ("clima", "Atlantic"),
                 (f"control-{s}", p["control"]), (f"control-{s + 1}", 9),
                 ("nationality", p["nationality"]), ("provUnitSize", p["size"]), (f"weight-{s}", p["weight"]),
                 ("weatherSpring", p["weather"][0]), ("weatherSumer", p["weather"][1]),
                 ("weatherAutumn", p["weather"][2]), ("weatherWinter", p["weather"][3]),
                 ("effCoal", 3), ("fileName_Battlemap", "battle\\coast.map")]
        if p["convoy"]:
            pairs += [(f"convoy-losses-{START_YEAR}", p["convoy"][0]), (f"convoy-losses-{START_YEAR + 1}", 99),
                      (f"convoy-nation-{s}", p["convoy"][1])]
        if p["supply"]:
            index, nation, weight = p["supply"]
            pairs += [(f"supplyCenter-{s}", index), (f"supplyNation-{s}", nation),
                      (f"supplyAIWeightSetup-{s}", weight)]
        pairs.append(("terrain", p["terrain"]))
        scene.add(p["en"], p["pos"], pairs)
        for axis, x, z in p["bridges"]:
            scene.add(f"bridge{p['no']}", (x, z), [("class", "bridge"), ("prov", p["no"])], axis)
        for axis, x, z in p["guns"]:
            scene.add(f"gun{p['no']}", (x, z), [("class", "coast-artillery"), ("prov", p["no"])], axis)
    for i, c in enumerate(CITIES):
        holder = next(p["control"] for p in PROVINCES if p["no"] == c["prov"])
        pairs = [("class", "city"), ("prov", c["prov"]), ("name", c["de"]), ("nameEngl", c["en"]),
                 (f"control-{s}", holder)]
        if c["building"]:
            # The XML map gives a city its home nation through its building.
            pairs.append(("capital", 1 if c["building"] == "Capital" else 0))
        pairs.append(("vp", c["vp"]))
        if c["building"]:
            scene.add(f"bu{i}", c["pos"], [("class", "bu"), ("no", i), ("buildingtype", c["building"]),
                                           ("size", 100)])
        scene.add(c["en"], c["pos"], pairs)
    for path in PATHS:
        scene.add(f"path{path['frm']}-{path['to']}", (0.0, 0.0), [
            ("class", "path"), ("from_province", path["frm"]), ("to_province", path["to"]),
            ("type", path["type"]), ("blocking_province", path["blocking"]), ("distance", 1)])
        for n, x, z in path["ways"]:
            scene.add(f"way{path['frm']}-{path['to']}-{n}", (x, z), [
                ("class", "WayPointMarker"), ("path_from_province", path["frm"]),
                ("path_to_province", path["to"]), ("no", n + 1)])
    return scene.bytes(["scene export", "sample map"])


def malformed():
    """Text maps whose structure is broken, each named after its fault."""
    province = [("class", "prov"), ("no", 4), ("name", "Kept"), ("terrain", "Plains")]

    def one(pairs, count=None, name=b"p", name_length=None, objects=1, leading=None):
        body = long(1) + long(len(name) if name_length is None else name_length) + name + long(7)
        body += b"".join(single(v) for v in (1.0, 2.0, 3.0, 0.0, -0.0, 0.0, 1.0))
        body += long(len(pairs) if count is None else count)
        body += b"".join(text(k) + text(fmt(v)) for k, v in pairs)
        head = long(1) + text("export") if leading is None else long(leading)
        return head + long(objects) + body

    return {
        "pair-count-102": one([("effCoal", 1)] * 102),
        "pair-count-negative": one(province, count=-1),
        "pairs-past-the-end": one(province, count=9),
        "object-count-past-the-end": one(province, objects=3),
        "object-count-huge": one(province, objects=0x7FFFFFFF),
        "name-length-negative": one(province, name_length=-8),
        "name-length-past-the-end": one(province, name_length=0x10000000),
        "leading-count-huge": one(province, leading=0x7FFFFFFF),
        "text-cut-in-a-key": one(province)[:-12],
    }


def outputs(folder, broken):
    files = {os.path.join(folder, "sample-map.xml"): xml_map().encode("utf-8"),
             os.path.join(folder, "sample-map.dat"): text_map()}
    for name, data in malformed().items():
        files[os.path.join(broken, name)] = data
    return files


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    folder = args[0] if len(args) > 0 else os.path.join(REPO, "tests", "game", "data", "map_text")
    broken = args[1] if len(args) > 1 else os.path.join(REPO, "tests", "malformed", "map_text")
    files = outputs(folder, broken)
    if "--check" in sys.argv:
        # The committed files must be what this program writes.
        stale = []
        for path, data in files.items():
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(path)
            except OSError:
                stale.append(path)
        for path in stale:
            print(f"{path} differs from what tools/scenario/map_text.py writes")
        sys.exit(1 if stale else 0)
    for path, data in files.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
