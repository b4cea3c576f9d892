// The step engine, the choice of shooters and targets and the dodge animation.
#include <cmath>

#include "tests/game/units/battle/battle_fixture.h"

namespace unittest {
namespace battle_steps_test {

// Drives the step engine by hand: a test places stacks, starts the battle, moves FrameTime past
// the wait and calls RunBattleStep, then reads the global order and animation state. ShotStage
// shows how far a shot has come; above 3 it is over. Other tests call the target choice, the
// firing step or the peer's turn directly and must first set the state that a step would have
// left. The last tests run whole battles, or compare one shot with rolls made in the test.
constexpr int32_t P = 14;

// Tests that need a second battle call ClearUnitTables and then SetUp again. SetUp lays the
// province as land, so a sea battle must set its terrain afterwards.
class BattleSteps : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    Battle(P, kLand, 1, 0);
    Kind(1, 1, "Soft", 10, 10, "Foot", "Infantry");
    Kind(2, 20, "Hard", 10, 10, "Mech", "Tank");
    Kind(3, 52, "Ship", 10, 10, "Ship", "DD");
    Kind(4, 30, "Air", 10, 10, "Air", "Fighter");
    Kind(7, 56, "Sub", 10, 10, "Sub", "Sub");
  }
  // Runs steps until the shot of the current shooter is over.
  void FinishShot() {
    // The stage is tested before each step, so nothing happens when the shot is already over. That
    // keeps the target's return fire out of the result; at most 5 steps are run.
    for (int i = 0; i < 5 && ShotStage() <= 3; ++i) {
      FrameTime += 10000;
      RunBattleStep(P);
    }
  }
};

// The battle box took the map's input; the battle's start closes the box and
// gives the input back, so that the HUD steps the battle and the turn again
// (without it the turn stood still at the first battle box for good).
TEST_F(BattleSteps, TheBattleStartGivesTheMapItsInputBack) {
  PlacedStack(P, 0, 0, 0, 1, 4);
  PlacedStack(P, 1, 0, 1, 1, 4);
  WindowMode = 10001;
  OrderWindowFlag = 0;
  BeginProvinceBattle(P);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
  // Compares addresses, since two separate flags with equal values would pass a test of the values
  // alone.
  EXPECT_EQ(&MapInputOn, &OrderWindowFlag);  // one byte under both names
}

TEST_F(BattleSteps, AWaitingStepLeavesTheClock) {
  GameSettings.battleSpeed = 12;
  PlacedStack(P, 0, 0, 0, 1, 4);
  PlacedStack(P, 1, 0, 1, 1, 4);
  BeginProvinceBattle(P);
  LandBattlePhase = 6;
  const int32_t start = BattleStepTime;
  // One tick short of the 290 that a step waits at battleSpeed 12. The clock must keep its old
  // value here: if waiting steps moved it, frames closer together than 290 would put off the next
  // step forever.
  FrameTime = start + 289;
  RunBattleStep(P);
  EXPECT_EQ(BattleStepTime, start);
  EXPECT_EQ(OrderExecutionState.firingSlot, -1);
  FrameTime = start + 290;
  RunBattleStep(P);
  // The wait is over at exactly 290, and the clock takes the current frame time as the start of
  // the next wait.
  EXPECT_EQ(BattleStepTime, start + 290);
  EXPECT_EQ(OrderExecutionState.firingSlot, 0);
}

TEST_F(BattleSteps, DodgedTargetFiresBackDestroyedOneDoesNot) {
  PlacedStack(P, 0, 0, 0, 1, 4);
  UnitSlot& target = PlacedStack(P, 1, 0, 1, 1, 4);
  UnitTypeTable[1].dodge = 100;
  BeginProvinceBattle(P);
  LandBattlePhase = 6;
  FrameTime += 10000;
  RunBattleStep(P);  // choose, aim and the dodge test
  EXPECT_EQ(DodgeMarker(), kDodged);
  // Stage 5 ends a shot whose target still has to answer; stage 4 ends one without return fire.
  EXPECT_EQ(ShotStage(), 5);
  EXPECT_EQ(SelectionState.animationState, 2);
  EXPECT_EQ(target.numbers, 4);
  FrameTime += 10000;
  RunBattleStep(P);  // the target fires back
  EXPECT_EQ(OrderExecutionState.firingSide, 1);
  EXPECT_EQ(OrderExecutionState.firingSlot, 0);

  // A destroyed target: the sides switch instead.
  ClearUnitTables();
  SetUp();
  PlacedStack(P, 0, 0, 0, 1, 4);
  PlacedStack(P, 1, 0, 1, 1, 1);
  // 10000 splits into 500 chunks, so the 4 shooters make 2000 rolls at 20 / 26. With durability 1
  // a single hit destroys the one unit, so the kill does not hang on the seed.
  UnitTypeTable[1].softAttack = 10000;
  UnitTypeTable[1].durability = 1;
  BeginProvinceBattle(P);
  LandBattlePhase = 6;
  FinishShot();
  EXPECT_EQ(UnitSlotTable[P][1][0].numbers, 0);
  // The kill ends the shot; the sides change only in the step after it.
  FrameTime += 10000;
  RunBattleStep(P);
  EXPECT_EQ(ActiveSide(), 1);  // the sides switched; nothing fired back
  EXPECT_EQ(UnitSlotTable[P][0][0].numbers, 4);
  EXPECT_EQ(ShotStage(), 4);
}

TEST_F(BattleSteps, SubmarineAmbushInRoundZeroOnly) {
  PhaseCode = kSeaBattle;
  ProvinceTable[P].terrain = kSea;
  for (int32_t round : {0, 1}) {
    ClearUnitTables();
    SetUp();
    PhaseCode = kSeaBattle;
    ProvinceTable[P].terrain = kSea;
    PlacedStack(P, 0, 0, 0, 3, 3);
    PlacedStack(P, 1, 0, 1, 7, 3);
    BeginProvinceBattle(P);
    // Set after the start, so that the step sees this round. The submarine is the only target,
    // which leaves the choice no freedom, and the two passes differ in nothing but the round.
    OrderExecutionState.battleRound = round;
    // Side 0's destroyer is chosen and draws the submarine.
    FrameTime += 10000;
    RunBattleStep(P);
    if (round == 0) {
      EXPECT_EQ(OrderExecutionState.firingSide, 1) << "the submarine shoots first";
      EXPECT_EQ(ActiveSide(), 1);
    } else {
      EXPECT_EQ(OrderExecutionState.firingSide, 0);
      EXPECT_EQ(ActiveSide(), 0);
    }
  }
}

TEST_F(BattleSteps, NoShotWithoutWar) {
  // Both directions are cleared, so neither side's entry can allow the shot.
  RelationTable[1][0] = RelationTable[0][1] = 0;
  PlacedStack(P, 0, 0, 0, 1, 4);
  PlacedStack(P, 1, 0, 1, 1, 4);
  OrderExecutionState.defenderNation = 0;
  BeginProvinceBattle(P);
  LandBattlePhase = 6;
  FrameTime += 10000;
  RunBattleStep(P);
  // The step closes the shot at once: no sound, no losses and no return fire.
  EXPECT_EQ(ShotStage(), 4);
  EXPECT_TRUE(sounds.empty());
  EXPECT_EQ(UnitSlotTable[P][1][0].numbers, 4);
}

TEST_F(BattleSteps, InactiveStacksAreTargetsInTheSecondPass) {
  UnitSlot& a = PlacedStack(P, 1, 3, 1, 1, 4);
  a.active = 0;
  EXPECT_EQ(PickTargetByClass(P, 1, 0, 29), 3);
  PlacedStack(P, 1, 5, 1, 1, 4);
  // Both stacks have 4 units of one type and would weigh the same in a single pass. Twenty picks
  // of slot 5 in a row therefore show that the active stack goes first.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(PickTargetByClass(P, 1, 0, 29), 5);
  // Sea and air: the same passes.
  PlacedStack(P, 0, 0, 0, 4, 2);
  OrderExecutionState.firingSide = 0;
  OrderExecutionState.firingSlot = 0;
  // Now both stacks are inactive, so the second pass may draw either.
  UnitSlotTable[P][1][5].active = 0;
  const int32_t slot = ChooseSeaAirTarget(P, 1, 4, 2);
  EXPECT_TRUE(slot == 3 || slot == 5);
  EXPECT_EQ(PickTargetByClass(P, 1, 30, 49), -1);
  // A type of speed 0 counts as 1.
  UnitTypeTable[1].speed = 0;
  EXPECT_GE(PickTargetByClass(P, 1, 0, 29), 3);
}

TEST_F(BattleSteps, SeaAirWeightsAndPreferences) {
  // Hit value 0: every eligible stack still weighs 1 and can be drawn.
  Kind(8, 30, "Air", 0);
  PlacedStack(P, 0, 0, 0, 8, 1);
  PlacedStack(P, 1, 2, 1, 1, 10);
  PlacedStack(P, 1, 7, 1, 1, 10);
  OrderExecutionState.firingSide = 0;
  OrderExecutionState.firingSlot = 0;
  bool seen[2] = {false, false};
  for (int i = 0; i < 200; ++i) {
    // The product of the weight is 0 for both, and the added 1 makes them equal. In 200 draws the
    // chance of missing one of them is practically nil.
    const int32_t slot = ChooseSeaAirTarget(P, 1, 8, 1);
    ASSERT_TRUE(slot == 2 || slot == 7);
    seen[slot == 7] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
  EXPECT_NEAR(std::sqrt(1.0f / 10.0f), 0.316f, 0.001f);
  struct Row {
    int32_t t, s;
    // The target's class comes first, then the shooter's: 30, 40 is a bomber aiming at a fighter.
    // The pair 20, 20 is the plain case without a preference.
    float f;
  } rows[] = {{1, 1, 3.0f},   {8, 14, 4.0f},  {12, 30, 4.0f}, {30, 40, 5.0f},
              {33, 31, 4.0f}, {45, 25, 1.5f}, {20, 20, 1.0f}, {0, 11, 1.5f}};
  for (const Row& r : rows) EXPECT_FLOAT_EQ(TargetPreference(r.t, r.s), r.f) << r.t << "," << r.s;
}

TEST_F(BattleSteps, AimingTurnsShipsBroadside) {
  PhaseCode = kSeaBattle;
  ProvinceTable[P].terrain = kSea;
  UnitSlot& ship = PlacedStack(P, 0, 0, 0, 3, 2, 0, 0, 0);
  PlacedStack(P, 1, 0, 1, 3, 2, 0, 0, 30);
  UnitTypeTable[3].dodge = 0;
  BeginProvinceBattle(P);
  FrameTime += 10000;
  RunBattleStep(P);
  const float angle = ObjectAngleY(ship.unitObject);
  // A ship may turn either side to its target, so both angles are right.
  EXPECT_TRUE(angle == 90.0f || angle == 270.0f) << angle;
}

TEST_F(BattleSteps, DodgeDepthByMovementClass) {
  struct Row {
    int32_t type;
    float depth;
  } rows[] = {{4, 6.0f}, {1, 2.0f}};
  for (const Row& r : rows) {
    ClearUnitTables();
    SetUp();
    plateHeight = 4.0f;
    PlacedStack(P, 0, 0, 0, 1, 2);
    UnitSlot& t = PlacedStack(P, 1, 0, 1, r.type, 2);
    UnitTypeTable[r.type].dodge = 100;
    // Puts the shot at the firing stage by hand, because FireStep is called without the step that
    // chooses and aims.
    ShotStage() = 1;
    FireStep(P, 0, 0, 1, 0);
    ASSERT_EQ(DodgeMarker(), kDodged);
    // Read after the dodge is set up and before the first animation step, so both moves are
    // measured from the resting height.
    const float y0 = ObjectPositionY(t.markerObject);
    EXPECT_FLOAT_EQ(SelectionState.animationValue, r.depth);
    // The dodge takes two steps: the marker drops by the full depth, then returns. For the fighter
    // that is 6 down and 6 up; after that the state is 0 and a further call returns 0.
    StepAttackAnimation();
    EXPECT_FLOAT_EQ(ObjectPositionY(t.markerObject), y0 - r.depth);
    StepAttackAnimation();
    EXPECT_FLOAT_EQ(ObjectPositionY(t.markerObject), y0);
    EXPECT_EQ(SelectionState.animationState, 0);
    EXPECT_EQ(StepAttackAnimation(), 0);
  }
}

TEST_F(BattleSteps, PeerTurnIsChecked) {
  // Start values that differ from the message, so that the accepted turn shows.
  OrderExecutionState.firingSide = 0;
  OrderExecutionState.firingSlot = 1;
  SetBattleTurn(1, 2, 0, 3);
  EXPECT_EQ(OrderExecutionState.firingSlot, 2);
  EXPECT_EQ(OrderExecutionState.targetSlot, 3);
  // The values arrive as floats. NaN fails every comparison and 1e30 does not fit an int, so they
  // must be tested before the conversion. Side 2 and slot 16 are out of range, and each refused
  // message leaves the earlier turn in place.
  SetBattleTurn(NAN, 2, 0, 3);
  SetBattleTurn(1, 16, 0, 3);
  SetBattleTurn(2, 2, 0, 3);
  SetBattleTurn(1, 1e30f, 0, 3);
  EXPECT_EQ(OrderExecutionState.firingSide, 1);
  EXPECT_EQ(OrderExecutionState.firingSlot, 2);
}

// Small whole battles on fixed seeds: each ends, with the same losses and
// loser on every run.
struct Outcome {
  int32_t loser, attackerLosses, defenderLosses, round;
  bool operator==(const Outcome&) const = default;
};

class WholeBattles : public BattleSteps {
 protected:
  // Builds the battle from nothing on each call, so two calls with one seed start from the same
  // state. The land phase is left to the engine, unlike in the tests of single shots.
  Outcome Run(int32_t phase, int32_t seed) {
    ClearUnitTables();
    SetUp();
    PhaseCode = phase;
    if (phase == kLandBattle) {
      for (int32_t k = 0; k < 3; ++k) {
        PlacedStack(P, 0, k, 0, k == 2 ? 2 : 1, 5);
        PlacedStack(P, 1, k, 1, k == 0 ? 2 : 1, 5);
      }
    } else if (phase == kSeaBattle) {
      ProvinceTable[P].terrain = kSea;
      for (int32_t k = 0; k < 3; ++k) {
        PlacedStack(P, 0, k, 0, 3, 4);
        PlacedStack(P, 1, k, 1, k == 1 ? 7 : 3, 4);
      }
    } else {
      for (int32_t k = 0; k < 3; ++k) {
        PlacedStack(P, 0, k, 0, 4, 6);
        PlacedStack(P, 1, k, 1, 4, 6);
      }
    }
    // Stands after SetUp, which defines the infantry type anew and would overwrite the value.
    UnitTypeTable[1].dodge = 10;
    SeedRandom(seed);
    BeginProvinceBattle(P);
    const int steps = RunToEnd(P);
    EXPECT_LT(steps, 20000) << "battle " << phase << " seed " << seed << " never ended";
    return {LosingSide(), AttackerLosses(), DefenderLosses(), OrderExecutionState.battleRound};
  }
};

TEST_F(WholeBattles, EndAndRepeatOnTheSameSeed) {
  for (int32_t phase : {kLandBattle, kSeaBattle, kAirBattle}) {
    for (int32_t seed : {1, 2, 3}) {
      const Outcome a = Run(phase, seed);
      const Outcome b = Run(phase, seed);
      EXPECT_EQ(a, b) << phase << " " << seed;
      EXPECT_TRUE(a.loser == 0 || a.loser == 1);
      EXPECT_EQ(OrderExecutionState.BattleSubState, 3);
    }
  }
}

TEST_F(WholeBattles, FirstExchangeFollowsTheFormulas) {
  // One infantry stack each, no dodge; side 0 shoots first.
  PlacedStack(P, 0, 0, 0, 1, 6);
  UnitSlot& target = PlacedStack(P, 1, 0, 1, 1, 5);
  UnitTypeTable[1].softAttack = 45;
  UnitTypeTable[1].durability = 3;
  SeedRandom(4242);
  // The draws: shooter choice (1 stack: one draw), target choice (one draw), dodge roll, then 6 x (20, 20, 5).
  RandomInteger(0);
  RandomInteger(0);
  RandomInteger(100);
  int32_t hits = 0;
  for (int32_t chunk : {20, 20, 5})
    for (int i = 0; i < 6; ++i) hits += RandomInteger(25) < chunk;
  // With 10 hits at durability 3 this gives 3 kills, 2 units left and 1 point of damage. All 18
  // rolls hitting would give 6, so the count is capped at the 5 units present.
  const int32_t kills = std::min(hits / 3, 5);
  SeedRandom(4242);
  BeginProvinceBattle(P);
  LandBattlePhase = 6;
  FinishShot();
  EXPECT_EQ(target.numbers, 5 - kills);
  EXPECT_EQ(AttackerLosses(), kills);
  EXPECT_EQ(target.damage, kills == 5 ? 0 : hits - kills * 3);
}

}  // namespace battle_steps_test
}  // namespace unittest
