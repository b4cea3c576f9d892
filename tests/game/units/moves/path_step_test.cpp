// The farthest province of a path that a stack reaches now, the path rebuilt
// backwards from the search, and the step back along it.
#include <functional>
#include <string>
#include <vector>

#include "move_fixture.h"

namespace unittest {
namespace {

using game::units::GetNextPathStep;
using game::units::GetPathStepBack;
using game::units::MovePath;
using game::units::MovePathIndex;
using game::units::MovePathSteps;

// Checks how far along a path a stack gets now. Each test builds a small map of provinces and
// links, calls GetNextPathStep, and compares the returned province with the path left in the
// global MovePath. The two can differ: a call may return -1 and still leave a path behind.
// GetPathStepBack works on what the last search left, so a search has to come first.
constexpr int32_t kFoot = 0, kPlane = 1, kShip = 2;

class PathStep : public MoveTest {
 protected:
  void SetUp() override {
    MoveTest::SetUp();
    // Movement points of 2 and a strike range of 5 differ on purpose: a goal three steps away is
    // within the second but not the first, so the result shows which limit applied.
    Type(kFoot, "Foot", 2).strikeRange = 5;
    Type(kPlane, "Air", 2, "Fighter");
    Type(kShip, "Ship", 5, "DD");
  }
  // Land provinces held by nation 0 on a line of links.
  static void LandLine(std::initializer_list<int32_t> provinces) {
    int32_t before = -1;
    for (int32_t p : provinces) {
      // Only provinces without a marker are created, so one that a case has already set up keeps
      // its kind and holder.
      if (ProvinceTable[p].markerObject == 0) Province(p, kLand, 0);
      if (before >= 0) Link(before, p, kPathLand);
      before = p;
    }
  }
  // Copies the route up to the first -1, which ends it; entries behind that are not compared.
  static std::vector<int32_t> Path() {
    std::vector<int32_t> out;
    for (int32_t p : MovePath) {
      if (p < 0) break;
      out.push_back(p);
    }
    return out;
  }
};

// One row of the table. setUp runs after the fixture has been reset, so it may change tables and
// unit types freely; expected is the returned province and is checked apart from path.
struct Case {
  std::string name;
  int32_t phase;
  std::function<void()> setUp;
  int32_t type, goal, expected;
  std::vector<int32_t> path;  // MovePath up to its first -1
};

TEST_F(PathStep, Table) {
  const std::vector<Case> cases = {
      {"direct link", 8, [] { LandLine({0, 1}); }, kFoot, 1, 1, {0, 1}},
      {"three steps rebuilt backwards past a dead end",
       8,
       [] {
         // Province numbers fall along the route while dead end 1 has the lowest, so picking
         // neighbours by number would not produce this path.
         LandLine({0, 7, 6, 5});
         Province(1, kLand, 0);
         Link(0, 1, kPathLand);
         UnitTypeTable[kFoot].movementPoints = 5;
       },
       kFoot, 5, 5, {0, 7, 6, 5}},
      {"strike range against an enemy holder in an attack phase",
       2,
       [] {
         LandLine({0, 7, 6, 5});
         ProvinceTable[5].control = 1;
         War(0, 1);
       },
       kFoot, 5, 5, {0, 7, 6, 5}},
      {"strike range in a battle phase", 52,
       [] {
         LandLine({0, 7, 6, 5});
         ProvinceTable[5].control = 1;
         War(0, 1);
       },
       kFoot, 5, 5, {0, 7, 6, 5}},
      {"movement points in the movement phase", 8,
       [] {
         // The same map as the two cases above, but phase 8 counts the 2 movement points: the
         // stack stops at 6, one step short.
         LandLine({0, 7, 6, 5});
         ProvinceTable[5].control = 1;
         War(0, 1);
       },
       kFoot, 5, 6, {0, 7, 6}},
      {"battle phase: short of the goal is -1", 51, [] { LandLine({0, 7, 6, 5}); }, kFoot, 5, -1, {0, 7, 6}},
      {"phase 54 stops at a foreign land province", 54,
       [] {
         // Nation 3 holds province 2 and is not at war with nation 0, yet in phase 54 the stack
         // halts before it.
         LandLine({0, 1, 2, 3});
         ProvinceTable[2].control = 3;
       },
       kFoot, 2, 1, {0, 1}},
      {"phase 8 does not stop there", 8,
       [] {
         LandLine({0, 1, 2});
         ProvinceTable[2].control = 3;
       },
       kFoot, 2, 2, {0, 1, 2}},
      {"an aircraft in phase 54 is not stopped", 54,
       [] {
         LandLine({0, 1, 2});
         ProvinceTable[1].control = 1;
         War(0, 1);
       },
       kPlane, 2, 2, {0, 1, 2}},
      {"an aircraft ending over a sea zone", 8,
       [] {
         // Two points carry the aircraft to sea zone 2, one step short of land. It cannot end
         // there, so the result is -1 while the path keeps the steps.
         LandLine({0, 1});
         Province(2, kSea);
         Province(3, kLand, 0);
         Link(1, 2, kPathSeaLand);
         Link(2, 3, kPathSeaLand);
       },
       kPlane, 3, -1, {0, 1, 2}},
      {"goal held off on every link: the stack stops short", 8,
       [] {
         // The fourth argument of Link names a province whose enemy holder blocks that link. With
         // both links into 2 blocked by 9, province 1 is the nearest stop.
         LandLine({0, 1});
         Province(2, kLand, 0);
         Province(9, kLand, 1);
         War(0, 1);
         Link(0, 2, kPathLand, 9);
         Link(1, 2, kPathLand, 9);
       },
       kFoot, 2, 1, {0, 1}},
      {"goal blocked on the direct link only is reached through a neighbour", 8,
       [] {
         LandLine({0, 1});
         Province(2, kLand, 0);
         Province(9, kLand, 1);
         War(0, 1);
         Link(0, 2, kPathLand, 9);
         Link(1, 2, kPathLand);
       },
       kFoot, 2, 2, {0, 1, 2}},
      {"ship over sea links", 8,
       [] {
         Province(0, kSea);
         Province(1, kSea);
         Province(2, kSea);
         Link(0, 1, kPathSea);
         Link(1, 2, kPathSea);
       },
       kShip, 2, 2, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.setUp();
    PhaseCode = c.phase;
    // Placed after setUp, since the case creates the start province and may change the unit type.
    Stack(0, 0, 0, 0, c.type, 3);
    EXPECT_EQ(GetNextPathStep(0, c.goal, c.type, 0, 0), c.expected);
    EXPECT_EQ(Path(), c.path);
    // The index points at the first step after the start, even when the result is -1.
    EXPECT_EQ(MovePathIndex, 1);
  }
}

TEST_F(PathStep, DirectLinkCountsOneStep) {
  LandLine({0, 1});
  Stack(0, 0, 0, 0, kFoot, 3);
  EXPECT_EQ(GetNextPathStep(0, 1, kFoot, 0, 0), 1);
  EXPECT_EQ(MovePathSteps, 1);
}

TEST_F(PathStep, StartEqualToGoalOrOutOfRangeGivesTheGoal) {
  EXPECT_EQ(GetNextPathStep(4, 4, kFoot, 0, 0), 4);
  // A goal out of range comes back unchanged and leaves an empty path, whereas a bad unit type or
  // side gives -1.
  EXPECT_EQ(GetNextPathStep(4, 200, kFoot, 0, 0), 200);
  EXPECT_EQ(MovePath[0], -1);
  EXPECT_EQ(GetNextPathStep(0, 1, 999, 0, 0), -1);
  EXPECT_EQ(GetNextPathStep(0, 1, kFoot, 2, 0), -1);
}

TEST_F(PathStep, StepBack) {
  LandLine({0, 1, 2, 3});
  Stack(0, 0, 0, 0, kFoot, 3);
  // Three steps exceed the usual 2 points; without this the search would stop at 2 and the
  // assertion below would fail.
  UnitTypeTable[kFoot].movementPoints = 5;
  ASSERT_EQ(GetNextPathStep(0, 3, kFoot, 0, 0), 3);
  // On the path 0, 1, 2, 3, one step back from 3 is 2 and two steps back is 1.
  EXPECT_EQ(GetPathStepBack(kFoot, 3, 1), 2);
  EXPECT_EQ(GetPathStepBack(kFoot, 3, 2), 1);
  EXPECT_EQ(GetPathStepBack(kFoot, 3, 3), -1);  // the start itself
  ProvinceTable[3].searchCostLand = 40.0f;      // a cost beyond the path's length
  EXPECT_EQ(GetPathStepBack(kFoot, 3, 1), -1);
  EXPECT_EQ(GetPathStepBack(kFoot, 300, 1), -1);
  EXPECT_EQ(GetPathStepBack(-1, 3, 1), -1);
}

}  // namespace
}  // namespace unittest
