// Collision with combatants and world objects, sliding, the ground probe, and
// the move, hit, fire and frame steps around them.
#include <vector>

#include "combatant_fixture.h"
#include "engine/commands/particles.h"

namespace combtest {
namespace {

// The fixture puts the mover code on a battle grid the test owns and replaces the path planner
// with a recorder. Collision tests write a cell, run the code, then read the same cell back for
// what changed. Path tests set pathResult first and afterwards look in plans to see where a path
// was asked for.
class Moves : public CombatantTest {
 protected:
  // The hooks are copied from Hooks() after the base set-up, changed in two places and installed
  // again, so the remaining hooks stay as they were. Installing a fresh CombatantHooks would drop
  // them.
  void SetUp() override {
    CombatantTest::SetUp();
    grid.assign(cb::kGridCellsX * cb::kGridCellsZ, cb::GridCell{});
    cb::CombatantHooks h = cb::Hooks();
    // Cells lie row by row along x, the same order Cell() uses. The pointer goes into the vector
    // itself, so a cost or slot written by the game code shows up in the test's own reads.
    h.gridCell = [this](int32_t cx, int32_t cz) { return &grid[cz * cb::kGridCellsX + cx]; };
    // The index is stored as a float only to share one array with x and z. The answer is whatever
    // the test left in pathResult: 0 means no path, 1 a path.
    h.planPathTo = [this](int32_t index, float x, float z) {
      plans.push_back({static_cast<float>(index), x, z});
      return pathResult;
    };
    cb::SetCombatantHooks(h);
  }

  // Side 0 uses type row 3 and side 1 row 4, so one Put for either side does not overwrite the
  // other's type. Two calls for the same side share the row, and the later class wins. The stack
  // is set to 5 again on each call and the spawn takes one, which leaves 4.
  int32_t Put(int32_t side, int32_t unitClass, float x, float z, float heading = 90.0f) {
    Type(3 + side, unitClass, unitClass < 10 ? 0 : 4, unitClass < 10 ? "Soft" : "Hard");
    Stack(side, 3, side == 0 ? kDefender : kAttacker, 3 + side, 5);
    const int32_t i = cb::SpawnCombatant(side == 0 ? kDefender : kAttacker, kProvince, side, 3, 0, -1, -1, 0, x, 0.0f, z);
    EXPECT_GE(i, 0);
    // A spawn turns the unit towards its enemy, 270 degrees for side 0. The heading is overwritten
    // so that units of both sides look along growing x by default, where the tests place their
    // obstacles.
    RotateObject(kFirstUnit + i, 0.0f, heading, 0.0f);
    return i;
  }

  // A world object with box collision.
  static void Thing(int32_t object, float x, float y, float z, float w, float h, float d) {
    // The box is centred on its position: y 2 with height 4 reaches from 0 to 4. To stand
    // something on the ground, pass half its height as y.
    MakeObjectBox(object, w, h, d);
    PositionObject(object, x, y, z);
    QC_SetupObject(object, 0, 2);
    QC_EnableObject(object);
    // Collision works from the record that this update writes, so a later PositionObject needs
    // another QC_UpdateObject before the new place counts.
    QC_UpdateObject(object);
  }

  // Cells are 2 units wide: (101, 100) gives column 50, row 50. The cast cuts off the fraction and
  // nothing checks the range, so pass only positions on the field.
  cb::GridCell& Cell(float x, float z) { return grid[static_cast<int32_t>(z / 2) * cb::kGridCellsX + static_cast<int32_t>(x / 2)]; }

  std::vector<cb::GridCell> grid;
  std::vector<std::array<float, 3>> plans;
  uint8_t pathResult = 0;
};

// The result is an object number, not a row index, and 0 stands for no contact. At a distance of
// 0.5 the plain test hits; at 3 only the wider one, with 1 as second argument, does; at 30 neither
// would.
TEST_F(Moves, CombatantsCollideAndTheNearTestReachesFurther) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  const int32_t b = Put(1, 1, 100.5f, 100.0f);
  EXPECT_EQ(cb::FindCollidingCombatant(kFirstUnit + a, 0), kFirstUnit + b);
  // Each mover updates its own collision record.
  PositionObject(kFirstUnit + b, 103.0f, 0.0f, 100.0f);
  QC_UpdateObject(kFirstUnit + b);
  EXPECT_EQ(cb::FindCollidingCombatant(kFirstUnit + a, 0), 0);
  EXPECT_EQ(cb::FindCollidingCombatant(kFirstUnit + a, 1), kFirstUnit + b);
  PositionObject(kFirstUnit + b, 130.0f, 0.0f, 100.0f);
  QC_UpdateObject(kFirstUnit + b);
  EXPECT_EQ(cb::FindCollidingCombatant(kFirstUnit + a, 1), 0);
  // No object, or collision switched off: nothing.
  EXPECT_EQ(cb::FindCollidingCombatant(0, 1), 0);
  QC_DisableObject(kFirstUnit + a);
  EXPECT_EQ(cb::FindCollidingCombatant(kFirstUnit + a, 1), 0);
}

// The contact is reported in all five cases; only the cell's cost depends on the unit type passed
// in. The mover is a foot soldier throughout, so the vehicle rows show that the argument decides
// and not the mover's own class.
TEST_F(Moves, WorldObjectsInTheCellsAroundRaiseTheirPathCostForAUnitType) {
  struct Case {
    const char* what;
    int32_t object;  // 5000-7999 buildings, 8000 on other scenery
    int32_t unitType, obstacle;
    int32_t cost;  // the cell's cost afterwards
  };
  const Case cases[] = {
      {"a foot soldier against a building", 5001, 3, 1, 2},
      {"a vehicle against a low obstacle", 5001, 4, 1, 1},
      {"a vehicle against a high one", 8001, 4, 7, 2},
      {"no unit type", 5001, -1, 7, 0},
      {"a type outside the table", 5001, 250, 7, 0},
  };
  Type(3, 1);
  Type(4, 21, 4, "Hard");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows, objects and cells are cleared for every case. Otherwise the cost of 2 left by the
    // third case would still be there in the fourth, which expects 0.
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    DeleteObjects(5000, 9000);
    grid.assign(grid.size(), cb::GridCell{});
    const int32_t a = Put(0, 1, 100.0f, 100.0f);
    Thing(c.object, 100.8f, 0.0f, 100.0f, 1.0f, 3.0f, 1.0f);
    gd::ModelTable[6].obstacle = c.obstacle;
    cb::GridCell& cell = Cell(101.0f, 100.0f);
    // The slot holds object, model row and flag. The box covers x 100.3 to 101.3, so it overlaps
    // the soldier at 100 and lies in the same cell, (50, 50).
    cell.ground[2] = {c.object, 6, 1};
    EXPECT_EQ(cb::CheckCombatantCollision(kFirstUnit + a, 0, c.unitType), c.object);
    EXPECT_EQ(cb::HitObjectModel, 6);
    // Only objects below 8000 are remembered as a near building. The hit model is set for both
    // kinds.
    EXPECT_EQ(cb::NearBuildingModel, c.object < 8000 ? 6 : -1);
    EXPECT_EQ(cell.cost, c.cost);
    // The flag drops from 1 to 0 exactly where the cost was raised; without a usable unit type
    // both stay untouched.
    EXPECT_EQ(cell.ground[2].flag, c.cost > 0 ? 0 : 1);
  }
  // A deleted object leaves its slot.
  DeleteObject(5001);
  // One soldier is left from the last case, in row 0, so the first free row is 1 and one less is
  // his.
  EXPECT_EQ(cb::CheckCombatantCollision(kFirstUnit + cb::FindFreeCombatantIndex(0) - 1, 0, 3), 0);
  // The check itself empties a slot whose object no longer exists: object 0 and model -1 mark it
  // as free.
  EXPECT_EQ(Cell(101.0f, 100.0f).ground[2].object, 0);
  EXPECT_EQ(Cell(101.0f, 100.0f).ground[2].model, -1);
}

// The value -1000 means that no ground was found, both for an object over empty space and for one
// that does not exist. Callers have to tell it apart from a real height.
TEST_F(Moves, TheGroundBelowAnObjectAndNothingBelow) {
  MakeObjectBox(2000, 1.0f, 1.0f, 1.0f);
  PositionObject(2000, 50.0f, 10.0f, 50.0f);
  QC_SetupObject(2000, 0, 2);
  QC_EnableObject(2000);
  EXPECT_FLOAT_EQ(cb::GetGroundHeightBelowObject(2000, 0), -1000.0f);
  Thing(2001, 50.0f, 2.0f, 50.0f, 10.0f, 4.0f, 10.0f);  // a floor whose top is at 4
  EXPECT_NEAR(cb::GetGroundHeightBelowObject(2000, 0), 4.0f, 1e-3f);
  EXPECT_NEAR(cb::GetGroundHeightBelowObject(2000, 2001), 4.0f, 1e-3f);
  // A roof just above (within 10) counts when nothing is below.
  PositionObject(2001, 50.0f, 14.0f, 50.0f);
  QC_UpdateObject(2001);
  // The roof's centre is at 14 and it is 4 high, so its underside is at 12, only 2 above the
  // object at 10. The underside is returned, not the top at 16.
  EXPECT_NEAR(cb::GetGroundHeightBelowObject(2000, 0), 12.0f, 1e-3f);
  EXPECT_FLOAT_EQ(cb::GetGroundHeightBelowObject(9999, 0), -1000.0f);
}

TEST_F(Moves, SlidingWithoutContactLiftsTheMoverAndAWallStopsIt) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  const int32_t o = kFirstUnit + a;
  Thing(5005, 110.0f, 5.0f, 100.0f, 2.0f, 10.0f, 20.0f);  // a wall from x 109 to 111
  // This is global and may still hold a model from an earlier collision check, so it is reset
  // before sliding.
  cb::NearBuildingModel = -1;
  PositionObject(o, 100.5f, 0.0f, 100.0f);
  // The expected lift is h - r, in which r cancels out: what remains is 0.33 of the mover's
  // height.
  const float r = 0.5f * ObjectSizeXEx(o, 1), h = 0.33f * ObjectSizeYEx(o, 1) + r;
  // The coordinates passed are those before the step; the object already stands at the new place.
  // Far from the wall the new x of 100.5 is kept and the result is 0.
  EXPECT_EQ(cb::SlideCombatant(5005, o, 100.0f, 0.0f, 100.0f, 0.5f, 0), 0);
  EXPECT_NEAR(cb::SlideResult.x, 100.5f, 1e-5f);
  EXPECT_NEAR(cb::SlideResult.y, h - r, 1e-5f);
  // Into the wall: it ends in front of it, or stays where it was.
  PositionObject(o, 109.5f, 0.0f, 100.0f);
  // The step goes from 108 to 109.5, into the wall that starts at 109. Either outcome is accepted:
  // a slide that ends at 109 or less, or a negative result, which must give back the old x of 108.
  const int32_t res = cb::SlideCombatant(5005, o, 108.0f, 0.0f, 100.0f, 0.5f, 0);
  EXPECT_LE(cb::SlideResult.x, 109.0f);
  if (res < 0) {
    EXPECT_FLOAT_EQ(cb::SlideResult.x, 108.0f);
  }
}

// Both classes meet the same tree and neither moves, but the way out differs: the foot soldier
// starts a climb of 32 frames, the vehicle an evasion of varying length. Only one of the two
// countdowns may be running.
TEST_F(Moves, ABlockedSoldierClimbsAVehicleEvadesAndBothStayPut) {
  struct Case {
    int32_t unitClass;
    bool climbs;
  };
  for (const Case& c : {Case{1, true}, Case{21, false}}) {
    SCOPED_TRACE(c.unitClass);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    DeleteObjects(8000, 9000);
    const int32_t a = Put(0, c.unitClass, 100.0f, 100.0f);
    cb::CombatantRecord& r = cb::CombatantTable[a];
    r.state = cb::kMove;
    // The goal lies straight ahead at heading 90, so the step leads into the tree, whose box
    // begins at x 100.5.
    r.goalX = 300.0f;
    r.goalZ = 100.0f;
    Thing(8002, 101.0f, 0.0f, 100.0f, 1.0f, 3.0f, 4.0f);  // a tree in the way
    // The box alone is not enough; the tree is also entered in the cell, where the collision check
    // looks for world objects.
    Cell(101.0f, 100.0f).ground[0] = {8002, 7, 0};
    cb::CombatantMove(a);
    EXPECT_FLOAT_EQ(ObjectPositionX(kFirstUnit + a), 100.0f);
    if (c.climbs) {
      EXPECT_EQ(r.climbCountdown, 32);
      EXPECT_EQ(r.evadeCountdown, 0);
    } else {
      EXPECT_EQ(r.climbCountdown, 0);
      EXPECT_GE(r.evadeCountdown, 64);
      EXPECT_LE(r.evadeCountdown, 224);
      // The length varies, so only its form is checked: a multiple of 32 from 64 to 224, that is
      // 64, 96, 128 and so on.
      EXPECT_EQ(r.evadeCountdown % 32, 0);
    }
  }
}

// The same step over the border has two results, decided by goalKind. With 4, the kind
// AdvanceToEnemyEdge sets, the unit leaves the battle: its object is deleted and its stack gets it
// back. With another kind it is returned to where it stood.
TEST_F(Moves, LeavingTheFieldReturnsACrossingUnitToItsStackAndPutsOthersBack) {
  const int32_t a = Put(1, 1, 763.0f, 100.0f, 90.0f);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  r.state = cb::kMove;
  r.goalX = 900.0f;
  r.goalZ = 100.0f;
  r.speed = 1.0f;
  cb::CombatantMove(a);
  EXPECT_FLOAT_EQ(ObjectPositionX(kFirstUnit + a), 763.0f) << "put back";
  EXPECT_EQ(r.object, kFirstUnit + a);
  r.goalKind = 4;
  // Read after the spawn took one of the five, so this is 4 and the return brings it to 5.
  const int32_t before = gd::UnitSlotTable[kProvince][1][3].numbers;
  cb::CombatantMove(a);
  EXPECT_EQ(r.object, 0);
  EXPECT_FALSE(ObjectExist(kFirstUnit + a));
  EXPECT_EQ(gd::UnitSlotTable[kProvince][1][3].numbers, before + 1);
}

TEST_F(Moves, CrossingToTheEdgeAsksForPathsToTheRightSide) {
  const int32_t a = Put(1, 1, 300.0f, 100.0f);  // the attacker's unit
  const int32_t d = Put(0, 1, 400.0f, 100.0f);  // the defender's
  cb::AdvanceToEnemyEdge(a);
  // A refused path is asked for again, three times in all, before the unit gives up for this call.
  ASSERT_EQ(plans.size(), 3u) << "three tries without a path";
  EXPECT_EQ(plans[0][1], 2.0f);
  EXPECT_EQ(cb::CombatantTable[a].goalKind, 4);
  // A negative goalX is the mark for no goal. The goal kind is set to 4 even so.
  EXPECT_LT(cb::CombatantTable[a].goalX, 0.0f) << "no path, no goal";
  plans.clear();
  pathResult = 1;
  cb::AdvanceToEnemyEdge(d);
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0][1], 766.0f);
  EXPECT_EQ(cb::CombatantTable[d].goalX, 766.0f);
  // The z of the accepted plan becomes the goal, so the unit heads for the very point the path
  // leads to.
  EXPECT_EQ(cb::CombatantTable[d].goalZ, plans[0][2]);
  // With a goal it already crosses: nothing new.
  plans.clear();
  cb::AdvanceToEnemyEdge(d);
  EXPECT_TRUE(plans.empty());
}

// Damage waits in pendingDamage until the step takes it in: 10 - 3 leaves 7 and a hit reaction, 7
// - 9 falls below one and kills. For a combatant owned by another machine the damage taken is also
// added up for reporting.
TEST_F(Moves, AHitBleedsAndPassesAndDeathComesBelowOneHealth) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  r.health = 10;
  r.pendingDamage = 3;
  r.hitFlag = 1;
  gd::NetworkGame = 1;
  r.ownerPlayerId = 42;  // another machine's combatant
  cb::StepComputerCombatants();
  EXPECT_EQ(r.state, cb::kHit);
  EXPECT_EQ(r.health, 7);
  EXPECT_EQ(r.hitReaction, 1);
  EXPECT_EQ(r.hitCountdown, 32);
  EXPECT_EQ(r.damageToReport, 3);
  EXPECT_EQ(r.pendingDamage, 0);
  EXPECT_NEAR(GetParticlesPositionX(r.bloodEmitter), 100.0f, 1e-4f);
  // The hit countdown of 32 runs down by one a step; then the soldier stands again and the blood
  // emitter is parked away from him.
  for (int32_t f = 0; f < 32; ++f) cb::StepComputerCombatants();
  EXPECT_EQ(r.state, cb::kStand);
  EXPECT_EQ(GetParticlesPositionX(r.bloodEmitter), cb::kParked);

  r.pendingDamage = 9;
  r.hitFlag = 1;
  cb::StepComputerCombatants();
  EXPECT_EQ(r.state, cb::kDead);
  EXPECT_EQ(r.dying, 1);
  // Nothing has taken the first 3 away in between, so the second hit adds up to 3 + 9 = 12.
  EXPECT_EQ(r.damageToReport, 12);
  cb::StepComputerCombatants();
  EXPECT_EQ(r.deathFrames, 1);
}

// A falling reload countdown shows which rows the step has handled: it loses one per frame, unless
// the row is firing or was skipped.
TEST_F(Moves, TheFrameSkipsTheOwnAndRemotelyMovedCombatantsAndCountsReloads) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  const int32_t b = Put(0, 1, 200.0f, 100.0f);
  const int32_t c = Put(0, 1, 300.0f, 100.0f);
  cb::CombatantTable[a].reloadCountdown = 5;
  cb::CombatantTable[b].reloadCountdown = 5;
  cb::CombatantTable[c].reloadCountdown = 5;
  cb::CombatantTable[c].firing = 1;
  cb::OwnCombatantIndex = a;
  cb::StepComputerCombatants();
  EXPECT_EQ(cb::CombatantTable[a].reloadCountdown, 5) << "the player's own";
  EXPECT_EQ(cb::CombatantTable[b].reloadCountdown, 4);
  EXPECT_EQ(cb::CombatantTable[c].reloadCountdown, 5) << "not while firing";
  // In a network game a peer's record skips one frame.
  gd::NetworkGame = 1;
  cb::CombatantTable[b].remoteUpdate = 1;
  cb::StepComputerCombatants();
  // In the network game the player's own reload is counted here as well, from 5 to 4, although the
  // same step left it alone before.
  EXPECT_EQ(cb::CombatantTable[a].reloadCountdown, 4);
  EXPECT_EQ(cb::CombatantTable[b].reloadCountdown, 4);
  // The mark is used up by the skipped frame, so the next frame counts again, from 4 to 3.
  EXPECT_EQ(cb::CombatantTable[b].remoteUpdate, 0);
  cb::StepComputerCombatants();
  EXPECT_EQ(cb::CombatantTable[b].reloadCountdown, 3);
}

// While aiming and firing, the fire step only counts: from 3, two calls stay in kFire and the
// third moves on, clears both flags and parks the smoke.
TEST_F(Moves, AfterAimingTheShooterMovesOnAndItsSmokeIsParked) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  r.state = cb::kFire;
  r.aiming = r.firing = 1;
  r.aimCountdown = 3;
  // The smoke is moved to a known place first, so that finding it parked later proves the step did
  // it.
  PositionParticles(r.smokeEmitter, 1.0f, 2.0f, 3.0f);
  for (int32_t f = 0; f < 2; ++f) {
    cb::CombatantFire(a);
    EXPECT_EQ(r.state, cb::kFire);
  }
  cb::CombatantFire(a);
  EXPECT_EQ(r.state, cb::kMove);
  EXPECT_EQ(r.aiming + r.firing, 0);
  EXPECT_EQ(GetParticlesPositionX(r.smokeEmitter), cb::kParked);
  // Not firing: the firing step runs, and now and then the target is given up.
  int32_t steps = 0;
  cb::CombatantHooks h = cb::Hooks();
  h.computerFireStep = [&steps](int32_t) { ++steps; };
  cb::SetCombatantHooks(h);
  r.state = cb::kFire;
  r.targetObject = 1;
  int32_t frames = 0;
  // Giving up the target is left to chance, so the frames are only bounded. If it did not happen
  // within 2000, the state check below would fail instead of the loop running on.
  while (r.state == cb::kFire && frames < 2000) {
    cb::CombatantFire(a);
    ++frames;
  }
  // The firing step runs in every frame, including the last one, in which the target is dropped.
  EXPECT_EQ(steps, frames);
  EXPECT_EQ(r.state, cb::kSearch);
  EXPECT_EQ(r.targetObject, 0);
}

// The first-person weapon exists only if the type names a usable weapon model. The sign does not
// matter for row 5, while 0 and -300 give none, even though an object 300 exists.
TEST_F(Moves, ThePlayersOwnCombatantGetsTheViewWeaponAndNoEmitters) {
  MakeObjectBox(300, 0.2f, 0.2f, 1.0f);
  gd::ModelTable[5].object = 300;
  gd::ModelTable[5].scale = 1.0f;
  struct Case {
    int32_t weaponModel;
    bool view;
  };
  for (const Case& c : {Case{5, true}, Case{-5, true}, Case{0, false}, Case{-300, false}}) {
    SCOPED_TRACE(c.weaponModel);
    DeleteObjects(1, 20);
    Type(3, 1).modelWeapon = c.weaponModel;
    Stack(0, 3, kDefender, 3, 5);
    // The 1 after the slot makes this the player's own combatant, and 10 asks for that row. Its
    // body is hidden because the view sits in its eyes, at 0.9 of its height.
    const int32_t i = cb::SpawnCombatant(kDefender, kProvince, 0, 3, 1, -1, 10, 0, 50.0f, 0.0f, 60.0f);
    ASSERT_EQ(i, 10);
    EXPECT_EQ(cb::OwnCombatantIndex, 10);
    EXPECT_EQ(ObjectExist(cb::kViewWeaponObject) != 0, c.view);
    EXPECT_FALSE(ObjectVisible(kFirstUnit + i));
    EXPECT_NEAR(cb::BattleView.eyeHeight, 0.9f * ObjectSizeYEx(kFirstUnit + i, 1), 1e-5f);
    EXPECT_EQ(cb::CombatantTable[i].smokeEmitter, 0);
    EXPECT_EQ(cb::CombatantTable[i].bloodEmitter, 0);
    EXPECT_EQ(cb::CombatantTable[i].pathSlot, -1);
    cb::RemoveCombatant(i);
    // Removing the combatant has to take the view weapon along, or the next case would find the
    // old one.
    EXPECT_FALSE(ObjectExist(cb::kViewWeaponObject));
  }
}

}  // namespace
}  // namespace combtest

namespace combtest {
namespace {

// The Models table gives scales in percent: at 100 the view weapon keeps its
// model's size (twice as wide for a soldier), at 50 it is half of it.
TEST_F(Moves, TheViewWeaponTakesTheModelsScaleInPercent) {
  struct Case {
    float scale;
    float width, depth;
  };
  // The master is 0.2 wide and 1.0 deep. At 100 percent the width is 0.2 x 2 = 0.4 and the depth
  // stays 1.0; at 50 both halve to 0.2 and 0.5.
  for (const Case& c : {Case{100.0f, 0.4f, 1.0f}, Case{50.0f, 0.2f, 0.5f}}) {
    SCOPED_TRACE(c.scale);
    DeleteObjects(1, 20);
    if (ObjectExist(300)) DeleteObject(300);
    MakeObjectBox(300, 0.2f, 0.2f, 1.0f);
    gd::ModelTable[5].object = 300;
    gd::ModelTable[5].loaded = 1;
    gd::ModelTable[5].scale = c.scale;
    Type(3, 1).modelWeapon = 5;
    Stack(0, 3, kDefender, 3, 5);
    const int32_t i = cb::SpawnCombatant(kDefender, kProvince, 0, 3, 1, -1, 10, 0, 50.0f, 0.0f, 60.0f);
    ASSERT_EQ(i, 10);
    ASSERT_TRUE(ObjectExist(cb::kViewWeaponObject));
    EXPECT_NEAR(ObjectSizeXEx(cb::kViewWeaponObject, 1), c.width, 1e-4f);
    EXPECT_NEAR(ObjectSizeZEx(cb::kViewWeaponObject, 1), c.depth, 1e-4f);
    cb::RemoveCombatant(i);
  }
}

}  // namespace
}  // namespace combtest
