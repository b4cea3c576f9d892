/*
 * Adapters that pass numbers and C strings on to the universe functions and turn their boolean
 * results into 1 or 0. The two file entries test the pointer first, so a null name gives 0 before
 * a string is made from it.
 */
#include "engine/world/universe/universe_entries.h"

#include "engine/world/universe/decals.h"
#include "engine/world/universe/shadows.h"
#include "engine/world/universe/universe_file.h"

namespace engine::world {

int32_t SaveUniverseEntry(const char* file) { return file && SaveUniverse(file) ? 1 : 0; }
int32_t LoadUniverseEntry(const char* file, int32_t textureFlags) {
  return file && LoadUniverse(file, textureFlags) ? 1 : 0;
}
int32_t MakeUniverseOverlayMeshEntry(int32_t image, int32_t columns, int32_t rows) {
  return MakeUniverseDecalMesh(image, columns, rows) ? 1 : 0;
}
int32_t SetUniverseOverlayFrameEntry(float size, int32_t frame) { return PlaceUniverseDecal(size, frame) ? 1 : 0; }
int32_t SetUniverseShadowLightEntry(int32_t light, float x, float y, float z, float range) {
  return SetUniverseShadowLight(light, x, y, z, range, 1) ? 1 : 0;
}

}  // namespace engine::world
