// Shots of the first-person battle on the started engine: firing, flight,
// hits on combatants, hit marks, target bookkeeping, shells that dive, the
// computer's aim error, destroyable objects and their sub-objects.
#include <set>

#include "shots_fixture.h"

namespace combtest {
namespace {

// Checks what FireShot writes into a shot row from the shooter's range and speed. The values are
// set after Put, which writes its own 200 and 12, and before the shot, which works out the row's
// life from them.
TEST_F(Shots, LifeIsRangeOverSpeedAndAWeaponWithoutShotSpeedFiresNothing) {
  struct Case {
    int32_t range, speed, unitClass;
    bool fires;
    int32_t life, arc;
  };
  const Case cases[] = {
      {200, 12, 1, true, 17, 0},    // the rule's own example
      {100, 10, 1, true, 11, 0},
      {300, 12, 10, true, 26, 26},  // field gun: the arc is the whole life
      {300, 12, 13, true, 26, 26},
      {300, 12, 11, true, 26, 0},
      {200, 0, 1, false, 0, 0},     // no shot speed: nothing to divide by
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range << "/" << c.speed << " class " << c.unitClass);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    // Empties the table and puts the ring back to row 0, so every case can look at row 0 and
    // expect the index to be 1 after a shot. The rows have no objects here; the tracer's row is
    // filled all the same.
    sh::ResetShotTable(nullptr);
    const int32_t a = Put(0, c.unitClass, 100.0f, 100.0f, 90.0f, 3);
    cb::CombatantTable[a].range = c.range;
    cb::CombatantTable[a].shotSpeed = c.speed;
    sh::FireShot(a, 1, 0);
    EXPECT_EQ(sh::ShotTable[0].active, c.fires ? 1 : 0);
    EXPECT_EQ(sh::NextTracerIndex, c.fires ? 1 : 0);
    if (!c.fires) continue;
    // Life is the whole-number quotient plus 1: 200 / 12 is 16, giving 17, and 300 / 12 is 25,
    // giving 26.
    EXPECT_EQ(sh::ShotTable[0].life, c.life);
    EXPECT_EQ(sh::ShotTable[0].arcFrames, c.arc);
    EXPECT_EQ(sh::ShotTable[0].stepsPerFrame, c.speed);
    EXPECT_EQ(sh::ShotTable[0].softHit, 6);
  }
}

TEST_F(Shots, RowsAreTakenInRingOrderAndBombsWithoutObjectsBecomeTracers) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
  // Tracers use rows 0 to LastTracerIndex and bombs the rows after that up to LastShotIndex.
  // Starting each ring on its last row shows the wrap: tracers go back to 0, bombs to
  // LastTracerIndex + 1 and not to 0.
  sh::NextTracerIndex = sh::LastTracerIndex;
  sh::FireShot(a, 1, 0);
  EXPECT_EQ(sh::NextTracerIndex, 0);
  sh::NextBombIndex = sh::LastShotIndex;
  // The bomb row gets the number of an object that has just been deleted. The number is not 0, so
  // the fallback to a tracer has to depend on whether the object exists, not on the number alone.
  DeleteObject(kFirstShotObject + sh::LastTracerIndex + 1);
  sh::ShotTable[sh::LastShotIndex].object = kFirstShotObject + sh::LastTracerIndex + 1;
  sh::FireShot(a, 1, 1);
  // The bomb row has no object: a tracer flies instead and the bomb ring stays.
  EXPECT_EQ(sh::NextBombIndex, sh::LastShotIndex);
  EXPECT_EQ(sh::NextTracerIndex, 1);
  sh::ShotTable[sh::LastShotIndex].object = kFirstShotObject + sh::LastTracerIndex + 2;
  sh::FireShot(a, 1, 1);
  EXPECT_EQ(sh::NextBombIndex, sh::LastTracerIndex + 1);
  // Put sets the type's explosive value to 0, so the 1 comes from firing the shot as a bomb.
  EXPECT_GE(sh::ShotTable[sh::LastShotIndex].explosive, 1);
}

TEST_F(Shots, ThePlayerHurtsEitherSideComputerShotsNeverTheirOwn) {
  struct Case {
    const char* what;
    bool player;
    bool sameSide;
    bool hurts;
  };
  const Case cases[] = {
      {"computer at an enemy", false, false, true},
      {"computer at a friend", false, true, false},
      {"player at an enemy", true, false, true},
      {"player at a friend", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
    const int32_t b = Put(c.sameSide ? 0 : 1, 1, 110.0f, 100.0f, 270.0f, 4);
    // The shooter counts as the player only through this index; with -1 nobody is the player and
    // the shot follows the computer's rule.
    cb::OwnCombatantIndex = c.player ? a : -1;
    cb::CombatantTable[b].pendingDamage = 0;
    cb::CombatantTable[b].hitFlag = 0;
    FireLevel(a, 102.0f, 100.0f, 90.0f);
    // The shot covers 12 unit steps a frame, so it reaches the target at 110 from 102 within the
    // first frame. The second frame is there to clear the row, since a shot whose life has run out
    // is retired in the frame after.
    Frames(2);
    EXPECT_EQ(cb::CombatantTable[b].hitFlag, c.hurts ? 1 : 0);
    // The amount is checked only where no harm is expected. A real hit can roll a damage of 0, so
    // for the other cases the flag is the dependable sign.
    if (!c.hurts) {
      EXPECT_EQ(cb::CombatantTable[b].pendingDamage, 0);
    }
    EXPECT_EQ(sh::ShotTable[0].active, 0) << "a shot ends on the combatant it meets";
    // A computer target that is hit turns on its shooter unless it is a friend.
    if (!c.player) {
      EXPECT_EQ(cb::CombatantTable[b].targetIndex, c.sameSide ? -1 : a);
    }
  }
}

TEST_F(Shots, APlayersHitShowsAMarkThatFadesIn50FramesAndTheNinthReusesTheFirst) {
  sh::MakeHitMarks();
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
  const int32_t b = Put(1, 1, 110.0f, 100.0f, 270.0f, 4);
  cb::OwnCombatantIndex = a;
  FireLevel(a, 102.0f, 100.0f, 90.0f);
  Frames(1);
  ASSERT_EQ(cb::CombatantTable[b].hitFlag, 1);
  EXPECT_EQ(sh::HitMarkFade[0], 100);
  EXPECT_EQ(sh::NextHitMark, 1);
  EXPECT_TRUE(ObjectVisible(sh::kFirstHitMarkObject));
  // The mark starts at 100 and loses 2 a frame: 49 frames leave 100 - 98 = 2, and the fiftieth
  // takes it to 0.
  Frames(49);
  EXPECT_EQ(sh::HitMarkFade[0], 2);
  Frames(1);
  EXPECT_EQ(sh::HitMarkFade[0], 0);
  // Eight more hits after the first make nine. With eight marks in the ring, the next index goes
  // from 1 through 0 and back to 1, and mark 0, which had faded to 0, stands at 100 again.
  for (int32_t n = 1; n < 9; ++n) {
    cb::CombatantTable[b].health = 100;
    FireLevel(a, 102.0f, 100.0f, 90.0f);
    Frames(1);
  }
  EXPECT_EQ(sh::NextHitMark, 1) << "the ninth mark took mark 0 again";
  EXPECT_EQ(sh::HitMarkFade[0], 100);
}

// The shooter gives up its target within the first frame in both cases, even while the shot is
// still flying, so the target's loss does not wait for the end of the shot's life.
TEST_F(Shots, AShotThatMeetsNoCombatantMakesItsShooterDropItsTarget) {
  struct Case {
    const char* what;
    float shotY;       // height of the shot
    float pitch;       // its pitch (down positive)
    bool endsOnGround;
  };
  // Pitched down 60 degrees, one unit step drops about 0.87, so a shot at 0.5 is below the ground
  // after its first step. The level one flies from 102 to 114, well short of the target at 150,
  // and its life goes from 17 to 16.
  const Case cases[] = {
      {"a shot into the ground", 0.5f, 60.0f, true},
      {"a shot through empty air", 5.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
    const int32_t b = Put(1, 1, 150.0f, 100.0f, 270.0f, 4);
    cb::CombatantTable[a].targetIndex = b;
    cb::CombatantTable[a].targetObject = kFirstUnit + b;
    sh::NextTracerIndex = 0;
    sh::FireShot(a, 1, 0);
    PositionObject(ShotObject(0), 102.0f, c.shotY, 100.0f);
    RotateObject(ShotObject(0), c.pitch, 90.0f, 0.0f);
    Frames(1);
    EXPECT_EQ(cb::CombatantTable[a].targetObject, 0);
    EXPECT_EQ(cb::CombatantTable[a].targetIndex, -1);
    if (c.endsOnGround) {
      EXPECT_EQ(sh::ShotTable[0].hitObject, gd::ObjectNumberRanges[gd::kRangeFree]);
    }
    EXPECT_EQ(sh::ShotTable[0].life, c.endsOnGround ? 0 : 16);
  }
}

TEST_F(Shots, AFieldGunShellDivesOnceLessThanHalfItsLifeIsLeft) {
  const int32_t a = Put(0, 10, 100.0f, 100.0f, 90.0f, 3);
  cb::CombatantTable[a].shotSpeed = 1;
  cb::CombatantTable[a].range = 20;  // life 21
  sh::FireShot(a, 1, 0);
  // At a height of 50 the shell cannot reach the ground during the level part, so a change of
  // pitch can only come from the dive.
  PositionObject(ShotObject(0), 102.0f, 50.0f, 100.0f);
  RotateObject(ShotObject(0), 0.0f, 90.0f, 0.0f);
  const int32_t arc = sh::ShotTable[0].arcFrames;
  ASSERT_EQ(arc, 21);
  // life - 1 is the life left after the coming frame. From 21 the loop runs ten frames down to 11,
  // the last one with 2 * 11 = 22, still at least 21. The next frame leaves 10, and 20 is less
  // than 21, so that is the frame in which the shell turns straight down.
  while (sh::ShotTable[0].active && 2 * (sh::ShotTable[0].life - 1) >= arc) {
    Frames(1);
    EXPECT_NEAR(ObjectAngleX(ShotObject(0)), 0.0f, 0.01f) << "level while half its life is left";
  }
  Frames(1);
  EXPECT_NEAR(ObjectAngleX(ShotObject(0)), 90.0f, 0.01f);
}

TEST_F(Shots, TheComputersAimChangesThePitchWithinTheAimError) {
  struct Case {
    int32_t error, low, high;
  };
  // An error of e gives e + 1 whole degrees, starting at minus half of e rounded down. For 7 that
  // is -3 to 4, eight values, with the odd degree on the downward side; for 4 it is -2 to 2.
  const Case cases[] = {{4, -2, 2}, {7, -3, 4}, {2, -1, 1}};
  EXPECT_EQ(sh::ComputeAimErrorDegrees(100), 2);
  EXPECT_EQ(sh::ComputeAimErrorDegrees(50), 4);
  EXPECT_EQ(sh::ComputeAimErrorDegrees(0), 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
    const int32_t b = Put(1, 1, 150.0f, 100.0f, 270.0f, 4);
    // The target's centre at the shooter's aiming height: a level aim.
    PositionObject(kFirstUnit + b, 150.0f, 0.75f * ObjectSizeY(kFirstUnit + a), 100.0f);
    cb::CombatantTable[a].targetObject = kFirstUnit + b;
    sh::AimErrorDegrees = c.error;
    std::set<int32_t> seen;
    for (int32_t seed = 0; seed < 200; ++seed) {
      // Seeding before each shot makes the 200 draws the same on every run, so the sets of angles
      // compared below cannot change by chance.
      SeedRandom(seed);
      sh::NextTracerIndex = 0;
      sh::FireShot(a, 1, 0);
      float p = ObjectAngleX(ShotObject(0));
      // Angles come back as 0 to 360, so an aim 1 degree upward reads 359. Without this the lowest
      // and highest values of the set would be wrong.
      if (p > 180.0f) p -= 360.0f;
      seen.insert(static_cast<int32_t>(std::lround(p)));
    }
    EXPECT_EQ(*seen.begin(), c.low);
    EXPECT_EQ(*seen.rbegin(), c.high);
    // With both ends already checked, the count proves that no whole degree between them is left
    // out.
    EXPECT_EQ(static_cast<int32_t>(seen.size()), c.high - c.low + 1);
  }
}

TEST_F(Shots, HitDamageFollowsTheTargetKind) {
  struct Case {
    const char* kind;
    int32_t most;  // v + 1
  };
  // The roll runs from 0 to the shooter's hit value for that kind plus 1, both included: 6 against
  // Soft gives 0 to 7, 2 against Hard gives 0 to 3. A value of 0, as for Air, still allows 1, and
  // so does a kind that matches none of the three.
  const Case cases[] = {{"Soft", 7}, {"Hard", 3}, {"Air", 1}, {"Other", 1}};
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
  // Set after Put, which writes 0 here. The second Put leaves it alone because it writes to type
  // row 4.
  gd::UnitTypeTable[3].firstPersonData.hardHit = 2;
  const int32_t b = Put(1, 1, 110.0f, 100.0f, 270.0f, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::strcpy(gd::UnitTypeTable[4].targetTyp, c.kind);
    int32_t high = -1, low = 1000;
    for (int32_t n = 0; n < 400; ++n) {
      const int32_t v = sh::HitDamage(b, a);
      high = std::max(high, v);
      low = std::min(low, v);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, c.most);
  }
}

TEST_F(Shots, MissesOfAShooterWithoutReloadFramesDoNotDivideByZero) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
  const int32_t b = Put(1, 1, 150.0f, 100.0f, 270.0f, 4);
  cb::CombatantRecord& c = cb::CombatantTable[a];
  c.targetObject = kFirstUnit + b;
  c.targetIndex = b;
  sh::FireShot(a, 1, 0);
  // Ends the shot by hand, so the next frame retires it as a miss while the shooter still has a
  // target. The reload value is zeroed only after firing, which leaves the miss handling to cope
  // with it.
  sh::ShotTable[0].life = 0;
  c.reloadFrames = 0;  // a row that a class without a profile took
  c.missCount = 400;
  Frames(1);
  EXPECT_EQ(sh::ShotTable[0].active, 0);
  EXPECT_TRUE(c.missCount == 0 || c.approachDistance >= 0.0f);
}

TEST_F(Shots, AnExplosiveShotDestroysADestroyableObjectAndTheFirstSubObjectBesideIt) {
  constexpr int32_t kHouse = 8100, kFence = 8101, kOtherFence = 8102, kSelfModel = 7;
  gd::ModelTable[5].destroyable = 1;
  gd::ModelTable[5].subObj = 6;
  gd::ModelTable[6].subObj = 0;
  gd::ModelTable[kSelfModel].destroyable = 1;
  // Following subObj from this model leads back to the same model, so a search without a stop
  // would go on forever.
  gd::ModelTable[kSelfModel].subObj = kSelfModel;  // a chain that names itself
  auto make = [](int32_t object, float x, int32_t model) {
    MakeObjectBox(object, 2.0f, 4.0f, 2.0f);
    PositionObject(object, x, 0.0f, 100.0f);
    QC_SetupObject(object, 0, 2);
    QC_EnableObject(object);
    bf::RegisterCellObject(x, 100.0f, object, 0, 0, model);
  };
  // Starts from the hooks in place and replaces two, so the rest of the fixture's hooks keep
  // working. These two let the shots look up objects in the battle grid that make fills.
  cb::CombatantHooks h = cb::Hooks();
  h.gridCell = [](int32_t x, int32_t z) -> cb::GridCell* {
    // Static so that the returned pointer stays valid after the lambda ends; the next call
    // overwrites the cell, which is why it is cleared first.
    static cb::GridCell cell;
    cell = {};
    const bf::BattleCell& c = bf::BattleCellGrid[x][z];
    for (int32_t i = 0; i < 4; ++i) cell.ground[i] = {c.ground[i].object, c.ground[i].model, 0};
    return &cell;
  };
  h.worldToCell = [](float x, float z, int32_t& cx, int32_t& cz) {
    const bf::CellIndex c = bf::WorldToBattleCell(x, z);
    cx = c.x;
    cz = c.z;
  };
  cb::SetCombatantHooks(h);
  make(kHouse, 110.0f, 5);
  make(kFence, 113.0f, 6);
  make(kOtherFence, 116.0f, 6);
  bf::HQPartObjects[0] = kHouse;
  bf::HQPartObjects[1] = kFence;
  bf::HQPartObjects[2] = 77;
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
  // Must follow Put, which resets it to 0, and come before the shot is fired, or the shot would
  // not be explosive.
  gd::UnitTypeTable[3].firstPersonData.explosive = 1;
  FireLevel(a, 102.0f, 100.0f, 90.0f);
  Frames(2);
  EXPECT_FALSE(ObjectExist(kHouse));
  EXPECT_FALSE(ObjectExist(kFence));
  EXPECT_TRUE(ObjectExist(kOtherFence)) << "only the first sub-object goes";
  // Removing a part closes the gap: house, fence, 77 becomes 77 at the front with 0 behind it, so
  // the list stays without holes.
  EXPECT_EQ(bf::HQPartObjects[0], 77);
  EXPECT_EQ(bf::HQPartObjects[1], 0);
  for (const auto& column : bf::BattleCellGrid)
    for (const auto& cell : column)
      for (const auto& slot : cell.ground) {
        EXPECT_NE(slot.object, kHouse);
        EXPECT_NE(slot.object, kFence);
      }
  // A model whose sub-object is itself ends instead of recursing.
  constexpr int32_t kTower = 8103;
  make(kTower, 130.0f, kSelfModel);
  sh::DestroySubObject(kSelfModel, kTower);
  EXPECT_TRUE(ObjectExist(kTower));
}

}  // namespace
}  // namespace combtest

namespace combtest {
namespace {

TEST_F(Shots, TheComputerAimsForSevenFramesThenFiresAndAircraftDropBombsOnGroundTargets) {
  struct Case {
    const char* what;
    int32_t shooterClass, targetClass;
    bool tracerRowBusy;
    bool tracer, bomb;
  };
  const Case cases[] = {
      {"a soldier fires a tracer", 1, 1, false, true, false},
      {"an aircraft bombs a soldier", 30, 1, false, false, true},
      {"every shot of an aircraft at a combatant is a bomb", 30, 30, false, false, true},
      {"no shot while the tracer row flies", 1, 1, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    sh::ResetShotTable(nullptr);
    // The reset leaves the rows without objects. They are handed back here because a bomb row
    // without one would send out a tracer and move the wrong ring.
    for (int32_t k = 0; k < kMadeRows; ++k) {
      sh::ShotTable[k].object = kFirstShotObject + k;
      sh::ShotTable[sh::LastTracerIndex + 1 + k].object = kFirstShotObject + sh::LastTracerIndex + 1 + k;
    }
    const int32_t a = Put(0, c.shooterClass, 100.0f, 100.0f, 90.0f, 3);
    const int32_t b = Put(1, c.targetClass, 150.0f, 100.0f, 270.0f, 4);
    cb::CombatantRecord& r = cb::CombatantTable[a];
    r.targetIndex = b;
    r.targetObject = kFirstUnit + b;
    // With row 0 busy the soldier still goes through the whole routine: the ammunition drops to 49
    // and the reload starts, but no row is taken and both ring indexes stay where they were.
    sh::ShotTable[0].active = c.tracerRowBusy ? 1 : 0;
    int32_t calls = 0;
    // The ammunition count is the sign that the trigger was pulled, since it also changes in the
    // case where no shot appears. The limit of 20 keeps a soldier that does not fire from looping
    // forever.
    while (r.ammunition == 50 && calls < 20) {
      sh::ComputerFireStep(a);
      ++calls;
    }
    EXPECT_EQ(calls, 9) << "one call to take aim, then 32 down to 24";
    EXPECT_EQ(r.reloadCountdown, 10);
    EXPECT_EQ(sh::NextTracerIndex, c.tracer ? 1 : 0);
    // The first bomb row is LastTracerIndex + 1, so the index stands there when no bomb fell and
    // one further after the first bomb.
    EXPECT_EQ(sh::NextBombIndex, sh::LastTracerIndex + (c.bomb ? 2 : 1));
    EXPECT_GE(cb::CombatantTable[b].runCountdown, 64);
    // Reloading: nothing happens until the countdown is over.
    sh::ComputerFireStep(a);
    EXPECT_EQ(r.ammunition, 49);
  }
  // Without ammunition it crosses to the enemy's edge instead.
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
  cb::CombatantTable[a].ammunition = 0;
  sh::ComputerFireStep(a);
  EXPECT_EQ(cb::CombatantTable[a].aiming, 0);
  EXPECT_EQ(cb::CombatantTable[a].goalKind, 4);
}

}  // namespace
}  // namespace combtest

namespace combtest {
namespace {

// A shot moves a unit a step and its collision shape is small: a wall 0.3
// thick standing between two step ends stops it all the same, and the
// soldier behind the wall stays unhurt, from any start between whole steps.
TEST_F(Shots, AThinWallBetweenTwoStepEndsStopsTheShot) {
  constexpr int32_t kWall = 5100;
  MakeObjectBox(kWall, 0.3f, 3.0f, 6.0f);
  PositionObject(kWall, 110.0f, 0.0f, 100.0f);
  QC_SetupObject(kWall, 0, 2);
  QC_EnableObject(kWall);
  bf::RegisterCellObject(110.0f, 100.0f, kWall, 0, 0, 4);
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
  // At 114 the soldier is within the 12 steps of the first frame from each start, so a shot that
  // slipped through the wall would show up as a hit on him.
  const int32_t behind = Put(1, 1, 114.0f, 100.0f, 270.0f, 4);
  struct Case {
    float startX;
    const char* what;
  };
  // The wall covers 109.85 to 110.15. From 102.5 the steps end at 109.5 and 110.5, both outside
  // it, so a test at the step ends alone would miss the wall; from 102 a step ends at 110, inside
  // it.
  const Case cases[] = {
      {102.0f, "a step ends inside the wall"},
      {102.5f, "steps end 0.35 before and 0.35 behind it"},
      {102.4f, "steps end 0.45 before and 0.25 behind it"},
      {102.62f, "steps end 0.23 before and 0.47 behind it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The soldier stays for all four cases, so marks of an earlier hit are cleared to keep one
    // failure from spreading to the next case.
    cb::CombatantTable[behind].pendingDamage = 0;
    cb::CombatantTable[behind].hitFlag = 0;
    cb::CombatantTable[a].reloadCountdown = 0;
    FireLevel(a, c.startX, 100.0f, 90.0f);
    Frames(2);
    EXPECT_LE(sh::ShotTable[0].life, 0);
    EXPECT_EQ(sh::ShotTable[0].hitObject, gd::ObjectNumberRanges[gd::kRangeFree]) << "ended on scenery";
    EXPECT_EQ(cb::CombatantTable[behind].pendingDamage, 0);
    EXPECT_EQ(cb::CombatantTable[behind].hitFlag, 0);
  }
}

// Two walls crossed by one unit step, each standing in every cell around the
// step's end: the nearer is the one met, whichever of them the cells list
// first, and an explosive shot destroys that one only.
TEST_F(Shots, OfTwoWallsCrossedInOneStepTheNearerIsMet) {
  constexpr int32_t kNear = 8200, kFar = 8201;
  gd::ModelTable[5].destroyable = 1;
  // No sub-object, so destroying one wall cannot take the other with it through the chain.
  gd::ModelTable[5].subObj = 0;
  struct Case {
    bool farFirst;
    const char* what;
  };
  for (const Case& c : {Case{true, "the far wall listed first"}, Case{false, "the near wall listed first"}}) {
    SCOPED_TRACE(c.what);
    auto wall = [](int32_t object, float x) {
      MakeObjectBox(object, 0.1f, 3.0f, 8.0f);
      PositionObject(object, x, 0.0f, 100.0f);
      QC_SetupObject(object, 0, 2);
      QC_EnableObject(object);
      bf::RegisterCellObject(x, 100.0f, object, 0, 0, 5);
    };
    // The steps end at 110 and 111; the walls stand between them.
    if (c.farFirst) wall(kFar, 110.6f);
    wall(kNear, 110.45f);
    if (!c.farFirst) wall(kFar, 110.6f);
    const bf::CellIndex end = bf::WorldToBattleCell(111.0f, 100.0f);
    // Confirms the setup before the shot: if a cell held only one of the walls, the order of
    // listing would not be put to the test.
    for (int32_t dx = -1; dx <= 1; ++dx)
      for (int32_t dz = -1; dz <= 1; ++dz) {
        int32_t both = 0;
        for (const bf::CellSlot& slot : bf::BattleCellGrid[end.x + dx][end.z + dz].ground)
          both += slot.object == kNear || slot.object == kFar ? 1 : 0;
        ASSERT_EQ(both, 2) << "both walls in every cell of the block";
      }
    const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f, 3);
    gd::UnitTypeTable[3].firstPersonData.explosive = 1;
    FireLevel(a, 102.0f, 100.0f, 90.0f);
    Frames(2);
    EXPECT_EQ(sh::ShotTable[0].hitObject, gd::ObjectNumberRanges[gd::kRangeFree]);
    EXPECT_FALSE(ObjectExist(kNear));
    EXPECT_TRUE(ObjectExist(kFar));
    cb::RemoveCombatant(a);
    // The far wall survives the shot and has to be taken out of the cells, the collision and the
    // engine by hand. Otherwise the second pass, which makes the same object numbers again, would
    // count three slots instead of two.
    bf::RegisterCellObject(110.6f, 100.0f, kFar, 0, 1, 5);
    QC_RemoveObject(kFar);
    DeleteObject(kFar);
  }
}

}  // namespace
}  // namespace combtest
