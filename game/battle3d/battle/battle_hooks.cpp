/*
 * Joins the combatants, shots and player to the battlefield by filling their hook records with
 * functions that work on the battlefield's tables. ConnectBattleModules installs the links in both
 * directions: the battlefield in turn gets a view of the combatants and a way to set their goals.
 * Grid cells reach the combatants through one shared copy, g_view, which ViewCell fills and
 * FlushCombatantCell writes back, so at most one cell is open at a time. Code that reads the grid
 * directly must flush first, or it misses changes still held in the copy.
 */
#include <cmath>

#include "engine/commands/object3d.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/shots/player.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/tables.h"

namespace game::battle3d::battle {

namespace d = game::data;
namespace cb = game::battle3d::combatants;
namespace sh = game::battle3d::shots;

namespace {

// The combatants see one cell at a time as a copy; what they change on it is
// written back when they ask for the next cell or the frame flushes it.
struct CellView {
  cb::GridCell cell;
  // An x below 0 means that no cell is open; the flush relies on this mark.
  int32_t x = -1, z = -1;
} g_view;

// The pointer leads into the single shared copy, so the next call returns the same address with
// another cell's contents. A caller must finish with one cell before asking for another. Outside
// the grid the result is null, yet the open cell has already been written back.
cb::GridCell* ViewCell(int32_t cx, int32_t cz) {
  FlushCombatantCell();
  if (cx < 0 || cx >= kGridX || cz < 0 || cz >= kGridZ) return nullptr;
  const BattleCell& source = BattleCellGrid[cx][cz];
  for (int32_t k = 0; k < 4; ++k) {
    g_view.cell.ground[k].object = source.ground[k].object;
    g_view.cell.ground[k].model = source.ground[k].model;
    g_view.cell.ground[k].flag = source.ground[k].walkable;
  }
  // The cost comes from a separate grid, so the flush has two tables to update.
  g_view.cell.cost = PathCostGrid[cx][cz];
  g_view.x = cx;
  g_view.z = cz;
  return &g_view.cell;
}

// ViewCell for the contact walk: a cell without objects is passed over (the
// open view is still written back first, as a new view would).
cb::GridCell* OccupiedViewCell(int32_t cx, int32_t cz) {
  FlushCombatantCell();
  if (cx < 0 || cx >= kGridX || cz < 0 || cz >= kGridZ) return nullptr;
  // One slot with a positive object number is enough. An empty cell is never copied and leaves no
  // view open.
  for (const CellSlot& slot : BattleCellGrid[cx][cz].ground)
    if (slot.object > 0) return ViewCell(cx, cz);
  return nullptr;
}

float TerrainHeight(int32_t terrain, float x, float z) {
  const FieldServices& s = game::battle3d::Services();
  return terrain > 0 && s.terrainGroundHeight ? s.terrainGroundHeight(terrain, x, z) : 0.0f;
}

// The module is picked by x alone, and the number found is used directly as a terrain number, not
// as a slot.
float GroundAt(float x, float z) { return TerrainHeight(FindBattleModuleAt(x), x, z); }

cb::AreaBounds FieldArea() { return cb::AreaBounds{BattleMinX(), BattleMaxX(), BattleMinZ(), BattleMaxZ()}; }

// Equal bounds count as no field; several hooks below then fall back to a fixed area of 768 by
// 256.
bool FieldBuilt() { return BattleMaxX() > BattleMinX() && BattleMaxZ() > BattleMinZ(); }

}  // namespace

// Writes all four slots and the cost, changed or not, so a direct write to this grid cell while
// its view is open is lost here. Closing the view makes a second flush do nothing.
void FlushCombatantCell() {
  if (g_view.x < 0) return;
  BattleCell& target = BattleCellGrid[g_view.x][g_view.z];
  for (int32_t k = 0; k < 4; ++k) {
    target.ground[k].object = g_view.cell.ground[k].object;
    target.ground[k].model = g_view.cell.ground[k].model;
    target.ground[k].walkable = g_view.cell.ground[k].flag;
  }
  PathCostGrid[g_view.x][g_view.z] = g_view.cell.cost;
  g_view.x = g_view.z = -1;
}

void ConnectBattleModules() {
  // Starting from a copy of the current hooks keeps the members not assigned below.
  cb::CombatantHooks h = cb::Hooks();
  h.battleArea = [] { return FieldBuilt() ? FieldArea() : cb::AreaBounds{0.0f, 768.0f, 0.0f, 256.0f}; };
  h.moduleBounds = [](int32_t slot) {
    // Slots count from 1 and table rows from 0, so slot 1 reads row 0. A slot without terrain gets
    // the bounds of the whole field.
    if (slot < 1 || slot > kBattleModules || BattleModuleTable[slot - 1].terrain <= 0)
      return FieldBuilt() ? FieldArea() : cb::AreaBounds{0.0f, 768.0f, 0.0f, 256.0f};
    const BattleModuleRow& row = BattleModuleTable[slot - 1];
    return cb::AreaBounds{row.xMin, row.xMax, row.zMin, row.zMax};
  };
  h.terrainHeight = [](int32_t slot, float x, float z) {
    return slot >= 1 && slot <= kBattleModules ? TerrainHeight(BattleModuleTable[slot - 1].terrain, x, z) : 0.0f;
  };
  h.groundHeightAt = GroundAt;
  h.groundBaseHeight = [] { return BattleModuleTable[0].terrain > 0 ? BattleModuleTable[0].y : 0.0f; };
  h.capturePoint = [](int32_t point) {
    if (point < 0 || point >= kCapturePoints) return cb::CapturePointInfo{};
    const CapturePoint& p = CapturePointTable[point];
    if (p.object <= 0 && p.owner < 0) return cb::CapturePointInfo{};
    return cb::CapturePointInfo{p.owner, p.countdown, p.x, p.y, p.z};
  };
  h.planPathTo = [](int32_t index, float x, float z) { return static_cast<uint8_t>(PlanPathTo(index, x, z) ? 1 : 0); };
  h.pathStepCount = [](int32_t slot) { return PathLength(slot); };
  h.pathStep = [](int32_t slot, int32_t step, float& x, float& z) {
    const int32_t cx = PathPointX(slot, step), cz = PathPointZ(slot, step);
    // With no point at this step, x and z keep the values the caller passed in.
    if (cx < 0 || cz < 0) return;
    // Cells are 2 units wide and 0.5 aims at the middle: cell 3 of a field starting at 0 gives (3
    // + 0.5) * 2 = 7.
    x = (static_cast<float>(cx) + 0.5f) * 2.0f + BattleMinX();
    z = (static_cast<float>(cz) + 0.5f) * 2.0f + BattleMinZ();
  };
  h.chooseTargetCapturePoint = ChooseTargetCapturePoint;
  h.tiltToGround = [](int32_t index, float step) { TiltToGround(index, step); };
  h.gridCell = ViewCell;
  h.occupiedGridCell = OccupiedViewCell;
  // The open view is written back first, as the walk's first cell would.
  h.blockOccupied = [](int32_t cx, int32_t cz) {
    FlushCombatantCell();
    return CellBlockOccupied(cx, cz);
  };
  h.worldToCell = [](float x, float z, int32_t& cx, int32_t& cz) {
    const CellIndex cell = WorldToBattleCell(x, z);
    cx = cell.x;
    cz = cell.z;
  };
  h.computerFireStep = sh::ComputerFireStep;
  h.stepAircraft = sh::StepAircraft;
  cb::SetCombatantHooks(std::move(h));

  // This is a reference, so the assignments take effect at once and need no installing call.
  FieldServices& f = game::battle3d::Services();
  f.lastCombatantIndex = [] { return cb::LastCombatantIndex; };
  f.combatant = [](int32_t index) {
    CombatantView v;
    if (index < 0 || index >= cb::kCombatantRows) return v;
    const cb::CombatantRecord& c = cb::CombatantTable[index];
    if (c.object <= 0 || !ObjectExist(c.object)) return v;
    v.exists = true;
    v.health = c.health;
    v.nation = c.unitNation;
    v.object = c.object;
    // A type outside the table must not index it; such a combatant is shown with class 0 and no
    // explosive shells.
    const bool typed = c.unitType >= 0 && c.unitType < d::kUnitTypeCount;
    v.unitClass = typed ? d::UnitTypeTable[c.unitType].unitClass : 0;
    v.explosiveShells = typed && d::UnitTypeTable[c.unitType].firstPersonData.explosive != 0;
    v.pathSlot = c.pathSlot;
    v.pathStep = c.pathStep;
    v.x = ObjectPositionX(c.object);
    v.z = ObjectPositionZ(c.object);
    return v;
  };
  f.setCombatantGoal = [](int32_t index, float x, float z, int32_t step) {
    if (index < 0 || index >= cb::kCombatantRows) return;
    cb::CombatantRecord& c = cb::CombatantTable[index];
    c.goalX = x;
    c.goalZ = z;
    c.pathStep = step;
  };

  sh::ShotHooks s = sh::Hooks();
  s.insideModule = [](float x, float z) {
    // On a built field a module must lie at x, while z is held against the bounds of the whole
    // field.
    return FieldBuilt() ? FindBattleModuleAt(x) > 0 && z >= BattleMinZ() && z <= BattleMaxZ()
                        : x >= 0.0f && x <= 768.0f && z >= 0.0f && z <= 256.0f;
  };
  s.groundHeight = GroundAt;
  sh::SetShotHooks(std::move(s));

  sh::PlayerHooks p = sh::PlayerHooksRecord();
  p.handleCancelKey = HandleCancelKey;
  p.spawnRandomCombatant = cb::SpawnRandomCombatant;
  sh::SetPlayerHooks(std::move(p));
}

}  // namespace game::battle3d::battle
