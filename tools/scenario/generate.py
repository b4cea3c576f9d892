#!/usr/bin/env python3
"""Writes the Valtoria scenario's data files from the description in world.py.

    tools/scenario/generate.py [start folder]     (default: data/ of the repository)

Writes, under <start folder>/files/:
  media/datas/universal.xml        terrain, weather and climate periods
  media/datas/MenueDatas.xml       the 32 boxes of the strategic-map screen
  Valtoria/datas/valtoria.xml      unit types, buildings, models, nations, scenario
  Valtoria/datas/valtoria-state.xml  provinces, links, cities, stocks, research,
                                   relations, production and units at the start
  Valtoria/datas/valtoria-map.xml  provinces, cities and links on the 3D map
  Valtoria/maps/valtoria/valtoria-map.txt  the map definition (68 lines)

The game reads every XML file for its attributes in document order, so each
element gives its row key first, then "subdatas", then its data keys, and a
record's closing key last. The output is byte-for-byte the same on every run.
"""

import os
import sys
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import geography as geo  # noqa: E402
from screen_layout import EXTRA_DATA_BOX, UNIT_DATA_BOX  # noqa: E402
import world  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def fmt(value):
    if isinstance(value, float):
        text = repr(value)
        return text[:-2] if text.endswith(".0") else text
    return str(value)


def element(tag, pairs, indent="  "):
    attrs = " ".join(f"{k}={quoteattr(fmt(v))}" for k, v in pairs)
    return f"{indent}<{tag} {attrs}/>"


def document(root, lines):
    return "\n".join(['<?xml version="1.0" encoding="UTF-8"?>', f"<{root}>"] + lines +
                     [f"</{root}>", ""])


def combat_pairs(mods):
    pairs = []
    for group in world.COMBAT_GROUPS:
        attack, defence = mods.get(group, (0, 0))
        pairs += [(f"combat{group}Attack", attack), (f"combat{group}Defence", defence)]
    return pairs


TIME_KEYS = ["timeAir", "timeFoot", "timeHorse", "timeMech", "timeMot", "timeShip", "timeSub"]


# ---------------------------------------------------------------- universal data

def universal_xml():
    lines = ['  <table datas="Terrain">']
    for row, (en, de, entrench, times, weight, mods) in enumerate(world.TERRAINS):
        pairs = [("no", row), ("name", de), ("nameEngl", en), ("maxEntranchement", entrench)]
        pairs += list(zip(TIME_KEYS, [float(t) for t in times]))
        pairs += [("unitPriceCalcWeight", float(weight))] + combat_pairs(mods)
        for letter, (item, item_weight) in zip("ABCDEFGH", world.TERRAIN_ITEMS.get(row, [])):
            pairs += [(f"{letter}-item", item), (f"{letter}-weight", item_weight)]
        lines.append(element("terrain", pairs, "    "))
    lines.append("  </table>")
    lines.append('  <table datas="Weather">')
    for row, (en, de, entrench, times, weight, mods, strategic, sky) in enumerate(world.WEATHERS):
        pairs = [("no", row), ("name", de), ("nameEngl", en), ("maxEntranchement", entrench)]
        pairs += list(zip(TIME_KEYS, [float(t) for t in times]))
        pairs += [("unitPriceCalcWeight", float(weight))] + combat_pairs(mods)
        pairs += [("combatStrategicAttack", strategic), ("cSkyboxPathName", sky)]
        lines.append(element("weather", pairs, "    "))
    lines.append("  </table>")
    lines.append('  <table datas="Clima">')
    folder = world.SCENARIO["folder"]
    for row, (en, de, start, end, stem) in enumerate(world.CLIMATES):
        base = f"{folder}base-{stem}.png"
        detail = f"{folder}detail.png"
        pairs = [("no", row), ("cMapDetailTextureFileAtlantic", detail),
                 ("cMapDetailTextureFilePacific", detail),
                 ("cMapTextureFileAtlantic", base), ("cMapTextureFilePacific", base),
                 ("name", de), ("nameEngl", en), ("start", start), ("end", end)]
        lines.append(element("clima", pairs, "    "))
    lines.append("  </table>")
    return document("universal", lines)


# ---------------------------------------------------------------- scenario data

def unit_model_row(index):
    """Unit models fill the rows from 0 on; the one that would take the view
    gun's row moves behind the buildings."""
    if index == world.VIEW_GUN_MODEL_ROW:
        return len(world.UNIT_MODEL_STEMS) + len(world.BUILDINGS)
    if index == world.VIEW_RIFLE_MODEL_ROW:
        return battle_model_row(len(world.BATTLE_MODELS))
    return index


def building_model_row(kind):
    return len(world.UNIT_MODEL_STEMS) + kind


def scenery_model_row(i):
    return len(world.UNIT_MODEL_STEMS) + len(world.BUILDINGS) + 1 + i


def weapon_model_row(i):
    return scenery_model_row(len(world.SCENERY_MODELS)) + i


def battle_model_row(i):
    return weapon_model_row(len(world.WEAPON_MODELS)) + i


def model_object(row):
    """The master object values of a row (the game adds 259): from 2 on, so
    every master lies in 261-869."""
    return 2 + 2 * row, 3 + 2 * row


def weapon_of_unit(row):
    for i, weapon in enumerate(world.WEAPON_MODELS):
        if weapon[1] == row:
            return weapon_model_row(i)
    return -1


def scenario_data_xml():
    lines = ['  <table datas="unitType">']
    for row, u in enumerate(world.UNIT_TYPES):
        (en, de, category, combat, movement, target, rclass, level, month, cost, weeks,
         upkeep, mp, strike, zoc, capacity, weight, fuel, values, strategic, dodge,
         durability, speed, carrier, experience, nation) = u
        names = ["softAttack", "softDefence", "hardAttack", "hardDefence", "airAttack",
                 "airDefence", "airNightAttack", "airNightDefence", "navalAttack",
                 "navalDefence", "navalSubAttack", "navalSubDefence"]
        pairs = [("no", row), ("name", de), ("nameEngl", en), ("category", category),
                 ("combatType", combat), ("model", unit_model_row(world.unit_model_index(row))),
                 ("modelWeapon", weapon_of_unit(world.unit_model_index(row))),
                 ("nation", nation), ("CostsPP", cost), ("CostsPersonal", max(1, cost // 20)),
                 ("buildProv", -1), ("buildTimeWeeks", weeks), ("factory", 0),
                 ("factorySmall", 1 if category in ("Infantry", "Cavalry") and movement in ("Foot", "Horse") else 0),
                 ("histPrice", cost), ("histProduction", 0), ("histMonthlyProd", 0),
                 ("maintenancePP", float(upkeep)), ("preUnitType", -1),
                 ("researchClass", rclass), ("researchLevel", level), ("researchMonth", month),
                 ("startExperience", experience), ("ZOC", zoc), ("carrier", carrier),
                 ("fuelusage", fuel), ("movementPoints", mp), ("movementTyp", movement),
                 ("speed", speed), ("spotting", 2 if movement in ("Air", "Ship", "Sub") else 1),
                 ("strikeRange", strike), ("tspCapacity", capacity), ("tspWeight", weight),
                 ("visibility", 1 if movement == "Sub" else 3)]
        pairs += list(zip(names, values))
        pairs += [("strategicAttack", strategic), ("strategicNightAttack", strategic // 2),
                  ("bonusAirLanding", 0), ("bonusCity", 10 if combat == "Infantry" else 0),
                  ("bonusJungle", 0), ("bonusMountains", 25 if combat == "Mountain-Troops" else 0),
                  ("bonusSeaInvasion", 0), ("bonusSnow", 0), ("dodge", dodge),
                  ("durability", durability), ("singleUse", 0), ("targetTyp", target)]
        lines.append(element("unit", pairs, "    "))
    lines.append("  </table>")

    lines.append('  <table datas="Buildings">')
    for kind, b in enumerate(world.BUILDINGS):
        (en, de, stem, rclass, level, month, cost, upkeep, max_units, max_price, prod_type,
         oil, defences, durability, factor) = b
        pairs = [("no", kind), ("name", de), ("nameEngl", en), ("model", building_model_row(kind)),
                 ("image", 0), ("researchLevel", level), ("researchMonth", month),
                 ("researchClass", rclass), ("costsPP", cost), ("maintenancePP", float(upkeep)),
                 ("maxUnits", max_units), ("maxPrice", max_price), ("prodType", prod_type),
                 ("proOil", oil)]
        pairs += list(zip(["softDefence", "hardDefence", "airDefence", "airNightDefence",
                           "navalDefence", "navalSubDefence"], defences))
        pairs += [("durability", durability), ("targetTyp", "Hard"),
                  ("fProductionPriceFactor", float(factor))]
        lines.append(element("building", pairs, "    "))
    lines.append("  </table>")

    lines.append('  <table datas="Models">')
    # (row, file, low-detail file, folder, picture, typ, scale, limb pairs). The
    # scale is a percentage: the map's rules size a model by its plate and then
    # by this percentage, so 100 keeps the size the rules chose (our models are
    # a few units across, like the plates) and buildings stand half as large again.
    models = [(unit_model_row(i), f"{stem}.x", f"{stem}-low.x", f"units\\{stem}\\", stem, "unit", 100.0, [])
              for i, stem in enumerate(world.UNIT_MODEL_STEMS)]
    models += [(building_model_row(k), f"{b[2]}.x", f"{b[2]}-low.x", "buildings\\", b[2] + ".bmp",
                "building", 150.0, []) for k, b in enumerate(world.BUILDINGS)]
    def breaks(typ):
        pairs = []
        for k, (limb_name, face) in enumerate(world.SCENERY_BREAKS.get(typ, [])):
            pairs += [(f"polHit{k + 1}", face), (f"limbDes{k + 1}", limb_name)]
        return pairs
    models += [(scenery_model_row(i), name, "", "scenery\\", "", typ, scale, breaks(typ))
               for i, (typ, name, scale) in enumerate(world.SCENERY_MODELS)]
    for i, (stem, _, link, remove, turret, angles, offsets) in enumerate(world.WEAPON_MODELS):
        limbs = [("xAngleLimb", angles[0]), ("yAngleLimb", angles[1]), ("zAngleLimb", angles[2]),
                 ("xOffsetLimb", offsets[0]), ("yOffsetLimb", offsets[1]), ("zOffsetLimb", offsets[2])]
        models.append((weapon_model_row(i), f"{stem}.x", "", f"units\\{stem}\\", "", "weapon", 100.0, limbs))
    for row, (name, typ) in ((world.VIEW_GUN_MODEL_ROW, world.VIEW_GUN_MODEL),
                             (world.VIEW_RIFLE_MODEL_ROW, world.VIEW_RIFLE_MODEL)):
        models.append((row, name, "", "battle\\", "", typ, 100.0, []))
    battle_rows = {b[0]: battle_model_row(i) for i, b in enumerate(world.BATTLE_MODELS)}
    parts = {}
    for i, (typ, name, scale, main, offset, limb, breaks) in enumerate(world.BATTLE_MODELS):
        pairs = []
        for k, (limb_name, face) in enumerate(breaks):
            pairs += [(f"polHit{k + 1}", face), (f"limbDes{k + 1}", limb_name)]
        models.append((battle_model_row(i), name, "", "battle\\", "", typ, scale, pairs))
        if main:
            parts[battle_model_row(i)] = (battle_rows[main], offset, limb)
    soldiers = {unit_model_row(world.UNIT_MODEL_STEMS.index(s)) for s in world.SOLDIER_STEMS}
    carriers = {unit_model_row(w[1]): w for w in world.WEAPON_MODELS}
    assert len({m[0] for m in models}) == len(models)
    for row, name, low, path, picture, typ, scale, limbs in sorted(models):
        obj, obj_low = model_object(row)
        pairs = [("no", row), ("object", obj), ("objectLow", obj_low),
                 ("scale", scale), ("fileName", name),
                 ("fileNameLow", low), ("fileNamePath", path),
                 ("imageFileName", picture), ("typ", typ)]
        if row in carriers:
            _, _, link, remove, turret, _, _ = carriers[row]
            pairs += [("cLinkLimb", link), ("cRemoveLimb", remove), ("limb-turret", turret)]
        pairs += limbs
        f = world.SOLDIER_FRAMES if row in soldiers else {}
        none = (0, 0)
        pairs += [("frameIdleStart", f.get("idle", none)[0]), ("frameIdleEnd", f.get("idle", none)[1]),
                  ("framesMoveStart", f.get("move", none)[0]), ("framesMoveEnd", f.get("move", none)[1]),
                  ("frameFireStart", f.get("fire", none)[0]), ("frameFireEnd", f.get("fire", none)[1]),
                  ("frameHitStart", f.get("hit", none)[0]), ("frameHitEnd", f.get("hit", none)[1]),
                  ("frameKillStart", f.get("kill", none)[0]), ("frameKillEnd", f.get("kill", none)[1])]
        pairs += [(k, 0) for k in ("pitchUp", "rollRight")]
        pairs += [("diffuse1", -1), ("diffuse2", -1), ("diffuse3", -1)]
        pairs += [(k, 0) for k in ("soundMove", "soundFire", "soundFireSec", "soundHit", "soundKilled")]
        pairs += [("obstacle", world.OBSTACLES.get(typ, 0))]
        pairs += [(k, 0) for k in ("fireImage", "fireImageSec", "explosionImage")]
        main, offset, limb = parts.get(row, (1, (0.0, 0.0, 0.0), ""))
        pairs += [("transparency", 0), ("destroyable", 1 if typ in world.DESTROYABLE else 0), ("mainObj", main), ("subObj", 0),
                  ("posX", offset[0]), ("posY", offset[1]), ("posZ", offset[2])]
        if limb:
            pairs.append(("desLimb", limb))
        lines.append(element("model", pairs, "    "))
    lines.append("  </table>")

    lines.append('  <table datas="EmpireName">')
    insignia = {m: 1 + 10 * i for i, m in enumerate(world.MAJORS)}
    for nation, n in sorted(world.NATIONS.items()):
        en, de, member, status, tendency, axis, allies, aggressiveness = n
        pairs = [("pl", nation), ("empireName", de), ("empireNameEngl", en),
                 ("flagImage", nation + 1)]
        if nation in insignia:
            pairs.append(("nationInsigniaImage", insignia[nation]))
        pairs += [("WarDeclarationCosts", 1.0 if nation in world.MAJORS else 0.5),
                  ("playerAxis", axis), ("playerAllies", allies)]
        lines.append(element("nation", pairs, "    "))
    lines.append("  </table>")

    lines.append('  <table datas="Scenarios">')
    s = world.SCENARIO
    pairs = [("no", 0)] + [(k, s[k]) for k in (
        "name", "nameEngl", "datafile", "datafileprov", "folder", "map1file", "map2file",
        "turnDay", "turnMonth", "turnYear", "endTurnDay", "endTurnMonth", "endTurnYear",
        "productionOneTurn", "mapScale")]
    for major, key in sorted(world.MAJOR_KEYS.items()):
        pairs.append((key, "yes" if major in world.MAJORS else "no"))
    for major, key in sorted(world.AGGRESSIVENESS_KEYS.items()):
        pairs.append((key, world.NATIONS[major][7] if major in world.NATIONS else 0))
    lines.append(element("scenario", pairs, "    "))
    lines.append("  </table>")
    return document("scenariodata", lines)


# ---------------------------------------------------------------- scenario state

UNIT_ROW = {u[0]: i for i, u in enumerate(world.UNIT_TYPES)}


def relation(a, b):
    if a == b:
        return 1
    if (a, b) in world.ALLIED_PAIRS or (b, a) in world.ALLIED_PAIRS:
        return 1
    if (a, b) in world.WAR_PAIRS or (b, a) in world.WAR_PAIRS:
        return 2
    return 0


def state_xml(links):
    lines = ['  <table datas="provinces">']
    for prov, p in enumerate(world.PROVINCES):
        en, de, terrain, holder, nationality = p[0], p[1], p[2], p[3], p[4]
        weather = world.WEATHER_ROW[p[9]]  # the start falls in autumn
        lines.append(element("province", [
            ("pl", holder), ("prov", prov), ("name", de), ("nameEngl", en), ("control", holder),
            ("nationality", nationality), ("terrain", terrain), ("weather", weather)], "    "))
    # Each connection is given once; "way" adds the reverse link.
    for a, b in links:
        state_type, _ = geo.link_type(a, b)
        lines.append(element("path", [
            ("prov", a), ("subdatas", "paths"), ("distance", 1), ("type", state_type),
            ("obstacle", 0), ("province", b), ("controlProv", -1), ("way", 1)], "    "))
    lines.append("  </table>")

    lines.append('  <table datas="cities">')
    for number, c in enumerate(world.CITIES):
        en, de, typ, prov, vp, building = c
        holder = world.PROVINCES[prov][3]
        lines.append(element("city", [
            ("pl", holder), ("no", number), ("subdatas", "city"), ("name", de), ("nameEngl", en),
            ("typ", typ), ("province", prov), ("vp", vp), ("control", -1),
            ("A-Building", world.BUILDING_ROW[building]), ("A-Size", 100)], "    "))
    lines.append("  </table>")

    # The production entries are numbered from 0 by this table; units that are
    # still being built ("availableWeeks") take the first free entries after
    # them, so this table comes before the units.
    lines.append('  <table datas="prodUnits">')
    for nation, unit, numbers, prov, weeks in [(0, "Fighter", 2, 18, 8), (5, "Light Tank", 2, 26, 6),
                                              (3, "Destroyer", 1, 11, 12), (1, "Submarine", 1, 23, 10)]:
        lines.append(element("production", [
            ("pl", nation), ("numbers", numbers), ("unitType", UNIT_ROW[unit]),
            ("province", prov), ("weeks", weeks)], "    "))
    lines.append("  </table>")

    lines.append('  <table datas="stocks">')
    for nation in world.MAJORS:
        pp, oil = world.STOCKS[nation]
        lines.append(element("stock", [("pl", nation), ("pp", pp), ("oil", oil)], "    "))
    lines.append("  </table>")

    lines.append('  <table datas="research">')
    for nation in world.MAJORS:
        year, month, modification = world.RESEARCH_START[nation]
        for row, (en, de) in enumerate(world.RESEARCH_CLASSES):
            lines.append(element("class", [
                ("pl", nation), ("no", row), ("Class", en), ("ClassDe", de), ("level", year),
                ("progress", month), ("costsFactor", 40), ("modification", modification)], "    "))
    lines.append("  </table>")

    lines.append('  <table datas="relation">')
    for nation, n in sorted(world.NATIONS.items()):
        pairs = [("pl", nation), ("status", float(n[3])), ("member", n[2]), ("tendency", n[4])]
        for major in world.MAJORS:
            key = world.MAJOR_KEYS[major]
            r = relation(nation, major) if nation in world.MAJORS and nation != major else 0
            pairs += [(f"{key}_War", 1 if r == 2 else 0), (f"{key}_Alliance", 1 if r == 1 else 0)]
        lines.append(element("nation", pairs, "    "))
    lines.append("  </table>")

    lines.append('  <table datas="status">')
    for nation in world.MAJORS:
        pairs = [("pl", nation)] + [(world.MAJOR_KEYS[m], relation(nation, m)) for m in world.MAJORS]
        lines.append(element("nation", pairs, "    "))
    lines.append("  </table>")

    # Every unit names every key: a key left out would keep the previous
    # unit's value. "unittype" places the unit and comes last.
    lines.append('  <table datas="units">')
    for nation, prov, unit, numbers, loaded_in, weeks, experience in world.UNITS:
        t = world.UNIT_TYPES[UNIT_ROW[unit]]
        lines.append(element("unit", [
            ("pl", nation), ("prov", prov), ("category", t[3]), ("loadedIn", loaded_in),
            ("numbers", numbers), ("experience", experience), ("availableWeeks", weeks),
            ("moral", 100), ("supply", 100), ("order", 0), ("entranchement", 0),
            ("damage", 0), ("targetProv", -1), ("unittype", UNIT_ROW[unit])], "    "))
    lines.append("  </table>")
    return document("scenariostate", lines)


# ---------------------------------------------------------------- map data

def city_positions(grid):
    """Pixel position of every city: around its province's seed, inside its region."""
    offsets = [(5, -4), (-6, 5), (6, 6)]
    seen = {}
    positions = []
    for c in world.CITIES:
        prov = c[3]
        k = seen.get(prov, 0)
        seen[prov] = k + 1
        sx, sz = world.PROVINCES[prov][5], world.PROVINCES[prov][6]
        dx, dz = offsets[k]
        x, z = sx + dx, sz + dz
        if grid[z][x] != prov:
            raise SystemExit(f"city {c[0]} at ({x}, {z}) lies outside {world.PROVINCES[prov][0]}")
        positions.append((x, z))
    return positions


def attacker_position(grid, prov):
    sx, sz = world.PROVINCES[prov][5], world.PROVINCES[prov][6]
    for dx, dz in ((-7, 6), (7, 6), (-7, -6), (7, -6), (0, 8), (0, -8)):
        x, z = sx + dx, sz + dz
        if 0 < x < world.MAP_PIXELS - 1 and 0 < z < world.MAP_PIXELS - 1 and grid[z][x] == prov:
            return x, z
    return sx, sz


def map_xml(links, grid):
    convoys = {c[0]: c for c in world.CONVOYS}
    lines = []
    for prov, p in enumerate(world.PROVINCES):
        en, de, terrain, holder, nationality, x, z = p[:7]
        ax, az = attacker_position(grid, prov)
        pairs = [("class", "prov"), ("prov", prov), ("nameDE", de), ("nameEN", en),
                 ("control", holder), ("nationality", nationality), ("provUnitSize", 100),
                 ("AIweight", p[11]), ("Weather1Spring", p[7]), ("Weather2Summer", p[8]),
                 ("Weather3Autumn", p[9]), ("Weather4Winter", p[10]),
                 ("PosX", x), ("PosZ", z), ("AttackerPosX", ax), ("AttackerPosZ", az)]
        if prov in convoys:
            _, nation, count = convoys[prov]
            pairs += [("convoyLosses", count), ("convoyNation", nation)]
        pairs.append(("terrain", world.TERRAINS[terrain][0]))
        lines.append(element("province", pairs))
    for nation, index, prov, weight in world.SUPPLY_CENTERS:
        lines.append(element("supply", [
            ("class", "prov"), ("prov", prov), ("supplyCenter", index),
            ("supplyNation", nation), ("supplyWeight", weight)]))
    # Cities are numbered in the order they are read, the same order as the
    # state file's city rows.
    for c, (x, z) in zip(world.CITIES, city_positions(grid)):
        en, de, typ, prov, vp, building = c
        lines.append(element("city", [
            ("class", "city"), ("prov", prov), ("PosX", x), ("PosZ", z), ("nameDE", de),
            ("nameEN", en), ("building", building), ("vp", vp)]))
    for a, b in links:
        _, map_type = geo.link_type(a, b)
        ax, az = world.PROVINCES[a][5], world.PROVINCES[a][6]
        bx, bz = world.PROVINCES[b][5], world.PROVINCES[b][6]
        lines.append(element("path", [
            ("class", "path"), ("prov", a), ("fromProv", a), ("toProv", b), ("blockingProv", -1),
            ("way1PosX", round((2 * ax + bx) / 3, 1)), ("way1PosZ", round((2 * az + bz) / 3, 1)),
            ("way2PosX", round((ax + 2 * bx) / 3, 1)), ("way2PosZ", round((az + 2 * bz) / 3, 1)),
            ("type", map_type)]))
    return document("mapdata", lines)


# ---------------------------------------------------------------- map definition

def map_definition():
    folder_files = {"base": "base-summer.png", "detail": "detail.png",
                    "water": "water.png", "height": "heightmap.png"}
    rows = [
        ("Map", "Valtoria"),
        ("Version", "1"),
        ("Base texture", folder_files["base"]),
        ("Detail texture", folder_files["detail"]),
        ("Spare file", "-"),
        ("Water texture", folder_files["water"]),
        ("Spare file", "-"),
        ("Height map", folder_files["height"]),
        ("Spare file", "-"),
        ("Cells x", geo.CELLS_X),
        ("Cells z", geo.CELLS_Z),
        ("Water factor", f"{geo.water_factor():.8f}"),
        ("Second factor", "0.5"),
        ("Cell size x", fmt(geo.CELL_SIZE)),
        ("Height scale", fmt(geo.HEIGHT_SCALE)),
        ("Cell size z", fmt(geo.CELL_SIZE)),
        ("Spare value", "0"),
        ("Patch size", geo.PATCH_SIZE),
        ("Detail tiling", geo.DETAIL_TILING),
        ("Origin x", fmt(geo.ORIGIN_X)),
        ("Base height", fmt(geo.BASE_HEIGHT)),
        ("Origin z", fmt(geo.ORIGIN_Z)),
        ("Map x divisor", fmt(geo.MAP_X_DIVISOR)),
        ("Map z divisor", fmt(geo.MAP_Z_DIVISOR)),
        ("Map x offset", fmt(geo.MAP_X_OFFSET)),
        ("Map z offset", fmt(geo.MAP_Z_OFFSET)),
        ("Ambient light", 60),
        ("Light direction x", "-0.5"),
        ("Light direction y", "-1.0"),
        ("Light direction z", "0.4"),
        ("Light red", "1.0"),
        ("Light green", "0.96"),
        ("Light blue", "0.88"),
        ("Light intensity", "0.9"),
    ]
    assert len(rows) == 34
    return "".join(f"{label}\r\n{value}\r\n" for label, value in rows)


# ---------------------------------------------------------------- menu layout

def menu_xml():
    """The boxes of the strategic-map screen at 800 x 600.

    The unit panel's text runs 15 lines of 12 pixels from the top of the data
    field and the combat values 10 lines from the top of the extra data box,
    so the right-hand column holds, from the top: the class buttons, the
    picture between the scroll buttons, the data field, the extra data box
    and, under them, the cargo list; the message lines and the compass sit in
    the bottom right corner. The minimap boxes keep their place at every
    display size (only the right and bottom boxes move with it), so the
    minimap sits in the top left corner of the map view. The bottom 20 pixels
    of the screen are left to the title line.
    """
    sheet = "menues\\screens\\HudButtons.bmp"
    boxes = []
    # The button field runs along the bottom edge, two rows of buttons above the title line.
    boxes.append(("ButtonField", "menues\\screens\\ButtonField.bmp", (0, 490, 625, 600), (1, 1, 1, 1)))
    buttons = ["ButtonField-Finish", "ButtonField-End", "ButtonField-Save", "ButtonField-Reports",
               "ButtonField-LockCamera", "ButtonField-ResetCamera", "ButtonField-Undo",
               "ButtonField-Statistics", "ButtonField-UnitTypes", "ButtonField-ProductionUnits",
               "ButtonField-ResearchMenu", "ButtonField-PoliticsMenu", "ButtonField-ManualHelp"]
    for i, name in enumerate(buttons):
        x = 12 + (i % 7) * 86
        y = 496 + (i // 7) * 42
        boxes.append((name, sheet, (x, y, x + 80, y + 38), (8, 4, 1 + i % 8, 1 + i // 8)))
    boxes.append(("Minimap", "menues\\screens\\", (6, 6, 145, 145), (1, 1, 1, 1)))
    boxes.append(("Minimap-Image", "menues\\screens\\", (10, 10, 129, 129), (1, 1, 1, 1)))
    boxes.append(("Minimap-PositionsMarker", "menues\\screens\\MinimapMarker.bmp", (0, 0, 15, 11), (1, 1, 1, 1)))
    boxes.append(("UnitsAndInfoFields", "menues\\screens\\UnitsField.bmp", (626, 0, 800, 320), (1, 1, 1, 1)))
    scrolls = ["UnitsAndInfoFields-ScrollButtonUpLeft", "UnitsAndInfoFields-ScrollButtonUpRight",
               "UnitsAndInfoFields-ScrollButtonDownLeft", "UnitsAndInfoFields-ScrollButtonDownRight"]
    for i, name in enumerate(scrolls):
        x = 636 + (i % 2) * 132
        y = 40 + (i // 2) * 53
        boxes.append((name, sheet, (x, y, x + 22, y + 22), (8, 4, 6 + i % 2, 3 + i // 2)))
    selections = ["UnitsAndInfoFields-LandunitsSelectionButton", "UnitsAndInfoFields-AirunitsSelectionButton",
                  "UnitsAndInfoFields-SeaunitsSelectionButton", "UnitsAndInfoFields-CityunitsSelectionButton",
                  "UnitsAndInfoFields-ProductionunitsSelectionButton", "UnitsAndInfoFields-AllunitsSelectionButton"]
    for i, name in enumerate(selections):
        x = 632 + i * 28
        # The all-units button has its own cell: (6, 4) is the left scroll-down arrow's.
        cell = (8, 4) if name.endswith("AllunitsSelectionButton") else (1 + i, 4)
        boxes.append((name, sheet, (x, 8, x + 26, 30), (8, 4) + cell))
    boxes.append(("UnitsAndInfoFields-UnitDatasField", "-", (UNIT_DATA_BOX[0], UNIT_DATA_BOX[1],
                                                          UNIT_DATA_BOX[2], UNIT_DATA_BOX[3]), (1, 1, 1, 1)))
    boxes.append(("UnitsAndInfoFields-UnitImageField", "-", (662, 40, 762, 115), (1, 1, 1, 1)))
    boxes.append(("UnitsAndInfoFields-MessageLines", "-", (632, 494, 796, 578), (1, 1, 1, 1)))
    boxes.append(("UnitsAndInfoFields-ExtraDataBox", "menues\\screens\\ExtraDataBox.bmp",
                  (EXTRA_DATA_BOX[0], EXTRA_DATA_BOX[1], EXTRA_DATA_BOX[2], EXTRA_DATA_BOX[3]), (1, 1, 1, 1)))

    lines = []
    for name, path, (x1, y1, x2, y2), (nx, ny, px, py) in boxes:
        lines.append(element("box", [
            ("name", name), ("imageFilePath", path), ("pXK1", x1), ("pYK1", y1), ("pXK2", x2),
            ("pYK2", y2), ("noTileImagesXK", nx), ("noTileImagesYK", ny),
            ("posTileImagesXK", px), ("posTileImagesYK", py), ("tilePartXK1", 0),
            ("tilePartXK2", 0), ("tilePartYK1", 0), ("tilePartYK2", 0)]))
    return document("menuedatas", lines)


def write(path, text, newline="\n"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline=newline) as f:
        f.write(text)


def main():
    start = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "data")
    files = os.path.join(start, "files")
    grid = geo.label_grid()
    links = geo.neighbours(grid)
    write(os.path.join(files, "media", "datas", "universal.xml"), universal_xml())
    write(os.path.join(files, "media", "datas", "MenueDatas.xml"), menu_xml())
    datas = os.path.join(files, "Valtoria", "datas")
    write(os.path.join(datas, "valtoria.xml"), scenario_data_xml())
    write(os.path.join(datas, "valtoria-state.xml"), state_xml(links))
    write(os.path.join(datas, "valtoria-map.xml"), map_xml(links, grid))
    write(os.path.join(files, "Valtoria", "maps", "valtoria", "valtoria-map.txt"), map_definition(), "")


if __name__ == "__main__":
    main()
