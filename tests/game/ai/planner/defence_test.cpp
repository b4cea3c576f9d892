// Defence: the moves toward a province short of strength, the staging
// province, the guards beside the attack targets, the reinforcement of the
// defence list, and the movement phase carrying out the rows.
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/commands/core.h"
#include "game/ai/defence.h"
#include "game/ai/planner.h"
#include "game/ai/strength.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/movement.h"
#include "game/units/unit_services.h"
#include "game/units/units_in_reach.h"
#include "planner_fixture.h"

namespace aitest {
namespace {

using namespace game::ai;

// Nation 0 holds 0 (the province to defend) and 1 (the reserve); nation 1,
// at war with it, holds 2 beside 0.
class DefenceTest : public PlannerTest {
 protected:
  // The strength ratings and the reserve stack are in place before the priorities are computed,
  // and the stubs are installed first. A test that changes services_ or a fixture flag afterwards
  // calls Install() again.
  void SetUp() override {
    PlannerTest::SetUp();
    AllComputer();
    SideTable[0].member = 1;
    SideTable[1].member = 2;
    War(0, 1);
    Province(0, 1, 0);
    Province(1, 1, 0);
    Province(2, 1, 1);
    Link(0, 1, kPathLand);
    Link(0, 2, kPathLand);
    Rate(0, kInfantry, 200, 200);
    Rate(0, kTank, 200, 200);
    reserve_ = Stack(1, 0, 0, kInfantry, 10);
    // The sea transport is a stub: it records nation, target, staging, landing and objective in
    // calls_ and hands back the strength already present, so it adds nothing to the result.
    services_.moveUnitsToTarget = [this](int32_t n, int32_t t, int32_t staging, int32_t present, int32_t,
                                         int32_t landing, int32_t objective) {
      calls_.push_back("bySea " + std::to_string(n) + " " + std::to_string(t) + " " + std::to_string(staging) + " " +
                       std::to_string(landing) + " " + std::to_string(objective));
      return present;
    };
    Install();
    SeedRandom(3);
    ComputeProvincePriorities(0);
  }
  // Slot of the ten infantry in province 1, set anew by each SetUp(). Tests that must not use this
  // stack take its free numbers away or clear the slot.
  int32_t reserve_ = -1;
};

TEST_F(DefenceTest, ADefenceMoveStopsAtTheNeedSplittingTheLastStack) {
  // A second stack equal to the reserve, so either may be drawn. The checks below go by m.slot and
  // do not assume which one moved.
  const int32_t far = Stack(1, 0, 0, kInfantry, 10);
  const int32_t got = MoveToProvince(0, 0, 0, 500, 1, 0);
  ASSERT_EQ(moves_.size(), 1u);
  const PlannedMove& m = moves_[0];
  EXPECT_EQ(m.from, 1);
  EXPECT_EQ(m.target, 0);
  EXPECT_EQ(m.attack, 0);
  EXPECT_EQ(m.march, 0);
  EXPECT_EQ(m.boardSlot, -1);
  // At 250 a unit, 500 needs exactly 2 units; at 150 it needs 3.3, rounded up to 4.
  EXPECT_GE(m.count, 2);
  EXPECT_LE(m.count, 4) << "each unit is worth 150-250: 500 needs 2-4 of the 10";
  // The division drops the fraction, so the check below takes off one more point. With 700 from 3
  // units, perUnit is 233 and 700 - 233 - 1 = 466, under the need of 500.
  const int32_t perUnit = got / m.count;
  EXPECT_GE(got, 500);
  EXPECT_LT(got - perUnit - 1, 500) << "one unit less would not have reached the need";
  const UnitSlot& s = UnitSlotTable[1][0][m.slot];
  EXPECT_EQ(s.freeNumbers, 10 - m.count);
  EXPECT_EQ(UnitSlotTable[1][0][m.slot == far ? reserve_ : far].freeNumbers, 10) << "the other stack stays";
  EXPECT_EQ(NationOrderTable[0].moves[0].orderNumber, 1);
}

// A defence move's searches (short moves, then long ones) share one sweep of
// the stack table: the stacks end lit and dimmed as after the same searches
// one by one.
TEST_F(DefenceTest, ADefenceMoveLightsTheStacksAsItsSearchesOneByOne) {
  // Keeps only the last state of each stack, by province, side and slot. The comparison is
  // therefore of the end result, and the number of times a stack was lit on the way does not
  // matter.
  std::map<std::tuple<int32_t, int32_t, int32_t>, char> last;  // 'L' lit, 'D' dimmed
  game::units::UnitServices lighting;
  lighting.highlightUnitSlotObjects = [&](int32_t p, int32_t s, int32_t k) {
    UnitSlotTable[p][s][k].active = 1;
    last[{p, s, k}] = 'L';
  };
  // A dim call clears the active mark only when clear is 1, but it is recorded as dimmed either
  // way.
  lighting.dimUnitSlotObjects = [&](int32_t p, int32_t s, int32_t k, uint8_t clear) {
    if (clear == 1) UnitSlotTable[p][s][k].active = 0;
    last[{p, s, k}] = 'D';
  };
  game::units::SetUnitServices(lighting);
  Stack(0, 0, 0, kTank, 3);
  Stack(2, 0, 1, kInfantry, 4);
  markAll_ = false;
  Install();
  MoveToProvince(0, 0, 0, 100000, 1, 0);  // more than every stack: both kinds of search run
  const auto afterMove = last;
  std::vector<std::array<int32_t, 4>> searches;  // target, nation, range kind, ready only
  // calls_ may hold other records too; only lines from which all four numbers can be read are
  // replayed, in their original order.
  for (const std::string& call : calls_) {
    std::array<int32_t, 4> a{};
    if (std::sscanf(call.c_str(), "reach %d %d %d %d", &a[0], &a[1], &a[2], &a[3]) == 4) searches.push_back(a);
  }
  ASSERT_GE(searches.size(), 2u);
  last.clear();
  for (const auto& [target, nation, kind, ready] : searches)
    game::units::MarkUnitsInReach(target, nation, kind, 0, static_cast<uint8_t>(ready), 1);
  // Without this check two empty maps would compare equal and the test would prove nothing.
  EXPECT_FALSE(afterMove.empty());
  EXPECT_EQ(afterMove, last);
  // The lighting callbacks hold references to the local map, so they must be gone before the test
  // returns.
  game::units::SetUnitServices({});
}

// The escorts' own searches light other stacks: the walk goes on with the
// stacks they left active, in the province it stood in and beyond.
TEST_F(DefenceTest, AfterTheEscortsSearchesTheMovesTakeTheStacksTheyLeftActive) {
  struct Case {
    const char* what;
    bool escortsSearch;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> moves;  // nation, from, march
  };
  // Without a search, our two ships in 3 go, then the one in 1. With it, the battleship goes
  // first, then the search lights nation 2's ships and dims ours: the walk takes the ally's
  // destroyer in 3, nothing in 1 and the ally's in 4. Our own destroyers in 3 and 1 follow only as
  // long moves, with march 1.
  const Case cases[] = {
      {"escorts without a search", false, {{0, 3, 0}, {0, 3, 0}, {0, 1, 0}}},
      {"escorts that light the ally's ships", true, {{0, 3, 0}, {2, 3, 0}, {2, 4, 0}, {0, 3, 1}, {0, 1, 1}}},
  };
  for (const Case& c : cases) {
    SetUp();
    SideTable[2].member = 1;
    RelationTable[0][2] = RelationTable[2][0] = 1;
    Province(3, 1, 0);
    Province(4, 1, 2);
    Rate(0, kBattleship, 0, 0, 0, 0, 0, 10000);
    Rate(0, kDestroyer, 0, 0, 0, 0, 0, 10000);
    Stack(3, 0, 0, kBattleship, 1);  // sent first: its escorts search
    Stack(3, 0, 2, kDestroyer, 1);   // the ally's, after it in its province
    Stack(3, 0, 0, kDestroyer, 1);   // ours, after it: the escorts' search dims it
    Stack(1, 0, 0, kDestroyer, 1);
    Stack(4, 0, 2, kDestroyer, 1);
    // The infantry in province 1 must stay out of it, or its move would appear among the ships'.
    UnitSlotTable[1][0][reserve_].freeNumbers = 0;
    // The walk runs down the ranks: provinces 3, 1 and 4 in turn.
    const int32_t ranks[] = {4, 1, 3, 0, 2};
    // The two highest filled ranks hold province 2, the enemy's, and 0, the target itself; neither
    // yields a move. The remaining ranks are set to -1, meaning no province.
    for (int32_t r = 0; r < kProvinceCount; ++r) PlannerProvinceList[r].defenceRank = r < 5 ? ranks[r] : -1;
    services_.sendEscorts = [&c](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
      if (c.escortsSearch) game::ai::hook::MarkUnitsInReach(0, 2, 1, 0, 1, 1);
      return 0;
    };
    Install();
    // The need is far above what all the ships are worth, so the walk never stops early and every
    // eligible stack shows up in the list.
    MoveToProvince(0, 0, 0, 1000000, 2, 0);
    std::vector<std::tuple<int32_t, int32_t, int32_t>> got;
    for (const PlannedMove& m : moves_) got.emplace_back(m.nation, m.from, m.march);
    EXPECT_EQ(got, c.moves) << c.what;
  }
}

// When the list refuses the row, the call must report no strength gained and leave no target on
// the stack, because a stack with a target is passed over by later moves.
TEST_F(DefenceTest, AFullMoveListKeepsTheStacksFree) {
  acceptMoves_ = false;
  EXPECT_EQ(MoveToProvince(0, 0, 0, 500, 1, 0), 0);
  const UnitSlot& s = UnitSlotTable[1][0][reserve_];
  EXPECT_EQ(s.freeNumbers, 10);
  EXPECT_EQ(s.targetProv, -1);
  EXPECT_EQ(s.targetNumbers, 0);
}

TEST_F(DefenceTest, StacksWithATargetOrNoReachNeverMove) {
  struct Case {
    const char* what;
    int32_t targetProv, targetNumbers;
    uint8_t reach;
  };
  // Each case breaks one condition alone: a target province with a count of 0, a count without a
  // province, and a stack that is not marked.
  const Case cases[] = {{"a target", 5, 0, 1}, {"a target count", -1, 3, 1}, {"no reach mark", -1, 0, 0}};
  for (const Case& c : cases) {
    moves_.clear();
    std::memset(&NationOrderTable, 0, sizeof NationOrderTable);
    UnitSlot& s = UnitSlotTable[1][0][reserve_];
    s.targetProv = c.targetProv;
    s.targetNumbers = c.targetNumbers;
    markAll_ = c.reach == 1;
    if (!markAll_) s.active = 0;
    // For the third case the search is replaced by one that marks nothing, so the cleared active
    // mark stays clear. The other two cases drop this replacement again on the next line.
    services_.markUnitsInReach = [](int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t) {};
    if (markAll_) services_.markUnitsInReach = nullptr;
    Install();
    MoveToProvince(0, 0, 0, 500, 1, 0);
    EXPECT_TRUE(moves_.empty()) << c.what;
  }
}

TEST_F(DefenceTest, LongMovesMarchOverSeveralTurns) {
  // The reserve stands in a province held by nobody: no short move from there.
  ProvinceTable[1].control = -1;
  UnitTypeTable[kInfantry].movementPoints = 4;
  const int32_t got = MoveToProvince(0, 0, 0, 500, 1, 0);
  ASSERT_EQ(moves_.size(), 1u);
  EXPECT_EQ(moves_[0].march, 1);
  // A long move also writes its target and count into the stack's own slot, matching the count of
  // the planned row.
  const UnitSlot& s = UnitSlotTable[1][0][reserve_];
  EXPECT_EQ(s.targetProv, 0);
  EXPECT_EQ(s.targetNumbers, moves_[0].count);
  EXPECT_GE(got, 500);
}

TEST_F(DefenceTest, AircraftMarchOnlyWithinTheirMovementPoints) {
  ProvinceTable[1].control = -1;
  UnitSlotTable[1][0][reserve_] = UnitSlot{};
  Rate(0, kBomber, 0, 3000);  // worth more than the bombers' draw bound of 8000
  Stack(1, 0, 0, kBomber, 5);
  UnitTypeTable[kBomber].movementPoints = 3;
  // The path of 5 comes first: it exceeds the 3 movement points, so the bombers stay free and the
  // same stack can serve the path of 3, which just fits.
  for (int32_t length : {5, 3}) {
    moves_.clear();
    services_.findProvincePath = [length](int32_t, int32_t, int32_t, int32_t, const char* type, uint8_t, uint8_t) {
      EXPECT_STREQ(type, "Air");
      return length;
    };
    Install();
    MoveToProvince(0, 0, 0, 500, 1, 0);
    EXPECT_EQ(moves_.size(), length <= 3 ? 1u : 0u) << length;
  }
}

TEST_F(DefenceTest, LandShortfallsGoBySeaFromTheStagingProvince) {
  UnitSlotTable[1][0][reserve_].freeNumbers = 0;
  NationTable[0].supplyCenters[4] = {1, -1};
  // Only province 1 can be reached, at length 1; -1 means no path. With 1 listed as a supply
  // center it becomes the staging province.
  services_.findProvincePath = [](int32_t, int32_t goal, int32_t, int32_t, const char*, uint8_t, uint8_t) {
    return goal == 1 ? 1 : -1;
  };
  Install();
  EXPECT_EQ(MoveToProvince(0, 0, 0, 500, 1, 1), 0);
  // Nation 0, target 0, staging 1, landing 1, no objective. The reserve has no free units, so
  // nothing went by land, and the stub returned the 0 already present.
  EXPECT_EQ(calls_.back(), "bySea 0 0 1 1 -1");
  calls_.clear();
  MoveToProvince(0, 0, 0, 500, 2, 1);  // a naval offensive: no sea transport
  for (const std::string& c : calls_) EXPECT_NE(c.rfind("bySea", 0), 0u);
}

TEST_F(DefenceTest, StagingPortsAndEnemyBorders) {
  Province(3, 0, -1);
  Province(4, 1, 0);
  Link(1, 3, kPathSeaPort);
  Link(0, 3, kPathSeaLand);
  Link(4, 3, kPathSeaPort);
  Link(0, 4, kPathLand);
  EXPECT_EQ(HasSeaPort(1), 1);
  // Province 0 touches the sea through a kPathSeaLand link, which does not count as a port.
  EXPECT_EQ(HasSeaPort(0), 0);
  EXPECT_EQ(HasSeaPort(-1), 0);
  EXPECT_EQ(BordersEnemy(0, 0), 1);
  EXPECT_EQ(BordersEnemy(1, 0), 0);
  EXPECT_EQ(BordersEnemy(2, 1), 1);
  services_.findProvincePath = [](int32_t, int32_t, int32_t, int32_t, const char*, uint8_t, uint8_t) { return -1; };
  Install();
  EXPECT_EQ(FindStagingProvince(0, 1), -1) << "a quiet port stages itself";
  EXPECT_EQ(FindStagingProvince(0, 0), -1) << "at the front without a port";
  Link(0, 3, kPathSeaPort);
  // Province 0 has a port now but still borders enemy province 2, so it cannot stage itself.
  // Provinces 1 and 4 are both quiet neighbours; 1 is met first.
  EXPECT_EQ(FindStagingProvince(0, 0), 1) << "the first quiet land neighbour";
  NationTable[0].supplyCenters[1] = {4, -1};
  NationTable[0].supplyCenters[5] = {0, -1};
  EXPECT_EQ(FindStagingProvince(0, 0), 0) << "an objective base stages itself";
  services_.findProvincePath = [](int32_t, int32_t goal, int32_t, int32_t, const char*, uint8_t, uint8_t) {
    return goal == 4 ? 2 : -1;
  };
  Install();
  // Province 1 staged itself while no base was listed. Now base 4 is reachable at length 2 and
  // takes precedence; base 0 has no path and is left out.
  EXPECT_EQ(FindStagingProvince(0, 1), 4) << "the nearest base by foot";
}

TEST_F(DefenceTest, DefendProvincesMovesStrengthIntoThreatenedProvinces) {
  Stack(2, 0, 1, kTank, 20);  // the threat beside province 0
  SeedRandom(8);
  DefendProvinces(0);
  EXPECT_GT(PlannerStrengthTable[0].attack, 0);
  // Other moves may be planned as well, so the test asks only for at least one from the reserve's
  // province into the threatened one.
  bool toZero = false;
  for (const PlannedMove& m : moves_) toZero |= m.target == 0 && m.from == 1;
  EXPECT_TRUE(toZero);
}

TEST_F(DefenceTest, GuardsGoBesideTheAttackTargets) {
  Rate(0, kTank, 0, 500);
  Stack(2, 0, 1, kTank, 10);  // strong defenders in the enemy province
  // The offensive is aimed at province 2. Of nation 0's provinces only 0 is linked to it, so the
  // guards can have no other target.
  NationOrderTable[0].offensives[0] = {2, 50, 1};
  SeedRandom(4);
  GuardAttackNeighbours(0);
  ASSERT_FALSE(moves_.empty());
  EXPECT_EQ(moves_[0].target, 0) << "the own province beside the target";
  EXPECT_EQ(moves_[0].attack, 0);
}

TEST_F(DefenceTest, ReinforceDefenceListAimsAtTwiceTheNeed) {
  Stack(2, 0, 1, kTank, 20);
  SeedRandom(6);
  ReinforceDefenceList(0);
  bool toZero = false;
  for (const PlannedMove& m : moves_) toZero |= m.target == 0;
  // Only the direction of the move is checked here, not how much strength was sent.
  EXPECT_TRUE(toZero);
}

TEST_F(DefenceTest, TheMovementPhaseCarriesOutADefenceMove) {
  MoveToProvince(0, 0, 0, 500, 1, 0);
  ASSERT_EQ(moves_.size(), 1u);
  game::flow::ResetEntries();
  std::vector<int32_t> moved;
  game::flow::UnitEntries units;
  units.findProvincePath = [](int32_t, int32_t, int32_t, int32_t, const char*, int32_t, int32_t) { return 1; };
  units.moveStackAlongPath = [&](int32_t n, int32_t p, int32_t, int32_t slot, int32_t count, int32_t to, int32_t,
                                 int32_t, int32_t, int32_t keep) {
    moved.insert(moved.end(), {n, p, slot, count, to, keep});
    return 1;
  };
  game::flow::SetUnitEntries(units);
  // The phase keeps its progress in globals, so they are set to the start of a first pass with no
  // battle pending; values left by another test could make it skip the row.
  OrderExecutionState.battleProvince = -1;
  game::flow::MovePass = 1;
  game::flow::MoveScanIndex = 0;
  game::flow::LastMoveTarget = -1;
  game::flow::RunMovementPhase();
  // Each executed move appends six values, so six means exactly one move. Index 1 is the province
  // left, 3 the count and 4 the destination.
  ASSERT_EQ(moved.size(), 6u);
  EXPECT_EQ(moved[1], 1);
  EXPECT_EQ(moved[3], moves_[0].count);
  EXPECT_EQ(moved[4], 0);
  EXPECT_EQ(NationOrderTable[0].moves[0].orderNumber, 0) << "the row is used up";
  // The entries installed above refer to the local vector and must not outlive it.
  game::flow::ResetEntries();
}

}  // namespace
}  // namespace aitest
