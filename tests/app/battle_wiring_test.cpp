// The first-person battle in the wired program: the sample game started
// headless, a battle of two armies in one of its provinces started through
// the flow's entry as the battle box's first-person choice starts it, a
// battlefield of three terrains with its capture points and combatants,
// battle frames, and the way back to the map through the cancel box (an
// automatic battle of the same province) or with a beaten side.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/terrain/terrain.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/field_services.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "tests/game/flow/headless_game.h"

namespace {

namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace cb = game::battle3d::combatants;
namespace gd = game::data;
namespace gf = game::flow;

class WiredBattle : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Options options;
    options.seed = 5;
    if (!game.Start(options)) GTEST_SKIP() << game.failure();
    // The program's start runs the collision library (which seeds the generator from the clock).
    QC_Start();
    SeedRandom(options.seed);
  }

  // A land province held by a major nation, with a defending and an
  // attacking army of the sample's foot soldiers.
  bool SetUpBattle() {
    int32_t foot = -1;
    for (int32_t t = 0; t < gd::kUnitTypeCount && foot < 0; ++t) {
      const gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
      if (u.CostsPP > 0 && u.unitClass < 10 && u.movementCode == 0) foot = t;
    }
    for (int32_t p = 0; p < gd::kProvinceCount && province < 0; ++p) {
      const gd::ProvinceRecord& r = gd::ProvinceTable[p];
      if (r.control >= 0 && r.control < gd::kMajorCount && r.terrain > 0 && r.markerObject > 0) province = p;
    }
    if (foot < 0 || province < 0) return false;
    defender = gd::ProvinceTable[province].control;
    attacker = (defender + 1) % gd::kMajorCount;
    for (int32_t side = 0; side < 2; ++side) {
      gd::UnitSlot& s = gd::UnitSlotTable[province][side][15];
      s.nation = side == 0 ? defender : attacker;
      s.unitType = foot;
      s.numbers = 6;
      s.startNumbers = 6;
      s.carriedBy = -1;
      s.targetProv = -1;
    }
    gd::NationTable[attacker].playerControl = 1;  // the player fights as the attacker
    gd::OrderExecutionState.battleProvince = province;
    gd::OrderExecutionState.attackerNation = attacker;
    gd::OrderExecutionState.defenderNation = defender;
    gd::OrderExecutionState.battleResult = -1;
    return true;
  }

  void StartThroughTheFlow() {
    ASSERT_TRUE(gf::Battle().startBattle);
    ASSERT_TRUE(gf::Battle().runBattleFrame);
    gf::Battle().startBattle(province, attacker, defender, 0);
  }

  headless::Game game;
  int32_t province = -1, attacker = -1, defender = -1;
};

TEST_F(WiredBattle, FirstPersonPlayLoadsABattlefieldAndCancellingFightsItAutomatically) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  EXPECT_EQ(gd::GameState, bt::kBattleGameState);
  for (int32_t k = 0; k < bf::kBattleModules; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(bf::BattleModuleTable[k].terrain, 0);
    EXPECT_TRUE(ObjectExist(bf::BattleModuleTable[k].terrain));
    EXPECT_GT(bf::BattleModuleTable[k].xMax, bf::BattleModuleTable[k].xMin);
  }
  // Combatants enter at the capture points, whose objects come from the
  // sample's "RespawnPoint" and "HQ" models: without them nobody enters.
  bool points = false;
  for (const bf::CapturePoint& p : bf::CapturePointTable) points = points || p.object > 0;
  int32_t live = 0;
  for (const cb::CombatantRecord& c : cb::CombatantTable) live += c.object > 0 && ObjectExist(c.object) ? 1 : 0;
  if (points) {
    EXPECT_GT(live, 0);
    EXPECT_GE(cb::OwnCombatantIndex, 0);
  }
  const int32_t firstTerrain = bf::BattleModuleTable[0].terrain;

  for (int32_t frame = 0; frame < 64; ++frame) EXPECT_EQ(gf::Battle().runBattleFrame(), bt::kBattleGameState);
  EXPECT_EQ(bt::BattleModeActive(), 1);

  // Escape twice, a second apart: the battle ends without a result.
  EXPECT_EQ(bt::HandleCancelKey(), 0);
  WaitMilliseconds(1100);
  ASSERT_EQ(bt::HandleCancelKey(), 1);
  bt::BattleEndRequested() = 1;
  gd::OrderExecutionState.battleResult = -1;
  EXPECT_EQ(gf::Battle().runBattleFrame(), bt::kMapGameState);
  EXPECT_EQ(gd::GameState, bt::kMapGameState);
  EXPECT_FALSE(ObjectExist(firstTerrain));
  EXPECT_FALSE(engine::terrain::FindTerrainRecord(firstTerrain));
  // Fought again as an automatic battle of the same province.
  EXPECT_EQ(gd::OrderExecutionState.battleProvince, province);
  EXPECT_EQ(gd::OrderExecutionState.BattleSubState, 2);

  // The next battle's terrains take new numbers.
  gd::OrderExecutionState.battleResult = -1;
  StartThroughTheFlow();
  EXPECT_NE(bf::BattleModuleTable[0].terrain, firstTerrain);
  EXPECT_TRUE(ObjectExist(bf::BattleModuleTable[0].terrain));
}

TEST_F(WiredBattle, ABeatenSideEndsTheProvinceBattleAfterTheMapIsBack) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  for (int32_t frame = 0; frame < 8; ++frame) gf::Battle().runBattleFrame();
  gd::OrderExecutionState.battleResult = 1;  // the attacker is beaten
  bt::BattleEndRequested() = 1;
  EXPECT_EQ(gf::Battle().runBattleFrame(), bt::kMapGameState);
  // The result came through the state file across the reload: the province
  // battle goes to its aftermath with the attacker beaten.
  EXPECT_EQ(gd::OrderExecutionState.battleResult, 1);
  EXPECT_EQ(gd::OrderExecutionState.BattleSubState, 3);
  EXPECT_EQ(gd::OrderExecutionState.battleProvince, province);
  EXPECT_EQ(gd::UnitSlotTable[province][0][15].nation, defender);
}

}  // namespace
