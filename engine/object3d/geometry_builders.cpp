/*
 * Fills meshes with planes, boxes, pyramids and spheres, and reworks meshes that already hold
 * geometry: joining two, cutting ranges out, smoothing normals, copying through a matrix, and
 * blending between key frames. Boxes, pyramids and single box faces are written from one table of
 * corners, so a change to its order or uv shows in all three. The whole-shape builders raise a
 * run-time error when the mesh cannot take the shape, while the other edits just return false or
 * do nothing. Code that writes into a mesh's arrays sets verticesChanged, meshRebuilt or both to
 * mark the change. A kept copy of the vertices can be put back later, so it has to be taken before
 * the vertices are altered.
 */
#include "engine/object3d/geometry_builders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/error.h"
#include "engine/object3d/key_frames.h"
#include "engine/object3d/library.h"
#include "engine/object3d/vertex_format.h"
#include "platform/math/math.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

// One corner of a box face: which bound (0 low, 1 high) per axis, and uv.
struct Corner {
  uint8_t x, y, z;
  float u, v;
};
struct Face {
  Vec3 normal;
  Corner corners[4];
};
// Faces in the order -z, +z, +y, -y, +x, -x.
constexpr Face kBoxFaces[6] = {
    {{0, 0, -1}, {{0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, 0, 0, 1, 1}, {0, 0, 0, 0, 1}}},
    {{0, 0, 1}, {{0, 1, 1, 1, 0}, {0, 0, 1, 1, 1}, {1, 0, 1, 0, 1}, {1, 1, 1, 0, 0}}},
    {{0, 1, 0}, {{0, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}}},
    {{0, -1, 0}, {{0, 0, 1, 0, 1}, {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 1, 1, 1}}},
    {{1, 0, 0}, {{1, 1, 0, 0, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, 1, 1}, {1, 0, 0, 0, 1}}},
    {{-1, 0, 0}, {{0, 1, 0, 1, 0}, {0, 0, 0, 1, 1}, {0, 0, 1, 0, 1}, {0, 1, 1, 0, 0}}},
};
// The side flag (-x, +x, -y, +y, -z, +z) of each face above.
constexpr int32_t kFaceSide[6] = {4, 5, 3, 2, 1, 0};
// Two triangles sharing the diagonal from corner 0 to corner 2. Each face adds the number of its
// first vertex: the third face of a box starts at vertex 8 and gives 8, 9, 10, 10, 11, 8.
constexpr uint16_t kFaceIndices[6] = {0, 1, 2, 2, 3, 0};

// Returns false so that a builder can raise the error and leave in a single return statement.
bool Fail(int32_t code) {
  core::RaiseRunTimeError(code);
  return false;
}

// Checks the arrays as well as the counts, since either may be the smaller. The vertex array is
// measured in bytes, hence the product with vertexSize, and the index array in entries.
bool Holds(const MeshRecord* mesh, int32_t vertices, int32_t indices) {
  return mesh->vertexSize > 0 &&
         mesh->vertices.size() >= static_cast<size_t>(vertices) * static_cast<size_t>(mesh->vertexSize) &&
         mesh->indices.size() >= static_cast<size_t>(indices) && mesh->vertexCount >= vertices &&
         mesh->indexCount >= indices;
}

// Sets what is drawn, not what is stored: vertexCount and indexCount stay as they are, so a larger
// mesh reused for a small shape draws only the shape's part.
void Finish(MeshRecord* mesh, int32_t primitiveType, int32_t drawVertices, int32_t primitives) {
  mesh->primitiveType = primitiveType;
  mesh->drawVertexCount = drawVertices;
  mesh->drawPrimitiveCount = primitives;
  mesh->verticesChanged = 1;
  mesh->meshRebuilt = 1;
}

Vec3 Read3(const float* p) { return Vec3{p[0], p[1], p[2]}; }
void Write3(float* p, const Vec3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// With setUp the mesh is given room for exactly this shape; without it the mesh must already have
// this format and at least 24 vertices and 36 indices, and is overwritten in place. The 24
// vertices are 6 faces of 4, not 8 shared corners, because each face needs its own normal and uv.
// A null apex gives a plain box.
bool BoxMesh(bool setUp, MeshRecord* mesh, const float lo[3], const float hi[3], int32_t format, uint32_t colour,
             const Vec3* apex) {
  if (!mesh) return false;
  if (setUp) {
    if (!SetupMeshData(mesh, format, 24, 36)) return Fail(kErrorMeshSetUp);
  } else if (mesh->vertexFormat != format || !Holds(mesh, 24, 36)) {
    return Fail(kErrorMeshSetUp);
  }
  for (int32_t f = 0; f < 6; ++f) {
    const Face& face = kBoxFaces[f];
    for (int32_t c = 0; c < 4; ++c) {
      const Corner& k = face.corners[c];
      Vec3 p{k.x ? hi[0] : lo[0], k.y ? hi[1] : lo[1], k.z ? hi[2] : lo[2]};
      // Every high-y corner moves to the one apex, which turns the box into a pyramid. The +y face
      // shrinks to a point and each side keeps one triangle with area, so 6 of the 12 triangles (4
      // sides, 2 in the base) cover anything. The counts stay those of a box.
      if (apex && k.y) p = *apex;
      SetVertexData(format, mesh->vertices.data(), f * 4 + c, p.x, p.y, p.z, face.normal.x, face.normal.y,
                    face.normal.z, colour, k.u, k.v);
    }
    for (int32_t i = 0; i < 6; ++i) mesh->indices[static_cast<size_t>(f * 6 + i)] = static_cast<uint16_t>(f * 4 + kFaceIndices[i]);
  }
  Finish(mesh, kTriangleList, 24, 12);
  return true;
}

}  // namespace

// ---- Shapes ----

bool MakePlaneMesh(bool, MeshRecord* mesh, float w, float h) {
  if (!mesh) return false;
  // The unnamed flag is ignored: the mesh is set up anew on each call. No indices are used, so the
  // two triangles take six vertices of their own. w and h are half sizes: w = 50 spans x from -50
  // to 50.
  if (!SetupMeshData(mesh, kFvfPrimitive, 6, 0)) return Fail(kErrorMeshSetUp);
  const float v[6][4] = {{-w, h, 1, 0}, {w, h, 0, 0}, {-w, -h, 1, 1}, {w, h, 0, 0}, {w, -h, 0, 1}, {-w, -h, 1, 1}};
  for (int32_t i = 0; i < 6; ++i) {
    SetVertexData(kFvfPrimitive, mesh->vertices.data(), i, v[i][0], v[i][1], 0, 0, 0, 1, 0xFFFFFFFFu, v[i][2], v[i][3]);
  }
  Finish(mesh, kTriangleList, 6, 2);
  return true;
}

// Differs from MakePlaneMesh in the normal (-z), in u, which here rises from 0 at -w to 1 at +w,
// and in the diagonal that splits the rectangle. The corners turn in the same direction in both.
bool MakePlaneMeshBack(bool, MeshRecord* mesh, float w, float h) {
  if (!mesh) return false;
  if (!SetupMeshData(mesh, kFvfPrimitive, 6, 0)) return Fail(kErrorMeshSetUp);
  const float v[6][4] = {{-w, h, 0, 0}, {w, h, 1, 0}, {w, -h, 1, 1}, {w, -h, 1, 1}, {-w, -h, 0, 1}, {-w, h, 0, 0}};
  for (int32_t i = 0; i < 6; ++i) {
    SetVertexData(kFvfPrimitive, mesh->vertices.data(), i, v[i][0], v[i][1], 0, 0, 0, -1, 0xFFFFFFFFu, v[i][2],
                  v[i][3]);
  }
  Finish(mesh, kTriangleList, 6, 2);
  return true;
}

bool MakeBoxMesh(bool setUp, MeshRecord* mesh, float x1, float y1, float z1, float x2, float y2, float z2,
                 int32_t format, uint32_t colour) {
  const float lo[3] = {x1, y1, z1}, hi[3] = {x2, y2, z2};
  return BoxMesh(setUp, mesh, lo, hi, format, colour, nullptr);
}

// s is half the base's width and half the height: s = 10 gives a base from -10 to 10 at y = -10
// and an apex at (0, 10, 0).
bool MakePyramidMesh(bool setUp, MeshRecord* mesh, float s, int32_t format, uint32_t colour) {
  const float lo[3] = {-s, -s, -s}, hi[3] = {s, s, s};
  const Vec3 apex{0, s, 0};
  return BoxMesh(setUp, mesh, lo, hi, format, colour, &apex);
}

// Builds rings + 1 rows of segments + 1 vertices, drawn as one indexed strip. The last column lies
// on the first again so that u can run the whole way from 1 to 0 without wrapping.
bool MakeSphereMesh(bool setUp, MeshRecord* mesh, float cx, float cy, float cz, float radius, int32_t rings,
                    int32_t segments, int32_t format, uint32_t colour) {
  if (!mesh) return false;
  // Bounding both numbers first keeps rings + 1 and segments + 1 from overflowing before the
  // 64-bit products below are formed.
  if (rings < 1 || segments < 1 || rings > 65535 || segments > 65535) return Fail(kErrorMeshTooLarge);
  const int64_t vertices = static_cast<int64_t>(rings + 1) * (segments + 1);
  const int64_t indices = 2LL * rings * (segments + 1);
  // With at most 65535 vertices the highest index is 65534, which fits the 16-bit indices. For
  // example, 10 rings and 10 segments need 11 x 11 = 121 vertices and 2 x 10 x 11 = 220 indices.
  if (vertices > 65535 || indices > kMaxMeshIndices) return Fail(kErrorMeshTooLarge);
  const int32_t vc = static_cast<int32_t>(vertices), ic = static_cast<int32_t>(indices);
  if (setUp) {
    if (!SetupMeshData(mesh, format, vc, ic)) return Fail(kErrorMeshTooLarge);
  } else if (mesh->vertexFormat != format || !Holds(mesh, vc, ic)) {
    return Fail(kErrorMeshTooLarge);
  }
  constexpr float kPi = 3.14159265f;
  int32_t n = 0;
  for (int32_t j = 0; j <= rings; ++j) {
    // phi runs from 0 at the +y pole to pi at the -y pole. A pole is a full row of vertices at one
    // point, each with its own u.
    const float phi = static_cast<float>(j) * kPi / static_cast<float>(rings);
    for (int32_t k = 0; k <= segments; ++k, ++n) {
      const float theta = 2.0f * static_cast<float>(k) * kPi / static_cast<float>(segments);
      const Vec3 d{pm::Sin(theta) * pm::Sin(phi), pm::Cos(phi), pm::Cos(theta) * pm::Sin(phi)};
      const Vec3 normal = pm::Vec3Normalize(d);
      SetVertexData(format, mesh->vertices.data(), n, cx + radius * d.x, cy + radius * d.y, cz + radius * d.z,
                    normal.x, normal.y, normal.z, colour, 1.0f - static_cast<float>(k) / static_cast<float>(segments),
                    static_cast<float>(j) / static_cast<float>(rings));
    }
  }
  int32_t at = 0;
  // Each vertex is paired with the one below it in the next row, and the rows follow without a
  // break. With 10 segments, 10, 21 is followed by 11, 22; vertices 21 and 11 are the two ends of
  // the same row and share a place, so the triangles joining the rows have practically no area.
  // Each row adds an even number of indices, which keeps the winding the same from row to row.
  for (int32_t v = 0; v < rings * (segments + 1); ++v) {
    mesh->indices[static_cast<size_t>(at++)] = static_cast<uint16_t>(v);
    mesh->indices[static_cast<size_t>(at++)] = static_cast<uint16_t>(v + segments + 1);
  }
  // A strip's first three indices make one triangle and each further index adds another, hence ic
  // - 2.
  Finish(mesh, kTriangleStrip, vc, ic - 2);
  return true;
}

// Writes the chosen faces at the two positions and moves these past what was written, so that
// successive calls can fill one mesh with many boxes. The mesh must already be set up with enough
// room, and its primitive type and draw counts are not set here.
bool WriteBoxFaces(MeshRecord* mesh, int32_t* vertexPosition, int32_t* indexPosition, float x1, float y1, float z1,
                   float x2, float y2, float z2, uint32_t colour, const bool sides[6]) {
  if (!mesh || !vertexPosition || !indexPosition || !sides) return false;
  int32_t faces = 0;
  // The faces are counted before anything is written, so a call that does not fit returns false
  // with the mesh and both positions untouched. With only -x and +y chosen, 8 vertices and 12
  // indices must be free.
  for (int32_t f = 0; f < 6; ++f) faces += sides[kFaceSide[f]] ? 1 : 0;
  if (*vertexPosition < 0 || *indexPosition < 0 || *vertexPosition + faces * 4 > mesh->vertexCount ||
      *indexPosition + faces * 6 > mesh->indexCount || !Holds(mesh, mesh->vertexCount, mesh->indexCount)) {
    return false;
  }
  const float lo[3] = {x1, y1, z1}, hi[3] = {x2, y2, z2};
  for (int32_t f = 0; f < 6; ++f) {
    // Faces are written in the table's order, not in the order of the flags: with -x and +y
    // chosen, +y comes first.
    if (!sides[kFaceSide[f]]) continue;
    const Face& face = kBoxFaces[f];
    const int32_t base = *vertexPosition;
    for (int32_t c = 0; c < 4; ++c) {
      const Corner& k = face.corners[c];
      SetMeshVertexData(mesh, base + c, k.x ? hi[0] : lo[0], k.y ? hi[1] : lo[1], k.z ? hi[2] : lo[2], face.normal.x,
                        face.normal.y, face.normal.z, colour, k.u, k.v);
    }
    for (int32_t i = 0; i < 6; ++i) {
      mesh->indices[static_cast<size_t>(*indexPosition + i)] = static_cast<uint16_t>(base + kFaceIndices[i]);
    }
    *vertexPosition += 4;
    *indexPosition += 6;
  }
  mesh->meshRebuilt = 1;
  return true;
}

// ---- Rebuilds ----

bool AppendMesh(MeshRecord* a, const MeshRecord* b) {
  // Appending a mesh to itself is refused. Both parts are copied first, because a is set up again
  // before the joined data is written and b must stay as it is.
  if (!a || !b || a == b) return false;
  auto first = std::make_unique<MeshRecord>();
  auto second = std::make_unique<MeshRecord>();
  if (!CopyMeshGeometry(first.get(), a) || !CopyMeshGeometry(second.get(), b)) return false;
  ConvertStripToTriangleList(first.get());
  ConvertStripToTriangleList(second.get());
  // The second part takes a's format. The format is compared again after the conversion, as bytes
  // in another layout could not be joined. When a has no format code (0), only the vertex sizes
  // are compared.
  if (second->vertexFormat != a->vertexFormat && a->vertexFormat != 0) {
    ConvertMeshFVF(second.get(), a->vertexFormat);
    if (second->vertexFormat != a->vertexFormat) return false;
  }
  if (second->vertexSize != first->vertexSize) return false;
  // Both parts indexed, or neither: an unindexed part joining an indexed one is numbered in order.
  const bool indexed = first->indexCount > 0 || second->indexCount > 0;
  for (MeshRecord* part : {first.get(), second.get()}) {
    if (indexed && part->indexCount == 0 && part->vertexCount > 0) {
      if (part->vertexCount > kMaxMeshIndices) return false;
      part->indices.resize(static_cast<size_t>(part->vertexCount));
      for (int32_t i = 0; i < part->vertexCount; ++i) part->indices[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
      part->indexCount = part->vertexCount;
    }
    // Indices are checked while a is still unchanged; up to the set-up below, a false return
    // leaves it as it was.
    if (!MeshIndicesValid(part)) return false;
  }
  const int64_t vertexSum = static_cast<int64_t>(first->vertexCount) + second->vertexCount;
  const int64_t indexSum = static_cast<int64_t>(first->indexCount) + second->indexCount;
  // 65536 vertices is the limit for indexed meshes because the highest index is then 65535, the
  // largest 16-bit value. Without indices the vertex sum has no such limit.
  if (indexSum > kMaxMeshIndices || (indexSum > 0 && vertexSum > 65536)) return false;
  const bool ok = a->vertexFormat != 0
                      ? SetupMeshData(a, a->vertexFormat, static_cast<int32_t>(vertexSum), static_cast<int32_t>(indexSum))
                      : SetupMeshDeclaration(a, first->declaration, first->vertexSize, static_cast<int32_t>(vertexSum),
                                             static_cast<int32_t>(indexSum));
  if (!ok) return false;
  const size_t firstBytes = first->vertices.size();
  if (firstBytes > 0) std::memcpy(a->vertices.data(), first->vertices.data(), firstBytes);
  if (!second->vertices.empty()) {
    std::memcpy(a->vertices.data() + firstBytes, second->vertices.data(), second->vertices.size());
  }
  std::copy_n(first->indices.begin(), first->indexCount, a->indices.begin());
  // The second part's indices move up by the first part's vertex count. If a has 4 vertices and 6
  // indices and b is a lone triangle, b's 0, 1, 2 become 4, 5, 6, and the result has 7 vertices, 9
  // indices and 3 triangles.
  for (int32_t i = 0; i < second->indexCount; ++i) {
    a->indices[static_cast<size_t>(first->indexCount + i)] =
        static_cast<uint16_t>(second->indices[static_cast<size_t>(i)] + first->vertexCount);
  }
  Finish(a, kTriangleList, static_cast<int32_t>(vertexSum),
         static_cast<int32_t>((indexSum > 0 ? indexSum : vertexSum) / 3));
  return true;
}

// Removes vertices a up to but not including b, and indices c up to but not including d. Equal
// ends remove nothing. The index range must take in the triangles that use the removed vertices,
// since the indices left behind are only renumbered, not checked.
bool DeleteMeshRange(MeshRecord* mesh, int32_t a, int32_t b, int32_t c, int32_t d) {
  if (!mesh || b < a || d < c || a < 0 || c < 0 || b > mesh->vertexCount || d > mesh->indexCount) return false;
  const size_t stride = static_cast<size_t>(mesh->vertexSize);
  if (mesh->vertices.size() < static_cast<size_t>(mesh->vertexCount) * stride ||
      mesh->indices.size() < static_cast<size_t>(mesh->indexCount)) {
    return false;
  }
  std::vector<uint8_t>& vertices = mesh->vertices.Edit();
  vertices.erase(vertices.begin() + static_cast<std::ptrdiff_t>(a * stride),
                 vertices.begin() + static_cast<std::ptrdiff_t>(b * stride));
  mesh->indices.erase(mesh->indices.begin() + c, mesh->indices.begin() + d);
  const int32_t removed = b - a;
  for (uint16_t& index : mesh->indices) {
    // Vertices after the gap have moved down. With a = 4 and b = 8, index 9 becomes 5, while
    // indices below 4 keep their value.
    if (index >= b) index = static_cast<uint16_t>(index - removed);
  }
  mesh->vertexCount -= removed;
  mesh->indexCount -= d - c;
  mesh->drawVertexCount = mesh->vertexCount;
  // A mesh without indices draws its vertices in threes.
  mesh->drawPrimitiveCount = (mesh->indexCount > 0 ? mesh->indexCount : mesh->vertexCount) / 3;
  mesh->verticesChanged = 1;
  mesh->meshRebuilt = 1;
  return true;
}

void SmoothMeshNormals(MeshRecord* mesh, float tolerance) {
  FVFLayout l;
  if (!mesh || !GetFVFLayout(mesh, &l) || !LayoutHasPosition(l) || !LayoutHasNormal(l)) return;
  if (mesh->vertices.size() < static_cast<size_t>(mesh->vertexCount) * static_cast<size_t>(mesh->vertexSize)) return;
  const int32_t n = mesh->vertexCount;
  // Normals are read from this snapshot, so a result already written to the mesh does not feed
  // into the vertices after it.
  std::vector<Vec3> positions(static_cast<size_t>(n)), normals(static_cast<size_t>(n));
  for (int32_t v = 0; v < n; ++v) {
    positions[static_cast<size_t>(v)] = Read3(VertexFloat(mesh, l, v, kLayoutX));
    normals[static_cast<size_t>(v)] = Read3(VertexFloat(mesh, l, v, kLayoutNX));
  }
  constexpr size_t kMaxShared = 32;
  for (int32_t v = 0; v < n; ++v) {
    const Vec3& p = positions[static_cast<size_t>(v)];
    const Vec3& own = normals[static_cast<size_t>(v)];
    Vec3 sum = own;
    float count = 1;
    size_t listed = 0;
    // The limit counts every vertex at the same place, also those beyond the tolerance, so only
    // the first 32 in vertex order are considered.
    for (int32_t o = 0; o < n && listed < kMaxShared; ++o) {
      const Vec3& q = positions[static_cast<size_t>(o)];
      if (o == v || q.x != p.x || q.y != p.y || q.z != p.z) continue;
      ++listed;
      const Vec3& other = normals[static_cast<size_t>(o)];
      const float diff = (std::fabs(other.x - own.x) + std::fabs(other.y - own.y) + std::fabs(other.z - own.z)) / 3.0f;
      if (diff <= tolerance) {
        sum = pm::Vec3Add(sum, other);
        count += 1;
      }
    }
    if (listed > 0) Write3(VertexFloat(mesh, l, v, kLayoutNX), pm::Vec3Scale(sum, 1.0f / count));
  }
  mesh->verticesChanged = 1;
}

// Copies the geometry at the given counts and turns and scales it by the matrix; a null matrix
// stands for the identity. The bounds are worked out last, from the transformed positions.
bool CopyMeshTransformed(int32_t, MeshRecord* destination, const MeshRecord* source, const Mat4* matrix,
                         int32_t indexCount, int32_t vertexCount) {
  if (!CopyMeshGeometryResized(destination, source, indexCount, vertexCount)) return false;
  Mat4 m = matrix ? *matrix : IdentityMatrix();
  // The fourth row holds the translation; clearing it leaves the copy about its own origin.
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0;
  FVFLayout l;
  if (GetFVFLayout(destination, &l) && LayoutHasPosition(l)) {
    // The destination may have been given more or fewer vertices than the source; only those
    // present in both are transformed.
    const int32_t count = std::min(source->vertexCount, destination->vertexCount);
    for (int32_t v = 0; v < count; ++v) {
      float* p = VertexFloat(destination, l, v, kLayoutX);
      Write3(p, pm::Vec3TransformCoord(Read3(p), m));
      if (LayoutHasNormal(l)) {
        float* nrm = VertexFloat(destination, l, v, kLayoutNX);
        Write3(nrm, pm::Vec3Normalize(pm::Vec3TransformNormal(Read3(nrm), m)));
      }
    }
  }
  CalculateMeshBounds(destination);
  return true;
}

bool CopyMesh(int32_t unused, MeshRecord* destination, const MeshRecord* source, const Mat4* matrix) {
  // Checked here because the source's own counts are read for the call below.
  if (!source) return false;
  return CopyMeshTransformed(unused, destination, source, matrix, source->indexCount, source->vertexCount);
}

// ---- Kept copy and morph ----

void KeepMeshVertices(MeshRecord* mesh) {
  // An existing copy is left alone, so repeated calls keep the earliest vertices until the copy is
  // cleared.
  if (mesh && mesh->keptVertices.empty()) mesh->keptVertices = mesh->vertices;
}

// The kept copy stays after it is put back, so the vertices can be restored any number of times.
void RestoreMeshVertices(MeshRecord* mesh) {
  // A kept copy of another size belongs to another layout: it is not copied back.
  if (!mesh || mesh->keptVertices.empty() || mesh->keptVertices.size() != mesh->vertices.size()) return;
  mesh->vertices = mesh->keptVertices;
  mesh->verticesChanged = 1;
}

void RestoreObjectVertices(ObjectRecord* record) {
  if (!record) return;
  for (MeshRecord* mesh : record->meshes) RestoreMeshVertices(mesh);
}

void RenewObjectKeptVertices(ObjectRecord* record) {
  if (!record) return;
  for (MeshRecord* mesh : record->meshes) {
    if (!mesh) continue;
    // Cleared first, because KeepMeshVertices does nothing while a copy exists.
    mesh->keptVertices.clear();
    KeepMeshVertices(mesh);
  }
}

void ConvertMeshFVFDroppingKept(MeshRecord* mesh, int32_t format) {
  if (!mesh) return;
  // The kept bytes are in the old layout. RestoreMeshVertices compares only sizes, so an old copy
  // that happened to match in size would be put back under the wrong layout.
  mesh->keptVertices.clear();
  ConvertMeshFVF(mesh, format);
}

// Poses a key-framed mesh at the object's current frame by blending the positions of two
// neighbouring keys. Normals, uv and colours in the mesh are not touched.
void StepMeshMorph(ObjectRecord* record, FrameRecord* limb) {
  if (!record || !limb || !limb->mesh) return;
  MeshRecord* mesh = limb->mesh;
  if (mesh->keyCount < 2 || !mesh->keyFrames) return;
  // A stopped object is stepped only after a pose change, and the flag is used up here, so the
  // next call returns at once.
  if (!record->playing && !record->poseChanged) return;
  record->poseChanged = 0;
  // The whole part of the frame picks the key and the fraction is the weight of the next one:
  // frame 3.25 blends keys 3 and 4 with f = 0.25.
  int32_t i = static_cast<int32_t>(record->frame);
  float f = record->frame - static_cast<float>(i);
  // Key i + 1 is read too, so the last key cannot start a blend. With 5 keys, frame 4 falls back
  // to key 0 unblended.
  if (i < 0 || i + 1 >= mesh->keyCount) {
    i = 0;
    f = 0;
  }
  const FrameRecord& key = mesh->keyFrames[i];
  const FrameRecord& next = mesh->keyFrames[i + 1];
  mesh->currentKey = i;
  // The matrix is taken whole from the earlier key, not blended, and is set even if the checks
  // below leave the vertices alone.
  limb->fileMatrix = key.fileMatrix;
  FVFLayout l, lk, ln;
  // Packed key positions, when present, are used instead of the key meshes, which need not exist
  // then.
  if (const KeyFramePoints* packed = mesh->keyPoints.get()) {
    // The same blend of the same positions as full key meshes give.
    if (!packed->Fits(mesh->vertexCount, mesh->keyCount) || !GetFVFLayout(mesh, &l) || !LayoutHasPosition(l) ||
        mesh->vertexSize <= 0 ||
        mesh->vertices.size() < static_cast<size_t>(mesh->vertexCount) * static_cast<size_t>(mesh->vertexSize))
      return;
    BlendKeyFramePoints(*packed, i, f, static_cast<size_t>(mesh->vertexCount), VertexFloat(mesh, l, 0, kLayoutX),
                        static_cast<size_t>(l[kLayoutStride]));
    mesh->verticesChanged = 1;
    return;
  }
  if (!key.mesh || !next.mesh || !GetFVFLayout(mesh, &l) || !GetFVFLayout(key.mesh, &lk) ||
      !GetFVFLayout(next.mesh, &ln) || !LayoutHasPosition(l) || !LayoutHasPosition(lk) || !LayoutHasPosition(ln)) {
    return;
  }
  // A key whose mesh has another vertex count or size than the mesh is not stepped.
  for (const MeshRecord* m : {key.mesh, next.mesh}) {
    if (m->vertexCount != mesh->vertexCount || m->vertexSize != mesh->vertexSize ||
        m->vertices.size() != mesh->vertices.size()) {
      return;
    }
  }
  const size_t stride = static_cast<size_t>(mesh->vertexSize);
  if (stride == 0) return;
  const int32_t count = std::min(mesh->vertexCount, static_cast<int32_t>(mesh->vertices.size() / stride));
  // The keys are only read (they stay shared); the mesh's array is taken for
  // writing once, and each vertex's place is then plain arithmetic.
  const float* from = VertexFloat(static_cast<const MeshRecord*>(key.mesh), lk, 0, kLayoutX);
  const float* to = VertexFloat(static_cast<const MeshRecord*>(next.mesh), ln, 0, kLayoutX);
  float* out = VertexFloat(mesh, l, 0, kLayoutX);
  const size_t fromStride = static_cast<size_t>(lk[kLayoutStride]), toStride = static_cast<size_t>(ln[kLayoutStride]),
               outStride = static_cast<size_t>(l[kLayoutStride]);
  for (int32_t v = 0; v < count; ++v) {
    const float* a = from + static_cast<size_t>(v) * fromStride;
    const float* b = to + static_cast<size_t>(v) * toStride;
    float* o = out + static_cast<size_t>(v) * outStride;
    // Only x, y and z are written. An x of 10 in one key and 20 in the next gives 12.5 at f =
    // 0.25.
    for (int k = 0; k < 3; ++k) o[k] = a[k] + (b[k] - a[k]) * f;
  }
  mesh->verticesChanged = 1;
}

// The matrix is three rows of four with the translation at the end of each row (m[3], m[7],
// m[11]), unlike Mat4, where it is the fourth row. A first row of 1, 0, 0, 5 gives out[0] = x + 5.
void TransformPointByRows(float x, float y, float z, const float m[12], float out[3]) {
  for (int32_t r = 0; r < 3; ++r) out[r] = m[r * 4] * x + m[r * 4 + 1] * y + m[r * 4 + 2] * z + m[r * 4 + 3];
}

}  // namespace engine::object3d
