#pragma once
// Lines against an object's triangles: the nearest hit in world units, and the report of
// the hit (limb, bone limb, triangle, corners and point) into the checklist.
#include <cstdint>

#include "platform/math/math.h"

namespace engine::object3d {
struct ObjectRecord;
}

namespace engine::world {

// The last line hit.
struct RayHitInfo {
  int32_t limb = 0;
  int32_t boneLimb = -1;  // the limb of the bone whose vertex list holds the first index, -1 when none
  int32_t vertexIndices[3] = {0, 0, 0};
  platform::math::Vec3 corners[3] = {};  // as stored in the mesh, limb space
  platform::math::Vec3 hitPoint{0, 0, 0};  // world
  platform::math::Vec3 further[2] = {};    // zero from the object line test
};
RayHitInfo& LastRayHit();

// The nearest triangle hit on the line from point 1 towards point 2 among the visible limbs
// with a mesh. A hit fills LastRayHit and the checklist and returns true with its distance
// from point 1; equal end points, non-finite input, a singular limb matrix or a vertex index
// outside the mesh give no hit (distance 0).
bool IntersectObjectSegment(object3d::ObjectRecord* record, float x1, float y1, float z1, float x2, float y2,
                            float z2, float* distance);
// Makes the object's own strip meshes triangle lists first; the distance, 0 when none.
float IntersectObjectRay(object3d::ObjectRecord* record, float x1, float y1, float z1, float x2, float y2, float z2);
// Nine checklist rows from LastRayHit: limb and bone limb, the indices, the three corners,
// the hit point, the further vectors and the first further vector again.
void WriteRayHitChecklist();

}  // namespace engine::world
