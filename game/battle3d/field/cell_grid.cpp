/*
 * Keeps the battlefield's cell grid and finds ways across it. RegisterCellObject enters objects
 * into BattleCellGrid, BuildBattleCellCosts turns the ground entries into PathCostGrid, and the
 * searches run over those costs and leave their paths in numbered slots that PathPointX and
 * PathPointZ read back. FindPath searches afresh for one goal, while the flood functions keep one
 * flood from a start cell and answer several goals from it. SetUpBattleGrid and ClearPathStore
 * must both have run before a search; BuildBattleCellCosts calls both. PlanPathTo and
 * ChooseTargetCapturePoint use this to send a combatant somewhere.
 */
#include "game/battle3d/field/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/field/world_objects.h"
#include "game/data/tables.h"
#include "platform/random.h"

namespace game::battle3d {

BattleCell BattleCellGrid[kGridX][kGridZ];
// 0 lets a search enter the cell, 1 or more closes it; the value does not change the cost of a
// step. A direct write must be followed by InvalidateFlood, or the flood functions go on answering
// from the old costs.
int32_t PathCostGrid[kGridX][kGridZ];

namespace {

// Holds its own copy of f, so a cell whose cost drops is pushed again rather than moved; the older
// entry is skipped later because its cell is closed by then.
struct OpenEntry {
  int32_t f, x, z;
};
struct PathPoint {
  int32_t x, z;
};

enum class Search { Weighted, Plain, Flood, FloodWeighted };

// The grid's whole state in one place; static, so a search allocates nothing.
struct GridState {
  bool enabled = false;
  bool storeReady = false;
  int32_t noCornerCut = 0;
  // In step costs, 10 to a straight step; 0 means no limit.
  int32_t costLimit = 0;
  PathNode nodes[kGridX][kGridZ];
  OpenEntry open[kOpenListSize + 1];
  int32_t openCount = 0;
  PathPoint paths[kPathSlots][kPathPoints];
  int32_t lengths[kPathSlots] = {};
  // The last flood: its start, variant and whether the grid changed since.
  bool floodValid = false;
  int32_t floodStartX = -1, floodStartZ = -1;
  Search floodKind = Search::Flood;
  int32_t floodRuns = 0;
  PathNode flood[kGridX][kGridZ];
};
GridState g_grid;

bool Inside(int32_t x, int32_t z) { return x >= 0 && x < kGridX && z >= 0 && z < kGridZ; }

void Push(int32_t f, int32_t x, int32_t z) {
  if (g_grid.openCount >= kOpenListSize) return;  // cannot happen: sized for 8 pushes a cell
  int32_t i = g_grid.openCount++;
  OpenEntry entry{f, x, z};
  while (i > 0) {
    const int32_t parent = (i - 1) / 2;
    if (g_grid.open[parent].f < entry.f) break;
    g_grid.open[i] = g_grid.open[parent];
    i = parent;
  }
  g_grid.open[i] = entry;
}

// The heap must not be empty. The last entry fills the gap at the root by sinking until no child
// is smaller.
OpenEntry Pop() {
  OpenEntry root = g_grid.open[0];
  const OpenEntry last = g_grid.open[--g_grid.openCount];
  int32_t i = 0;
  const int32_t n = g_grid.openCount;
  while (true) {
    int32_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && g_grid.open[child + 1].f < g_grid.open[child].f) ++child;
    if (!(g_grid.open[child].f < last.f)) break;
    g_grid.open[i] = g_grid.open[child];
    i = child;
  }
  if (n > 0) g_grid.open[i] = last;
  return root;
}

// Stores the path from the goal back along the parents: point 0 the goal,
// the length the index of the start point. Stops at the store's length.
int32_t StorePath(PathNode (&nodes)[kGridX][kGridZ], int32_t slot, int32_t sx, int32_t sz, int32_t gx, int32_t gz) {
  PathPoint* points = g_grid.paths[slot];
  int32_t x = gx, z = gz, n = 0;
  points[n++] = {x, z};
  // The start is its own parent and ends the walk. A path longer than the store loses its start
  // end, so the last point kept is then a cell on the way.
  while ((x != sx || z != sz) && n < kPathPoints) {
    const PathNode& node = nodes[x][z];
    x = node.parentX;
    z = node.parentZ;
    points[n++] = {x, z};
  }
  g_grid.lengths[slot] = n - 1;
  return n - 1;
}

void PrepareNodes(PathNode (&nodes)[kGridX][kGridZ]) {
  g_grid.openCount = 0;
  for (int32_t x = 0; x < kGridX; ++x)
    for (int32_t z = 0; z < kGridZ; ++z) {
      nodes[x][z].f = 0;
      // State 0 is untouched, 1 open, 2 closed. Blocked cells begin closed, so no search enters
      // them from a neighbour.
      nodes[x][z].state = PathCostGrid[x][z] >= 1 ? 2 : 0;
    }
}

// Counts a diagonal as 20 while the step costs 14 or 10, so the estimate can exceed the real cost
// and the path found need not be the cheapest.
int32_t Estimate(int32_t x, int32_t z, int32_t gx, int32_t gz) { return 10 * (std::abs(x - gx) + std::abs(z - gz)); }

// The A* search of FindPath; `plain` makes every step cost 10 without the corner rule.
int32_t AStar(int32_t slot, int32_t sx, int32_t sz, int32_t gx, int32_t gz, bool plain) {
  // Returns -1 for a bad slot or a grid not set up, 0 when there is no path, otherwise the path's
  // length in steps. The slot's length is cleared before the cells are checked, so a failed search
  // leaves no old path behind.
  if (!g_grid.enabled || !g_grid.storeReady || slot < 0 || slot >= kPathSlots) return -1;
  g_grid.lengths[slot] = 0;
  if (!Inside(sx, sz) || !Inside(gx, gz)) return 0;
  auto& nodes = g_grid.nodes;
  PrepareNodes(nodes);
  PathNode& start = nodes[sx][sz];
  start.g = 0;
  start.h = Estimate(sx, sz, gx, gz);
  start.f = start.h;
  // Opening the start by hand lets a path leave a cell that is itself blocked. A goal equal to the
  // start is never met in state 0, so that search ends with 0.
  start.state = 1;
  start.parentX = sx;
  start.parentZ = sz;
  Push(start.f, sx, sz);
  const bool corner = !plain && g_grid.noCornerCut != 0;
  while (g_grid.openCount > 0) {
    const OpenEntry entry = Pop();
    PathNode& current = nodes[entry.x][entry.z];
    if (current.state == 2) continue;
    current.state = 2;
    const int32_t cx = entry.x, cz = entry.z;
    for (int32_t dx = -1; dx <= 1; ++dx) {
      for (int32_t dz = -1; dz <= 1; ++dz) {
        const int32_t nx = cx + dx, nz = cz + dz;
        if (!Inside(nx, nz)) continue;
        const bool diagonal = dx != 0 && dz != 0;
        if (corner && diagonal && nodes[nx][cz].state == 2 && nodes[cx][nz].state == 2) continue;
        const int32_t step = (diagonal && !plain) ? 14 : 10;
        PathNode& next = nodes[nx][nz];
        if (next.state == 0) {
          next.parentX = cx;
          next.parentZ = cz;
          // Ends at the first touch of the goal, before its cost is worked out, so the cost limit
          // does not apply to the last step. A blocked goal is in state 2 and never gets here.
          if (nx == gx && nz == gz) return StorePath(nodes, slot, sx, sz, gx, gz);
          next.g = current.g + step;
          next.h = Estimate(nx, nz, gx, gz);
          next.f = next.g + next.h;
          // A cell over the limit stays in state 0, so a cheaper way can still open it later.
          if (g_grid.costLimit == 0 || next.g < g_grid.costLimit) {
            next.state = 1;
            Push(next.f, nx, nz);
          }
        } else if (next.state == 1) {
          const int32_t g = current.g + step;
          if (g < next.g) {
            next.parentX = cx;
            next.parentZ = cz;
            next.g = g;
            next.f = g + next.h;
            Push(next.f, nx, nz);
          }
        }
      }
    }
  }
  return 0;
}

// Floods from the start over every passable cell (never row or column 0).
void RunFlood(int32_t sx, int32_t sz, bool weighted) {
  ++g_grid.floodRuns;
  auto& nodes = g_grid.flood;
  PrepareNodes(nodes);
  // A g of -1 marks a cell the flood did not reach; Flood tests for it and FloodDistance returns
  // it.
  for (int32_t x = 0; x < kGridX; ++x)
    for (int32_t z = 0; z < kGridZ; ++z) nodes[x][z].g = -1;
  PathNode& start = nodes[sx][sz];
  start.g = 0;
  start.f = 0;
  start.state = 1;
  start.parentX = sx;
  start.parentZ = sz;
  Push(0, sx, sz);
  const bool corner = weighted && g_grid.noCornerCut != 0;
  while (g_grid.openCount > 0) {
    const OpenEntry entry = Pop();
    PathNode& current = nodes[entry.x][entry.z];
    if (current.state == 2) continue;
    current.state = 2;
    const int32_t cx = entry.x, cz = entry.z;
    for (int32_t dx = -1; dx <= 1; ++dx) {
      for (int32_t dz = -1; dz <= 1; ++dz) {
        const int32_t nx = cx + dx, nz = cz + dz;
        if (nx < 1 || nx >= kGridX || nz < 1 || nz >= kGridZ) continue;
        const bool diagonal = dx != 0 && dz != 0;
        if (corner && diagonal && nodes[nx][cz].state == 2 && nodes[cx][nz].state == 2) continue;
        const int32_t step = (diagonal && weighted) ? 14 : 10;
        PathNode& next = nodes[nx][nz];
        const int32_t g = current.g + step;
        if (next.state == 0) {
          if (g_grid.costLimit != 0 && g >= g_grid.costLimit) continue;
          next.parentX = cx;
          next.parentZ = cz;
          next.g = g;
          next.f = g;
          next.state = 1;
          Push(g, nx, nz);
        } else if (next.state == 1 && g < next.g) {
          next.parentX = cx;
          next.parentZ = cz;
          next.g = g;
          next.f = g;
          Push(g, nx, nz);
        }
      }
    }
  }
}

int32_t Flood(int32_t slot, int32_t sx, int32_t sz, int32_t gx, int32_t gz, Search kind) {
  if (!g_grid.enabled || !g_grid.storeReady || slot < 0 || slot >= kPathSlots) return -1;
  g_grid.lengths[slot] = 0;
  if (!Inside(sx, sz) || !Inside(gx, gz)) return 0;
  // The goal is not part of the key: one flood answers all goals from the same start and kind
  // until InvalidateFlood is called. Only one flood is kept, so alternating between starts floods
  // each time.
  if (!g_grid.floodValid || g_grid.floodStartX != sx || g_grid.floodStartZ != sz || g_grid.floodKind != kind) {
    RunFlood(sx, sz, kind == Search::FloodWeighted);
    g_grid.floodValid = true;
    g_grid.floodStartX = sx;
    g_grid.floodStartZ = sz;
    g_grid.floodKind = kind;
  }
  if ((sx == gx && sz == gz) || g_grid.flood[gx][gz].g < 0) return 0;
  return StorePath(g_grid.flood, slot, sx, sz, gx, gz);
}

void InvalidateFlood() { g_grid.floodValid = false; }

bool IsHeadquartersModel(int32_t model) {
  // The terminator is compared as well, so a name that merely begins with HQ does not match.
  return model >= 0 && model < data::kModelCount && std::strncmp(data::ModelTable[model].typ, "HQ", 16) == 0;
}

FieldObject ObjectOf(int32_t object) {
  const FieldServices& s = Services();
  return s.object ? s.object(object) : FieldObject{};
}

// Half an object's footprint in cells: half its size x 0.5 + 1, truncated;
// never wider than the grid.
int32_t Extent(float size) {
  // A size of 10 gives 3.5 and so 3 cells to each side of the middle one. NaN or a size of -8 or
  // less gives -1, for which the loops of RegisterCellObject visit no cell.
  const float cells = size * 0.5f * 0.5f + 1.0f;
  if (!(cells > -1.0f)) return -1;
  if (!(cells < static_cast<float>(kGridX))) return kGridX;
  return static_cast<int32_t>(cells);
}

bool HeadingAcross(float angle) {
  // Footprints stay aligned with the grid, so a heading in these ranges only swaps the two
  // extents: 90 does, exactly 45 does not.
  return (angle > 45.0f && angle < 135.0f) || (angle > 225.0f && angle < 315.0f);
}

}  // namespace

void SetUpBattleGrid(int32_t, int32_t) {
  std::memset(PathCostGrid, 0, sizeof(PathCostGrid));
  for (auto& column : g_grid.nodes)
    for (PathNode& node : column) node = PathNode{};
  g_grid.openCount = 0;
  g_grid.enabled = true;
  InvalidateFlood();
}

void DisableBattleGrid() { g_grid.enabled = false; }

void ClearPathStore(int32_t) {
  std::memset(g_grid.lengths, 0, sizeof(g_grid.lengths));
  std::memset(g_grid.paths, 0, sizeof(g_grid.paths));
  g_grid.storeReady = true;
}

void BuildBattleCellCosts() {
  SetUpBattleGrid(kGridX, kGridZ);
  ClearPathStore(kPathSlots);
  // Becomes a limit of 5120: a cell is opened only while its cost from the start is below that,
  // which is at most 511 straight steps.
  SetPathCostLimit(512);
  for (int32_t x = 0; x < kGridX; ++x)
    for (int32_t z = 0; z < kGridZ; ++z) {
      int32_t level = 0;
      // The highest obstacle value among the ground entries counts; second-group objects and
      // entries marked walkable do not block.
      for (const CellSlot& slot : BattleCellGrid[x][z].ground) {
        if (slot.object <= 0 || slot.walkable != 0) continue;
        if (slot.model < 0 || slot.model >= data::kModelCount) continue;
        const int32_t value = data::ModelTable[slot.model].obstacle;
        if (value > level) level = value;
      }
      PathCostGrid[x][z] = level > 2 ? 2 : level;
    }
  // Has to follow the loop above, whose costs it clears in the 3 x 3 cells round each point. A
  // blocked cell cannot be reached as a goal, so the point's own object would otherwise shut it
  // off.
  for (const CapturePoint& point : CapturePointTable) {
    if (point.object <= 0) continue;
    const CellIndex cell = WorldToBattleCell(point.x, point.z);
    for (int32_t dx = -1; dx <= 1; ++dx)
      for (int32_t dz = -1; dz <= 1; ++dz)
        if (Inside(cell.x + dx, cell.z + dz)) PathCostGrid[cell.x + dx][cell.z + dz] = 0;
  }
  InvalidateFlood();
}

void SetCellCost(int32_t x, int32_t z, int32_t value) {
  if (!g_grid.enabled || !Inside(x, z)) return;
  PathCostGrid[x][z] = value;
  InvalidateFlood();
}

bool CellBlockOccupied(int32_t cx, int32_t cz) {
  const int32_t x0 = std::max(cx - 1, 0), x1 = std::min(cx + 1, kGridX - 1);
  const int32_t z0 = std::max(cz - 1, 0), z1 = std::min(cz + 1, kGridZ - 1);
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t z = z0; z <= z1; ++z)
      for (const CellSlot& slot : BattleCellGrid[x][z].ground)
        if (slot.object > 0) return true;
  return false;
}

// A cell outside the grid and a disabled grid give 0 too, so 0 alone does not prove the cell
// passable.
int32_t CellCost(int32_t x, int32_t z) { return g_grid.enabled && Inside(x, z) ? PathCostGrid[x][z] : 0; }

void SetNoCornerCut(int32_t on) {
  g_grid.noCornerCut = on;
  InvalidateFlood();
}

void SetPathCostLimit(int32_t n) {
  g_grid.costLimit = n * 10;
  InvalidateFlood();
}

int32_t IsCellFreeOfObject(int32_t cellX, int32_t cellZ, int32_t object) {
  const FieldServices& s = Services();
  // The middle of the cell, reversing WorldToBattleCell: cell 3 lies at the field's minimum + 7,
  // and 7 x 0.5 truncates to 3 again.
  const float x = BattleMinX() + 2.0f * static_cast<float>(cellX) + 1.0f;
  const float z = BattleMinZ() + 2.0f * static_cast<float>(cellZ) + 1.0f;
  const float y = ObjectOf(object).y + 3.0f;
  if (!s.probeCollides) return 1;
  return s.probeCollides(x, y, z, object) ? 0 : 1;
}

// The footprint is worked out afresh from position, size and heading, so removal must happen with
// the values the object was entered with, or cells keep a stale entry. Returns 1 when at least one
// cell changed; on adding, a cell with no empty slot is passed over.
int32_t RegisterCellObject(float x, float z, int32_t object, int32_t secondGroup, int32_t remove, int32_t model) {
  const CellIndex cell = WorldToBattleCell(x, z);
  const FieldObject info = ObjectOf(object);
  int32_t ex = Extent(info.sizeX);
  int32_t ez = Extent(info.sizeZ);
  if (HeadingAcross(info.angleY)) std::swap(ex, ez);
  const bool headquarters = IsHeadquartersModel(model);
  bool changed = false;
  for (int32_t cx = cell.x - ex; cx <= cell.x + ex; ++cx) {
    for (int32_t cz = cell.z - ez; cz <= cell.z + ez; ++cz) {
      if (!Inside(cx, cz)) continue;
      BattleCell& target = BattleCellGrid[cx][cz];
      CellSlot* slots = secondGroup ? target.second : target.ground;
      bool done = false;
      for (int i = 0; i < kCellSlots && !done; ++i) {
        CellSlot& slot = slots[i];
        if (remove) {
          if (slot.object != object) continue;
          slot = CellSlot{};
          // Removal opens the cell to paths at once, while adding leaves its cost alone until
          // BuildBattleCellCosts or SetCellCost.
          if (!secondGroup) {
            PathCostGrid[cx][cz] = 0;
            InvalidateFlood();
          }
          done = true;
        } else if (slot.object <= 0) {
          slot.object = object;
          slot.model = model;
          // A headquarters can be partly passable: cells where the probe finds no collision are
          // marked walkable, and this entry then adds no cost there.
          slot.walkable = (!secondGroup && headquarters) ? static_cast<uint8_t>(IsCellFreeOfObject(cx, cz, object)) : 0;
          done = true;
        }
      }
      if (done) changed = true;
      if (!done && !remove && ex == 0 && ez == 0) return 0;
    }
  }
  return changed ? 1 : 0;
}

int32_t FindPath(int32_t slot, int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ) {
  return AStar(slot, startX, startZ, goalX, goalZ, false);
}

int32_t FindPathPlainSteps(int32_t slot, int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ) {
  return AStar(slot, startX, startZ, goalX, goalZ, true);
}

int32_t FloodFromCell(int32_t slot, int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ) {
  return Flood(slot, startX, startZ, goalX, goalZ, Search::Flood);
}

int32_t FloodFromCellWeighted(int32_t slot, int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ) {
  return Flood(slot, startX, startZ, goalX, goalZ, Search::FloodWeighted);
}

int32_t FloodDistance(int32_t x, int32_t z) {
  // Answers from the last flood, whichever slot it was made for, in step costs; -1 when the grid
  // has changed since.
  if (!g_grid.floodValid || !Inside(x, z)) return -1;
  return g_grid.flood[x][z].g;
}

int32_t FloodRuns() { return g_grid.floodRuns; }

int32_t PathLength(int32_t slot) {
  if (!g_grid.storeReady || slot < 0 || slot >= kPathSlots) return -1;
  return g_grid.lengths[slot];
}

int32_t PathPointX(int32_t slot, int32_t k) {
  const int32_t length = PathLength(slot);
  // Turns the backward store round: for goal, A, start the length is 2, k 0 gives the start and k
  // 1 gives A.
  if (length < 0 || k < 0 || k >= length) return -1;
  return g_grid.paths[slot][length - k].x;
}

int32_t PathPointZ(int32_t slot, int32_t k) {
  const int32_t length = PathLength(slot);
  if (length < 0 || k < 0 || k >= length) return -1;
  return g_grid.paths[slot][length - k].z;
}

namespace {
CombatantView CombatantOf(int32_t index) {
  const FieldServices& s = Services();
  return s.combatant ? s.combatant(index) : CombatantView{};
}
}  // namespace

int32_t PathStepCount(int32_t combatant) { return PathLength(CombatantOf(combatant).pathSlot); }

float PathStepX(int32_t combatant) {
  const CombatantView c = CombatantOf(combatant);
  const int32_t cell = PathPointX(c.pathSlot, c.pathStep);
  // With no such step the cell is -1 and the result is the field's minimum - 1, which PlanPathTo
  // takes as no path.
  return (static_cast<float>(cell) + 0.5f) * 2.0f + BattleMinX();
}

float PathStepZ(int32_t combatant) {
  const CombatantView c = CombatantOf(combatant);
  const int32_t cell = PathPointZ(c.pathSlot, c.pathStep);
  return (static_cast<float>(cell) + 0.5f) * 2.0f + BattleMinZ();
}

int32_t PlanPathTo(int32_t combatant, float x, float z) {
  const CombatantView c = CombatantOf(combatant);
  if (!c.exists || c.unitClass >= 30 || c.pathSlot == -1) return 0;
  const CellIndex from = WorldToBattleCell(c.x, c.z);
  CellIndex goal = WorldToBattleCell(x, z);
  const float dx = x - c.x, dz = z - c.z;
  const float distance = std::sqrt(dx * dx + dz * dz);
  // The random number is drawn before the distance is tested, so one is used up even at close
  // range. Nearer than 40, or when the number divides by 3, the goal stays (x, z).
  if (platform::RandomValue() % 3 != 0 && distance >= 40.0f) {
    // Beyond the combatant, away from (x, z): a flanking goal.
    const float factor = static_cast<float>(50 + platform::RandomValue() % 100) / 100.0f;
    const float reach = distance * factor;
    const float bearing = std::atan2(dx, dz);  // from the object towards (x, z)
    // With the combatant at x 100, the target at x 200 on the same z and a factor of 0.5, reach is
    // 50, the sine 1 and gx 50.
    const float gx = c.x - std::sin(bearing) * reach;
    const float gz = c.z - std::cos(bearing) * reach;
    goal = WorldToBattleCell(gx, gz);
    goal.x += 10 - platform::RandomValue() % 20;
    goal.z += 10 - platform::RandomValue() % 20;
  }
  // The scattered goal can fall outside the grid; the plan is then given up and the combatant's
  // goal stays as it was.
  if (!Inside(from.x, from.z) || !Inside(goal.x, goal.z)) return 0;
  if (FindPath(c.pathSlot, from.x, from.z, goal.x, goal.z) < 0) return 0;
  FieldServices& s = Services();
  const float goalX = PathStepX(combatant);
  const float goalZ = PathStepZ(combatant);
  // A search that found nothing returned 0, not -1, and is caught here.
  if (goalX < BattleMinX()) return 0;
  if (s.setCombatantGoal) s.setCombatantGoal(combatant, goalX, goalZ, 1);
  return 1;
}

int32_t ChooseTargetCapturePoint(int32_t combatant) {
  const CombatantView c = CombatantOf(combatant);
  if (!c.exists || c.nation < 0 || c.nation >= data::kNationCount) return -1;
  const int32_t side = data::SideTable[c.nation].tendency;
  int32_t best = -1;
  // Also the greatest range: a point 384 or more away is not chosen.
  float bestDistance = 384.0f;
  for (int32_t i = 0; i < kCapturePoints; ++i) {
    const CapturePoint& point = CapturePointTable[i];
    if (point.owner < 0 || point.owner >= data::kNationCount) continue;
    if (data::SideTable[point.owner].tendency == side) continue;
    const float dx = point.x - c.x, dz = point.z - c.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  if (best < 0) return -1;
  // While headquarters parts exist, no path is planned to point 2; the first part's number is
  // returned instead, or -1. Requiring more than 3 keeps it apart from the point numbers 0 to 2,
  // which share this return value.
  if (best == 2 && HQPartObjectCount() > 0) {
    const int32_t part = HQPartObjects[0];
    return (c.explosiveShells && part > 3) ? part : -1;
  }
  return PlanPathTo(combatant, CapturePointTable[best].x, CapturePointTable[best].z) ? best : -1;
}

}  // namespace game::battle3d
