// Feeds arbitrary triangle meshes to the BSP compiler: any positions (NaN,
// infinities, huge or degenerate ones), any indices and any options must
// compile, portal and export without fault.
//
// Input: byte 0 flags (bit 0 a second mesh, bit 1 face mode 1, bit 2 the
// enclosing box, bit 3 portals), byte 1 the candidate limit, then per mesh
// one byte vertex count (at most 48), one byte index count (0: unindexed),
// the vertices (32 bytes each: position, normal, u, v) and the indices
// (16 bits each).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/bsp/compiler.h"

namespace o3 = engine::object3d;
using namespace engine::world::bsp;

namespace {
bool ReadMesh(const uint8_t*& data, size_t& size, o3::MeshRecord* mesh) {
  if (size < 2) return false;
  const size_t vertexCount = data[0] % 49, indexCount = data[1];
  data += 2, size -= 2;
  if (size < vertexCount * 32 + indexCount * 2) return false;
  if (!o3::SetupMeshData(mesh, kVertexFormat, static_cast<int32_t>(vertexCount), static_cast<int32_t>(indexCount)))
    return false;
  if (vertexCount) std::memcpy(mesh->vertices.data(), data, vertexCount * 32);
  data += vertexCount * 32, size -= vertexCount * 32;
  if (indexCount) std::memcpy(mesh->indices.data(), data, indexCount * 2);
  data += indexCount * 2, size -= indexCount * 2;
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawPrimitiveCount = static_cast<int32_t>((indexCount ? indexCount : vertexCount) / 3);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const uint8_t limit = data[1];
  data += 2, size -= 2;
  o3::MeshRecord first, second;
  if (!ReadMesh(data, size, &first)) return 0;
  const bool two = (flags & 1) && ReadMesh(data, size, &second);
  cCompiler compiler;
  compiler.options2.faceMode = (flags & 2) ? 1 : 0;
  compiler.options2.enclosingBox = (flags & 4) ? 1 : 0;
  compiler.options2.candidateLimit = limit;
  if (!compiler.CompileMeshes(&first, nullptr, two ? &second : nullptr, nullptr)) return 0;
  if (compiler.tree) {
    if (flags & 8) {
      cProcessPRT portals;
      portals.GeneratePortals(compiler.tree.get());
    }
    compiler.tree->FindLeaf({0, 0, 0});
    compiler.tree->SphereTouchesSolid({0, 0, 0}, 1, 0);
  }
  compiler.ExportTriangles(true);
  compiler.ExportTriangles(false);
  return 0;
}
