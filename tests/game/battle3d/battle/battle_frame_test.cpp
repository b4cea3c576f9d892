// The battle's frame rules: waiting for the network, who ends a battle, the
// cancel box, the capture and reinforcement steps, the aim error set at the
// start, and what the end leaves behind.
#include <cmath>

#include "tests/game/battle3d/battle/battle_fixture.h"

namespace battletest {
namespace {

using combtest::kProvince;

class Frame : public BattleTest {};

TEST_F(Frame, ASingleMachineNeverWaits) {
  Seconds(321.4);
  gd::NetSyncState.battlePreparing = 1;
  EXPECT_EQ(bt::RunBattleFrame(), bt::kBattleGameState);
  EXPECT_EQ(bt::BattleModeActive(), 1);
  EXPECT_EQ(bt::BattleStartTime(), 321);
  EXPECT_EQ(gd::NetSyncState.battlePreparing, 0);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(bt::BattleFrameCounter(), 1);
}

TEST_F(Frame, ANetworkGameWaitsForTheStartSignalAndEveryPlayer) {
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  gd::PlayerSlotTable[combtest::kAttacker].playerNumber = 2;
  gd::PlayerSlotTable[combtest::kDefender].playerNumber = 1;
  clock.SetStepPerRead(50);  // the readiness waits pass
  EXPECT_EQ(bt::RunBattleFrame(), bt::kBattleGameState);
  EXPECT_EQ(bt::BattleModeActive(), 0);
  EXPECT_GE(ticks, 1);
  EXPECT_EQ(bt::BattleFrameCounter(), 0);  // a waiting frame is no battle frame

  bt::BattleStartSignal() = 1;
  bt::RunBattleFrame();  // announces its own readiness three times
  EXPECT_EQ(bt::BattleModeActive(), 0);
  int ready = 0;
  for (const Control& c : controls) ready += c.control == bt::kControlReady && c.field == 2 ? 1 : 0;
  EXPECT_EQ(ready, 3);
  EXPECT_EQ(gd::PlayerSlotTable[combtest::kAttacker].ready, 1);

  bt::RunBattleFrame();  // the other player is not ready yet
  EXPECT_EQ(bt::BattleModeActive(), 0);
  gd::PlayerSlotTable[combtest::kDefender].ready = 1;
  bt::RunBattleFrame();
  EXPECT_EQ(bt::BattleModeActive(), 1);
}

TEST_F(Frame, AClientClearsAnEndRequestTheHostEndsTheBattle) {
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  bt::BattleModeActive() = 1;
  bt::BattleEndRequested() = 1;
  EXPECT_EQ(bt::RunBattleFrame(), bt::kBattleGameState);
  EXPECT_EQ(bt::BattleEndRequested(), 0);
  EXPECT_TRUE(std::find(log.begin(), log.end(), "reload") == log.end());

  gd::NetworkGame = 0;
  bt::BattleEndRequested() = 1;
  gd::OrderExecutionState.battleResult = 0;
  EXPECT_EQ(bt::RunBattleFrame(), bt::kMapGameState);
  EXPECT_NE(std::find(log.begin(), log.end(), "reload"), log.end());
}

TEST_F(Frame, TheResultWrittenAtTheEndIsAppliedAfterTheReload) {
  struct Case {
    int32_t beaten;
    const char* expected;
  };
  const Case cases[] = {{0, "end 7 0 1"}, {1, "end 7 1 1"}, {-1, "automatic 7"}, {5, "automatic 7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beaten);
    log.clear();
    gd::GameState = bt::kBattleGameState;
    bt::BattleModeActive() = 1;
    gd::OrderExecutionState.battleResult = c.beaten;
    bt::EndBattle();
    EXPECT_EQ(gd::GameState, bt::kMapGameState);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.expected);
    // A beaten side is handed on once; no result stays as it was.
    EXPECT_EQ(gd::OrderExecutionState.battleResult, c.beaten == 0 || c.beaten == 1 ? -1 : c.beaten);
    EXPECT_EQ(bt::BattleModeActive(), 0);
  }
}

// The combatants still standing at the end give their units back to their
// stacks, the one in the table's last row as well; the fallen ones are lost.
// A cancelled battle, fought out automatically afterwards, and a decided one
// alike.
TEST_F(Frame, OnlyTheFallenAreLostWhenTheBattleEnds) {
  for (const int32_t beaten : {-1, 0}) {
    SCOPED_TRACE(beaten);
    BuildFlatField();
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::CombatantTable[i] = cb::CombatantRecord{};
    combtest::CombatantTest::Type(3, 1);
    combtest::CombatantTest::Stack(0, 0, combtest::kDefender, 3, 4);
    combtest::CombatantTest::Stack(1, 0, combtest::kAttacker, 3, 4);
    gd::NationTable[combtest::kAttacker].playerControl = 1;
    gd::NationTable[combtest::kDefender].playerControl = 0;
    bt::LoadBattleMedia(kProvince, 0);
    ASSERT_EQ(gd::UnitSlotTable[kProvince][0][0].numbers + gd::UnitSlotTable[kProvince][1][0].numbers, 2)
        << "six combatants entered";
    // One defender falls; one attacker has left the field (its unit is back already).
    int32_t fallen = -1, left = -1;
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
      if (cb::CombatantTable[i].object <= 0) continue;
      if (fallen < 0 && cb::CombatantTable[i].side == 0) fallen = i;
      if (left < 0 && cb::CombatantTable[i].side == 1 && i != cb::OwnCombatantIndex) left = i;
    }
    ASSERT_GE(fallen, 0);
    ASSERT_GE(left, 0);
    // A defender still standing in the table's last row gives its unit back too.
    int32_t standing = -1;
    for (int32_t i = 0; i < cb::kCombatantRows && standing < 0; ++i)
      if (cb::CombatantTable[i].object > 0 && cb::CombatantTable[i].side == 0 && i != fallen) standing = i;
    ASSERT_GE(standing, 0);
    ASSERT_EQ(cb::LastCombatantIndex, cb::kCombatantRows - 1);
    ASSERT_LT(standing, cb::LastCombatantIndex);
    cb::CombatantTable[cb::LastCombatantIndex] = cb::CombatantTable[standing];
    cb::CombatantTable[standing] = cb::CombatantRecord{};
    cb::CombatantTable[fallen].health = 0;
    cb::CombatantTable[left].health = 0;
    gd::UnitSlotTable[kProvince][1][0].numbers += 1;
    gd::GameState = bt::kBattleGameState;
    bt::BattleModeActive() = 1;
    gd::OrderExecutionState.battleResult = beaten;
    bt::EndBattle();
    EXPECT_EQ(gd::UnitSlotTable[kProvince][0][0].numbers, 3);
    EXPECT_EQ(gd::UnitSlotTable[kProvince][1][0].numbers, 4);
  }
}

TEST_F(Frame, CancellingNeedsTwoEscapesASecondApartAndTheBoxClosesAfterFiveSeconds) {
  Seconds(10.0);
  EXPECT_EQ(bt::HandleCancelKey(), 0);
  EXPECT_EQ(bt::CancelBoxState(), 1);
  Seconds(10.9);
  EXPECT_EQ(bt::HandleCancelKey(), 0);  // the same second: the press is the first one held
  EXPECT_EQ(bt::CancelBoxState(), 1);
  Seconds(11.0);
  EXPECT_EQ(bt::HandleCancelKey(), 1);
  EXPECT_EQ(bt::CancelBoxState(), 0);

  Seconds(20.0);
  EXPECT_EQ(bt::HandleCancelKey(), 0);
  for (double t : {21.0, 23.0, 24.9}) {
    Seconds(t);
    bt::DrawCancelBox();
    EXPECT_EQ(bt::CancelBoxState(), 1) << t;
  }
  Seconds(25.0);
  bt::DrawCancelBox();
  EXPECT_EQ(bt::CancelBoxState(), 0);
  EXPECT_EQ(bt::HandleCancelKey(), 0);  // a new press opens it again
  EXPECT_EQ(bt::CancelBoxState(), 1);

  // A press held across a second's turn only opens the box: the second press
  // must come a whole second after the first.
  Seconds(40.0);
  bt::DrawCancelBox();
  Seconds(40.95);
  EXPECT_EQ(bt::HandleCancelKey(), 0);
  for (double t : {41.0, 41.5, 41.94}) {
    Seconds(t);
    EXPECT_EQ(bt::HandleCancelKey(), 0) << t;
    EXPECT_EQ(bt::CancelBoxState(), 1) << t;
  }
  Seconds(41.95);
  EXPECT_EQ(bt::HandleCancelKey(), 1);
  EXPECT_EQ(bt::CancelBoxState(), 0);

  // A network client never cancels.
  bt::CancelBoxState() = 0;
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  EXPECT_EQ(bt::HandleCancelKey(), 0);
  EXPECT_EQ(bt::CancelBoxState(), 0);
}

TEST_F(Frame, TheCancelBoxSpeaksBothLanguages) {
  EXPECT_STREQ(bt::CancelBoxLine(0, 0), "Cancel FPS-Battle ?");
  EXPECT_STREQ(bt::CancelBoxLine(0, 1), "Ego-Shooter-Schlacht abbrechen ?");
  for (int32_t line = 1; line <= 3; ++line) {
    EXPECT_STRNE(bt::CancelBoxLine(line, 0), "");
    EXPECT_STRNE(bt::CancelBoxLine(line, 0), bt::CancelBoxLine(line, 1));
  }
}

TEST_F(Frame, CaptureStepsOnFrames0_96_192AndReinforcementsAt1920) {
  BuildFlatField();
  bf::CapturePointTable[1].countdown = 5;
  bt::BattleModeActive() = 1;
  std::vector<int32_t> stepped;
  for (int32_t frame = 0; frame < 200; ++frame) {
    const int32_t before = bf::CapturePointTable[1].countdown;
    const int32_t counter = bt::BattleFrameCounter();
    bt::RunBattleFrame();
    if (bf::CapturePointTable[1].countdown != before) stepped.push_back(counter);
  }
  EXPECT_EQ(stepped, (std::vector<int32_t>{0, 96, 192}));

  bt::BattleFrameCounter() = 1919;
  bt::RunBattleFrame();
  EXPECT_EQ(bt::BattleFrameCounter(), 1920);
  bt::RunBattleFrame();
  EXPECT_EQ(bt::BattleFrameCounter(), 2);  // back to 1, then counted

  // A client steps neither.
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  bt::BattleStartSignal() = 1;
  bt::BattleFrameCounter() = 1920;
  bt::RunBattleFrame();
  EXPECT_EQ(bt::BattleFrameCounter(), 1921);
}

TEST_F(Frame, TheStartSetsTheAimErrorByStrengthAndTheLimits) {
  const std::pair<int32_t, int32_t> cases[] = {{50, 4}, {0, 7}, {100, 2}, {99, 2}, {79, 3}};
  for (const auto& [strength, degrees] : cases) {
    SCOPED_TRACE(strength);
    gd::GameSettings.computerStrength = strength;
    sh::AimErrorDegrees = -1;
    cb::LastCombatantIndex = 3;
    bt::StartBattle(kProvince, combtest::kAttacker, combtest::kDefender, 1);
    EXPECT_EQ(sh::AimErrorDegrees, degrees);
    EXPECT_EQ(cb::LastCombatantIndex, 67);
    EXPECT_EQ(gd::GameState, bt::kBattleGameState);
    EXPECT_EQ(bt::BattleModeActive(), 0);
    EXPECT_EQ(bt::BattleEndRequested(), 0);
  }
  // Joining builds no field; the order of the rest.
  EXPECT_TRUE(std::find(log.begin(), log.end(), "field 7") == log.end());
  EXPECT_EQ(log[0], "save");
  EXPECT_EQ(log[1], "reset scene");
}

TEST_F(Frame, AClientStartsOnTheHostsControlOnlyWithValuesInRange) {
  const float nan = std::nanf("");
  struct Case {
    float province, attacker, defender;
    bool started;
  };
  const Case cases[] = {
      {7.0f, 1.0f, 0.0f, true},     {160.0f, 1.0f, 0.0f, false}, {-1.0f, 1.0f, 0.0f, false},
      {7.5f, 1.0f, 0.0f, false},    {nan, 1.0f, 0.0f, false},    {7.0f, 40.0f, 0.0f, false},
      {7.0f, 1.0f, -3.0f, false},   {7.0f, 39.0f, 12.0f, true},  {1e30f, 1.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.province) + " " + std::to_string(c.attacker) + " " + std::to_string(c.defender));
    gd::NetworkGame = 1;
    gd::NetworkHost = 0;
    gd::GameState = 2;
    log.clear();
    EXPECT_EQ(bt::StartBattleFromHost(c.province, c.attacker, c.defender), c.started);
    EXPECT_EQ(gd::GameState, c.started ? bt::kBattleGameState : 2);
    // A joining client builds no field: it comes from the host.
    EXPECT_TRUE(std::find(log.begin(), log.end(), "field 7") == log.end());
  }
  // Only a client takes the host's start.
  gd::NetworkHost = 1;
  EXPECT_FALSE(bt::StartBattleFromHost(7.0f, 1.0f, 0.0f));
}

TEST_F(Frame, TheHostAnnouncesTheStartThreeTimesAndCountsEmptyRowsReady) {
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  clock.SetStepPerRead(100);
  gd::PlayerSlotTable[combtest::kAttacker].playerNumber = 1;
  gd::PlayerSlotTable[combtest::kAttacker].platformId = 1;
  gd::PlayerSlotTable[combtest::kDefender].playerNumber = 2;
  bt::StartBattle(kProvince, combtest::kAttacker, combtest::kDefender, 0);
  int starts = 0;
  for (const Control& c : controls) starts += c.control == bt::kControlBattleStart ? 1 : 0;
  EXPECT_EQ(starts, 3);
  EXPECT_EQ(bt::BattleStartSignal(), 1);
  EXPECT_EQ(gd::PlayerSlotTable[3].ready, 1);
  EXPECT_EQ(gd::PlayerSlotTable[combtest::kDefender].ready, 0);
  EXPECT_EQ(gd::NetSyncState.battlePreparing, 1);
  EXPECT_EQ(gd::NetSyncState.guaranteedSend, 0);
}

TEST_F(Frame, TheHostReservesACombatantForEachHumanPlayer) {
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  clock.SetStepPerRead(50);
  gd::TurnNation = 1;
  const int32_t platform[4] = {5, 1, 7, 0};
  for (int32_t n = 0; n < 4; ++n) {
    gd::NationTable[n].playerControl = n == 3 ? 1 : (n < 3 ? 1 : -1);
    gd::PlayerSlotTable[n].playerNumber = n == 3 ? 0 : n + 1;  // nation 3 has nobody at a machine
    gd::PlayerSlotTable[n].platformId = platform[n];
  }
  bt::LoadBattleMedia(kProvince, 0);
  EXPECT_EQ(cb::CombatantTable[1].ownerPlayerId, 1);  // the host's own
  EXPECT_EQ(cb::CombatantTable[0].ownerPlayerId, 5);
  EXPECT_EQ(cb::CombatantTable[2].ownerPlayerId, 7);
  EXPECT_EQ(cb::CombatantTable[3].ownerPlayerId, 0);
  std::vector<std::pair<int32_t, float>> owners;
  for (const Control& c : controls)
    if (c.control == bt::kControlOwnCombatant) owners.push_back({c.field, c.value});
  EXPECT_EQ(owners, (std::vector<std::pair<int32_t, float>>{{0, 0.0f}, {2, 2.0f}}));

  // A nation above the last row finds no free row and takes none.
  controls.clear();
  gd::NationTable[0].playerControl = 0;
  gd::NationTable[2].playerControl = 0;
  gd::NationTable[9].playerControl = 1;
  gd::PlayerSlotTable[9].playerNumber = 4;
  gd::PlayerSlotTable[9].platformId = 11;
  cb::LastCombatantIndex = 5;
  bt::LoadBattleMedia(kProvince, 0);
  for (const Control& c : controls) EXPECT_NE(c.control, bt::kControlOwnCombatant);
  for (const cb::CombatantRecord& c : cb::CombatantTable) EXPECT_NE(c.ownerPlayerId, 11);
}

TEST_F(Frame, ClearingTheSceneDeletesEveryEmitterAndGivesNewTerrainNumbers) {
  for (int32_t k = 0; k < bf::kBattleObjectNumberCount; ++k) bf::BattleObjectNumbers[k] = 29042 + k;
  // Far more emitters than five a combatant: every spawn takes new numbers.
  cb::BattleEmitterCounter = bt::kFirstEmitter;
  std::vector<int32_t> made;
  for (int32_t k = 0; k < 420; ++k) {
    const int32_t e = cb::NextBattleEmitterNumber();
    MakeParticles(e, 0, 1, 1.0f);
    made.push_back(e);
  }
  ASSERT_GT(made.back(), bt::kFirstEmitter + 5 * 67);
  ASSERT_TRUE(ParticlesExist(made.back()));
  const int32_t terrainBefore = bf::BattleObjectNumbers[0];
  deletedTerrains.clear();
  bt::ClearBattleScene();
  // Each terrain goes with its heights, not only its object.
  EXPECT_EQ(deletedTerrains, (std::vector<int32_t>{29042, 29043, 29044, 29045, 29046, 29047, 29048, 29049}));
  for (int32_t e : made) EXPECT_FALSE(ParticlesExist(e)) << e;
  EXPECT_EQ(cb::BattleEmitterCounter, bt::kFirstEmitter);
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeTerrain], 29042 + 7 + 1);
  EXPECT_GT(bf::BattleObjectNumbers[0], terrainBefore + 7);
  for (int32_t k = 0; k < bf::kBattleObjectNumberCount; ++k)
    EXPECT_EQ(gd::ExtraTerrainNumbers[k], bf::BattleObjectNumbers[k]);
  // A second battle's numbers move on again.
  const int32_t second = bf::BattleObjectNumbers[0];
  bt::ClearBattleScene();
  EXPECT_GT(bf::BattleObjectNumbers[0], second);
}

TEST_F(Frame, TheMediaMakeShotObjectsAndTheStartingCombatants) {
  BuildFlatField();
  combtest::CombatantTest::Type(3, 1);
  combtest::CombatantTest::Stack(0, 0, combtest::kDefender, 3, 4);
  combtest::CombatantTest::Stack(1, 0, combtest::kAttacker, 3, 4);
  gd::NationTable[combtest::kAttacker].playerControl = 1;
  gd::NationTable[combtest::kDefender].playerControl = 0;
  gd::UnitSlotTable[kProvince][0][0].freeNumbers = 0;
  bt::LoadBattleMedia(kProvince, 0);
  EXPECT_TRUE(ObjectExist(bt::kMuzzleFlashObject));
  const int32_t firstShot = combtest::kFirstUnit + 68;
  EXPECT_EQ(sh::ShotTable[0].object, firstShot);
  EXPECT_EQ(sh::ShotTable[1199].object, firstShot + 1199);
  EXPECT_TRUE(ObjectExist(firstShot + 1199));
  EXPECT_EQ(sh::ShotTable[1200].object, 0);  // no "Bomb" model
  EXPECT_EQ(combtest::CombatantTest::Live(), 6);
  ASSERT_GE(cb::OwnCombatantIndex, 0);
  EXPECT_EQ(cb::CombatantTable[cb::OwnCombatantIndex].nation, combtest::kAttacker);
  // The stack's starting count came from its unit count before the spawns took from it.
  EXPECT_GT(gd::UnitSlotTable[kProvince][0][0].freeNumbers, 0);
}

// A computer nation that stands with the player's side but has no stack of
// its own in the province takes its combatants from the side's stacks; it
// comes before the player's nation in the nations' order, yet the player
// still gets the combatant to steer from the player's small stack.
TEST_F(Frame, ThePlayerGetsACombatantBeforeTheNationsStandingWithTheSide) {
  constexpr int32_t kPlayer = 3;  // the attacker's tendency, after kAttacker
  BuildFlatField();
  combtest::CombatantTest::Type(3, 1);
  gd::OrderExecutionState.attackerNation = kPlayer;
  combtest::CombatantTest::Stack(0, 0, combtest::kDefender, 3, 4);
  combtest::CombatantTest::Stack(1, 0, kPlayer, 3, 2);
  for (int32_t n = 0; n < gd::kNationCount; ++n) gd::NationTable[n].playerControl = -1;
  gd::NationTable[combtest::kDefender].playerControl = 0;
  gd::NationTable[combtest::kAttacker].playerControl = 0;  // stands with the attacker
  gd::NationTable[kPlayer].playerControl = 1;
  bt::LoadBattleMedia(kProvince, 0);
  ASSERT_GE(cb::OwnCombatantIndex, 0) << "the player has no combatant";
  EXPECT_EQ(cb::CombatantTable[cb::OwnCombatantIndex].nation, kPlayer);
  EXPECT_EQ(cb::CombatantTable[cb::OwnCombatantIndex].side, 1);
  // The attacker's two units are both in the field.
  EXPECT_EQ(gd::UnitSlotTable[kProvince][1][0].numbers, 0);
}

}  // namespace
}  // namespace battletest
