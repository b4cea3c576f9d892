// Helpers shared by the binary model converters.
#include "engine/converters/model_bytes.h"

#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"

namespace engine::converters::detail {

namespace o3 = engine::object3d;

void GenerateNormalsInPlace(o3::MeshRecord* mesh) {
  if (!mesh || mesh->vertexCount <= 0) return;
  o3::FVFLayout l;
  if (mesh->primitiveType == o3::kTriangleList && mesh->indexCount == 0 && mesh->indices.empty() &&
      static_cast<int64_t>(mesh->drawPrimitiveCount) * 3 == mesh->vertexCount && o3::GetFVFLayout(mesh, &l) &&
      o3::LayoutHasNormal(l) && mesh->vertices.size() == static_cast<size_t>(mesh->vertexCount) * mesh->vertexSize) {
    // Every corner a vertex of its own: each vertex takes its face's normal, as the general path gives it.
    const size_t stride = static_cast<size_t>(mesh->vertexSize);
    uint8_t* base = mesh->vertices.data();
    for (int32_t f = 0; f < mesh->drawPrimitiveCount; ++f) {
      float* v[3];
      float p[3][3];
      for (int k = 0; k < 3; ++k) {
        v[k] = reinterpret_cast<float*>(base + (static_cast<size_t>(f) * 3 + k) * stride);
        p[k][0] = v[k][l[o3::kLayoutX]];
        p[k][1] = v[k][l[o3::kLayoutY]];
        p[k][2] = v[k][l[o3::kLayoutZ]];
      }
      float n[3];
      FaceNormal(p[0], p[1], p[2], n);
      for (float* q : v) {
        q[l[o3::kLayoutNX]] = n[0];
        q[l[o3::kLayoutNY]] = n[1];
        q[l[o3::kLayoutNZ]] = n[2];
      }
    }
    return;
  }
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
