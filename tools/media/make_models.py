#!/usr/bin/env python3
"""Makes the game's 3D models and skies as X text files.

    tools/media/make_models.py [start folder]   (default: data/ of the repository)

Writes under <start folder>/files/:
  Valtoria/objects/units/<stem>/<stem>.x and <stem>-low.x   the unit models
  Valtoria/objects/units/heavyturret/heavyturret.x          the heavy tank's turret
  Valtoria/objects/buildings/<stem>.x and <stem>-low.x      the building models
  Valtoria/objects/scenery/<kind>.x                         trees, animal, house,
                                                            bridge, coastal gun
  Valtoria/objects/battle/<name>.x                          the first-person
                    battle's view rifle and guns, bomb, respawn point, headquarters and
                    its two parts
The soldiers (infantry, mountain) carry one animation set whose frames stand,
walk, fire, are hit and die as the Models rows' ranges say.
  media/skybox/sky.x, test/cielo.x, clear|rain|snowing|snow/sky.x with sky.png

Models are metres, +y up, facing +z with their length along z. Simple solids
in one palette, no markings. Detailed models stay within 600 triangles, the
low-detail ones within 60. Only the standard library is used and every run
writes the same bytes.
"""

import math
import os
import sys

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tools", "scenario"))
from xmodel import Animation, Model, cross, dot, sub, write_png, write_text, x_text  # noqa: E402
import world  # noqa: E402

# Limb names that the Models rows use: the heavy tank's turret is replaced
# by the weapon model's mesh and found for turning.
TURRET_LIMB = "turret"
# Where the heavy tank's turret sits on its hull.
HEAVY_TURRET_AT = (0.0, 1.60, -0.40)


# ---------------------------------------------------------------- soldiers

# The soldiers' limbs turn about their joints: each limb's origin is its joint
# (hips, shoulders, neck) and its mesh hangs from there, so one angle about x
# swings it. The whole man turns about his feet when he is hit or falls.
HIP_Y, SHOULDER_Y, NECK_Y = 0.84, 1.38, 1.55
GUN_DOWN = (0.3, 1.05, 0.2)        # the rifle carried at the hip
GUN_UP = (0.2, 1.42, 0.3)          # the rifle at the shoulder, aimed


def soldier(m, x, z, colour, pack=False, prefix=""):
    body = m.limb(f"{prefix}body", (x, 0.0, z))
    body.mesh.box((0.0, 1.12, 0.0), (0.48, 0.6, 0.28), colour)            # torso
    if pack:
        body.mesh.box((0.0, 1.2, -0.24), (0.36, 0.44, 0.2), "dark")
    for side, name in ((-1, "legl"), (1, "legr")):
        leg = body.child(f"{prefix}{name}", (side * 0.13, HIP_Y, 0.0))
        leg.mesh.box((0.0, -HIP_Y / 2, 0.0), (0.16, HIP_Y, 0.2), colour)
    for side, name in ((-1, "arml"), (1, "armr")):
        arm = body.child(f"{prefix}{name}", (side * 0.3, SHOULDER_Y, 0.05))
        arm.mesh.box((0.0, -0.275, 0.0), (0.12, 0.55, 0.14), colour)
    head = body.child(f"{prefix}head", (0.0, NECK_Y, 0.0))
    head.mesh.ellipsoid((0.0, 0.0, 0.0), (0.11, 0.13, 0.12), "skin", 3, 6)
    head.mesh.ellipsoid((0.0, 0.08, 0.0), (0.16, 0.08, 0.17), colour, 3, 6)   # helmet
    gun = body.child(f"{prefix}gun", GUN_DOWN)
    gun.mesh.box((0.0, 0.0, 0.2), (0.06, 0.08, 1.0), "wood")
    return body


def soldier_pose(frame, frames):
    """Angles about x (degrees) of the limbs and the man, and where the man and
    his rifle stand, at one frame of the timeline: stand, walk, fire, hit and
    die, each range starting and ending in its own pose."""
    legs = arms = lean = rifle = 0.0
    arm_l = arm_r = None
    gun, lift = GUN_DOWN, 0.0

    def phase(rng):
        a, b = frames[rng]
        return (frame - a) / (b - a)
    if frames["idle"][0] <= frame <= frames["idle"][1]:
        t = phase("idle")
        arms = -4.0 * math.sin(math.pi * t)                      # breathing
        lift = 0.015 * math.sin(math.pi * t)
    elif frames["move"][0] <= frame <= frames["move"][1]:
        t = phase("move")
        legs = 28.0 * math.sin(2 * math.pi * t)
        arms = -20.0 * math.sin(2 * math.pi * t)
    elif frames["fire"][0] <= frame <= frames["fire"][1]:
        t = phase("fire")
        up = min(1.0, t * 3.3, (1.0 - t) * 5.0)                    # raise, hold, lower
        arm_r, arm_l = -80.0 * up, -65.0 * up
        recoil = 0.08 if 0.45 <= t <= 0.55 else 0.0
        gun = tuple(GUN_DOWN[i] + (GUN_UP[i] - GUN_DOWN[i]) * up for i in range(3))
        gun = (gun[0], gun[1], gun[2] - recoil)
    elif frames["hit"][0] <= frame <= frames["hit"][1]:
        t = phase("hit")
        lean = -22.0 * math.sin(math.pi * min(1.0, t * 1.6))       # thrown back, then up again
        arms = 25.0 * math.sin(math.pi * t)
    elif frames["kill"][0] <= frame <= frames["kill"][1]:
        t = phase("kill")
        fall = min(1.0, t * 1.4) ** 2
        lean = -90.0 * fall                                      # falls on his back
        lift = 0.14 * fall                                       # lies on the ground, not in it
        arm_l = arm_r = 60.0 * fall                              # both arms flung back
        legs = -8.0 * fall
        rifle = 90.0 * fall                                      # the rifle drops beside him
    return {
        "body": (lean, lift), "legl": (legs, None), "legr": (-legs, None),
        "arml": (arms if arm_l is None else arm_l, None), "armr": (-arms if arm_r is None else arm_r, None),
        "gun": (rifle, gun),
    }


def animate_soldiers(m, spots, prefixes, frames):
    """Keys for every limb of every man at each range's ends and inside each
    range, so no range leaks into the next."""
    anim = Animation("soldier")
    keys = set()
    for a, b in frames.values():
        for k in range(5):
            keys.add(a + round((b - a) * k / 4))
    for (x, z), prefix in zip(spots, prefixes):
        limbs = {l.name: l for l in m.all_limbs()}
        for frame in sorted(keys):
            pose = soldier_pose(frame, frames)
            for part, (angle, place) in pose.items():
                limb = limbs[prefix + part]
                if part == "body":
                    position = (x, place, z)
                elif place is not None:
                    position = place
                else:
                    position = limb.offset
                anim.key(limb.name, frame, round(angle, 3), position)
    m.animation = anim


def infantry(cap=False):
    m = Model("infantry" if not cap else "mountain")
    colour = "fieldgrey"
    spots = [(0.0, 0.6), (-1.0, -0.4), (1.0, -0.4)]
    prefixes = ["" if i == 0 else f"man{i}_" for i in range(len(spots))]
    for (x, z), prefix in zip(spots, prefixes):
        soldier(m, x, z, colour, pack=cap, prefix=prefix)
    animate_soldiers(m, spots, prefixes, world.SOLDIER_FRAMES)
    return m


def soldier_low(name):
    m = Model(name)
    b = m.limb("body")
    for x, z in [(0.0, 0.6), (-1.0, -0.4), (1.0, -0.4)]:
        b.mesh.box((x, 0.85, z), (0.5, 1.7, 0.3), "fieldgrey")
    return m


# ---------------------------------------------------------------- vehicles

def wheels(limb, length, width, count, radius, y=None):
    y = radius if y is None else y
    for i in range(count):
        z = -length / 2 + radius + i * (length - 2 * radius) / max(1, count - 1)
        for side in (-1, 1):
            limb.mesh.cylinder("x", (side * width / 2, y, z), radius, 0.3, "dark", 8)


def truck(name, colour, halftrack=False):
    m = Model(name)
    body = m.limb("body")
    body.mesh.box((0.0, 1.0, 1.9), (2.1, 1.1, 1.6), colour)                # bonnet / cab
    body.mesh.box((0.0, 1.85, 1.45), (2.0, 0.7, 0.8), colour)
    body.mesh.box((0.0, 1.85, 1.86), (1.7, 0.45, 0.02), "glass")
    if halftrack:
        body.mesh.prism([(-1.1, -2.4), (1.1, -2.4), (1.1, 1.0), (-1.1, 1.0)], 0.7, 1.9, colour)
        tracks = m.limb("tracks")
        for side in (-1, 1):
            tracks.mesh.box((side * 0.95, 0.4, -1.0), (0.35, 0.8, 2.8), "dark")
        front = m.limb("wheels")
        for side in (-1, 1):
            front.mesh.cylinder("x", (side * 0.95, 0.45, 2.1), 0.45, 0.3, "dark", 8)
    else:
        body.mesh.box((0.0, 1.3, -1.0), (2.2, 0.4, 3.4), colour)            # bed
        cover = m.limb("cover")
        cover.mesh.box((0.0, 2.0, -1.0), (2.2, 1.0, 3.4), "sand")
        w = m.limb("wheels")
        wheels(w, 5.0, 1.9, 3, 0.5)
    return m


def vehicle_low(name, size, colour, top=None, turret_limb=False):
    """A box with a smaller box on top. With turret_limb the top is a limb of
    its own named "turret", which a weapon model grafted onto the type
    replaces, as on the detailed model."""
    m = Model(name)
    b = m.limb("body")
    b.mesh.box((0.0, size[1] / 2, 0.0), size, colour)
    if top:
        t = m.limb("turret") if turret_limb else b
        t.mesh.box((0.0, size[1] + top[1] / 2, -0.1 * size[2]), top, colour)
    return m


def tank(name, length, width, hull_h, turret, gun_len, colour, turret_at=None):
    m = Model(name)
    body = m.limb("body")
    track_h = hull_h * 0.55
    # Hull with a sloped front plate.
    body.mesh.prism([(-width / 2 + 0.4, -length / 2), (width / 2 - 0.4, -length / 2),
                     (width / 2 - 0.4, length / 2 - 0.5), (-width / 2 + 0.4, length / 2 - 0.5)],
                    track_h * 0.5, hull_h, colour)
    body.mesh.box((0.0, hull_h - 0.15, length / 2 - 0.45), (width - 0.8, 0.3, 0.3), colour)
    tracks = m.limb("tracks")
    for side in (-1, 1):
        tracks.mesh.box((side * (width / 2 - 0.2), track_h / 2, 0.0), (0.4, track_h, length), "dark")
        for i in range(5):
            z = -length / 2 + 0.5 + i * (length - 1.0) / 4
            tracks.mesh.cylinder("x", (side * (width / 2 - 0.2), track_h * 0.45, z),
                                 track_h * 0.42, 0.44, "steel", 6)
    at = turret_at or (0.0, hull_h, -0.1 * length)
    t = m.limb(TURRET_LIMB, at)
    tw, th, tl = turret
    t.mesh.prism([(-tw / 2, -tl / 2), (tw / 2, -tl / 2), (tw / 2 * 0.8, tl / 2),
                  (-tw / 2 * 0.8, tl / 2)], 0.0, th, colour)
    t.mesh.cylinder("z", (0.0, th * 0.5, tl / 2 + gun_len / 2), 0.09, gun_len, "steel", 6)
    return m


def heavy_turret():
    """The weapon model that the heavy tank carries: a bigger turret, long gun."""
    m = Model("heavyturret")
    t = m.limb("turret")
    t.mesh.prism([(-1.35, -1.5), (1.35, -1.5), (1.2, 1.2), (-1.2, 1.2)], 0.0, 1.0, "fieldgrey")
    t.mesh.box((0.0, 1.05, -0.4), (0.8, 0.1, 0.8), "fieldgrey")
    t.mesh.cylinder("z", (0.0, 0.5, 1.2 + 0.35), 0.28, 0.7, "fieldgrey", 8)   # mantlet
    gun = m.limb("gun")
    gun.mesh.cylinder("z", (0.0, 0.5, 1.9 + 2.2), 0.11, 4.4, "steel", 8)
    gun.mesh.cylinder("z", (0.0, 0.5, 6.35), 0.16, 0.3, "steel", 8)         # muzzle brake
    return m


def field_gun():
    m = Model("artillery")
    carriage = m.limb("body")
    carriage.mesh.box((0.0, 0.7, 0.2), (0.9, 0.35, 1.0), "fieldgrey")
    carriage.mesh.box((0.0, 1.2, 0.8), (1.9, 1.1, 0.08), "fieldgrey")       # shield
    for side in (-1, 1):
        carriage.mesh.box((side * 0.45, 0.3, -1.5), (0.16, 0.16, 3.0), "fieldgrey")   # trails
    w = m.limb("wheels")
    for side in (-1, 1):
        w.mesh.cylinder("x", (side * 0.85, 0.6, 0.3), 0.6, 0.2, "dark", 10)
    gun = m.limb("gun", (0.0, 0.95, 0.3))
    gun.mesh.cylinder("z", (0.0, 0.0, 1.4), 0.1, 3.0, "steel", 8)
    gun.mesh.cylinder("z", (0.0, 0.0, -0.3), 0.2, 0.8, "steel", 8)
    return m


def cavalry():
    m = Model("cavalry")
    horse = m.limb("body")
    horse.mesh.ellipsoid((0.0, 1.35, 0.0), (0.4, 0.45, 1.0), "horse", 4, 8)
    horse.mesh.cylinder("z", (0.0, 1.75, 0.95), 0.2, 0.8, "horse", 6, r_end=0.16)   # neck
    horse.mesh.box((0.0, 1.95, 1.45), (0.26, 0.3, 0.6), "horse")                     # head
    for x in (-0.22, 0.22):
        for z in (-0.65, 0.65):
            horse.mesh.box((x, 0.55, z), (0.14, 1.1, 0.14), "horse")
    horse.mesh.box((0.0, 1.3, -1.05), (0.1, 0.6, 0.1), "dark")                       # tail
    rider = m.limb("rider", (0.0, 1.7, 0.0))
    rider.mesh.box((0.0, 0.4, 0.0), (0.44, 0.6, 0.28), "fieldgrey")
    rider.mesh.box((-0.28, 0.0, 0.1), (0.14, 0.6, 0.3), "fieldgrey")
    rider.mesh.box((0.28, 0.0, 0.1), (0.14, 0.6, 0.3), "fieldgrey")
    rider.mesh.ellipsoid((0.0, 0.86, 0.0), (0.11, 0.13, 0.12), "skin", 3, 6)
    rider.mesh.ellipsoid((0.0, 0.94, 0.0), (0.16, 0.08, 0.17), "fieldgrey", 3, 6)
    gun = m.limb("gun", (0.3, 1.9, 0.0))
    gun.mesh.box((0.0, 0.0, 0.0), (0.06, 0.08, 1.0), "wood")
    return m


# ---------------------------------------------------------------- aircraft

def aircraft(name, length, span, engines, colour, bomber=False, floats=0, gear=False):
    m = Model(name)
    body = m.limb("body")
    r = 0.045 * length + (0.35 if bomber else 0.1)
    body.mesh.cylinder("z", (0.0, 0.0, 0.1 * length), r, 0.6 * length, colour, 8, r_end=r * 0.9)
    body.mesh.cone("z", (0.0, 0.0, -0.35 * length), r, 0.3 * length, colour, 8)
    body.mesh.cylinder("z", (0.0, 0.0, 0.44 * length), r * 0.9, 0.08 * length, colour, 8, r_end=r * 0.5)
    body.mesh.ellipsoid((0.0, r * 0.9, 0.15 * length), (r * 0.6, r * 0.5, 0.08 * length), "glass", 3, 6)
    wing = m.limb("wings")
    chord = 0.16 * length + (0.6 if bomber else 0.0)
    wing.mesh.prism([(-span / 2, 0.05 * length - chord * 0.3), (span / 2, 0.05 * length - chord * 0.3),
                     (span / 2, 0.05 * length + chord * 0.3), (0.0, 0.05 * length + chord * 0.7),
                     (-span / 2, 0.05 * length + chord * 0.3)], -0.08, 0.08, colour)
    tail = m.limb("tail")
    tail.mesh.prism([(-0.18 * span, -0.48 * length), (0.18 * span, -0.48 * length),
                     (0.12 * span, -0.38 * length), (-0.12 * span, -0.38 * length)], -0.05, 0.05, colour)
    tail.mesh.prism([(-0.05, -0.5 * length), (0.05, -0.5 * length), (0.05, -0.38 * length),
                     (-0.05, -0.38 * length)], 0.0, 0.12 * length, colour)
    props = m.limb("propellers")
    places = [0.0] if engines == 1 else [(i - (engines - 1) / 2) * span * 0.32 / max(1, engines / 2)
                                         for i in range(engines)]
    for x in places:
        zf = 0.47 * length if engines == 1 else 0.05 * length + chord * 0.5
        if engines > 1:
            props.mesh.cylinder("z", (x, 0.0, zf - 0.6), r * 0.5, 1.6, colour, 6, r_end=r * 0.35)
        props.mesh.box((x, 0.0, zf + 0.25), (0.12 * length, 0.12, 0.05), "dark")
        props.mesh.box((x, 0.0, zf + 0.25), (0.12, 0.12 * length, 0.05), "dark")
    if gear:
        g = m.limb("gear")
        for x in (-0.8, 0.8):
            g.mesh.box((x, -r - 0.3, 0.1 * length), (0.08, 0.6, 0.08), "dark")
            g.mesh.cylinder("x", (x, -r - 0.6, 0.1 * length), 0.2, 0.12, "dark", 6)
    if bomber:
        bombs = m.limb("bombs")
        bombs.mesh.cylinder("z", (0.0, -r - 0.15, 0.05 * length), 0.2, 1.8, "steel", 6, r_end=0.1)
    return m


def aircraft_low(name, length, span, colour):
    m = Model(name)
    b = m.limb("body")
    r = 0.05 * length
    b.mesh.box((0.0, 0.0, 0.0), (r * 2, r * 2, length), colour)
    b.mesh.box((0.0, 0.0, 0.06 * length), (span, 0.15, 0.18 * length), colour)
    b.mesh.box((0.0, 0.0, -0.43 * length), (0.36 * span, 0.1, 0.1 * length), colour)
    b.mesh.box((0.0, 0.06 * length, -0.44 * length), (0.1, 0.12 * length, 0.1 * length), colour)
    return m


# ---------------------------------------------------------------- ships

def hull_outline(length, beam, bow=0.22, stern=0.06):
    l2, b2 = length / 2, beam / 2
    return [(-b2 * 0.7, -l2), (b2 * 0.7, -l2), (b2, -l2 + stern * length), (b2, l2 - bow * length),
            (0.0, l2), (-b2, l2 - bow * length), (-b2, -l2 + stern * length)]


def ship(name, length, beam, turrets, funnels, colour="navygrey", bridge=True):
    m = Model(name)
    hull = m.limb("body")
    draft = 0.04 * length
    freeboard = 0.05 * length
    hull.mesh.prism(hull_outline(length, beam), -draft, freeboard, colour)
    deck = m.limb("superstructure", (0.0, freeboard, 0.0))
    if bridge:
        deck.mesh.box((0.0, 0.05 * length, 0.12 * length), (beam * 0.45, 0.1 * length, 0.1 * length), colour)
        deck.mesh.box((0.0, 0.12 * length, 0.12 * length), (beam * 0.3, 0.05 * length, 0.05 * length), colour)
        deck.mesh.cylinder("y", (0.0, 0.2 * length, 0.1 * length), 0.012 * length, 0.12 * length, "dark", 4)
    for i in range(funnels):
        deck.mesh.cylinder("y", (0.0, 0.07 * length, (0.02 - 0.08 * i) * length),
                           beam * 0.12, 0.14 * length, colour, 8, squash=(1.0, 1.4))
    guns = m.limb("turret", (0.0, freeboard, 0.0))
    for z in turrets:
        zc = z * length
        guns.mesh.cylinder("y", (0.0, 0.02 * length, zc), beam * 0.18, 0.04 * length, colour, 8)
        ahead = 1 if z > 0 else -1
        for x in (-0.25, 0.25):
            guns.mesh.cylinder("z", (x * beam * 0.18, 0.03 * length, zc + ahead * (beam * 0.18 + 0.06 * length)),
                               0.004 * length + 0.05, 0.12 * length, "steel", 6)
    return m


def carrier():
    m = Model("carrier")
    length, beam = 240.0, 30.0
    hull = m.limb("body")
    hull.mesh.prism(hull_outline(length, beam * 0.8, 0.18), -8.0, 14.0, "navygrey")
    deck = m.limb("deck", (0.0, 14.0, 0.0))
    deck.mesh.box((0.0, 0.6, 0.0), (beam, 1.2, length * 0.98), "deck")
    island = m.limb("superstructure", (beam * 0.4, 15.2, 10.0))
    island.mesh.box((0.0, 6.0, 0.0), (4.0, 12.0, 30.0), "navygrey")
    island.mesh.cylinder("y", (0.0, 14.0, -4.0), 2.5, 8.0, "navygrey", 8, squash=(1.0, 1.6))
    island.mesh.cylinder("y", (0.0, 16.0, 8.0), 0.4, 10.0, "dark", 4)
    return m


def submarine():
    m = Model("submarine")
    hull = m.limb("body")
    hull.mesh.cylinder("z", (0.0, 0.0, 0.0), 3.2, 50.0, "navygrey", 10, squash=(1.0, 0.8))
    hull.mesh.cone("z", (0.0, 0.0, 31.0), 3.2, 12.0, "navygrey", 10)
    hull.mesh.cylinder("z", (0.0, 0.0, -31.0), 1.0, 12.0, "navygrey", 10, r_end=3.2)
    hull.mesh.box((0.0, 1.2, 0.0), (2.4, 0.4, 50.0), "navygrey")
    tower = m.limb("tower", (0.0, 2.4, 4.0))
    tower.mesh.prism([(-1.3, -4.0), (1.3, -4.0), (1.3, 3.0), (0.0, 4.5), (-1.3, 3.0)], 0.0, 3.4, "navygrey")
    tower.mesh.cylinder("y", (0.0, 4.4, 1.0), 0.12, 2.4, "dark", 4)
    gun = m.limb("gun", (0.0, 2.4, 11.0))
    gun.mesh.cylinder("z", (0.0, 0.6, 1.2), 0.1, 3.0, "steel", 6)
    gun.mesh.box((0.0, 0.3, 0.0), (0.8, 0.6, 0.8), "navygrey")
    return m


def transport():
    m = Model("transport")
    length, beam = 130.0, 18.0
    hull = m.limb("body")
    hull.mesh.prism(hull_outline(length, beam, 0.15, 0.08), -7.0, 8.0, "navygrey")
    deck = m.limb("superstructure", (0.0, 8.0, 0.0))
    deck.mesh.box((0.0, 4.0, -6.0), (beam * 0.7, 8.0, 22.0), "wall")
    deck.mesh.box((0.0, 9.5, -2.0), (beam * 0.6, 3.0, 8.0), "wall")
    deck.mesh.cylinder("y", (0.0, 12.0, -10.0), 2.2, 8.0, "dark", 8, squash=(1.0, 1.3))
    cargo = m.limb("cargo", (0.0, 8.0, 0.0))
    for z in (32.0, -40.0):
        cargo.mesh.box((0.0, 1.2, z), (beam * 0.6, 2.4, 14.0), "olive")
        cargo.mesh.cylinder("y", (0.0, 8.0, z + (9.0 if z > 0 else -9.0)), 0.4, 16.0, "wood", 4)
    return m


def ship_low(name, length, beam, tower=0.15):
    m = Model(name)
    b = m.limb("body")
    b.mesh.prism(hull_outline(length, beam), -0.04 * length, 0.05 * length, "navygrey")
    b.mesh.box((0.0, 0.05 * length + 0.05 * length, 0.05 * length),
               (beam * 0.45, 0.1 * length, tower * length), "navygrey")
    return m


# ---------------------------------------------------------------- buildings

def house_shape(limb, c, w, d, h, roof="roof", wall="wall"):
    """A house at c (ground centre), w wide (x), d deep (z), wall height h."""
    x, y, z = c
    limb.mesh.box((x, y + h / 2, z), (w, h, d), wall)
    # Gable roof along z: two slopes and two gable ends.
    rh = w * 0.45
    e0, e1 = z - d / 2 - 0.2, z + d / 2 + 0.2
    l, r, top = x - w / 2 - 0.2, x + w / 2 + 0.2, y + h + rh
    centre = (x, y + h + rh / 3, z)
    limb.mesh.add_outward([(l, y + h, e0), (x, top, e0), (x, top, e1), (l, y + h, e1)], roof, centre)
    limb.mesh.add_outward([(r, y + h, e0), (x, top, e0), (x, top, e1), (r, y + h, e1)], roof, centre)
    limb.mesh.add_outward([(l, y + h, e0), (x, top, e0), (r, y + h, e0)], wall, centre)
    limb.mesh.add_outward([(l, y + h, e1), (x, top, e1), (r, y + h, e1)], wall, centre)


def building(stem):
    m = Model(stem)
    b = m.limb("body")
    if stem == "town":
        for i, (x, z, w, d, h) in enumerate([(-6, -4, 6, 8, 5), (4, -5, 7, 6, 7), (-3, 7, 8, 6, 4),
                                             (7, 6, 5, 7, 6), (0, 0, 5, 5, 9)]):
            house_shape(b, (x, 0.0, z), w, d, h)
    elif stem == "capital":
        b.mesh.box((0.0, 5.0, 0.0), (24.0, 10.0, 16.0), "wall")
        b.mesh.box((0.0, 11.0, 0.0), (10.0, 2.0, 10.0), "stone")
        b.mesh.ellipsoid((0.0, 12.0, 0.0), (5.0, 6.0, 5.0), "navygrey", 4, 10)
        for x in (-10, -6, -2, 2, 6, 10):
            b.mesh.cylinder("y", (x, 4.0, 8.6), 0.5, 8.0, "white", 6)
        b.mesh.box((0.0, 8.6, 8.6), (22.0, 1.2, 1.4), "stone")
        for x, z in ((-16, -8), (16, -8)):
            house_shape(b, (x, 0.0, z), 7, 9, 6)
    elif stem == "factory":
        b.mesh.box((-3.0, 4.0, 0.0), (14.0, 8.0, 20.0), "stone")
        for z in (-7.5, -2.5, 2.5, 7.5):
            house_shape(b, (-3.0, 8.0, z), 14.0, 5.0, 0.01, "roof", "stone")
        for x in (7.0, 10.0):
            b.mesh.cylinder("y", (x, 9.0, -6.0), 1.0, 18.0, "roof", 8, r_end=0.8)
    elif stem == "barracks":
        for x in (-7.0, 7.0):
            house_shape(b, (x, 0.0, 0.0), 8.0, 22.0, 4.0, "olive", "wall")
        b.mesh.box((0.0, 0.05, 0.0), (6.0, 0.1, 18.0), "sand")
        b.mesh.cylinder("y", (0.0, 5.0, 10.0), 0.12, 10.0, "dark", 4)
    elif stem == "research":
        b.mesh.box((0.0, 4.0, -2.0), (18.0, 8.0, 10.0), "white")
        b.mesh.box((0.0, 8.2, -2.0), (18.4, 0.4, 10.4), "stone")
        b.mesh.ellipsoid((4.0, 8.4, 6.0), (4.0, 4.0, 4.0), "white", 4, 10)
        b.mesh.cylinder("y", (4.0, 6.0, 6.0), 4.0, 4.0, "white", 10)
        b.mesh.cylinder("y", (-6.0, 12.0, -2.0), 0.15, 8.0, "dark", 4)
    elif stem == "harbour":
        b.mesh.box((0.0, 1.0, 4.0), (26.0, 2.0, 8.0), "concrete")           # quay
        b.mesh.box((-8.0, 1.0, 14.0), (3.0, 2.0, 12.0), "concrete")         # pier
        house_shape(b, (4.0, 2.0, 2.0), 14.0, 6.0, 5.0, "roof", "stone")
        crane = m.limb("crane", (-3.0, 2.0, 7.0))
        crane.mesh.box((0.0, 5.0, 0.0), (1.0, 10.0, 1.0), "steel")
        crane.mesh.box((0.0, 10.0, 3.0), (0.8, 0.8, 9.0), "steel")
        crane.mesh.box((0.0, 7.0, 7.2), (0.1, 6.0, 0.1), "dark")
    elif stem == "fortress":
        b.mesh.prism([(-12, -12), (12, -12), (12, 12), (-12, 12)], 0.0, 5.0, "stone")
        for x, z in ((-12, -12), (12, -12), (12, 12), (-12, 12)):
            b.mesh.cylinder("y", (x, 3.5, z), 3.0, 7.0, "stone", 8)
        b.mesh.box((0.0, 6.0, 0.0), (8.0, 2.0, 8.0), "concrete")
        b.mesh.cylinder("z", (0.0, 6.2, 6.0), 0.3, 6.0, "steel", 6)
    elif stem == "airfield":
        b.mesh.box((0.0, 0.05, 0.0), (6.0, 0.1, 40.0), "concrete")          # runway
        b.mesh.box((0.0, 0.05, 0.0), (30.0, 0.1, 5.0), "concrete")
        hangar = m.limb("hangar", (-12.0, 0.0, -10.0))
        hangar.mesh.cylinder("z", (0.0, 0.0, 0.0), 5.0, 12.0, "olive", 10, squash=(1.0, 1.0))
        b.mesh.box((10.0, 3.0, 12.0), (2.0, 6.0, 2.0), "wall")              # tower
        b.mesh.box((10.0, 6.6, 12.0), (2.6, 1.2, 2.6), "glass")
    elif stem == "refinery":
        for x, z, r, h in ((-7, -5, 4.0, 6.0), (2, -6, 4.0, 6.0), (-4, 6, 3.0, 5.0)):
            b.mesh.cylinder("y", (x, h / 2, z), r, h, "white", 10)
        for x, h in ((9.0, 16.0), (11.5, 12.0)):
            b.mesh.cylinder("y", (x, h / 2, 5.0), 0.9, h, "steel", 8)
        b.mesh.box((5.0, 1.2, 0.0), (12.0, 0.6, 0.6), "steel")
        b.mesh.box((5.0, 0.4, 5.0), (5.0, 0.8, 7.0), "concrete")
    elif stem == "coastalgun":
        b.mesh.prism([(-7, -6), (7, -6), (8, 4), (0, 8), (-8, 4)], 0.0, 3.0, "concrete")
        gun = m.limb("gun", (0.0, 3.0, 1.0))
        gun.mesh.box((0.0, 1.2, 0.0), (3.6, 2.4, 4.0), "fieldgrey")
        gun.mesh.cylinder("z", (0.0, 1.4, 6.0), 0.35, 8.0, "steel", 8)
    return m


def building_low(stem):
    m = Model(stem)
    b = m.limb("body")
    if stem in ("town", "capital", "barracks", "harbour"):
        house_shape(b, (0.0, 0.0, 0.0), 16.0, 14.0, 6.0 if stem != "capital" else 10.0)
        if stem == "capital":
            b.mesh.box((0.0, 12.0, 0.0), (6.0, 6.0, 6.0), "navygrey")
        if stem == "harbour":
            b.mesh.box((0.0, 1.0, 11.0), (26.0, 2.0, 6.0), "concrete")
    elif stem == "factory":
        b.mesh.box((-3.0, 4.0, 0.0), (14.0, 8.0, 20.0), "stone")
        b.mesh.box((8.0, 9.0, -6.0), (2.0, 18.0, 2.0), "roof")
    elif stem == "research":
        b.mesh.box((0.0, 4.0, 0.0), (18.0, 8.0, 14.0), "white")
        b.mesh.box((4.0, 9.5, 4.0), (6.0, 3.0, 6.0), "white")
    elif stem == "fortress":
        b.mesh.box((0.0, 2.5, 0.0), (24.0, 5.0, 24.0), "stone")
        for x, z in ((-12, -12), (12, -12), (12, 12), (-12, 12)):
            b.mesh.box((x, 3.5, z), (5.0, 7.0, 5.0), "stone")
    elif stem == "airfield":
        b.mesh.box((0.0, 0.05, 0.0), (6.0, 0.1, 40.0), "concrete")
        b.mesh.box((-12.0, 2.5, -10.0), (10.0, 5.0, 12.0), "olive")
    elif stem == "refinery":
        b.mesh.box((-4.0, 3.0, 0.0), (10.0, 6.0, 14.0), "white")
        b.mesh.box((9.0, 8.0, 5.0), (1.8, 16.0, 1.8), "steel")
    elif stem == "coastalgun":
        b.mesh.box((0.0, 1.5, 0.0), (14.0, 3.0, 12.0), "concrete")
        b.mesh.box((0.0, 4.2, 1.0), (3.6, 2.4, 4.0), "fieldgrey")
        b.mesh.box((0.0, 4.4, 7.0), (0.6, 0.6, 8.0), "steel")
    return m


# ---------------------------------------------------------------- scenery

def conifer():
    m = Model("tree_forrest")
    trunk = m.limb("trunk")
    trunk.mesh.cylinder("y", (0.0, 1.5, 0.0), 0.35, 3.0, "wood", 6, r_end=0.25)
    crown = m.limb("crown")
    for y, r, h in ((2.0, 3.2, 5.0), (4.8, 2.5, 4.2), (7.4, 1.7, 3.6)):
        crown.mesh.cone("y", (0.0, y + h / 2, 0.0), r, h, "leaf", 8)
    return m


def willow():
    m = Model("tree_jungle")
    trunk = m.limb("trunk")
    trunk.mesh.cylinder("y", (0.0, 2.0, 0.0), 0.5, 4.0, "wood", 6, r_end=0.4)
    crown = m.limb("crown")
    crown.mesh.ellipsoid((0.0, 5.5, 0.0), (3.6, 2.6, 3.6), "willow", 4, 10)
    for i in range(6):
        a = 2 * math.pi * i / 6
        crown.mesh.cylinder("y", (3.1 * math.cos(a), 3.8, 3.1 * math.sin(a)), 0.8, 3.6, "willow",
                            5, r_end=1.2)
    return m


def goat():
    m = Model("animal_dromedar")
    body = m.limb("body")
    body.mesh.ellipsoid((0.0, 0.75, 0.0), (0.28, 0.3, 0.62), "goat", 4, 8)
    for x in (-0.16, 0.16):
        for z in (-0.42, 0.42):
            body.mesh.box((x, 0.3, z), (0.09, 0.6, 0.09), "goat")
    body.mesh.box((0.0, 0.9, -0.66), (0.08, 0.18, 0.12), "goat")               # tail
    head = m.limb("head", (0.0, 1.05, 0.62))
    head.mesh.cylinder("z", (0.0, 0.0, 0.0), 0.12, 0.34, "goat", 6, r_end=0.09)
    head.mesh.box((0.0, 0.12, 0.28), (0.16, 0.18, 0.3), "goat")
    head.mesh.box((0.0, -0.05, 0.36), (0.05, 0.16, 0.05), "goat")              # beard
    for x in (-0.07, 0.07):
        head.mesh.cylinder("y", (x, 0.32, 0.18), 0.035, 0.3, "dark", 4, r_end=0.01)   # horns
    return m


HOUSE_SIZE = (7.0, 4.5, 10.0)       # width, wall height, depth
HOUSE_WALL = 0.3


def scenery_house():
    """A house whose four walls and roof are limbs of their own, so that a
    shot can knock a wall out (as the headquarters' walls). The walls stand
    where the outside of a solid house would. The faces are numbered over the
    limbs in the engine's limb order, the last made first: roof 0-17, right
    wall 18-29, left 30-41, back 42-53, front 54-77; each wall's first
    triangle facing out is 24, 34, 42 and 56, as the Models row names them."""
    w, h, d = HOUSE_SIZE
    t = HOUSE_WALL
    m = Model("house")
    front = m.limb("wall_front")
    front.mesh.box((0.0, h / 2, d / 2 - t / 2), (w, h, t), "wall")
    front.mesh.box((0.0, 1.0, d / 2 + 0.02), (1.2, 2.0, 0.05), "wood")         # door
    back = m.limb("wall_back")
    back.mesh.box((0.0, h / 2, -d / 2 + t / 2), (w, h, t), "wall")
    left = m.limb("wall_left")
    left.mesh.box((-w / 2 + t / 2, h / 2, 0.0), (t, h, d - 2 * t), "wall")
    right = m.limb("wall_right")
    right.mesh.box((w / 2 - t / 2, h / 2, 0.0), (t, h, d - 2 * t), "wall")
    roof = m.limb("roof")
    rh = w * 0.45
    e0, e1 = -d / 2 - 0.2, d / 2 + 0.2
    l, r, top = -w / 2 - 0.2, w / 2 + 0.2, h + rh
    centre = (0.0, h + rh / 3, 0.0)
    roof.mesh.add_outward([(l, h, e0), (0.0, top, e0), (0.0, top, e1), (l, h, e1)], "roof", centre)
    roof.mesh.add_outward([(r, h, e0), (0.0, top, e0), (0.0, top, e1), (r, h, e1)], "roof", centre)
    roof.mesh.add_outward([(l, h, e0), (0.0, top, e0), (r, h, e0)], "wall", centre)
    roof.mesh.add_outward([(l, h, e1), (0.0, top, e1), (r, h, e1)], "wall", centre)
    roof.mesh.box((2.0, 7.5, -2.0), (0.8, 2.0, 0.8), "stone")                  # chimney
    return m


def bridge():
    m = Model("bridge")
    deck = m.limb("deck")
    deck.mesh.box((0.0, 3.6, 0.0), (10.0, 0.8, 45.0), "stone")
    for x in (-4.8, 4.8):
        deck.mesh.box((x, 4.5, 0.0), (0.4, 1.0, 45.0), "stone")
    piers = m.limb("piers")
    for z in (-15.0, 0.0, 15.0):
        piers.mesh.box((0.0, 1.6, z), (8.0, 3.2, 2.4), "stone")
        piers.mesh.cone("z", (0.0, 1.6, z + 1.2 + 1.0), 3.0, 2.0, "stone", 4)
    return m


def coastal_scenery_gun():
    m = Model("coastalgun")
    base = m.limb("body")
    base.mesh.cylinder("y", (0.0, 0.6, 0.0), 4.0, 1.2, "concrete", 10)
    gun = m.limb("gun", (0.0, 1.2, 0.0))
    gun.mesh.box((0.0, 1.1, 0.0), (2.6, 2.2, 3.0), "fieldgrey")
    gun.mesh.cylinder("z", (0.0, 1.3, 5.0), 0.25, 7.0, "steel", 8)
    return m


# ---------------------------------------------------------------- the first-person battle

def bomb():
    """An aircraft bomb, nose along +z, 1.2 long."""
    m = Model("bomb")
    b = m.limb("body")
    b.mesh.cylinder("z", (0.0, 0.0, 0.0), 0.16, 0.7, "olive", 8)
    b.mesh.cone("z", (0.0, 0.0, 0.35 + 0.15), 0.16, 0.3, "olive", 8)
    b.mesh.cylinder("z", (0.0, 0.0, -0.35 - 0.1), 0.1, 0.2, "olive", 8, r_end=0.16)
    b.mesh.box((0.0, 0.0, -0.5), (0.5, 0.03, 0.2), "dark")          # tail fins
    b.mesh.box((0.0, 0.0, -0.5), (0.03, 0.5, 0.2), "dark")
    return m


def rifle_view():
    """The rifle in a soldier's hands as he sees it: the eye is half a metre
    above and a quarter to the left of this model's origin, the muzzle ahead."""
    m = Model("viewrifle")
    stock = m.limb("stock")
    stock.mesh.box((0.0, -0.03, -0.2), (0.05, 0.12, 0.4), "wood")
    stock.mesh.box((0.0, 0.0, 0.25), (0.05, 0.07, 0.5), "wood")
    stock.mesh.box((0.0, 0.045, 0.15), (0.035, 0.03, 0.3), "steel")       # receiver and bolt
    stock.mesh.box((0.04, 0.05, 0.08), (0.06, 0.015, 0.015), "steel")
    barrel = m.limb("barrel", (0.0, 0.02, 0.5))
    barrel.mesh.cylinder("z", (0.0, 0.0, 0.25), 0.012, 0.5, "steel", 6)
    barrel.mesh.box((0.0, 0.025, 0.46), (0.01, 0.03, 0.01), "steel")      # front sight
    hands = m.limb("hands")
    hands.mesh.box((0.0, -0.05, 0.35), (0.07, 0.06, 0.1), "skin")
    hands.mesh.box((0.0, -0.06, -0.02), (0.07, 0.07, 0.09), "skin")
    return m


def tank_gun_view():
    """The gun seen from a tank's turret: mantlet and barrel ahead of the eye,
    which sits 0.8 above the barrel."""
    m = Model("tankgun")
    b = m.limb("mantlet")
    b.mesh.box((0.0, 0.0, 0.3), (0.9, 0.55, 0.6), "fieldgrey")
    b.mesh.cylinder("z", (0.0, 0.0, 0.75), 0.14, 0.3, "steel", 8)
    barrel = m.limb("barrel", (0.0, 0.0, 0.9))
    barrel.mesh.cylinder("z", (0.0, 0.0, 1.3), 0.07, 2.6, "steel", 8)
    barrel.mesh.cylinder("z", (0.0, 0.0, 2.65), 0.1, 0.3, "steel", 8)     # muzzle brake
    return m


def gun_view():
    """A field gun seen from behind its shield: the view is six above this
    model's origin and one to its left, so breech, shield and barrel stand
    there, a little to the left of the eye."""
    m = Model("viewgun")
    shield = m.limb("shield", (-0.6, 5.0, 1.6))
    for x in (-0.75, 0.75):                                            # the shield's two halves
        shield.mesh.box((x, 0.5, 0.0), (1.1, 1.6, 0.06), "fieldgrey")
    shield.mesh.box((0.0, -0.05, 0.0), (0.4, 0.5, 0.06), "fieldgrey")    # below the sight gap
    shield.mesh.box((0.0, 1.2, 0.0), (0.4, 0.2, 0.06), "fieldgrey")
    breech = m.limb("breech", (-0.6, 5.2, 0.8))
    breech.mesh.box((0.0, 0.0, 0.0), (0.4, 0.36, 0.9), "steel")
    breech.mesh.box((0.0, -0.3, 0.3), (0.2, 0.3, 0.5), "dark")           # recoil cylinder
    barrel = m.limb("barrel", (-0.6, 5.2, 1.25))
    barrel.mesh.cylinder("z", (0.0, 0.0, 1.8), 0.08, 3.6, "steel", 8)
    trail = m.limb("trail", (-0.6, 4.5, 0.4))
    for x in (-0.35, 0.35):
        trail.mesh.box((x, 0.0, -0.5), (0.12, 0.12, 1.6), "fieldgrey")
    return m


def respawn_point():
    """A sandbagged post with a flag: where combatants enter the battle."""
    m = Model("respawnpoint")
    ring = m.limb("sandbags")
    for i in range(8):
        a = 2 * math.pi * i / 8
        if i == 2:
            continue                                                   # the way in
        ring.mesh.box((2.2 * math.sin(a), 0.35, 2.2 * math.cos(a)), (1.6, 0.7, 0.5), "sand")
    pole = m.limb("pole", (0.0, 0.0, 0.0))
    pole.mesh.cylinder("y", (0.0, 2.5, 0.0), 0.06, 5.0, "wood", 6)
    flag = m.limb("flag", (0.0, 4.4, 0.0))
    flag.mesh.box((0.6, 0.0, 0.0), (1.2, 0.8, 0.03), "roof")
    return m


HQ_SIZE = (9.0, 3.0, 7.0)          # width, wall height, depth


def headquarters():
    """A concrete command bunker with an earth-covered roof: floor, four walls
    and the roof are limbs of their own, so a shell can knock a wall out. Each
    wall's first triangles face outwards."""
    w, h, d = HQ_SIZE
    t = 0.3
    m = Model("hq")
    floor = m.limb("floor")
    floor.mesh.box((0.0, 0.1, 0.0), (w, 0.2, d), "concrete")
    front = m.limb("wall_front")
    front.mesh.box((0.0, h / 2, d / 2 - t / 2), (w, h, t), "concrete")
    front.mesh.box((0.0, 1.0, d / 2 + 0.02), (1.4, 2.0, 0.05), "dark")            # door
    front.mesh.box((-2.8, 2.0, d / 2 + 0.02), (1.8, 0.35, 0.05), "dark")          # loopholes
    front.mesh.box((2.8, 2.0, d / 2 + 0.02), (1.8, 0.35, 0.05), "dark")
    back = m.limb("wall_back")
    back.mesh.box((0.0, h / 2, -d / 2 + t / 2), (w, h, t), "concrete")
    left = m.limb("wall_left")
    left.mesh.box((-w / 2 + t / 2, h / 2, 0.0), (t, h, d - 2 * t), "concrete")
    right = m.limb("wall_right")
    right.mesh.box((w / 2 - t / 2, h / 2, 0.0), (t, h, d - 2 * t), "concrete")
    roof = m.limb("roof")
    roof.mesh.box((0.0, h + 0.15, 0.0), (w, 0.3, d), "concrete")
    roof.mesh.prism([(-5.0, -4.0), (5.0, -4.0), (5.0, 4.0), (-5.0, 4.0)], h + 0.3, h + 0.7, "leaf")
    return m


def hq_mast():
    """The headquarters' radio mast, guyed at its foot."""
    m = Model("hq_mast")
    base = m.limb("base")
    base.mesh.box((0.0, 0.3, 0.0), (1.6, 0.6, 1.6), "concrete")
    mast = m.limb("mast", (0.0, 0.6, 0.0))
    mast.mesh.cylinder("y", (0.0, 4.0, 0.0), 0.12, 8.0, "steel", 6, r_end=0.05)
    mast.mesh.box((0.0, 7.6, 0.0), (1.6, 0.06, 0.06), "steel")            # aerial bars
    mast.mesh.box((0.0, 7.0, 0.0), (0.06, 0.06, 1.4), "steel")
    return m


def hq_tent():
    """A supply tent beside the headquarters."""
    m = Model("hq_tent")
    tent = m.limb("tent")
    tent.mesh.prism([(-1.8, -3.0), (1.8, -3.0), (1.8, 3.0), (-1.8, 3.0)], 0.0, 1.2, "olive")
    ridge = [(-1.8, 1.2, -3.0), (1.8, 1.2, -3.0), (0.0, 2.6, -3.0)]
    back = [(-1.8, 1.2, 3.0), (1.8, 1.2, 3.0), (0.0, 2.6, 3.0)]
    centre = (0.0, 1.6, 0.0)
    tent.mesh.add_outward(ridge, "olive", centre)
    tent.mesh.add_outward(back, "olive", centre)
    tent.mesh.add_outward([ridge[0], ridge[2], back[2], back[0]], "olive", centre)
    tent.mesh.add_outward([ridge[1], ridge[2], back[2], back[1]], "olive", centre)
    return m


# Models of the first-person battle by file name below objects\battle\.
BATTLE = {"viewrifle.x": rifle_view, "viewgun.x": gun_view, "bomb.x": bomb, "tankgun.x": tank_gun_view,
          "respawnpoint.x": respawn_point, "hq.x": headquarters, "hq-mast.x": hq_mast,
          "hq-tent.x": hq_tent}


# ---------------------------------------------------------------- skies

SKIES = {
    # name: (zenith, horizon, ground band, cloud colour, cloud amount)
    "sky": ((0.22, 0.42, 0.78), (0.72, 0.83, 0.93), (0.62, 0.66, 0.66), (1.0, 1.0, 1.0), 0.25),
    "test/cielo": ((0.30, 0.48, 0.80), (0.86, 0.82, 0.72), (0.60, 0.58, 0.52), (1.0, 0.96, 0.90), 0.2),
    "clear/sky": ((0.12, 0.36, 0.82), (0.66, 0.82, 0.96), (0.60, 0.66, 0.70), (1.0, 1.0, 1.0), 0.05),
    "rain/sky": ((0.36, 0.39, 0.43), (0.60, 0.62, 0.64), (0.46, 0.48, 0.48), (0.48, 0.50, 0.53), 0.6),
    "snow/sky": ((0.66, 0.70, 0.76), (0.90, 0.91, 0.93), (0.85, 0.86, 0.88), (0.97, 0.97, 0.98), 0.5),
    "snowing/sky": ((0.46, 0.49, 0.55), (0.76, 0.78, 0.81), (0.80, 0.81, 0.84), (0.84, 0.85, 0.88), 0.85),
}


def hash01(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def cloud(x, y, seed, width):
    """Value noise that wraps around horizontally, so the dome has no seam."""
    total, amp = 0.0, 0.5
    for cell in (32, 16, 8):
        cells_x = width // cell
        gx, gy = x / cell, y / cell
        x0, y0 = int(gx), int(gy)
        fx, fy = gx - x0, gy - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = hash01(x0 % cells_x, y0, seed + cell)
        b = hash01((x0 + 1) % cells_x, y0, seed + cell)
        c = hash01(x0 % cells_x, y0 + 1, seed + cell)
        d = hash01((x0 + 1) % cells_x, y0 + 1, seed + cell)
        total += amp * ((a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy)
        amp /= 2
    return total / 0.875


def sky_texture(colours, seed, width=256, height=128):
    zenith, horizon, ground, cloud_colour, amount = colours
    rows = []
    band = int(height * 0.8)        # rows below this are under the horizon
    for y in range(height):
        row = bytearray()
        for x in range(width):
            if y < band:
                t = (y / (band - 1)) ** 1.6
                base = [zenith[i] * (1 - t) + horizon[i] * t for i in range(3)]
                c = cloud(x, y, seed, width)
                cover = max(0.0, min(1.0, (c - (1.0 - amount)) * 3.0)) * (0.3 + 0.7 * t ** 0.3)
                col = [base[i] * (1 - cover) + cloud_colour[i] * cover for i in range(3)]
            else:
                t = (y - band) / max(1, height - band - 1)
                col = [horizon[i] * (1 - t) + ground[i] * t for i in range(3)]
            row += bytes(max(0, min(255, int(v * 255 + 0.5))) for v in col)
        rows.append(bytes(row))
    return rows


def sky_dome(name):
    """A dome 100 wide and deep and 50 high with its faces turned inwards,
    the texture's top at the zenith and its lowest fifth below the horizon."""
    m = Model(name.replace("/", "_"))
    m.texture = "sky.png"
    limb = m.limb("sky")
    segs, rings = 24, 8
    radius, top, skirt = 50.0, 40.0, -10.0
    pts, uvs = {}, {}
    # Ring 0 is the zenith; rings up to 'rings' reach the horizon; one more is the skirt.
    for r in range(rings + 2):
        for s in range(segs + 1):
            th = 2 * math.pi * s / segs
            if r <= rings:
                phi = (math.pi / 2) * r / rings
                ring_r, y = radius * math.sin(phi), top * math.cos(phi)
                v = 0.8 * r / rings
            else:
                ring_r, y, v = radius, skirt, 1.0
            pts[r, s] = (ring_r * math.cos(th), y, ring_r * math.sin(th))
            uvs[r, s] = (s / segs, v)
    centre = (0.0, top / 2, 0.0)
    for r in range(rings + 1):
        for s in range(segs):
            a, b, c, d = (r, s), (r, s + 1), (r + 1, s + 1), (r + 1, s)
            quad = [a, b, c, d] if r > 0 else [a, c, d]
            # Turned towards the centre: the camera sits inside the dome.
            p = [pts[k] for k in quad]
            n = cross(sub(p[1], p[0]), sub(p[2], p[0]))
            mid = tuple(sum(q[i] for q in p) / len(p) for i in range(3))
            if dot(n, sub(mid, centre)) > 0:
                quad = list(reversed(quad))
            for i in range(1, len(quad) - 1):
                keys = (quad[0], quad[i], quad[i + 1])
                limb.mesh.add(pts[keys[0]], pts[keys[1]], pts[keys[2]], "white",
                              tuple(uvs[k] for k in keys))
    return m


# ---------------------------------------------------------------- the sets

UNITS = [
    # stem, detailed maker, low-detail maker
    ("infantry", lambda: infantry(), lambda: soldier_low("infantry")),
    ("mountain", lambda: infantry(cap=True), lambda: soldier_low("mountain")),
    ("motinf", lambda: truck("motinf", "fieldgrey"), lambda: vehicle_low("motinf", (2.2, 2.4, 6.0), "fieldgrey")),
    ("mechinf", lambda: truck("mechinf", "olive", True),
     lambda: vehicle_low("mechinf", (2.2, 1.9, 6.0), "olive")),
    ("cavalry", cavalry, lambda: vehicle_low("cavalry", (0.8, 1.8, 2.4), "horse", (0.5, 1.0, 0.4))),
    ("artillery", field_gun, lambda: vehicle_low("artillery", (1.9, 1.4, 3.5), "fieldgrey")),
    ("lighttank", lambda: tank("lighttank", 4.6, 2.2, 1.4, (1.5, 0.8, 1.8), 1.6, "olive"),
     lambda: vehicle_low("lighttank", (2.2, 1.4, 4.6), "olive", (1.5, 0.8, 1.8))),
    ("mediumtank", lambda: tank("mediumtank", 6.0, 2.9, 1.6, (2.0, 0.9, 2.4), 2.6, "fieldgrey"),
     lambda: vehicle_low("mediumtank", (2.9, 1.6, 6.0), "fieldgrey", (2.0, 0.9, 2.4))),
    ("heavytank", lambda: tank("heavytank", 7.4, 3.6, HEAVY_TURRET_AT[1], (2.4, 1.0, 2.6), 3.0,
                               "fieldgrey", HEAVY_TURRET_AT),
     lambda: vehicle_low("heavytank", (3.6, 1.6, 7.4), "fieldgrey", (2.6, 1.0, 2.8), turret_limb=True)),
    ("fighter", lambda: aircraft("fighter", 9.0, 10.0, 1, "fieldgrey"),
     lambda: aircraft_low("fighter", 9.0, 10.0, "fieldgrey")),
    ("fighterbomber", lambda: aircraft("fighterbomber", 10.0, 12.0, 1, "olive", gear=True),
     lambda: aircraft_low("fighterbomber", 10.0, 12.0, "olive")),
    ("tacbomber", lambda: aircraft("tacbomber", 15.0, 18.0, 2, "olive", bomber=True),
     lambda: aircraft_low("tacbomber", 15.0, 18.0, "olive")),
    ("stratbomber", lambda: aircraft("stratbomber", 22.0, 30.0, 4, "fieldgrey", bomber=True),
     lambda: aircraft_low("stratbomber", 22.0, 30.0, "fieldgrey")),
    ("carrierfighter", lambda: aircraft("carrierfighter", 9.0, 11.0, 1, "navygrey", gear=True),
     lambda: aircraft_low("carrierfighter", 9.0, 11.0, "navygrey")),
    ("carrierbomber", lambda: aircraft("carrierbomber", 11.0, 14.0, 1, "navygrey", bomber=True),
     lambda: aircraft_low("carrierbomber", 11.0, 14.0, "navygrey")),
    ("destroyer", lambda: ship("destroyer", 110.0, 11.0, [0.36, -0.38], 2),
     lambda: ship_low("destroyer", 110.0, 11.0)),
    ("cruiser", lambda: ship("cruiser", 170.0, 17.0, [0.36, 0.26, -0.34], 2),
     lambda: ship_low("cruiser", 170.0, 17.0)),
    ("battleship", lambda: ship("battleship", 240.0, 34.0, [0.34, 0.24, -0.3, -0.4], 1),
     lambda: ship_low("battleship", 240.0, 34.0, 0.2)),
    ("carrier", carrier, lambda: ship_low("carrier", 240.0, 30.0, 0.12)),
    ("submarine", submarine, lambda: vehicle_low("submarine", (6.0, 5.0, 74.0), "navygrey", (2.6, 3.4, 8.0))),
    ("transport", transport, lambda: ship_low("transport", 130.0, 18.0, 0.2)),
]

BUILDINGS = ["town", "factory", "barracks", "research", "harbour", "fortress", "airfield",
             "refinery", "capital", "coastalgun"]

# Scenery kind (the Models rows' typ) and the file that draws it.
SCENERY = [("tree-forrest", "tree-forrest.x", conifer), ("tree-jungle", "tree-jungle.x", willow),
           ("animal-dromedar", "animal-dromedar.x", goat), ("house", "house.x", scenery_house),
           ("bridge", "bridge.x", bridge), ("coastalgun", "coastalgun.x", coastal_scenery_gun)]

WEAPONS = [("heavyturret", heavy_turret)]


def all_models():
    """(path below files/, model) of every model, in a fixed order."""
    out = []
    for stem, detailed, low in UNITS:
        out.append((f"Valtoria/objects/units/{stem}/{stem}.x", detailed()))
        out.append((f"Valtoria/objects/units/{stem}/{stem}-low.x", low()))
    for stem, make in WEAPONS:
        out.append((f"Valtoria/objects/units/{stem}/{stem}.x", make()))
    for stem in BUILDINGS:
        out.append((f"Valtoria/objects/buildings/{stem}.x", building(stem)))
        out.append((f"Valtoria/objects/buildings/{stem}-low.x", building_low(stem)))
    for _, name, make in SCENERY:
        out.append((f"Valtoria/objects/scenery/{name}", make()))
    for name, make in BATTLE.items():
        out.append((f"Valtoria/objects/battle/{name}", make()))
    for name in SKIES:
        out.append((f"media/skybox/{name}.x", sky_dome(name)))
    return out


def main():
    start = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "data")
    files = os.path.join(start, "files")
    for rel, model in all_models():
        write_text(os.path.join(files, rel), x_text(model))
    for seed, (name, colours) in enumerate(SKIES.items()):
        folder = os.path.dirname(os.path.join(files, "media", "skybox", name))
        write_png(os.path.join(folder, "sky.png"), 256, 128, sky_texture(colours, seed + 1))


if __name__ == "__main__":
    main()
