// Where combatants enter, the random choice of a stack, the air
// reinforcements and the replay of a host's spawn.
#include <set>

#include "combatant_fixture.h"

namespace combtest {
namespace {

using Spawn = CombatantTest;

// Foot soldiers look for a point from their front backwards: attackers from 2 down, defenders from
// 0 up, taking the first one their side owns with a counter of at least 30. Guns and vehicles have
// a single place, point 0 for attackers and point 2 for defenders, and the counter does not matter
// there. The attacker's class 11 gun follows the foot rule.
TEST_F(Spawn, FootSoldiersEnterAtTheirSidesFrontPointGunsAndVehiclesAtTheirOwnEnd) {
  struct Case {
    const char* what;
    int32_t nation, unitClass;
    std::array<int32_t, 3> owners, counters;
    int32_t point;  // -1: no spawn
  };
  // N marks a point without an owner, which is no one's own.
  const int32_t A = kAttacker, D = kDefender, N = -1;
  const Case cases[] = {
      {"attacking foot: the highest own point", A, 1, {A, A, A}, {100, 100, 100}, 2},
      {"attacking foot: a counter below 30 is skipped", A, 1, {A, A, A}, {100, 100, 29}, 1},
      {"attacking foot: enemy points are skipped", A, 1, {A, D, D}, {100, 100, 100}, 0},
      {"attacking AT gun counts as foot", A, 11, {A, A, N}, {100, 30, 0}, 1},
      {"defending foot: the lowest own point", D, 1, {D, D, D}, {100, 100, 100}, 0},
      {"defending foot: counter 30 is enough", D, 9, {A, D, D}, {100, 30, 100}, 1},
      {"attacking vehicle: point 0 only", A, 21, {A, A, A}, {0, 0, 0}, 0},
      {"attacking vehicle: not at 1 or 2", A, 21, {D, A, A}, {100, 100, 100}, -1},
      {"defending gun: point 2 only", D, 10, {D, D, D}, {0, 0, 0}, 2},
      {"defending gun: not at 0 or 1", D, 10, {D, D, A}, {100, 100, 100}, -1},
      {"an allied nation's point is own", 3, 1, {N, 5, N}, {0, 40, 0}, 1},
  };
  // A live combatant of each side keeps a failed choice from ending the battle.
  cb::CombatantTable[60].health = 1;
  cb::CombatantTable[60].side = 0;
  cb::CombatantTable[61].health = 1;
  cb::CombatantTable[61].side = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t p = 0; p < 3; ++p) Point(p, c.owners[p], c.counters[p]);
    // The side follows from the nation number: even is side 0, odd side 1. That is why nation 3
    // may use a point owned by 5 in the last case.
    const int32_t side = c.nation % 2 == 0 ? 0 : 1;
    Type(3, c.unitClass, c.unitClass < 10 ? 0 : 4);
    Stack(side, 6, c.nation, 3, 4);
    // The choice is checked by itself first; the spawn below, given no position, has to end up at
    // the same point.
    const cb::SpawnPointChoice choice = cb::ChooseSpawnPoint(c.nation, kProvince, side, 6);
    EXPECT_EQ(choice.point, c.point);
    EXPECT_EQ(choice.found, c.point >= 0 ? 1 : 0);
    const int32_t i = cb::SpawnCombatant(c.nation, kProvince, side, 6, 0, -1, -1, 0, 0, 0, 0);
    if (c.point < 0) {
      EXPECT_EQ(i, -1);
      // A failed spawn must not cost the stack a unit, so the count is still the 4 set above.
      EXPECT_EQ(gd::UnitSlotTable[kProvince][side][6].numbers, 4) << "nothing changes";
      continue;
    }
    ASSERT_GE(i, 0);
    const int32_t o = kFirstUnit + i;
    ASSERT_TRUE(ObjectExist(o));
    // Within 10 units beyond the point, on the ground, facing the enemy.
    EXPECT_GE(ObjectPositionX(o), points[c.point].x);
    EXPECT_LE(ObjectPositionX(o), points[c.point].x + 10.0f);
    EXPECT_GE(ObjectPositionZ(o), points[c.point].z);
    EXPECT_LE(ObjectPositionZ(o), points[c.point].z + 10.0f);
    // Side 1 looks along growing x, side 0 the other way.
    EXPECT_NEAR(ObjectAngleY(o), side == 1 ? 90.0f : 270.0f, 1e-3f);
    EXPECT_EQ(gd::UnitSlotTable[kProvince][side][6].numbers, 3);
    cb::RemoveCombatant(i);
  }
  // Two cases found no point, yet the battle goes on, since both sides still had someone alive.
  EXPECT_EQ(cb::BattleView.battleEndRequested, 0);
}

// Aircraft do not start at a spawn point. Side 1 enters at x -200 and side 0 at 968, on opposite
// sides of the field, while height and z are drawn anew for each and so only checked as ranges.
TEST_F(Spawn, AircraftEnterBeyondTheirSidesEdge) {
  Point(0, kAttacker);
  Point(2, kDefender);
  Type(3, 30, 5, "Air");
  Stack(1, 0, kAttacker, 3, 2);
  Stack(0, 0, kDefender, 3, 2);
  const int32_t west = cb::SpawnCombatant(kAttacker, kProvince, 1, 0, 0, -1, -1, 0, 0, 0, 0);
  const int32_t east = cb::SpawnCombatant(kDefender, kProvince, 0, 0, 0, -1, -1, 0, 0, 0, 0);
  ASSERT_GE(west, 0);
  ASSERT_GE(east, 0);
  EXPECT_FLOAT_EQ(ObjectPositionX(kFirstUnit + west), -200.0f);
  EXPECT_FLOAT_EQ(ObjectPositionX(kFirstUnit + east), 968.0f);
  for (int32_t i : {west, east}) {
    const float y = ObjectPositionY(kFirstUnit + i), z = ObjectPositionZ(kFirstUnit + i);
    EXPECT_GE(y, 20.0f);
    EXPECT_LE(y, 100.0f);
    EXPECT_GE(z, 0.0f);
    EXPECT_LE(z, 128.0f);
    EXPECT_EQ(cb::CombatantTable[i].pathSlot, -1) << "aircraft walk no paths";
  }
}

// A failed spawn decides the battle only if the side has no combatant with health left. The same
// call is made twice, first with a survivor in row 20 and then with that row's health at 0.
TEST_F(Spawn, WithoutAPointTheSideLosesOnlyWhenNobodyOfItIsLeft) {
  Type(3, 1);
  Stack(1, 0, kAttacker, 3, 5);
  cb::CombatantTable[20].health = 4;
  cb::CombatantTable[20].side = 1;
  EXPECT_EQ(cb::SpawnCombatant(kAttacker, kProvince, 1, 0, 0, -1, -1, 0, 0, 0, 0), -1);
  EXPECT_EQ(cb::BattleView.battleEndRequested, 0);
  // -1 stands for a battle not yet decided.
  EXPECT_EQ(gd::OrderExecutionState.battleResult, -1);

  std::vector<std::pair<int32_t, float>> sent;
  cb::CombatantHooks h = cb::Hooks();
  h.queueControl = [&sent](int32_t control, int32_t, float value) { sent.push_back({control, value}); };
  cb::SetCombatantHooks(h);
  // The end is sent on only in a network game, and here this machine is the host, so the hook must
  // see exactly one message.
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  cb::CombatantTable[20].health = 0;
  EXPECT_EQ(cb::SpawnCombatant(kAttacker, kProvince, 1, 0, 0, -1, -1, 0, 0, 0, 0), -1);
  EXPECT_EQ(cb::BattleView.battleEndRequested, 1);
  EXPECT_EQ(gd::OrderExecutionState.battleResult, 1);
  ASSERT_EQ(sent.size(), 1u);
  // Control 1005 carries the battle result, here 1, the same value that was stored locally.
  EXPECT_EQ(sent[0].first, 1005);
  EXPECT_EQ(sent[0].second, 1.0f);
  // Neither failed attempt took a unit from the stack.
  EXPECT_EQ(gd::UnitSlotTable[kProvince][1][0].numbers, 5);
}

// A position passed by the caller replaces the search for a point, so no point needs an owner
// here. Without a wished row the lowest free one is taken, which is why the index equals n.
TEST_F(Spawn, AGivenPositionIsUsedUnchangedAndEveryRowCanBeFilled) {
  Type(3, 1);
  Stack(0, 3, kDefender, 3, 100);
  for (int32_t n = 0; n < cb::kCombatantRows; ++n) {
    const float x = 10.0f + n, y = 3.5f, z = 20.0f + n;
    const int32_t i = cb::SpawnCombatant(kDefender, kProvince, 0, 3, 0, -1, -1, 1, x, y, z);
    ASSERT_EQ(i, n);
    EXPECT_FLOAT_EQ(ObjectPositionX(kFirstUnit + i), x);
    EXPECT_FLOAT_EQ(ObjectPositionY(kFirstUnit + i), y);
    EXPECT_FLOAT_EQ(ObjectPositionZ(kFirstUnit + i), z);
  }
  EXPECT_EQ(Live(), 68);
  // With 68 rows filled there is no room for another. The result is -1 and the count stays at 100
  // - 68 = 32.
  EXPECT_EQ(cb::SpawnCombatant(kDefender, kProvince, 0, 3, 0, -1, -1, 1, 1, 1, 1), -1);
  EXPECT_EQ(gd::UnitSlotTable[kProvince][0][3].numbers, 32);
  // Asking for a row that is taken replaces its combatant.
  EXPECT_EQ(cb::SpawnCombatant(kDefender, kProvince, 0, 3, 0, -1, 66, 1, 5, 5, 5), 66);
  EXPECT_FLOAT_EQ(ObjectPositionX(kFirstUnit + 66), 5.0f);
  // Only the first 30 get a path slot, each its own.
  std::set<int32_t> slots;
  // There are 30 path slots for 68 rows; the later ones have -1. The set refuses a number given
  // out twice, and replacing row 66 must not change the total.
  for (const cb::CombatantRecord& c : cb::CombatantTable) {
    if (c.pathSlot >= 0) {
      EXPECT_TRUE(slots.insert(c.pathSlot).second);
    }
  }
  EXPECT_EQ(slots.size(), 30u);
}

TEST_F(Spawn, TheStacksCountNeverGoesBelowZero) {
  Type(3, 1);
  Stack(0, 3, kDefender, 3, 1);
  gd::UnitSlotTable[kProvince][0][3].numbers = 0;
  // The 0 here is the row used, not a failure: a local spawn from an empty stack still goes
  // through, and only the count is kept from turning negative. A peer's spawn from an empty stack
  // is refused instead.
  EXPECT_EQ(cb::SpawnCombatant(kDefender, kProvince, 0, 3, 0, -1, -1, 1, 1, 1, 1), 0);
  EXPECT_EQ(gd::UnitSlotTable[kProvince][0][3].numbers, 0);
}

// Weights: count x movement points x (soft + hard defence on side 0).
TEST_F(Spawn, TheRandomStackIsTheOneTheSeedsDrawNames) {
  Point(0, kDefender);
  // With a defence sum of 3 + 1 = 4 the first weights are 4 x 3 x 4 = 48, 1 x 2 x 4 = 8, 2 x 1 x 4
  // = 8 and 1 x 1 x 4 = 4, together 68.
  const int32_t weights[4][3] = {{0, 4, 3}, {2, 1, 2}, {5, 2, 1}, {7, 1, 1}};  // slot, count, movement points
  for (const auto& w : weights) {
    gd::UnitTypeRecord& t = Type(10 + w[0], 1);
    t.movementPoints = w[2];
    t.softDefence = 3;
    t.hardDefence = 1;
    Stack(0, w[0], kDefender, 10 + w[0], w[1]);
  }
  Stack(0, 9, 4, 3, 5);  // another nation of the side: not counted while the nation has stacks
  Type(3, 1);
  Stack(0, 12, kDefender, 30, 5);  // an aircraft stack is never chosen
  Type(30, 30, 5, "Air");
  // The stacks hold 4 + 1 + 2 + 1 units and each seed takes one, so the run goes on until the last
  // is gone and the sum stays above 0 at every check. The weights are worked out again each time,
  // because they shrink with the counts.
  for (int32_t seed = 1; seed <= 8; ++seed) {  // eight units in all
    SCOPED_TRACE(seed);
    const int32_t before[4] = {gd::UnitSlotTable[kProvince][0][0].numbers, gd::UnitSlotTable[kProvince][0][2].numbers,
                               gd::UnitSlotTable[kProvince][0][5].numbers, gd::UnitSlotTable[kProvince][0][7].numbers};
    int32_t sum = 0;
    int32_t w[4];
    for (int32_t k = 0; k < 4; ++k) sum += w[k] = before[k] * weights[k][2] * 4;
    ASSERT_GT(sum, 0);
    SeedRandom(seed);
    const int32_t r = RandomInteger(sum - 1);
    int32_t expected = -1, walked = 0;
    // The draw is walked off against the running sum: at first, r 47 still falls to slot 0 (48 >=
    // 48), while r 48 goes on to slot 2. As r + 1 is at least 1, an emptied stack with weight 0 is
    // not picked.
    for (int32_t k = 0; k < 4 && expected < 0; ++k)
      if ((walked += w[k]) >= r + 1) expected = k;
    // Seeding again makes the game code draw the same number as the test did. This holds only as
    // long as choosing the stack is its first use of the random generator.
    SeedRandom(seed);
    ASSERT_EQ(cb::SpawnRandomCombatant(kProvince, kDefender, 0), 1);
    for (int32_t k = 0; k < 4; ++k)
      EXPECT_EQ(gd::UnitSlotTable[kProvince][0][weights[k][0]].numbers, before[k] - (k == expected ? 1 : 0)) << k;
  }
  // Both extra stacks are untouched after eight spawns: the allied one and the aircraft.
  EXPECT_EQ(gd::UnitSlotTable[kProvince][0][9].numbers, 5);
  EXPECT_EQ(gd::UnitSlotTable[kProvince][0][12].numbers, 5);
}

// If the nation itself has no stack here, those of its allies on the same side are used. The
// combatant then carries two nations: the one it was asked for and, as unitNation, the one whose
// stack it came from.
TEST_F(Spawn, ANationWithoutStacksSpawnsFromItsSidesStacks) {
  Point(2, kAttacker);
  Type(3, 1);
  Stack(1, 4, 5, 3, 2);  // nation 5, allied with the attacker
  const uint8_t spawned = cb::SpawnRandomCombatant(kProvince, kAttacker, 0);
  EXPECT_EQ(spawned, 1);
  EXPECT_EQ(gd::UnitSlotTable[kProvince][1][4].numbers, 1);
  int32_t row = -1;
  for (int32_t i = 0; i < cb::kCombatantRows; ++i)
    if (cb::CombatantTable[i].object > 0) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(cb::CombatantTable[row].nation, kAttacker);
  EXPECT_EQ(cb::CombatantTable[row].unitNation, 5);
  // Nothing to choose from.
  EXPECT_EQ(cb::SpawnRandomCombatant(kProvince, kDefender, 0), 0);
}

// The stacks are refilled for each seed but the combatants stay, so later calls meet aircraft
// already in the air and must not add a second for the same side.
TEST_F(Spawn, TwoAircraftOfOneSideNeverFlyAtOnceInTheLastRows) {
  Point(0, kAttacker);
  Point(2, kDefender);
  Type(3, 30, 5, "Air");
  // Marking the first 60 rows as taken forces the aircraft into the last eight, the only rows
  // counted below.
  for (int32_t i = 0; i < 60; ++i) cb::CombatantTable[i].object = 1;  // the first rows are taken
  int32_t spawned = 0;
  for (int32_t seed = 1; seed <= 40; ++seed) {
    SeedRandom(seed);
    Stack(1, 0, kAttacker, 3, 3);
    Stack(0, 0, kDefender, 3, 3);
    cb::BringAirReinforcements(kProvince);
    int32_t aloft[2] = {0, 0};
    for (int32_t i = 60; i < cb::kCombatantRows; ++i) {
      const cb::CombatantRecord& c = cb::CombatantTable[i];
      if (c.object > 0 && c.health > 0) {
        ++aloft[c.side];
        EXPECT_TRUE(c.goalKind == 1 || c.goalKind == 2);
      }
    }
    EXPECT_LE(aloft[0], 1);
    EXPECT_LE(aloft[1], 1);
    // Not every seed has to bring aircraft. The highest number seen shows that the pair did
    // appear, so the limits above were not met by an empty sky.
    spawned = std::max(spawned, aloft[0] + aloft[1]);
  }
  EXPECT_EQ(spawned, 2) << "an aircraft and its interceptor";
}

// The three are linked by their targets: the interceptor goes for the bomber, and the escort, from
// the bomber's side, for the interceptor. The goal kinds 1, 2 and 3 tell them apart.
TEST_F(Spawn, ABomberGetsAnInterceptorAndAnEscort) {
  Point(0, kAttacker);
  Point(2, kDefender);
  Type(3, 40, 5, "Air");  // light bomber
  Type(4, 30, 5, "Air");  // fighter
  bool escorted = false;
  // Whether an escort comes depends on the draw, so seeds are tried until one brings it. Each try
  // starts with empty rows and full stacks, so that the counts below belong to that one flight.
  for (int32_t seed = 1; seed <= 60 && !escorted; ++seed) {
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    SeedRandom(seed);
    for (int32_t s = 0; s < 2; ++s) {
      Stack(s, 0, s == 0 ? kDefender : kAttacker, 3, 5);
      Stack(s, 1, s == 0 ? kDefender : kAttacker, 4, 5);
    }
    cb::BringAirReinforcements(kProvince);
    int32_t bomber = -1, interceptor = -1, escort = -1;
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
      const cb::CombatantRecord& c = cb::CombatantTable[i];
      if (c.object <= 0) continue;
      if (c.goalKind == 1) bomber = i;
      if (c.goalKind == 2) interceptor = i;
      if (c.goalKind == 3) escort = i;
    }
    if (escort < 0) continue;
    escorted = true;
    ASSERT_GE(bomber, 0);
    ASSERT_GE(interceptor, 0);
    EXPECT_EQ(cb::CombatantTable[interceptor].targetIndex, bomber);
    EXPECT_EQ(cb::CombatantTable[escort].targetIndex, interceptor);
    EXPECT_EQ(cb::CombatantTable[escort].side, cb::CombatantTable[bomber].side);
    EXPECT_EQ(cb::CombatantClass(bomber), 40);
    const int32_t s = cb::CombatantTable[bomber].side;
    // One unit each is taken from three stacks of 5: the bomber and the escort from slots 0 and 1
    // of their side, the interceptor from slot 1 of the other.
    EXPECT_EQ(gd::UnitSlotTable[kProvince][s][0].freeNumbers, 4);
    EXPECT_EQ(gd::UnitSlotTable[kProvince][s][1].freeNumbers, 4);
    EXPECT_EQ(gd::UnitSlotTable[kProvince][1 - s][1].freeNumbers, 4);
  }
  // Without this the test would pass unchecked if no seed brought an escort.
  EXPECT_TRUE(escorted);
}

// The host sends a spawn as ten numbered floats, and SpawnCombatantFromPeer takes the same ten in
// the same order. Changing the order on one end breaks the other.
TEST_F(Spawn, TheHostSendsItsSpawnAndAPeersSpawnIsCheckedFirst) {
  Type(3, 1);
  Stack(0, 3, kDefender, 3, 10);
  Type(4, 1);
  Stack(1, 2, kAttacker, 4, 0);
  std::vector<float> sent;
  cb::CombatantHooks h = cb::Hooks();
  h.queueControl = [&sent](int32_t control, int32_t field, float value) {
    EXPECT_EQ(control, 1003);
    // Fields are numbered from 1 and must come in order. The check also covers the second half:
    // ten values are already stored by then, so a peer that sent its own spawn would start again
    // at 1 and fail.
    EXPECT_EQ(field, static_cast<int32_t>(sent.size()) + 1);
    sent.push_back(value);
  };
  cb::SetCombatantHooks(h);
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  const int32_t i = cb::SpawnCombatant(kDefender, kProvince, 0, 3, 0, -1, 4, 1, 12.5f, 1.0f, 30.0f);
  ASSERT_EQ(i, 4);
  // The order is nation, province, side, slot, aim, row, spawn point and position. The flag for
  // the player's own combatant is not sent.
  const std::vector<float> expected = {kDefender, kProvince, 0, 3, -1, 4, 1, 12.5f, 1.0f, 30.0f};
  EXPECT_EQ(sent, expected);

  gd::NetworkHost = 0;
  // A NaN compares false with everything, so a plain test for too small or too large would let it
  // through; it needs a check of its own.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::array<float, 10> v;
    bool spawns;
  };
  // Most bad values are the first ones outside their range, such as side 2 or row 68. The slot of
  // 3.5 would become the valid slot 3 if simply cut off, so fractions have to be refused before
  // the conversion.
  const Case cases[] = {
      {"the host's values", {kDefender, kProvince, 0, 3, -1, 9, 1, 12.5f, 1.0f, 30.0f}, true},
      {"nation 40", {40, kProvince, 0, 3, -1, 9, 1, 1, 1, 1}, false},
      {"province 160", {kDefender, 160, 0, 3, -1, 9, 1, 1, 1, 1}, false},
      {"side 2", {kDefender, kProvince, 2, 3, -1, 9, 1, 1, 1, 1}, false},
      {"slot 16", {kDefender, kProvince, 0, 16, -1, 9, 1, 1, 1, 1}, false},
      {"aim at 68", {kDefender, kProvince, 0, 3, 68, 9, 1, 1, 1, 1}, false},
      {"index -2", {kDefender, kProvince, 0, 3, -1, -2, 1, 1, 1, 1}, false},
      {"spawn point 3", {kDefender, kProvince, 0, 3, -1, 9, 3, 1, 1, 1}, false},
      {"a fractional slot", {kDefender, kProvince, 0, 3.5f, -1, 9, 1, 1, 1, 1}, false},
      {"a NaN position", {kDefender, kProvince, 0, 3, -1, 9, 1, nan, 1, 1}, false},
      {"an infinite position", {kDefender, kProvince, 0, 3, -1, 9, 1, 1, INFINITY, 1}, false},
      {"an empty stack", {kAttacker, kProvince, 1, 2, -1, 9, 1, 1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Row 9 is emptied before each case, so an object found there afterwards can only come from
    // this one.
    cb::RemoveCombatant(9);
    const int32_t r = cb::SpawnCombatantFromPeer(c.v.data());
    EXPECT_EQ(r, c.spawns ? 9 : -1);
    EXPECT_EQ(ObjectExist(kFirstUnit + 9) != 0, c.spawns);
    if (c.spawns) {
      EXPECT_FLOAT_EQ(ObjectPositionX(kFirstUnit + 9), 12.5f);
    }
  }
}

}  // namespace
}  // namespace combtest

namespace combtest {
namespace {

// A vehicle enters as a copy of its type's combined master (body and weapon),
// kept where the battle start and the map build it; without one, as the
// model's own master.
TEST_F(CombatantTest, AVehicleEntersAsItsTypesCombinedMaster) {
  // Three different masters are set up, so that the number reaching the hook tells which of them
  // was chosen.
  constexpr int32_t kModelMaster = 30, kCombined = 31, kOtherCache = 32;
  MakeObjectBox(kModelMaster, 1.0f, 1.0f, 1.0f);
  MakeObjectBox(kCombined, 2.0f, 2.0f, 2.0f);
  MakeObjectBox(kOtherCache, 3.0f, 3.0f, 3.0f);
  gd::ModelTable[0].object = kModelMaster;
  int32_t master = -1;
  cb::CombatantHooks h = cb::Hooks();
  // The hook notes the master it is given and then makes a simple box at the wished place, because
  // the spawn goes on working with that object.
  h.createUnitObject = [&master](int32_t object, int32_t from, int32_t, int32_t, float x, float y, float z, float,
                                 float) {
    master = from;
    MakeObjectBox(object, 1.0f, 1.0f, 1.0f);
    PositionObject(object, x, y, z);
  };
  cb::SetCombatantHooks(h);
  // An attacking vehicle can enter only at point 0, so this point must be the attacker's.
  Point(0, kAttacker);
  cb::CombatantTable[60].health = 1;
  cb::CombatantTable[60].side = 0;

  struct Case {
    const char* what;
    int32_t combined, other;
    int32_t master;
  } cases[] = {
      {"the combined master", kCombined, kOtherCache, kCombined},
      {"no combined master: the model's own", 0, kOtherCache, kModelMaster},
      {"a combined master that is gone: the model's own", 999, 0, kModelMaster},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gd::UnitTypeRecord& t = Type(3, 21, 4, "Hard");
    t.modelObjects[2] = c.combined;
    // Entry 0 holds another cached object, which must be passed over even when entry 2 is empty.
    t.modelObjects[0] = c.other;
    Stack(1, 6, kAttacker, 3, 4);
    // Reset so that a spawn which skips the hook cannot pass with the master of the case before.
    master = -1;
    const int32_t i = cb::SpawnCombatant(kAttacker, kProvince, 1, 6, 0, -1, -1, 0, 0, 0, 0);
    ASSERT_GE(i, 0);
    EXPECT_EQ(master, c.master);
    cb::RemoveCombatant(i);
  }
}

}  // namespace
}  // namespace combtest
