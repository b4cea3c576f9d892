// The rules on the shipped sample map: every province a stack may enter is
// one the search reached within its movement points, the stacks lit for a
// target are those whose own search reaches it, and land stacks behind the
// front can join an offensive.
#include <set>

#include "game/data/calendar.h"
#include "game/data/derived_data.h"
#include "game/units/path_search.h"
#include "game/units/selection.h"
#include "game/units/stack_movement.h"
#include "game/units/units_in_reach.h"
#include "sample_scenario.h"
#include "unit_fixture.h"

namespace unittest {
namespace {

using namespace game::units;

class SampleScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LoadSampleScenario(scene_)) GTEST_FAIL() << "the sample scenario is not there";
  }
  void TearDown() override { UnloadSampleScenario(); }
  RecordingMapScene scene_;
};

TEST_F(SampleScenario, SelectedStacksMarkOnlyWhatTheirSearchReached) {
  PhaseCode = 51;  // any stack may be selected
  int stacks = 0, marks = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (ProvinceTable[p].markerObject <= 0) continue;
    for (int32_t k = 0; k < kSlotCount; ++k) {
      const UnitSlot& s = UnitSlotTable[p][0][k];
      if (s.numbers <= 0 || s.carriedBy >= 0 || s.unitType < 0) continue;
      const UnitTypeRecord& type = UnitTypeTable[s.unitType];
      ++stacks;
      SelectUnitSlot(p, 0, k);
      for (int32_t i = 0; i < kProvinceCount; ++i) {
        const ProvinceRecord& t = ProvinceTable[i];
        if (i == p || t.reachMark == 0) continue;
        ++marks;
        ASSERT_GT(t.markerObject, 0);
        if (t.terrain != 0) {
          EXPECT_TRUE(t.control >= 0 && t.control < kMajorCount) << i;
          EXPECT_LE(t.reachMark, std::max(1, type.movementPoints)) << p << " -> " << i;
          EXPECT_GE(t.searchSteps, 1) << i;
        }
      }
    }
  }
  EXPECT_GT(stacks, 10);
  EXPECT_GT(marks, stacks);
}

TEST_F(SampleScenario, LitStacksAreThoseInReachOfTheTarget) {
  int lit = 0;
  for (int32_t target = 0; target < kProvinceCount; target += 7) {
    if (ProvinceTable[target].markerObject <= 0) continue;
    const int32_t nation = ProvinceTable[target].control;
    if (nation < 0 || nation >= kMajorCount) continue;
    MarkUnitsInReach(target, nation, 1, 0, 0, 1);
    for (int32_t p = 0; p < kProvinceCount; ++p)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        const UnitSlot& s = UnitSlotTable[p][0][k];
        if (!s.active) continue;
        ++lit;
        EXPECT_EQ(s.nation, nation);
        EXPECT_GT(s.markerObject, 0);
      }
  }
  // The sample's stacks have no plates until the map makes them: none is lit.
  EXPECT_EQ(lit, 0);
  // With plates, a stack standing on the target is always in reach.
  int onTarget = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t k = 0; k < kSlotCount; ++k)
      if (UnitSlotTable[p][0][k].numbers > 0) UnitSlotTable[p][0][k].markerObject = 5000 + p * 16 + k;
  for (int32_t target = 0; target < kProvinceCount; ++target) {
    const int32_t nation = ProvinceTable[target].control;
    if (ProvinceTable[target].markerObject <= 0 || nation < 0 || nation >= kMajorCount) continue;
    MarkUnitsInReach(target, nation, 1, 0, 0, 1);
    for (int32_t k = 0; k < kSlotCount; ++k) {
      const UnitSlot& s = UnitSlotTable[target][0][k];
      if (s.numbers <= 0 || s.nation != nation || s.unitType < 0) continue;
      const char* m = UnitTypeTable[s.unitType].movementTyp;
      const bool grouped = !std::strcmp(m, "Air") || !std::strcmp(m, "Ship") || !std::strcmp(m, "Sub") ||
                           !std::strcmp(m, "Foot") || !std::strcmp(m, "Horse") || !std::strcmp(m, "Mech") ||
                           !std::strcmp(m, "Mot");
      if (!grouped || ProvinceTable[target].terrain == 0) continue;
      // The start's own terrain time may push its cost out of a small range.
      if (TruncateCost(-GetTerrainMoveCost(target, m, 1)) > UnitTypeTable[s.unitType].movementPoints) continue;
      EXPECT_EQ(s.active, 1) << target << " slot " << k << " " << m;
      ++onTarget;
    }
  }
  EXPECT_GT(onTarget, 0);
}

// The offensives of the start month as a player enters them: for every enemy
// land province next to ground a nation has held for two months, the nation's
// ready stacks are lit by their strike range in the month's weather, and
// every lit land stack can march into the target. Land stacks of every major
// at war can join some offensive, and some from two provinces away: with a
// strike range of 1 everywhere, only stacks on open ground next to the target
// in dry weather could, and whole months passed with none able to join.
TEST_F(SampleScenario, LandStacksBehindTheFrontCanJoinAnOffensive) {
  DeriveScenarioData();  // as a new game starts: the provinces held since before it
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t side = 0; side < kSideCount; ++side)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        UnitSlot& s = UnitSlotTable[p][side][k];
        if (s.numbers <= 0) continue;
        s.markerObject = 5000 + (p * kSideCount + side) * kSlotCount + k;
        s.freeNumbers = s.numbers;
        s.freeForOrders = 1;
      }
  std::set<int32_t> nationsJoining;
  int joined = 0, fromBehind = 0;
  for (int32_t nation = 0; nation < kMajorCount; ++nation) {
    for (int32_t target = 0; target < kProvinceCount; ++target) {
      const ProvinceRecord& t = ProvinceTable[target];
      if (t.markerObject <= 0 || t.terrain == 0 || t.control < 0 || t.control >= kMajorCount) continue;
      if (RelationTable[nation][t.control] != 2) continue;
      bool bordering = false;
      for (const PathRecord& l : PathTable[target])
        bordering |= l.distance > 0 && l.type == 1 && l.province >= 0 && ProvinceTable[l.province].control == nation &&
                     ProvinceTable[l.province].controlMonths >= 2;
      if (!bordering) continue;
      PhaseCode = 1;
      PlayerNation = nation;
      MarkUnitsInReach(target, nation, 0, 0, 1, 1);
      int32_t steps[kProvinceCount];
      for (int32_t p = 0; p < kProvinceCount; ++p) steps[p] = ProvinceTable[p].searchSteps;
      for (int32_t p = 0; p < kProvinceCount; ++p)
        for (int32_t k = 0; k < kSlotCount; ++k) {
          const UnitSlot& s = UnitSlotTable[p][0][k];
          if (!s.active || s.unitType < 0 || UnitTypeTable[s.unitType].unitClass >= 30) continue;
          EXPECT_EQ(s.nation, nation);
          ++joined;
          nationsJoining.insert(nation);
          if (steps[p] >= 2) ++fromBehind;
          EXPECT_EQ(GetNextPathStep(p, target, s.unitType, 0, k), target)
              << "a lit " << UnitTypeTable[s.unitType].name << " of nation " << nation << " in province " << p
              << " cannot march into " << target;
        }
    }
  }
  // Every major of the sample that is at war at the start.
  std::set<int32_t> atWar;
  for (int32_t a = 0; a < kMajorCount; ++a)
    for (int32_t b = 0; b < kMajorCount; ++b)
      if (RelationTable[a][b] == 2 && ScenarioTable[0].turnYear > 0) atWar.insert(a);
  EXPECT_EQ(nationsJoining, atWar);
  EXPECT_GT(joined, 10);
  EXPECT_GT(fromBehind, 0);
}

// Westria's stacks in the movement phase of September 1939, as a player
// selects them: the sample's terrain and weather times decide what each
// reaches. A province's cost is its predecessor's plus 1 less its own time,
// the start's own time charged first; a stack reaches what its movement
// points cover. The light tank (Mech, 2 points) in Verlande (forest -0.75,
// mud -1) starts at 1.75 and reaches rainy Calvane (plains 0, rain -0.5) at
// 3.25: out of reach, while the infantry of Calvane (Foot, 1 point) goes to
// Aubrel at 1.5. In the summer's clear weather the same tank reaches Calvane
// at 1.75.
TEST_F(SampleScenario, TerrainAndWeatherDecideWhetherALightTankReachesItsNeighbour) {
  constexpr int32_t kWestria = 3, kAubrel = 11, kCalvane = 12, kVerlande = 15;
  constexpr int32_t kInfantry = 0, kLightTank = 6;
  struct Case {
    const char* what;
    int32_t season;  // -1: the sample's own September weather
    int32_t from, unitType, to;
    float cost;      // the target's cost in the land field
    int32_t mark;    // 0: out of reach
  };
  const Case cases[] = {
      {"light tank, Verlande in mud to Calvane in rain", -1, kVerlande, kLightTank, kCalvane, 3.25f, 0},
      {"infantry, Verlande in mud to Calvane in rain", -1, kVerlande, kInfantry, kCalvane, 2.0f, 0},
      {"infantry, Calvane in rain to Aubrel in rain", -1, kCalvane, kInfantry, kAubrel, 1.5f, 1},
      {"light tank, Verlande to Calvane in summer", 1, kVerlande, kLightTank, kCalvane, 1.75f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(LoadSampleScenario(scene_));
    PhaseCode = 8;
    PlayerNation = kWestria;
    if (c.season >= 0) ApplySeasonWeather(c.season);
    int32_t slot = -1;
    for (int32_t k = 0; k < kSlotCount && slot < 0; ++k) {
      const UnitSlot& s = UnitSlotTable[c.from][0][k];
      if (s.numbers > 0 && s.nation == kWestria && s.unitType == c.unitType) slot = k;
    }
    ASSERT_GE(slot, 0) << "the sample has no such stack";
    UnitSlot& s = UnitSlotTable[c.from][0][slot];
    s.markerObject = 5000 + slot;  // the plate the map gives it
    s.freeNumbers = s.numbers;
    s.active = 1;
    SelectUnitSlot(c.from, 0, slot);
    EXPECT_NEAR(ProvinceTable[c.to].searchCostLand, c.cost, 1e-6);
    EXPECT_EQ(ProvinceTable[c.to].reachMark, c.mark);
  }
}

}  // namespace
}  // namespace unittest
