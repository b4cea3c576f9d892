#pragma once
#include <cstdint>
#include <vector>

#include "engine/collision/collision_math.h"

// The one list that every collision query fills. Shapes and face tests add
// hits in a record's local space (AddHit); the query moves the new ones into
// the world (ToWorldSpace) and finishes them (FinishResults). Entries at or
// past the count keep what an earlier query left there.
namespace engine::collision {

inline constexpr int32_t kResultListMinimum = 4;
inline constexpr int32_t kResultListMaximum = 500;
inline constexpr int32_t kResultListStartSize = 50;

struct CollisionResultList {
  CollisionResultList() { Resize(kResultListStartSize); }
  // Capacity clamped to 4..500; every array made anew and zeroed; count,
  // first new and collect all cleared.
  void Resize(int32_t n);

  uint8_t collectAll = 0;  // 0: only the closest hit, in entry 0
  int32_t capacity = 0;
  std::vector<float> contactX, contactY, contactZ;
  std::vector<float> normalX, normalY, normalZ;
  std::vector<float> bounceX, bounceY, bounceZ;
  std::vector<float> slideX, slideY, slideZ;
  std::vector<float> distance;
  std::vector<int32_t> object, group, face;
  int32_t count = 0;
  int32_t firstNew = 0;
  uint8_t hasNew = 0;
  uint8_t scaling = 0;  // set while a scaled record's ray test runs
  Vector3 scale{1.0f, 1.0f, 1.0f};
  Vector3 scaledStart;
};

// Prepares the list for a new query: entry 0's distance 1e9, nothing counted.
void ResetResultList(CollisionResultList& list, uint8_t collectAll);
void AddHit(CollisionResultList& list, const Vector3& point, const Vector3& normal, float distance, int32_t face);
// 1 when a hit at this distance would be kept (collecting all, scaling, or
// nearer than entry 0); an equal distance is not wanted.
uint8_t HitWanted(const CollisionResultList& list, float distance);
// Moves the hits the current record added into the world and stamps them
// with the record's number and group; nothing when the record added none.
void ToWorldSpace(CollisionResultList& list, const CollisionMatrix& localToWorld, int32_t object, int32_t group,
                  const Vector3& position);
// Normalises the normals, pushes contacts off the surface, computes bounce and
// slide; collect-all lists are then sorted by distance.
void FinishResults(CollisionResultList& list, const Vector3& end, const Vector3& segment, uint8_t push);
// Ascending distance; of equal distances the lower index comes first.
void SortResults(CollisionResultList& list);
// Copies entry `from` over entry `to` in all sixteen arrays (indices below the capacity).
void CopyResult(CollisionResultList& list, int32_t from, int32_t to);
void GetFirstResult(const CollisionResultList& list, Vector3& contact, Vector3& normal, Vector3& slide);

}  // namespace engine::collision
