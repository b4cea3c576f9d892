// Numbered meshes to and from plain vertex arrays.
#include "engine/object3d/mesh_exchange.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/vertex_format.h"

namespace engine::object3d {

// Copies a numbered mesh out as a malloc'd array of plain vertices, and builds a numbered mesh
// back from such an array. Mode 1 of the first function hands the array to the caller, who gives
// it back through a call with another mode. FillMeshExchangeEntries puts both functions into the
// link table.
void MakeMemblockFromMeshEntry(int32_t mesh, int32_t* format, int32_t* vertexSize, int32_t* vertexCount,
                               uint8_t** data, int32_t* bytes, int32_t mode) {
  if (!data) return;
  if (mode != 1) {
    std::free(*data);
    *data = nullptr;
    return;
  }
  *data = nullptr;
  if (!ConfirmMesh(mesh)) return;
  auto copy = std::make_unique<MeshRecord>();
  const Mat4 identity = IdentityMatrix();
  if (!CopyMesh(0, copy.get(), FindMesh(mesh), &identity)) return;
  // Writes out one vertex per index, so vertexCount below counts corners: a square of 4 vertices
  // and 6 indices leaves as 6 vertices.
  if (copy->indexCount > 0) ConvertMeshToUnindexed(copy.get());
  const size_t length = static_cast<size_t>(copy->vertexCount) * static_cast<size_t>(copy->vertexSize);
  if (copy->vertexCount < 0 || copy->vertexSize <= 0 || copy->vertices.size() < length ||
      length > static_cast<size_t>(INT32_MAX))
    return;
  // An empty mesh still gets one byte, so a non-null *data means success.
  auto* out = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
  if (!out) return;
  if (length) std::memcpy(out, copy->vertices.data(), length);
  *data = out;
  if (format) *format = copy->vertexFormat;
  if (vertexSize) *vertexSize = copy->vertexSize;
  if (vertexCount) *vertexCount = copy->vertexCount;
  if (bytes) *bytes = static_cast<int32_t>(length);
}

int32_t MakeMeshFromMemblockEntry(int32_t mesh, int32_t format, int32_t vertexSize, const uint8_t* data,
                                  int32_t vertexCount) {
  if (format == 0 || vertexSize <= 0 || FormatVertexSize(format) != vertexSize || vertexCount < 0 || !data) return 0;
  auto made = std::make_unique<MeshRecord>();
  if (!MakeMeshFromVertexData(made.get(), format, vertexSize, data, vertexCount, kTriangleList)) return 0;
  CalculateMeshBounds(made.get());
  // The new mesh is complete before the old one goes, so refused data leaves the stored mesh
  // alone.
  if (!ClearMeshNumber(mesh)) return 0;
  return StoreMesh(mesh, made.release()) ? 1 : 0;
}

void FillMeshExchangeEntries(core::Object3dEntries& e) {
  e.MakeMemblockFromMeshEntry = &MakeMemblockFromMeshEntry;
  e.MakeMeshFromMemblockEntry = &MakeMeshFromMemblockEntry;
}

}  // namespace engine::object3d
