#pragma once
// The light mapper as the object module offers it: entries that take object
// numbers, find the records and hand them to the light mapper's services.
// The object is not confirmed (no run-time error is raised); a number that
// holds no object does nothing.
#include <cstdint>

namespace engine::world {

void AddObjectToLightMapperEntry(int32_t object);
void AddLimbToLightMapperEntry(int32_t object, int32_t limb);
// The universe the object module keeps (nothing is added without one).
void AddUniverseToLightMapperEntry();
// The light casts shadows only when the flag is 1.
void AddLightToLightMapperEntry(float x, float y, float z, float radius, float red, float green, float blue,
                                float brightness, int32_t flag);
// Empties the mesh list, then the lights.
void ClearLightMapperEntry();
// 1 when every page file was written (or none was asked for), else 0.
int32_t BuildLightMapsEntry(int32_t size, int32_t step, const char* folder);

}  // namespace engine::world
