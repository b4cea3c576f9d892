// Object-against-object collision with numbered objects of a started object module.
#include "engine/world/object_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/object3d/primitives.h"
#include "engine/world/object_boxes.h"
#include "engine/world/object_ray.h"
#include "tests/engine/object3d/fixture.h"

namespace {

namespace pm = platform::math;
namespace world = engine::world;
namespace o3 = engine::object3d;

// Drives numbered objects through the engine's collision calls and reads back their records and
// the shared results. The helpers make sphere or box objects at a given place; most tests then ask
// for a pair, for all objects or for limbs, and check the returned number together with the push
// left in CollisionPushVector. The automatic tests follow a fixed order: store the placements,
// move something, apply the response. The collision switch and the stored flag live outside the
// fixture, so set-up puts both in a known state before each test.
class ObjectCollision : public objtest::ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    world::ObjectCollisionSwitch() = 1;
    world::AutomaticPositionsStored() = 0;
  }
  void TearDown() override {
    // Switched on again because one test may end early with the switch off, and the switch is not
    // part of the fixture object.
    world::ObjectCollisionSwitch() = 1;
    ObjectModule::TearDown();
  }
  // A sphere-kind object of the given radius at a place.
  static o3::ObjectRecord* Sphere(int32_t number, pm::Vec3 at, float radius = 1) {
    // The mesh is made with twice the radius, while the collision radius is set separately below.
    // Radius 1 therefore gives a mesh of size 2 and a collision reach of 1.
    o3::MakeObjectSphere(number, 2 * radius);
    o3::ObjectRecord* r = o3::ObjectInSlot(number);
    world::SetObjectCollisionToSpheres(r);
    world::SetObjectCollisionRadius(r, radius);
    o3::PositionObject(number, at.x, at.y, at.z);
    return r;
  }
  // Makes a cube centred on its place: size 2 reaches from -1 to 1 on each axis. PositionObject
  // leaves the place held before the call as the previous one, so the new position is copied over
  // it. Without that copy a box push, which looks at where both objects came from, would see a
  // movement the test never made.
  static o3::ObjectRecord* Box(int32_t number, pm::Vec3 at, float size = 2) {
    o3::MakeObjectBox(number, size, size, size);
    o3::ObjectRecord* r = o3::ObjectInSlot(number);
    world::SetCollisionBoxFromRadius(r, size / 2);
    r->bounds.radius = size / 2;
    o3::PositionObject(number, at.x, at.y, at.z);
    r->transform.previousPosition = r->transform.position;
    return r;
  }
};

TEST_F(ObjectCollision, SpheresHitByMeanScaledRadius) {
  struct Case {
    const char* what;
    float distance, scale;
    int32_t hit;
    float push;
  };
  const Case cases[] = {
      {"1.5 apart", 1.5f, 1, 2, 0.5f},
      {"2 apart: touching", 2.0f, 1, 0, 0},
      {"scaled by 2: radius 2", 2.5f, 2, 2, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sphere(1, {0, 0, 0});
    o3::ObjectRecord* b = Sphere(2, {0, c.distance, 0});
    b->transform.scale = pm::Vec3{c.scale, c.scale, c.scale};
    // Cleared for each case, so that the 0.5 of the first case cannot be read as the result of the
    // touching one, which expects 0.
    world::CollisionPushVector() = pm::Vec3{0, 0, 0};
    // The pair test answers with the other object's number, 2, while CheckObjectCollision below
    // answers 1 for the same named pair.
    EXPECT_EQ(world::TestObjectPair(1, o3::ObjectInSlot(1), 2, b), c.hit);
    EXPECT_NEAR(world::CollisionPushVector().y, c.push, 1e-5f);
    EXPECT_EQ(world::CheckObjectCollision(1, 2), c.hit ? 1 : 0);
    // Frees both numbers, since the next case makes its objects under 1 and 2 again.
    o3::DeleteObject(1);
    o3::DeleteObject(2);
  }
}

// The centres lie 1.6 apart on x and on y, which is about 2.26 along the diagonal. That is more
// than the radius sum 2, so two spheres miss; per axis 1.6 is less than 2, so boxes overlap. One
// box in the pair is enough to choose the box test, in either order.
TEST_F(ObjectCollision, KindsChooseTheTest) {
  // Boxes -1..1 overlap on the diagonal where unit spheres do not.
  struct Case {
    const char* what;
    int32_t kindA, kindB, hit;
  };
  const Case cases[] = {
      {"two spheres", 1, 1, 0},
      {"sphere against box", 1, 2, 1},
      {"box against sphere", 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o3::ObjectRecord* a = Sphere(1, {0, 0, 0});
    o3::ObjectRecord* b = Sphere(2, {1.6f, 1.6f, 0});
    // The helper made both objects spheres, so the shape and the sphere flag are overwritten
    // together; changing one alone would leave the record contradicting itself.
    a->bounds.collisionShape = c.kindA;
    a->bounds.sphereFlag = c.kindA == 1;
    b->bounds.collisionShape = c.kindB;
    b->bounds.sphereFlag = c.kindB == 1;
    // The box test reads previous places, and the Sphere helper does not align them as Box does.
    a->transform.previousPosition = a->transform.position;
    b->transform.previousPosition = b->transform.position;
    EXPECT_EQ(world::CheckObjectCollision(1, 2), c.hit);
    o3::DeleteObject(1);
    o3::DeleteObject(2);
  }
}

// The sphere's centre lies just outside a corner of the box, so a line through it along an axis
// passes beside the box and only a diagonal one can meet a face. Moving the centre out by 0.15 on
// each axis lengthens the diagonal by 0.15 times the root of 3, about 0.26: 1.13 becomes 1.39 and
// passes the limit of 1.2.
TEST_F(ObjectCollision, PolygonObjectIsFirstAndDiagonalProbesCountWithinTheirLimit) {
  struct Case {
    const char* what;
    float corner;  // the sphere's centre on the diagonal (c, c, c)
    int32_t hit;
  };
  const Case cases[] = {
      {"diagonal probe meets a face 1.13 along", -1.05f, 1},
      {"diagonal probe meets a face 1.39 along: beyond 1.2", -1.2f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o3::ObjectRecord* poly = Box(1, {0, 0, 0});
    world::SetObjectCollisionToPolygons(poly);
    Sphere(2, {c.corner, c.corner, c.corner});
    o3::ObjectInSlot(2)->transform.previousPosition = o3::ObjectInSlot(2)->transform.position;
    // Swapped so that the polygon object is first: the answer is the other's number, 2.
    EXPECT_EQ(world::TestObjectPair(2, o3::ObjectInSlot(2), 1, poly), c.hit ? 2 : 0);
    EXPECT_EQ(world::CheckObjectCollision(2, 1), c.hit);
    o3::DeleteObject(1);
    o3::DeleteObject(2);
  }
}

// The spheres overlap by 0.5 throughout, so each 0 comes from the switch and not from the
// geometry. The limb check and the ray do not look at the switch: the limb check still gives no -1
// and the ray still finds a distance. The last check shows that switching on again is enough to
// get the hit back.
TEST_F(ObjectCollision, SwitchOffSilencesObjectChecksOnly) {
  Sphere(1, {0, 0, 0});
  Sphere(2, {1.5f, 0, 0});
  world::DisableObjectCollisionSystem();
  EXPECT_EQ(world::CheckObjectCollision(1, 2), 0);
  EXPECT_EQ(world::CheckObjectHit(1, 2), 0);
  EXPECT_EQ(world::CheckObjectCollision(1, 0), 0);
  EXPECT_GE(world::CheckLimbCollision(1, -1, 2, -1), 0);
  EXPECT_GT(world::IntersectObjectRay(o3::ObjectInSlot(1), -5, 0, 0, 5, 0, 0), 0.0f);
  world::EnableObjectCollisionSystem();
  EXPECT_EQ(world::CheckObjectCollision(1, 2), 1);
}

// With 0 as the second number the first object is tested against all others, and the answer is the
// last one hit, here 4. Each push component keeps the value of largest size with its sign: on x,
// 0.5 from sphere 2 outlasts -0.2 from sphere 4, while y takes -0.8 from sphere 3.
TEST_F(ObjectCollision, CheckAgainstAllKeepsLastHitAndLargestPushPerComponent) {
  Sphere(1, {0, 0, 0});
  Sphere(2, {1.5f, 0, 0});      // push (0.5, 0, 0)
  Sphere(3, {0, -1.2f, 0});     // push (0, -0.8, 0)
  Sphere(4, {-1.8f, 0, 0});     // push (-0.2, 0, 0): smaller than 0.5
  Sphere(5, {10, 0, 0});        // apart
  EXPECT_EQ(world::CheckObjectCollision(1, 0), 4);
  EXPECT_NEAR(world::CollisionPushVector().x, 0.5f, 1e-5f);
  EXPECT_NEAR(world::CollisionPushVector().y, -0.8f, 1e-5f);
  EXPECT_EQ(world::CollisionPushVector().z, 0.0f);
  // Two separate ways to take an object out of the check, the excluded field for 4 and
  // DisableObjectCollision for 3. Only 2 is left to hit, and y falls back to 0 because each check
  // starts its push afresh.
  o3::ObjectInSlot(4)->excluded = 1;
  world::DisableObjectCollision(o3::ObjectInSlot(3));
  EXPECT_EQ(world::CheckObjectCollision(1, 0), 2);
  EXPECT_NEAR(world::CollisionPushVector().y, 0.0f, 1e-5f);
}

// CheckObjectHit reports the change from apart to touching and remembers one partner for the first
// object. While 2 is remembered, sphere 3 goes unreported although it overlaps by the same 0.5.
// The check made while 1 and 2 are apart ends the contact, which is why the next touch counts as
// new.
TEST_F(ObjectCollision, HitReportsANewContactOnce) {
  Sphere(1, {0, 0, 0});
  Sphere(2, {1.5f, 0, 0});
  Sphere(3, {-1.5f, 0, 0});
  EXPECT_EQ(world::CheckObjectHit(1, 2), 1);
  EXPECT_EQ(world::CheckObjectHit(1, 2), 0);  // still touching
  EXPECT_EQ(world::CheckObjectHit(1, 3), 0);  // another while a partner is stored
  o3::PositionObject(2, 5, 0, 0);
  EXPECT_EQ(world::CheckObjectHit(1, 2), 0);  // the contact ends
  o3::PositionObject(2, 1.5f, 0, 0);
  EXPECT_EQ(world::CheckObjectHit(1, 2), 1);  // reported again
  EXPECT_EQ(world::CheckObjectHit(9, 2), 0);  // no such object
}

// Passing -1 for both limbs gives 0 on contact, two named limbs give 1, and limb 3 of the second
// object gives -1. CheckLimbHit passes on a result only when it differs from the one kept before,
// otherwise it answers -1. So the first 0 is not reported, the later 1 is reported once, and its
// repeat is not.
TEST_F(ObjectCollision, LimbTestsAndNewLimbResults) {
  MakeBoxObject(1);
  MakeBoxObject(2);
  o3::PositionObject(2, 1.5f, 0, 0);
  EXPECT_EQ(world::CheckLimbCollision(1, -1, 2, -1), 0);
  EXPECT_EQ(world::CheckLimbCollision(1, 0, 2, 0), 1);
  EXPECT_EQ(world::CheckLimbCollision(1, 0, 2, 3), -1);
  EXPECT_EQ(world::CheckLimbHit(1, -1, 2, -1), -1);  // a first result 0 equals the starting partner
  o3::PositionObject(2, 10, 0, 0);
  EXPECT_EQ(world::CheckLimbHit(1, -1, 2, -1), -1);
  o3::PositionObject(2, 1.5f, 0, 0);
  EXPECT_EQ(world::CheckLimbHit(1, 0, 2, 0), 1);
  EXPECT_EQ(world::CheckLimbHit(1, 0, 2, 0), -1);  // unchanged
  EXPECT_EQ(world::CheckLimbHit(77, 0, 2, 0), -1);
}

// Mode 0 takes the push off the position: at 1.5 the object overlaps the one at 3 by 0.5 and ends
// at 1.0. Mode 1 puts it back at the stored place, 0. A sphere keeps its turn of 30 degrees there,
// while a box also gets its stored angle back, since turning can itself bring a box into contact.
TEST_F(ObjectCollision, AutomaticResponses) {
  struct Case {
    const char* what;
    int32_t mode;
    int32_t kind;
    float turn;
    pm::Vec3 expected;
    float angle;
  };
  const Case cases[] = {
      {"push back by the overlap", 0, 1, 0, {1.0f, 0, 0}, 0},
      {"return to the previous position", 1, 1, 0, {0, 0, 0}, 0},
      {"a sphere keeps its turn", 1, 1, 30, {0, 0, 0}, 30},
      {"a box has its turn undone", 1, 2, 30, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o3::ObjectRecord* a = Sphere(1, {0, 0, 0});
    a->bounds.collisionShape = c.kind;
    a->bounds.sphereFlag = c.kind == 1;
    // At 3 the unit spheres are 1 apart, so the placement stored below is free of contact and is a
    // valid one to return to.
    Sphere(2, {3, 0, 0});
    // The setter answers with the mode plus one, so 1 for pushing back and 2 for returning.
    EXPECT_EQ(world::SetObjectAutomaticCollision(a, 1, c.mode), c.mode + 1);
    // Must come before the move: the stored place is what mode 1 returns to, and the apply acts
    // only after a store.
    world::StoreAutomaticCollisionPositions();
    o3::PositionObject(1, 1.5f, 0, 0);
    o3::RotateObject(1, 0, c.turn, 0);
    world::ApplyAutomaticCollision();
    EXPECT_NEAR(a->transform.position.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(a->transform.angles.y, c.angle, 1e-4f);
    // An apply without a store in between does nothing.
    o3::PositionObject(1, 1.5f, 0, 0);
    world::ApplyAutomaticCollision();
    EXPECT_EQ(a->transform.position.x, 1.5f);
    o3::DeleteObject(1);
    o3::DeleteObject(2);
  }
}

// One object has automatic collision, the other has none, and the store still keeps both
// placements. It also clears the moved field and sets the stored flag that the next apply depends
// on.
TEST_F(ObjectCollision, StoreKeepsEveryUsedObject) {
  o3::ObjectRecord* plain = Sphere(1, {1, 2, 3});
  o3::RotateObject(1, 10, 20, 30);
  // Row 3 of the matrix holds the translation, so m[3][1] is its y part: 5 here, and 6 after the
  // later write.
  plain->transform.SetFreeFlightMatrix(pm::MatrixTranslation(4, 5, 6));
  o3::ObjectRecord* automatic = Sphere(2, {7, 8, 9});
  world::SetObjectAutomaticCollision(automatic, 1, 0);
  // Set by hand so that the 0 read after the store can only come from the store.
  automatic->bounds.moved = 1;
  world::StoreAutomaticCollisionPositions();
  EXPECT_EQ(plain->transform.previousPosition.z, 3.0f);
  EXPECT_EQ(plain->transform.previousAngles.y, 20.0f);
  EXPECT_EQ(plain->transform.PreviousFreeFlightMatrix().m[3][1], 5.0f);
  EXPECT_EQ(automatic->transform.previousPosition.y, 8.0f);
  EXPECT_EQ(automatic->bounds.moved, 0);
  EXPECT_EQ(world::AutomaticPositionsStored(), 1);
  // A free-flight matrix written after the store is kept by the next one,
  // and only then; stores with nothing written in between keep it as it is.
  plain->transform.SetFreeFlightMatrix(pm::MatrixTranslation(4, 6, 6));
  EXPECT_EQ(plain->transform.PreviousFreeFlightMatrix().m[3][1], 5.0f);
  world::StoreAutomaticCollisionPositions();
  EXPECT_EQ(plain->transform.PreviousFreeFlightMatrix().m[3][1], 6.0f);
  world::StoreAutomaticCollisionPositions();
  EXPECT_EQ(plain->transform.PreviousFreeFlightMatrix().m[3][1], 6.0f);
  EXPECT_EQ(plain->transform.FreeFlightMatrix().m[3][1], 6.0f);
}

// A camera the tests place and delete.
struct FakeCamera {
  // Static because the link table takes plain function pointers: the lambdas put there can capture
  // nothing and need somewhere to keep the camera's state.
  static inline bool exists = true;
  static inline pm::Vec3 at{0, 0, 0};
  static inline int refreshed = 0;
};
// Gives the same non-null pointer for every camera number, or null while the camera does not
// exist. The storage is static so that the pointer stays valid after the call.
engine::camera::CameraRecord* FakeRecord(int32_t) {
  static char storage[8];
  return FakeCamera::exists ? reinterpret_cast<engine::camera::CameraRecord*>(storage) : nullptr;
}

// The engine reaches the camera only through link entries, so replacing them lets the test place
// it, delete it and see where it was put. A refused number and a missing camera raise different
// errors, 7201 and 7203. Once set up, the camera has an object slot of its own, which store and
// apply treat like an automatic object.
TEST_F(ObjectCollision, CameraSlotSetUpPushAndDeletion) {
  links_.camera.GetCameraRecordEntry = &FakeRecord;
  links_.camera.CameraPositionXEntry = [](int32_t) { return FakeCamera::at.x; };
  links_.camera.CameraPositionYEntry = [](int32_t) { return FakeCamera::at.y; };
  links_.camera.CameraPositionZEntry = [](int32_t) { return FakeCamera::at.z; };
  links_.camera.PositionCameraEntry = [](int32_t, float x, float y, float z) { FakeCamera::at = pm::Vec3{x, y, z}; };
  links_.camera.RefreshCameraView = [] { ++FakeCamera::refreshed; };
  // Static fields outlast a test, so the camera is put into a known state before use.
  FakeCamera::exists = true;
  FakeCamera::at = pm::Vec3{-5, 0, 0};

  world::SetCameraAutomaticCollisionEx(22000001, 1, 1, 0);
  EXPECT_EQ(Error(), 7201);
  // An error stays readable until it is cleared, and would otherwise be taken for the result of
  // the next call.
  ClearError();
  FakeCamera::exists = false;
  world::SetCameraAutomaticCollision(1, 1, 1);
  EXPECT_EQ(Error(), 7203);
  ClearError();
  FakeCamera::exists = true;
  world::SetCameraAutomaticCollision(1, 1, 1);
  EXPECT_EQ(Error(), 0);
  const o3::ObjectRecord& slot = world::CameraCollisionSlot();
  EXPECT_NEAR(slot.bounds.boxMax.y, 3.3f, 1e-5f);
  EXPECT_EQ(slot.bounds.collisionShape, 2);
  EXPECT_EQ(slot.bounds.collisionByte, 0);
  EXPECT_EQ(slot.transform.position.x, -5.0f);

  // The box reaches from -1 to 1 and the camera is stored at -5, clear of it. At -1.5 it is only
  // 0.5 from the face, within its own reach, so the apply sends it back to -5.
  Box(2, {0, 0, 0});
  world::StoreAutomaticCollisionPositions();
  FakeCamera::at = pm::Vec3{-1.5f, 0, 0};  // the camera walks into the box
  world::ApplyAutomaticCollision();
  EXPECT_EQ(FakeCamera::at.x, -5.0f);  // back where it was stored
  EXPECT_GT(FakeCamera::refreshed, 0);

  // A deleted camera: store and apply pass over its slot.
  FakeCamera::exists = false;
  FakeCamera::at = pm::Vec3{-1.5f, 0, 0};
  world::StoreAutomaticCollisionPositions();
  world::ApplyAutomaticCollision();
  EXPECT_EQ(FakeCamera::at.x, -1.5f);
  EXPECT_EQ(world::CameraCollisionSlot().transform.position.x, -5.0f);
}

// The +x face lies at x = 1, so the centre at 1.5 is 0.5 away: radius 0.6 touches and 0.4 does
// not. The radius is passed per axis, with equal parts for a sphere.
TEST_F(ObjectCollision, SphereTouchingTriangles) {
  Box(1, {0, 0, 0});
  o3::ObjectRecord* box = o3::ObjectInSlot(1);
  struct Case {
    const char* what;
    pm::Vec3 centre;
    float radius;
    bool touches;
  };
  const Case cases[] = {
      {"near the +x face", {1.5f, 0, 0}, 0.6f, true},
      {"too far from it", {1.5f, 0, 0}, 0.4f, false},
      {"far above", {0, 9, 0}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(world::SphereTouchesObjectTriangles(box, c.centre, pm::Vec3{c.radius, c.radius, c.radius}), c.touches);
  }
}

// What a store must leave in every used object: its placement as the previous one.
void ExpectPlacementKept(int32_t number) {
  SCOPED_TRACE(number);
  const o3::ObjectRecord* r = o3::ObjectInSlot(number);
  // Ends only this helper when the object is missing, before the record is read.
  ASSERT_NE(r, nullptr);
  // Compared byte by byte, because a store copies the values and no rounding is allowed for.
  EXPECT_EQ(std::memcmp(&r->transform.previousPosition, &r->transform.position, sizeof(pm::Vec3)), 0);
  EXPECT_EQ(std::memcmp(&r->transform.previousAngles, &r->transform.angles, sizeof(pm::Vec3)), 0);
  EXPECT_EQ(std::memcmp(&r->transform.PreviousFreeFlightMatrix(), &r->transform.FreeFlightMatrix(), sizeof(pm::Mat4)),
            0);
}

TEST_F(ObjectCollision, EveryPlacementWriteIsKeptByTheNextStore) {
  // Without automatic collision a store visits only the objects whose
  // placement was written since the last one: each way of writing it counts.
  struct Case {
    const char* what;
    void (*write)();
  };
  const Case cases[] = {
      {"position", [] { o3::PositionObject(1, 4, 5, 6); }},
      {"move forward", [] { o3::MoveObject(1, 3); }},
      {"move sideways, up and down", [] {
         o3::MoveObjectRight(1, 2);
         o3::MoveObjectUp(1, 1);
       }},
      {"rotate", [] { o3::RotateObject(1, 5, 15, 25); }},
      {"one axis", [] { o3::ZRotateObject(1, 40); }},
      {"turn in free flight", [] { o3::TurnObjectLeft(1, 30); }},
      {"pitch and roll", [] {
         o3::PitchObjectUp(1, 10);
         o3::RollObjectLeft(1, 20);
       }},
      {"point at", [] { o3::PointObject(1, 9, 9, 9); }},
      {"fix the pivot", [] { o3::FixObjectPivot(1); }},
      {"another object's orientation", [] { o3::SetObjectToObjectOrientation(1, 2); }},
      {"a limb's orientation", [] { o3::SetObjectToLimbOrientation(1, 2, 0); }},
      {"glued at the limb", [] { o3::GlueObjectToLimbEx(1, 2, 0, 2); }},
      {"glued, then let go", [] {
         o3::GlueObjectToLimb(1, 2, 0);
         o3::UnglueObject(1);
       }},
      {"placed by its collision centre", [] { o3::PositionObjectByCollisionCentre(o3::ObjectInSlot(1), 3, 2, 1); }},
      {"placed by its collision centre (world)",
       [] { world::PositionObjectByCollisionCenter(o3::ObjectInSlot(1), 1, 2, 3); }},
      {"a clone of a moved object", [] {
         o3::PositionObject(1, 7, 7, 7);
         o3::TurnObjectRight(1, 15);
         o3::CloneObject(3, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBoxObject(1);
    MakeBoxObject(2);
    o3::PositionObject(1, 1, 2, 3);
    o3::RotateObject(1, 10, 20, 30);
    o3::PositionObject(2, -4, 0, 2);
    o3::TurnObjectLeft(2, 50);
    // Keeps everything the set-up wrote, so that only the case's own write can bring object 1 into
    // the second store. A way of writing that went unnoticed would leave the old previous
    // placement and fail below.
    world::StoreAutomaticCollisionPositions();
    c.write();
    world::StoreAutomaticCollisionPositions();
    for (int32_t n : o3::UsedObjects()) ExpectPlacementKept(n);
    // Object 3 exists only in the clone case; clearing the error afterwards keeps anything
    // reported here out of the next case.
    for (int32_t n : {1, 2, 3}) o3::DeleteObject(n);
    ClearError();
  }
}

TEST_F(ObjectCollision, PushBackReadsThePlacementStoredFramesAgo) {
  // Aligned boxes: the push goes along the axis through which A entered B,
  // found from both objects' previous places.
  o3::ObjectRecord* a = Box(1, {0, 2.5f, 0});
  o3::ObjectRecord* b = Box(2, {0, 0, 0});
  for (o3::ObjectRecord* r : {a, b}) {
    r->bounds.sphereFlag = 1;
    r->bounds.collisionByte = 1;
  }
  o3::PositionObject(1, -3, 0, 0);  // previous: (0, 2.5, 0), just above B
  o3::PositionObject(2, 0, 0, 0);
  world::StoreAutomaticCollisionPositions();
  // Frames in which neither is written: A's stored place stays (-3, 0, 0).
  o3::PositionObject(3, 0, 0, 0);
  for (int frame = 0; frame < 5; ++frame) world::StoreAutomaticCollisionPositions();
  // Takes A from -3 to -1.75. The half sizes add up to 2, so the boxes overlap by 0.25 on x, which
  // is the push expected below.
  o3::MoveObjectRight(1, 1.25f);  // a move that keeps no previous place itself
  EXPECT_EQ(world::CheckObjectCollision(1, 2), 1);
  EXPECT_NEAR(world::CollisionPushVector().x, 0.25f, 1e-5f);  // entered from -x, not from above
  EXPECT_EQ(world::CollisionPushVector().y, 0.0f);

  // Automatic collision given only now: the next store keeps everything, and
  // A walking into B goes back where that store found it.
  world::SetObjectAutomaticCollision(a, 0, 1);
  o3::PositionObject(1, -3, 0, 0);
  o3::RotateObject(1, 0, 30, 0);
  world::StoreAutomaticCollisionPositions();
  // Place and turn both change after the store, so the apply has to restore both: x to -3 and the
  // angle from 60 to 30.
  o3::MoveObjectRight(1, 1.25f);
  o3::RotateObject(1, 0, 60, 0);
  world::ApplyAutomaticCollision();
  EXPECT_EQ(a->transform.position.x, -3.0f);
  EXPECT_EQ(a->transform.angles.y, 30.0f);  // a box's turn is undone too
}

TEST_F(ObjectCollision, WrittenObjectsFreedOrWithTheSwitchOffBeforeTheStore) {
  for (int32_t n = 1; n <= 5; ++n) Sphere(n, {static_cast<float>(n), 0, 0});
  world::StoreAutomaticCollisionPositions();
  for (int32_t n = 1; n <= 5; ++n) o3::PositionObject(n, 0, static_cast<float>(n), 0);
  // Frees a middle, the last and the first of the written objects before the store reaches them.
  // The store must pass over the freed ones and still keep 3 and 4.
  o3::DeleteObject(2);
  o3::DeleteObject(5);
  o3::DeleteObject(1);
  world::StoreAutomaticCollisionPositions();
  for (int32_t n : {3, 4}) ExpectPlacementKept(n);

  // With the collision off a store keeps nothing; the writes made meanwhile
  // are kept by the first store after it is on again.
  world::DisableObjectCollisionSystem();
  // Raises object 3 from y = 3 to 5 while the collision is off. The store that follows leaves 3 as
  // the previous value, and the first store after switching on brings it to 5.
  o3::MoveObjectUp(3, 2);
  world::StoreAutomaticCollisionPositions();
  EXPECT_EQ(o3::ObjectInSlot(3)->transform.previousPosition.y, 3.0f);
  // Written after the store that did nothing, so both moments of writing with the switch off are
  // covered.
  o3::MoveObjectUp(4, 2);
  world::EnableObjectCollisionSystem();
  world::StoreAutomaticCollisionPositions();
  for (int32_t n : {3, 4}) ExpectPlacementKept(n);
  EXPECT_EQ(o3::ObjectInSlot(3)->transform.previousPosition.y, 5.0f);
}

}  // namespace
