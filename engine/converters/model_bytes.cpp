// Helpers shared by the binary model converters.
#include "engine/converters/model_bytes.h"

#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"

namespace engine::converters::detail {

namespace o3 = engine::object3d;

void GenerateNormalsInPlace(o3::MeshRecord* mesh) {
  if (!mesh || mesh->vertexCount <= 0) return;
  o3::MeshRecord copy;
  if (!o3::CopyMeshGeometry(&copy, mesh)) return;
  o3::GenerateMeshNormals(&copy);
  o3::FVFLayout from, to;
  if (copy.vertexCount != mesh->vertexCount || !o3::GetFVFLayout(&copy, &from) || !o3::GetFVFLayout(mesh, &to) ||
      !o3::LayoutHasNormal(from) || !o3::LayoutHasNormal(to))
    return;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    const auto* in = reinterpret_cast<const float*>(copy.vertices.data() + static_cast<size_t>(i) * copy.vertexSize);
    auto* out = reinterpret_cast<float*>(mesh->vertices.data() + static_cast<size_t>(i) * mesh->vertexSize);
    out[to[o3::kLayoutNX]] = in[from[o3::kLayoutNX]];
    out[to[o3::kLayoutNY]] = in[from[o3::kLayoutNY]];
    out[to[o3::kLayoutNZ]] = in[from[o3::kLayoutNZ]];
  }
}

bool EncodeInto(const o3::ObjectRecord& object, std::vector<uint8_t>& block) {
  block.clear();
  if (o3::EncodeObjectFile(object, block) && !block.empty()) return true;
  block.clear();
  return false;
}

}  // namespace engine::converters::detail
