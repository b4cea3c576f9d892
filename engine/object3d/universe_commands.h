#pragma once
// The static universe's commands. The work is the static world's: each command
// hands the numbers (or the checked record) to the world's service and passes
// its result back; without a universe or the world's service each does nothing
// and returns 0.
#include <cstdint>
#include <vector>

namespace engine::object3d {

struct MeshRecord;

// The distance to the nearest hit before the end point (at least 1), 0 for none.
int32_t UniverseRayCast(float x1, float y1, float z1, float x2, float y2, float z2);
// 1 only when the slide met a triangle.
int32_t UniverseSlide(float x1, float y1, float z1, float x2, float y2, float z2, float heightFactor);
int32_t AddObjectToUniverseEntry(int32_t object, int32_t collisionMode, int32_t collisionTag, int32_t shadowMode,
                                 int32_t requestedKind);
int32_t AddLimbToUniverseEntry(int32_t object, int32_t limb, int32_t collisionMode, int32_t collisionTag,
                               int32_t shadowMode, int32_t requestedKind);
int32_t UniverseNoOpEntry(int32_t value);
void ShowUniverseAreasEntry();
void HideUniverseAreasEntry();
void SetUniverseOptionEntry();
void ResetUniverseOptionEntry();
void SetUniverseValueEntry(int32_t value);
int32_t BuildUniverseEntry();
// ConfirmObjectInstance first (7006 / 7008 on a bad number).
void AddDynamicObjectToUniverseEntry(int32_t object);
void RemoveDynamicObjectFromUniverseEntry(int32_t object);
void GetUniverseMeshListEntry(std::vector<MeshRecord*>& out);

}  // namespace engine::object3d
