#pragma once
// Collision probes of the BSP map world: a sphere or an ellipsoid tied to a
// camera or a 3D object, swept every frame from where its owner was at the end
// of the last frame to where it is now, through the map's solid faces, and the
// owner put where the sweep ends (slid along the walls, or back where it was).
#include <cstdint>

#include "platform/math/math.h"

namespace engine::core {
struct CoreData;
}

namespace engine::world::bspworld {

constexpr int kProbeSlots = 25;
constexpr float kSpareParameter = 0.003f;
constexpr int kSweepDepthLimit = 5;

struct WorldCollisionSlot {
  platform::math::Vec3 previous{0, 0, 0};   // height offset subtracted
  platform::math::Vec3 requested{0, 0, 0};  // the frame's read position, then the sweep's result
  float radius = 0;                         // -1: an ellipsoid of `radii`
  int32_t ownerKind = 0;                    // 1 camera, anything else a 3D object
  int32_t owner = 0;
  platform::math::Vec3 radii{0, 0, 0};
  int32_t response = 0;  // 0 slide, 1 back to the previous position
  uint8_t hit = 0;
  platform::math::Vec3 push{0, 0, 0};
  float heightOffset = 0;
  float spare = kSpareParameter;
  uint8_t initialised = 0;
  bool inUse = false;
};
WorldCollisionSlot* ProbeSlots();  // kProbeSlots records

// The engine entries through which probes read and place their owners. Empty
// entries read 0 and place nothing.
struct ProbeOwnerEntries {
  void (*PositionCamera)(int32_t, float, float, float) = nullptr;
  float (*CameraX)(int32_t) = nullptr;
  float (*CameraY)(int32_t) = nullptr;
  float (*CameraZ)(int32_t) = nullptr;
  void (*PositionObject)(int32_t, float, float, float) = nullptr;
  float (*ObjectX)(int32_t) = nullptr;
  float (*ObjectY)(int32_t) = nullptr;
  float (*ObjectZ)(int32_t) = nullptr;
};
ProbeOwnerEntries& OwnerEntries();
// Takes the camera and object position entries from the core's link table.
void TakeOwnerEntries(core::CoreData* core);

// The module constructor's part: every slot's spare parameter 0.003, not initialised.
void ResetProbeSlots();
// Back to the program-start state (every slot cleared, the one-time reset armed); for tests.
void ResetProbesForTest();

// ---- Set-up and reading (slots 1 to 24 are checked by the commands) ----
void SetCameraWorldCollision(int32_t slot, int32_t camera, float radius, int32_t response);
void SetObjectWorldCollision(int32_t slot, int32_t object, float radius, int32_t response);
void SetCameraWorldCollisionBox(int32_t slot, int32_t camera, float rx, float ry, float rz);
void SetObjectWorldCollisionBox(int32_t slot, int32_t object, float rx, float ry, float rz);
void DeleteWorldCollision(int32_t slot);
void SetWorldCollisionHeight(int32_t slot, float offset);
void SetWorldCollisionThreshold(int32_t slot, float value);
int32_t WorldCollisionHit(int32_t slot);  // 1 once per hit
float WorldCollisionPushX(int32_t slot);
float WorldCollisionPushY(int32_t slot);
float WorldCollisionPushZ(int32_t slot);
// Sweeps one slot at once.
void UpdateWorldCollision(int32_t slot);

// ---- Per-frame steps ----
void UpdateWorldCollisionProbes();    // before the camera passes: slots 0 to 24
void StoreWorldCollisionPositions();  // after the camera passes

// ---- The sweep ----
// Sweeps radii R from S to E through the map's candidate faces, each triangle
// against its own plane; 1 when it met a face or pushed the sphere off one.
// Each step stops at the first touch of a face's inside, edge or corner on
// its way, however long it is, and slides along what it touched. Every step
// keeps a skin of 0.001 off the faces' fronts: a sphere that starts or ends a
// step reaching into a face is pushed straight off it. A slide that runs off
// every face goes on in the movement's own direction for what is left of it
// (a few times at most), so that a drop ends resting on something. A radius
// not above 0 or not finite sweeps nothing (result E, 0).
int32_t CollideAndSlide(const platform::math::Vec3& start, const platform::math::Vec3& end,
                        const platform::math::Vec3& radii, platform::math::Vec3* result, int32_t depthLimit);

// ---- Queries nothing in the engine calls ----
// The node where the segment A-B (map units) splits with the margin, or the
// negative child that ends the walk; -1 without nodes.
int32_t FindSplitNode(const platform::math::Vec3& a, const platform::math::Vec3& b, float margin);
// 1 and A when the segment meets the ellipsoid at the centre raised by 10, else 0 and B.
int32_t SegmentHitsEllipsoid(const platform::math::Vec3& a, const platform::math::Vec3& b,
                             const platform::math::Vec3& centre, const platform::math::Vec3& radii,
                             platform::math::Vec3* result);
// The longest fan cross product (pk - p0) x (pk+1 - p0) of a polygon.
void LargestFanNormal(const platform::math::Vec3* points, int32_t count, platform::math::Vec3* result);
int32_t WithinDistance(const platform::math::Vec3& a, const platform::math::Vec3& b, float distance);

}  // namespace engine::world::bspworld
