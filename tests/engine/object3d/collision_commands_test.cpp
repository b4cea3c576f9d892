// The object collision commands: number checks in the object module, the work
// in the static world, reached through the command layer.
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/object3d.h"
#include "engine/world/object_boxes.h"
#include "engine/world/object_collision.h"
#include "fixture.h"

namespace objtest {
namespace {

namespace world = engine::world;

// Runs the object collision commands against the real static world and checks what they answer,
// what they write into the object record and which error they leave. The collision switch is
// shared by all objects, so the fixture turns it on before and after each test, and a test that
// stops while it is off cannot affect the next. Two tests place overlapping spheres and work on
// live objects; the last swaps world entries in the link table for counters to show that bad
// numbers stop in the command layer.
class CollisionCommands : public ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    world::EnableObjectCollisionSystem();
  }
  void TearDown() override {
    world::EnableObjectCollisionSystem();
    ObjectModule::TearDown();
  }
  static void Sphere(int32_t number, float x) {
    MakeObjectSphere(number, 2.0f);
    UseObjectCollisionSpheres(number);
    SetObjectRadius(number, 1.0f);
    PositionObject(number, x, 0, 0);
  }
};

TEST_F(CollisionCommands, GlobalSwitchSilencesObjectChecksUntilOn) {
  Sphere(1, 0);
  Sphere(2, 1.5f);
  EXPECT_EQ(ObjectCollision(1, 2), 1);
  // Centres 1.5 apart with radii of 1 overlap by 1 + 1 - 1.5 = 0.5 along x.
  EXPECT_NEAR(GetObjectCollisionX(), 0.5f, 1e-5f);
  for (void (*off)() : {&SetGlobalCollisionOff, &GlobalCollisionOff}) {
    off();
    EXPECT_EQ(ObjectCollision(1, 2), 0);
    EXPECT_EQ(ObjectHit(1, 2), 0);
    EXPECT_EQ(ObjectCollision(1, 0), 0);
    // Limb tests and lines against objects still work.
    EXPECT_GE(LimbCollision(1, -1, 2, -1), 0);
    EXPECT_GT(IntersectObject(1, -5, 0, 0, 5, 0, 0), 0.0f);
    // Switching on again inside the loop gives the second off command a working state to silence.
    SetGlobalCollisionOn();
    EXPECT_EQ(ObjectCollision(1, 2), 1);
  }
  // The ObjectHit calls made while the switch was off did not use up this first report.
  EXPECT_EQ(ObjectHit(1, 2), 1);
  EXPECT_EQ(ObjectHit(1, 2), 0);  // still touching: reported once
}

TEST_F(CollisionCommands, PerObjectSwitchesAndShapes) {
  Sphere(1, 0);
  Sphere(2, 1.5f);
  // The pointer is fetched once, so the commands below must change this record in place.
  const o3::ObjectRecord* r = o3::ObjectInSlot(1);
  for (void (*off)(int32_t) : {&SetObjectCollisionOff, &CollisionOffForObject}) {
    // Collision is turned on before each off command, otherwise the second would find the flag
    // already 0.
    SetObjectCollisionOn(1);
    EXPECT_EQ(r->bounds.collisionOn, 1);
    off(1);
    EXPECT_EQ(r->bounds.collisionOn, 0);
  }
  SetObjectCollisionOn(1);
  UseObjectCollisionBoxes(1);
  EXPECT_EQ(r->bounds.collisionShape, 2);
  UseObjectCollisionPolygons(1);
  EXPECT_EQ(r->bounds.collisionShape, 3);
  // Spheres come last because the object began as one; here the 1 has to replace a 3.
  UseObjectCollisionSpheres(1);
  EXPECT_EQ(r->bounds.collisionShape, 1);
  MakeObjectCollisionBox(1, -1, -1, -1, 1, 1, 1, 0);
  EXPECT_EQ(r->bounds.ownBox, 1);
  RemoveObjectCollisionBox(1);
  EXPECT_EQ(r->bounds.ownBox, 0);
  SetObjectRadius(1, 3.0f);
  EXPECT_EQ(r->bounds.radius, 3.0f);
  SetObjectAutoCollision(1, 2.0f, 1);
  EXPECT_EQ(r->bounds.radius, 2.0f);
  EXPECT_EQ(r->bounds.automaticCollisionMode, 2);
  EXPECT_EQ(ObjectCollisionRadius(1), world::GetObjectCollisionRadius(o3::ObjectInSlot(1)));
  PositionObject(1, 4, 0, 0);
  ApplyAutoCollisionNow();
  InstanceObject(3, 1);
  EXPECT_NEAR(ObjectCollisionCenterX(3), world::GetObjectCollisionCenterX(o3::ObjectInSlot(3)), 1e-6f);
  EXPECT_EQ(Error(), 0);
}

// A number that holds no object records 7008 and never reaches the service.
TEST_F(CollisionCommands, AnEmptyNumberRecords7008AndCallsNothing) {
  // A static can be used by lambdas without a capture; it is zeroed below because it keeps its
  // value if the test is repeated.
  static int calls = 0;
  calls = 0;
  links_.world.DisableObjectCollision = [](o3::ObjectRecord*) { ++calls; };
  links_.world.EnableObjectCollision = [](o3::ObjectRecord*) { ++calls; };
  links_.world.SetObjectCollisionBox = [](o3::ObjectRecord*, float, float, float, float, float, float, int32_t) {
    ++calls;
  };
  links_.world.SetObjectCollisionRadius = [](o3::ObjectRecord*, float) { ++calls; };
  const std::vector<std::pair<const char*, std::function<void()>>> commands = {
      {"SetObjectCollisionOff", [] { SetObjectCollisionOff(7); }},
      {"CollisionOffForObject", [] { CollisionOffForObject(7); }},
      {"SetObjectCollisionOn", [] { SetObjectCollisionOn(7); }},
      {"MakeObjectCollisionBox", [] { MakeObjectCollisionBox(7, 0, 0, 0, 1, 1, 1, 0); }},
      {"SetObjectRadius", [] { SetObjectRadius(7, 1); }},
      {"ObjectCollisionRadius", [] { EXPECT_EQ(ObjectCollisionRadius(7), 0.0f); }},
      {"ObjectCollisionCenterY", [] { EXPECT_EQ(ObjectCollisionCenterY(7), 0.0f); }},
  };
  for (const auto& [name, run] : commands) {
    ClearError();
    run();
    EXPECT_EQ(Error(), 7008) << name;
  }
  ClearError();
  // Number 0 has its own error, 7006, and must not reach the counters either.
  SetObjectCollisionOff(0);
  EXPECT_EQ(Error(), 7006);
  EXPECT_EQ(calls, 0);
  // Fills the table again, since four of its world entries still point at the counters.
  engine::world::FillEntries(links_);
}

}  // namespace
}  // namespace objtest
