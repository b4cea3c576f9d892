// The stacks of a nation in reach of a target: which are lit, which dimmed,
// and what the brightness hooks are asked.
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/units/path_search.h"
#include "game/units/units_in_reach.h"
#include "unit_fixture.h"

namespace unittest {
namespace {

using game::units::MarkUnitsInReach;
using Place = std::tuple<int32_t, int32_t, int32_t>;

class UnitsInReach : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearUnitTables();
    game::units::UnitServices services;
    services.highlightUnitSlotObjects = [this](int32_t p, int32_t s, int32_t k) {
      lit_.insert({p, s, k});
      last_[{p, s, k}] = 'L';
    };
    services.dimUnitSlotObjects = [this](int32_t p, int32_t s, int32_t k, uint8_t clear) {
      EXPECT_EQ(clear, 1);
      dimmed_.insert({p, s, k});
      last_[{p, s, k}] = 'D';
    };
    game::units::SetUnitServices(services);
    Type(kFoot, "Foot", 3);
    Type(kMech, "Mech", 3, "Tank");
    Type(kMot, "Mot", 3, "Truck");
    Type(kHorse, "Horse", 3, "Cavalry");
    Type(kAir, "Air", 3, "Fighter");
    Type(kShip, "Ship", 3, "DD");
    Type(kSub, "Sub", 3, "Sub");
    Type(kHeli, "Heli", 3, "Heli");
    Type(kSeaText, "Sea", 3, "MTB");
  }
  void TearDown() override { game::units::SetUnitServices({}); }

  static constexpr int32_t kFoot = 1, kMech = 2, kMot = 3, kHorse = 4, kAir = 5, kShip = 6, kSub = 7, kHeli = 8,
                           kSeaText = 9;
  std::set<Place> lit_, dimmed_;
  std::map<Place, char> last_;  // the last word on each stack: 'L' lit, 'D' dimmed
};

// A row of land provinces 0..n-1 of nation 0, held for a year.
void LandRow(int32_t n) {
  for (int32_t p = 0; p < n; ++p) {
    Province(p, kLand, 0);
    ProvinceTable[p].controlMonths = 12;
  }
  for (int32_t p = 0; p + 1 < n; ++p) Link(p, p + 1, kPathLand);
}

TEST_F(UnitsInReach, RangeKindEightRunsTenWavesAndMarksTruncatedCostEight) {
  LandRow(13);
  TerrainTypeTable[kLand].columns.timeFoot = 0.1f;  // every step adds 0.9
  for (int32_t p = 0; p < 13; ++p) Stack(p, 0, 0, 0, kFoot, 2);
  MarkUnitsInReach(0, 0, 8, 0, 0, 0);
  for (int32_t p = 0; p < 13; ++p) {
    const bool expected = p <= 10;  // province 10 costs 8.9, province 11 lies 11 steps out
    EXPECT_EQ(UnitSlotTable[p][0][0].active, expected ? 1 : 0) << p;
    EXPECT_EQ(lit_.count({p, 0, 0}), expected ? 1u : 0u) << p;
  }
  EXPECT_EQ(game::units::LastPathSteps, 10);
}

TEST_F(UnitsInReach, EachPassJudgesItsOwnGroupAndOthersStayDimmed) {
  LandRow(4);
  Province(5, kSea, -1);
  Link(0, 5, kPathSea);
  Link(2, 5, kPathSeaLand);
  // Aircraft reach province 3 only over an air link.
  Province(6, kLand, 0);
  ProvinceTable[6].controlMonths = 12;
  Link(0, 6, kPathAir);
  Stack(1, 0, 0, 0, kFoot, 1);
  Stack(1, 0, 1, 0, kHorse, 1);
  Stack(2, 0, 0, 0, kMech, 1);
  Stack(3, 0, 0, 0, kMot, 1);
  Stack(6, 0, 0, 0, kAir, 1);
  Stack(5, 0, 0, 0, kShip, 1);
  Stack(5, 0, 1, 0, kSub, 1);
  Stack(1, 0, 2, 0, kHeli, 1);
  Stack(5, 0, 2, 0, kSeaText, 1);
  Stack(6, 0, 1, 0, kFoot, 1);  // only an air link leads there
  Stack(1, 1, 0, 0, kFoot, 1);  // side 1 of a land province
  Stack(2, 0, 1, 4, kFoot, 1);  // another nation's stack
  UnitSlotTable[2][0][1].active = 1;
  MarkUnitsInReach(0, 0, 1, 0, 0, 0);
  const std::set<Place> expected = {{1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 0}, {6, 0, 0}, {5, 0, 0}, {5, 0, 1}};
  EXPECT_EQ(lit_, expected);
  const std::set<Place> dimmed = {{1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 0}, {6, 0, 0}, {5, 0, 0},
                                  {5, 0, 1}, {1, 0, 2}, {5, 0, 2}, {6, 0, 1}, {1, 1, 0}};
  EXPECT_EQ(dimmed_, dimmed) << "every stack of the nation is dimmed first, none of the others";
  EXPECT_EQ(UnitSlotTable[2][0][1].active, 0) << "every active byte is cleared";
  EXPECT_EQ(UnitSlotTable[1][1][0].active, 0);
  EXPECT_EQ(UnitSlotTable[1][0][2].active, 0);
  EXPECT_EQ(UnitSlotTable[6][0][1].active, 0);
}

TEST_F(UnitsInReach, AirAndSeaOnlyWithALandTargetMarksAircraftAlone) {
  LandRow(3);
  Province(5, kSea, -1);
  Link(0, 5, kPathSea);
  Stack(1, 0, 0, 0, kFoot, 1);
  Stack(1, 0, 1, 0, kAir, 1);
  Stack(5, 0, 0, 0, kShip, 1);
  MarkUnitsInReach(0, 0, 1, 1, 0, 0);
  EXPECT_EQ(lit_, (std::set<Place>{{1, 0, 1}}));

  // A sea target: ships count with range 1, whatever their type says.
  lit_.clear();
  Province(7, kSea, -1);
  Province(8, kSea, -1);
  Link(5, 7, kPathSea);
  Link(7, 8, kPathSea);
  Stack(8, 0, 0, 0, kShip, 1);
  Stack(7, 0, 0, 0, kSub, 1);
  MarkUnitsInReach(5, 0, 1, 1, 0, 0);
  EXPECT_EQ(lit_, (std::set<Place>{{1, 0, 1}, {5, 0, 0}, {7, 0, 0}}));
}

TEST_F(UnitsInReach, SeaZoneSideOneCountsUnlessItsHolderIsAtWar) {
  Province(0, kSea, 3);
  Province(1, kSea, 4);
  Link(0, 1, kPathSea);
  War(3, 0);
  Stack(0, 1, 0, 0, kShip, 1);
  Stack(1, 1, 0, 0, kSub, 1);
  MarkUnitsInReach(1, 0, 4, 0, 0, 0);
  EXPECT_EQ(UnitSlotTable[0][1][0].active, 0);
  EXPECT_EQ(UnitSlotTable[1][1][0].active, 1);
}

TEST_F(UnitsInReach, ReadyOnly) {
  LandRow(4);
  ProvinceTable[1].controlMonths = 1;  // taken last month
  ProvinceTable[3].control = 2;        // an ally's
  Ally(0, 2);
  Province(5, kSea, -1);
  Link(0, 5, kPathSea);
  Stack(1, 0, 0, 0, kFoot, 1);
  Stack(2, 0, 0, 0, kFoot, 1).freeForOrders = 0;
  Stack(2, 0, 1, 0, kFoot, 1).freeNumbers = 0;
  Stack(2, 0, 2, 0, kFoot, 1);
  Stack(3, 0, 0, 0, kFoot, 1);
  Stack(5, 0, 0, 0, kShip, 1);  // no soft attack
  UnitTypeTable[kFoot].strikeRange = 5;
  UnitTypeTable[kShip].strikeRange = 5;
  MarkUnitsInReach(0, 0, 0, 0, 1, 0);
  EXPECT_EQ(lit_, (std::set<Place>{{2, 0, 2}, {3, 0, 0}}));
  lit_.clear();
  UnitTypeTable[kShip].softAttack = 2;
  MarkUnitsInReach(0, 0, 0, 0, 1, 0);
  EXPECT_EQ(lit_, (std::set<Place>{{2, 0, 2}, {3, 0, 0}, {5, 0, 0}}));
}

TEST_F(UnitsInReach, TheLargestRangeOfUnitDataNeitherOverflowsNorRunsOn) {
  LandRow(3);
  UnitTypeTable[kFoot].strikeRange = INT_MAX;
  UnitTypeTable[kMech].movementPoints = INT_MAX;
  UnitTypeTable[kMech].strikeRange = INT_MAX;
  Stack(2, 0, 0, 0, kFoot, 1);
  Stack(1, 0, 0, 0, kMech, 1);
  MarkUnitsInReach(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(lit_, (std::set<Place>{{2, 0, 0}, {1, 0, 0}}));
  lit_.clear();
  MarkUnitsInReach(0, 0, 3, 0, 0, 0);  // movementPoints + strikeRange beyond int32
  EXPECT_EQ(lit_, (std::set<Place>{{2, 0, 0}, {1, 0, 0}}));
}

// What a stack shows after a call is what this call judged, whatever an
// earlier call lit: those in reach end lit, the others dimmed.
TEST_F(UnitsInReach, EachCallLeavesItsOwnJudgementOnEveryStack) {
  LandRow(8);
  for (int32_t p = 0; p < 8; ++p) Stack(p, 0, 0, 0, p % 2 ? kFoot : kMech, 1);
  Stack(3, 0, 1, 0, kAir, 1);
  MarkUnitsInReach(0, 0, 4, 0, 0, 0);
  for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(last_[Place(p, 0, 0)], p <= 4 ? 'L' : 'D') << p;
  EXPECT_EQ(last_[(Place{3, 0, 1})], 'L');
  MarkUnitsInReach(7, 0, 1, 0, 0, 0);
  for (int32_t p = 0; p < 8; ++p) {
    EXPECT_EQ(last_[Place(p, 0, 0)], p >= 4 ? 'L' : 'D') << p;
    EXPECT_EQ(UnitSlotTable[p][0][0].active, p >= 4 ? 1 : 0) << p;
  }
  EXPECT_EQ(last_[(Place{3, 0, 1})], 'D');
}

// The province search table after a call is that of its last flood ("Mot"),
// also when the nation has no stacks for the other floods.
TEST_F(UnitsInReach, TheSearchTableAfterwardsIsTheLastFloods) {
  LandRow(6);
  Province(6, kSea, -1);
  Link(2, 6, kPathSeaLand);
  Stack(4, 0, 0, 0, kAir, 1);
  for (const bool withStacks : {false, true}) {
    if (withStacks) {
      Stack(1, 0, 0, 0, kFoot, 1);
      Stack(6, 0, 0, 0, kShip, 1);
    }
    MarkUnitsInReach(0, 0, 5, 0, 0, 0);
    std::vector<std::tuple<float, float, float, int32_t, int32_t>> after;
    for (const ProvinceRecord& p : ProvinceTable)
      after.emplace_back(p.searchCostAir, p.searchCostLand, p.searchCostSea, p.searchSteps, p.searchState);
    const int32_t steps = game::units::LastPathSteps;
    game::units::FindProvincePath(0, -1, 6, 0, "Mot", 0, 0);
    for (int32_t p = 0; p < kProvinceCount; ++p) {
      const ProvinceRecord& r = ProvinceTable[p];
      ASSERT_EQ(after[p], std::make_tuple(r.searchCostAir, r.searchCostLand, r.searchCostSea, r.searchSteps,
                                          r.searchState))
          << p << (withStacks ? " with stacks of every group" : " with aircraft alone");
    }
    EXPECT_EQ(steps, game::units::LastPathSteps);
  }
}

// A batch of searches leaves every stack lit or dimmed and every active byte
// as the same searches one by one; it only waits with the lighting.
TEST_F(UnitsInReach, ABatchEndsAsTheSearchesOneByOne) {
  LandRow(10);
  for (int32_t p = 0; p < 10; ++p) {
    Stack(p, 0, 0, p % 3, p % 2 ? kFoot : kMech, 1);
    Stack(p, 0, 1, (p + 1) % 3, kAir, 1).secondMarkerObject = 3000 + p;
  }
  auto searches = [] {
    MarkUnitsInReach(0, 0, 1, 0, 0, 0);
    MarkUnitsInReach(9, 1, 2, 0, 0, 0);
    MarkUnitsInReach(5, 0, 4, 0, 0, 0);
    MarkUnitsInReach(2, 2, 1, 0, 0, 0);
    MarkUnitsInReach(7, 0, 1, 0, 0, 0);
  };
  auto actives = [] {
    std::vector<uint8_t> bytes;
    for (const auto& province : UnitSlotTable)
      for (const auto& side : province)
        for (const UnitSlot& s : side) bytes.push_back(s.active);
    return bytes;
  };
  searches();
  const std::map<Place, char> oneByOne = last_;
  const std::vector<uint8_t> activeOneByOne = actives();

  for (auto& [place, word] : last_) word = '?';
  for (int32_t p = 0; p < 10; ++p) UnitSlotTable[p][0][1].active = 1;
  {
    game::units::ReachLightingBatch outer;
    {
      game::units::ReachLightingBatch inner;
      searches();
    }
    for (const auto& [place, word] : last_) EXPECT_EQ(word, '?') << "lighting before the batch ends";
    EXPECT_EQ(actives(), activeOneByOne) << "the active bytes are set at once";
  }
  EXPECT_EQ(last_, oneByOne);
  EXPECT_EQ(actives(), activeOneByOne);
}

// Inside a batch the searches after the first reuse its sweep of the stack
// table: after every search the active bytes are those of the same search
// made alone, whatever nations come in turn (one without stacks, one outside
// the nation table), and a new batch sees the table as it is then.
TEST_F(UnitsInReach, EverySearchInABatchSetsTheActiveBytesOfTheSearchAlone) {
  LandRow(10);
  for (int32_t p = 0; p < 10; ++p) {
    Stack(p, 0, 0, p % 3, p % 2 ? kFoot : kMech, 1);
    Stack(p, 0, 1, (p + 1) % 3, kAir, 1);
  }
  Stack(4, 0, 2, 45, kFoot, 1);
  auto actives = [] {
    std::vector<uint8_t> bytes;
    for (const auto& province : UnitSlotTable)
      for (const auto& side : province)
        for (const UnitSlot& s : side) bytes.push_back(s.active);
    return bytes;
  };
  auto presetActives = [] {
    for (int32_t p = 0; p < 10; ++p) {
      UnitSlotTable[p][0][1].active = 1;
      UnitSlotTable[p][0][5].active = 1;  // an empty slot's byte too
    }
  };
  using Search = std::tuple<int32_t, int32_t, int32_t, uint8_t>;  // target, nation, range kind, air and sea only
  const std::vector<std::vector<Search>> runs = {
      {{0, 0, 1, 0}, {9, 0, 1, 0}, {5, 0, 4, 0}},
      {{0, 0, 1, 0}, {9, 1, 2, 0}, {3, 7, 1, 0}, {5, 0, 4, 0}, {2, 2, 1, 0}, {7, 0, 1, 0}},
      {{6, 1, 8, 0}, {4, 45, 1, 0}, {1, 1, 0, 0}, {4, 45, 4, 0}, {8, 2, 4, 1}, {8, 1, 4, 0}},
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    std::vector<std::vector<uint8_t>> alone;
    for (auto& [place, word] : last_) word = '?';
    presetActives();
    for (const auto& [target, nation, kind, airSea] : runs[r]) {
      MarkUnitsInReach(target, nation, kind, airSea, 0, 0);
      alone.push_back(actives());
    }
    const std::map<Place, char> lightingAlone = last_;
    for (auto& [place, word] : last_) word = '?';
    presetActives();
    {
      game::units::ReachLightingBatch batch;
      for (size_t i = 0; i < runs[r].size(); ++i) {
        const auto& [target, nation, kind, airSea] = runs[r][i];
        MarkUnitsInReach(target, nation, kind, airSea, 0, 0);
        EXPECT_EQ(actives(), alone[i]) << "run " << r << ", search " << i;
      }
    }
    EXPECT_EQ(last_, lightingAlone) << "run " << r;
    // The next batch sweeps the table again: a stack that moved is judged where it is.
    UnitSlotTable[9][0][1] = UnitSlotTable[0][0][1];
    UnitSlotTable[0][0][1] = UnitSlot{};
  }
}

// A batch sorts a nation's stacks by movement group at its first search and
// keeps that order for its later ones: with every group mixed along the row,
// free counts changing between the searches (as planned moves do), and the
// table changed between batches (a stack added, moved, lost, given another
// type; a unit type changed), every search sets the active bytes as the same
// search alone.
TEST_F(UnitsInReach, ABatchsSortedStacksFollowFreeCountsAndTheNextBatchSeesTheTable) {
  LandRow(10);
  const int32_t types[] = {kFoot, kAir, kMech, kHorse, kMot, kHeli};
  for (int32_t p = 0; p < 10; ++p)
    for (int32_t k = 0; k < 3; ++k) Stack(p, 0, k, (p + k) % 2, types[(p + 2 * k) % 6], 2);
  auto actives = [] {
    std::vector<uint8_t> bytes;
    for (const auto& province : UnitSlotTable)
      for (const auto& side : province)
        for (const UnitSlot& s : side) bytes.push_back(s.active);
    return bytes;
  };
  // What happens to the table before a run: the run's batch must not keep
  // anything of the batch before.
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const std::vector<Change> changes = {
      {"nothing", [] {}},
      {"a stack added", [] { Stack(6, 0, 7, 0, kMot, 3); }},
      {"a stack moved", [] {
         UnitSlotTable[2][0][9] = UnitSlotTable[8][0][0];
         UnitSlotTable[8][0][0] = UnitSlot{};
       }},
      {"a stack lost", [] { UnitSlotTable[3][0][1].numbers = 0; }},
      {"a stack given another type", [] { UnitSlotTable[5][0][2].unitType = kAir; }},
      {"a stack changing hands", [] { UnitSlotTable[4][0][0].nation = 1; }},
      {"a unit type moving farther", [] { UnitTypeTable[kMech].movementPoints = 9; }},
      {"a unit type moving in another group", [] { std::strcpy(UnitTypeTable[kHeli].movementTyp, "Air"); }},
  };
  // Each step: a search (target, nation, range kind, ready only), then the
  // free count of one stack set (place, free, free for orders).
  struct Step {
    int32_t target, nation, kind;
    uint8_t readyOnly;
    int32_t p, k, free;
    uint8_t freeForOrders;
  };
  const std::vector<Step> steps = {
      {0, 0, 1, 1, 1, 0, 0, 1}, {0, 0, 1, 1, 2, 1, 1, 0}, {9, 1, 4, 1, 2, 1, 2, 1},
      {0, 0, 4, 1, 0, 2, 0, 1}, {9, 1, 2, 0, 7, 1, 1, 1}, {4, 0, 12, 1, 5, 2, 2, 1},
      {9, 0, 1, 0, 3, 0, 1, 1},
  };
  for (const Change& change : changes) {
    change.apply();
    // Every free count back to the stack's size before each run.
    auto refill = [] {
      for (auto& province : UnitSlotTable)
        for (auto& side : province)
          for (UnitSlot& s : side) {
            s.freeNumbers = s.numbers;
            s.freeForOrders = 1;
          }
    };
    refill();
    std::vector<std::vector<uint8_t>> alone;
    for (const Step& step : steps) {
      MarkUnitsInReach(step.target, step.nation, step.kind, 0, step.readyOnly, 0);
      alone.push_back(actives());
      UnitSlotTable[step.p][0][step.k].freeNumbers = step.free;
      UnitSlotTable[step.p][0][step.k].freeForOrders = step.freeForOrders;
    }
    refill();
    {
      game::units::ReachLightingBatch batch;
      for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        MarkUnitsInReach(step.target, step.nation, step.kind, 0, step.readyOnly, 0);
        EXPECT_EQ(actives(), alone[i]) << change.what << ", search " << i;
        UnitSlotTable[step.p][0][step.k].freeNumbers = step.free;
        UnitSlotTable[step.p][0][step.k].freeForOrders = step.freeForOrders;
      }
    }
  }
}

// While a hold lives the searches light nothing; the stacks may change in
// between (one lost, one moved), and what brightens or refits a stack
// through the unit services settles the owed lighting first. Every object
// ends as bright as after the same steps one by one, and every search sets
// the active bytes as alone.
TEST_F(UnitsInReach, AHoldEndsWithEveryObjectAsTheStepsOneByOne) {
  std::map<int32_t, char> level;  // object number: 'D' dim, 'H' highlight, 'N' normal; 0 is none
  int32_t hookCalls = 0;
  game::units::UnitServices services;
  services.highlightUnitSlotObjects = [&](int32_t p, int32_t s, int32_t k) {
    ++hookCalls;
    UnitSlot& u = UnitSlotTable[p][s][k];
    u.active = 1;
    for (int32_t o : {u.markerObject, u.unitObject}) if (o > 0) level[o] = 'H';
  };
  services.dimUnitSlotObjects = [&](int32_t p, int32_t s, int32_t k, uint8_t clear) {
    ++hookCalls;
    UnitSlot& u = UnitSlotTable[p][s][k];
    if (clear == 1) u.active = 0;
    for (int32_t o : {u.markerObject, u.unitObject, u.secondMarkerObject}) if (o > 0) level[o] = 'D';
  };
  services.brightenUnitSlotObjects = [&](int32_t p, int32_t s, int32_t k, uint8_t active) {
    ++hookCalls;
    UnitSlot& u = UnitSlotTable[p][s][k];
    if (active == 1) u.active = 1;
    for (int32_t o : {u.markerObject, u.unitObject, u.secondMarkerObject}) if (o > 0) level[o] = 'N';
  };
  // A refit: the province's first stack gets a new plate, as bright as made.
  services.fitUnitObjectOnMap = [&](int32_t, int32_t, int32_t plate, int32_t, int32_t, int32_t, int32_t province,
                                    int32_t side, int32_t) {
    ++hookCalls;
    UnitSlotTable[province][side][0].markerObject = plate;
  };
  auto actives = [] {
    std::vector<uint8_t> bytes;
    for (const auto& province : UnitSlotTable)
      for (const auto& side : province)
        for (const UnitSlot& s : side) bytes.push_back(s.active);
    return bytes;
  };
  struct Outcome {
    std::map<int32_t, char> level;
    std::vector<std::vector<uint8_t>> actives;
  };
  auto play = [&](bool hold) {
    ClearUnitTables();  // the services too
    game::units::SetUnitServices(services);
    Type(kFoot, "Foot", 3);
    Type(kMech, "Mech", 3, "Tank");
    Type(kAir, "Air", 3, "Fighter");
    LandRow(10);
    for (int32_t p = 0; p < 10; ++p) {
      Stack(p, 0, 0, p % 3, p % 2 ? kFoot : kMech, 1).unitObject = 4000 + p;
      Stack(p, 0, 1, (p + 1) % 3, kAir, 1).secondMarkerObject = 3000 + p;
    }
    level.clear();
    Outcome out;
    std::optional<game::units::ReachLightingHold> lighting;
    if (hold) lighting.emplace();
    auto search = [&](int32_t target, int32_t nation, int32_t kind) {
      MarkUnitsInReach(target, nation, kind, 0, 0, 0);
      out.actives.push_back(actives());
    };
    search(0, 0, 1);
    search(9, 1, 2);
    UnitSlotTable[3][0][0].numbers = 0;  // a stack lost
    UnitSlotTable[8][0][2] = UnitSlotTable[2][0][0];  // and one moved
    UnitSlotTable[2][0][0] = UnitSlot{};
    search(5, 0, 4);
    {
      // A batch inside the hold: its lighting waits for the hold too.
      game::units::ReachLightingBatch batch;
      search(6, 1, 4);
      search(1, 0, 1);
    }
    // A nation-1 stack refitted and one brightened, each with lighting owed;
    // nation 1 is searched no more after them.
    game::units::svc::FitUnitObjectOnMap(1, 1, 2900, kFoot, 0, 0, 7, 0, -1);
    search(6, 1, 4);
    game::units::svc::BrightenUnitSlotObjects(4, 0, 0, 1);
    const std::map<int32_t, char> afterRefit = level;
    const int32_t callsAfterRefit = hookCalls;
    search(2, 2, 1);
    search(7, 0, 1);
    if (hold) {
      EXPECT_EQ(level, afterRefit) << "lighting before the hold ends";
      EXPECT_EQ(hookCalls, callsAfterRefit);
    }
    lighting.reset();
    out.level = level;
    return out;
  };
  const Outcome oneByOne = play(false);
  const Outcome held = play(true);
  EXPECT_EQ(held.level, oneByOne.level);
  ASSERT_EQ(held.actives.size(), oneByOne.actives.size());
  for (size_t i = 0; i < held.actives.size(); ++i) EXPECT_EQ(held.actives[i], oneByOne.actives[i]) << "search " << i;
  // The brightened stack stays bright; the old plate and the new one are dim.
  EXPECT_EQ(held.level.at(UnitSlotTable[4][0][0].markerObject), 'N');
  EXPECT_EQ(held.level.at(2900), 'D');
  EXPECT_EQ(held.level.at(2000 + 7 * 32), 'D');
}

TEST_F(UnitsInReach, AStackOutsideTheTypeTableIsPassedOver) {
  LandRow(2);
  Stack(1, 0, 0, 0, kFoot, 1).unitType = 400;
  MarkUnitsInReach(0, 0, 4, 0, 0, 0);
  EXPECT_TRUE(lit_.empty());
  MarkUnitsInReach(-5, 0, 4, 0, 0, 0);
  EXPECT_EQ(UnitSlotTable[1][0][0].active, 0);
}


// While lighting waits, a search repeated on an unchanged map is read from
// what the first one left; every change of what a flood reads between the
// searches (or between two holds) must show as it does in searches alone.
TEST_F(UnitsInReach, RepeatedSearchesWhileLightingWaitsSeeEveryChangeOfTheMap) {
  // mapItself: a change of the map itself, which nothing makes while lighting waits.
  struct Case {
    const char* name;
    bool mapItself;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"unchanged", false, [] {}},
      {"a province taken", false, [] { ProvinceTable[2].control = 1; }},
      {"an ally no longer", false, [] { RelationTable[0][3] = RelationTable[3][0] = 0; }},
      {"another side", false, [] { SideTable[3].member = 2; }},
      {"the weather", false, [] { ProvinceTable[1].weather = 1; }},
      {"the phase", false, [] { PhaseCode = 6; }},
      {"a link cut", true, [] { PathTable[1][1].distance = 0; }},
      {"other terrain", true, [] { ProvinceTable[4].terrain = kSea; }},
      {"the weather times", true, [] { WeatherTable[0].columns.timeFoot = -2.0f; }},
  };
  // The stacks' active bytes and the search table after the second search.
  using Picture = std::vector<std::tuple<int32_t, float, float, float, int32_t, int32_t>>;
  auto run = [&](const Case& c, int mode) {
    SetUp();  // fresh tables and unit types
    LandRow(7);
    Province(5, kLand, 3);
    Ally(0, 3);
    Province(8, kSea, -1);
    Link(0, 8, kPathSeaLand);
    for (MoveCombatColumns* c : {&TerrainTypeTable[kLand].columns, &WeatherTable[1].columns})
      c->timeFoot = c->timeMech = c->timeMot = c->timeAir = c->timeShip = 0.5f;
    for (ProvinceRecord& p : ProvinceTable) p.weather = 0;
    for (int32_t p = 0; p < 7; ++p) Stack(p, 0, 0, 0, p % 2 ? kFoot : kMech, 1);
    Stack(2, 0, 1, 0, kAir, 1);
    Stack(5, 0, 2, 0, kMot, 1);
    Stack(8, 0, 0, 0, kShip, 1);
    Picture picture;
    auto search = [] { MarkUnitsInReach(0, 0, 4, 0, 0, 1); };
    // mode 0: searches alone, 1: in one hold, 2: alone without the change, 3: a hold each,
    // 4: a batch each in one hold.
    if (mode == 1) {
      game::units::ReachLightingHold hold;
      search();
      c.change();
      search();
    } else if (mode == 4) {
      game::units::ReachLightingHold hold;
      search();
      {
        game::units::ReachLightingBatch batch;
        search();
      }
      c.change();
      game::units::ReachLightingBatch batch;
      search();
    } else if (mode == 3) {
      {
        game::units::ReachLightingHold hold;
        search();
      }
      c.change();
      game::units::ReachLightingHold hold;
      search();
    } else {
      search();
      if (mode == 0) c.change();
      search();
    }
    for (int32_t p = 0; p < kProvinceCount; ++p) {
      const ProvinceRecord& r = ProvinceTable[p];
      // Every slot's active byte mixed into one value (unsigned: it wraps).
      uint32_t active = 0;
      for (const auto& side : UnitSlotTable[p])
        for (const UnitSlot& s : side) active = active * 3u + s.active;
      picture.emplace_back(static_cast<int32_t>(active), r.searchCostAir, r.searchCostLand, r.searchCostSea, r.searchSteps,
                           r.searchState);
    }
    picture.emplace_back(game::units::LastPathSteps, 0.0f, 0.0f, 0.0f, 0, 0);
    return picture;
  };
  for (const Case& c : cases) {
    const Picture alone = run(c, 0);
    if (!c.mapItself) {
      EXPECT_EQ(run(c, 1), alone) << c.name << " in one hold";
      EXPECT_EQ(run(c, 4), alone) << c.name << " between two batches of one hold";
    }
    EXPECT_EQ(run(c, 3), alone) << c.name << " between two holds";
    if (std::string(c.name) != "unchanged") {
      EXPECT_NE(run(c, 2), alone) << c.name << " changes nothing here";
    }
  }
}

TEST_F(UnitsInReach, TheStacksABatchsLastSearchLitAreTheActiveOnesAfterEverySearch) {
  LandRow(7);
  Province(8, kSea, -1);
  Link(0, 8, kPathSeaLand);
  Ally(0, 3);
  for (int32_t p = 0; p < 7; ++p) {
    Stack(p, 0, 0, 0, p % 2 ? kFoot : kMech, 1);
    Stack(p, 0, 3, 3, kFoot, 2);
  }
  Stack(2, 0, 1, 0, kAir, 1);
  Stack(8, 0, 0, 0, kShip, 1);
  Stack(8, 1, 2, 3, kShip, 1);
  // The places whose active bytes are set, and those the batch's last search names.
  auto active = [] {
    std::set<int32_t> places;
    for (int32_t p = 0; p < kProvinceCount; ++p)
      for (int32_t s = 0; s < kSideCount; ++s)
        for (int32_t k = 0; k < kSlotCount; ++k)
          if (UnitSlotTable[p][s][k].active) places.insert((p * kSideCount + s) * kSlotCount + k);
    return places;
  };
  auto named = [] {
    const uint16_t* places = nullptr;
    const int32_t count = game::units::StacksLitByLastSearch(&places);
    std::set<int32_t> out;
    for (int32_t i = 0; i < count; ++i) out.insert(places[i]);
    return std::make_pair(count, out);
  };
  UnitSlotTable[4][0][3].active = 1;  // left by an earlier search
  EXPECT_EQ(named().first, -1) << "no batch";
  game::units::ReachLightingBatch batch;
  EXPECT_EQ(named().first, -1) << "a batch before its first search";
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"nation 0 from province 0", [] { MarkUnitsInReach(0, 0, 1, 0, 0, 1); }},
      {"the same again", [] { MarkUnitsInReach(0, 0, 1, 0, 0, 1); }},
      {"nation 3, a wider range", [] { MarkUnitsInReach(3, 3, 6, 0, 0, 1); }},
      {"nation 0 from the far end", [] { MarkUnitsInReach(6, 0, 2, 0, 0, 1); }},
      {"ready stacks after a free count went", [] {
         UnitSlotTable[5][0][0].freeNumbers = 0;
         MarkUnitsInReach(6, 0, 2, 0, 1, 1);
       }},
      {"air and sea alone toward the sea", [] { MarkUnitsInReach(8, 0, 4, 1, 0, 1); }},
      {"a nation outside the tables", [] { MarkUnitsInReach(0, -1, 4, 0, 0, 1); }},
      {"nation 3 after it", [] { MarkUnitsInReach(8, 3, 4, 0, 0, 1); }},
      {"nothing in reach", [] { MarkUnitsInReach(0, 0, 0, 1, 0, 1); }},
  };
  size_t litAtAll = 0;
  for (const Step& step : steps) {
    step.run();
    const auto [count, places] = named();
    EXPECT_EQ(count, static_cast<int32_t>(places.size())) << step.name << ": each stack once";
    EXPECT_EQ(places, active()) << step.name;
    litAtAll += places.size();
  }
  EXPECT_GT(litAtAll, 10u) << "the searches light stacks";
}

}  // namespace
}  // namespace unittest
