"""Province regions of the Valtoria map and the geometry shared by the
generator, the media tool and the checks.

Every pixel of the map picture belongs to the province whose seed is nearest
(ties go to the lower province number), so a province's region always holds
its own seed and the coasts run along region borders. Two provinces are
neighbours when their regions touch along at least MIN_BORDER pixel edges.
"""

import world

MIN_BORDER = 4

# The map definition: one height-map pixel is one map cell of 15 world units.
CELL_SIZE = 1.0           # cell size x and z, in units of 15 world units
HEIGHT_SCALE = 0.08       # height per height-map step, in units of 15
SEA_LEVEL_STEP = 60       # height-map value at which the water stands
BASE_HEIGHT = 0.0
ORIGIN_X = 0.0
ORIGIN_Z = 0.0
PATCH_SIZE = 16
DETAIL_TILING = 32


def water_factor():
    """The water factor that puts the water surface at SEA_LEVEL_STEP.

    The map scene places the terrain at Y = B - L and the water at
    W = L + B - 5 with L = |H - B| x factor + B and H = height scale x 15 x
    cell size x 256; a height-map value h stands at Y + h x height scale x 15.
    """
    h_range = HEIGHT_SCALE * 15 * CELL_SIZE * 256
    d = abs(h_range - BASE_HEIGHT)
    local_water = SEA_LEVEL_STEP * HEIGHT_SCALE * 15
    # W - Y = 2 L - 5 with L = d f + B  ->  f = ((local + 5) / 2 - B) / d
    return ((local_water + 5) / 2 - BASE_HEIGHT) / d


def world_x(px):
    return px * 15 * CELL_SIZE + ORIGIN_X


def world_z(pz):
    # Picture row 0 is the far (northern) edge: the largest z.
    return (world.MAP_PIXELS - 1 - pz) * 15 * CELL_SIZE + ORIGIN_Z


# Map-XML positions are picture pixels; the map scene turns them into world
# positions with these divisors and offsets.
MAP_X_DIVISOR = 1.0 / CELL_SIZE
MAP_Z_DIVISOR = 1.0 / CELL_SIZE
MAP_X_OFFSET = ORIGIN_X
# On a regional map the game halves cells x 15 into the map sizes that the
# minimap and the camera work with, so the sample names twice its height-map
# pixels: the map sizes then span the whole terrain (the sea plane, cells x
# cell size x 15 wide, reaches past it to the east and north).
CELLS_X = 2 * world.MAP_PIXELS
CELLS_Z = 2 * world.MAP_PIXELS
# z = cells z x cell size z x 15 - pz / divisor x 15 - offset
MAP_Z_OFFSET = CELLS_Z * CELL_SIZE * 15 - (world.MAP_PIXELS - 1) * 15 * CELL_SIZE - ORIGIN_Z


def map_area():
    """The map area rectangle (x min, x max, z min, z max) of the terrain."""
    size = (world.MAP_PIXELS - 1) * 15 * CELL_SIZE
    return (ORIGIN_X, ORIGIN_X + size - 1, ORIGIN_Z, ORIGIN_Z + size - 1)


def label_grid(n=world.MAP_PIXELS, scale=1.0):
    """Province number of every pixel of an n x n picture (row-major lists).

    scale converts picture pixels to height-map pixels (a 512 picture over
    the 256 height map has scale 0.5).
    """
    seeds = [(p[5], p[6]) for p in world.PROVINCES]
    grid = []
    for row in range(n):
        z = (row + 0.5) * scale - 0.5
        line = []
        for col in range(n):
            x = (col + 0.5) * scale - 0.5
            best = 0
            best_d = None
            for i, (sx, sz) in enumerate(seeds):
                d = (sx - x) * (sx - x) + (sz - z) * (sz - z)
                if best_d is None or d < best_d:
                    best, best_d = i, d
            line.append(best)
        grid.append(line)
    return grid


def neighbours(grid=None):
    """Sorted list of (a, b) province pairs with a < b that share a border."""
    if grid is None:
        grid = label_grid()
    counts = {}
    n = len(grid)
    for row in range(n):
        for col in range(n):
            a = grid[row][col]
            for dr, dc in ((0, 1), (1, 0)):
                r2, c2 = row + dr, col + dc
                if r2 < n and c2 < n:
                    b = grid[r2][c2]
                    if a != b:
                        key = (min(a, b), max(a, b))
                        counts[key] = counts.get(key, 0) + 1
    return sorted(k for k, v in counts.items() if v >= MIN_BORDER)


def is_sea(province):
    return world.PROVINCES[province][2] == 0


def has_harbour(province):
    return any(c[3] == province and world.BUILDING_ROW[c[5]] == world.HARBOUR_KIND
               for c in world.CITIES)


def link_type(a, b):
    """Link type text of the state file and of the map file for a pair."""
    sa, sb = is_sea(a), is_sea(b)
    if sa and sb:
        return "sea", "sea"
    if not sa and not sb:
        return "land", "land"
    land = b if sa else a
    return "sea-land", ("sea-port" if has_harbour(land) else "sea-land")
