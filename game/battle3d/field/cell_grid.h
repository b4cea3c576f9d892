#pragma once
#include <cstdint>

// The battle's cell grid: 384 x 128 cells of 2 world units from the field's
// x min and z min. Each cell keeps the objects standing in it (a ground group
// of world objects and a second group), the path cost derived from them, and
// the A* search over the 8 neighbours of a cell that stores up to 30 paths
// for the combatants. Everything is preallocated: a search allocates nothing.
namespace game::battle3d {

constexpr int kGridX = 384;
constexpr int kGridZ = 128;
constexpr int kPathSlots = 30;
constexpr int kPathPoints = 49152;
constexpr int kCellSlots = 4;
// Every push of a cell is its opening or a fall of its cost: at most 8 a cell.
constexpr int kOpenListSize = kGridX * kGridZ * 8;

struct CellSlot {
  int32_t object = 0;  // 0 or less: free
  int32_t model = -1;
  uint8_t walkable = 0;  // ground group only
};
struct BattleCell {
  int32_t count = 0;
  CellSlot ground[kCellSlots];
  CellSlot second[kCellSlots];
};
extern BattleCell BattleCellGrid[kGridX][kGridZ];
// 0 passable, 1 or 2 blocked.
extern int32_t PathCostGrid[kGridX][kGridZ];

struct PathNode {
  int32_t state = 0;  // 0 new, 1 open, 2 closed or blocked
  int32_t g = 0, h = 0, f = 0;
  int32_t parentX = 0, parentZ = 0;
};

// Grid size fixed at 384 x 128 and 30 path slots; clears the costs, the nodes
// and the open list; the grid is enabled.
void SetUpBattleGrid(int32_t width = kGridX, int32_t depth = kGridZ);
// Turns the grid off (the map scene's reset).
void DisableBattleGrid();
void ClearPathStore(int32_t slots = kPathSlots);
// Set-up, path store, cost limit 512, then each cell's cost from its ground objects.
void BuildBattleCellCosts();
void SetCellCost(int32_t x, int32_t z, int32_t value);
int32_t CellCost(int32_t x, int32_t z);
void SetNoCornerCut(int32_t on);
// The limit is n x 10; 0 none.
void SetPathCostLimit(int32_t n);

// Registers or removes an object over its footprint; 1 when any slot changed.
int32_t RegisterCellObject(float x, float z, int32_t object, int32_t secondGroup, int32_t remove, int32_t model);
// Whether any ground slot of the 3 x 3 cells around (cx, cz) (those inside
// the grid) holds an object: a contact walk over them has nothing to meet.
bool CellBlockOccupied(int32_t cx, int32_t cz);
// 1 when the probe box at the cell's centre does not touch the object.
int32_t IsCellFreeOfObject(int32_t cellX, int32_t cellZ, int32_t object);

// A* from start to goal: -1 when the grid or store is not ready or the slot is
// outside 0..29; 0 without a path (also for a start or goal outside the grid);
// else the number of steps stored in the slot.
int32_t FindPath(int32_t slot, int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ);
// The same search with every step costing 10 and no corner rule.
int32_t FindPathPlainSteps(int32_t slot, int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ);
// Floods from the start (cached while the start, the variant and the grid stay),
// then stores the path to the goal when the flood reached it.
int32_t FloodFromCell(int32_t slot, int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ);
int32_t FloodFromCellWeighted(int32_t slot, int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ);
// A cell's total in the last flood; -1 when none.
int32_t FloodDistance(int32_t x, int32_t z);
// How many floods ran (the cache's test).
int32_t FloodRuns();

int32_t PathLength(int32_t slot);
// Cell of point k from the start (k = 0 the start); -1 unless k is below the length.
int32_t PathPointX(int32_t slot, int32_t k);
int32_t PathPointZ(int32_t slot, int32_t k);

// ---- Combatants' paths ----------------------------------------------------------------
int32_t PathStepCount(int32_t combatant);
// World x / z of the centre of the path point at the combatant's path step.
float PathStepX(int32_t combatant);
float PathStepZ(int32_t combatant);
// Plans a path for a combatant towards (x, z); 1 when it has one.
int32_t PlanPathTo(int32_t combatant, float x, float z);
// A capture point 0..2 to march on, a headquarters part to attack (above 3), or -1.
int32_t ChooseTargetCapturePoint(int32_t combatant);

}  // namespace game::battle3d
