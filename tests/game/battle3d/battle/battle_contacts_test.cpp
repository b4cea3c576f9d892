// The combatants' contact walk over the battlefield's cell grid as the battle
// wires it: cells without objects, and whole blocks of them, are passed over,
// and what the walk finds, reports and leaves in the grid is what the walk
// over every cell gives.
#include <cstring>
#include <vector>

#include "game/battle3d/field/cell_grid.h"
#include "tests/game/battle3d/battle/battle_fixture.h"

namespace battletest {
namespace {

class Contacts : public BattleTest {
 protected:
  struct Outcome {
    int32_t found = 0, nearBuilding = -1, hitModel = -1;
    std::vector<unsigned char> cells, costs;
  };

  static void Box(int32_t object, float x, float z, float w, float h, float d, int32_t model) {
    MakeObjectBox(object, w, h, d);
    PositionObject(object, x, 0.0f, z);
    QC_SetupObject(object, 0, 2);
    QC_EnableObject(object);
    QC_UpdateObject(object);
    bf::RegisterCellObject(x, z, object, 0, 0, model);
  }

  static void Probe(float x, float y, float z) {
    if (!ObjectExist(kProbe)) {
      MakeObjectBox(kProbe, 0.3f, 0.3f, 1.2f);
      QC_SetupObject(kProbe, 0, 2);
      QC_EnableObject(kProbe);
    }
    PositionObject(kProbe, x, y, z);
  }

  static Outcome Walk(int32_t unitType) {
    Outcome o;
    o.found = cb::CheckCombatantCollision(kProbe, 0, unitType);
    o.nearBuilding = cb::NearBuildingModel;
    o.hitModel = cb::HitObjectModel;
    bt::FlushCombatantCell();
    const auto* cells = reinterpret_cast<const unsigned char*>(&bf::BattleCellGrid);
    const auto* costs = reinterpret_cast<const unsigned char*>(&bf::PathCostGrid);
    o.cells.assign(cells, cells + sizeof bf::BattleCellGrid);
    o.costs.assign(costs, costs + sizeof bf::PathCostGrid);
    return o;
  }

  static constexpr int32_t kProbe = 2000;
};

TEST_F(Contacts, PassingOverEmptyCellsChangesNothingTheWalkFindsOrLeaves) {
  BuildFlatField();
  Type(3, 1);
  Type(4, 21, 4, "Hard");
  gd::ModelTable[6].obstacle = 1;
  gd::ModelTable[7].obstacle = 7;
  Box(5001, 100.8f, 100.0f, 1.0f, 3.0f, 1.0f, 6);  // a building
  Box(8001, 110.0f, 100.0f, 1.0f, 1.0f, 1.0f, 7);  // other scenery
  Box(8002, 120.0f, 100.0f, 1.0f, 1.0f, 1.0f, 7);  // gone, its slots left behind
  DeleteObject(8002);
  struct Case {
    const char* what;
    float x, y, z;
    int32_t unitType;
  };
  const Case cases[] = {
      {"touching the building", 100.3f, 1.0f, 100.0f, 3},
      {"beside the building, not touching", 102.5f, 1.0f, 100.0f, 3},
      {"touching the scenery with a vehicle", 109.6f, 0.5f, 100.0f, 4},
      {"touching the scenery without a type", 109.6f, 0.5f, 100.0f, -1},
      {"over the slots of the object that is gone", 120.0f, 0.5f, 100.0f, 3},
      {"in the open", 60.0f, 1.0f, 60.0f, 3},
      {"two cells from the scenery: its block is passed over", 105.9f, 0.5f, 100.0f, 3},
      {"one cell from the scenery: its block is walked", 107.9f, 0.5f, 100.0f, 3},
      {"at the field's corner", 0.2f, 1.0f, 0.2f, 3},
      {"beyond the field", -30.0f, 1.0f, -30.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same grid for both walks.
    std::vector<bf::BattleCell> cells(&bf::BattleCellGrid[0][0], &bf::BattleCellGrid[0][0] + bf::kGridX * bf::kGridZ);
    std::vector<int32_t> costs(&bf::PathCostGrid[0][0], &bf::PathCostGrid[0][0] + bf::kGridX * bf::kGridZ);
    Probe(c.x, c.y, c.z);
    const Outcome skipping = Walk(c.unitType);
    std::copy(cells.begin(), cells.end(), &bf::BattleCellGrid[0][0]);
    std::copy(costs.begin(), costs.end(), &bf::PathCostGrid[0][0]);
    cb::CombatantHooks h = cb::Hooks();
    ASSERT_TRUE(h.occupiedGridCell);
    ASSERT_TRUE(h.blockOccupied);
    h.occupiedGridCell = nullptr;
    h.blockOccupied = nullptr;
    cb::SetCombatantHooks(h);
    const Outcome every = Walk(c.unitType);
    bt::ConnectBattleModules();
    EXPECT_EQ(skipping.found, every.found);
    EXPECT_EQ(skipping.nearBuilding, every.nearBuilding);
    EXPECT_EQ(skipping.hitModel, every.hitModel);
    EXPECT_TRUE(skipping.cells == every.cells);
    EXPECT_TRUE(skipping.costs == every.costs);
  }
  // What the cases stand for: the building is met and near, the gone
  // object's slots are cleared by either walk.
  Probe(100.3f, 1.0f, 100.0f);
  EXPECT_EQ(cb::CheckCombatantCollision(kProbe, 0, 3), 5001);
  EXPECT_EQ(cb::NearBuildingModel, 6);
  Probe(120.0f, 0.5f, 100.0f);
  EXPECT_EQ(cb::CheckCombatantCollision(kProbe, 0, 3), 0);
  bt::FlushCombatantCell();
  const bf::CellIndex cell = bf::WorldToBattleCell(120.0f, 100.0f);
  for (const bf::CellSlot& slot : bf::BattleCellGrid[cell.x][cell.z].ground) EXPECT_NE(slot.object, 8002);
}

// An object that a combatant's open view of a cell holds, not yet written
// back to the grid, is met all the same: the block is asked about after the
// view is written back.
TEST_F(Contacts, AnObjectOnlyInTheOpenCellViewIsMet) {
  BuildFlatField();
  MakeObjectBox(8001, 1.0f, 1.0f, 1.0f);
  PositionObject(8001, 60.0f, 0.0f, 60.0f);
  QC_SetupObject(8001, 0, 2);
  QC_EnableObject(8001);
  QC_UpdateObject(8001);
  const bf::CellIndex cell = bf::WorldToBattleCell(60.0f, 60.0f);
  cb::GridCell* view = cb::Hooks().gridCell(cell.x, cell.z);
  ASSERT_NE(view, nullptr);
  view->ground[0].object = 8001;
  view->ground[0].model = 7;
  Probe(60.2f, 0.5f, 60.0f);
  EXPECT_EQ(cb::CheckCombatantCollision(kProbe, 0, -1), 8001);
  EXPECT_EQ(cb::HitObjectModel, 7);
  EXPECT_EQ(bf::BattleCellGrid[cell.x][cell.z].ground[0].object, 8001);
}

}  // namespace
}  // namespace battletest
