#!/usr/bin/env python3
"""Structural and playability checks over the shipped Valtoria files.

    tools/scenario/check.py [start folder]   (default: data/ of the repository)

Reads the files in data/ (not the description they were made from), so it
checks what ships. Prints one line per fault and exits with 1 when there is
any. The game's own readers are checked by the C++ data test; this script
covers what those readers do not report: the keys' order inside elements,
the playability rules and the agreement between the files and the pictures.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MOVEMENT_TYPES = ["Foot", "Horse", "Ship", "Mot", "Mech", "Air", "Sub"]
TARGET_KINDS = ["Soft", "Hard", "Ship", "Sub", "Air"]
BOX_NAMES = [
    "ButtonField", "ButtonField-Finish", "ButtonField-End", "ButtonField-Save",
    "ButtonField-Reports", "ButtonField-LockCamera", "ButtonField-ResetCamera",
    "ButtonField-Undo", "ButtonField-Statistics", "ButtonField-UnitTypes",
    "ButtonField-ProductionUnits", "ButtonField-ResearchMenu", "ButtonField-PoliticsMenu",
    "ButtonField-ManualHelp", "Minimap", "Minimap-Image", "Minimap-PositionsMarker",
    "UnitsAndInfoFields", "UnitsAndInfoFields-ScrollButtonUpLeft",
    "UnitsAndInfoFields-ScrollButtonUpRight", "UnitsAndInfoFields-ScrollButtonDownLeft",
    "UnitsAndInfoFields-ScrollButtonDownRight", "UnitsAndInfoFields-LandunitsSelectionButton",
    "UnitsAndInfoFields-AirunitsSelectionButton", "UnitsAndInfoFields-SeaunitsSelectionButton",
    "UnitsAndInfoFields-CityunitsSelectionButton",
    "UnitsAndInfoFields-ProductionunitsSelectionButton",
    "UnitsAndInfoFields-AllunitsSelectionButton", "UnitsAndInfoFields-UnitDatasField",
    "UnitsAndInfoFields-UnitImageField", "UnitsAndInfoFields-MessageLines",
    "UnitsAndInfoFields-ExtraDataBox"]
MAJOR_COLUMNS = {"Germany": 0, "Axis-Minor": 1, "USA": 3, "SovjetUnion": 5}
ROW_KEYS = ("pl", "no", "prov", "name")

faults = []
MAX_RESEARCH_GAP = 24  # months


def fault(text):
    faults.append(text)


def game_path(files, path):
    """A Windows game path below files/, matched without regard to case."""
    here = files
    for part in [p for p in path.replace("\\", "/").split("/") if p]:
        entries = {e.lower(): e for e in os.listdir(here)} if os.path.isdir(here) else {}
        if part.lower() not in entries:
            return None
        here = os.path.join(here, entries[part.lower()])
    return here


def rows(path):
    """Every element with attributes, as (tag, [(key, value), ...]) in order."""
    tree = ET.parse(path)
    return [(e.tag, list(e.attrib.items())) for e in tree.iter() if e.attrib]


def check_text(label, text, width):
    if not text or text == "-1":
        fault(f"{label}: empty text")
        return
    try:
        encoded = text.encode("cp1252")
    except UnicodeEncodeError:
        fault(f"{label}: {text!r} has characters outside Windows-1252")
        return
    if len(encoded) > width - 1:
        fault(f"{label}: {text!r} is longer than {width - 1} characters")


def png_size_and_red(path):
    with open(path, "rb") as f:
        data = f.read()
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    if depth != 8 or colour != 2 or any(raw[r * (width * 3 + 1)] != 0 for r in range(height)):
        return width, height, None  # only the unfiltered RGB that our tool writes
    red = [[raw[r * (width * 3 + 1) + 1 + 3 * c] for c in range(width)] for r in range(height)]
    return width, height, red


def main():
    start = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "data")
    files = os.path.join(start, "files")

    # ------------------------------------------------ key order in every element
    data_files = {
        "universal": game_path(files, "media\\datas\\universal.xml"),
        "menu": game_path(files, "media\\datas\\MenueDatas.xml"),
        "scenario": game_path(files, "Valtoria\\datas\\valtoria.xml"),
    }
    for kind, path in data_files.items():
        if path is None:
            fault(f"{kind} data file is missing")
    if faults:
        return report()
    for kind in ("universal", "scenario"):
        for tag, attrs in rows(data_files[kind]):
            keys = [k for k, _ in attrs]
            if keys == ["datas"]:
                continue
            if keys[0] not in ("no", "pl"):
                fault(f"{kind}: <{tag}> starts with {keys[0]!r}, not its row key")

    universal = {}
    table = None
    for tag, attrs in rows(data_files["universal"]):
        a = dict(attrs)
        if "datas" in a:
            table = a["datas"]
            continue
        universal.setdefault(table, {})[int(a["no"])] = a
    terrains, weathers, climas = universal.get("Terrain", {}), universal.get("Weather", {}), universal.get("Clima", {})
    if 0 not in terrains or len([t for t in terrains if t > 0]) < 4:
        fault("terrain: open sea and at least four land terrains are needed")
    if sorted(weathers) != [0, 1, 2, 3, 4]:
        fault(f"weather rows are {sorted(weathers)}, not 0-4")
    for label, table_rows, width in (("terrain", terrains, 32), ("weather", weathers, 16), ("clima", climas, 32)):
        for row, a in table_rows.items():
            check_text(f"{label} {row} English", a.get("nameEngl"), width)
            check_text(f"{label} {row} German", a.get("name"), width)
    months = set()
    for row, a in climas.items():
        s, e = int(a["start"]), int(a["end"])
        months |= set(range(s, e + 1)) if s <= e else set(range(s, 13)) | set(range(1, e + 1))
        for key in ("cMapTextureFileAtlantic", "cMapDetailTextureFileAtlantic"):
            if game_path(files, "Valtoria\\" + a[key]) is None:
                fault(f"clima {row}: {key} {a[key]!r} does not exist")
    if months != set(range(1, 13)):
        fault(f"climate periods leave months {sorted(set(range(1, 13)) - months)} uncovered")

    scenario = {}
    for tag, attrs in rows(data_files["scenario"]):
        a = dict(attrs)
        if "datas" in a:
            table = a["datas"]
            continue
        key = int(a["pl"] if table == "EmpireName" else a["no"])
        scenario.setdefault(table, {})[key] = a
    units, buildings = scenario.get("unitType", {}), scenario.get("Buildings", {})
    nations, scen_rows = scenario.get("EmpireName", {}), scenario.get("Scenarios", {})
    for row, a in units.items():
        check_text(f"unit type {row} English", a.get("nameEngl"), 36)
        check_text(f"unit type {row} German", a.get("name"), 36)
    for row, a in buildings.items():
        check_text(f"building {row} English", a.get("nameEngl"), 32)
        check_text(f"building {row} German", a.get("name"), 32)
    for row, a in nations.items():
        check_text(f"nation {row} English", a.get("empireNameEngl"), 36)
        check_text(f"nation {row} German", a.get("empireName"), 36)
    for kind in MOVEMENT_TYPES:
        if not any(a["movementTyp"] == kind for a in units.values()):
            fault(f"no unit type moves by {kind!r}")
    for kind in TARGET_KINDS:
        if not any(a["targetTyp"] == kind for a in units.values()):
            fault(f"no unit type is a {kind!r} target")
    if not any(a["category"] == "Transport" and int(a["tspCapacity"]) > 0 for a in units.values()):
        fault("no transport with room")
    if not any(a["category"] == "CV" and int(a["tspCapacity"]) > 0 for a in units.values()):
        fault("no carrier with room")
    if not any(a["carrier"] == "yes" for a in units.values()):
        fault("no carrier-based aircraft")
    if 0 not in scen_rows:
        fault("no scenario row 0")
        return report()
    s = scen_rows[0]
    check_text("scenario English", s.get("nameEngl"), 32)
    check_text("scenario German", s.get("name"), 32)
    if not 1 <= int(s["turnDay"]) <= 21:
        fault(f"the scenario starts on day {s['turnDay']}; the calendar needs 1 to 21")
    majors = [MAJOR_COLUMNS[k] for k in MAJOR_COLUMNS if s.get(k) == "yes"]
    for m in majors:
        if m not in nations:
            fault(f"major {m} is offered but has no name")

    # ------------------------------------------------ research through the war
    # Every class with unit types to build has designs left to reach while the
    # war goes on: no stretch of more than MAX_RESEARCH_GAP months between the
    # start, the class's later designs and the last two years of the war.
    start = int(s["turnYear"]) * 12 + int(s["turnMonth"])
    end = int(s["endTurnYear"]) * 12 + int(s["endTurnMonth"])
    classes = {}
    for a in units.values():
        if int(a["CostsPP"]) > 0 and a.get("researchClass"):
            classes.setdefault(a["researchClass"], []).append(int(a["researchLevel"]) * 12 + int(a["researchMonth"]))
    for name, dates in sorted(classes.items()):
        later = sorted(d for d in dates if d > start)
        marks = [start] + later
        if not later or later[-1] < end - 24:
            fault(f"research class {name!r} has no design to reach in the war's last two years")
        for a, b in zip(marks, marks[1:]):
            if b - a > MAX_RESEARCH_GAP:
                fault(f"research class {name!r} has nothing to reach for {b - a} months")

    # ------------------------------------------------ menu layout
    names = [dict(attrs).get("name") for _, attrs in rows(data_files["menu"])]
    for name in BOX_NAMES:
        if name not in names:
            fault(f"menu layout: box {name!r} is missing")
    for tag, attrs in rows(data_files["menu"]):
        if attrs[0][0] != "name":
            fault(f"menu layout: <{tag}> does not start with its box name")

    # ------------------------------------------------ scenario state
    state_path = game_path(files, "Valtoria\\" + s["datafile"])
    map_path = game_path(files, "Valtoria\\" + s["datafileprov"])
    def_path = game_path(files, "Valtoria\\" + s["map1file"])
    for label, p in (("state", state_path), ("map", map_path), ("map definition", def_path)):
        if p is None:
            fault(f"the scenario's {label} file is missing")
    if faults:
        return report()

    provinces, links, cities, unit_rows, relations, sides = {}, {}, {}, [], {}, {}
    table = None
    for tag, attrs in rows(state_path):
        a = dict(attrs)
        keys = [k for k, _ in attrs]
        if "datas" in a:
            table = a["datas"]
            continue
        if "subdatas" in a:
            before = keys[:keys.index("subdatas")]
            if not before or before[-1] not in ("no", "prov") or any(k not in ROW_KEYS for k in before):
                fault(f"state: <{tag}> does not give its row key and then subdatas first")
            if a["subdatas"] == "paths":
                if keys[-1] != "way":
                    fault(f"state: path of {a['prov']} does not end with way")
                p, q = int(a["prov"]), int(a["province"])
                links.setdefault(p, {})[q] = a["type"]
                links.setdefault(q, {})[p] = a["type"]
            elif a["subdatas"] == "city":
                cities[int(a["no"])] = a
            continue
        if table == "provinces":
            provinces[int(a["prov"])] = a
            if int(a["control"]) != int(a["pl"]):
                fault(f"state: province {a['prov']}'s holder is given by pl {a['pl']}, not control")
        elif table == "units":
            if keys[-1] != "unittype":
                fault("state: a unit does not end with unittype")
            unit_rows.append(a)
        elif table == "status":
            relations[int(a["pl"])] = {MAJOR_COLUMNS[k]: int(v) for k, v in a.items() if k in MAJOR_COLUMNS}
        elif table == "relation":
            sides[int(a["pl"])] = int(a["member"])
        elif table == "prodUnits" and keys[-1] != "weeks":
            fault("state: a production entry does not end with weeks")

    for p, a in provinces.items():
        check_text(f"province {p} English", a.get("nameEngl"), 32)
        check_text(f"province {p} German", a.get("name"), 32)
    for c, a in cities.items():
        check_text(f"city {c} English", a.get("nameEngl"), 32)
        check_text(f"city {c} German", a.get("name"), 32)
        if int(a["province"]) not in provinces or int(provinces[int(a["province"])]["terrain"]) == 0:
            fault(f"city {c} does not lie in a land province")
    if len(provinces) < 30:
        fault(f"only {len(provinces)} provinces")
    for p, row in links.items():
        if len(row) > 12:
            fault(f"province {p} has {len(row)} links; 12 is the most")
    land = {p for p, a in provinces.items() if int(a["terrain"]) > 0}
    sea = set(provinces) - land

    # ------------------------------------------------ map data file
    map_links, map_provs, map_cities = {}, {}, []
    for tag, attrs in rows(map_path):
        a = dict(attrs)
        keys = [k for k, _ in attrs]
        cls = a.get("class")
        if cls == "prov" and "terrain" in a:
            if keys[-1] != "terrain":
                fault(f"map: province {a['prov']} does not end with terrain")
            map_provs[int(a["prov"])] = a
        elif cls == "city":
            if keys[-1] != "vp":
                fault(f"map: a city of {a['prov']} does not end with vp")
            map_cities.append(a)
        elif cls == "path":
            if keys[-1] != "type":
                fault(f"map: path {a['fromProv']}-{a['toProv']} does not end with type")
            p, q = int(a["fromProv"]), int(a["toProv"])
            map_links.setdefault(p, {})[q] = a["type"]
            map_links.setdefault(q, {})[p] = a["type"]
    if set(map_provs) != set(provinces):
        fault("the map file and the state file name different provinces")
    for p in provinces:
        if set(map_links.get(p, {})) != set(links.get(p, {})):
            fault(f"province {p}: the map file's links differ from the state file's")
        for q, kind in map_links.get(p, {}).items():
            if q not in map_links or p not in map_links[q]:
                fault(f"link {p}-{q} has no reverse")
            both_sea, both_land = p in sea and q in sea, p in land and q in land
            if (kind == "sea" and not both_sea) or (kind == "land" and not both_land) or \
                    (kind in ("sea-land", "sea-port") and (both_sea or both_land)):
                fault(f"link {p}-{q} of type {kind} does not fit its provinces")
    if len(map_cities) != len(cities):
        fault("the map file and the state file hold different numbers of cities")
    for number, a in enumerate(map_cities):
        st = cities.get(number)
        if st is None or st["nameEngl"] != a["nameEN"] or int(st["province"]) != int(a["prov"]):
            fault(f"city {number} differs between the map file and the state file")
    harbours = {int(a["prov"]) for a in map_cities
                if next((b for b in buildings.values() if b["nameEngl"] == a["building"]), {}).get("no") == "4"}
    for p, row in map_links.items():
        for q, kind in row.items():
            if kind == "sea-port" and not ({p, q} & harbours):
                fault(f"link {p}-{q} is a port link, but no harbour stands there")

    # ------------------------------------------------ map definition and pictures
    with open(def_path, "rb") as f:
        lines = f.read().replace(b"\r\n", b"\n").split(b"\n")
    if len(lines) < 68 or any(lines[68:]):
        fault(f"the map definition has {len([x for x in lines if x])} lines, not 68")
        return report()
    value = [lines[2 * i + 1].decode("cp1252") for i in range(34)]
    map_folder = "Valtoria\\" + s["folder"]
    for index, label in ((2, "base texture"), (3, "detail texture"), (5, "water texture"), (7, "height map")):
        if game_path(files, map_folder + value[index]) is None:
            fault(f"the map definition's {label} {value[index]!r} does not exist")
    cells_z, cell_x, cell_z = int(float(value[10])), float(value[13]), float(value[15])
    origin_x, origin_z = float(value[19]), float(value[21])
    xdiv, zdiv, xoff, zoff = (float(v) for v in value[22:26])
    hm_path = game_path(files, map_folder + value[7])
    width, depth, red = png_size_and_red(hm_path)
    x_max = origin_x + (width - 1) * cell_x * 15 - 1
    z_max = origin_z + (depth - 1) * cell_z * 15 - 1
    map_depth = cells_z * cell_z * 15
    # the water level as a height-map step (see the map scene's level rule)
    h_range = float(value[14]) * 15 * cell_x * 256
    base = float(value[20])
    level = abs(h_range - base) * float(value[11]) + base
    water_step = (2 * level - 5) / (float(value[14]) * 15)

    def inside(label, px, pz, want_sea=None):
        x = px / xdiv * 15 + xoff
        z = map_depth - pz / zdiv * 15 - zoff
        if not (origin_x <= x <= x_max and origin_z <= z <= z_max):
            fault(f"{label} at ({x:.0f}, {z:.0f}) lies outside the map area")
            return
        if red is not None and want_sea is not None:
            col = int(round((x - origin_x) / (cell_x * 15)))
            row = depth - 1 - int(round((z - origin_z) / (cell_z * 15)))
            if (red[row][col] < water_step) != want_sea:
                fault(f"{label} stands {'on land' if want_sea else 'in the water'}")

    for p, a in map_provs.items():
        inside(f"province {p}", float(a["PosX"]), float(a["PosZ"]), p in sea)
        inside(f"province {p}'s attacker position", float(a["AttackerPosX"]), float(a["AttackerPosZ"]), p in sea)
    for number, a in enumerate(map_cities):
        inside(f"city {number}", float(a["PosX"]), float(a["PosZ"]), False)

    # ------------------------------------------------ playability
    unit_by_row = units
    for m in majors:
        own = [u for u in unit_rows if int(u["pl"]) == m and int(u["availableWeeks"]) < 1]
        if not own:
            fault(f"major {m} has no units on the map")
        income = 50 * sum(int(c["vp"]) for c in cities.values()
                          if int(provinces[int(c["province"])]["control"]) == m)
        upkeep = sum(int(u["numbers"]) * float(unit_by_row[int(u["unittype"])]["maintenancePP"]) for u in own)
        if income <= 0 or upkeep >= income:
            fault(f"major {m}: income {income} PP does not cover upkeep {upkeep:.1f} PP")
        if sides.get(m) not in (1, 2):
            fault(f"major {m} belongs to no side")
    front = False
    for p in land:
        for q in links.get(p, {}):
            hp, hq = int(provinces[p]["control"]), int(provinces[q]["control"])
            if q in land and hp in majors and hq in majors and relations.get(hp, {}).get(hq) == 2:
                front = True
    if not front:
        fault("no land front between majors at war")
    for kind in MOVEMENT_TYPES:
        group = sea if kind in ("Ship", "Sub") else land if kind != "Air" else set(provinces)
        if not any(q in group for p in group for q in links.get(p, {})):
            fault(f"no province pair for movement type {kind!r}")
    for u in unit_rows:
        t = unit_by_row.get(int(u["unittype"]))
        p = int(u["prov"])
        if t is None:
            fault(f"a unit of nation {u['pl']} names unit type {u['unittype']}, which does not exist")
            continue
        at_sea = p in sea
        if at_sea and t["movementTyp"] not in ("Ship", "Sub") and len(u["loadedIn"]) < 2:
            fault(f"a {t['nameEngl']} of nation {u['pl']} stands at sea without a carrier")
        if not at_sea and t["movementTyp"] in ("Ship", "Sub"):
            fault(f"a {t['nameEngl']} of nation {u['pl']} stands on land")
    return report()


def report():
    for f in faults:
        print(f)
    print(f"{len(faults)} fault(s)" if faults else "scenario data: no faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
