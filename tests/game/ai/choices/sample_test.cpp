// The choices and monthly moves of every computer major on the shipped
// sample scenario: the rows they write hold indices in range, survive the
// order block's round trip, and one seed gives the same rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "choices_fixture.h"
#include "game/ai/moves.h"
#include "game/ai/objectives.h"
#include "game/ai/politics.h"
#include "game/ai/production.h"
#include "game/ai/research.h"
#include "game/data/binary_io.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "sample_scenario.h"

namespace choicestest {
namespace {

namespace ai = game::ai;

class SampleChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loaded = unittest::LoadSampleScenario(scene);
    game::ai::ResetStandIn();
    game::flow::ResetEntries();
    game::flow::SetOrderHooks({});
    game::ai::ChoiceServices services;
    services.loadPoliticsPicture = [](const char*, int32_t) {};
    game::ai::SetChoiceServices(services);
  }
  void TearDown() override {
    game::ai::SetChoiceServices({});
    unittest::UnloadSampleScenario();
  }

  // One month and one turn of choices for every major as a computer nation.
  std::vector<uint8_t> RunMonth(int32_t seed) {
    EXPECT_TRUE(unittest::LoadSampleScenario(scene));
    for (int32_t n = 0; n < kMajorCount; ++n) {
      NationTable[n].playerControl = 0;
      StockTable[n].pp = 1500;
      AINationLearnedValue[n] = 300;
      for (int32_t t = 0; t < kUnitTypeCount; ++t)
        for (int32_t r = 0; r < kUnitTypeRatingValues; ++r) UnitTypeRatingTable[n][t][r] = 10 + (t + r) % 20;
      for (int32_t r = 0; r < kResearchClassCount; ++r) AIResearchWeightTable[n][r] = 40;
      for (int32_t q = 0; q < kNationCount; ++q) AINationWeightTable[n][q][0] = AINationWeightTable[n][q][1] = 50;
      for (int32_t k = 0; k < kSupplyCenterCount; ++k) ObjectiveCounterTable[n][k] = 20;
    }
    // A game some months in: every holder has held its provinces for a year,
    // the sides are at war, and the monthly reset freed every stack.
    for (ProvinceRecord& p : ProvinceTable) p.controlMonths = 12;
    for (int32_t a = 0; a < kMajorCount; ++a)
      for (int32_t b = 0; b < kMajorCount; ++b) {
        const int32_t sa = SideTable[a].member, sb = SideTable[b].member;
        RelationTable[a][b] = a == b || (sa != 0 && sa == sb) ? 1 : (sa != 0 && sb != 0 ? 2 : 0);
      }
    for (auto& province : UnitSlotTable)
      for (auto& side : province)
        for (UnitSlot& u : side) {
          u.freeNumbers = u.numbers;
          u.freeForOrders = 1;
          u.active = 1;
          u.slotState = -1;
          if (u.targetProv < 0) u.targetNumbers = 0;
        }
    int32_t rank = 0;
    for (int32_t p = 0; p < kProvinceCount; ++p)
      if (ProvinceTable[p].markerObject > 0) {
        game::ai::StandIn().defenceRank[rank] = p;
        game::ai::StandIn().attackRank[kProvinceCount - 1 - rank] = p;
        ++rank;
      }
    for (auto& l : ai::CityProductionLoad) l = ai::CityLoad{};
    for (auto& f : ai::CityProductionFactor) f = 1.0f;
    ai::LandingPlan = ai::LandingPlanRecord{};
    ResetAllOrders();
    SeedRandom(seed);
    for (int32_t n = 0; n < kMajorCount; ++n) {
      ai::UpdateObjectives(n);
      ai::ContinueStandingTargets(n);
      ai::PlanObjectiveAttacks(n);
      ai::FillCarriers(n);
      ai::ReinforceObjectives(n);
      ai::PlanTransportMoves(n);
      ai::PlanSeaZoneMoves(n);
    }
    SelectionState.reportNation = -1;
    ComputerPoliticsDone = 0;
    for (int pass = 0; pass < 100 && !ComputerPoliticsDone; ++pass) ai::RunComputerPolitics();
    EXPECT_EQ(ComputerPoliticsDone, 1);
    ai::RunComputerResearch();
    ai::RunComputerProduction();
    ByteWriter out;
    for (int32_t n = 0; n < kMajorCount; ++n) WriteNationOrders(out, n);
    return out.bytes();
  }

  RecordingMapScene scene;
  bool loaded = false;
};

TEST_F(SampleChoicesTest, RowsInRangeSurviveTheRoundTripAndRepeatWithTheSeed) {
  if (!loaded) GTEST_FAIL() << "sample data not found";
  const std::vector<uint8_t> first = RunMonth(4);
  int32_t moves = 0, production = 0, research = 0;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    for (const MoveOrder& m : NationOrderTable[n].moves) {
      if (m.orderNumber <= 0) continue;
      ++moves;
      EXPECT_TRUE(m.orderNumber == 1 || m.orderNumber == 2);
      EXPECT_GE(m.count, 1);
    }
    for (const ProductionOrder& o : NationOrderTable[n].production) production += o.count > 0;
    for (const ResearchOrder& o : NationOrderTable[n].research) research += o.orderNumber > 0;
  }
  EXPECT_GT(production, 0);
  EXPECT_GT(research, 0);

  // Every nation's block reads back unchanged: each index is in range.
  NationOrders copy[kMajorCount];
  std::memcpy(copy, NationOrderTable, sizeof copy);
  ByteReader in(first);
  for (int32_t n = 0; n < kMajorCount; ++n) {
    ResetNationOrders(n);
    ASSERT_TRUE(ReadNationOrders(in, n, 0)) << "nation " << n;
  }
  ByteWriter out;
  for (int32_t n = 0; n < kMajorCount; ++n) WriteNationOrders(out, n);
  EXPECT_EQ(out.bytes(), first);

  EXPECT_EQ(RunMonth(4), first);
  RecordProperty("moves", moves);  // the sample has no ships: marches only
}

}  // namespace
}  // namespace choicestest
