// The planner on the shipped sample scenario: every major a computer nation,
// the real reach marks and path searches, a fixed seed.
#include <array>
#include <cstring>

#include "engine/commands/core.h"
#include "game/ai/planner.h"
#include "game/data/binary_io.h"
#include "game/data/learning.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "planner_fixture.h"
#include "sample_scenario.h"

namespace aitest {
namespace {

using namespace game::ai;

// Load fills the global tables from the sample and overwrites what the planner reads with fixed
// formulas, PlanAll writes each major's orders into NationOrderTable, and Rows flattens that table
// for comparing two runs. The tables are shared state, so Load has to come before PlanAll.
class SamplePlannerTest : public PlannerTest {
 protected:
  void SetUp() override {
    PlannerTest::SetUp();
    markAll_ = false;
  }
  void TearDown() override {
    unittest::UnloadSampleScenario();
    PlannerTest::TearDown();
  }
  // Loads the scenario and gives every major learned values of its own.
  bool Load() {
    if (!unittest::LoadSampleScenario(scene_)) return false;
    for (int32_t n = 0; n < kMajorCount; ++n) {
      // Zero marks a computer nation, so each major gets a plan.
      NationTable[n].playerControl = 0;
      NationAdminTable[n].weightSet = 0;
      FitnessTable[n][0][7] = 40 + 5 * n;
      AINationLearnedValue[n] = 250;
      StockTable[n].pp = 300 + 100 * n;
      // The remainder is 0 to 39, so ratings run from 20 to 59. Nation 1, type 2, index 3 gives 14
      // + 9 + 1 = 24, hence 44.
      for (int32_t t = 0; t < kUnitTypeCount; ++t)
        for (int32_t i = 0; i < 6; ++i) UnitTypeRatingTable[n][t][i] = 20 + (t * 7 + i * 3 + n) % 40;
      for (int32_t p = 0; p < kProvinceCount; ++p) {
        AIProvinceWeightTable[n][p][0] = (p * 13 + n) % 50;
        AIProvinceWeightTable[n][p][1] = (p * 7 + n * 3) % 50;
      }
    }
    for (int32_t a = 0; a < kMajorCount; ++a)
      for (int32_t b = 0; b < kMajorCount; ++b) {
        const int32_t ma = SideTable[a].member, mb = SideTable[b].member;
        // 1 is friendship, 2 is war, 0 is neither. Members 1 and 1 give 1, members 1 and 2 give 2,
        // members 0 and 1 give 0. A nation is its own friend even when its member is 0.
        RelationTable[a][b] = a == b || (ma > 0 && ma == mb) ? 1 : (ma > 0 && mb > 0 ? 2 : 0);
      }
    // The test loads twice, and rows left from the first plan would otherwise mix with the second.
    std::memset(&NationOrderTable, 0, sizeof NationOrderTable);
    // The sample's strike ranges are shorter than one step over its terrain
    // and weather: every unit strikes four steps far here.
    for (UnitTypeRecord& t : UnitTypeTable)
      if (t.strikeRange < 4) t.strikeRange = 4;
    // The recording scene makes no objects: the stacks get plate numbers, the
    // provinces a history of being held.
    for (int32_t p = 0; p < kProvinceCount; ++p) ProvinceTable[p].controlMonths = 12;
    for (int32_t p = 0; p < kProvinceCount; ++p)
      for (int32_t side = 0; side < kSideCount; ++side)
        for (int32_t k = 0; k < kSlotCount; ++k) {
          UnitSlot& s = UnitSlotTable[p][side][k];
          // Each stack gets a nonzero number of its own: province 2, side 1, slot 3 gives 5000 +
          // 64 + 16 + 3 = 5083. The numbers stay distinct while a province has at most 2 sides of
          // 16 slots.
          if (s.numbers > 0) s.markerObject = s.unitObject = 5000 + p * 32 + side * 16 + k;
          s.freeNumbers = s.numbers;
          s.freeForOrders = 1;
          s.active = 1;
        }
    return true;
  }
  void PlanAll(int32_t seed) {
    // Seeded once for all nations, so a nation's draws depend on those planned before it. Changing
    // the nation order changes the rows.
    SeedRandom(seed);
    for (int32_t n = 0; n < kMajorCount; ++n) PlanComputerNation(n);
  }
  // Rows with order number 0 go in as well, so an order that lands in a different row also shows
  // as a difference.
  std::vector<int32_t> Rows() const {
    std::vector<int32_t> rows;
    for (const NationOrders& o : NationOrderTable) {
      for (const MoveOrder& m : o.moves)
        rows.insert(rows.end(), {m.fromProvince, m.fromSlot, m.toProvince, m.count, m.orderNumber});
      for (const OffensiveOrder& off : o.offensives) rows.insert(rows.end(), {off.province, off.orderNumber});
    }
    return rows;
  }
  RecordingMapScene scene_;
};

TEST_F(SamplePlannerTest, RowsAreInRangeSurviveTheOrderFileAndRepeatWithTheSeed) {
  if (!Load()) GTEST_FAIL() << "the sample scenario is not there";
  std::array<int32_t, kMajorCount> stock{};
  for (int32_t n = 0; n < kMajorCount; ++n) stock[n] = StockTable[n].pp;
  PlanAll(42);
  int32_t rows = 0;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    for (const MoveOrder& m : NationOrderTable[n].moves) {
      if (m.orderNumber == 0) continue;
      ++rows;
      ASSERT_TRUE(m.orderNumber == 1 || m.orderNumber == 2);
      ASSERT_GE(m.fromProvince, 0);
      ASSERT_LT(m.fromProvince, kProvinceCount);
      ASSERT_GE(m.fromSide, 0);
      ASSERT_LT(m.fromSide, kSideCount);
      ASSERT_GE(m.fromSlot, 0);
      ASSERT_LT(m.fromSlot, kSlotCount);
      ASSERT_GE(m.toProvince, 0);
      ASSERT_LT(m.toProvince, kProvinceCount);
      ASSERT_GT(m.count, 0);
      ASSERT_LE(m.count, UnitSlotTable[m.fromProvince][m.fromSide][m.fromSlot].numbers);
      // An attack has moveDone 1 and arrives on side 1, the attackers' side; a plain move has 0
      // for both.
      ASSERT_EQ(m.toSide, m.moveDone);
      // The plan leaves the arrival slot open as -1.
      ASSERT_EQ(m.toSlot, -1);
    }
    for (const OffensiveOrder& o : NationOrderTable[n].offensives) {
      if (o.orderNumber == 0) continue;
      ASSERT_GE(o.province, 0);
      ASSERT_LT(o.province, kProvinceCount);
      ASSERT_TRUE(o.costPP == 50 || o.costPP == 200 || o.costPP == 400);
    }
    EXPECT_EQ(StockTable[n].pp, stock[n]) << "offensives are paid when fought, not when planned";
    // Order file round trip.
    ByteWriter out;
    WriteNationOrders(out, n);
    // A copy, because the reset and the read below both write to this nation's entry. After the
    // reset, matching values can only come from the bytes.
    const NationOrders saved = NationOrderTable[n];
    ResetNationOrders(n);
    ByteReader in(out.bytes());
    ASSERT_TRUE(ReadNationOrders(in, n, 0)) << n;
    for (int32_t i = 0; i < kMoveOrderCount; ++i) {
      const MoveOrder &a = saved.moves[i], &b = NationOrderTable[n].moves[i];
      if (a.orderNumber == 0) continue;
      EXPECT_EQ(a.fromProvince, b.fromProvince);
      EXPECT_EQ(a.fromSlot, b.fromSlot);
      EXPECT_EQ(a.toProvince, b.toProvince);
      EXPECT_EQ(a.toSide, b.toSide);
      EXPECT_EQ(a.toSlot, b.toSlot);
      EXPECT_EQ(a.toCarrierSlot, b.toCarrierSlot);
      EXPECT_EQ(a.count, b.count);
      EXPECT_EQ(a.moveDone, b.moveDone);
      EXPECT_EQ(a.keepTarget, b.keepTarget);
      EXPECT_EQ(a.orderNumber, b.orderNumber);
    }
  }
  int32_t offensives = 0, attacks = 0;
  for (const NationOrders& o : NationOrderTable) {
    for (const OffensiveOrder& off : o.offensives) offensives += off.orderNumber > 0;
    for (const MoveOrder& m : o.moves) attacks += m.orderNumber > 0 && m.moveDone;
  }
  EXPECT_GT(rows, 0) << "the sample's nations at war plan moves";
  EXPECT_GT(offensives, 0);
  EXPECT_GT(attacks, 0);
  // Taken after the round trip, so these are the rows read back from the order file, and the
  // second plan is held against them.
  const std::vector<int32_t> first = Rows();
  // Planning changes tables it also reads, such as the free numbers of stacks, so a repeat needs
  // the starting state restored as well as the seed.
  ASSERT_TRUE(Load());
  PlanAll(42);
  EXPECT_EQ(Rows(), first) << "one seed, the same rows";
}

}  // namespace
}  // namespace aitest
