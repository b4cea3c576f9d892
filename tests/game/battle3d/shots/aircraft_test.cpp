// Aircraft in the battle: collisions, the roles' targets, overshooting and
// turning back, the flight limit, the crash dive and leaving the field.
#include <set>

#include "shots_fixture.h"

namespace combtest {
namespace {

// Builds on the shots fixture by placing aircraft with a known role, height and heading. Plane
// leaves speed at 0 and the goals parked, so an aircraft starts without motion of its own and each
// test sets only what it needs.
class Aircraft : public Shots {
 protected:
  // An aircraft of `role` on `side` at (x, y, z) heading `heading`, flying (state 2).
  int32_t Plane(int32_t side, int32_t role, float x, float y, float z, float heading, int32_t typeRow) {
    const int32_t i = Put(side, 30, x, z, heading, typeRow);
    // Put takes only x and z, so the height is given here afterwards.
    PositionObject(kFirstUnit + i, x, y, z);
    QC_UpdateObject(kFirstUnit + i);
    cb::CombatantRecord& c = cb::CombatantTable[i];
    c.goalKind = role;
    c.state = cb::kMove;
    c.speed = 0.0f;
    c.goalX = c.goalY = c.goalZ = cb::kParked;
    c.flightFrames = 0;
    return i;
  }
};

TEST_F(Aircraft, TwoAircraftThatTouchBothGoDown) {
  const int32_t a = Plane(0, 1, 300.0f, 40.0f, 100.0f, 90.0f, 3);
  const int32_t b = Plane(1, 2, 300.5f, 40.0f, 100.0f, 270.0f, 4);
  // The two are half a unit apart at the same height and z, so they overlap. One step of a alone
  // already marks both.
  sh::StepAircraft(a);
  for (int32_t i : {a, b}) {
    EXPECT_EQ(cb::CombatantTable[i].state, cb::kHit);
    // One point more than the health, so taking the damage leaves -1 and the aircraft cannot
    // survive. The health itself is still untouched here; it drops in the next step, which each
    // aircraft has to take for itself.
    EXPECT_EQ(cb::CombatantTable[i].pendingDamage, cb::CombatantTable[i].health + 1);
    EXPECT_EQ(cb::CombatantTable[i].deathFrames, -1);
  }
  sh::StepAircraft(a);
  sh::StepAircraft(b);
  for (int32_t i : {a, b}) {
    EXPECT_EQ(cb::CombatantTable[i].state, cb::kDead);
    EXPECT_LT(cb::CombatantTable[i].health, 1);
  }
}

TEST_F(Aircraft, InterceptorsOnlyTargetAircraftAndAttackersNever) {
  struct Case {
    int32_t role;
    bool takesAircraft, takesGround;
  };
  // Role 1 takes only ground targets, roles 2 and 3 only aircraft, and role 0 both.
  const Case cases[] = {{1, false, true}, {2, true, false}, {3, true, false}, {0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Plane(0, c.role, 300.0f, 40.0f, 100.0f, 90.0f, 3);
    const int32_t enemyPlane = Plane(1, 0, 300.0f, 40.0f, 400.0f, 0.0f, 4);
    const int32_t soldier = Put(1, 1, 300.0f, -200.0f, 0.0f, 5);
    // The set gathers the different targets over 3000 searches. A permitted target has many
    // chances to turn up, while a forbidden one fails the test with a single pick.
    std::set<int32_t> picked;
    for (int32_t n = 0; n < 3000; ++n) {
      cb::CombatantRecord& r = cb::CombatantTable[a];
      // Each search starts without a target and in the search state, so a pick from the previous
      // round cannot be counted again.
      r.targetIndex = -1;
      r.targetObject = 0;
      r.state = cb::kSearch;
      sh::AircraftSearch(a);
      if (r.targetIndex >= 0) picked.insert(r.targetIndex);
    }
    EXPECT_EQ(picked.count(enemyPlane) > 0, c.takesAircraft);
    EXPECT_EQ(picked.count(soldier) > 0, c.takesGround);
  }
}

TEST_F(Aircraft, WithinAttackDistanceItOvershootsPastTheEdgeAndTurnsBackOutside) {
  struct Case {
    int32_t role;
    float heading;
    float goalX, goalZ;  // -1: not checked
  };
  // The goal lies 1000 past the edge of the 768 by 256 field in the direction of flight: heading
  // 90 gives x = 768 + 1000 = 1768, heading 270 gives 0 - 1000 = -1000. No real goal here equals
  // -1, so it can mark the axis that is not checked.
  const Case cases[] = {
      {1, 90.0f, 768.0f + 1000.0f, -1.0f},
      {1, 270.0f, -1000.0f, -1.0f},
      {2, 0.0f, -1.0f, 256.0f + 1000.0f},
      {3, 180.0f, -1.0f, -1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "role " << c.role << " heading " << c.heading);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Plane(0, c.role, 300.0f, 40.0f, 100.0f, c.heading, 3);
    // The target stands 50 away in x, and its kind suits the role: a soldier for role 1, an
    // aircraft for the others.
    const int32_t t = c.role == 1 ? Put(1, 1, 350.0f, 100.0f, 0.0f, 5) : Plane(1, 0, 350.0f, 80.0f, 100.0f, 0.0f, 5);
    cb::CombatantRecord& r = cb::CombatantTable[a];
    r.targetIndex = t;
    r.targetObject = kFirstUnit + t;
    sh::AircraftFly(a);
    EXPECT_EQ(r.targetIndex, -1);
    if (c.goalX != -1.0f) {
      EXPECT_FLOAT_EQ(r.goalX, c.goalX);
    }
    if (c.goalZ != -1.0f) {
      EXPECT_FLOAT_EQ(r.goalZ, c.goalZ);
    }
    // The aircraft keeps its own height of 40, even where the target aircraft flew at 80.
    EXPECT_FLOAT_EQ(r.goalY, 40.0f);
  }
  // Outside the field with ammunition after 64 frames it searches again; without, it flies on.
  for (int32_t ammunition : {5, 0}) {
    SCOPED_TRACE(ammunition);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    // 132 past the edge at 768, which is outside the field but within the margin of 750, so the
    // step does not remove it.
    const int32_t a = Plane(0, 1, 900.0f, 40.0f, 100.0f, 90.0f, 3);
    cb::CombatantRecord& r = cb::CombatantTable[a];
    r.goalX = 1768.0f;
    r.goalY = 40.0f;
    r.goalZ = 100.0f;
    r.ammunition = ammunition;
    r.flightFrames = 65;
    sh::StepAircraft(a);
    EXPECT_EQ(r.state, ammunition > 0 ? cb::kSearch : cb::kMove);
  }
}

TEST_F(Aircraft, After2880FramesItHasNoAmmunitionNorTarget) {
  const int32_t a = Plane(0, 1, 300.0f, 40.0f, 100.0f, 90.0f, 3);
  const int32_t t = Put(1, 1, 600.0f, 200.0f, 0.0f, 5);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  r.flightFrames = sh::kAircraftFlightLimit - 1;
  r.targetIndex = t;
  r.targetObject = kFirstUnit + t;
  r.state = cb::kDead + 1;  // no step: only the frame count runs
  // This step brings the count up to the limit and changes nothing. Only the next one, past the
  // limit, takes ammunition and target.
  sh::StepAircraft(a);
  EXPECT_EQ(r.ammunition, 50);
  sh::StepAircraft(a);
  EXPECT_EQ(r.ammunition, 0);
  EXPECT_EQ(r.targetIndex, -1);
  EXPECT_EQ(r.targetObject, 0);
}

TEST_F(Aircraft, ACrashingAircraftDivesUntilWithin5OfTheGround) {
  // Heading along z: the aircraft turns in z-y-x order, so its pitch tilts its nose.
  const int32_t a = Plane(0, 1, 300.0f, 60.0f, 20.0f, 0.0f, 3);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  // At speed 1 one step lowers the aircraft by at most 1, which is why the lowest height must stay
  // above 5 - 1 = 4.
  r.speed = 1.0f;
  r.state = cb::kDead;
  r.deathFrames = 0;
  RotateObject(r.object, 45.0f, 0.0f, 0.0f);
  float lowest = 1000.0f;
  int32_t frames = 0;
  // The cap of 400 ends the loop if the aircraft does not land. A steady 45 degree dive over the
  // 55 units from 60 to 5 would take about 78 steps.
  while (r.deathFrames == 0 && frames < 400) {
    sh::StepAircraft(a);
    lowest = std::min(lowest, ObjectPositionY(r.object));
    ++frames;
  }
  EXPECT_EQ(r.deathFrames, 1);
  EXPECT_LE(ObjectPositionY(r.object), 5.0f);
  EXPECT_GT(lowest, 5.0f - 1.0f) << "it stops diving within one step of the 5 mark";
  const float y = ObjectPositionY(r.object);
  sh::StepAircraft(a);
  EXPECT_FLOAT_EQ(ObjectPositionY(r.object), y);
  while (r.object > 0 && r.deathFrames < 2000) sh::StepAircraft(a);
  // Removal sets the object to 0 and ends the loop, while the row still shows the count it had
  // reached. The 2000 in the loop is only a cap.
  EXPECT_EQ(r.deathFrames, 960) << "removed at 960 frames after landing";
}

TEST_F(Aircraft, LeavingThe750MarginReturnsItsUnitToTheStack) {
  struct Case {
    float x, z;
    uint8_t near;
  };
  // The margin is measured from each edge of the field, and the border itself is still inside: z =
  // 256 + 750 stays, x = 768 + 751 goes.
  const Case cases[] = {
      {768.0f + 749.0f, 100.0f, 1}, {768.0f + 751.0f, 100.0f, 0}, {-751.0f, 100.0f, 0},
      {300.0f, 256.0f + 750.0f, 1}, {300.0f, -751.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Plane(0, 1, c.x, 40.0f, c.z, 90.0f, 3);
    EXPECT_EQ(sh::IsNearBattleArea(a), c.near);
    // Read after the aircraft is placed, so that only what the step gives back is counted.
    const int32_t before = gd::UnitSlotTable[kProvince][0][3].numbers;
    sh::StepAircraft(a);
    EXPECT_EQ(cb::CombatantTable[a].object > 0, c.near == 1);
    EXPECT_EQ(gd::UnitSlotTable[kProvince][0][3].numbers, before + (c.near ? 0 : 1));
  }
}

}  // namespace
}  // namespace combtest
