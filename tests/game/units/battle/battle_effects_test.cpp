// Effects and animation frames of a shot, the actions a network host sends,
// the choices the step engine leaves out, and what the battle's end tells the
// computer player's learning.
#include <memory>

#include "game/data/order_files.h"
#include "tests/game/units/battle/battle_fixture.h"

namespace unittest {
namespace battle_effects_test {

constexpr int32_t P = 18;

class BattleEffects : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    Battle(P, kLand, 1, 0);
    Kind(1, 1, "Soft", 10, 10, "Foot", "Infantry");
    Kind(2, 20, "Hard", 10, 10, "Mech", "Tank");
    Kind(3, 52, "Ship", 10, 10, "Ship", "DD");
    Kind(4, 30, "Air", 10, 10, "Air", "Fighter");
    Kind(5, 40, "Air", 10, 10, "Air", "Bomber").strategicAttack = 5;
    Kind(6, 12, "Soft", 10, 10, "Foot", "Artillery");
    Kind(7, 56, "Sub", 10, 10, "Sub", "Sub");
  }
  void TearDown() override {
    SetTurnHandOverServices({});
    NetworkGame = NetworkHost = 0;
    BattleTest::TearDown();
  }
  // Records the actions a host sends (type and the first eight values).
  void RecordActions() {
    TurnHandOverServices s;
    s.sendGameAction = [this](int32_t, int32_t type, const float (&v)[10]) {
      actions.push_back({static_cast<float>(type), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
    };
    SetTurnHandOverServices(s);
  }
  std::vector<int32_t> Types() const {
    std::vector<int32_t> t;
    for (const auto& a : actions) t.push_back(static_cast<int32_t>(a[0]));
    return t;
  }
  std::vector<std::vector<float>> actions;
};

TEST_F(BattleEffects, FrameRangesOfFireHitAndKill) {
  UnitTypeTable[1].model = 4;
  ModelRecord& m = ModelTable[4];
  m.frameFireStart = 10, m.frameFireEnd = 20;
  m.frameHitStart = 30, m.frameHitEnd = 30;  // no range: start not below end
  m.frameKillStart = 40, m.frameKillEnd = 50;
  UnitSlot& u = PlacedStack(P, 0, 0, 0, 1, 3);
  const int32_t model = u.unitObject;
  struct Row {
    int32_t frame;
    bool fire, hit, kill;
  } rows[] = {{0, true, false, true}, {15, false, false, true}, {45, true, false, false}, {20, false, false, true}};
  for (const Row& r : rows) {
    SetObjectFrameInteger(model, r.frame);
    EXPECT_EQ(IsOutsideFireFrames(model, 1), r.fire) << r.frame;
    EXPECT_EQ(IsOutsideHitFrames(model, 1), r.hit) << r.frame;
    EXPECT_EQ(IsOutsideKillFrames(model, 1), r.kill) << r.frame;
  }
  HideObject(model);  // a hidden object shows no frame
  EXPECT_FALSE(IsOutsideFireFrames(model, 1));
  ShowObject(model);
  EXPECT_FALSE(IsOutsideFireFrames(9999, 1));

  // An object without sound only has its frame reset.
  std::vector<int32_t> stopped;
  UnitServices s = CurrentUnitServices();
  s.stopObjectSound = [&](int32_t sound) { stopped.push_back(sound); };
  SetUnitServices(s);
  SetObjectFrameInteger(model, 45);
  StopObjectEffects(model);
  EXPECT_EQ(ObjectFrame(model), 0);
  EXPECT_EQ(stopped, std::vector<int32_t>{model});
  StopSlotEffects(P, 0, 16);  // outside the tables: nothing
  StopSlotEffects(P, 2, 0);
  EXPECT_EQ(stopped.size(), 1u);
}

TEST_F(BattleEffects, SecondFireSoundAndSmokePicture) {
  // Shooter models with a second fire sound 44 and a first one 43.
  for (int32_t type : {1, 2, 3, 4, 6}) UnitTypeTable[type].model = 5;
  ModelTable[5].soundFire = 43;
  ModelTable[5].soundFireSec = 44;
  Kind(8, 21, "Hard", 10, 10, "Mech", "Tank").model = 5;
  struct Row {
    int32_t shooter, target, sound;
  } rows[] = {
      {2, 1, 44},  // a hard ground shooter at a soft ground target
      {1, 2, 43},  // soft at hard
      {4, 1, 44},  // an aircraft at a ground target
      {4, 4, 43},  // an aircraft at an aircraft
      {8, 4, 44},  // class 21 at an aircraft
      {6, 4, 43},  // class 12 at an aircraft (not in the list)
      {3, 7, 44},  // a ship at a submarine
      {3, 3, 43},
  };
  for (const Row& r : rows) {
    sounds.clear();
    EXPECT_EQ(PlayFireSound(50, r.shooter, r.target, 4), r.sound == 44) << r.shooter << " at " << r.target;
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0], (std::vector<int32_t>{50, r.sound, 0, 20})) << r.shooter << " at " << r.target;
  }
  // The model's explosion picture makes the smoke.
  UnitTypeTable[2].model = 6;
  ModelTable[6].explosionImage = 81;
  PlayHitEffect(60, 1, 2, 3, 4, 0);
  EXPECT_EQ(smokes.back(), (std::vector<int32_t>{60, 81, 50}));
}

TEST_F(BattleEffects, AnimationWithoutItsObjectsEnds) {
  SelectionState.animationState = 2;
  SelectionState.replayBusy = 1;
  EXPECT_FLOAT_EQ(StepAttackAnimation(-1, 5, 0, 0, 0, 0, 3.0f), -1.0f);
  EXPECT_EQ(SelectionState.animationState, 0);
  EXPECT_EQ(SelectionState.replayBusy, 0);
  SelectionState.animationState = 2;
  UnitSlot& u = PlacedStack(P, 0, 0, 0, 1, 3);
  EXPECT_FLOAT_EQ(StepAttackAnimation(u.markerObject, 9999, 0, 0, 0, 0, 3.0f), -1.0f);
  EXPECT_EQ(SelectionState.animationState, 0);
  EXPECT_TRUE(ObjectExist(u.markerObject));
}

TEST_F(BattleEffects, AShotIsRestartedAtMostOncePerShooterUnit) {
  PlacedStack(P, 0, 0, 0, 1, 2);
  UnitSlot& target = PlacedStack(P, 1, 0, 1, 1, 5);
  ShotCounter() = 0;
  for (int32_t restart = 1; restart <= 3; ++restart) {
    ShotStage() = 7;  // outside 1-3
    FireStep(P, 0, 0, 1, 0);
    EXPECT_EQ(ShotCounter(), restart);
    // Within the shooter's count the dodge test runs at once; past it nothing more happens.
    EXPECT_EQ(ShotStage(), restart <= 2 ? 2 : 1) << restart;
  }
  EXPECT_EQ(target.numbers, 5);
  // Indices outside the tables do nothing.
  ShotStage() = 2;
  FireStep(P, 0, 16, 1, 0);
  FireStep(P, 0, 0, 2, 0);
  EXPECT_EQ(ShotStage(), 2);
}

TEST_F(BattleEffects, HostSendsTheShotsAndTheEnd) {
  RecordActions();
  NetworkGame = 1;
  NetworkHost = 1;
  UnitSlot& shooter = PlacedStack(P, 0, 2, 0, 1, 3);
  UnitSlot& target = PlacedStack(P, 1, 4, 1, 1, 5);
  plateHeight = 4.0f;
  BeginProvinceBattle(P);
  // The battle's begin, before anything of the battle: the phase, the battle
  // running, the province, and the first target side and slot.
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], (std::vector<float>{106, kLandBattle, 2, 0, static_cast<float>(P), 1, -1, 0, 0}));
  actions.clear();
  UnitTypeTable[1].dodge = 100;
  ShotStage() = 1;
  FireStep(P, 0, 2, 1, 4);
  ASSERT_EQ(Types(), (std::vector<int32_t>{129, 105}));
  EXPECT_EQ(actions[0], (std::vector<float>{129, 0, 2, 1, 4, 0, 0, 0, 0}));
  const float y = ObjectPositionY(target.markerObject);
  EXPECT_EQ(actions[1], (std::vector<float>{105, 2, static_cast<float>(target.markerObject),
                                            static_cast<float>(target.unitObject), 0, 5, y - 2.0f, 5, 2.0f}));
  actions.clear();
  UnitTypeTable[1].dodge = 0;
  UnitTypeTable[1].softAttack = 200;
  shooter.active = 1;
  SeedRandom(5);
  ShotStage() = 1;
  FireStep(P, 0, 2, 1, 4);  // no dodge: nothing sent
  FireStep(P, 0, 2, 1, 4);
  FireStep(P, 0, 2, 1, 4);
  ASSERT_EQ(Types(), (std::vector<int32_t>{110, 112}));
  EXPECT_EQ(actions[0], (std::vector<float>{110, static_cast<float>(shooter.unitObject), 1, 1, 1, 0, 2, 1, 4}));
  const int32_t lost = 5 - target.numbers;
  ASSERT_GT(lost, 0);
  EXPECT_EQ(actions[1][1], 0);
  EXPECT_EQ(actions[1][4], 4);
  EXPECT_EQ(actions[1][5], 1);
  EXPECT_EQ(actions[1][7], static_cast<float>(lost));
  actions.clear();
  FrameTime += 10000;
  EndBattleRound(P);
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions[0], (std::vector<float>{125, static_cast<float>(P), 0, 0, 0, 0, 0, 0, 0}));
  EndProvinceBattle(P, 1, 0);
  EXPECT_EQ(actions.back(), (std::vector<float>{127, 3, 1, static_cast<float>(OrderExecutionState.battleRound), 0, 0,
                                                0, 0, 0}));
  // A client sends nothing; neither does a single machine.
  for (uint8_t network : {uint8_t{1}, uint8_t{0}}) {
    actions.clear();
    NetworkGame = network;
    NetworkHost = 0;
    BeginProvinceBattle(P);
    OrderExecutionState.BattleSubState = 2;
    shooter.active = 1;
    ShotStage() = 1;
    FireStep(P, 0, 2, 1, 4);
    FireStep(P, 0, 2, 1, 4);
    FireStep(P, 0, 2, 1, 4);
    EndProvinceBattle(P, 0, 0);
    EXPECT_TRUE(actions.empty());
  }
}

TEST_F(BattleEffects, SeaAndAirShootersLeftOut) {
  struct Row {
    const char* what;
    int32_t phase, terrain, side, type, round;
    uint8_t seaLanding, strategic;
    bool chosen;
  } rows[] = {
      {"a ground unit in an air battle", kAirBattle, kLand, 0, 1, 0, 0, 0, false},
      {"an AA gun in an air battle", kAirBattle, kLand, 0, 6, 0, 0, 0, true},
      {"a ship in an air battle over land", kAirBattle, kLand, 0, 3, 0, 0, 0, false},
      {"a ship in an air battle over sea", kAirBattle, kSea, 0, 3, 0, 0, 0, true},
      {"a ground unit of a sea landing, round 1", kSeaBattle, kSea, 1, 1, 1, 1, 0, false},
      {"a ground unit of a sea landing, round 2", kSeaBattle, kSea, 1, 1, 2, 1, 0, true},
      {"an aircraft of a sea landing, round 0", kSeaBattle, kSea, 1, 4, 0, 1, 0, true},
      {"a strategic bomber from round 3", kAirBattle, kLand, 1, 5, 3, 0, 1, false},
      {"a strategic bomber in round 2", kAirBattle, kLand, 1, 5, 2, 0, 1, true},
      {"a bomber on side 0 with a strategic target", kAirBattle, kLand, 0, 5, 3, 0, 1, true},
  };
  for (const Row& r : rows) {
    ClearUnitTables();
    SetUp();
    PhaseCode = r.phase;
    ProvinceTable[P].terrain = r.terrain;
    SeaLandingBattle = r.seaLanding;
    StrategicTargetPresent = r.strategic;
    OrderExecutionState.battleRound = r.round;
    PlacedStack(P, r.side, 3, r.side, r.type, 2);
    EXPECT_EQ(ChooseSeaAirShooter(P, r.side), r.chosen ? 3 : -1) << r.what;
  }
  SeaLandingBattle = 0;
  StrategicTargetPresent = 0;
}

TEST_F(BattleEffects, LandedTroopsDoNotFireBackEarly) {
  // In a sea-landing battle a side-1 ground stack does not fire back in rounds
  // 0 and 1: another side-1 shooter is chosen instead. The target's type has
  // speed 0, so it is never chosen as a shooter (and weighs as speed 1 as a target).
  Kind(9, 1, "Soft", 10, 10, "Foot", "Infantry").speed = 0;
  for (int32_t round : {1, 2}) {
    ClearUnitTables();
    SetUp();
    Kind(9, 1, "Soft", 10, 10, "Foot", "Infantry").speed = 0;
    SeaLandingBattle = 1;
    PlacedStack(P, 0, 0, 0, 1, 3);
    PlacedStack(P, 1, 0, 1, 9, 3);
    PlacedStack(P, 1, 1, 1, 1, 1);
    BeginProvinceBattle(P);
    LandBattlePhase = 6;
    OrderExecutionState.battleRound = round;
    UnitTypeTable[9].dodge = 100;
    SeedRandom(3);
    FrameTime += 10000;
    RunBattleStep(P);  // side 0 shoots at side 1's slot 0, which dodges
    ASSERT_EQ(OrderExecutionState.targetSlot, 0);
    ASSERT_EQ(DodgeMarker(), kDodged);
    FrameTime += 10000;
    RunBattleStep(P);
    EXPECT_EQ(OrderExecutionState.firingSide, 1);
    EXPECT_EQ(OrderExecutionState.firingSlot, round == 1 ? 1 : 0) << "round " << round;
  }
  SeaLandingBattle = 0;
}

TEST_F(BattleEffects, StrategicTargetsFoundAtTheSetUp) {
  PhaseCode = kAirBattle;
  BuildingTypeTable[3].prodType = 1;
  BuildingTypeTable[4].proOil = 2;
  struct Row {
    int32_t building, size, type, side;
    uint8_t found;
  } rows[] = {{3, 1, 5, 1, 1}, {4, 2, 5, 1, 1}, {3, 0, 5, 1, 0}, {3, 1, 4, 1, 0}, {3, 1, 5, 0, 0}, {5, 1, 5, 1, 0}};
  for (const Row& r : rows) {
    for (auto& c : CityBuildingTable) c = {};
    CityBuildingTable[9] = {r.size, 0, r.building};
    ProvinceCityTable[P][1] = 9;
    for (auto& s : UnitSlotTable[P])
      for (UnitSlot& u : s) u = {};
    PlacedStack(P, r.side, 0, r.side, r.type, 2);
    PlacedStack(P, 1 - r.side, 0, 1 - r.side, 4, 2);
    BeginProvinceBattle(P);
    EXPECT_EQ(StrategicTargetPresent, r.found) << r.building << " " << r.size << " " << r.type << " " << r.side;
  }
  ProvinceTable[P].terrain = kSea;
  BeginProvinceBattle(P);
  EXPECT_EQ(StrategicTargetPresent, 0) << "not over the sea";
}

TEST_F(BattleEffects, CleanUpStopsCitiesAndDeletesSmoke) {
  std::vector<int32_t> emitters, stopped;
  UnitServices s = CurrentUnitServices();
  s.deleteParticleEmitter = [&](int32_t e) { emitters.push_back(e); };
  s.stopObjectSound = [&](int32_t o) { stopped.push_back(o); };
  SetUnitServices(s);
  UnitSlot& u = PlacedStack(P, 0, 0, 0, 1, 3);
  CityTable[12].badgeObject = 700;
  CityBuildingTable[12] = {1, 701, 0};
  ProvinceCityTable[P][2] = 12;
  CleanUpBattleProvince(P);
  EXPECT_EQ(emitters, (std::vector<int32_t>{u.unitObject, 701}));
  EXPECT_EQ(stopped, (std::vector<int32_t>{u.unitObject, 700, 701}));
}

TEST_F(BattleEffects, MinorNationsFightByTheirSides) {
  // Nation 21 is a minor of side 2, nation 0 a major of side 1: at war.
  OrderExecutionState.attackerNation = 21;
  PlacedStack(P, 0, 0, 0, 1, 3);
  UnitSlot& minor = PlacedStack(P, 1, 0, 21, 1, 3);
  BeginProvinceBattle(P);
  LandBattlePhase = 6;
  UnitTypeTable[1].softAttack = 200;
  for (int i = 0; i < 3; ++i) {
    FrameTime += 10000;
    RunBattleStep(P);
  }
  EXPECT_LT(minor.numbers, 3) << "the major shot at the minor";
  OrderExecutionState.firingSide = 0;
  OrderExecutionState.firingSlot = 0;
  EXPECT_EQ(ChooseSeaAirTarget(P, 1, 1, 3), 0);
  // The minor joins side 1: the two are allied, nobody shoots, and side 0 has
  // no stack at war with the attacker at the round's end.
  SideTable[21].member = 1;
  EXPECT_EQ(ChooseSeaAirTarget(P, 1, 1, 3), -1);
  FrameTime += 10000;
  EndBattleRound(P);
  EXPECT_EQ(OrderExecutionState.BattleSubState, 3);
  EXPECT_EQ(LosingSide(), 0);
}

TEST_F(BattleEffects, TheEndTellsTheLearning) {
  struct Fitness {
    int32_t kind, province, attacker, defender;
    std::vector<int32_t> rated;
    int32_t losing;
  };
  std::vector<Fitness> after;
  std::vector<std::vector<int32_t>> events;
  UnitServices s = CurrentUnitServices();
  s.updateFitnessAfterBattle = [&](int32_t kind, int32_t p, int32_t a, int32_t d, const int32_t* rated, int32_t l) {
    after.push_back({kind, p, a, d, std::vector<int32_t>(rated, rated + 8), l});
  };
  s.updateFitnessForEvent = [&](int32_t n, int32_t set, int32_t p, int32_t success, int32_t attack, int32_t a,
                                int32_t b, int32_t c, int32_t d) { events.push_back({n, set, p, success, attack, a, b, c, d}); };
  SetUnitServices(s);
  NationTable[0].playerControl = 0;
  NationTable[1].playerControl = 0;
  NationAdminTable[0].weightSet = 2;
  NationAdminTable[1].weightSet = 3;
  for (int32_t i = 0; i < 8; ++i) OrderExecutionState.tallies[i] = 10 + i;
  PlacedStack(P, 0, 0, 0, 1, 3);
  PhaseCode = kSeaBattle;
  EndProvinceBattle(P, 1, 0);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].kind, 2);
  EXPECT_EQ(after[0].attacker, 1);
  EXPECT_EQ(after[0].defender, 0);
  // Attacker strength 0/1, defender strength 0/1, attacker losses 0/1, defender losses 0/1.
  EXPECT_EQ(after[0].rated, (std::vector<int32_t>{14, 15, 10, 11, 16, 17, 12, 13}));
  EXPECT_EQ(after[0].losing, 1);
  EXPECT_EQ(LosingSide(), 1);
  EXPECT_EQ(OrderExecutionState.BattleSubState, 3);
  EXPECT_EQ(UnitTypeTable[1].battleStats[3], 3);  // out-count of side 0
  // Side 1 lost: the defender succeeded defending, the attacker failed attacking.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (std::vector<int32_t>{0, 2, P, 1, 0, 11, 13, 15, 17}));
  EXPECT_EQ(events[1], (std::vector<int32_t>{1, 3, P, 0, 1, 14, 16, 10, 12}));
  // An air battle tells only the battle's end.
  events.clear();
  PhaseCode = kAirBattle;
  EndProvinceBattle(P, 0, 0);
  EXPECT_EQ(after.back().kind, 3);
  EXPECT_TRUE(events.empty());
}

}  // namespace battle_effects_test
}  // namespace unittest
