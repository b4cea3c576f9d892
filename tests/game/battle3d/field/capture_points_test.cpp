// Capture points: who takes them, how long it takes, what stops it, and the
// records a client applies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/battle3d/field/field_fixture.h"

namespace {

using namespace fieldtest;
using game::data::SideTable;

// These numbers serve as nation and as side. The setup gives 1 a tendency of -100 and both 2 and 3
// one of 100, so 3 is a different nation that still stands with 2.
constexpr int32_t kAxis = 1, kAllied = 2, kAlliedToo = 3;

// Three points stand 300 apart along x, the first Axis and the other two Allied. StepCapturePoints
// reads the combatants from world, and the replaced services record what it sends out: radar
// sprites in sprites, owner messages in owners. The machine counts as the network host, so that
// the messages are produced.
class CapturePointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Install();
    ResetBattleField();
    SideTable[kAxis].tendency = -100;
    SideTable[kAllied].tendency = 100;
    SideTable[kAlliedToo].tendency = 100;
    // The image expected on the radar sprite after an Axis capture.
    game::data::NationTable[kAxis].flagImage = 301;
    CapturePointTable[0] = CapturePoint{100.0f, 0.0f, 100.0f, kAxis, 30, 900};
    CapturePointTable[1] = CapturePoint{400.0f, 0.0f, 100.0f, kAllied, 30, 901};
    CapturePointTable[2] = CapturePoint{700.0f, 0.0f, 100.0f, kAllied, 30, 902};
    Services().setRadarSprite = [this](int32_t sprite, int32_t image) { sprites.push_back({sprite, image}); };
    Services().isNetworkHost = [] { return true; };
    Services().sendCapturePointOwner = [this](int32_t point, int32_t owner) { owners.push_back({point, owner}); };
  }
  static CombatantView Soldier(int32_t nation, float x, float z, int32_t unitClass = 1) {
    CombatantView c;
    c.exists = true;
    c.health = 100;
    c.nation = nation;
    c.object = 500;
    c.unitClass = unitClass;
    c.x = x;
    c.z = z;
    return c;
  }
  // Steps until point i changes hands; -1 when it has not after `limit` steps.
  int StepsToTake(int i, int32_t newOwner, int limit = 100) {
    // The count includes the step on which the owner changes, so a point that falls at once
    // returns 1.
    for (int n = 1; n <= limit; ++n) {
      StepCapturePoints();
      if (CapturePointTable[i].owner == newOwner) return n;
    }
    return -1;
  }
  World world;
  std::vector<std::pair<int32_t, int32_t>> sprites, owners;
};

// Two steps from 30 leave 27, as the case table below shows, so the opening pair takes three. The
// other 27 go at one a step: 2 + 27 = 29.
TEST_F(CapturePointTest, UndefendedPointChangesHandsAfterTwentyNineSteps) {
  // The first soldier is about 14 from point 1. The second is far from all three points and must
  // change nothing.
  world.combatants = {Soldier(kAxis, 410.0f, 110.0f), Soldier(kAxis, 0.0f, 0.0f)};
  EXPECT_EQ(StepsToTake(1, kAxis), 29);
  // A captured point starts again at 10 and not at 30, which is why taking it back needs just 10
  // steps.
  EXPECT_EQ(CapturePointTable[1].countdown, 10);
  // Point 1 has sprite 82, and point 2 has 83 further down.
  EXPECT_EQ(sprites, (std::vector<std::pair<int32_t, int32_t>>{{82, 301}}));
  EXPECT_EQ(owners, (std::vector<std::pair<int32_t, int32_t>>{{1, kAxis}, {1, kAxis}})) << "sent twice";
  // Just taken: an Allied soldier takes it back after 10.
  world.combatants = {Soldier(kAllied, 400.0f, 100.0f)};
  EXPECT_EQ(StepsToTake(1, kAllied), 10);
}

// Each case puts point 1 back to 30, steps twice and reads the countdown: 30 means nobody is
// taking it, 27 an attacker alone, and 29 an attacker held up by a defender after the first drop.
TEST_F(CapturePointTest, WhoCountsAtAPoint) {
  struct Case {
    const char* what;
    std::vector<CombatantView> combatants;
    int32_t countdownAfterTwo;  // point 1 after two steps from 30
    int32_t lastIndex = -1;
  };
  CombatantView dead = Soldier(kAxis, 400.0f, 100.0f);
  dead.health = 0;
  CombatantView noObject = Soldier(kAxis, 400.0f, 100.0f);
  noObject.object = 0;
  std::vector<CombatantView> sixtyEight(68, Soldier(kAxis, 0.0f, 0.0f));
  // The two lists separate index 66 from 67 with the last index at 67. Here just the last soldier
  // stands at the point; in the copy below number 66 stands there as well, and the countdown
  // moves.
  sixtyEight[67] = Soldier(kAxis, 400.0f, 100.0f);
  std::vector<CombatantView> sixtySeven = sixtyEight;
  sixtySeven[66] = Soldier(kAxis, 400.0f, 100.0f);
  // The reach is a true distance: 25 along one axis counts, while 18 on both axes gives about 25.5
  // and does not. The defender of the fifth case has another nation than the owner but a tendency
  // of the same sign, and that is enough.
  const Case cases[] = {
      {"nobody", {}, 30},
      {"an attacker", {Soldier(kAxis, 400.0f, 100.0f)}, 27},
      {"an attacker at 25", {Soldier(kAxis, 425.0f, 100.0f)}, 27},
      {"an attacker past 25", {Soldier(kAxis, 418.0f, 118.0f)}, 30},
      {"one defender stops it", {Soldier(kAxis, 400.0f, 100.0f), Soldier(kAlliedToo, 390.0f, 95.0f)}, 29},
      {"aircraft do not take", {Soldier(kAxis, 400.0f, 100.0f, 30)}, 30},
      {"aircraft do not defend", {Soldier(kAxis, 400.0f, 100.0f), Soldier(kAllied, 400.0f, 100.0f, 45)}, 27},
      {"the dead do not take", {dead}, 30},
      {"no object, no attacker", {noObject}, 30},
      {"the last combatant never counts", sixtyEight, 30, 67},
      {"the one before it does", sixtySeven, 27, 67},
  };
  for (const Case& c : cases) {
    // Countdown and owner are both restored, as each case changes the same point.
    CapturePointTable[1].countdown = 30;
    CapturePointTable[1].owner = kAllied;
    world.combatants = c.combatants;
    world.lastIndex = c.lastIndex;
    StepCapturePoints();
    StepCapturePoints();
    EXPECT_EQ(CapturePointTable[1].countdown, c.countdownAfterTwo) << c.what;
  }
}

TEST_F(CapturePointTest, CountdownRisesBackToThirty) {
  CapturePointTable[1].countdown = 28;
  world.combatants = {};
  StepCapturePoints();
  EXPECT_EQ(CapturePointTable[1].countdown, 29);
  StepCapturePoints();
  // This step would reach 31 if the rise were not held at 30.
  StepCapturePoints();
  EXPECT_EQ(CapturePointTable[1].countdown, 30);
}

// The middle point shields its neighbours: an outer point can't be taken while point 1 belongs to
// the same owner. Forty steps are tried because a free point would fall after 29.
TEST_F(CapturePointTest, OuterPointsHoldWhilePointOneHasTheSameOwner) {
  // Point 2 has point 1's owner: the attacker at point 2 gets nowhere.
  world.combatants = {Soldier(kAxis, 700.0f, 100.0f)};
  EXPECT_EQ(StepsToTake(2, kAxis, 40), -1);
  // The countdown has not even begun, so no progress is stored up for the moment the shield goes.
  EXPECT_EQ(CapturePointTable[2].countdown, 30);
  // Point 0 (Axis) beside point 1 (Axis) cannot fall either.
  CapturePointTable[1].owner = kAxis;
  world.combatants = {Soldier(kAllied, 100.0f, 100.0f)};
  EXPECT_EQ(StepsToTake(0, kAllied, 40), -1);
  // Once point 1 is Allied again, point 0 can be taken.
  CapturePointTable[1].owner = kAllied;
  // The full 29 steps are needed, which shows that the 40 before them left nothing behind.
  EXPECT_EQ(StepsToTake(0, kAllied), 29);
}

// Field records carry a code: 0 sets x from the float, 3 the owner, 4 the countdown and 5 the
// object. A bad point, an unknown code, owner 40 or a NaN position must leave the point as it was.
TEST_F(CapturePointTest, ClientRecordsAndControls) {
  struct Case {
    int32_t point, code, value;
    float f;
    float x;
    int32_t owner, countdown, object;
  };
  const Case cases[] = {
      {0, 0, 0, 12.5f, 12.5f, kAxis, 30, 900},  {0, 3, kAllied, 0, 100.0f, kAllied, 30, 900},
      {0, 4, 7, 0, 100.0f, kAxis, 7, 900},      {0, 5, 77, 0, 100.0f, kAxis, 30, 77},
      {3, 0, 0, 5.0f, 100.0f, kAxis, 30, 900},  {-1, 3, kAllied, 0, 100.0f, kAxis, 30, 900},
      {0, 6, 1, 5.0f, 100.0f, kAxis, 30, 900},  {0, 3, 40, 0, 100.0f, kAxis, 30, 900},
      {0, 0, 0, NAN, 100.0f, kAxis, 30, 900},
  };
  for (const Case& c : cases) {
    // Rebuilt for each record, so that every expectation reads against the same start values.
    CapturePointTable[0] = CapturePoint{100.0f, 0.0f, 100.0f, kAxis, 30, 900};
    ApplyCapturePointField(c.point, c.code, c.value, c.f);
    EXPECT_FLOAT_EQ(CapturePointTable[0].x, c.x) << c.point << "/" << c.code;
    EXPECT_EQ(CapturePointTable[0].owner, c.owner) << c.point << "/" << c.code;
    EXPECT_EQ(CapturePointTable[0].countdown, c.countdown) << c.point << "/" << c.code;
    EXPECT_EQ(CapturePointTable[0].object, c.object) << c.point << "/" << c.code;
  }
  // A control is more than a field record: besides the owner it restarts the countdown at 10 and
  // changes the radar sprite, whereas code 3 above leaves the countdown at 30.
  EXPECT_TRUE(ApplyCapturePointControl(2, kAxis));
  EXPECT_EQ(CapturePointTable[2].owner, kAxis);
  EXPECT_EQ(CapturePointTable[2].countdown, 10);
  EXPECT_EQ(sprites.back(), (std::pair<int32_t, int32_t>{83, 301}));
  // A point index outside 0 to 2, or an owner that is -1 or 40, is turned down with false.
  for (auto [point, owner] : std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {-1, 1}, {0, 40}, {0, -1}})
    EXPECT_FALSE(ApplyCapturePointControl(point, owner)) << point << "," << owner;
}

}  // namespace
