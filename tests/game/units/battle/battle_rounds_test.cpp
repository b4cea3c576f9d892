// Set-up, pauses, rounds, morale and the end of a province battle.
#include <memory>

#include "tests/game/units/battle/battle_fixture.h"

namespace unittest {
namespace battle_rounds_test {

constexpr int32_t P = 12;

class BattleRounds : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    Battle(P, kLand, 1, 0);
    Kind(1, 1, "Soft", 10, 10, "Foot", "Infantry");
    Kind(2, 20, "Hard", 10, 10, "Mech", "Tank");
    Kind(3, 51, "Ship", 10, 10, "Ship", "BB");
    Kind(4, 30, "Air", 10, 10, "Air", "Fighter");
    Kind(5, 50, "Ship", 10, 10, "Ship", "CV");
    Kind(6, 30, "Air", 10, 10, "Air", "Fighter").carrier = 1;
  }
};

TEST(BattlePauses, PerSpeed) {
  struct Row {
    int32_t speed, step, fire, side, round;
  } rows[] = {{0, 50, 50, 0, 50}, {1, 70, 100, 80, 150}, {12, 290, 650, 960, 1250}, {100, 2050, 5050, 8000, 10050}};
  for (const Row& r : rows) {
    game::data::GameSettings.battleSpeed = r.speed;
    EXPECT_EQ(game::units::StepPause(), r.step);
    EXPECT_EQ(game::units::ReturnFirePause(), r.fire);
    EXPECT_EQ(r.speed * 8000 / 100, r.side);  // what the settings store in SideSwitchPause
    EXPECT_EQ(game::units::RoundEndPause(), r.round);
  }
}

TEST_F(BattleRounds, SetUpDecidesWhoFights) {
  PlacedStack(P, 0, 0, 0, 1, 4);
  PlacedStack(P, 0, 1, 3, 1, 2);   // nation 3 on no side
  SideTable[3].member = 0;
  PlacedStack(P, 0, 2, 0, 3, 1);   // a ship in a land province
  PlacedStack(P, 0, 3, 0, 5, 1);   // a CV with a carrier fighter
  PlacedStack(P, 0, 4, 0, 6, 2).carriedBy = 3;
  PlacedStack(P, 1, 0, 1, 2, 5);
  PlacedStack(P, 1, 1, 1, 1, 3).carriedBy = 2;  // cargo
  PlacedStack(P, 1, 2, 1, 3, 1);
  BuildingTypeTable[1].durability = 500;
  CityBuildingTable[4] = {1, 0, 1};
  ProvinceCityTable[P][0] = 4;
  BeginProvinceBattle(P);
  auto& s = UnitSlotTable[P];
  EXPECT_EQ(s[0][0].active, 1);
  EXPECT_EQ(s[0][1].active, 0);
  EXPECT_EQ(s[0][2].active, 1);
  EXPECT_EQ(s[0][4].active, 1);
  EXPECT_EQ(s[1][1].active, 0);
  EXPECT_EQ(OrderExecutionState.defenderBonus, 0);  // no softDefence
  EXPECT_EQ(DefenderUnitCount(), 4 + 1 + 1 + 2);
  EXPECT_EQ(AttackerUnitCount(), 5 + 1);
  EXPECT_EQ(UnitTypeTable[1].battleStats[1], 4);
  EXPECT_EQ(UnitTypeTable[1].battleStats[0], 3);
  for (int32_t v : OrderExecutionState.tallies) EXPECT_EQ(v, 0);  // humans rate nothing
  OrderExecutionState.battleRound = 1;
  PrepareBattleRound(P, 1);
  EXPECT_EQ(s[0][2].active, 0);  // ships in a land province fight in round 0 only
  EXPECT_EQ(s[0][0].active, 1);
  BuildingTypeTable[1].softDefence = 1;
  SetUpProvinceBattle(P);
  EXPECT_EQ(OrderExecutionState.defenderBonus, 500);
}

// The hits below a whole unit that a stack carried out of an earlier battle
// are dropped for the stacks that fight, and only for them. A network client
// readies the stacks with the set-up's own step when the host begins a
// battle: the same stacks fight and keep their hits as on the host.
TEST_F(BattleRounds, TheSetUpDropsTheHitsOfTheStacksThatFight) {
  PlacedStack(P, 0, 0, 0, 1, 4);
  PlacedStack(P, 0, 1, 3, 1, 2);                 // nation 3 on no side: does not fight
  SideTable[3].member = 0;
  PlacedStack(P, 1, 0, 1, 2, 5);
  PlacedStack(P, 1, 1, 1, 1, 3).carriedBy = 0;   // cargo: does not fight
  PlacedStack(P + 1, 0, 0, 0, 1, 2);             // another province
  const bool fights[2][2] = {{true, false}, {true, false}};
  auto carry = [&] {
    for (int32_t side = 0; side < 2; ++side)
      for (int32_t k = 0; k < 2; ++k) UnitSlotTable[P][side][k].damage = 3 + k;
    UnitSlotTable[P + 1][0][0].damage = 6;
  };
  auto check = [&](const char* how) {
    for (int32_t side = 0; side < 2; ++side)
      for (int32_t k = 0; k < 2; ++k) {
        const UnitSlot& u = UnitSlotTable[P][side][k];
        EXPECT_EQ(u.active, fights[side][k] ? 1 : 0) << how << " " << side << "/" << k;
        EXPECT_EQ(u.damage, fights[side][k] ? 0 : 3 + k) << how << " " << side << "/" << k;
      }
    EXPECT_EQ(UnitSlotTable[P + 1][0][0].damage, 6) << how;
  };
  carry();
  BeginProvinceBattle(P);
  check("the host's set-up");
  carry();
  for (auto& side : UnitSlotTable[P])
    for (UnitSlot& u : side) u.active = 0;
  ReadyBattleStacks(P);
  check("a client's readying");
  carry();
  ReadyBattleStacks(-1);
  ReadyBattleStacks(kProvinceCount);
  EXPECT_EQ(UnitSlotTable[P][0][0].damage, 3) << "no province: nothing changes";
}

TEST_F(BattleRounds, ComputerNationsRateTheirSides) {
  NationTable[1].playerControl = 0;
  UnitTypeRatingTable[1][1][1] = 3;  // land, side 0
  UnitTypeRatingTable[1][2][0] = 5;  // land, side 1
  OrderExecutionState.defenderNation = 20;  // a minor holder rates nothing
  PlacedStack(P, 0, 0, 20, 1, 4);
  PlacedStack(P, 1, 0, 1, 2, 2);
  BeginProvinceBattle(P);
  EXPECT_EQ(RatedDefenderStrength()[0], 12);
  EXPECT_EQ(RatedAttackerStrength()[0], 10);
  EXPECT_EQ(RatedDefenderStrength()[1], 0);
  EXPECT_EQ(RatedAttackerStrength()[1], 0);
}

TEST_F(BattleRounds, MoraleThresholds) {
  // Side 1 of 20 with 7 lost breaks only on a 0.
  int breaks = 0;
  for (int seed = 0; seed < 2000; ++seed) {
    SeedRandom(seed);
    const int32_t r = RandomInteger(100);
    SeedRandom(seed);
    const int32_t fails = PassesMoraleCheck(P, 1, 20, 7);
    EXPECT_EQ(fails, r == 0 ? 1 : 0);
    breaks += fails;
  }
  EXPECT_GT(breaks, 0);
  struct Row {
    int32_t side, bonus, strength, losses, result;
  } rows[] = {{1, 0, 20, 15, 1}, {1, 0, 20, 6, 0}, {0, 30, 100, 65, 0}, {0, 30, 100, 90, 1},
              {0, 0, 100, 80, 1}, {0, 0, 100, 39, 0}, {1, 0, 0, 0, 1},    {0, 0, -3, 0, 1}};
  for (const Row& r : rows) {
    OrderExecutionState.defenderBonus = r.bonus;
    for (int seed = 0; seed < 50; ++seed) {
      SeedRandom(seed);
      EXPECT_EQ(PassesMoraleCheck(P, r.side, r.strength, r.losses), r.result) << r.side << " " << r.losses;
    }
  }
}

TEST_F(BattleRounds, SideOneBreaksOffInLongBattles) {
  PhaseCode = kSeaBattle;
  ProvinceTable[P].terrain = kSea;
  struct Row {
    int32_t round;
    double chance;
  } rows[] = {{8, 0.0}, {9, 1.0 / 11}, {18, 10.0 / 11}, {19, 1.0}, {25, 1.0}};
  PlacedStack(P, 0, 0, 0, 3, 10);
  PlacedStack(P, 1, 0, 1, 3, 10);
  DefenderUnitCount() = AttackerUnitCount() = 10;
  for (const Row& r : rows) {
    int ended = 0;
    const int kTrials = 2000;
    for (int i = 0; i < kTrials; ++i) {
      OrderExecutionState.BattleSubState = 2;
      OrderExecutionState.battleRound = r.round - 1;
      SeedRandom(i);
      EndBattleRound(P);
      ended += OrderExecutionState.BattleSubState == 3;
    }
    EXPECT_NEAR(static_cast<double>(ended) / kTrials, r.chance, 0.03) << r.round;
  }
}

TEST_F(BattleRounds, AirBattleLengths) {
  PhaseCode = kAirBattle;
  struct Row {
    int32_t terrain;
    uint8_t strategic;
    int32_t rounds;
  } rows[] = {{kLand, 1, 5}, {kLand, 0, 4}, {kSea, 0, 3}, {kSea, 1, 3}};
  for (const Row& r : rows) {
    ClearUnitTables();
    SetUp();
    PhaseCode = kAirBattle;
    ProvinceTable[P].terrain = r.terrain;
    PlacedStack(P, 0, 0, 0, 4, 10);
    PlacedStack(P, 1, 0, 1, 4, 10);
    DefenderUnitCount() = AttackerUnitCount() = 1000;  // nobody breaks
    OrderExecutionState.BattleSubState = 2;
    StrategicTargetPresent = r.strategic;
    int32_t rounds = 0;
    while (OrderExecutionState.BattleSubState == 2 && rounds < 20) {
      EndBattleRound(P);
      ++rounds;
    }
    EXPECT_EQ(rounds, r.rounds) << r.terrain << " " << int(r.strategic);
    EXPECT_EQ(LosingSide(), 1);
    EXPECT_GE(OrderExecutionState.battleRound, 4);
  }
}

TEST_F(BattleRounds, RoundEndWaitsForItsPause) {
  GameSettings.battleSpeed = 12;
  PlacedStack(P, 0, 0, 0, 1, 4);
  PlacedStack(P, 1, 0, 1, 1, 4);
  OrderExecutionState.BattleSubState = 2;
  BattleStepTime = FrameTime - 1249;
  EndBattleRound(P);
  EXPECT_EQ(OrderExecutionState.battleRound, 0);
  BattleStepTime = FrameTime - 1250;
  DefenderUnitCount() = AttackerUnitCount() = 4;
  EndBattleRound(P);
  EXPECT_EQ(OrderExecutionState.battleRound, 1);
  EXPECT_EQ(ActiveSide(), 1);
}

TEST_F(BattleRounds, AnEndedBattleIsNotEndedAgain) {
  int fitness = 0;
  UnitServices s = CurrentUnitServices();
  s.updateFitnessAfterBattle = [&](int32_t, int32_t, int32_t, int32_t, const int32_t*, int32_t) { ++fitness; };
  SetUnitServices(s);
  PlacedStack(P, 0, 0, 0, 1, 4);
  OrderExecutionState.BattleSubState = 3;
  OrderExecutionState.battleRound = 100;
  LosingSide() = 1;
  EndBattleRound(P);
  EXPECT_EQ(fitness, 0);
  EXPECT_EQ(LosingSide(), 1);
}

// A land battle that its close combat ended goes on to the round end in the
// same battle step. Ended a second time, the battle would count its survivors
// in the unit types' statistics twice and teach the computer player the same
// battle twice; and the round end's long-battle rule (side 1 gives up from
// round 9 on, and the battle now stands at round 100) would turn a battle
// that side 0 lost into side 1's loss.
TEST_F(BattleRounds, ABattleEndedInCloseCombatIsEndedOnce) {
  struct Row {
    const char* what;
    int32_t side0Kind, side1Kind, loser;
  } rows[] = {{"side 0 has tanks alone", 2, 1, 0}, {"side 1 has tanks alone", 1, 2, 1}};
  for (const Row& r : rows) {
    ClearUnitTables();
    SetUp();
    int fitness = 0, events = 0;
    UnitServices s = CurrentUnitServices();
    s.updateFitnessAfterBattle = [&](int32_t, int32_t, int32_t, int32_t, const int32_t*, int32_t) { ++fitness; };
    s.updateFitnessForEvent = [&](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t) { ++events; };
    SetUnitServices(s);
    NationTable[0].playerControl = NationTable[1].playerControl = 0;  // both learn
    PlacedStack(P, 0, 0, 0, r.side0Kind, 5);
    PlacedStack(P, 1, 0, 1, r.side1Kind, 4);
    OrderExecutionState.BattleSubState = 2;
    LandBattlePhase = 6;
    CloseCombatInfantry[0] = CloseCombatInfantry[1] = 5;
    ASSERT_EQ(AdvanceLandBattlePhase(P), 0) << r.what;
    ASSERT_EQ(LosingSide(), r.loser) << r.what;
    const int32_t stats[2][4] = {
        {UnitTypeTable[1].battleStats[0], UnitTypeTable[1].battleStats[1], UnitTypeTable[1].battleStats[2],
         UnitTypeTable[1].battleStats[3]},
        {UnitTypeTable[2].battleStats[0], UnitTypeTable[2].battleStats[1], UnitTypeTable[2].battleStats[2],
         UnitTypeTable[2].battleStats[3]}};
    EXPECT_EQ(stats[0][2] + stats[0][3] + stats[1][2] + stats[1][3], 5 + 4) << r.what;
    EXPECT_EQ(fitness, 1) << r.what;
    const int32_t eventsOnce = events;
    EXPECT_GT(eventsOnce, 0) << r.what;

    EndBattleRound(P);  // as the battle step does when the land round ends the battle

    EXPECT_EQ(OrderExecutionState.BattleSubState, 3) << r.what;
    EXPECT_EQ(LosingSide(), r.loser) << r.what;
    EXPECT_EQ(OrderExecutionState.battleRound, 100) << r.what;
    EXPECT_EQ(fitness, 1) << r.what;
    EXPECT_EQ(events, eventsOnce) << r.what;
    for (int32_t t = 1; t <= 2; ++t)
      for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(UnitTypeTable[t].battleStats[i], stats[t - 1][i]) << r.what << " type " << t << " [" << i << "]";
  }
}

TEST_F(BattleRounds, NoFightingStackLoses) {
  PlacedStack(P, 0, 0, 0, 1, 4);
  PlacedStack(P, 1, 0, 1, 4, 4);  // aircraft do not fight a land round
  OrderExecutionState.BattleSubState = 2;
  EndBattleRound(P);
  EXPECT_EQ(OrderExecutionState.BattleSubState, 3);
  EXPECT_EQ(LosingSide(), 1);
}

TEST_F(BattleRounds, TanksAloneGiveUpInCloseCombat) {
  PlacedStack(P, 0, 0, 0, 2, 5);
  PlacedStack(P, 1, 0, 1, 1, 5);
  OrderExecutionState.BattleSubState = 2;
  LandBattlePhase = 6;
  CloseCombatInfantry[0] = 0;
  CloseCombatInfantry[1] = 5;
  EXPECT_EQ(AdvanceLandBattlePhase(P), 0);
  EXPECT_EQ(LosingSide(), 0);
  EXPECT_EQ(OrderExecutionState.battleRound, 100);
  EXPECT_EQ(OrderExecutionState.BattleSubState, 3);
  EXPECT_EQ(LandBattlePhase, 1);
}

TEST_F(BattleRounds, CloseCombatGoesOnWhileBothHoldOut) {
  PlacedStack(P, 0, 0, 0, 1, 5);
  PlacedStack(P, 1, 0, 1, 1, 5);
  LandBattlePhase = 5;
  EXPECT_EQ(AdvanceLandBattlePhase(P), 1);
  EXPECT_EQ(CloseCombatInfantry[0], 5);
  EXPECT_EQ(LandBattlePhase, 6);
  EXPECT_EQ(AdvanceLandBattlePhase(P), 1);  // no losses: nobody gives up
  EXPECT_EQ(LandBattlePhase, 6);
  EXPECT_EQ(CountBattleUnits(P, 0, 1), 5);
}

TEST_F(BattleRounds, LandPhasesLastTwoToFourRounds) {
  PlacedStack(P, 0, 0, 0, 1, 5);
  PlacedStack(P, 1, 0, 1, 1, 5);
  for (int seed = 0; seed < 200; ++seed) {
    SeedRandom(seed);
    LandBattlePhase = 1;
    RoundsInLandPhase = 0;
    LandRoundCount = 0;
    int rounds = 0;
    while (LandBattlePhase == 1) {
      AdvanceLandRound(P, 0);
      ++rounds;
    }
    EXPECT_GE(rounds, 2);
    EXPECT_LE(rounds, 4);
    EXPECT_EQ(OrderExecutionState.battleRound, rounds);
  }
}

TEST_F(BattleRounds, CleanUpClearsEmptiedStacks) {
  UnitSlot& gone = PlacedStack(P, 0, 0, 0, 1, 4);
  gone.numbers = 0;
  const int32_t model = gone.unitObject;
  UnitSlot& kept = PlacedStack(P, 1, 0, 1, 1, 4);
  std::vector<int32_t> stopped;
  UnitServices s = CurrentUnitServices();
  s.stopObjectSound = [&](int32_t object) { stopped.push_back(object); };
  SetUnitServices(s);
  CleanUpBattleProvince(P);
  EXPECT_FALSE(ObjectExist(model));
  EXPECT_EQ(gone.unitObject, 0);
  EXPECT_EQ(gone.markerObject, 0);
  EXPECT_TRUE(ObjectExist(kept.unitObject));
  EXPECT_EQ(stopped.size(), 2u);
}

TEST_F(BattleRounds, CameraFocus) {
  std::vector<float> view;
  UnitServices s = CurrentUnitServices();
  s.viewPositionFromAbove = [&](int32_t, float x, float y, float z, float d, float h) { view = {x, y, z, d, h}; };
  SetUnitServices(s);
  // Province 6 missing: its spread counts as 50; no attacker point: spread 50.
  FocusCameraOnBattle(P);
  ASSERT_EQ(view.size(), 5u);
  EXPECT_FLOAT_EQ(view[3], 250.0f);
  EXPECT_FLOAT_EQ(view[4], FixtureGround(0, 0) + 75.0f + 75.0f);
  ProvinceAt(6, kLand, 0, 0.0f, 0.0f);
  ProvinceTable[6].AttackerPosX = 100.0f;
  ProvinceTable[P].AttackerPosX = 40.0f;
  FocusCameraOnBattle(P);
  EXPECT_FLOAT_EQ(view[0], 20.0f);
  EXPECT_FLOAT_EQ(view[3], 20.0f * 200.0f / 100.0f + 50.0f);
}

}  // namespace battle_rounds_test
}  // namespace unittest

namespace unittest {
namespace battle_rounds_test {

// Stands in for the aftermath's WithdrawFromBattle: sends one submarine stack
// (present, has fired) out of the province per call, marking it and taking its
// units off the side's strength; 0 once none is left.
struct SubmarineWithdrawal {
  std::vector<std::pair<int32_t, int32_t>> left;  // slot and the frame it left in
  int32_t operator()(int32_t p) {
    for (int32_t side = 0; side < 2; ++side)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        UnitSlot& u = UnitSlotTable[p][side][k];
        const int32_t category = UnitTypeTable[u.unitType].categoryCode;
        if (u.numbers <= 0 || u.markerObject <= 0 || u.active != 0 || (category != 9 && category != 12)) continue;
        u.active = 1;
        (side == 0 ? DefenderUnitCount() : AttackerUnitCount()) -= u.numbers;
        if (ObjectExist(u.markerObject)) DeleteObject(u.markerObject);
        u.markerObject = 0;
        u.numbers = 0;
        left.push_back({k, FrameTime});
        return 1;
      }
    return 0;
  }
};

TEST_F(BattleRounds, SubmarinesLeaveOnePerStepBeforeRoundThree) {
  PhaseCode = kSeaBattle;
  ProvinceTable[P].terrain = kSea;
  Kind(7, 56, "Sub", 10, 10, "Sub", "Sub");
  PlacedStack(P, 0, 0, 0, 3, 3);
  PlacedStack(P, 1, 0, 1, 3, 3);
  PlacedStack(P, 1, 2, 1, 7, 2);
  PlacedStack(P, 1, 5, 1, 7, 4);
  auto withdrawal = std::make_shared<SubmarineWithdrawal>();
  UnitServices s = CurrentUnitServices();
  s.withdrawFromBattle = [withdrawal](int32_t p) { return (*withdrawal)(p); };
  SetUnitServices(s);
  BeginProvinceBattle(P);
  GameSettings.battleSpeed = 12;  // steps 290 ms, round end 1250 ms
  // Round 2 is over; both submarines have fired.
  OrderExecutionState.battleRound = 2;
  UnitSlotTable[P][1][2].active = UnitSlotTable[P][1][5].active = 0;
  UnitSlotTable[P][0][0].active = UnitSlotTable[P][1][0].active = 0;
  ShotStage() = 4;
  OrderExecutionState.firingSide = 1 - ActiveSide();
  BattleStepTime = FrameTime;

  FrameTime += 1249;
  EndBattleRound(P);  // the round end waits for its pause
  EXPECT_TRUE(withdrawal->left.empty());
  FrameTime += 1;
  EndBattleRound(P);
  ASSERT_EQ(withdrawal->left.size(), 1u);
  EXPECT_EQ(WithdrawalPending(), 1);
  EXPECT_EQ(OrderExecutionState.battleRound, 2);

  // The next steps, a step pause apart, go on with the withdrawal without the round-end pause.
  FrameTime += 290;
  BattleStepTime = FrameTime - 290;
  RunBattleStep(P);
  ASSERT_EQ(withdrawal->left.size(), 2u);
  EXPECT_EQ(withdrawal->left[0].first, 2);
  EXPECT_EQ(withdrawal->left[1].first, 5);
  EXPECT_EQ(withdrawal->left[1].second - withdrawal->left[0].second, 290);
  EXPECT_EQ(WithdrawalPending(), 1);
  EXPECT_EQ(OrderExecutionState.battleRound, 2) << "round 3 begins only once both have left";
  FrameTime += 290;
  BattleStepTime = FrameTime - 290;
  RunBattleStep(P);
  EXPECT_EQ(WithdrawalPending(), 0);
  EXPECT_EQ(OrderExecutionState.battleRound, 3);
  EXPECT_EQ(OrderExecutionState.BattleSubState, 2) << "leaving is no loss: nobody breaks";
  EXPECT_EQ(AttackerUnitCount(), 3);
  EXPECT_EQ(AttackerLosses(), 0);
  EXPECT_EQ(UnitSlotTable[P][0][0].active, 1);  // the next round was prepared
  EXPECT_EQ(withdrawal->left.size(), 2u);
}

TEST_F(BattleRounds, LandingShipsLeaveASeaLandingBattle) {
  // In a land battle that began from the sea the round end withdraws too, and
  // the steps go on with it while it is pending.
  SeaLandingBattle = 1;
  PlacedStack(P, 0, 0, 0, 1, 4);
  PlacedStack(P, 1, 0, 1, 1, 4);
  PlacedStack(P, 1, 1, 1, 3, 2);
  int calls = 0;
  UnitServices s = CurrentUnitServices();
  s.withdrawFromBattle = [&](int32_t p) {
    ++calls;
    UnitSlot& ship = UnitSlotTable[p][1][1];
    if (ship.numbers <= 0) return 0;
    AttackerUnitCount() -= ship.numbers;
    ship.numbers = 0;
    return 1;
  };
  SetUnitServices(s);
  BeginProvinceBattle(P);
  LandBattlePhase = 6;
  OrderExecutionState.battleRound = 2;
  FrameTime += 10000;
  EndBattleRound(P);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(WithdrawalPending(), 1);
  FrameTime += 50;
  BattleStepTime = FrameTime - 50;
  RunBattleStep(P);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(WithdrawalPending(), 0);
  EXPECT_EQ(OrderExecutionState.battleRound, 3);
  SeaLandingBattle = 0;
}

}  // namespace battle_rounds_test
}  // namespace unittest

namespace unittest {
namespace battle_rounds_test {

// A stack in the battle whose nation is not at war with the one it aims at
// cannot fire: it gives up its turn, so the round still comes to its end. A
// province full of defenders, one of them a friend of the holder that is not
// at war with the attacker, against one small attacker: the battle ends.
TEST_F(BattleRounds, AStackThatMayNotFireGivesUpItsTurn) {
  for (int32_t n = 0; n < kNationCount; ++n) NationTable[n].playerControl = 0;
  for (int32_t seed : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(seed);
    SeedRandom(seed);
    std::memset(UnitSlotTable[P], 0, sizeof UnitSlotTable[P]);
    LandBattlePhase = 1;
    RoundsInLandPhase = 0;
    LandRoundCount = 0;
    OrderExecutionState.battleRound = 0;
    OrderExecutionState.BattleSubState = 0;
    for (int32_t k = 0; k < kSlotCount; ++k) PlacedStack(P, 0, k, k == 5 ? 2 : 0, 1, 2);
    ASSERT_EQ(RelationTable[2][1], 0);  // nation 2 stands with the holder, at peace with the attacker
    PlacedStack(P, 1, 0, 1, 1, 2);
    BeginProvinceBattle(P);
    ASSERT_EQ(OrderExecutionState.BattleSubState, 2);
    EXPECT_LT(RunToEnd(P, 20000), 20000);
    EXPECT_EQ(OrderExecutionState.BattleSubState, 3);
  }
}

}  // namespace battle_rounds_test
}  // namespace unittest
