// Fuzzes the IBSP map reader: the lump table, every index check, the node
// walk, patch tessellation and the texture names of faces.
#include <cstddef>
#include <cstdint>

#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/texture_store.h"
#include "platform/data_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine::world::bspmap;
  static bool quiet = (platform::SetDataErrorCapture([](const platform::DataError&) {}), true);
  (void)quiet;
  if (ParseBSPWorld(std::span<const uint8_t>(data, size), "fuzz.bsp")) {
    const BSPWorld& w = World();
    for (const auto& face : w.faces) {
      if (face.patch >= static_cast<int32_t>(w.patches.size())) __builtin_trap();
      // Meshes and polygons with their index triangles: every index inside the face's vertices.
      if (face.type == kMesh || face.type == kPolygon)
        for (int32_t i = 0; i < face.indexCount; ++i)
          if (w.indices[face.firstIndex + i] >= face.vertexCount) __builtin_trap();
    }
    for (const auto& patch : w.patches)
      for (uint16_t i : patch.indices)
        if (i >= patch.vertices.size()) __builtin_trap();
  }
  ReleaseBSPWorld();
  ReleaseTextureStore();
  return 0;
}
