/*
 * Drives the map camera's movement functions on a fixture map and compares the camera's position,
 * pitch and yaw with worked values. A test first sets the map kind, ground, lock or phase, then
 * places camera 0, calls the function under test and reads the camera back. The clamp is checked
 * with a table, and the step, placement and follow tests after it lean on the same limits and
 * pitch rule. The recorded sky and listener calls show whether a move counted as a jump or a turn.
 * The framing tests put an object at the viewed point and check where it lands on the screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "camera_fixture.h"
#include "engine/commands/camera.h"
#include "engine/commands/display.h"
#include "engine/commands/object3d.h"
#include "game/data/flow_values.h"
#include "game/data/running_game.h"
#include "game/map/camera/map_camera.h"
#include "game/map/camera/object_detail.h"

namespace cameratest {
namespace {

using namespace game::map;

// Marks an expectation that a case leaves out. NaN is unequal even to itself, so it has to be
// found with isnan; comparing with == would not find it.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// Expected pitch in degrees for a height: 300 gives 2.5 * 17.32 = 43.30, and 1000 gives 79.06. The
// argument must not be negative, or the root is NaN.
float PitchFor(float height) { return 2.5f * std::sqrt(height); }

// Every rule of the clamp on one map of 0..1000 x 0..800.
struct ClampCase {
  const char* name;
  // True for the map whose east and west edges join, false for the bounded one, where the camera
  // stops 10 short of the edges.
  bool world;
  float water;
  float groundLevel;
  uint8_t lock;
  float startYaw;
  float x, y, z;
  float ex, ey, ez;
  // Expected return value of the clamp: 1 when x was carried round to the opposite edge, 0 when
  // the camera was only held back or left where it was.
  uint8_t wrapped;
  float pitch;  // kNone: not checked
  float yaw;
};

class ClampTest : public CameraFixture {};

TEST_F(ClampTest, KeepsTheCameraInsideAndAboveTheMap) {
  // Water shifts both height and pitch. At water 100 the limit of 1000 becomes y 1100, and the
  // expected pitch is that of 1100 + 100 = 1200. At water -200 the lowest y is -200 + 50 = -150;
  // the same sum is then -350, and the expected pitch is 0 rather than the root of a negative
  // number. The southern tilt adds 4 for each unit south of z 200: at z 110 the pitch is that of
  // 300 + 360 = 660, about 64.2 degrees.
  const std::vector<ClampCase> cases = {
      {"world: past the east edge appears past the west edge", true, 0, 0, 0, 40, 1020, 300, 400, 20, 300, 400, 1,
       PitchFor(300), 40},
      {"world: past the west edge appears past the east edge", true, 0, 0, 0, 40, -15, 300, 400, 985, 300, 400, 1,
       kNone, 40},
      {"world: north edge without margin", true, 0, 0, 0, 0, 500, 300, 900, 500, 300, 800, 0, kNone, 0},
      {"europe: stops 10 inside the east edge", false, 0, 0, 0, 0, 1020, 300, 400, 990, 300, 400, 0, kNone, 0},
      {"europe: stops 10 inside the west edge", false, 0, 0, 0, 0, 3, 300, 400, 10, 300, 400, 0, kNone, 0},
      {"europe: stops 10 inside the north edge", false, 0, 0, 0, 0, 500, 300, 900, 500, 300, 790, 0, kNone, 0},
      {"under the ground it stands 5 above it", false, 0, 200, 0, 0, 500, 100, 400, 500, 205, 400, 0, PitchFor(205),
       0},
      {"europe: held at the height limit", false, 0, 0, 0, 0, 500, 5000, 400, 500, 1000, 400, 0, PitchFor(1000), 0},
      {"world: held at the higher limit", true, 0, 0, 0, 0, 500, 5000, 400, 500, 1700, 400, 0, kNone, 0},
      {"limit counts from the water level", false, 100, 0, 0, 0, 500, 5000, 400, 500, 1100, 400, 0,
       PitchFor(1200), 0},
      {"ground higher than the limit wins", false, 0, 1200, 0, 0, 500, 5000, 400, 500, 1205, 400, 0, kNone, 0},
      {"never below 50 above the water", false, 0, -100, 0, 0, 500, 10, 400, 500, 50, 400, 0, PitchFor(50), 0},
      {"pitch at height 50", true, 0, 0, 0, 0, 500, 50, 400, 500, 50, 400, 0, 17.6776695f, 0},
      {"pitch at height 300", true, 0, 0, 0, 0, 500, 300, 400, 500, 300, 400, 0, 43.3012702f, 0},
      {"pitch at height 1000", true, 0, 0, 0, 0, 500, 1000, 400, 500, 1000, 400, 0, 79.0569415f, 0},
      {"europe: southern tilt near z minimum", false, 0, 0, 0, 0, 500, 300, 110, 500, 300, 110, 0,
       PitchFor(300 + (200 - 110) * 4), 0},
      {"world: no southern tilt", true, 0, 0, 0, 0, 500, 300, 110, 500, 300, 110, 0, PitchFor(300), 0},
      {"north lock resets the yaw", false, 0, 0, 1, 40, 500, 300, 400, 500, 300, 400, 0, kNone, 0},
      {"without the lock the yaw stays", false, 0, 0, 0, 40, 500, 300, 400, 500, 300, 400, 0, kNone, 40},
      {"water far below zero keeps a finite pitch", false, -200, -500, 0, 0, 500, -300, 400, 500, -150, 400, 0, 0.0f,
       0},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseMap(c.world, c.water);
    const float g = c.groundLevel;
    // Captures the level by value, because the stored function outlives this turn of the loop.
    ground = [g](float, float) { return g; };
    CameraNorthLock = c.lock;
    // The starting pitch of 10 is none of the expected values, so a clamp that left the pitch
    // alone would fail in the cases that check it.
    RotateCamera(0, 10.0f, c.startYaw, 0.0f);
    EXPECT_EQ(ClampMapCamera(0, c.x, c.y, c.z), c.wrapped);
    EXPECT_NEAR(camX(), c.ex, 1e-3);
    EXPECT_NEAR(camY(), c.ey, 1e-3);
    EXPECT_NEAR(camZ(), c.ez, 1e-3);
    EXPECT_TRUE(std::isfinite(pitch()));
    if (!std::isnan(c.pitch)) { EXPECT_NEAR(pitch(), c.pitch, 1e-3); }
    EXPECT_NEAR(yaw(), c.yaw, 1e-4);
  }
}

// At yaw 90 a forward step of 15 goes east: 995 + 15 = 1010, which wraps to 10, and the sky call
// for that step must carry force 1. The second step goes from 10 to 25 without wrapping, so its
// call carries force 0.
TEST_F(ClampTest, PanningEastPastTheWorldEdgeMakesTheSkyJump) {
  UseMap(true);
  RotateCamera(0, 40.0f, 90.0f, 0.0f);
  PositionCamera(0, 995.0f, 300.0f, 400.0f);
  // Drops what was recorded during the setup, so the counts below cover the pans alone.
  sky.clear();
  PanMapCameraForward(0);
  EXPECT_NEAR(camX(), 10.0f, 1e-3);
  ASSERT_EQ(sky.size(), 1u);
  EXPECT_EQ(sky[0].force, 1);
  EXPECT_NEAR(sky[0].x, 10.0f, 1e-3);
  PanMapCameraForward(0);
  ASSERT_EQ(sky.size(), 2u);
  EXPECT_EQ(sky[1].force, 0);
}

class StepTest : public CameraFixture {
 protected:
  // Uses the pitch that belongs to height 300, so a step that derives the pitch again at that
  // height does not change it.
  void Place(float yawDegrees) {
    RotateCamera(0, PitchFor(300), yawDegrees, 0.0f);
    PositionCamera(0, 500.0f, 300.0f, 400.0f);
  }
};

// The default steps are 2.5 degrees a turn, 15 units a pan and 10 units a zoom. The yaw stays
// within one circle: 1 - 2.5 = -1.5 reads back as 358.5.
TEST_F(StepTest, DefaultSpeedTurnsPansAndZooms) {
  Place(10.0f);
  TurnMapCameraLeft(0);
  EXPECT_NEAR(yaw(), 7.5f, 1e-4);
  TurnMapCameraRight(0);
  TurnMapCameraRight(0);
  EXPECT_NEAR(yaw(), 12.5f, 1e-4);
  EXPECT_EQ(listenerMoves, 3);
  Place(1.0f);
  TurnMapCameraLeft(0);
  EXPECT_NEAR(yaw(), 358.5f, 1e-4);

  struct Pan {
    void (*step)(int32_t);
    float dx, dz;
  };
  const Pan pans[] = {{PanMapCameraForward, 0, 15}, {PanMapCameraBack, 0, -15}, {PanMapCameraLeft, -15, 0},
                      {PanMapCameraRight, 15, 0}};
  for (const Pan& p : pans) {
    Place(0.0f);
    p.step(0);
    EXPECT_NEAR(camX(), 500.0f + p.dx, 1e-3);
    EXPECT_NEAR(camZ(), 400.0f + p.dz, 1e-3);
    EXPECT_NEAR(camY(), 300.0f, 1e-3);
  }
  // Pans follow the yaw: forward is +z at yaw 0, as in the table, and +x at yaw 90.
  Place(90.0f);
  PanMapCameraForward(0);
  EXPECT_NEAR(camX(), 515.0f, 1e-3);
  EXPECT_NEAR(camZ(), 400.0f, 1e-3);

  // A zoom moves 10 along the view direction that the camera had.
  Place(30.0f);
  // Pitch and yaw in radians, taken before the zoom. With 43.30 and 30 degrees, zooming in moves
  // the camera by about +3.64 in x, -6.86 in y and +6.30 in z.
  const float p = PitchFor(300) * 0.017453292f, h = 30.0f * 0.017453292f;
  ZoomMapCameraIn(0);
  EXPECT_NEAR(camX(), 500.0f + 10.0f * std::cos(p) * std::sin(h), 1e-3);
  EXPECT_NEAR(camY(), 300.0f - 10.0f * std::sin(p), 1e-3);
  EXPECT_NEAR(camZ(), 400.0f + 10.0f * std::cos(p) * std::cos(h), 1e-3);
  // The pitch follows the new height, not the one the zoom started from: at about 293.1 it is 42.8
  // degrees.
  EXPECT_NEAR(pitch(), PitchFor(camY()), 1e-3);
  EXPECT_EQ(sky.back().force, 0);
  Place(30.0f);
  ZoomMapCameraOut(0);
  EXPECT_NEAR(camY(), 300.0f + 10.0f * std::sin(p), 1e-3);
}

// With the lock on, a turn key moves the camera 15 sideways: 500 to 485, then twice right to 515.
// The yaw does not change, so the listener is not moved either.
TEST_F(StepTest, NorthLockMakesTheTurnKeysPanSideways) {
  CameraNorthLock = 1;
  Place(0.0f);
  TurnMapCameraLeft(0);
  EXPECT_NEAR(camX(), 485.0f, 1e-3);
  EXPECT_NEAR(yaw(), 0.0f, 1e-4);
  TurnMapCameraRight(0);
  TurnMapCameraRight(0);
  EXPECT_NEAR(camX(), 515.0f, 1e-3);
  EXPECT_NEAR(yaw(), 0.0f, 1e-4);
  EXPECT_EQ(listenerMoves, 0);
}

class PlacementTest : public CameraFixture {};

TEST_F(PlacementTest, ViewFromAboveWithoutObjectStepsSouthEachCall) {
  game::data::FrameTime = 1234;
  // The start at z 1700 lies north of the usual edge at 800, so the edge is moved out to leave
  // room for several steps south.
  limits.zMax = 2000.0f;
  RotateCamera(0, 30.0f, 70.0f, 5.0f);
  PositionCamera(0, 500.0f, 400.0f, 1700.0f);
  float z = 1700.0f;
  for (int call = 0; call < 2; ++call) {
    ViewObjectFromAbove(0, 0);
    EXPECT_NEAR(camX(), 500.0f, 1e-3);
    EXPECT_NEAR(yaw(), 0.0f, 1e-4);
    EXPECT_NEAR(CameraAngleZ(0), 0.0f, 1e-4);
    EXPECT_GE(camY(), 300.0f);
    EXPECT_LE(camY(), 310.0f);
    // Each call steps 250 to 260 south of where the last one ended. The slack of 10, here and in
    // the height, is the length of one zoom step.
    EXPECT_LE(camZ(), z - 250.0f);
    EXPECT_GE(camZ(), z - 260.0f);
    z = camZ();
  }
  EXPECT_EQ(game::data::DetailUpdateTime, 1234);
  // The number of a deleted object must act like object 0: the camera steps south again instead of
  // going to an object.
  MakeObjectCube(50, 1.0f);
  DeleteObject(50);
  ViewObjectFromAbove(0, 50);
  EXPECT_LE(camZ(), z - 250.0f);
}

TEST_F(PlacementTest, ViewForPhaseUsesTheMovementHeights) {
  MakeObjectCube(50, 1.0f);
  PositionObject(50, 400.0f, 20.0f, 500.0f);
  struct PhaseCase {
    int32_t phase;
    float height;
  };
  for (const PhaseCase c : {PhaseCase{54, 60.0f}, PhaseCase{20, 125.0f}}) {
    game::data::PhaseCode = c.phase;
    // Puts the camera back south of the object, so the second phase does not start from the place
    // the first one chose.
    PositionCamera(0, 400.0f, 300.0f, 100.0f);
    ViewObjectForPhase(0, 50);
    EXPECT_NEAR(yaw(), 0.0f, 1e-4);
    EXPECT_GE(camY(), c.height);
    EXPECT_LE(camY(), c.height + 10.0f);
  }
}

// The camera passes over the point and looks back at it: from z 0 towards z 100 it ends 30 beyond,
// at z 130, with yaw 180.
TEST_F(PlacementTest, AimsBeyondThePointAndStraightAboveIt) {
  PositionCamera(0, 500.0f, 300.0f, 0.0f);
  AimMapCameraAtPoint(0, 500.0f, 0.0f, 100.0f);
  EXPECT_NEAR(camX(), 500.0f, 1e-3);
  EXPECT_NEAR(camY(), 450.0f, 1e-3);
  EXPECT_NEAR(camZ(), 130.0f, 1e-3);
  EXPECT_NEAR(yaw(), 180.0f, 1e-2);
  ASSERT_FALSE(sky.empty());
  EXPECT_EQ(sky.back().force, 1);

  // Straight above the point there is no horizontal direction to go beyond, so x and z must stay
  // put and the angles must still be finite numbers.
  PositionCamera(0, 500.0f, 800.0f, 400.0f);
  AimMapCameraAtPoint(0, 500.0f, 0.0f, 400.0f);
  EXPECT_NEAR(camX(), 500.0f, 1e-3);
  EXPECT_NEAR(camY(), 450.0f, 1e-3);
  EXPECT_NEAR(camZ(), 400.0f, 1e-3);
  EXPECT_TRUE(std::isfinite(pitch()));
  EXPECT_TRUE(std::isfinite(yaw()));
}

// South of the point and a tenth of that distance east, at the height asked
// (and one zoom step out), its line of sight on the point.
TEST_F(PlacementTest, ViewPositionFromAboveStandsSouthAndEast) {
  PositionCamera(0, 500.0f, 300.0f, 0.0f);
  ViewPositionFromAbove(0, 500.0f, 0.0f, 600.0f, 500.0f, 500.0f);
  EXPECT_NEAR(yaw(), 0.0f, 1e-4);
  const float back = 600.0f - camZ();
  EXPECT_GT(back, 0.0f);
  EXPECT_NEAR(camX(), 500.0f + back / 10.0f, 1e-2);
  // The point lies at height 0, so the line of sight meets it when tan(pitch) times the distance
  // south equals the camera's height. At 45 degrees, for example, both would be the same.
  EXPECT_NEAR(std::tan(pitch() * 0.017453292519943295f) * back, camY(), 0.5f);
  EXPECT_GE(camY(), 500.0f);
  EXPECT_LE(camY(), 510.0f);
}

// A battle's camera (distances and heights as the battle focus gives them,
// near and far fleets): the point viewed stands in the middle band of the
// screen, not at its top edge over empty water.
TEST_F(PlacementTest, ViewPositionFromAboveShowsThePointInTheMiddle) {
  struct Case {
    float distance, height;
  } const cases[] = {{50.0f, 150.0f}, {250.0f, 150.0f}, {450.0f, 225.0f}, {850.0f, 375.0f}};
  MakeObjectCube(50, 1.0f);
  PositionObject(50, 500.0f, 0.0f, 900.0f);
  for (const Case& c : cases) {
    PositionCamera(0, 500.0f, 300.0f, 0.0f);
    ViewPositionFromAbove(0, 500.0f, 0.0f, 900.0f, c.distance, c.height);
    EXPECT_NEAR(yaw(), 0.0f, 1e-4) << c.distance;
    const int32_t x = ObjectScreenX(50), y = ObjectScreenY(50);
    const int32_t w = ScreenWidth(), h = ScreenHeight();
    // The middle band is the middle half of the screen on both axes: at a height of 600 pixels, y
    // must lie above 150 and below 450.
    EXPECT_GT(y, h / 4) << c.distance;
    EXPECT_LT(y, h * 3 / 4) << c.distance;
    EXPECT_GT(x, w / 4) << c.distance;
    EXPECT_LT(x, w * 3 / 4) << c.distance;
  }
}

// A battle near any edge of the bounded map (0..1000 x 0..800, where the
// camera tilts down over the southern 200) is framed as one in the middle:
// the point stands in the middle band of the view, whatever the tilt and the
// edges make of the camera's place.
TEST_F(PlacementTest, ViewPositionFromAboveFramesAPointNearEveryEdge) {
  struct Case {
    const char* where;
    float x, z;
  } const cases[] = {
      {"middle", 500.0f, 400.0f},      {"south", 500.0f, 80.0f},       {"south, further in", 500.0f, 250.0f},
      {"south-west", 40.0f, 90.0f},    {"south-east", 960.0f, 90.0f},  {"west", 30.0f, 400.0f},
      {"east", 970.0f, 400.0f},        {"north", 500.0f, 770.0f},      {"north-west", 30.0f, 770.0f},
      {"north-east", 970.0f, 770.0f},  {"band's edge", 500.0f, 200.0f}, {"just north of it", 500.0f, 330.0f},
  };
  // The distances and heights the battle focus gives near and far fleets.
  struct Frame {
    float distance, height;
  } const frames[] = {{250.0f, 150.0f}, {450.0f, 225.0f}};
  MakeObjectCube(50, 1.0f);
  for (const Case& c : cases)
    for (const Frame& f : frames) {
      PositionObject(50, c.x, 0.0f, c.z);
      // Every frame starts from the middle of the map, so no case depends on where the one before
      // left the camera.
      PositionCamera(0, 500.0f, 300.0f, 400.0f);
      ViewPositionFromAbove(0, c.x, 0.0f, c.z, f.distance, f.height);
      const int32_t x = ObjectScreenX(50), y = ObjectScreenY(50);
      const int32_t w = ScreenWidth(), h = ScreenHeight();
      EXPECT_GT(y, h / 4) << c.where << ", distance " << f.distance;
      EXPECT_LT(y, h * 3 / 4) << c.where << ", distance " << f.distance;
      EXPECT_GT(x, w / 4) << c.where << ", distance " << f.distance;
      EXPECT_LT(x, w * 3 / 4) << c.where << ", distance " << f.distance;
      // The southern stop is 10 inside the edge at 0; the small allowance covers float rounding.
      EXPECT_GE(camZ(), 10.0f - 1e-3f) << c.where;
    }
  // A point on the southern edge itself, too near it for the line of sight
  // to meet: looked at from the edge, straight north of it, on the screen.
  PositionObject(50, 500.0f, 0.0f, 12.0f);
  PositionCamera(0, 500.0f, 300.0f, 400.0f);
  ViewPositionFromAbove(0, 500.0f, 0.0f, 12.0f, 250.0f, 150.0f);
  // The point is only 2 north of the stop at z 10, so the camera is held at the stop. The
  // tolerance of 1 in x leaves room for the usual tenth of the distance to the east, here 0.2.
  EXPECT_NEAR(camZ(), 10.0f, 1e-3f);
  EXPECT_NEAR(camX(), 500.0f, 1.0f);
  EXPECT_GT(ObjectScreenX(50), ScreenWidth() / 4);
  EXPECT_LT(ObjectScreenX(50), ScreenWidth() * 3 / 4);
  EXPECT_GE(ObjectScreenY(50), 0);
  EXPECT_LT(ObjectScreenY(50), ScreenHeight());
}

// Camera 1 is the yardstick: it gets the engine's plain follow with the same start and values.
// Away from the edges camera 0 must match it, pitch included, which it would not if the clamp had
// set the pitch by height.
TEST_F(PlacementTest, FollowClampsOnlyNearAnEdge) {
  MakeCamera(1);
  for (int32_t c : {0, 1}) {
    RotateCamera(c, 0.0f, 0.0f, 0.0f);
    PositionCamera(c, 500.0f, 100.0f, 300.0f);
  }
  UpdateMapCamera(0, 500.0f, 0.0f, 400.0f, 150.0f, 75.0f, 10.0f);
  SetCameraToFollow(1, 500.0f, 0.0f, 400.0f, 0.0f, 150.0f, 75.0f, 10.0f, 0);
  EXPECT_FLOAT_EQ(pitch(), CameraAngleX(1));
  EXPECT_FLOAT_EQ(camZ(), CameraPositionZ(1));
  EXPECT_GT(camZ(), 10.0f);

  // A point at the south edge: the follow would put the camera outside.
  for (int i = 0; i < 30; ++i) UpdateMapCamera(0, 500.0f, 0.0f, 5.0f, 150.0f, 75.0f, 1.0f);
  EXPECT_NEAR(camZ(), 10.0f, 1e-3);
  // Held at z 10, the camera gets the full southern tilt of (200 - 10) * 4 = 760 on top of its
  // height. At height 75, for example, that is the pitch of 835, about 72.2 degrees.
  EXPECT_NEAR(pitch(), PitchFor(camY() + (200.0f - 10.0f) * 4.0f), 1e-3);
  DeleteCamera(1);  // the camera module outlives the engine's restart between tests
}

TEST_F(PlacementTest, InitSetsTheHeightLimitByMap) {
  MakeObjectCube(50, 1.0f);
  PositionObject(50, 400.0f, 0.0f, 500.0f);
  UseMap(true);
  // These start values differ from the expected ones and are set after UseMap, so a pass shows
  // that InitMapCamera wrote them itself.
  CameraHeightLimit = 0;
  CameraNorthLock = 0;
  DetailInitialised = 1;
  InitMapCamera(0, 50);
  EXPECT_EQ(CameraHeightLimit, 1700);
  EXPECT_EQ(CameraNorthLock, 1);
  EXPECT_EQ(DetailInitialised, 0);
  EXPECT_NEAR(camY(), 450.0f, 1e-3);
  UseMap(false);
  InitMapCamera(0, 50);
  EXPECT_EQ(CameraHeightLimit, 1000);
}

// The height of 20 is kept although the clamp would lift it to 50, so this call places the camera
// as told. It also runs the detail pass at once, seen in the stamped time and the flag set to 1.
TEST_F(PlacementTest, SetPositionJumpsTheSkyAndRefreshesDetail) {
  game::data::FrameTime = 777;
  SetMapCameraPosition(0, 10.0f, 20.0f, 30.0f);
  EXPECT_NEAR(camX(), 10.0f, 1e-4);
  EXPECT_NEAR(camY(), 20.0f, 1e-4);
  ASSERT_EQ(sky.size(), 1u);
  EXPECT_EQ(sky[0].force, 1);
  EXPECT_EQ(game::data::DetailUpdateTime, 777);
  EXPECT_EQ(DetailInitialised, 1);
}

}  // namespace
}  // namespace cameratest
