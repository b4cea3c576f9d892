// Offensives: the budget of the three slots, the candidates and their
// take-back, the seaborne and landing targets, the war on minors, the free
// units of the order screens and what the turn execution does with the rows.
#include <cstring>

#include "engine/commands/core.h"
#include "game/ai/offensives.h"
#include "game/ai/planner.h"
#include "game/ai/strength.h"
#include "game/data/calendar.h"
#include "game/data/income.h"
#include "game/data/learning.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/land_battle.h"
#include "planner_fixture.h"

namespace aitest {
namespace {

using namespace game::ai;

// Nation 0 (side 1) against nation 1 (side 2). Enemy provinces 1, 2 and 3;
// nation 0's armies stand in 10, 11 and 12, each beside one of them (and
// only in reach of that one).
class OffensiveTest : public PlannerTest {
 protected:
  void SetUp() override {
    PlannerTest::SetUp();
    AllComputer();
    SideTable[0].member = 1;
    SideTable[1].member = 2;
    War(0, 1);
    for (int32_t i = 0; i < 3; ++i) {
      Province(1 + i, 1, 1);
      Province(10 + i, 1, 0);
      Link(1 + i, 10 + i, kPathLand);
      Stack(10 + i, 0, 0, kInfantry, 20);
    }
    Rate(0, kInfantry, 100, 100);
    UnitTypeTable[kInfantry].strikeRange = 1;
    PlannerAggression = 200;
    // Reach: the stacks beside the target (or in it).
    services_.markUnitsInReach = [this](int32_t target, int32_t nation, int32_t, uint8_t, uint8_t, uint8_t) {
      calls_.push_back("reach " + std::to_string(target) + " " + std::to_string(nation));
      for (int32_t p = 0; p < kProvinceCount; ++p) {
        bool near = p == target;
        for (const PathRecord& l : PathTable[p]) near |= l.distance > 0 && l.province == target;
        // A search writes 0 as well as 1, so it replaces the marks of the search before it instead
        // of adding to them. The test of the escorts' searches depends on this.
        for (auto& side : UnitSlotTable[p])
          for (UnitSlot& u : side) u.active = near && u.nation == nation && u.numbers > 0 ? 1 : 0;
      }
    };
    declared_.clear();
    services_.declareWar = [this](int32_t a, int32_t b, int32_t mode) {
      declared_.push_back({a, b, mode});
      return 1;
    };
    services_.computeDiplomacyCost = [](int32_t, int32_t, int32_t) { return 300; };
    Install();
    SeedRandom(7);
    ComputeProvincePriorities(0);
  }
  int32_t PlacedCount() const {
    int32_t placed = 0;
    for (const OffensiveOrder& o : NationOrderTable[0].offensives) placed += o.orderNumber > 0;
    return placed;
  }
  struct War3 {
    int32_t a, b, mode;
  };
  std::vector<War3> declared_;
};

// Half the stock is the budget, and slots of 50, 200 and 400 PP are placed in that order while it
// lasts. 1300 PP gives 650 and pays for all three; 600 gives 300, which covers 50 + 200 but not
// the third; 99 gives less than 50, so nothing is placed.
TEST_F(OffensiveTest, TheBudgetIsHalfThePPStock) {
  struct Case {
    int32_t pp, placed, planned;
  };
  const Case cases[] = {{100, 1, 50}, {1300, 3, 650}, {600, 2, 250}, {99, 0, 0}};
  for (const Case& c : cases) {
    std::memset(&NationOrderTable, 0, sizeof NationOrderTable);
    for (int32_t p : {10, 11, 12}) UnitSlotTable[p][0][0].freeNumbers = 20;
    StockTable[0].pp = c.pp;
    SeedRandom(7);
    // The result is 1 even for the 99 PP case that places nothing; the next test gets 0 because
    // its only enemy is out of the game.
    EXPECT_EQ(PlanOffensives(0), 1);
    EXPECT_EQ(PlacedCount(), c.placed) << c.pp;
    for (int32_t k = 0; k < c.placed; ++k) {
      const OffensiveOrder& o = NationOrderTable[0].offensives[k];
      EXPECT_EQ(o.costPP, kOffensiveSizes[k]);
      EXPECT_GE(o.province, 1);
      EXPECT_LE(o.province, 3);
    }
    EXPECT_EQ(StockTable[0].pp, c.pp) << "the planner does not charge the stock";
    // PlannerStockPP is the planner's own running figure: with 600 PP and offensives for 250 it
    // ends at 350, while the stock stays at 600 until the execution charges it.
    EXPECT_EQ(PlannerStockPP, c.pp - c.planned);
    EXPECT_EQ(OffensiveIndex, 0);
  }
}

TEST_F(OffensiveTest, WarOnlyWithMajorsOutOfTheGamePlansNothing) {
  NationTable[1].playerControl = -1;
  StockTable[0].pp = 1300;
  EXPECT_EQ(PlanOffensives(0), 0);
  EXPECT_EQ(PlacedCount(), 0);
  EXPECT_TRUE(moves_.empty());
  for (const std::string& c : calls_) EXPECT_NE(c, "planObjectiveAttacks 0");
}

// The slot assigns units first and judges the strength afterwards. The attack is worth 20 x 100 =
// 2000, which at aggression 10 counts a fifth, 400, against the defenders' 8 x 100 = 800. So the
// slot fails and has to clear its move rows and give the units back.
TEST_F(OffensiveTest, AFailedSlotTakesItsMovesBack) {
  // The army stands in an ally's province (no garrison is kept there).
  Province(10, 1, 2);
  SideTable[2].member = 1;
  Ally(0, 2);
  War(2, 1);
  NationTable[2].playerControl = 1;
  ProvinceTable[2].markerObject = 0;  // only province 1 is a target
  ProvinceTable[3].markerObject = 0;
  Rate(0, kTank, 0, 100);
  Stack(1, 0, 1, kTank, 8);  // defenders: about 40 % of the attackers
  PlannerAggression = 10;    // the gathered strength counts a fifth
  StockTable[0].pp = 1000;
  OffensiveIndex = 0;
  SeedRandom(5);
  // SetUp ranked the provinces before the changes above; without a new ranking the lists would
  // still name provinces 2 and 3.
  ComputeProvincePriorities(0);
  EXPECT_EQ(PlanOffensiveSlot(0, 1.0f, 50), 0);
  // moves_ is a log that the take-back does not touch, so it still shows the assignment after the
  // order rows are cleared.
  EXPECT_FALSE(moves_.empty()) << "units were assigned before the slot failed";
  for (const MoveOrder& m : NationOrderTable[0].moves) {
    EXPECT_EQ(m.orderNumber, 0);
    EXPECT_EQ(m.count, 0);
  }
  const UnitSlot& s = UnitSlotTable[10][0][0];
  EXPECT_EQ(s.freeNumbers, 20);
  EXPECT_EQ(s.freeForOrders, 1);
  EXPECT_EQ(NationOrderTable[0].offensives[0].orderNumber, 0);
}

TEST_F(OffensiveTest, AFullMoveListKeepsTheFreeCounts) {
  acceptMoves_ = false;
  StockTable[0].pp = 1300;
  SeedRandom(7);
  PlanOffensives(0);
  EXPECT_EQ(PlacedCount(), 0) << "no land unit could be sent";
  for (int32_t p : {10, 11, 12}) {
    const UnitSlot& s = UnitSlotTable[p][0][0];
    EXPECT_EQ(s.freeNumbers, 20) << p;
  }
}

// Follows one offensive from plan to execution: 100 PP give a budget of 50, which pays for the
// first slot, and the rows written for it must have the form the execution reads.
TEST_F(OffensiveTest, ThePlacedOffensiveIsFoughtAndPaidOnceByTheExecution) {
  StockTable[0].pp = 100;
  SeedRandom(7);
  PlanOffensives(0);
  ASSERT_EQ(PlacedCount(), 1);
  const int32_t target = NationOrderTable[0].offensives[0].province;
  bool attackRow = false;
  for (const MoveOrder& m : NationOrderTable[0].moves)
    if (m.orderNumber > 0) {
      attackRow = true;
      EXPECT_EQ(m.toProvince, target);
      EXPECT_EQ(m.toSide, 1);
      EXPECT_EQ(m.moveDone, 1);
      EXPECT_EQ(m.keepTarget, 0);
      EXPECT_EQ(m.toSlot, -1);
    }
  ASSERT_TRUE(attackRow);
  // The execution chooses the battle and charges the offensive's 50 PP once.
  game::flow::ResetEntries();
  std::vector<int32_t> moved;
  game::flow::UnitEntries units;
  // Records the move and reports success without moving a unit. A call adds five values, so the
  // size of 5 checked below means exactly one call.
  units.moveStackAlongPath = [&](int32_t n, int32_t p, int32_t, int32_t slot, int32_t count, int32_t to, int32_t,
                                 int32_t, int32_t, int32_t) {
    moved.insert(moved.end(), {n, p, slot, count, to});
    return 1;
  };
  game::flow::SetUnitEntries(units);
  PhaseCode = 51;
  SinglePlayerGame = 1;
  game::flow::ContactScanProvince = kProvinceCount;
  // The stock is read right after this choice, so the charge of 50 PP belongs to this call and not
  // to the moves carried out later.
  EXPECT_EQ(game::flow::ChooseNextLandBattle(), target);
  EXPECT_EQ(StockTable[0].pp, 50);
  EXPECT_EQ(game::flow::ExecuteMovesIntoProvince(0, target), 1) << "the attack row is carried out";
  ASSERT_EQ(moved.size(), 5u);
  EXPECT_EQ(moved[0], 0);
  EXPECT_EQ(moved[4], target);
  // The installed mover refers to the local vector moved, so it must be gone before the test
  // returns.
  game::flow::ResetEntries();
  SinglePlayerGame = 0;
}

// The ship takes slot 0 and the infantry slots 1 to 4, bound for 2, 1, 2 and 4. A search frees the
// stacks that share the target it returns: the first call returns 2 and frees slots 1 and 3, while
// slot 2, bound for 1, stays as it was.
TEST_F(OffensiveTest, SeaborneTargetsAreTakenByKindInScanOrder) {
  Province(5, 0, 0);
  Province(4, 1, 20);  // a minor's province
  for (int32_t t : {1, 2, 3, 4}) Link(5, t, kPathSeaLand);
  const int32_t ship = Stack(5, 0, 0, kTransport, 5);
  for (int32_t t : {2, 1, 2, 4}) {
    const int32_t s = Stack(5, 0, 0, kInfantry, 2);
    UnitSlot& u = UnitSlotTable[5][0][s];
    u.carriedBy = ship;
    u.targetProv = t;
    u.targetNumbers = 2;
    u.freeForOrders = 0;
  }
  EXPECT_EQ(FindSeaborneTarget(0, 1), 2);
  EXPECT_EQ(UnitSlotTable[5][0][1].freeForOrders, 1);
  EXPECT_EQ(UnitSlotTable[5][0][3].freeForOrders, 1) << "a later stack with the same target";
  EXPECT_EQ(UnitSlotTable[5][0][2].freeForOrders, 0);
  EXPECT_EQ(FindSeaborneTarget(0, 2), 1);
  EXPECT_TRUE(declared_.empty());
  StockTable[0].pp = 10;
  // The stack bound for 4 heads for a minor's province. Finding it declares war and adds half the
  // quoted 300 PP to the stock: 10 + 150 = 160.
  EXPECT_EQ(FindSeaborneTarget(0, 3), 4);
  ASSERT_EQ(declared_.size(), 1u) << "the minor gets a declaration of war first";
  EXPECT_EQ(declared_[0].b, 20);
  EXPECT_EQ(declared_[0].mode, 2);
  EXPECT_EQ(StockTable[0].pp, 160);
  EXPECT_EQ(FindLandingTarget(0, 1), -1);
}

// The fixture's date, September 1939, is also the scenario start, so the target set here holds
// until TurnMonth becomes 10. From then on the search does not merely skip the target but erases
// it from the stack.
TEST_F(OffensiveTest, LandingTargetsCountOnlyAtTheScenarioStart) {
  const int32_t s = Stack(10, 0, 0, kInfantry, 4);
  UnitSlotTable[10][0][s].targetProv = 1;
  UnitSlotTable[10][0][s].targetNumbers = 4;
  EXPECT_EQ(FindLandingTarget(0, 1), 1);
  EXPECT_EQ(FindLandingTarget(0, 2), -1);
  TurnMonth = 10;
  EXPECT_EQ(FindLandingTarget(0, 1), -1);
  EXPECT_EQ(UnitSlotTable[10][0][s].targetProv, -1) << "after the start the scenario target is dropped";
  EXPECT_EQ(UnitSlotTable[10][0][s].targetNumbers, 0);
}

// A result of 1 lets the attack go on; 0 holds it back because a war had to be declared first. The
// minor's case also adds half of the 300 PP quote to the stock.
TEST_F(OffensiveTest, WarBeforeAttackDeclaresWarOnMinorsFirst) {
  struct Case {
    const char* what;
    int32_t holder, scenarioYear, year, seed;
    uint8_t result;
    size_t wars;
  };
  Province(20, 1, 14);
  Province(21, 1, 1);
  const Case cases[] = {
      {"a major's province", 1, 1939, 1939, 1, 1, 0},
      {"a minor's province", 14, 1942, 1942, 1, 0, 1},
  };
  for (const Case& c : cases) {
    declared_.clear();
    ProvinceTable[20].control = c.holder;
    StockTable[0].pp = 0;
    EXPECT_EQ(WarBeforeAttack(20, 21, 0), c.result) << c.what;
    EXPECT_EQ(declared_.size(), c.wars) << c.what;
    EXPECT_EQ(StockTable[0].pp, c.wars ? 150 : 0) << c.what;
  }
  // The 1939 script: nation 0 attacking province 10 from province 1 declares
  // war on nation 14 first, unless the draw is below 10.
  Province(10, 1, 1);
  ScenarioTable[0].turnYear = 1939;
  int32_t scripted = 0;
  for (int32_t seed = 1; seed <= 40; ++seed) {
    declared_.clear();
    SeedRandom(seed);
    // Draws seeds the generator and uses up a number, so the seed is set again below to make the
    // scripted rule meet the same draw.
    const int32_t draw = Draws(seed, {100})[0];
    SeedRandom(seed);
    const uint8_t r = ScriptedWarOnMinor(10, 1, 0);
    EXPECT_EQ(r, draw >= 10 ? 0 : 1) << "the attack waits for the declared war";
    EXPECT_EQ(declared_.size(), draw >= 10 ? 1u : 0u);
    scripted += !declared_.empty();
  }
  EXPECT_GT(scripted, 30);
  NationTable[14].playerControl = 1;
  declared_.clear();
  EXPECT_EQ(ScriptedWarOnMinor(10, 1, 0), 1);
  EXPECT_TRUE(declared_.empty()) << "a human minor is not scripted";
}

// Free counts are rebuilt from the stack sizes: the stale 3 becomes 20. An attack row leaves its
// whole stack unfree although it sends only 5 of 20, while a march row leaves its stack at 20.
TEST_F(OffensiveTest, MarkFreeUnitsAndUndoTheLastMove) {
  UnitSlot& s = UnitSlotTable[10][0][0];
  s.freeNumbers = 3;
  s.freeForOrders = 0;
  UnitSlotTable[11][0][0].freeNumbers = 0;
  ASSERT_TRUE(WritePlannedRow(0, 11, 0, 0, 5, 2, 1, 0, -1, -1, 0));
  ASSERT_TRUE(WritePlannedRow(0, 12, 0, 0, 5, 3, 0, 1, -1, -1, 0));
  MarkFreeUnitsForOrders(0);
  EXPECT_EQ(s.freeNumbers, 20);
  EXPECT_EQ(s.freeForOrders, 1);
  EXPECT_EQ(UnitSlotTable[11][0][0].freeNumbers, 0) << "an attack row takes its stack";
  EXPECT_EQ(UnitSlotTable[11][0][0].freeForOrders, 0);
  EXPECT_EQ(UnitSlotTable[12][0][0].freeNumbers, 20) << "a march does not";
  // Plays the deduction of the 5 marching units; undoing the row adds its count back, 15 + 5 = 20.
  UnitSlotTable[12][0][0].freeNumbers = 15;
  EXPECT_EQ(UndoLastPlannedMove(0), 1);
  EXPECT_EQ(UnitSlotTable[12][0][0].freeNumbers, 20);
  EXPECT_EQ(NationOrderTable[0].moves[1].orderNumber, 0);
  // Rows are undone from the last to the first, row 1 and then row 0. With no row left, or a
  // nation out of range, the result is -1.
  EXPECT_EQ(UndoLastPlannedMove(0), 0);
  EXPECT_EQ(UndoLastPlannedMove(0), -1);
  EXPECT_EQ(UndoLastPlannedMove(-1), -1);
}

// Marking the free units also plans moves: nation 0 sends units to the offensive of its human
// ally, here against province 2, which its army in province 11 borders.
TEST_F(OffensiveTest, HumanAlliesOffensivesGetUnits) {
  SideTable[2].member = 1;
  Ally(0, 2);
  War(2, 1);
  NationTable[2].playerControl = 1;
  NationOrderTable[2].offensives[0] = {2, 200, 4};
  MarkFreeUnitsForOrders(0);
  ASSERT_FALSE(moves_.empty());
  for (const PlannedMove& m : moves_) {
    EXPECT_EQ(m.nation, 0);
    EXPECT_EQ(m.target, 2);
    EXPECT_EQ(m.attack, 1);
  }
}

TEST_F(OffensiveTest, NavalStrikesSendShipsAgainstAWeakerFleet) {
  Province(30, 0, 1);
  Province(31, 0, 0);
  Link(30, 31, kPathSea);
  Rate(0, kDestroyer, 0, 0, 0, 0, 300, 300);
  Stack(31, 0, 0, kDestroyer, 4);
  Stack(30, 0, 1, kDestroyer, 1);
  SeedRandom(2);
  // Both sea zones were added after SetUp ranked the map, so the ranking has to be made again
  // before the strikes are planned.
  ComputeProvincePriorities(0);
  PlanNavalStrikes(0);
  ASSERT_FALSE(moves_.empty());
  EXPECT_EQ(moves_[0].target, 30);
  EXPECT_EQ(moves_[0].from, 31);
  EXPECT_EQ(moves_[0].attack, 1);
}

// The escorts' own searches change which stacks are active: the passes go
// on with those they left.
TEST_F(OffensiveTest, AfterTheEscortsSearchesTheOffensiveTakesTheStacksTheyLeftActive) {
  struct Case {
    const char* what;
    bool escortsSearch;
    std::vector<std::pair<int32_t, int32_t>> moves;  // nation, from
  };
  const Case cases[] = {
      {"escorts without a search", false, {{0, 10}, {0, 10}}},
      {"escorts whose search lights the ships beside province 2", true, {{0, 10}, {0, 11}}},
  };
  for (const Case& c : cases) {
    SetUp();
    Rate(0, kBattleship, 0, 0, 0, 0, 10000, 0);
    Rate(0, kDestroyer, 0, 0, 0, 0, 10000, 0);
    Stack(10, 0, 0, kBattleship, 1);  // sent first: its escorts search
    Stack(10, 0, 0, kDestroyer, 1);   // beside it, dimmed by that search
    Stack(11, 0, 0, kDestroyer, 1);   // lit by it
    services_.sendEscorts = [&c](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
      // The battleship in province 10 goes first. This search is centred on province 2, so
      // province 10 goes dark and province 11 lights up, and the next ship comes from 11 instead
      // of 10.
      if (c.escortsSearch) game::ai::hook::MarkUnitsInReach(2, 0, 0, 1, 1, 1);
      return 0;
    };
    Install();
    moves_.clear();
    AssignOffensiveUnits(0, 1, 1000000, 0, 1, 0, 0, 0);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const PlannedMove& m : moves_) got.emplace_back(m.nation, m.from);
    EXPECT_EQ(got, c.moves) << c.what;
  }
}

// Plans the same strike twice, with province 1 held for 6 and then for 7 months. Only the second
// is long enough, and the orders and free bombers are reset between the two so that nothing else
// differs.
TEST_F(OffensiveTest, AirStrikesHitValuableCitiesHeldLongEnough) {
  BuildingTypeTable[2].prodType = 1;
  ProvinceCityTable[1][0] = 40;
  CityBuildingTable[40] = {80, 1, 2};  // city value 80
  AIProvinceWeightTable[0][1][0] = 10;  // on the value list
  Rate(0, kBomber, 0, 0, 50);
  UnitTypeTable[kBomber].strategicAttack = 30;
  const int32_t bombers = Stack(10, 0, 0, kBomber, 5);  // carrier strike 150: the draw always passes
  for (int32_t months : {6, 7}) {
    moves_.clear();
    std::memset(&NationOrderTable, 0, sizeof NationOrderTable);
    UnitSlotTable[10][0][bombers].freeNumbers = 5;
    ProvinceTable[1].controlMonths = months;
    SeedRandom(3);
    ComputeProvincePriorities(0);
    ASSERT_EQ(PlannerStrengthTable[1].cityValue, 80);
    PlanAirStrikes(0);
    if (months == 6) {
      EXPECT_TRUE(moves_.empty()) << "held for 6 months only";
    } else {
      ASSERT_FALSE(moves_.empty());
      EXPECT_EQ(moves_[0].target, 1);
      EXPECT_EQ(moves_[0].slot, bombers);
      EXPECT_EQ(moves_[0].attack, 1);
    }
  }
}

}  // namespace
}  // namespace aitest
