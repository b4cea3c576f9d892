/*
 * Combines two meshes, writing the result into the first one's own record. The merge and the two
 * clipping operations move the first mesh into world space in place, run it and a world-space copy
 * of the second through the compilers, weld the exported triangles, store them and move the mesh
 * back. That way back is why the inverse matrix is worked out before anything is changed. Box
 * removal needs no compiler: it brings the second mesh's box into the first mesh's local space and
 * drops triangles there. The entry points return 0 when they refuse or fail, and 1 otherwise, even
 * if there was nothing to cut.
 */
#include "engine/world/csg/csg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/object3d/library.h"
#include "engine/object3d/mesh_rebuild.h"
#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"

namespace engine::world::csg {

namespace o3 = engine::object3d;
namespace pm = platform::math;
using bsp::kVertexFormat;

namespace {
// In world units. It widens the overlap test before clipping and the second mesh's box before
// triangle removal, so faces that just touch the box still count.
constexpr float kOverlapTolerance = 0.1f;

// A null matrix means the mesh's positions are already in world space.
Mat4 OrIdentity(const Mat4* m) { return m ? *m : o3::IdentityMatrix(); }

// Also refuses a zero or non-finite determinant when the inversion itself reports success. Callers
// test this before touching a mesh, since the first mesh could not be brought back without the
// inverse.
bool Invert(const Mat4& m, Mat4* out) {
  float determinant = 0;
  if (!pm::MatrixInverse(m, &determinant, out)) return false;
  return std::isfinite(determinant) && determinant != 0;
}

struct Box {
  // The corners start inside out, so the first vertex replaces both; they mean nothing while `any`
  // is false.
  cVector3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
  bool any = false;
};

Box MeshBox(const MeshRecord* mesh) {
  Box box;
  o3::FVFLayout l;
  if (!o3::GetFVFLayout(mesh, &l) || !o3::LayoutHasPosition(l)) return box;
  // Limited to the vertices the byte buffer really holds, in case the record's count is larger; a
  // vertex size of 0 gives none.
  const int32_t count = std::min<int32_t>(
      mesh->vertexCount,
      mesh->vertexSize > 0 ? static_cast<int32_t>(mesh->vertices.size() / static_cast<size_t>(mesh->vertexSize)) : 0);
  for (int32_t i = 0; i < count; ++i) {
    const cVector3 v(*o3::VertexFloat(mesh, l, i, o3::kLayoutX), *o3::VertexFloat(mesh, l, i, o3::kLayoutY),
                     *o3::VertexFloat(mesh, l, i, o3::kLayoutZ));
    box.min = box.min.Minimize(v);
    box.max = box.max.Maximize(v);
    box.any = true;
  }
  return box;
}

// Both corners through the matrix, then sorted per axis.
Box TransformBox(const cVector3& a, const cVector3& b, const Mat4& m) {
  const pm::Vec3 ta = pm::Vec3TransformCoord({a.x, a.y, a.z}, m);
  const pm::Vec3 tb = pm::Vec3TransformCoord({b.x, b.y, b.z}, m);
  Box box;
  // A matrix can swap the corners: a scale of -1 takes x from 1 and 3 to -1 and -3, so the minimum
  // has to be picked again.
  box.min = cVector3(ta.x, ta.y, ta.z).Minimize({tb.x, tb.y, tb.z});
  box.max = cVector3(ta.x, ta.y, ta.z).Maximize({tb.x, tb.y, tb.z});
  box.any = true;
  return box;
}

// Touching boxes overlap, and so do boxes apart by less than the tolerance: with 0.1, a gap of
// 0.05 on an axis passes and one of 0.2 does not. All three axes must pass.
bool BoxesOverlap(const Box& a, const Box& b, float tolerance) {
  return b.min.x <= a.max.x + tolerance && b.max.x >= a.min.x - tolerance && b.min.y <= a.max.y + tolerance &&
         b.max.y >= a.min.y - tolerance && b.min.z <= a.max.z + tolerance && b.max.z >= a.min.z - tolerance;
}

// M2 in world space, as a triangle list the compilers can read; M2 itself stays.
bool WorldCopy(const MeshRecord* mesh, const Mat4& matrix, MeshRecord* copy) {
  if (!o3::CopyMeshGeometry(copy, mesh)) return false;
  if (copy->primitiveType != o3::kTriangleList) o3::ConvertStripToTriangleList(copy);
  return TransformMeshPositions(copy, matrix);
}

// Bit pattern of a float for hashing, with -0 as +0.
uint32_t KeyBits(float f) {
  // IsSameVertex takes -0 and +0 as equal, so they must hash alike or the table would miss the
  // match.
  if (f == 0.0f) f = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}
// Covers the same eight floats as IsSameVertex. Equal vertices must give equal hashes, so a change
// to one needs the same change to the other.
struct VertexHash {
  size_t operator()(const cVertex& v) const {
    const float f[8] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.u, v.v};
    // Whole numbers leave a float's low bits zero; each word is mixed through
    // all 64 bits before it is folded in, so the buckets see every bit.
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (float x : f) {
      uint64_t k = (h ^ KeyBits(x)) * 0xbf58476d1ce4e5b9ull;
      h = (k ^ (k >> 31)) * 0x94d049bb133111ebull;
    }
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

// Turns a map from list position to representative into vertices and indices. A representative is
// written when first used, so vertices keep the order of use and there is one index per list
// entry. With the list A, B, A and the map 2, 1, 2 this gives the vertices A, B and the indices 0,
// 1, 0.
WeldedVertices Emit(const std::vector<cVertex>& list, const std::vector<int32_t>& map) {
  WeldedVertices out;
  std::vector<int32_t> emittedAt(list.size(), -1);
  out.indices.reserve(list.size());
  out.vertices.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const auto m = static_cast<size_t>(map[i]);
    if (emittedAt[m] < 0) {
      emittedAt[m] = static_cast<int32_t>(out.vertices.size());
      out.vertices.push_back(list[m]);
    }
    out.indices.push_back(emittedAt[m]);
  }
  return out;
}

// Writes vertices and indices into the mesh (keeping its format); false when
// they do not fit 16-bit indices.
bool StoreWelded(const WeldedVertices& welded, MeshRecord* mesh) {
  // Tested before the mesh is set up again, so a result that is too large leaves the old geometry
  // in place.
  if (welded.vertices.size() > static_cast<size_t>(o3::kMaxMeshIndices) ||
      welded.indices.size() > static_cast<size_t>(o3::kMaxMeshIndices)) {
    return false;
  }
  const auto vertexCount = static_cast<int32_t>(welded.vertices.size());
  const auto indexCount = static_cast<int32_t>(welded.indices.size());
  if (!o3::SetupMeshData(mesh, kVertexFormat, vertexCount, indexCount)) return false;
  // Copies 32 bytes a vertex, the eight floats of cVertex, so that struct and kVertexFormat must
  // keep the same layout.
  if (vertexCount > 0) std::memcpy(mesh->vertices.data(), welded.vertices.data(), welded.vertices.size() * 32);
  for (int32_t i = 0; i < indexCount; ++i) mesh->indices[static_cast<size_t>(i)] = static_cast<uint16_t>(welded.indices[static_cast<size_t>(i)]);
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawVertexCount = vertexCount;
  mesh->drawPrimitiveCount = indexCount / 3;
  mesh->verticesChanged = 1;
  mesh->meshRebuilt = 1;
  return true;
}

// The compilers' option blocks for the two-compiler operations: the build only.
void BuildOnly(cCompiler* c) {
  c->options0.hsrOn = 0;
  c->options1.on = 0;
  c->options2.enabled = 1;
  c->options2.faceMode = 0;
  c->options2.flag = 0;
  c->options3.on = 0;
  c->options4.on = 0;
  c->options5.on = 0;
}

// Operations 2 and 3: M1's faces outside M2, with (caps) or without M2's faces inside M1.
int32_t ClipMeshes(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second, const Mat4* secondMatrix,
                   bool caps) {
  if (!first || !second || first->primitiveType != o3::kTriangleList) return 0;
  const Mat4 w1 = OrIdentity(firstMatrix), w2 = OrIdentity(secondMatrix);
  Mat4 w1Inverse;
  if (!Invert(w1, &w1Inverse)) return 0;
  MeshRecord world2;
  if (!WorldCopy(second, w2, &world2)) return 0;
  TransformMeshPositions(first, w1);
  o3::CalculateMeshBounds(first);
  // Stays true when the boxes are apart or a compiler builds no tree: the first mesh then keeps
  // its triangles and the call still returns 1.
  bool written = true;
  const Box box1 = MeshBox(first), box2 = MeshBox(&world2);
  if (box1.any && box2.any && BoxesOverlap(box1, box2, kOverlapTolerance)) {
    cCompiler c1, c2;
    BuildOnly(&c1);
    BuildOnly(&c2);
    c1.CompileMeshes(first, nullptr, nullptr, nullptr);
    c2.CompileMeshes(&world2, nullptr, nullptr, nullptr);
    if (c1.tree && c2.tree) {
      c2.ClipAgainstTree(c1.tree.get(), true);
      if (caps) c1.ClipAgainstTree(c2.tree.get(), false);
      c1.ExportTriangles(false);
      if (caps) c2.ExportTriangles(false);
      cCompiler none;  // nothing exported: no caps
      written = WriteCsgResult(&c1, caps ? &c2 : &none, first);
    }
  }
  // Runs even when the result could not be stored, because the first mesh is still in world space
  // at this point.
  TransformMeshPositions(first, w1Inverse);
  o3::CalculateMeshBounds(first);
  // The position transforms leave normals alone, so they are made anew here, for both meshes and
  // also when nothing was cut. This is the one change made to the second mesh.
  o3::GenerateMeshNormals(first);
  o3::GenerateMeshNormals(second);
  return written ? 1 : 0;
}
}  // namespace

// Changes positions only. Bounds and normals are left as they were, so callers recalculate what
// they need afterwards.
bool TransformMeshPositions(MeshRecord* mesh, const Mat4& matrix) {
  o3::FVFLayout l;
  if (!mesh || !o3::GetFVFLayout(mesh, &l) || !o3::LayoutHasPosition(l)) return false;
  const int32_t count = std::min<int32_t>(
      mesh->vertexCount, mesh->vertexSize > 0 ? static_cast<int32_t>(mesh->vertices.size() / static_cast<size_t>(mesh->vertexSize)) : 0);
  for (int32_t i = 0; i < count; ++i) {
    float* x = o3::VertexFloat(mesh, l, i, o3::kLayoutX);
    float* y = o3::VertexFloat(mesh, l, i, o3::kLayoutY);
    float* z = o3::VertexFloat(mesh, l, i, o3::kLayoutZ);
    const pm::Vec3 p = pm::Vec3TransformCoord({*x, *y, *z}, matrix);
    *x = p.x, *y = p.y, *z = p.z;
  }
  mesh->verticesChanged = 1;
  return true;
}

// Exact comparison without a tolerance. Vertices that share a position but differ in normal or
// texture coordinates stay separate, and a NaN matches nothing, not even itself.
bool IsSameVertex(const cVertex& a, const cVertex& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
         a.normal.x == b.normal.x && a.normal.y == b.normal.y && a.normal.z == b.normal.z && a.u == b.u &&
         a.v == b.v;
}

WeldedVertices WeldVerticesQuadratic(const std::vector<cVertex>& list) {
  std::vector<int32_t> map(list.size());
  for (size_t i = 0; i < list.size(); ++i) map[i] = static_cast<int32_t>(i);
  for (size_t i = 1; i < list.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (IsSameVertex(list[i], list[j])) {
        // The earliest match is redirected to the current vertex, while other entries keep their
        // own position: A, B, A gives the map 2, 1, 2.
        map[j] = map[i];
        break;
      }
    }
  }
  return Emit(list, map);
}

WeldedVertices WeldVertices(const std::vector<cVertex>& list) {
  // The first earlier match of a vertex is the first vertex of its class: an
  // open-addressed table keeps that one per class (no node per vertex).
  std::vector<int32_t> map(list.size());
  // A power of two, so that the mask can replace a remainder, and at least twice the list's size.
  // The table is never more than half full, so probing always reaches an empty slot.
  size_t capacity = 16;
  while (capacity < list.size() * 2) capacity *= 2;
  std::vector<int32_t> first(capacity, -1);
  const VertexHash hash;
  for (size_t i = 0; i < list.size(); ++i) {
    map[i] = static_cast<int32_t>(i);
    size_t slot = hash(list[i]) & (capacity - 1);
    while (first[slot] >= 0 && !IsSameVertex(list[static_cast<size_t>(first[slot])], list[i])) {
      slot = (slot + 1) & (capacity - 1);
    }
    if (first[slot] < 0) {
      first[slot] = static_cast<int32_t>(i);
    } else {
      // The slot goes on holding the first vertex of its class, not the latest; this is what makes
      // the map equal to that of WeldVerticesQuadratic, whose search stops at the earliest match.
      map[static_cast<size_t>(first[slot])] = map[i];
    }
  }
  return Emit(list, map);
}

bool WriteCsgResult(const cCompiler* c1, const cCompiler* c2, MeshRecord* mesh) {
  if (!c1 || !c2 || !mesh) return false;
  std::vector<cVertex> list = c1->exported;
  const auto& second = c2->exported;
  list.reserve(list.size() + second.size());
  // The second compiler's triangles are added with reversed winding, a, b, c becoming c, b, a, so
  // that they face the other way as the walls of the cut. An incomplete triple at the end is
  // dropped.
  for (size_t t = 0; t + 2 < second.size(); t += 3) {
    list.push_back(second[t + 2]);
    list.push_back(second[t + 1]);
    list.push_back(second[t]);
  }
  return StoreWelded(WeldVertices(list), mesh);
}

void RemoveTrianglesInBox(MeshRecord* mesh, const cVector3& min, const cVector3& max) {
  o3::FVFLayout l;
  if (!mesh || mesh->indexCount <= 0 || !o3::GetFVFLayout(mesh, &l) || !o3::LayoutHasPosition(l)) return;
  // The bounds are inclusive. An index past the vertex count is treated as outside, so its
  // triangle is kept.
  auto inside = [&](uint16_t index) {
    if (index >= mesh->vertexCount) return false;
    const float x = *o3::VertexFloat(mesh, l, index, o3::kLayoutX);
    const float y = *o3::VertexFloat(mesh, l, index, o3::kLayoutY);
    const float z = *o3::VertexFloat(mesh, l, index, o3::kLayoutZ);
    return min.x <= x && x <= max.x && min.y <= y && y <= max.y && min.z <= z && z <= max.z;
  };
  const int32_t count = std::min<int32_t>(mesh->indexCount, static_cast<int32_t>(mesh->indices.size()));
  int32_t kept = 0;
  for (int32_t t = 0; t + 2 < count; t += 3) {
    const uint16_t a = mesh->indices[static_cast<size_t>(t)], b = mesh->indices[static_cast<size_t>(t + 1)],
                   c = mesh->indices[static_cast<size_t>(t + 2)];
    // Only a triangle with all three corners inside goes; one that crosses the box stays whole.
    if (inside(a) && inside(b) && inside(c)) continue;
    // Compacts in place. The write position never passes the read position, and the three indices
    // were copied out first. Vertices are not removed, even if no triangle uses them any more.
    mesh->indices[static_cast<size_t>(kept * 3)] = a;
    mesh->indices[static_cast<size_t>(kept * 3 + 1)] = b;
    mesh->indices[static_cast<size_t>(kept * 3 + 2)] = c;
    ++kept;
  }
  mesh->indexCount = kept * 3;
  mesh->indices.resize(static_cast<size_t>(kept) * 3);
  mesh->drawPrimitiveCount = kept;
  mesh->meshRebuilt = 1;
}

int32_t CsgMergeMeshes(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second, const Mat4* secondMatrix) {
  if (!first || !second || first->primitiveType != o3::kTriangleList) return 0;
  const Mat4 w1 = OrIdentity(firstMatrix), w2 = OrIdentity(secondMatrix);
  Mat4 w1Inverse;
  if (!Invert(w1, &w1Inverse)) return 0;
  MeshRecord world2;
  if (!WorldCopy(second, w2, &world2)) return 0;
  TransformMeshPositions(first, w1);
  o3::CalculateMeshBounds(first);
  cCompiler compiler;
  compiler.options0.hsrOn = 1;
  compiler.options1.on = 0;
  compiler.options2.enabled = 1;
  compiler.options2.faceMode = 0;
  compiler.options2.flag = 0;
  compiler.options3.on = 0;
  compiler.options4.on = 0;
  compiler.options5.on = 1;
  bool written = false;
  // No matrices are passed, as both meshes are already in world space. If compiling, exporting or
  // storing fails, the first mesh is still moved back below and the call returns 0.
  if (compiler.CompileMeshes(first, nullptr, &world2, nullptr) && compiler.ExportTriangles(true))
    written = StoreWelded(WeldVertices(compiler.exported), first);
  TransformMeshPositions(first, w1Inverse);
  o3::CalculateMeshBounds(first);
  return written ? 1 : 0;
}

int32_t CsgClipBothMeshes(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second,
                          const Mat4* secondMatrix) {
  return ClipMeshes(first, firstMatrix, second, secondMatrix, true);
}

int32_t CsgClipFirstMesh(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second, const Mat4* secondMatrix) {
  return ClipMeshes(first, firstMatrix, second, secondMatrix, false);
}

int32_t CsgRemoveTrianglesInsideBox(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second,
                                    const Mat4* secondMatrix) {
  if (!first || !second) return 0;
  // Up to 36 indices, 12 triangles in a list, pass without the coverage test; a larger second mesh
  // must reach 2 there, or nothing is changed.
  if (second->indexCount > 36 && o3::GetMeshCoverage(second, 5, 5, 5) < 2) return 0;
  const Mat4 w1 = OrIdentity(firstMatrix), w2 = OrIdentity(secondMatrix);
  Mat4 w1Inverse;
  if (!Invert(w1, &w1Inverse)) return 0;
  const Box local1 = MeshBox(first), local2 = MeshBox(second);
  if (!local1.any || !local2.any) return 1;
  const Box world1 = TransformBox(local1.min, local1.max, w1);
  Box world2 = TransformBox(local2.min, local2.max, w2);
  // Compared before widening: with identical boxes every triangle would lie inside, so the first
  // mesh is left whole.
  if (world1.min == world2.min && world1.max == world2.max) return 1;
  const cVector3 widen(kOverlapTolerance, kOverlapTolerance, kOverlapTolerance);
  world2.min -= widen;
  world2.max += widen;
  // No tolerance here, because the second box has already been widened.
  if (!BoxesOverlap(world2, world1, 0)) return 1;
  // The first mesh itself is never moved. With a first matrix that scales by 2, a second box from
  // 0 to 10 is widened to -0.1 to 10.1 and becomes -0.05 to 5.05 in local space.
  const Box inFirst = TransformBox(world2.min, world2.max, w1Inverse);
  RemoveTrianglesInBox(first, inFirst.min, inFirst.max);
  return 1;
}

}  // namespace engine::world::csg
