/*
 * Hands calls to the light mapper, first turning an object number into its record and skipping the
 * call when the slot gives none. The other calls pass straight through, apart from the shadow
 * flag, which becomes a bool. Lights and meshes gathered here wait in the shared mapper until the
 * build uses them.
 */
#include "engine/world/lightmap/lightmap_entries.h"

#include "engine/object3d/library.h"
#include "engine/world/lightmap/lightmapper.h"
#include "engine/world/universe/universe.h"

namespace engine::world {

void AddObjectToLightMapperEntry(int32_t object) {
  if (object3d::ObjectRecord* record = object3d::ObjectInSlot(object)) AddObjectToLightMapper(record);
}

void AddLimbToLightMapperEntry(int32_t object, int32_t limb) {
  if (object3d::ObjectRecord* record = object3d::ObjectInSlot(object)) AddLimbToLightMapper(record, limb);
}

void AddUniverseToLightMapperEntry() { AddUniverseToLightMapper(CurrentUniverse()); }

void AddLightToLightMapperEntry(float x, float y, float z, float radius, float red, float green, float blue,
                                float brightness, int32_t flag) {
  AddLightToLightMapper(x, y, z, radius, red, green, blue, brightness, flag == 1);
}

void ClearLightMapperEntry() {
  ClearLightMapperEntries();
  ClearLightMapperLights();
}

int32_t BuildLightMapsEntry(int32_t size, int32_t step, const char* folder) {
  return BuildLightMaps(size, step, folder);
}

}  // namespace engine::world
