#pragma once
// Swept-ellipsoid collide-and-slide against a list of triangles, and the
// static slide result that the static-world getters read.
#include <cstdint>

#include "platform/math/math.h"

namespace engine::world {

// Settings of the slide; PrepareEllipsoidSlide gives them their working values.
struct EllipsoidSlideSettings {
  uint8_t gravityStep = 0;    // after the movement, slide a second time along the gravity vector
  uint8_t skipBackFaces = 0;  // ignore triangles whose front faces away from the movement
  uint8_t slide = 0;          // after a contact, slide along the contact plane
  float unitScale = 0.0f;     // stopping distance = (unitScale / 100) x 0.005 in ellipsoid space
  platform::math::Vec3 gravity{0, 0, 0};
  platform::math::Vec3 heightFactorRadius{0, 0, 0};  // (1, height factor, 1)
  int32_t triangleCount = 0;
  const float* triangles = nullptr;  // nine floats a triangle: corner 1, corner 2, corner 3
};

// What the first step of a slide met, and where the whole slide ended.
struct EllipsoidSlideResult {
  uint8_t found = 0;
  float distance = 0.0f;                       // moved before the first contact, ellipsoid space
  platform::math::Vec3 stopPosition{0, 0, 0};  // where the first step stopped, ellipsoid space
  platform::math::Vec3 finalPosition{0, 0, 0};  // world units (before the radii are applied back)
  int32_t triangle = 0;
  uint8_t floor = 0;
};

// The record behind the static collision getters.
struct StaticSlideResult {
  uint8_t valid = 0;
  platform::math::Vec3 endPosition{0, 0, 0};
  platform::math::Vec3 unfilledVector{0, 0, 0};
  platform::math::Vec3 movement{0, 0, 0};
  float unfilled[2] = {0, 0};
  int32_t triangleCount = 0;  // the universe's triangle buffer count in floats
  int32_t triangleTag = 0;
  uint8_t floor = 0;
};

EllipsoidSlideSettings& SlideSettings();
StaticSlideResult& StaticSlide();

// Settings for a slide through the current universe's triangle buffer.
void PrepareEllipsoidSlide();
// Slides an ellipsoid with radii (rx, ry, rz) and height factor from the start to the end point.
// 1 when the first step met a triangle (the static slide result is then filled), else 0.
// A zero or non-finite movement, radii or height factor not above 0: 0, nothing changes.
int32_t SlideEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, float rx, float ry,
                       float rz, float heightFactor);
EllipsoidSlideResult EllipsoidSlideCore(const platform::math::Vec3& start, const platform::math::Vec3& movement);
platform::math::Vec3 CollideWithTriangles(const platform::math::Vec3& position,
                                          const platform::math::Vec3& movement);
void CheckAllTriangles();
void CheckTriangle(const platform::math::Vec3& p1, const platform::math::Vec3& p2, const platform::math::Vec3& p3);
// Sweeps a sphere of the radius from `base` along the movement `m` against
// triangle (p1, p2, p3) with unit normal n, from either side: true when it
// touches the inside, an edge or a corner at a fraction of the movement not
// above *limit; *limit and *touch then hold that fraction and the point
// touched. A sphere already cutting the plane touches the inside at 0. A
// point of the plane within insideSlack of the triangle counts as inside, so
// that one of two triangles sharing an edge takes a touch on that edge.
bool SweepSphereTriangle(const platform::math::Vec3& base, const platform::math::Vec3& m, float radius,
                         const platform::math::Vec3& p1, const platform::math::Vec3& p2,
                         const platform::math::Vec3& p3, const platform::math::Vec3& n, float insideSlack,
                         float* limit, platform::math::Vec3* touch);
// True when a t^2 + b t + c = 0 has a root in (0, limit); the smaller such root goes to root.
bool LowestRoot(float a, float b, float c, float limit, float* root);
bool PointInTriangle(const platform::math::Vec3& point, const platform::math::Vec3& p1,
                     const platform::math::Vec3& p2, const platform::math::Vec3& p3);

// The point of triangle (a, b, c) nearest to p (a corner, a point of an edge
// or of the inside).
platform::math::Vec3 NearestPointOnTriangle(const platform::math::Vec3& p, const platform::math::Vec3& a,
                                            const platform::math::Vec3& b, const platform::math::Vec3& c);
// Keeps a sphere off triangle (a, b, c): when its centre is nearer than the
// radius plus half the skin to the triangle, it moves straight away from the
// triangle's nearest point to the radius plus the skin (off the front, the
// side where (b - a) x (c - a) points, for a centre on the plane). A centre
// behind the triangle's plane by more than the skin is left alone unless both
// sides count. True when it moved.
bool KeepSphereOffTriangle(platform::math::Vec3* centre, float radius, float skin, const platform::math::Vec3& a,
                           const platform::math::Vec3& b, const platform::math::Vec3& c, bool bothSides);

// Getters of the static slide result.
int32_t GetStaticCollisionFloor();
// The slide movement while the static slide result is valid, else the box-move push vector.
float GetStaticCollisionSlideX();
float GetStaticCollisionSlideY();
float GetStaticCollisionSlideZ();
int32_t GetStaticCollisionCode();
int32_t GetStaticCollisionObject();
float GetStaticCollisionEndX();
float GetStaticCollisionEndY();
float GetStaticCollisionEndZ();
float GetStaticCollisionVectorX();
float GetStaticCollisionVectorY();
float GetStaticCollisionVectorZ();
float GetStaticCollisionValue1();
float GetStaticCollisionValue2();

// The push vector of the last static box move (written by the box-move test).
platform::math::Vec3& StaticBoxMovePush();

}  // namespace engine::world
