#pragma once
// Box tests between the collision boxes of objects and of limbs: axis-aligned in world space,
// or oriented with the separating-axis test. A hit leaves a push-back vector that moves the
// first object out of contact.
#include <cstdint>

#include "platform/math/math.h"

namespace engine::object3d {
struct ObjectRecord;
}

namespace engine::world {

// The push-back vector of the last object test, and whether that test produced one.
platform::math::Vec3& CollisionPushVector();
uint8_t& CollisionPushValid();

// Clears the push-back vector, then compares the boxes; 1 on a hit.
int32_t TestObjectBoxes(object3d::ObjectRecord* a, object3d::ObjectRecord* b);
// TestObjectBoxes as yes or no (the numbers are the caller's).
bool TestObjectBoxPair(int32_t numberA, object3d::ObjectRecord* a, int32_t numberB, object3d::ObjectRecord* b);
// Aligned when both boxes are aligned, else oriented with a slide along the face of B that A met.
int32_t CompareObjectBoxes(object3d::ObjectRecord* a, object3d::ObjectRecord* b);
// World-space boxes without rotation; touching faces do not collide.
int32_t TestBoxesAligned(object3d::ObjectRecord* a, object3d::ObjectRecord* b);
// A's box placed at (x, y, z) against B's box at B's world position, both oriented.
int32_t TestBoxesOrientedAt(float x, float y, float z, object3d::ObjectRecord* a, object3d::ObjectRecord* b);
// The separating-axis test for two oriented boxes given by centre, half sizes and matrix.
int32_t TestBoxesOriented(const platform::math::Vec3& centreA, const platform::math::Vec3& halfA,
                          const platform::math::Mat4& matrixA, const platform::math::Vec3& centreB,
                          const platform::math::Vec3& halfB, const platform::math::Mat4& matrixB);
// The three unit axes of a matrix's box frame.
void ExtractBoxAxes(const platform::math::Mat4& matrix, platform::math::Vec3 axes[3]);
// Over the three axes of each box and their nine cross products; strictly apart separates.
bool BoxesOverlapOriented(const platform::math::Vec3& centreA, const platform::math::Vec3& halfA,
                          const platform::math::Vec3 axesA[3], const platform::math::Vec3& centreB,
                          const platform::math::Vec3& halfB, const platform::math::Vec3 axesB[3]);
// Two limbs' mesh boxes under their combined matrices.
int32_t TestLimbBoxes(const platform::math::Mat4& matrixA, const platform::math::Vec3& minA,
                      const platform::math::Vec3& maxA, const platform::math::Mat4& matrixB,
                      const platform::math::Vec3& minB, const platform::math::Vec3& maxB);
// Gives the object a box of its own; a rotated flag of 1 makes it oriented without push-back.
void StoreObjectCollisionBox(object3d::ObjectRecord* record, float x1, float y1, float z1, float x2, float y2,
                             float z2, int32_t rotatedFlag);

// Radius A + radius B - the distance between the centres, or 0 when that is negative.
float SphereOverlapDepth(const platform::math::Vec3& centreA, float radiusA, const platform::math::Vec3& centreB,
                         float radiusB);
// The push from A towards B of the given depth; zero when the centres coincide.
platform::math::Vec3 SpherePushVector(const platform::math::Vec3& centreA, const platform::math::Vec3& centreB,
                                      float depth);
// Two world boxes (position + minimum .. position + maximum) overlapping, bounds included.
bool BoxesOverlap(const platform::math::Vec3& positionA, const platform::math::Vec3& minA,
                  const platform::math::Vec3& maxA, const platform::math::Vec3& positionB,
                  const platform::math::Vec3& minB, const platform::math::Vec3& maxB);
// Places the object so that its collision centre lies on the point, and marks it moved.
void PositionObjectByCollisionCenter(object3d::ObjectRecord* record, float x, float y, float z);
// The position plus the collision centre offset divided by the scale.
float GetObjectCollisionCenterWorldX(object3d::ObjectRecord* record);
float GetObjectCollisionCenterWorldY(object3d::ObjectRecord* record);
float GetObjectCollisionCenterWorldZ(object3d::ObjectRecord* record);

}  // namespace engine::world
