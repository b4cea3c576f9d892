"""The compact description of the Valtoria scenario.

Everything the generator writes and the media tool draws comes from here:
nations, provinces with their seed positions on the 256 x 256 map picture,
cities, unit types, buildings, units and the calendar. Positions are pixels of
the height map: x to the east, z to the south (row 0 is the northern edge).
Province neighbours are not listed: they follow from the map itself (two
provinces are neighbours when their regions share a border), so the links,
the height map and the textures always agree.
"""

MAP_PIXELS = 256  # width and depth of the height map

# Majors sit in the rows whose relations the state file can set (0, 1, 3, 5);
# their file keys are fixed by the readers.
MAJOR_KEYS = {0: "Germany", 1: "Axis-Minor", 2: "Japan", 3: "USA",
              4: "GreatBritain", 5: "SovjetUnion"}
AGGRESSIVENESS_KEYS = {0: "GermanyAggressiveness", 1: "Axis-MinorAggressiveness",
                       2: "JapanAggressiveness", 3: "USAAggressiveness",
                       4: "UKAggressiveness", 5: "USSRAggressiveness"}

# nation: (English name, German name, side member 1 Axis / 2 Allies / 0 none,
#          leaning status, tendency, playerAxis, playerAllies, aggressiveness)
NATIONS = {
    0: ("Ostmark Empire", "Reich Ostmark", 1, -100, -100, 0, 3, 95),
    1: ("Kingdom of Ardenza", "Königreich Ardenza", 1, -100, -100, 1, 3, 70),
    3: ("Republic of Westria", "Republik Westrien", 2, 100, 100, 0, 3, 65),
    5: ("Borovian Union", "Borowische Union", 2, 100, 100, 0, 5, 85),
    10: ("Confederation of Helvara", "Eidgenossenschaft Helvara", 0, 0, 100, 0, 3, 0),
    11: ("Kingdom of Danmora", "Königreich Danmora", 0, -30, -100, 0, 3, 0),
    12: ("Serbonia", "Serbonien", 0, 35, 100, 1, 5, 0),
    13: ("Corvelia", "Corvelien", 0, 15, 100, 1, 3, 0),
}
MAJORS = [0, 1, 3, 5]

# Relations between the majors at the start: 1 allied, 2 at war.
WAR_PAIRS = [(0, 3), (0, 5), (1, 3), (1, 5)]
ALLIED_PAIRS = [(0, 1), (3, 5)]

# Terrain rows (row 0 is open sea): English, German, entrenchment, movement
# times (Air, Foot, Horse, Mech, Mot, Ship, Sub; negative = slower), price
# weight, combat modifiers in percent by class group (attack, defence).
# A movement time is subtracted from the step of one province, so 0 is open
# ground and -1 doubles the step.
# The game reads the land rows by number: the first-person battle takes its
# ground texture and relief by row (1 open, 2 forest, 3 mountains, 4 desert,
# 5 jungle, 6 snow, 7 urban), the map scatters trees on 2, dromedaries on 4,
# jungle on 5 and houses on 7, and motor vehicles keep their full speed in a
# battle only on 7. Every row keeps the meaning the game gives its number.
# Rows that no province of Valtoria has weigh little in the unit prices.
TERRAINS = [
    ("Sea", "Meer", 0, (0, 0, 0, 0, 0, 0, 0), 1.0, {}),
    ("Plains", "Ebene", 2, (0, 0, 0, 0, 0, -0.25, -0.25), 1.0,
     {"Mech": (10, 0), "Mot": (10, 0), "Horse": (10, 0)}),
    ("Forest", "Wald", 3, (0, -0.25, -0.5, -0.75, -0.5, -0.25, -0.25), 1.1,
     {"Mech": (-20, 0), "Mot": (-10, 0), "Foot": (0, 15), "LightFoot": (10, 20), "AirGround": (-25, 0)}),
    ("Mountains", "Gebirge", 6, (-0.25, -1, -1, -1.5, -1, -0.25, -0.25), 1.3,
     {"Mech": (-40, 10), "Mot": (-30, 10), "Horse": (-30, 0), "Foot": (0, 40), "LightFoot": (10, 40), "AirGround": (-30, 0)}),
    ("Desert", "Wüste", 1, (0, -0.25, -0.25, 0, 0, -0.25, -0.25), 0.2,
     {"Mech": (10, -10), "Mot": (10, 0), "Foot": (-10, -10), "LightFoot": (0, -10), "AirGround": (15, 0)}),
    ("Jungle", "Dschungel", 3, (0, -0.75, -1, -1.5, -1, -0.25, -0.25), 0.2,
     {"Mech": (-40, -10), "Mot": (-30, -10), "Horse": (-20, 0), "Foot": (0, 20), "LightFoot": (15, 30), "AirGround": (-40, 0)}),
    ("Arctic", "Arktis", 2, (-0.25, -0.75, -0.75, -1, -1, -0.5, -0.25), 0.2,
     {"Air": (-10, -10), "AirGround": (-20, 0), "Mech": (-20, 0), "Mot": (-20, 0), "Horse": (-20, 0), "Foot": (-10, 0)}),
    ("Urban", "Stadtgebiet", 5, (0, -0.25, -0.25, -0.5, -0.25, -0.25, -0.25), 0.2,
     {"Mech": (-30, 10), "Mot": (-20, 0), "Horse": (-20, 0), "Foot": (0, 30), "LightFoot": (10, 30), "Artillery": (-10, 10), "AirGround": (-20, 0)}),
]
TERRAIN_ROW = {t[0]: i for i, t in enumerate(TERRAINS)}
COMBAT_GROUPS = ["Air", "AirGround", "Artillery", "Foot", "Horse", "LightFoot",
                 "Mech", "Mot", "Sea", "Sub"]

# Scenery items of a land terrain (name, weight): the first-person battle
# scatters the Models kinds "house", "tree-forrest" and "tree-jungle" over its
# field, each cell with a chance of 1 in 101 when a draw of 0..10000 is not
# above the weight.
TERRAIN_ITEMS = {
    1: [("tree-forrest", 1500), ("house", 2500)],
    2: [("tree-forrest", 9000), ("house", 500)],
    3: [("tree-forrest", 2000)],
    4: [("house", 400)],
    5: [("tree-jungle", 8000), ("house", 200)],
    6: [("tree-forrest", 800), ("house", 300)],
    7: [("house", 9000), ("tree-forrest", 500)],
}

# Weather rows 0-4: English, German, entrenchment, movement times, price weight,
# combat modifiers, strategic attack modifier, sky of the first-person battle.
# The game reads them by number: the first-person battle lays the snowing,
# snow or mud ground over any terrain for 2, 3 and 4 and sets its falling
# particles and fog by the row (white fog for 2 and 3), and units of the
# Borovian Union fight better in weather 3.
WEATHERS = [
    ("Clear", "Klar", 0, (0, 0, 0, 0, 0, 0, 0), 1.0, {}, 0, "media\\skybox\\clear\\sky.x"),
    ("Rain", "Regen", 1, (-0.25, -0.25, -0.25, -0.5, -0.5, -0.25, 0), 1.05,
     {"Air": (-20, -10), "AirGround": (-30, 0), "Mech": (-10, 0)}, -25, "media\\skybox\\rain\\sky.x"),
    ("Snowing", "Schneefall", 2, (-0.5, -0.5, -0.5, -0.75, -0.75, -0.25, 0), 1.1,
     {"Air": (-40, -30), "AirGround": (-50, 0), "Mech": (-20, 0), "Mot": (-20, 0), "Foot": (-10, 10)}, -50,
     "media\\skybox\\snowing\\sky.x"),
    ("Snow", "Schnee", 3, (-0.5, -0.5, -0.5, -0.75, -0.75, -0.25, 0), 1.15,
     {"Air": (-30, -20), "AirGround": (-40, 0), "Mech": (-20, 0), "Mot": (-20, 0), "Foot": (-10, 10)}, -40, "media\\skybox\\snow\\sky.x"),
    ("Mud", "Schlamm", 2, (-0.25, -0.5, -0.5, -1, -1, 0, 0), 1.1,
     {"AirGround": (-20, 0), "Mech": (-30, 0), "Mot": (-30, 0), "Horse": (-10, 0)}, -20, "media\\skybox\\rain\\sky.x"),
]
WEATHER_ROW = {w[0]: i for i, w in enumerate(WEATHERS)}

# Climate periods: English, German, first month, last month, texture stem.
# Rows 0-3 are spring, summer, autumn and winter (the season whose weather the
# provinces take); row 4 is the thaw, which keeps the weather as it is.
CLIMATES = [
    ("Spring", "Frühling", 4, 5, "spring"),
    ("Summer", "Sommer", 6, 8, "summer"),
    ("Autumn", "Herbst", 9, 10, "autumn"),
    ("Winter", "Winter", 11, 2, "winter"),
    ("Thaw", "Tauwetter", 3, 3, "summer"),
]

# Building kinds (row = kind): English, German, model stem, research class,
# level, month, cost, maintenance, maxUnits, maxPrice, prodType, oil,
# defences (soft, hard, air, air night, naval, sub), durability, price factor.
# Kind 4 is the harbour (makes a coast link a port), kind 8 the capital (its
# city belongs to its province's nation and is a main city, which the victory
# check counts). A building with a soft defence adds its durability to the
# divisor of every hit on its holder in a land battle, and a hit below that
# bonus does no damage at all: only the fortifications and the capitals have
# one, and it stays below the hits of one shot of a full infantry stack, so a
# defended city can be taken.
# Research that reaches a building type puts it in place of every building
# of production type 1 of the nation (the capitals and research centres
# here): a type reached during a game must be one a capital and a research
# centre may become. The sample has none, so every kind's research date lies
# before the first turn, whatever a nation's research modification.
BUILDINGS = [
    ("Town", "Stadt", "town", "Industry", 1930, 1, 0, 0.0, 0, 0, 0, 0, (0, 1, 1, 0, 0, 0), 20, 1.0),
    ("Factory", "Fabrik", "factory", "Industry", 1930, 1, 400, 2.0, 3, 600, 3, 0, (0, 2, 2, 1, 0, 0), 40, 1.0),
    ("Barracks", "Kaserne", "barracks", "Industry", 1930, 1, 250, 1.0, 4, 400, 2, 0, (0, 2, 1, 0, 0, 0), 30, 1.1),
    ("Research Centre", "Forschungszentrum", "research", "Industry", 1930, 1, 500, 3.0, 2, 500, 1, 0, (0, 1, 2, 1, 0, 0), 30, 0.9),
    ("Harbour", "Hafen", "harbour", "Naval", 1930, 1, 450, 2.5, 2, 900, 5, 5, (0, 2, 3, 1, 6, 4), 50, 1.0),
    ("Fortress", "Festung", "fortress", "Fortification", 1930, 1, 600, 3.0, 0, 0, 0, 0, (12, 10, 4, 2, 8, 0), 2, 1.0),
    ("Airfield", "Flugplatz", "airfield", "Aircraft", 1930, 1, 350, 1.5, 3, 700, 4, 0, (0, 1, 6, 3, 0, 0), 30, 1.0),
    ("Oil Refinery", "Ölraffinerie", "refinery", "Industry", 1930, 1, 500, 2.0, 0, 0, 0, 40, (0, 1, 1, 0, 0, 0), 30, 1.0),
    ("Capital", "Hauptstadt", "capital", "Industry", 1930, 1, 0, 0.0, 4, 800, 1, 10, (6, 4, 4, 2, 2, 0), 1, 1.0),
    ("Coastal Battery", "Küstenbatterie", "coastalgun", "Fortification", 1930, 1, 550, 2.5, 0, 0, 0, 0, (6, 8, 3, 1, 14, 6), 1, 1.0),
]
BUILDING_ROW = {b[0]: i for i, b in enumerate(BUILDINGS)}
HARBOUR_KIND = 4
CAPITAL_KIND = 8

# Research classes of every major (English, German), in class order 0-7.
RESEARCH_CLASSES = [
    ("Infantry", "Infanterie"), ("Armour", "Panzer"), ("Artillery", "Artillerie"),
    ("Aircraft", "Flugzeuge"), ("Naval", "Marine"), ("Submarines", "U-Boote"),
    ("Industry", "Industrie"), ("Fortification", "Befestigung"),
]

# Unit types. Each row: English, German, category, combatType, movementTyp,
# targetTyp, research class, level, month, cost PP, build weeks, maintenance,
# movement points, strike range, ZOC, transport capacity, transport weight,
# fuel, (soft A, soft D, hard A, hard D, air A, air D, air night A, air night D,
#  naval A, naval D, sub A, sub D), strategic attack, dodge, durability, speed,
# carrier-based, start experience, nation (-1 every nation).
# The strike range is how far a stack may go to join an offensive or an
# attack against an enemy province (the movement points serve the movement
# phase): a step over open ground costs 1, forest, mountains, rain and mud
# more, so land stacks one or two provinces behind the front can join an
# offensive, motorised ones and tanks from further in good weather.
# A shot of a stack rolls once per unit for every 20 of its attack value, each
# roll a hit with a chance of up to 20 in 26; a unit is lost for every
# durability's worth of hits. The land attack values are high enough that a
# battle of full stacks costs both sides units.
UNIT_TYPES = [
    ("Infantry Division", "Infanteriedivision", "Infantry", "Infantry", "Foot", "Soft", "Infantry", 1936, 1, 60, 12, 2.25, 1, 2, 1, 0, 1, 0, (30, 8, 8, 4, 1, 3, 0, 1, 0, 2, 0, 0), 0, 10, 10, 10, "no", 1, -1),
    ("Mountain Division", "Gebirgsdivision", "Infantry", "Mountain-Troops", "Foot", "Soft", "Infantry", 1937, 6, 75, 14, 2.62, 1, 2, 1, 0, 1, 0, (34, 9, 8, 4, 1, 3, 0, 1, 0, 2, 0, 0), 0, 15, 10, 10, "no", 2, -1),
    ("Motorised Infantry", "Motorisierte Infanterie", "Infantry", "Infantry", "Mot", "Soft", "Infantry", 1938, 3, 95, 14, 3.75, 2, 3, 2, 0, 2, 2, (32, 8, 10, 5, 1, 3, 0, 1, 0, 2, 0, 0), 0, 10, 11, 14, "no", 1, -1),
    ("Mechanised Infantry", "Panzergrenadiere", "Infantry", "APC", "Mech", "Hard", "Armour", 1939, 6, 130, 16, 5.25, 2, 3, 2, 0, 3, 3, (34, 9, 18, 7, 2, 4, 0, 1, 0, 2, 0, 0), 0, 15, 14, 16, "no", 1, -1),
    ("Cavalry Brigade", "Kavalleriebrigade", "Cavalry", "Cavalry", "Horse", "Soft", "Infantry", 1930, 1, 50, 10, 1.88, 2, 3, 2, 0, 2, 0, (26, 5, 4, 2, 0, 2, 0, 1, 0, 1, 0, 0), 0, 20, 8, 18, "no", 2, -1),
    ("Field Artillery", "Feldartillerie", "Artillery", "Fieldgun", "Mot", "Soft", "Artillery", 1936, 1, 80, 12, 3.0, 1, 2, 1, 0, 2, 1, (40, 4, 24, 3, 2, 2, 0, 0, 3, 1, 0, 0), 1, 5, 8, 8, "no", 1, -1),
    ("Light Tank", "Leichter Panzer", "Tank", "light Tank", "Mech", "Hard", "Armour", 1936, 1, 120, 14, 4.5, 2, 3, 2, 0, 3, 3, (36, 5, 30, 6, 1, 3, 0, 1, 0, 2, 0, 0), 0, 20, 12, 20, "no", 1, -1),
    ("Medium Tank", "Mittlerer Panzer", "Tank", "medium Tank", "Mech", "Hard", "Armour", 1939, 3, 180, 16, 6.0, 2, 3, 2, 0, 3, 4, (50, 7, 44, 10, 1, 4, 0, 1, 0, 3, 0, 0), 0, 15, 16, 18, "no", 1, -1),
    ("Heavy Tank", "Schwerer Panzer", "Tank", "heavy Tank", "Mech", "Hard", "Armour", 1941, 9, 260, 20, 8.25, 1, 2, 1, 0, 4, 6, (60, 9, 64, 15, 1, 5, 0, 1, 0, 4, 0, 0), 0, 5, 24, 12, "no", 1, -1),
    ("Fighter", "Jagdflugzeug", "Fighter", "Fighter", "Air", "Air", "Aircraft", 1936, 1, 150, 12, 4.5, 4, 4, 3, 0, 1, 2, (6, 2, 3, 2, 10, 9, 2, 3, 1, 3, 0, 0), 1, 35, 8, 40, "no", 1, -1),
    ("Fighter-Bomber", "Jagdbomber", "Fighter-Bomber", "Fighter-Bomber", "Air", "Air", "Aircraft", 1939, 9, 170, 14, 5.25, 4, 4, 2, 0, 1, 3, (30, 2, 26, 2, 7, 7, 1, 2, 4, 3, 1, 0), 2, 30, 9, 36, "no", 1, -1),
    ("Tactical Bomber", "Taktischer Bomber", "Bomber", "Light Bomber", "Air", "Air", "Aircraft", 1936, 6, 200, 16, 6.0, 5, 5, 2, 0, 1, 4, (40, 2, 30, 2, 1, 5, 0, 2, 6, 3, 2, 0), 5, 15, 11, 28, "no", 1, -1),
    ("Strategic Bomber", "Strategischer Bomber", "Bomber", "heavy Bomber", "Air", "Air", "Aircraft", 1941, 3, 320, 20, 9.0, 6, 6, 1, 0, 1, 6, (24, 3, 20, 3, 2, 7, 1, 4, 3, 4, 0, 0), 12, 10, 16, 24, "no", 1, -1),
    ("Carrier Fighter", "Trägerjäger", "Fighter", "Carrier-Fighter", "Air", "Air", "Aircraft", 1938, 1, 165, 14, 5.25, 3, 3, 2, 0, 1, 2, (6, 2, 3, 2, 9, 8, 1, 2, 3, 3, 1, 0), 0, 30, 8, 38, "yes", 1, -1),
    ("Carrier Bomber", "Trägerbomber", "Bomber", "Carrier-Bomber", "Air", "Air", "Aircraft", 1938, 6, 185, 14, 5.25, 3, 3, 2, 0, 1, 3, (24, 2, 18, 2, 1, 4, 0, 1, 9, 3, 3, 0), 2, 20, 9, 30, "yes", 1, -1),
    ("Destroyer", "Zerstörer", "DD", "DD", "Ship", "Ship", "Naval", 1934, 1, 200, 24, 4.5, 5, 2, 3, 0, 20, 3, (4, 2, 1, 2, 4, 5, 1, 2, 6, 6, 9, 8), 0, 25, 20, 30, "no", 1, -1),
    ("Light Cruiser", "Leichter Kreuzer", "CA", "CA", "Ship", "Ship", "Naval", 1935, 1, 320, 32, 6.75, 5, 3, 3, 0, 30, 5, (12, 3, 4, 3, 5, 6, 1, 2, 10, 9, 4, 5), 0, 15, 32, 26, "no", 1, -1),
    ("Battleship", "Schlachtschiff", "BB", "BB", "Ship", "Ship", "Naval", 1936, 6, 650, 52, 13.5, 4, 4, 3, 0, 60, 9, (40, 6, 16, 6, 4, 8, 1, 3, 18, 16, 1, 4), 0, 5, 70, 20, "no", 1, -1),
    ("Aircraft Carrier", "Flugzeugträger", "CV", "CV", "Ship", "Ship", "Naval", 1937, 9, 600, 48, 12.0, 5, 5, 3, 4, 60, 8, (1, 3, 0, 3, 5, 7, 1, 3, 2, 6, 1, 3), 0, 10, 55, 24, "no", 1, -1),
    ("Submarine", "U-Boot", "Sub", "Sub", "Sub", "Sub", "Submarines", 1936, 1, 180, 24, 3.75, 5, 3, 2, 0, 20, 2, (0, 1, 0, 1, 0, 2, 0, 1, 9, 4, 3, 5), 0, 45, 14, 18, "no", 1, -1),
    ("Troop Transport", "Truppentransporter", "Transport", "Transport", "Ship", "Ship", "Naval", 1930, 1, 120, 16, 2.25, 4, 0, 1, 6, 40, 2, (0, 1, 0, 1, 0, 2, 0, 1, 0, 2, 0, 1), 0, 5, 18, 16, "no", 1, -1),
    # Later designs, reached by research while the war goes on: every class
    # with units has items from 1940 to 1944, so no nation's research runs out
    # in the first years. Each is a little stronger and dearer than the design
    # it follows, and wears that design's model and picture (UNIT_MODEL_OF).
    ("Assault Infantry", "Sturminfanterie", "Infantry", "Infantry", "Foot", "Soft", "Infantry", 1940, 9, 70, 12, 2.62, 1, 2, 1, 0, 1, 0, (34, 9, 10, 5, 1, 3, 0, 1, 0, 2, 0, 0), 0, 12, 11, 10, "no", 1, -1),
    ("Guards Infantry", "Gardeinfanterie", "Infantry", "Infantry", "Foot", "Soft", "Infantry", 1942, 6, 80, 12, 3.0, 1, 2, 1, 0, 1, 0, (38, 10, 12, 6, 1, 3, 0, 1, 0, 2, 0, 0), 0, 12, 12, 10, "no", 1, -1),
    ("Grenadier Division", "Grenadierdivision", "Infantry", "Infantry", "Foot", "Soft", "Infantry", 1944, 1, 90, 13, 3.38, 1, 2, 1, 0, 1, 0, (42, 11, 16, 7, 1, 4, 0, 1, 0, 2, 0, 0), 0, 12, 13, 10, "no", 1, -1),
    ("Medium Tank II", "Mittlerer Panzer II", "Tank", "medium Tank", "Mech", "Hard", "Armour", 1940, 9, 200, 16, 6.75, 2, 3, 2, 0, 3, 4, (54, 8, 50, 12, 1, 4, 0, 1, 0, 3, 0, 0), 0, 15, 18, 18, "no", 1, -1),
    ("Heavy Tank II", "Schwerer Panzer II", "Tank", "heavy Tank", "Mech", "Hard", "Armour", 1943, 9, 290, 20, 9.0, 1, 2, 1, 0, 4, 6, (66, 10, 72, 17, 1, 5, 0, 1, 0, 4, 0, 0), 0, 5, 26, 12, "no", 1, -1),
    ("Heavy Artillery", "Schwere Artillerie", "Artillery", "Fieldgun", "Mot", "Soft", "Artillery", 1940, 6, 95, 14, 3.38, 1, 2, 1, 0, 2, 1, (46, 4, 28, 3, 2, 2, 0, 0, 3, 1, 0, 0), 1, 5, 9, 8, "no", 1, -1),
    ("Rocket Artillery", "Raketenartillerie", "Artillery", "Fieldgun", "Mot", "Soft", "Artillery", 1942, 3, 110, 14, 3.75, 1, 2, 1, 0, 2, 1, (54, 4, 30, 3, 2, 2, 0, 0, 3, 1, 0, 0), 2, 5, 9, 10, "no", 1, -1),
    ("Self-propelled Artillery", "Selbstfahrlafette", "Artillery", "Fieldgun", "Mot", "Soft", "Artillery", 1943, 9, 130, 16, 4.5, 2, 3, 2, 0, 3, 3, (58, 6, 36, 6, 2, 3, 0, 0, 3, 2, 0, 0), 2, 10, 12, 14, "no", 1, -1),
    ("Fighter II", "Jagdflugzeug II", "Fighter", "Fighter", "Air", "Air", "Aircraft", 1940, 6, 165, 12, 4.88, 4, 4, 3, 0, 1, 2, (7, 2, 4, 2, 12, 10, 2, 3, 1, 3, 0, 0), 1, 36, 9, 44, "no", 1, -1),
    ("Fighter III", "Jagdflugzeug III", "Fighter", "Fighter", "Air", "Air", "Aircraft", 1942, 9, 180, 13, 5.25, 4, 4, 3, 0, 1, 2, (8, 2, 4, 2, 14, 12, 3, 4, 1, 3, 0, 0), 1, 38, 10, 48, "no", 1, -1),
    ("Tactical Bomber II", "Taktischer Bomber II", "Bomber", "Light Bomber", "Air", "Air", "Aircraft", 1943, 6, 220, 16, 6.38, 5, 5, 2, 0, 1, 4, (46, 2, 34, 2, 1, 6, 0, 2, 7, 3, 2, 0), 6, 16, 12, 30, "no", 1, -1),
    ("Destroyer II", "Zerstörer II", "DD", "DD", "Ship", "Ship", "Naval", 1940, 9, 215, 24, 4.88, 5, 2, 3, 0, 20, 3, (5, 2, 1, 2, 5, 6, 1, 2, 7, 7, 10, 9), 0, 26, 21, 31, "no", 1, -1),
    ("Light Cruiser II", "Leichter Kreuzer II", "CA", "CA", "Ship", "Ship", "Naval", 1942, 3, 340, 32, 7.12, 5, 3, 3, 0, 30, 5, (14, 3, 5, 3, 6, 7, 1, 2, 11, 10, 4, 5), 0, 15, 34, 27, "no", 1, -1),
    ("Fast Battleship", "Schnelles Schlachtschiff", "BB", "BB", "Ship", "Ship", "Naval", 1943, 9, 700, 52, 14.25, 4, 4, 3, 0, 60, 9, (42, 6, 17, 6, 5, 9, 1, 3, 20, 17, 1, 4), 0, 6, 74, 24, "no", 1, -1),
    ("Submarine II", "U-Boot II", "Sub", "Sub", "Sub", "Sub", "Submarines", 1940, 9, 190, 24, 4.0, 5, 3, 2, 0, 20, 2, (0, 1, 0, 1, 0, 2, 0, 1, 10, 4, 3, 6), 0, 46, 15, 19, "no", 1, -1),
    ("Ocean Submarine", "Hochsee-U-Boot", "Sub", "Sub", "Sub", "Sub", "Submarines", 1942, 6, 205, 24, 4.25, 6, 4, 2, 0, 20, 2, (0, 1, 0, 1, 0, 2, 0, 1, 11, 5, 4, 6), 0, 48, 16, 19, "no", 1, -1),
    ("Submarine III", "U-Boot III", "Sub", "Sub", "Sub", "Sub", "Submarines", 1944, 1, 220, 26, 4.5, 6, 4, 2, 0, 20, 2, (0, 1, 0, 1, 0, 2, 0, 1, 12, 5, 4, 7), 0, 50, 17, 20, "no", 1, -1),
]

# Models of units and buildings: one per unit type of the first 21 rows and
# per building kind, in that order; the stem names the model folder, file and
# picture. The later unit types share these models (UNIT_MODEL_OF below).
UNIT_MODEL_STEMS = ["infantry", "mountain", "motinf", "mechinf", "cavalry", "artillery",
                    "lighttank", "mediumtank", "heavytank", "fighter", "fighterbomber",
                    "tacbomber", "stratbomber", "carrierfighter", "carrierbomber",
                    "destroyer", "cruiser", "battleship", "carrier", "submarine", "transport"]

# The later designs wear the model (and so the picture) of the design they
# follow: unit type rows past UNIT_MODEL_STEMS take the stem named here.
UNIT_MODEL_OF = {
    "Assault Infantry": "infantry", "Guards Infantry": "infantry", "Grenadier Division": "infantry",
    "Medium Tank II": "mediumtank", "Heavy Tank II": "heavytank",
    "Heavy Artillery": "artillery", "Rocket Artillery": "artillery", "Self-propelled Artillery": "artillery",
    "Fighter II": "fighter", "Fighter III": "fighter", "Tactical Bomber II": "tacbomber",
    "Destroyer II": "destroyer", "Light Cruiser II": "cruiser", "Fast Battleship": "battleship",
    "Submarine II": "submarine", "Ocean Submarine": "submarine", "Submarine III": "submarine",
}


def unit_model_index(row):
    """The UNIT_MODEL_STEMS index of a unit type row's model."""
    if row < len(UNIT_MODEL_STEMS):
        return row
    return UNIT_MODEL_STEMS.index(UNIT_MODEL_OF[UNIT_TYPES[row][0]])


# Models row 9 is the first-person battle's view of a field, anti-tank or
# anti-aircraft gun, which the battle takes by number. The unit model that
# would fall on it moves behind the buildings.
VIEW_GUN_MODEL_ROW = 9
VIEW_GUN_MODEL = ("viewgun.x", "viewgun")
# Models row 1 is the rifle a soldier sees in his hands: a foot unit type
# without a weapon model (modelWeapon -1) takes the row of that value's
# absolute value. The unit model that would fall on it moves behind the
# battle's models.
VIEW_RIFLE_MODEL_ROW = 1
VIEW_RIFLE_MODEL = ("viewrifle.x", "viewrifle")

# Blocking value ("obstacle") of the models that stand on a first-person
# battlefield: the path search never crosses a cell of a value of 1 or 2, and a
# vehicle that touches the object raises its cell to that value.
OBSTACLES = {"house": 2, "tree-forrest": 1, "tree-jungle": 1, "RespawnPoint": 1, "HQ": 2,
             "HQ-mast": 1, "HQ-tent": 2}

# Models that an exploding shell of the first-person battle knocks down whole
# ("destroyable"): the trees. Houses keep standing; the headquarters loses walls.
DESTROYABLE = {"tree-forrest", "tree-jungle"}

# Animation frames of the soldier models (Models rows of "infantry" and
# "mountain"): first and last frame of standing, walking, firing, being hit
# and dying, one timeline in each model's animation set.
SOLDIER_FRAMES = {"idle": (0, 20), "move": (21, 41), "fire": (42, 52), "hit": (53, 63), "kill": (64, 84)}
SOLDIER_STEMS = ["infantry", "mountain"]

# Models of the first-person battle, in rows after the weapon models: (typ,
# file below objects\battle\, scale in percent, headquarters part of (typ of
# the headquarters), offset from the headquarters object, limb that marks the
# part's cell, limbs a shell knocks out: (limb, the collision face number that
# a hit must strike)). The two respawn points and the headquarters are the
# battlefield's capture points; the headquarters' two parts stand beside it.
# The headquarters' faces are numbered over its limbs in the engine's limb
# order (roof 0-23, right wall 24-35, left 36-47, back 48-59, front 60-107,
# floor 108-119); each named face is its wall's first triangle facing out.
BATTLE_MODELS = [
    ("Bomb", "bomb.x", 100.0, None, (0.0, 0.0, 0.0), "", []),
    ("tankgun", "tankgun.x", 100.0, None, (0.0, 0.0, 0.0), "", []),
    ("RespawnPoint", "respawnpoint.x", 100.0, None, (0.0, 0.0, 0.0), "", []),
    ("HQ", "hq.x", 100.0, None, (0.0, 0.0, 0.0), "",
     [("wall_front", 62), ("wall_back", 48), ("wall_left", 40), ("wall_right", 30)]),
    ("HQ-mast", "hq-mast.x", 100.0, "HQ", (7.0, 0.0, 4.0), "mast", []),
    ("HQ-tent", "hq-tent.x", 100.0, "HQ", (-7.5, 0.0, -3.0), "tent", []),
]

# Scenery models (typ, file below objects\scenery\, scale in percent), placed
# by terrain row (forest, desert, jungle, urban) and by the map's bridges
# and coastal guns.
# A house's walls are limbs that a shot knocks out, as the headquarters'
# (limb, the collision face a hit must strike); the faces are numbered over
# its limbs in the engine's limb order (roof 0-17, right wall 18-29, left
# 30-41, back 42-53, front 54-77), each named face its wall's first triangle
# facing out.
SCENERY_BREAKS = {"house": [("wall_front", 56), ("wall_back", 42), ("wall_left", 34), ("wall_right", 24)]}
SCENERY_MODELS = [("tree-forrest", "tree-forrest.x", 100.0), ("tree-jungle", "tree-jungle.x", 100.0),
                  ("animal-dromedar", "animal-dromedar.x", 300.0), ("house", "house.x", 100.0),
                  ("bridge", "bridge.x", 100.0), ("coastalgun", "coastalgun.x", 100.0)]

# Weapon models grafted onto a unit model: (stem, unit type row that carries
# it, limb it links to, limb it replaces, limb the turret turns by). The limb
# is turned by the weapon's angles plus (180, 0, -90) and moved to
# (x, y, z) x 0.2 + (0, 0.82, 0): these values put it back upright on the
# heavy tank's turret ring at (0, 1.6, -0.4).
WEAPON_MODELS = [("heavyturret", 8, "body", "turret", "turret",
                  (180, 0, 90), (0.0, 3.9, -2.0))]

# Provinces: (English, German, terrain row, holder, nationality, x, z,
#             weather spring, summer, autumn, winter, AI weight)
# The uplands of Marchal and Eisenfeld (their land stands at 120 height steps
# or more on average) are mountains; the lower hill country of Savoyne,
# Lucera, Serbona and Corvel Island is plains, and the wet woods of Wendmark
# and Vostrava are forest. Their relief on the map stays as it was (RELIEF).
# Winter brings lying snow, falling snow over the high mountains, the northern
# coast and the northern seas; autumn brings mud to the east and the centre.
# Sea provinces are held by nobody (-1) and take their convoy route below.
PROVINCES = [
    # 0-10: the seas around the continent
    ("Western Ocean", "Westlicher Ozean", 0, -1, -1, 16, 64, "Rain", "Clear", "Rain", "Rain", 2),
    ("Bay of Corvel", "Bucht von Corvel", 0, -1, -1, 20, 165, "Rain", "Clear", "Rain", "Rain", 2),
    ("Corvel Sound", "Corvel-Sund", 0, -1, -1, 42, 118, "Rain", "Clear", "Rain", "Rain", 3),
    ("Northern Sea", "Nordmeer", 0, -1, -1, 92, 14, "Rain", "Clear", "Rain", "Rain", 3),
    ("Varan Gulf", "Waranischer Golf", 0, -1, -1, 200, 16, "Rain", "Clear", "Rain", "Snowing", 2),
    ("Hallen Bight", "Hallener Bucht", 0, -1, -1, 150, 30, "Rain", "Clear", "Rain", "Rain", 3),
    ("Southern Approaches", "Südliche Zufahrten", 0, -1, -1, 24, 236, "Rain", "Clear", "Rain", "Rain", 2),
    ("Aurelian Sea", "Aurelisches Meer", 0, -1, -1, 92, 240, "Clear", "Clear", "Rain", "Rain", 3),
    ("Sea of Kestra", "Meer von Kestra", 0, -1, -1, 168, 242, "Clear", "Clear", "Rain", "Rain", 3),
    ("Eastern Basin", "Östliches Becken", 0, -1, -1, 238, 240, "Clear", "Clear", "Rain", "Rain", 2),
    ("Skarn Strait", "Skarnstraße", 0, -1, -1, 40, 28, "Rain", "Clear", "Rain", "Snowing", 2),
    # 11-16: Westria
    ("Aubrel", "Aubrel", 1, 3, 3, 64, 70, "Rain", "Clear", "Rain", "Snow", 4),
    ("Calvane", "Calvane", 1, 3, 3, 74, 118, "Rain", "Clear", "Rain", "Snow", 8),
    ("Brisonne", "Brisonne", 2, 3, 3, 58, 170, "Rain", "Clear", "Rain", "Rain", 4),
    ("Marchal", "Marchal", 3, 3, 3, 104, 92, "Rain", "Clear", "Mud", "Snow", 5),
    ("Verlande", "Verlande", 2, 3, 3, 100, 140, "Rain", "Clear", "Mud", "Snow", 5),
    ("Savoyne", "Savoyen", 1, 3, 3, 66, 208, "Clear", "Clear", "Rain", "Rain", 3),
    # 17-21: Ostmark
    ("Hallenburg", "Hallenburg", 1, 0, 0, 134, 62, "Rain", "Clear", "Rain", "Snow", 5),
    ("Kaltstadt", "Kaltstadt", 1, 0, 0, 140, 100, "Rain", "Clear", "Mud", "Snow", 9),
    ("Eisenfeld", "Eisenfeld", 3, 0, 0, 132, 134, "Rain", "Clear", "Mud", "Snow", 6),
    ("Wendmark", "Wendmark", 2, 0, 0, 174, 80, "Mud", "Clear", "Mud", "Snow", 4),
    ("Rauhwald", "Rauhwald", 2, 0, 0, 170, 118, "Rain", "Clear", "Mud", "Snow", 4),
    # 22-25: Ardenza
    ("Ardena", "Ardena", 1, 1, 1, 148, 198, "Clear", "Clear", "Rain", "Rain", 7),
    ("Porto Sale", "Porto Sale", 1, 1, 1, 114, 208, "Clear", "Clear", "Rain", "Rain", 4),
    ("Monteverro", "Monteverro", 3, 1, 1, 180, 168, "Rain", "Clear", "Rain", "Snowing", 3),
    ("Lucera", "Lucera", 1, 1, 1, 150, 162, "Rain", "Clear", "Rain", "Rain", 4),
    # 26-31: Borovia
    ("Borograd", "Borograd", 1, 5, 5, 222, 106, "Mud", "Clear", "Mud", "Snow", 9),
    ("Zelinsk", "Selinsk", 2, 5, 5, 206, 52, "Rain", "Clear", "Mud", "Snow", 4),
    ("Vostrava", "Wostrawa", 2, 5, 5, 208, 142, "Mud", "Clear", "Mud", "Snow", 4),
    ("Kresny", "Kresny", 1, 5, 5, 230, 190, "Rain", "Clear", "Mud", "Snow", 5),
    ("Polvany", "Polwany", 2, 5, 5, 244, 62, "Mud", "Clear", "Mud", "Snow", 3),
    ("Tarsk", "Tarsk", 1, 5, 5, 246, 148, "Mud", "Clear", "Mud", "Snow", 4),
    # 32-35: the minor nations
    ("Helvara", "Helvara", 3, 10, 10, 112, 172, "Snow", "Clear", "Rain", "Snowing", 2),
    ("Skarnholm", "Skarnholm", 2, 11, 11, 94, 52, "Rain", "Clear", "Rain", "Snowing", 2),
    ("Serbona", "Serbona", 1, 12, 12, 192, 206, "Rain", "Clear", "Rain", "Snow", 3),
    ("Corvel Island", "Insel Corvel", 1, 13, 13, 14, 114, "Rain", "Clear", "Rain", "Rain", 2),
]

# Height steps (low, high) of the provinces whose land stands apart from the
# usual relief of their terrain row on the map's height map: hill country and
# low wet ground.
HILL_RELIEF = (96, 150)
WET_RELIEF = (68, 78)
RELIEF = {14: HILL_RELIEF, 16: HILL_RELIEF, 19: HILL_RELIEF, 25: HILL_RELIEF, 34: HILL_RELIEF,
          35: HILL_RELIEF, 20: WET_RELIEF, 28: WET_RELIEF}

# Sea provinces on a major's convoy route: (province, nation, convoy count).
CONVOYS = [(2, 3, 2), (0, 3, 2), (5, 0, 2), (7, 1, 1), (9, 5, 1)]

# Cities: (English, German, kind text, province, victory points, building).
# A province earns 50 PP a month for every victory point of its cities, so the
# points set the majors' incomes: Ostmark 750, Ardenza 650, Westria 700 and
# Borovia 700, 1,400 for each side. The Axis fights on two fronts and its
# smaller partner stands between both Allies; with the Allies a few hundred PP
# ahead (and Ardenza on 450) computer games went the Allies' way four times in
# five, with Borovia 50 PP below this the Axis won three in five, and with
# these figures each side wins about half of the decided ones.
CITIES = [
    ("Port Aubrel", "Port Aubrel", "port", 11, 2, "Harbour"),
    ("Calvane", "Calvane", "capital", 12, 4, "Capital"),
    ("Roucy", "Roucy", "town", 12, 1, "Research Centre"),
    ("Brisonne", "Brisonne", "port", 13, 2, "Harbour"),
    ("Marchal", "Marchal", "town", 14, 2, "Fortress"),
    ("Vernay", "Vernay", "city", 15, 2, "Capital"),
    ("Savoyne", "Savoyen", "city", 16, 1, "Capital"),
    ("Hallenburg", "Hallenburg", "port", 17, 3, "Harbour"),
    ("Kaltstadt", "Kaltstadt", "capital", 18, 6, "Capital"),
    ("Neustein", "Neustein", "town", 18, 1, "Research Centre"),
    ("Eisenfeld", "Eisenfeld", "city", 19, 3, "Capital"),
    ("Wendburg", "Wendburg", "city", 20, 1, "Capital"),
    ("Rauhwald", "Rauhwald", "city", 21, 1, "Capital"),
    ("Ardena", "Ardena", "capital", 22, 5, "Capital"),
    ("Porto Sale", "Porto Sale", "port", 23, 3, "Harbour"),
    ("Monteverro", "Monteverro", "city", 24, 2, "Capital"),
    ("Lucera", "Lucera", "city", 25, 3, "Capital"),
    ("Borograd", "Borograd", "capital", 26, 5, "Capital"),
    ("Novy Zavod", "Nowy Sawod", "town", 26, 1, "Research Centre"),
    ("Zelinsk", "Selinsk", "port", 27, 2, "Harbour"),
    ("Vostrava", "Wostrawa", "city", 28, 1, "Capital"),
    ("Kresny", "Kresny", "port", 29, 2, "Harbour"),
    ("Polvany", "Polwany", "town", 30, 1, "Oil Refinery"),
    ("Tarsk", "Tarsk", "city", 31, 2, "Capital"),
    ("Helvara", "Helvara", "capital", 32, 2, "Capital"),
    ("Skarnholm", "Skarnholm", "port", 33, 1, "Harbour"),
    ("Serbona", "Serbona", "capital", 34, 2, "Capital"),
    ("Corvel", "Corvel", "port", 35, 1, "Harbour"),
]

# Supply centres of the computer players: (nation, index, province, weight).
SUPPLY_CENTERS = [
    (0, 0, 12, 10), (0, 1, 26, 9), (0, 2, 14, 6), (0, 3, 28, 5),
    (1, 0, 16, 7), (1, 1, 13, 5), (1, 2, 34, 4),
    (3, 0, 18, 10), (3, 1, 22, 8), (3, 2, 17, 6),
    (5, 0, 18, 10), (5, 1, 20, 7), (5, 2, 24, 6),
]

# Units at the start: (nation, province, unit type English name, numbers,
# loadedIn carrier category or "-", weeks until available, experience).
# A carrier comes before the stacks that board it.
UNITS = [
    # Ostmark
    (0, 18, "Infantry Division", 4, "-", 0, 2), (0, 18, "Medium Tank", 5, "-", 0, 2),
    (0, 18, "Fighter", 3, "-", 0, 2),
    (0, 17, "Infantry Division", 2, "-", 0, 1), (0, 17, "Tactical Bomber", 2, "-", 0, 2),
    (0, 19, "Infantry Division", 5, "-", 0, 1), (0, 19, "Medium Tank", 4, "-", 0, 2), (0, 19, "Light Tank", 3, "-", 0, 2),
    (0, 19, "Field Artillery", 2, "-", 0, 1),
    (0, 20, "Infantry Division", 3, "-", 0, 1), (0, 20, "Cavalry Brigade", 2, "-", 0, 1),
    (0, 21, "Infantry Division", 3, "-", 0, 1), (0, 21, "Mechanised Infantry", 2, "-", 0, 2),
    (0, 21, "Fighter-Bomber", 2, "-", 0, 1),
    (0, 5, "Destroyer", 2, "-", 0, 1), (0, 5, "Submarine", 3, "-", 0, 2),
    (0, 5, "Light Cruiser", 1, "-", 0, 1),
    (0, 18, "Medium Tank", 2, "-", 6, 1),
    # Ardenza
    (1, 22, "Infantry Division", 5, "-", 0, 1), (1, 22, "Fighter", 2, "-", 0, 1),
    (1, 23, "Infantry Division", 2, "-", 0, 1), (1, 24, "Mountain Division", 3, "-", 0, 2),
    (1, 25, "Infantry Division", 2, "-", 0, 1), (1, 25, "Light Tank", 2, "-", 0, 1),
    (1, 25, "Motorised Infantry", 2, "-", 0, 1),
    (1, 7, "Battleship", 1, "-", 0, 1), (1, 7, "Destroyer", 2, "-", 0, 1),
    (1, 7, "Submarine", 1, "-", 0, 1),
    # Westria
    (3, 12, "Infantry Division", 4, "-", 0, 1), (3, 12, "Fighter", 3, "-", 0, 1),
    (3, 14, "Infantry Division", 2, "-", 0, 1), (3, 14, "Field Artillery", 2, "-", 0, 1),
    (3, 15, "Infantry Division", 2, "-", 0, 1), (3, 15, "Light Tank", 2, "-", 0, 1),
    (3, 11, "Infantry Division", 2, "-", 0, 1), (3, 11, "Tactical Bomber", 2, "-", 0, 1),
    (3, 13, "Infantry Division", 2, "-", 0, 1), (3, 16, "Mountain Division", 2, "-", 0, 1),
    (3, 16, "Motorised Infantry", 2, "-", 0, 1),
    (3, 2, "Troop Transport", 2, "-", 0, 1), (3, 2, "Infantry Division", 3, "Transport", 0, 1),
    (3, 2, "Destroyer", 2, "-", 0, 1),
    (3, 0, "Aircraft Carrier", 1, "-", 0, 1), (3, 0, "Carrier Fighter", 2, "CV", 0, 1),
    (3, 0, "Carrier Bomber", 2, "CV", 0, 1), (3, 0, "Battleship", 1, "-", 0, 1),
    (3, 12, "Infantry Division", 2, "-", 4, 1),
    # Borovia
    (5, 26, "Infantry Division", 4, "-", 0, 1), (5, 26, "Fighter", 2, "-", 0, 1),
    (5, 27, "Infantry Division", 3, "-", 0, 1), (5, 27, "Cavalry Brigade", 3, "-", 0, 1),
    (5, 28, "Infantry Division", 4, "-", 0, 1), (5, 28, "Light Tank", 3, "-", 0, 1),
    (5, 29, "Infantry Division", 2, "-", 0, 1), (5, 30, "Infantry Division", 2, "-", 0, 1),
    (5, 31, "Infantry Division", 2, "-", 0, 1), (5, 31, "Mechanised Infantry", 2, "-", 0, 1),
    (5, 31, "Tactical Bomber", 2, "-", 0, 1),
    (5, 9, "Destroyer", 2, "-", 0, 1), (5, 9, "Submarine", 2, "-", 0, 1),
    (5, 4, "Destroyer", 1, "-", 0, 1),
    # the minor nations
    (10, 32, "Mountain Division", 3, "-", 0, 2),
    (11, 33, "Infantry Division", 2, "-", 0, 1),
    (12, 34, "Infantry Division", 2, "-", 0, 1), (12, 34, "Cavalry Brigade", 1, "-", 0, 1),
    (13, 35, "Infantry Division", 1, "-", 0, 1),
]

# Stocks of the majors: (pp, oil). The game replaces the PP of a new game by
# the first income less maintenance; the oil stays.
STOCKS = {0: (300, 600), 1: (150, 350), 3: (250, 500), 5: (250, 550)}

# Research date of every major's classes (year, month) and modification.
RESEARCH_START = {0: (1939, 9, 0), 1: (1939, 6, 2), 3: (1939, 9, 0), 5: (1939, 3, 1)}

# Scenario row 0.
SCENARIO = {
    "name": "Valtoria 1939", "nameEngl": "Valtoria 1939",
    "datafile": "datas\\valtoria-state.xml", "datafileprov": "datas\\valtoria-map.xml",
    "folder": "maps\\valtoria\\", "map1file": "maps\\valtoria\\valtoria-map.txt",
    "map2file": "-", "turnDay": 1, "turnMonth": 9, "turnYear": 1939,
    "endTurnDay": 1, "endTurnMonth": 6, "endTurnYear": 1945,
    "productionOneTurn": "no", "mapScale": 1,
}
