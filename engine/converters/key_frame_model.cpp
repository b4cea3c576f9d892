// The key-frame models (MD2, and the alias models of the MDL route): one
// limb whose mesh holds the first frame, every triangle corner a vertex of
// its own, and whose key frames are the file's frames, packed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/converters/model_bytes.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/vertex_format.h"

namespace engine::converters::detail {

namespace o3 = engine::object3d;

namespace {

constexpr int32_t kFormat = 0x112;  // position, normal, one texture set: 32 bytes
constexpr int32_t kVertexSize = 32;
// The vertices of all key frames together, as a file written from the model
// holds them (a bound on what one file may ask for).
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

// The mesh's vertices: frame 0's positions, each corner with its point's
// normal and its texture coordinates, written once into their array.
void WriteVertices(const KeyFrameModel& m, const o3::KeyFramePoints& keys, o3::MeshRecord* mesh) {
  o3::FVFLayout l;
  Check(o3::GetFVFLayout(mesh, &l));
  constexpr size_t kFloats = kVertexSize / 4;
  const size_t x = l[o3::kLayoutX], y = l[o3::kLayoutY], z = l[o3::kLayoutZ];
  const size_t nx = l[o3::kLayoutNX], ny = l[o3::kLayoutNY], nz = l[o3::kLayoutNZ];
  const size_t u = l[o3::kLayoutU], v = l[o3::kLayoutV];
  std::vector<float> frame(static_cast<size_t>(m.vertices) * 3);
  for (size_t p = 0; p < static_cast<size_t>(m.vertices); ++p) keys.Position(0, p, &frame[p * 3]);
  const float* positions = frame.data();
  const float* coordinates = m.coordinates.data();
  std::vector<float> normals;
  o3::PointNormals(keys.vertexPoint.data(), m.triangles.size(), positions, static_cast<size_t>(m.vertices), normals);
  std::vector<uint8_t> bytes(m.triangles.size() * 3 * kVertexSize);
  auto* corner = reinterpret_cast<float*>(bytes.data());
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
  mesh->vertices = std::move(bytes);
}

#if defined(__x86_64__)
// Packed vertices (x, y, z and a normal index, a byte each) widened to x, z, y
// as 16-bit components, four at a time where the processor has SSSE3: the 16
// bytes of four vertices become their 24 in two byte shuffles; gives how many
// vertices were done.
__attribute__((target("ssse3"))) size_t WidenPackedFours(const uint8_t* from, size_t count, int16_t* to) {
  constexpr char kZero = static_cast<char>(0x80);  // a byte the shuffle clears
  const __m128i first = _mm_setr_epi8(0, kZero, 2, kZero, 1, kZero, 4, kZero, 6, kZero, 5, kZero, 8, kZero, 10, kZero);
  const __m128i rest = _mm_setr_epi8(9, kZero, 12, kZero, 14, kZero, 13, kZero, kZero, kZero, kZero, kZero, kZero, kZero,
                                     kZero, kZero);
  size_t v = 0;
  for (; v + 4 <= count; v += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + v * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + v * 3), _mm_shuffle_epi8(four, first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + v * 3 + 8), _mm_shuffle_epi8(four, rest));
  }
  return v;
}
#endif

}  // namespace

void KeyFrameModel::AddFrame(const ByteView& file, uint64_t at, const float scale[3], const float translate[3]) {
  file.Need(at, static_cast<uint64_t>(vertices), 4);
  static constexpr int kFileAxis[3] = {0, 2, 1};
  for (int a = 0; a < 3; ++a) transforms.push_back(scale[kFileAxis[a]]);
  for (int a = 0; a < 3; ++a) transforms.push_back(translate[kFileAxis[a]]);
  const size_t first = components.size();
  components.resize(first + static_cast<size_t>(vertices) * 3);
  const uint8_t* from = file.data() + at;
  int16_t* out = &components[first];
  int32_t v = 0;
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) v = static_cast<int32_t>(WidenPackedFours(from, static_cast<size_t>(vertices), out));
  from += static_cast<size_t>(v) * 4;
  out += static_cast<size_t>(v) * 3;
#endif
  for (; v < vertices; ++v, from += 4, out += 3) {
    out[0] = from[0];
    out[1] = from[2];
    out[2] = from[1];
  }
  ++frames;
}

void CheckKeyFrameSize(int64_t triangles, int64_t frames) {
  Check(triangles > 0 && frames > 0);
  // Every corner is a vertex of its own; the normals are generated through 16-bit indices.
  Check(static_cast<uint64_t>(triangles) * 3 <= o3::kMaxMeshIndices);
  Check(static_cast<uint64_t>(triangles) * 3 * kVertexSize * (static_cast<uint64_t>(frames) + 1) <= kMaxKeyBytes);
}

std::unique_ptr<o3::ObjectRecord> BuildKeyFrameObject(KeyFrameModel& m) {
  CheckKeyFrameSize(static_cast<int64_t>(m.triangles.size()), m.frames);
  Check(m.vertices > 0 && m.components.size() == static_cast<size_t>(m.frames) * static_cast<size_t>(m.vertices) * 3 &&
        m.transforms.size() == static_cast<size_t>(m.frames) * 6);
  auto object = std::make_unique<o3::ObjectRecord>();
  object->rootFrame = new o3::FrameRecord;
  o3::MeshRecord* mesh = NewMesh(m);
  object->rootFrame->mesh = mesh;
  // The key frames hold no meshes: their vertices stay packed, the model's own;
  // every corner names its point, the vertex the triangle gives it.
  auto keys = std::make_shared<o3::KeyFramePoints>();
  keys->points = m.vertices;
  keys->normals = o3::KeyFramePoints::Normals::kUnitPointSums;
  keys->vertexPoint.resize(m.triangles.size() * 3);
  for (size_t t = 0; t < m.triangles.size(); ++t)
    for (int k = 0; k < 3; ++k) keys->vertexPoint[t * 3 + k] = m.triangles[t].vertex[k];
  keys->components = std::move(m.components);
  keys->transforms = std::move(m.transforms);
  WriteVertices(m, *keys, mesh);
  // The mesh's vertices hold what the triangles and coordinates gave: they are
  // not kept beside the object while its key frames are made.
  std::vector<KeyFrameModel::Triangle>().swap(m.triangles);
  std::vector<float>().swap(m.coordinates);
  mesh->stages.resize(1);
  mesh->stageCount = 1;
  SetName(mesh->stages[0].textureFileName, m.texture);
  mesh->keyFrames = new o3::FrameRecord[static_cast<size_t>(m.frames)];
  mesh->keyCount = m.frames;
  mesh->keyPoints = std::move(keys);
  return object;
}

}  // namespace engine::converters::detail
