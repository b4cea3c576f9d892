// The key-frame models (MD2, and the alias models of the MDL route): one
// limb whose mesh holds the first frame and whose key frames hold one mesh
// per file frame, every triangle corner a vertex of its own.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/converters/model_bytes.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/vertex_format.h"

namespace engine::converters::detail {

namespace o3 = engine::object3d;

namespace {

constexpr int32_t kFormat = 0x112;  // position, normal, one texture set: 32 bytes
constexpr int32_t kVertexSize = 32;
// The vertices of all key frames together (a bound on what one file may ask for).
constexpr uint64_t kMaxKeyBytes = 64ull << 20;

// A mesh of the model's shape (its vertices not yet written): every triangle
// corner a vertex of its own.
o3::MeshRecord* NewMesh(const KeyFrameModel& m) {
  auto mesh = std::make_unique<o3::MeshRecord>();
  const auto count = static_cast<int32_t>(m.triangles.size() * 3);
  Check(o3::SetupMeshData(mesh.get(), kFormat, 0, 0));
  Check(mesh->vertexSize == kVertexSize);
  mesh->vertexCount = count;
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawVertexCount = count;
  mesh->drawPrimitiveCount = static_cast<int32_t>(m.triangles.size());
  o3::FVFLayout l;
  Check(o3::GetFVFLayout(mesh.get(), &l));
  Check(l[o3::kLayoutStride] == kVertexSize / 4);
  return mesh.release();
}

// The normal of every vertex of a frame as the model's tool meant it: the
// file keeps for each vertex the index of the direction (of a fixed table)
// nearest to the sum of the unit normals of the triangles around it; this is
// that sum, normalised, without the table's rounding. A vertex of no area
// around it keeps a zero normal.
void VertexNormals(const KeyFrameModel& m, const float* positions, std::vector<float>& normals) {
  normals.assign(static_cast<size_t>(m.vertices) * 3, 0.0f);
  for (const KeyFrameModel::Triangle& tri : m.triangles) {
    float n[3];
    FaceNormal(positions + static_cast<size_t>(tri.vertex[0]) * 3,
                       positions + static_cast<size_t>(tri.vertex[1]) * 3,
                       positions + static_cast<size_t>(tri.vertex[2]) * 3, n);
    for (int k = 0; k < 3; ++k) {
      float* sum = &normals[static_cast<size_t>(tri.vertex[k]) * 3];
      sum[0] += n[0];
      sum[1] += n[1];
      sum[2] += n[2];
    }
  }
  for (size_t v = 0; v < normals.size(); v += 3) {
    const float x = normals[v], y = normals[v + 1], z = normals[v + 2];
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) continue;
    normals[v] /= length;
    normals[v + 1] /= length;
    normals[v + 2] /= length;
  }
}

// The vertices of frame f, each corner with its vertex's normal, appended to
// `out` (whose room is reserved, so no byte is written twice). A frame is
// laid out in `scratch`, which stays in the cache, and appended at once.
void AppendVertices(const KeyFrameModel& m, const o3::FVFLayout& l, size_t f, std::vector<float>& scratch,
                    std::vector<float>& normals, std::vector<uint8_t>& out) {
  constexpr size_t kFloats = kVertexSize / 4;
  const size_t x = l[o3::kLayoutX], y = l[o3::kLayoutY], z = l[o3::kLayoutZ];
  const size_t nx = l[o3::kLayoutNX], ny = l[o3::kLayoutNY], nz = l[o3::kLayoutNZ];
  const size_t u = l[o3::kLayoutU], v = l[o3::kLayoutV];
  const float* positions = m.frames[f].data();
  const float* coordinates = m.coordinates.data();
  VertexNormals(m, positions, normals);
  scratch.assign(m.triangles.size() * 3 * kFloats, 0.0f);
  float* corner = scratch.data();
  for (const KeyFrameModel::Triangle& tri : m.triangles) {
    for (int k = 0; k < 3; ++k) {
      float* c = corner + k * kFloats;
      const float* p = positions + static_cast<size_t>(tri.vertex[k]) * 3;
      const float* n = &normals[static_cast<size_t>(tri.vertex[k]) * 3];
      c[x] = p[0];
      c[y] = p[1];
      c[z] = p[2];
      c[nx] = n[0];
      c[ny] = n[1];
      c[nz] = n[2];
      c[u] = coordinates[static_cast<size_t>(tri.coordinate[k]) * 2];
      c[v] = coordinates[static_cast<size_t>(tri.coordinate[k]) * 2 + 1];
    }
    corner += 3 * kFloats;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(scratch.data());
  out.insert(out.end(), bytes, bytes + scratch.size() * sizeof(float));
}

}  // namespace

void CheckKeyFrameSize(int64_t triangles, int64_t frames) {
  Check(triangles > 0 && frames > 0);
  // Every corner is a vertex of its own; the normals are generated through 16-bit indices.
  Check(static_cast<uint64_t>(triangles) * 3 <= o3::kMaxMeshIndices);
  Check(static_cast<uint64_t>(triangles) * 3 * kVertexSize * (static_cast<uint64_t>(frames) + 1) <= kMaxKeyBytes);
}

void EncodeKeyFrameModel(const KeyFrameModel& m, std::vector<uint8_t>& block) {
  CheckKeyFrameSize(static_cast<int64_t>(m.triangles.size()), static_cast<int64_t>(m.frames.size()));
  o3::ObjectRecord object;
  object.rootFrame = new o3::FrameRecord;
  o3::MeshRecord* mesh = NewMesh(m);
  object.rootFrame->mesh = mesh;
  o3::FVFLayout l;
  Check(o3::GetFVFLayout(mesh, &l));
  mesh->vertices.reserve(static_cast<size_t>(mesh->vertexCount) * kVertexSize);
  std::vector<float> scratch, normals;
  AppendVertices(m, l, 0, scratch, normals, mesh->vertices.Edit());
  mesh->stages.resize(1);
  mesh->stageCount = 1;
  SetName(mesh->stages[0].textureFileName, m.texture);
  // The key frames' meshes hold no vertices of their own: each frame's are
  // written straight into the block as the encoder reaches that key frame.
  mesh->keyFrames = new o3::FrameRecord[m.frames.size()];
  mesh->keyCount = static_cast<int32_t>(m.frames.size());
  for (size_t f = 0; f < m.frames.size(); ++f) mesh->keyFrames[f].mesh = NewMesh(m);
  size_t next = 0;
  const o3::VertexWriter write = [&](const o3::MeshRecord& key, std::vector<uint8_t>& out) {
    if (next >= m.frames.size() || &key != mesh->keyFrames[next].mesh) return false;
    AppendVertices(m, l, next++, scratch, normals, out);
    return true;
  };
  Check(EncodeInto(object, block, write) && next == m.frames.size());
}

}  // namespace engine::converters::detail
