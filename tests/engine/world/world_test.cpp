// The static world's object collision settings and its universe record.
#include "engine/world/world.h"

#include <gtest/gtest.h>

#include "engine/object3d/records.h"

namespace {

namespace pm = platform::math;
using engine::object3d::ObjectRecord;
namespace world = engine::world;

TEST(World, UniverseNodeSizeIsSetOnce) {
  world::UniverseRecord* universe = world::ConstructUniverse();
  // An empty box until a build widens it.
  EXPECT_EQ(universe->boundsMin.x, 1000000.0f);
  EXPECT_EQ(universe->boundsMax.z, -1000000.0f);
  EXPECT_EQ(world::SetUniverseNodeSize(universe, 3000, 3000, 3000), 1);
  EXPECT_EQ(world::SetUniverseNodeSize(universe, 10, 10, 10), 0);
  EXPECT_EQ(universe->nodeHalfSize.x, 3000.0f);
  EXPECT_EQ(world::SetUniverseNodeSize(nullptr, 10, 10, 10), 0);
  world::DestroyUniverse(universe);
  EXPECT_EQ(world::CurrentUniverse(), nullptr);
}

TEST(World, TrackedObjectsAreForgottenWithTheirAreaShown) {
  world::UniverseRecord* universe = world::ConstructUniverse();
  ObjectRecord a, b;
  world::AddDynamicObjectToUniverse(&a);
  world::AddDynamicObjectToUniverse(&b);
  world::AddDynamicObjectToUniverse(&a);  // tracked twice
  ASSERT_EQ(universe->tracked.size(), 3u);
  a.areaVisible = 0;
  // The command removes the first entry only.
  EXPECT_EQ(world::RemoveDynamicObjectFromUniverse(&a), 1);
  EXPECT_EQ(a.areaVisible, 1);
  ASSERT_EQ(universe->tracked.size(), 2u);
  EXPECT_EQ(universe->tracked[0], &b);
  EXPECT_EQ(universe->tracked[1], &a);
  EXPECT_EQ(universe->trackedAreas.size(), 2u);
  // A deleted object leaves no entry behind.
  world::AddDynamicObjectToUniverse(&a);
  world::ForgetDeletedObjectInUniverse(&a);
  ASSERT_EQ(universe->tracked.size(), 1u);
  EXPECT_EQ(universe->tracked[0], &b);
  EXPECT_EQ(universe->trackedAreas.size(), 1u);
  EXPECT_EQ(world::RemoveDynamicObjectFromUniverse(&a), 1);  // not tracked: only its area shown
  EXPECT_EQ(universe->tracked.size(), 1u);
  world::DestroyUniverse(universe);
}

TEST(World, CollisionShapesAndSwitches) {
  ObjectRecord r;
  struct Case {
    void (*set)(ObjectRecord*);
    int32_t shape;
    uint8_t sphere;
  };
  const Case cases[] = {{&world::SetObjectCollisionToSpheres, 1, 1},
                        {&world::SetObjectCollisionToPolygons, 3, 0},
                        {&world::SetObjectCollisionToSpheres, 1, 1},
                        {&world::SetObjectCollisionToBoxes, 2, 0}};
  for (const Case& c : cases) {
    c.set(&r);
    EXPECT_EQ(r.bounds.collisionShape, c.shape);
    EXPECT_EQ(r.bounds.sphereFlag, c.sphere);
  }
  r.bounds.scaledRadius = 7;
  r.bounds.collisionByte = 0;
  r.transform.position = pm::Vec3{1, 2, 3};
  EXPECT_EQ(world::SetObjectAutomaticCollision(&r, 5, 1), 2);
  // The radius and its box are set; the collision radius value is the bounds calculation's.
  EXPECT_EQ(r.bounds.radius, 5.0f);
  EXPECT_EQ(r.bounds.boxMax.x, 5.0f);
  EXPECT_EQ(world::GetObjectCollisionRadius(&r), 7.0f);
  EXPECT_EQ(r.bounds.collisionByte, 1);
  EXPECT_EQ(r.transform.previousPosition.z, 3.0f);
  EXPECT_EQ(world::SetObjectAutomaticCollision(&r, 0, 0), 1);  // no radius: the box stays
  EXPECT_EQ(r.bounds.radius, 5.0f);
  world::DisableObjectCollision(&r);
  EXPECT_EQ(r.bounds.collisionOn, 0);
  EXPECT_EQ(r.bounds.automaticCollisionMode, 0);
  world::EnableObjectCollision(&r);
  EXPECT_EQ(r.bounds.collisionOn, 1);
  world::SetObjectCollisionRadius(&r, 4);
  EXPECT_EQ(r.bounds.boxMin.y, -4.0f);
  EXPECT_EQ(r.bounds.radius, 4.0f);
  EXPECT_EQ(world::GetObjectCollisionRadius(&r), 7.0f);
  world::SetObjectCollisionRadius(&r, -1);
  EXPECT_EQ(r.bounds.radius, -1.0f);
  EXPECT_EQ(r.bounds.cullingRadius, -1.0f);
  world::SetObjectCollisionRadius(&r, 0);  // never culled
  EXPECT_EQ(r.bounds.radius, 0.0f);
  EXPECT_EQ(r.bounds.cullingRadius, 0.0f);
  EXPECT_EQ(r.bounds.boxMin.y, -4.0f);
  // An own box: aligned with push-back unless rotated; deleting it keeps the extents.
  world::SetObjectCollisionBox(&r, -1, -2, -3, 1, 2, 3, 1);
  EXPECT_EQ(r.bounds.ownBox, 1);
  EXPECT_EQ(r.bounds.sphereFlag, 0);
  EXPECT_EQ(r.bounds.boxMin.z, -3.0f);
  world::DeleteObjectCollisionBox(&r);
  EXPECT_EQ(r.bounds.ownBox, 0);
  EXPECT_EQ(r.bounds.boxMin.z, -3.0f);
}

TEST(World, CollisionCentreTurnsWithTheObjectAndIsReadUnscaled) {
  ObjectRecord r;
  r.bounds.centre = pm::Vec3{1, 0, 0};
  r.transform.scale = pm::Vec3{2, 2, 2};
  // Scaled by 2, turned 90 degrees about y: (1, 0, 0) becomes (0, 0, -2).
  r.transform.worldMatrix =
      pm::MatrixMultiply(pm::MatrixScaling(2, 2, 2), pm::MatrixRotationY(1.5707964f));
  EXPECT_NEAR(world::GetObjectCollisionCenterZ(&r), -1.0f, 1e-5f);
  EXPECT_NEAR(world::GetObjectCollisionCenterX(&r), 0.0f, 1e-5f);
  EXPECT_EQ(r.bounds.collisionCentreValid, 1);
  // Valid until a turn clears the flag.
  r.bounds.centre = pm::Vec3{0, 5, 0};
  EXPECT_NEAR(world::GetObjectCollisionCenterY(&r), 0.0f, 1e-6f);
  r.bounds.collisionCentreValid = 0;
  EXPECT_NEAR(world::GetObjectCollisionCenterY(&r), 5.0f, 1e-5f);
}

}  // namespace
