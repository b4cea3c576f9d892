// Helpers shared by the binary model converters.
#include "engine/converters/model_bytes.h"

#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/math/math.h"

namespace engine::converters::detail {

namespace o3 = engine::object3d;
namespace pm = platform::math;

void GenerateNormalsInPlace(o3::MeshRecord* mesh) {
  if (!mesh || mesh->vertexCount <= 0) return;
  o3::FVFLayout l;
  if (mesh->primitiveType == o3::kTriangleList && mesh->indexCount == 0 && mesh->indices.empty() &&
      static_cast<int64_t>(mesh->drawPrimitiveCount) * 3 == mesh->vertexCount && o3::GetFVFLayout(mesh, &l) &&
      o3::LayoutHasNormal(l) && mesh->vertices.size() == static_cast<size_t>(mesh->vertexCount) * mesh->vertexSize) {
    // Every corner a vertex of its own: each vertex takes its face's normal, as the general path gives it.
    for (int32_t f = 0; f < mesh->drawPrimitiveCount; ++f) {
      float* v[3];
      for (int k = 0; k < 3; ++k) {
        v[k] = reinterpret_cast<float*>(mesh->vertices.data() + static_cast<size_t>(f * 3 + k) * mesh->vertexSize);
      }
      const o3::Vec3 a{v[0][l[o3::kLayoutX]], v[0][l[o3::kLayoutY]], v[0][l[o3::kLayoutZ]]};
      const o3::Vec3 b{v[1][l[o3::kLayoutX]], v[1][l[o3::kLayoutY]], v[1][l[o3::kLayoutZ]]};
      const o3::Vec3 c{v[2][l[o3::kLayoutX]], v[2][l[o3::kLayoutY]], v[2][l[o3::kLayoutZ]]};
      const o3::Vec3 n = pm::Vec3Normalize(pm::Vec3Cross(pm::Vec3Subtract(b, a), pm::Vec3Subtract(c, a)));
      for (float* p : v) {
        p[l[o3::kLayoutNX]] = n.x;
        p[l[o3::kLayoutNY]] = n.y;
        p[l[o3::kLayoutNZ]] = n.z;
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
