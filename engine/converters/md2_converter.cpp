// The MD2 converter: one vertex-animated mesh on one limb. The limb's mesh
// holds the first frame; its key frames hold one mesh per file frame, and the
// animation blends each key frame's positions into the next one's.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/converters/model_bytes.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"

namespace engine::converters {

namespace o3 = engine::object3d;
using detail::ByteView;
using detail::Check;
using detail::Refused;

namespace {

constexpr uint32_t kIdentifier = 0x32504449;  // "IDP2"
constexpr int32_t kVersion = 8;
constexpr int32_t kFormat = 0x112;  // position, normal, one texture set: 32 bytes
constexpr int32_t kVertexSize = 32;
// The vertices of all key frames together (a bound on what one file may ask for).
constexpr uint64_t kMaxKeyBytes = 64ull << 20;

struct Header {
  int32_t skinWidth, skinHeight, skins, vertices, coordinates, triangles, frames;
  uint32_t skinOffset, coordinateOffset, triangleOffset, frameOffset;
};

struct Triangle {
  uint16_t vertex[3];
  uint16_t coordinate[3];
};

struct Md2State {
  std::vector<uint8_t> block;
};

Md2State& S() {
  static Md2State state;
  return state;
}

Header ReadHeader(const ByteView& file) {
  Check(file.Has(0, 68));
  Check(file.U32(0) == kIdentifier && file.I32(4) == kVersion);
  Header h{};
  h.skinWidth = file.I32(8);
  h.skinHeight = file.I32(12);
  h.skins = file.I32(20);
  h.vertices = file.I32(24);
  h.coordinates = file.I32(28);
  h.triangles = file.I32(32);
  h.frames = file.I32(40);
  h.skinOffset = file.Count(44);
  h.coordinateOffset = file.Count(48);
  h.triangleOffset = file.Count(52);
  h.frameOffset = file.Count(56);
  // A skin side of 0 would divide by zero; a model without frames or triangles has nothing to show.
  Check(h.skinWidth > 0 && h.skinHeight > 0);
  Check(h.frames > 0 && h.triangles > 0 && h.vertices > 0 && h.coordinates > 0 && h.skins >= 0);
  Check(file.Has(h.skinOffset, static_cast<uint64_t>(h.skins), 64));
  Check(file.Has(h.coordinateOffset, static_cast<uint64_t>(h.coordinates), 4));
  Check(file.Has(h.triangleOffset, static_cast<uint64_t>(h.triangles), 12));
  Check(file.Has(h.frameOffset, static_cast<uint64_t>(h.frames), 40 + 4 * static_cast<uint64_t>(h.vertices)));
  // Every corner is a vertex of its own; the normals are generated through 16-bit indices.
  Check(static_cast<uint64_t>(h.triangles) * 3 <= o3::kMaxMeshIndices);
  Check(static_cast<uint64_t>(h.triangles) * 3 * kVertexSize * (static_cast<uint64_t>(h.frames) + 1) <= kMaxKeyBytes);
  return h;
}

// One skin name: the part after its last '/', its last three characters
// "bmp"; a name that still leads outside the game's folders keeps its file name.
std::string SkinName(const ByteView& file, uint64_t at) {
  std::string name = detail::AfterLastSeparator(file.Text(at, 64), false);
  Check(name.size() >= 3);
  name.replace(name.size() - 3, 3, "bmp");
  return o3::ModelTextureName(name);
}

struct Md2Model {
  Header header;
  std::vector<std::vector<float>> frames;  // x, y, z per vertex
  std::vector<Triangle> triangles;
  std::vector<float> coordinates;  // u, v per coordinate
  std::vector<std::string> skins;
};

Md2Model ReadModel(const ByteView& file) {
  Md2Model m;
  m.header = ReadHeader(file);
  const Header& h = m.header;
  const auto nv = static_cast<uint32_t>(h.vertices);
  m.frames.resize(static_cast<size_t>(h.frames));
  for (int32_t f = 0; f < h.frames; ++f) {
    const uint64_t at = h.frameOffset + static_cast<uint64_t>(f) * (40 + 4 * static_cast<uint64_t>(nv));
    float scale[3], translate[3];
    for (int k = 0; k < 3; ++k) {
      scale[k] = file.Finite(at + 4u * k);
      translate[k] = file.Finite(at + 12 + 4u * k);
    }
    std::vector<float>& out = m.frames[static_cast<size_t>(f)];
    out.resize(static_cast<size_t>(nv) * 3);
    for (uint32_t i = 0; i < nv; ++i) {
      const uint64_t v = at + 40 + 4ull * i;
      // The file's z axis becomes the engine's y axis.
      out[i * 3 + 0] = translate[0] + scale[0] * file.U8(v);
      out[i * 3 + 1] = translate[2] + scale[2] * file.U8(v + 2);
      out[i * 3 + 2] = translate[1] + scale[1] * file.U8(v + 1);
    }
  }
  m.triangles.resize(static_cast<size_t>(h.triangles));
  for (int32_t t = 0; t < h.triangles; ++t) {
    const uint64_t at = h.triangleOffset + 12ull * static_cast<uint64_t>(t);
    Triangle& tri = m.triangles[static_cast<size_t>(t)];
    for (int k = 0; k < 3; ++k) {
      tri.vertex[k] = file.U16(at + 2u * k);
      tri.coordinate[k] = file.U16(at + 6 + 2u * k);
      Check(tri.vertex[k] < h.vertices && tri.coordinate[k] < h.coordinates);
    }
  }
  m.coordinates.resize(static_cast<size_t>(h.coordinates) * 2);
  for (int32_t c = 0; c < h.coordinates; ++c) {
    const uint64_t at = h.coordinateOffset + 4ull * static_cast<uint64_t>(c);
    m.coordinates[static_cast<size_t>(c) * 2] =
        static_cast<float>(file.I16(at)) / static_cast<float>(h.skinWidth);
    m.coordinates[static_cast<size_t>(c) * 2 + 1] =
        static_cast<float>(file.I16(at + 2)) / static_cast<float>(h.skinHeight);
  }
  for (int32_t s = 0; s < h.skins; ++s) m.skins.push_back(SkinName(file, h.skinOffset + 64ull * static_cast<uint64_t>(s)));
  return m;
}

// A mesh of the model's shape (its vertices not yet written): every triangle
// corner a vertex of its own.
o3::MeshRecord* NewMesh(const Md2Model& m) {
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
void VertexNormals(const Md2Model& m, const float* positions, std::vector<float>& normals) {
  normals.assign(static_cast<size_t>(m.header.vertices) * 3, 0.0f);
  for (const Triangle& tri : m.triangles) {
    float n[3];
    detail::FaceNormal(positions + static_cast<size_t>(tri.vertex[0]) * 3,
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
void AppendVertices(const Md2Model& m, const o3::FVFLayout& l, size_t f, std::vector<float>& scratch,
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
  for (const Triangle& tri : m.triangles) {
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

bool ConvertMD2Memory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size,
                      const std::string& folder) {
  Md2State& s = S();
  s.block.clear();
  if (!block || !size) return false;
  *block = nullptr;
  *size = 0;
  return detail::HandOutBlock(s.block, block, size, [&] {
    const Md2Model m = ReadModel(ByteView(data, length));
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
    if (!m.skins.empty()) detail::SetName(mesh->stages[0].textureFileName, detail::PictureBeside(folder, m.skins[0]));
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
    Check(detail::EncodeInto(object, s.block, write) && next == m.frames.size());
  });
}

bool ConvertMD2File(const char* path, const uint8_t** block, int32_t* size) {
  std::vector<uint8_t> bytes;
  if (!path || !platform::fs::ReadWholeFile(path, bytes)) {
    S().block.clear();
    return false;
  }
  return ConvertMD2Memory(bytes.data(), bytes.size(), block, size, o3::ObjectTextureFolder(path));
}

void ReleaseMD2Conversion(const uint8_t*) {
  S().block.clear();
  S().block.shrink_to_fit();
}

}  // namespace engine::converters
