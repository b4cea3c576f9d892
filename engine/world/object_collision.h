#pragma once
// Object-against-object collision: tests by collision kind (spheres, boxes, polygons), the
// check against every used object with its accumulated push-back, new-contact reports,
// limb tests, and the automatic collision that moves objects and the camera back out of
// contact once a frame.
#include <cstdint>

#include "platform/math/math.h"

namespace engine::object3d {
struct ObjectRecord;
}

namespace engine::world {

// Gates every object-against-object check and the automatic collision; 1 at start.
uint8_t& ObjectCollisionSwitch();
// Set by the store step, cleared by the apply step.
uint8_t& AutomaticPositionsStored();
// Called wherever an object or the camera is given automatic collision: until
// then no record can have it, and the apply step walks nothing.
void NoteAutomaticCollisionGiven();
// The record that stands for the camera (object number -1) in automatic collision.
object3d::ObjectRecord& CameraCollisionSlot();
int32_t& CameraCollisionNumber();
int32_t& CameraCollisionStaticOnly();
platform::math::Vec3& LastCameraPosition();

// The world radius of a sphere-kind object: radius x the mean of its three scales.
float SphereWorldRadius(const object3d::ObjectRecord* record);
// Chooses the test from the two kinds; the second object's number on a hit, else 0.
int32_t TestObjectPair(int32_t number, object3d::ObjectRecord* a, int32_t otherNumber, object3d::ObjectRecord* b);
// A against B, or (B null) against every used object with the push-back of largest
// magnitude per component; the hit object's number (the last one hit), else 0.
int32_t CheckObjectCollisionWith(int32_t number, object3d::ObjectRecord* a, int32_t otherNumber,
                                 object3d::ObjectRecord* b);
// By numbers, 0 while the switch is off; other 0 checks against every used object.
int32_t CheckObjectCollisionByNumber(int32_t number, int32_t other);
// The command forms: 0 when a number fails its check.
int32_t CheckObjectCollision(int32_t object, int32_t other);
// Reports a contact once, and again only after a check that found none.
int32_t CheckObjectHit(int32_t object, int32_t other);
// Limb boxes: with otherLimb -1 the other's limb hit, with a given otherLimb 1; -1 for none.
int32_t CheckLimbCollision(int32_t object, int32_t limb, int32_t other, int32_t otherLimb);
// The limb test's result when it changed since the last call, else -1.
int32_t CheckLimbHit(int32_t object, int32_t limb, int32_t other, int32_t otherLimb);
// A triangle of the object whose plane lies nearer to the centre than the largest radius and
// which a ray from the centre towards the object's box centre meets within that radius.
bool SphereTouchesObjectTriangles(object3d::ObjectRecord* record, const platform::math::Vec3& centre,
                                  const platform::math::Vec3& radii);

// Sets up the camera slot: 7201 for a number above 22,000,000, 7203 for a missing camera.
void SetCameraAutomaticCollisionEx(int32_t camera, float radius, int32_t mode, int32_t staticOnly);
void SetCameraAutomaticCollision(int32_t camera, float radius, int32_t mode);

}  // namespace engine::world
