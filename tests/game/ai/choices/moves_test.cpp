// Move orders of the computer player: the order writer, marches toward
// standing targets, ports, transports, escorts, carriers and sea zones.
#include "game/ai/moves.h"

#include "choices_fixture.h"
#include "game/ai/objectives.h"

namespace choicestest {
namespace {

namespace ai = game::ai;

// Rows of UnitTypeTable, used again as the second index of UnitTypeRatingTable when a test gives a
// type a strength.
constexpr int32_t kInfantry = 1, kTransport = 2, kDestroyer = 3, kBattleship = 4, kCarrier = 5, kFighter = 6,
                  kBomber = 7;

// Province 1 our port (land, nation 0), 2 and 3 sea zones, 4 and 5 enemy
// ports (nation 1), 6 our inland province.
class MovesTest : public ChoicesFixture {
 protected:
  void SetUp() override {
    // The base must run first: it clears the unit tables and links that the lines below fill.
    ChoicesFixture::SetUp();
    Computer(0);
    Human(1);
    War(0, 1);
    Province(1, unittest::kLand, 0);
    Province(2, unittest::kSea);
    Province(3, unittest::kSea);
    Province(4, unittest::kLand, 1);
    Province(5, unittest::kLand, 1);
    Province(6, unittest::kLand, 0);
    // The links form the chain 1 - 2 - 3 - 4 from our port to an enemy port. Province 5 hangs off
    // sea zone 2, and 6 touches nothing but 1, so it has no coast of its own.
    Link(1, 2, kPathSeaPort);
    Link(2, 3, kPathSea);
    Link(3, 4, kPathSeaPort);
    Link(2, 5, kPathSeaPort);
    Link(1, 6, kPathLand);
    MakeType(kInfantry, 1, 1).tspWeight = 1;
    UnitTypeRecord& transport = MakeType(kTransport, ai::kClassTroopTransport, ai::kCategoryTransport, "Ship", 3);
    // The room of a transport stack is its number times this capacity, less the load already
    // aboard: 4 ships with 2 loaded leave 4 * 2 - 2 = 6.
    transport.tspCapacity = 2;
    MakeType(kDestroyer, 52, ai::kCategoryDestroyer, "Ship", 3);
    MakeType(kBattleship, 50, ai::kCategoryBattleship, "Ship", 3);
    MakeType(kCarrier, 53, ai::kCategoryCarrier, "Ship", 3).tspCapacity = 2;
    UnitTypeRecord& fighter = MakeType(kFighter, 32, 3, "Air", 3);
    fighter.carrier = 1;
    fighter.tspWeight = 1;
    UnitTypeRecord& bomber = MakeType(kBomber, 43, 4, "Air", 3);
    bomber.carrier = 1;
    bomber.tspWeight = 1;
  }
  // An order number above 0 marks a row as taken, so this alone leaves the order writer no free
  // row. The other fields don't matter here.
  static void FillMoveList(int32_t n) {
    for (MoveOrder& m : NationOrderTable[n].moves) m.orderNumber = 1;
  }
};

TEST_F(MovesTest, AddPlannedMoveWritesTheFirstFreeRow) {
  NationOrderTable[0].moves[0].orderNumber = 1;
  // The arguments run: nation, from province, side, slot, count, to province, attack, keep target,
  // from carrier slot, to carrier slot, seaborne. Row 0 was taken beforehand, so the order must
  // land in row 1.
  ASSERT_TRUE(ai::AddPlannedMove(0, 1, 0, 3, 4, 2, 1, 0, 7, 9, 1));
  const MoveOrder& m = NationOrderTable[0].moves[1];
  EXPECT_EQ(m.fromProvince, 1);
  EXPECT_EQ(m.fromSide, 0);
  EXPECT_EQ(m.fromSlot, 3);
  EXPECT_EQ(m.fromCarrierSlot, 7);
  EXPECT_EQ(m.toProvince, 2);
  EXPECT_EQ(m.toSide, 1);  // the attack flag
  EXPECT_EQ(m.toSlot, -1);
  EXPECT_EQ(m.toCarrierSlot, 9);
  EXPECT_EQ(m.count, 4);
  EXPECT_EQ(m.moveDone, 1);
  EXPECT_EQ(m.keepTarget, 0);
  EXPECT_EQ(m.orderNumber, 2);  // seaborne

  // With the last argument 0 the order number is 1 instead of 2, and the swapped attack and keep
  // flags show that the two are not mixed up.
  ASSERT_TRUE(ai::AddPlannedMove(0, 1, 0, 3, 4, 2, 0, 1, -1, -1, 0));
  EXPECT_EQ(NationOrderTable[0].moves[2].toSide, 0);
  EXPECT_EQ(NationOrderTable[0].moves[2].keepTarget, 1);
  EXPECT_EQ(NationOrderTable[0].moves[2].orderNumber, 1);

  // Places out of range and a full list write nothing.
  EXPECT_FALSE(ai::AddPlannedMove(10, 1, 0, 3, 4, 2, 0, 0, -1, -1, 0));
  EXPECT_FALSE(ai::AddPlannedMove(0, 160, 0, 3, 4, 2, 0, 0, -1, -1, 0));
  EXPECT_FALSE(ai::AddPlannedMove(0, 1, 2, 3, 4, 2, 0, 0, -1, -1, 0));
  FillMoveList(0);
  EXPECT_FALSE(ai::AddPlannedMove(0, 1, 0, 3, 4, 2, 0, 0, -1, -1, 0));
}

TEST_F(MovesTest, AFullMoveListKeepsTheStacksFreeCounts) {
  Stack(2, 0, 0, 0, kDestroyer, 3);
  FillMoveList(0);
  // The free count may drop just when an order was really written. Otherwise three destroyers
  // would be used up without a move, and the escort strength would include ships that stay behind.
  EXPECT_EQ(ai::SendShipsOfCategory(0, ai::kCategoryDestroyer, 2, 2, 3, 0, -1), 0);
  EXPECT_EQ(UnitSlotTable[2][0][0].freeNumbers, 3);
  EXPECT_EQ(ai::EscortStrength, 0);
}

TEST_F(MovesTest, EscortsComeOnlyFromTheNamedCategory) {
  Stack(2, 0, 0, 0, kBattleship, 3);
  Stack(2, 0, 1, 0, kDestroyer, 3);
  UnitTypeRatingTable[0][kDestroyer][5] = 7;
  // The third argument is the wanted number, followed by the start and goal provinces. Two
  // destroyers rated 7 give 14; the return value counts ships, while the strength is left in the
  // global EscortStrength.
  EXPECT_EQ(ai::SendShipsOfCategory(0, ai::kCategoryDestroyer, 2, 2, 3, 1, -1), 2);
  EXPECT_EQ(ai::EscortStrength, 14);
  EXPECT_EQ(UnitSlotTable[2][0][0].freeNumbers, 3);
  EXPECT_EQ(UnitSlotTable[2][0][1].freeNumbers, 1);
  ASSERT_EQ(UsedMoves(0), 1);
  // The battleships in slot 0 come first in the province, so slot 1 proves that the category was
  // checked.
  EXPECT_EQ(NationOrderTable[0].moves[0].fromSlot, 1);
  EXPECT_EQ(NationOrderTable[0].moves[0].toProvince, 3);
  EXPECT_EQ(NationOrderTable[0].moves[0].toSide, 1);

  // No free carriers: the move goes unescorted.
  EXPECT_EQ(ai::SendShipsOfCategory(0, ai::kCategoryCarrier, 2, 2, 3, 0, -1), 0);
  EXPECT_EQ(UsedMoves(0), 1);
}

TEST_F(MovesTest, ShipsAlreadyThereCountTowardTheWantedNumber) {
  Stack(3, 0, 0, 0, kDestroyer, 2);
  Stack(2, 0, 1, 0, kDestroyer, 5);
  ProvinceTable[2].control = 0;  // the zone is ours
  // Start province 1 holds no ships, so the listed zone 2 has to supply them. Wanted 3 less the 2
  // at the goal leaves 1, which takes slot 1 from 5 to 4; the return value counts the newly sent
  // ship alone.
  Defence({2});
  // Two already at the goal: one more comes from the defence list.
  EXPECT_EQ(ai::SendShipsOfCategory(0, ai::kCategoryDestroyer, 3, 1, 3, 0, -1), 1);
  EXPECT_EQ(UnitSlotTable[2][0][1].freeNumbers, 4);
  EXPECT_EQ(UnitSlotTable[3][0][0].freeNumbers, 2);
}

TEST_F(MovesTest, EscortMoveSizesEachCategory) {
  struct Case {
    int32_t count, landing, destroyers, battleships, carriers;
  };
  // Each row gives the size of the move, the landing flag and the expected escorts. In the landing
  // rows the destroyers equal the count and the battleships are half of it: 4 gives 4 and 2.
  // Without a landing, 4 ships get 2 destroyers and 6 get 3.
  const Case cases[] = {
      {4, 0, 2, 1, 0},  // below 6 ships no carriers
      {6, 0, 3, 1, 1},
      {1, 0, 1, 0, 0},
      {4, 1, 4, 2, 1},
      {2, 1, 2, 1, 1},  // l = 0 but two ships: one carrier
  };
  for (const Case& c : cases) {
    // Starts each case from blank tables, so orders written by the previous case can't fill the
    // move list or affect this one.
    SetUp();
    Stack(2, 0, 0, 0, kDestroyer, 9);
    Stack(2, 0, 1, 0, kBattleship, 9);
    Stack(2, 0, 2, 0, kCarrier, 9);
    ai::EscortMove(0, 2, 3, c.count, c.landing, -1);
    // Nine less the free count is the number sent. Nine exceeds what any row expects, so a
    // shortage of ships can't hide a wrong size.
    EXPECT_EQ(9 - UnitSlotTable[2][0][0].freeNumbers, c.destroyers) << c.count << " landing " << c.landing;
    EXPECT_EQ(9 - UnitSlotTable[2][0][1].freeNumbers, c.battleships) << c.count << " landing " << c.landing;
    EXPECT_EQ(9 - UnitSlotTable[2][0][2].freeNumbers, c.carriers) << c.count << " landing " << c.landing;
  }
}

TEST_F(MovesTest, SendEscortsByClass) {
  Stack(2, 0, 0, 0, kDestroyer, 9);
  Stack(2, 0, 1, 0, kBattleship, 9);
  Stack(2, 0, 2, 0, kCarrier, 9);
  // With a rating of 1 for each type, strength and number of ships are the same figure, which
  // makes the sums below easy to read.
  for (int32_t t : {kDestroyer, kBattleship, kCarrier}) UnitTypeRatingTable[0][t][5] = 1;
  EXPECT_EQ(ai::SendEscorts(0, 2, 3, 3, 50, 0), 6);  // 3 destroyers and 3 battleships
  EXPECT_EQ(ai::SendEscorts(0, 2, 3, 3, 51, 0), 4);  // 3 destroyers and 1 carrier
  EXPECT_EQ(ai::SendEscorts(0, 2, 3, 3, 52, 0), 0);
  // The three calls draw on the same stacks: destroyers 9 - 3 - 3 = 3, battleships 9 - 3 = 6,
  // carriers 9 - 1 = 8. The last call takes nothing.
  EXPECT_EQ(UnitSlotTable[2][0][0].freeNumbers, 3);
  EXPECT_EQ(UnitSlotTable[2][0][1].freeNumbers, 6);
  EXPECT_EQ(UnitSlotTable[2][0][2].freeNumbers, 8);
}

TEST_F(MovesTest, ChooseEmbarkPort) {
  // Our own port with a free slot.
  EXPECT_EQ(ai::ChooseEmbarkPort(0, 1), 1);
  // Full: a coastal neighbour not held by an enemy.
  for (int32_t k = 0; k < kSlotCount; ++k) Stack(1, 0, k, 0, kInfantry, 1);
  EXPECT_EQ(ai::ChooseEmbarkPort(0, 1), 2);
  // An enemy port picks its sea zone; without coastal links there is none.
  SeedRandom(1);  // the first draw of seed 1 is 41 of 0-161
  EXPECT_EQ(ai::ChooseEmbarkPort(0, 4), 3);
  EXPECT_EQ(ai::ChooseEmbarkPort(0, 6), -1);
  EXPECT_EQ(ai::ChooseEmbarkPort(0, -1), -1);
  // The sea zone held by an enemy is never a port.
  ProvinceTable[2].control = 1;
  // Province 1 is still full from the loop above, so it can't answer for itself, and its one
  // coastal neighbour is now closed.
  EXPECT_EQ(ai::ChooseEmbarkPort(0, 1), -1);
}

TEST_F(MovesTest, AnEmbarkDrawBeyondTheTotalPicksNoPort) {
  // Port 4's only coastal neighbour is sea zone 3, weight 160 at rank 0.
  Defence({3});
  int32_t seed = -1;
  for (int32_t s = 1; s < 200000 && seed < 0; ++s) {
    // Looks for a seed whose first draw is the upper bound 161, one more than the weight of 160,
    // so that the draw falls past the last candidate.
    SeedRandom(s);
    if (RandomInteger(161) == 161) seed = s;
  }
  ASSERT_GE(seed, 0);
  // The search has already used up this seed's first draw; seeding again makes 161 the draw that
  // the port choice sees.
  SeedRandom(seed);
  EXPECT_EQ(ai::ChooseEmbarkPort(0, 4), -1);
  SeedRandom(seed + 1);
  // The counter-check: with a draw inside the total the same port yields zone 3. It is skipped if
  // the next seed happens to draw 161 too, and the seed is set again because this test consumed a
  // draw.
  if (RandomInteger(161) != 161) {
    SeedRandom(seed + 1);
    EXPECT_EQ(ai::ChooseEmbarkPort(0, 4), 3);
  }
}

TEST_F(MovesTest, FindTransportForTakesTheLargestRoom) {
  UnitSlot& small = Stack(1, 0, 0, 0, kTransport, 2);  // room 4
  UnitSlot& large = Stack(2, 0, 3, 0, kTransport, 4);  // room 8 - 2
  large.loadUsed = 2;
  Stack(2, 0, 4, 0, kCarrier, 9);  // carriers never carry troops here
  // The load of 8 fits neither stack (rooms 4 and 6), so the larger room wins and is returned. The
  // carriers would offer 9 * 2 = 18 if they were counted.
  EXPECT_EQ(ai::FindTransportFor(0, 1, 8, 4, 1, -1), 6);
  EXPECT_EQ(ai::FoundTransport.province, 2);
  EXPECT_EQ(ai::FoundTransport.slot, 3);
  // A room equal to the load is taken at once.
  EXPECT_EQ(ai::FindTransportFor(0, 1, 4, 4, 1, -1), 4);
  EXPECT_EQ(ai::FoundTransport.province, 1);
  // A transport with another target, or too small for the weight, is not taken.
  large.targetProv = 5;
  // 10003 is 10000 plus objective 3. The stack is therefore refused to a caller without an
  // objective (-1) and open to one that passes 3.
  small.targetProv = 10003;
  EXPECT_EQ(ai::FindTransportFor(0, 1, 4, 4, 1, -1), 0);
  // A failed search resets the result, so a caller can't pick up the province found by the call
  // before.
  EXPECT_EQ(ai::FoundTransport.province, -1);
  EXPECT_EQ(ai::FindTransportFor(0, 1, 4, 4, 1, 3), 4);  // reserved for objective 3
  EXPECT_EQ(ai::FindTransportFor(0, 1, 4, 4, 3, 3), 0);  // weight 3 above capacity 2
}

TEST_F(MovesTest, NoTransportIsLoadedBeyondItsRoom) {
  Defence({1});
  UnitSlot& infantry = Stack(1, 0, 0, 0, kInfantry, 5);
  UnitSlot& transport = Stack(2, 0, 0, 0, kTransport, 1);  // room 2
  UnitTypeRatingTable[0][kInfantry][0] = 10;
  // The wanted strength of 1000 is far above the 5 * 10 = 50 the infantry can offer, so the
  // transport's room sets the limit: 1 ship * 2 = 2 of weight 1 board, and 3 stay free.
  ai::MoveUnitsToTarget(0, 5, 5, 0, 1000.0f, 1, -1);
  EXPECT_EQ(transport.loadUsed, 2);
  EXPECT_EQ(infantry.freeNumbers, 3);
  EXPECT_EQ(infantry.targetProv, 5);
  EXPECT_EQ(infantry.targetNumbers, 2);
  int32_t boarding = 0;
  for (const MoveOrder& m : NationOrderTable[0].moves) {
    // Skips free rows and orders from other provinces, such as a move of the transport itself, so
    // that just the boarding is counted.
    if (m.orderNumber <= 0 || m.fromProvince != 1) continue;
    ++boarding;
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.toProvince, 2);
    EXPECT_EQ(m.toCarrierSlot, 0);
    EXPECT_EQ(m.orderNumber, 2);  // a landing move
  }
  EXPECT_EQ(boarding, 1);
}

TEST_F(MovesTest, MoveUnitsToTargetWithoutAPortReturnsThePresentStrength) {
  Province(7, unittest::kLand, 1);  // inland enemy province, no allied neighbour
  // The fourth argument, 17, is the strength already at the target. With no port to leave from,
  // nothing can be added to it, so it comes back unchanged although 100 is wanted.
  EXPECT_EQ(ai::MoveUnitsToTarget(0, 7, -1, 17, 100.0f, 0, -1), 17);
  EXPECT_EQ(UsedMoves(0), 0);
}

TEST_F(MovesTest, ContinueStandingTargets) {
  // At its target: unloaded from its carrier, target cleared.
  UnitSlot& carrier = Stack(2, 0, 0, 0, kTransport, 2);
  // Three infantry of weight 1 fill this load, so unloading the whole stack must bring it back to
  // exactly 0.
  carrier.loadUsed = 3;
  UnitSlot& aboard = Stack(2, 0, 1, 0, kInfantry, 3);
  aboard.carriedBy = 0;
  aboard.targetProv = 2;
  aboard.targetNumbers = 3;
  // A landing code waits while the plan waits.
  UnitSlot& coded = Stack(1, 0, 0, 0, kInfantry, 2);
  coded.targetProv = 1000;
  coded.targetNumbers = 2;
  game::ai::StandIn().scenarioPlanState = 1;
  // A march toward our own province.
  UnitSlot& marcher = Stack(6, 0, 0, 0, kInfantry, 4);
  marcher.targetProv = 1;
  // Fewer than the 4 present: the order must carry 3 and leave 1 free.
  marcher.targetNumbers = 3;
  // An enemy target after the start date is dropped.
  ScenarioTable[0].turnMonth = 1;
  ScenarioTable[0].turnYear = 1939;
  // The year equals the start year, so month 5 against month 1 is what makes this turn later than
  // the start.
  TurnMonth = 5;
  TurnYear = 1939;
  UnitSlot& late = Stack(1, 0, 1, 0, kInfantry, 2);
  late.targetProv = 4;
  late.targetNumbers = 2;

  ai::ContinueStandingTargets(0);
  EXPECT_EQ(aboard.targetProv, -1);
  EXPECT_EQ(aboard.targetNumbers, 0);
  EXPECT_EQ(aboard.carriedBy, -1);
  EXPECT_EQ(carrier.loadUsed, 0);
  EXPECT_EQ(coded.targetProv, 1000);
  EXPECT_EQ(late.targetProv, -1);
  EXPECT_EQ(late.targetNumbers, 0);
  EXPECT_EQ(marcher.freeNumbers, 1);
  // The marcher's is the sole order. The arrived, waiting and dropped stacks must not write one.
  ASSERT_EQ(UsedMoves(0), 1);
  const MoveOrder& m = NationOrderTable[0].moves[0];
  EXPECT_EQ(m.fromProvince, 6);
  EXPECT_EQ(m.toProvince, 1);
  EXPECT_EQ(m.count, 3);
  EXPECT_EQ(m.keepTarget, 1);
  EXPECT_EQ(m.toSide, 0);
}

TEST_F(MovesTest, AnEnemyTargetAtTheStartDateGetsAnAttack) {
  ScenarioTable[0].turnMonth = 5;
  // Start date and current turn are equal here, which turns the dropped target of the test above
  // into an attack. The stack keeps its target after the order is written.
  ScenarioTable[0].turnYear = 1939;
  TurnMonth = 5;
  TurnYear = 1939;
  UnitSlot& u = Stack(1, 0, 1, 0, kInfantry, 2);
  u.targetProv = 4;
  u.targetNumbers = 2;
  ai::ContinueStandingTargets(0);
  ASSERT_EQ(UsedMoves(0), 1);
  EXPECT_EQ(NationOrderTable[0].moves[0].toProvince, 4);
  EXPECT_EQ(NationOrderTable[0].moves[0].toSide, 1);
  EXPECT_EQ(NationOrderTable[0].moves[0].moveDone, 1);
  EXPECT_EQ(u.freeNumbers, 0);
  EXPECT_EQ(u.targetProv, 4);
}

TEST_F(MovesTest, ATransportMarchesOneStepAndAsksForWarFirst) {
  Province(8, unittest::kLand, 12);  // a minor's port next to sea zone 3
  Link(3, 8, kPathSeaPort);
  UnitSlot& transport = Stack(2, 0, 0, 0, kTransport, 2);
  transport.targetProv = 3;
  transport.targetNumbers = 2;
  UnitSlot& aboard = Stack(2, 0, 1, 0, kInfantry, 2);
  aboard.carriedBy = 0;
  aboard.targetProv = 8;
  aboard.targetNumbers = 0;
  std::vector<int32_t> wars;
  game::ai::ChoiceServices services;
  services.warBeforeAttack = [&](int32_t target, int32_t, int32_t nation) {
    // Packs target and nation into one number: province 8 for nation 0 gives 800. Comparing the
    // whole list below also proves that the question is asked exactly once.
    wars.push_back(target * 100 + nation);
    return uint8_t{1};
  };
  game::ai::SetChoiceServices(services);
  ai::ContinueStandingTargets(0);
  ASSERT_GE(UsedMoves(0), 1);
  // The transport sails to its own target, zone 3, while the war question concerns province 8, the
  // target of the infantry it carries.
  EXPECT_EQ(NationOrderTable[0].moves[0].toProvince, 3);
  EXPECT_EQ(NationOrderTable[0].moves[0].keepTarget, 1);
  EXPECT_EQ(transport.freeNumbers, 0);
  EXPECT_EQ(wars, std::vector<int32_t>{800});
}

TEST_F(MovesTest, FillCarrierBoardsFightersAndBombersByTurns) {
  ProvinceTable[2].control = 0;
  Stack(2, 0, 5, 0, kCarrier, 1);  // room 2
  Stack(1, 0, 0, 0, kFighter, 2);
  Stack(1, 0, 1, 0, kBomber, 2);
  ai::FillCarriers(0);
  // Room 2 takes two aircraft of weight 1. Taking turns leaves one of each type behind; filling up
  // with fighters first would leave 0 and 2.
  EXPECT_EQ(UnitSlotTable[1][0][0].freeNumbers, 1);
  EXPECT_EQ(UnitSlotTable[1][0][1].freeNumbers, 1);
  ASSERT_EQ(UsedMoves(0), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(NationOrderTable[0].moves[i].toProvince, 2);
    EXPECT_EQ(NationOrderTable[0].moves[i].toCarrierSlot, 5);
    EXPECT_EQ(NationOrderTable[0].moves[i].count, 1);
  }
  EXPECT_EQ(NationOrderTable[0].moves[0].fromSlot, 0);  // a fighter first
  EXPECT_EQ(NationOrderTable[0].moves[1].fromSlot, 1);
}

TEST_F(MovesTest, FillCarrierFallsBackToOtherAircraftClasses) {
  ProvinceTable[2].control = 0;
  Stack(2, 0, 5, 0, kCarrier, 1);
  // Class 30 is neither the fighter class 32 nor the bomber class 43 from SetUp, but the carrier
  // flag still lets it board. Two of the three fill the room.
  MakeType(8, 30, 3, "Air", 3).carrier = 1;
  Stack(1, 0, 0, 0, 8, 3);
  ai::FillCarrier(0, 2, 5);
  EXPECT_EQ(UnitSlotTable[1][0][0].freeNumbers, 1);
}

TEST_F(MovesTest, FreeShipsAtSeaGoToAHarbour) {
  ProvinceTable[2].control = 0;
  // Province 6 ranks first but has no coast, so the ships must pass it over and take port 1.
  Defence({6, 1});
  UnitSlot& ship = Stack(2, 0, 0, 0, kDestroyer, 3);
  ai::PlanSeaZoneMoves(0);
  EXPECT_EQ(ship.freeNumbers, 0);
  EXPECT_EQ(ship.targetProv, 1);
  EXPECT_EQ(ship.targetNumbers, 3);
  ASSERT_EQ(UsedMoves(0), 1);
  EXPECT_EQ(NationOrderTable[0].moves[0].toProvince, 1);
}

TEST_F(MovesTest, NavalPresenceMovesTowardAnEnemySeaZone) {
  ProvinceTable[3].control = 1;
  Defence({3});
  AIProvinceWeightTable[0][3][1] = 5000;  // certain
  std::vector<int32_t> calls;
  game::ai::ChoiceServices services;
  services.estimateNeededDefence = [](int32_t, int32_t, int32_t, int32_t) { return 40; };
  services.moveToProvince = [&](int32_t n, int32_t t, int32_t present, int32_t needed, int32_t kind, int32_t off) {
    // Appends the six arguments of each call in a row, so a size of 6 below means that the service
    // was called exactly once.
    calls.insert(calls.end(), {n, t, present, needed, kind, off});
    return needed;
  };
  game::ai::SetChoiceServices(services);
  ai::PlanSeaZoneMoves(0);
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[1], 3);
  EXPECT_EQ(calls[2], 0);
  // The estimate of 40 is a lower bound here; the planner may ask for more.
  EXPECT_GE(calls[3], 40);
  EXPECT_EQ(calls[4], 2);
  EXPECT_EQ(calls[5], 0);
}

TEST_F(MovesTest, IsWorthHolding) {
  EXPECT_EQ(ai::IsWorthHolding(2, 0), 0);  // sea
  EXPECT_EQ(ai::IsWorthHolding(1, 0), 0);
  ProvinceCityTable[1][0] = 7;
  // The chain runs from province 1 to building row 7 and from there to building type 3, whose
  // production type decides: 1 is worth holding, 2 is not.
  CityBuildingTable[7] = {2, 0, 3};
  BuildingTypeTable[3].prodType = 1;
  EXPECT_EQ(ai::IsWorthHolding(1, 0), 1);
  BuildingTypeTable[3].prodType = 2;
  EXPECT_EQ(ai::IsWorthHolding(1, 0), 0);
  // Objective 2 has its base in province 1 and its target in 4. The building no longer counts at
  // this point, so the counter alone decides: 9 is too low, 10 is enough.
  NationTable[0].supplyCenters[2] = {1, 4};
  ObjectiveCounterTable[0][2] = 9;
  EXPECT_EQ(ai::IsWorthHolding(1, 0), 0);  // not active
  ObjectiveCounterTable[0][2] = 10;
  EXPECT_EQ(ai::IsWorthHolding(1, 0), 1);
}

TEST_F(MovesTest, PlanTransportMovesSendsAnEmptyTransportToAnObjectiveBase) {
  NationTable[0].supplyCenters[0] = {6, 4};
  ObjectiveCounterTable[0][0] = 50;
  Province(9, unittest::kSea);
  Link(9, 2, kPathSea);
  // Gives inland province 6 a sea zone, which makes it a usable base. The transport's way there is
  // 3 - 2 - 9 - 6.
  Link(6, 9, kPathSeaPort);
  UnitSlot& transport = Stack(3, 0, 0, 0, kTransport, 2);
  ai::PlanTransportMoves(0);
  EXPECT_EQ(transport.freeNumbers, 0);
  EXPECT_EQ(transport.targetNumbers, 2);
  // The standing target is the base at the end of the route, and the kept target lets later turns
  // carry on toward it.
  EXPECT_EQ(transport.targetProv, 6);
  ASSERT_GE(UsedMoves(0), 1);
  EXPECT_EQ(NationOrderTable[0].moves[0].fromProvince, 3);
  EXPECT_EQ(NationOrderTable[0].moves[0].keepTarget, 1);
}

TEST_F(MovesTest, AnEmptyTransportSailsToTheCoastOfTheLoad) {
  Province(7, unittest::kLand, 0);
  // The kind of link matters: this sea-land link gives the transport a point to sail to, while the
  // sea-port link of province 1 does not.
  Link(7, 3, kPathSeaLand);
  ProvinceTable[2].control = 0;
  UnitSlot& transport = Stack(2, 0, 4, 0, kTransport, 3);
  // Over the sea-port link of province 1 there is no point to sail to.
  ai::SendEmptyTransport(0, 1, 2, 1);
  EXPECT_EQ(UsedMoves(0), 0);
  ai::SendEmptyTransport(0, 7, 2, 1);
  ASSERT_EQ(UsedMoves(0), 1);
  const MoveOrder& m = NationOrderTable[0].moves[0];
  EXPECT_EQ(m.fromProvince, 2);
  EXPECT_EQ(m.toProvince, 3);
  EXPECT_EQ(m.count, 1);  // one transport of room 2 carries a load of 2
  EXPECT_EQ(m.keepTarget, 1);
  EXPECT_EQ(transport.targetProv, 3);
  EXPECT_EQ(transport.targetNumbers, 1);
  EXPECT_EQ(transport.freeNumbers, 2);
}

TEST_F(MovesTest, SendTransportToNeedsAPortAndAStep) {
  UnitSlot& transport = Stack(3, 0, 0, 0, kTransport, 2);
  EXPECT_EQ(ai::SendTransportTo(0, 6, 3, 0, 0), 0);  // inland: no port
  EXPECT_EQ(UsedMoves(0), 0);
  // The arguments after the nation are the goal, then the transport's province, side and slot. The
  // whole stack of 2 is sent and reserved for the goal.
  EXPECT_EQ(ai::SendTransportTo(0, 1, 3, 0, 0), 1);
  EXPECT_EQ(transport.targetProv, 1);
  EXPECT_EQ(transport.targetNumbers, 2);
  EXPECT_EQ(transport.freeNumbers, 0);
  ASSERT_GE(UsedMoves(0), 1);
  EXPECT_EQ(NationOrderTable[0].moves[0].toProvince, 1);  // as far as it sails this turn
  EXPECT_EQ(ai::SendTransportTo(0, 1, 3, 0, 7), 0);  // no stack there
}

TEST_F(MovesTest, RoutinesNothingCalls) {
  Defence({1, 6, 2, 4});
  // Provinces 1 and 6 are our land, 2 is sea and 4 is land of nation 1, which leaves two.
  EXPECT_EQ(ai::CountDefenceListLand(), 2);
  // Empties the ranks written above, so the next count starts from a blank list.
  game::ai::ResetStandIn();
  EXPECT_EQ(ai::CountDefenceListLand(), 0);

  UnitSlot& ship = Stack(2, 0, 0, 0, kTransport, 2);
  (void)ship;
  UnitSlot& aboard = Stack(2, 0, 1, 0, kInfantry, 3);
  aboard.carriedBy = 0;
  UnitTypeRatingTable[0][kInfantry][0] = 5;
  // The return value is 0 even though strength was found; the sum is left in the global
  // LoadedStrengthNear: 3 infantry rated 5 make 15.
  EXPECT_EQ(ai::SumLoadedStrengthNear(0, 1, 100, 1, 0), 0);
  EXPECT_EQ(ai::LoadedStrengthNear, 15);
}

}  // namespace
}  // namespace choicestest
