/*
 * Checks the mesh boolean operations and the vertex weld on small meshes whose right answer can be
 * worked out by hand. Corner lists go through MakeMesh into a MeshRecord, an operation writes its
 * result over its first mesh, and Triangles reads that mesh back as plain corner positions.
 * Results are then judged by geometry: centroids, normals, areas and triangles matched by
 * coordinates. What must stay untouched, such as the second mesh or a first mesh whose operation
 * was refused, is compared byte for byte with a copy taken beforehand. The tests share no state,
 * so each builds its own meshes.
 */
#include "engine/world/csg/csg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"

namespace {
using namespace engine::world::csg;
using engine::world::bsp::kVertexFormat;
namespace o3 = engine::object3d;
namespace pm = platform::math;

// Fills the mesh by raw copy, so cVertex must have exactly the layout that kVertexFormat
// describes. With no indices, each three consecutive vertices form a triangle; 36 vertices or 36
// indices both give 12 primitives. A failed ASSERT returns from this helper only, not from the
// calling test.
void MakeMesh(MeshRecord* mesh, const std::vector<cVertex>& vertices, const std::vector<uint16_t>& indices) {
  ASSERT_TRUE(o3::SetupMeshData(mesh, kVertexFormat, static_cast<int32_t>(vertices.size()),
                                static_cast<int32_t>(indices.size())));
  std::memcpy(mesh->vertices.data(), vertices.data(), vertices.size() * sizeof(cVertex));
  if (!indices.empty()) std::memcpy(mesh->indices.data(), indices.data(), indices.size() * 2);
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawVertexCount = static_cast<int32_t>(vertices.size());
  mesh->drawPrimitiveCount = static_cast<int32_t>((indices.empty() ? vertices.size() : indices.size()) / 3);
}

// The box lo..hi as 12 outward triangles ((p1 - p0) x (p2 - p0) points out),
// 24 vertices with face normals.
void CubeMesh(MeshRecord* mesh, const cVector3& lo, const cVector3& hi, bool indexed = true) {
  struct Side {
    cVector3 normal;
    int axis;
    bool high;
  };
  const Side sides[6] = {{{1, 0, 0}, 0, true},  {{-1, 0, 0}, 0, false}, {{0, 1, 0}, 1, true},
                         {{0, -1, 0}, 1, false}, {{0, 0, 1}, 2, true},  {{0, 0, -1}, 2, false}};
  std::vector<cVertex> vertices;
  std::vector<uint16_t> indices;
  for (const Side& s : sides) {
    // The two axes that span the face, taken cyclically so that u x v points along +axis: for axis
    // 1 they are 2 (z) and 0 (x), and z x x = y.
    const int u = (s.axis + 1) % 3, v = (s.axis + 2) % 3;
    cVertex corner[4];
    const int uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      float p[3];
      // Indexing from &hi.x treats x, y and z as three adjacent floats.
      p[s.axis] = s.high ? (&hi.x)[s.axis] : (&lo.x)[s.axis];
      p[u] = uv[k][0] ? (&hi.x)[u] : (&lo.x)[u];
      p[v] = uv[k][1] ? (&hi.x)[v] : (&lo.x)[v];
      corner[k].position = {p[0], p[1], p[2]};
      corner[k].normal = s.normal;
    }
    const cVector3 n = (corner[1].position - corner[0].position).Cross(corner[2].position - corner[0].position);
    // The corners run counter-clockwise about +axis, which is right for the high sides. On the low
    // sides the cross product opposes the normal, and swapping corners 1 and 3 reverses the
    // winding.
    if (n.Dot(s.normal) < 0) std::swap(corner[1], corner[3]);
    const auto base = static_cast<uint16_t>(vertices.size());
    if (indexed) {
      vertices.insert(vertices.end(), corner, corner + 4);
      // Two triangles share the diagonal 0-2. The unindexed branch writes the same six corners out
      // in full, giving 36 vertices instead of 24.
      for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(base + k));
    } else {
      for (int k : {0, 1, 2, 0, 2, 3}) vertices.push_back(corner[k]);
    }
  }
  MakeMesh(mesh, vertices, indices);
}

struct Triangle {
  cVector3 p[3];
  cVector3 Centroid() const { return (p[0] + p[1] + p[2]) / 3.0f; }
  // Follows from the winding alone, not from stored vertex normals, so it shows which way a result
  // triangle really faces.
  cVector3 Normal() const {
    cVector3 n = (p[1] - p[0]).Cross(p[2] - p[0]);
    n.MakeUnitVector3();
    return n;
  }
};

// Reads positions through the layout of the mesh's own format, and takes corners from the indices
// if there are some, otherwise from the vertices in order.
std::vector<Triangle> Triangles(const MeshRecord& mesh) {
  std::vector<Triangle> out;
  o3::FVFLayout l;
  EXPECT_TRUE(o3::GetFVFLayout(&mesh, &l));
  auto at = [&](int32_t i) {
    return cVector3(*o3::VertexFloat(&mesh, l, i, o3::kLayoutX), *o3::VertexFloat(&mesh, l, i, o3::kLayoutY),
                    *o3::VertexFloat(&mesh, l, i, o3::kLayoutZ));
  };
  const int32_t corners = mesh.indexCount > 0 ? mesh.indexCount : mesh.vertexCount;
  for (int32_t t = 0; t + 2 < corners; t += 3) {
    Triangle tri;
    for (int k = 0; k < 3; ++k) tri.p[k] = at(mesh.indexCount > 0 ? mesh.indices[static_cast<size_t>(t + k)] : t + k);
    out.push_back(tri);
  }
  return out;
}

// A rotated corner order still matches, but a flipped face does not: (a, b, c) equals (b, c, a)
// and differs from (a, c, b).
bool SameTriangle(const Triangle& a, const Triangle& b) {
  for (int r = 0; r < 3; ++r) {  // the same corners in the same cyclic order
    bool all = true;
    for (int k = 0; k < 3; ++k) all = all && a.p[k].EqualWithin(b.p[(k + r) % 3], 1e-5f);
    if (all) return true;
  }
  return false;
}

// The margin keeps a centroid lying on the box's surface, give or take rounding, from counting as
// inside.
bool StrictlyInside(const cVector3& p, const cVector3& lo, const cVector3& hi) {
  const float e = 0.02f;
  return p.x > lo.x + e && p.x < hi.x - e && p.y > lo.y + e && p.y < hi.y - e && p.z > lo.z + e && p.z < hi.z - e;
}

TEST(Csg, UnionOfDisjointCubesKeepsEveryTriangle) {
  for (bool indexed : {true, false}) {
    MeshRecord a, b, a0, b0;
    CubeMesh(&a, {0, 0, 0}, {1, 1, 1}, indexed);
    CubeMesh(&b, {3, 0, 0}, {4, 1, 1}, indexed);
    // The merge overwrites a, so the expected triangles come from separate copies.
    CubeMesh(&a0, {0, 0, 0}, {1, 1, 1});
    CubeMesh(&b0, {3, 0, 0}, {4, 1, 1});
    ASSERT_EQ(CsgMergeMeshes(&a, nullptr, &b, nullptr), 1);
    const std::vector<Triangle> result = Triangles(a);
    // A lower bound only, since a triangle may be written more than once. The search below demands
    // that all 24 originals survive unsplit.
    EXPECT_GE(result.size(), 24u);
    for (const MeshRecord* source : {&a0, &b0}) {
      for (const Triangle& t : Triangles(*source)) {
        bool found = false;
        for (const Triangle& r : result) found = found || SameTriangle(t, r);
        EXPECT_TRUE(found) << "indexed " << indexed << " centroid " << t.Centroid().x << "," << t.Centroid().y;
      }
    }
    EXPECT_EQ(a.vertexFormat, kVertexFormat);
    // The result is indexed even when both inputs were plain vertex lists.
    EXPECT_EQ(a.drawPrimitiveCount * 3, a.indexCount);
  }
}

TEST(Csg, UnionOfOverlappingCubesDropsWhatIsInside) {
  MeshRecord a, b;
  const cVector3 aLo(0, 0, 0), aHi(2, 2, 2), bLo(1, 0, 0), bHi(3, 2, 2);  // half their volume shared
  CubeMesh(&a, aLo, aHi);
  CubeMesh(&b, bLo, bHi);
  // The second cube sits at the origin in its own space; its matrix moves it.
  MeshRecord b2;
  CubeMesh(&b2, {0, 0, 0}, {2, 2, 2});
  // Shifts x from 0..2 to 1..3, which is the box bLo..bHi used in the checks.
  const Mat4 move = pm::MatrixTranslation(1, 0, 0);
  ASSERT_EQ(CsgMergeMeshes(&a, nullptr, &b2, &move), 1);
  float area = 0;
  for (const Triangle& t : Triangles(a)) {
    EXPECT_FALSE(StrictlyInside(t.Centroid(), aLo, aHi)) << t.Centroid().x;
    EXPECT_FALSE(StrictlyInside(t.Centroid(), bLo, bHi)) << t.Centroid().x;
    area += (t.p[1] - t.p[0]).Cross(t.p[2] - t.p[0]).Length() / 2;
  }
  // The union is a 3 x 2 x 2 box with a surface of 2 * (6 + 6 + 4) = 32. A missing face would
  // bring the sum below that unless repeated faces made up for it.
  EXPECT_GE(area, 32 - 1e-3f);  // the union's surface, faces written per leaf may repeat
}

TEST(Csg, DifferenceCutsAHoleAndLinesTheCavity) {
  // The small box enters through the big one's x = 2 face and reaches x = 1, so the cavity spans x
  // 1..2 and is open at x = 2.
  const cVector3 bigLo(-2, -2, -2), bigHi(2, 2, 2), smallLo(1, -0.5f, -0.5f), smallHi(3, 0.5f, 0.5f);
  for (bool caps : {true, false}) {
    MeshRecord big, small;
    CubeMesh(&big, bigLo, bigHi);
    CubeMesh(&small, smallLo, smallHi);
    const std::vector<uint8_t> smallBytes = small.vertices;
    ASSERT_EQ(caps ? CsgClipBothMeshes(&big, nullptr, &small, nullptr)
                   : CsgClipFirstMesh(&big, nullptr, &small, nullptr),
              1);
    int32_t capFloor = 0, holeFaces = 0, sideLining = 0;
    for (const Triangle& t : Triangles(big)) {
      const cVector3 c = t.Centroid(), n = t.Normal();
      EXPECT_FALSE(StrictlyInside(c, smallLo, smallHi));
      // Nothing may be left over the opening in the x = 2 face.
      if (std::fabs(c.x - 2) < 1e-4f && std::fabs(c.y) < 0.5f && std::fabs(c.z) < 0.5f) ++holeFaces;
      if (std::fabs(c.x - 1) < 1e-4f) {
        // The floor comes from the small box's -x face, so its winding must have been turned to
        // face +x.
        EXPECT_TRUE(n.EqualWithin({1, 0, 0}, 1e-4f));  // faces into the cavity
        ++capFloor;
      }
      if (c.x > 1 && c.x < 2 && std::fabs(std::fabs(c.y) - 0.5f) < 1e-4f) {
        // The walls at y = 0.5 and y = -0.5 must face each other across the cavity.
        EXPECT_NEAR(n.y, c.y > 0 ? -1 : 1, 1e-4);
        ++sideLining;
      }
    }
    EXPECT_EQ(holeFaces, 0);
    // Clipping both meshes lines the cavity with floor and walls; clipping only the first leaves a
    // bare hole.
    EXPECT_EQ(capFloor > 0, caps);
    EXPECT_EQ(sideLining > 0, caps);
    EXPECT_EQ(small.vertices, smallBytes);  // positions exactly as they were
  }
}

TEST(Csg, DistantBoxesLeaveTheFirstMeshAsItWas) {
  for (int op = 2; op <= 3; ++op) {
    MeshRecord a, b, original;
    CubeMesh(&a, {0, 0, 0}, {1, 1, 1});
    CubeMesh(&original, {0, 0, 0}, {1, 1, 1});
    CubeMesh(&b, {0, 0, 0}, {1, 1, 1});
    // Under this matrix the first box stays below x = 2, while the second starts at x = 10. The
    // scaling is uneven so that a trip to world space and back that lost something would show up
    // in the positions.
    const Mat4 w1 = pm::MatrixMultiply(pm::MatrixScaling(1.5f, 0.7f, 2), pm::MatrixTranslation(0.3f, 5, -1));
    const Mat4 w2 = pm::MatrixTranslation(10, 0, 0);
    ASSERT_EQ(op == 2 ? CsgClipBothMeshes(&a, &w1, &b, &w2) : CsgClipFirstMesh(&a, &w1, &b, &w2), 1);
    const auto got = Triangles(a), want = Triangles(original);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(got[i].p[k].EqualWithin(want[i].p[k], 1e-5f));
  }
}

TEST(Csg, RefusalsLeaveTheFirstMesh) {
  MeshRecord a, b;
  CubeMesh(&a, {0, 0, 0}, {1, 1, 1});
  // The boxes overlap, so a merge or clip that went ahead would alter the bytes compared below.
  CubeMesh(&b, {0.5f, 0, 0}, {1.5f, 1, 1});
  const std::vector<uint8_t> before = a.vertices;
  const Mat4 flat = pm::MatrixScaling(1, 0, 1);  // no inverse
  for (auto op : {&CsgMergeMeshes, &CsgClipBothMeshes, &CsgClipFirstMesh, &CsgRemoveTrianglesInsideBox}) {
    EXPECT_EQ(op(&a, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(op(nullptr, nullptr, &b, nullptr), 0);
    EXPECT_EQ(op(&a, &flat, &b, nullptr), 0);
    EXPECT_EQ(a.vertices, before);
  }
}

TEST(Csg, TooManyVerticesForSixteenBitIndicesIsRefused) {
  // 23,400 separate triangles on one plane: 70,200 distinct vertices.
  std::vector<cVertex> vertices;
  for (int k = 0; k < 23400; ++k) {
    // Cells are 2 apart and the triangles' legs are 1 long, so no corner coincides with another
    // and welding cannot bring the count under the 65,536 that 16-bit indices can address.
    const float x = static_cast<float>(k % 200) * 2, z = static_cast<float>(k / 200) * 2;
    for (const cVector3& p : {cVector3(x, 0, z), cVector3(x, 0, z + 1), cVector3(x + 1, 0, z)}) {
      cVertex v(p);
      v.normal = {0, 1, 0};
      vertices.push_back(v);
    }
  }
  MeshRecord a, b;
  MakeMesh(&a, vertices, {});
  CubeMesh(&b, {1000, 0, 0}, {1001, 1, 1});
  const std::vector<uint8_t> before = a.vertices;
  EXPECT_EQ(CsgMergeMeshes(&a, nullptr, &b, nullptr), 0);
  EXPECT_EQ(a.vertices, before);
  EXPECT_EQ(a.vertexCount, 70200);
}

TEST(Csg, SecondMeshKeepsItsFormatAndBytes) {
  MeshRecord a, b;
  CubeMesh(&a, {0, 0, 0}, {2, 2, 2});
  CubeMesh(&b, {1, 1, 1}, {3, 3, 3});
  // Converted only after filling, because MakeMesh copies cVertex data and needs kVertexFormat.
  // Neither a format change nor the matrix passed to the merge may be left behind in b.
  o3::ConvertMeshFVF(&b, o3::kFvfPrimitiveColour);
  ASSERT_EQ(b.vertexFormat, o3::kFvfPrimitiveColour);
  const std::vector<uint8_t> bytes = b.vertices;
  const std::vector<uint16_t> indices = b.indices;
  const Mat4 move = pm::MatrixTranslation(0.25f, 0, 0);
  ASSERT_EQ(CsgMergeMeshes(&a, nullptr, &b, &move), 1);
  EXPECT_EQ(b.vertexFormat, o3::kFvfPrimitiveColour);
  EXPECT_EQ(b.vertices, bytes);
  EXPECT_EQ(b.indices, indices);
}

TEST(Csg, RemoveTrianglesInsideBox) {
  // A 4 x 4 grid of quads on y = 0 from (0, 0) to (4, 4): 32 triangles.
  std::vector<cVertex> vertices;
  std::vector<uint16_t> indices;
  for (int z = 0; z <= 4; ++z)
    for (int x = 0; x <= 4; ++x) vertices.push_back(cVertex({float(x), 0, float(z)}));
  for (int z = 0; z < 4; ++z) {
    for (int x = 0; x < 4; ++x) {
      // A row has 5 vertices, so i + 5 is the neighbour along +z. The order i, i + 5, i + 1 makes
      // the triangle face +y.
      const auto i = static_cast<uint16_t>(z * 5 + x);
      for (uint16_t k : {i, static_cast<uint16_t>(i + 5), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1),
                         static_cast<uint16_t>(i + 5), static_cast<uint16_t>(i + 6)})
        indices.push_back(k);
    }
  }
  MeshRecord plane;
  MakeMesh(&plane, vertices, indices);
  MeshRecord box;
  // Covers the cells with x 0..2 over the full depth: 2 * 4 cells, hence 16 of the 32 triangles.
  CubeMesh(&box, {0, -1, 0}, {2, 1, 4});
  ASSERT_EQ(box.indexCount, 36);
  ASSERT_EQ(CsgRemoveTrianglesInsideBox(&plane, nullptr, &box, nullptr), 1);
  EXPECT_EQ(plane.indexCount, 16 * 3);  // the left half is gone
  EXPECT_EQ(plane.drawPrimitiveCount, 16);
  // Only indices are dropped; the vertices stay, including those no longer used.
  EXPECT_EQ(plane.vertexCount, 25);
  for (const Triangle& t : Triangles(plane)) EXPECT_GT(t.Centroid().x, 2);

  // Two identical boxes: nothing removed.
  MeshRecord a, b;
  CubeMesh(&a, {0, 0, 0}, {1, 1, 1});
  CubeMesh(&b, {0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(CsgRemoveTrianglesInsideBox(&a, nullptr, &b, nullptr), 1);
  EXPECT_EQ(a.indexCount, 36);

  // A larger second mesh that covers little of its box is refused.
  MeshRecord sparse, target;
  // A tiny cube plus one far triangle stretch the bounding box to about 10.1 on each axis, enough
  // to span the whole grid although the mesh itself fills hardly any of it.
  CubeMesh(&sparse, {0, 0, 0}, {0.1f, 0.1f, 0.1f});
  cVertex far1({10, 10, 10}), far2({10.1f, 10, 10}), far3({10, 10.1f, 10});
  std::vector<cVertex> sv(sparse.vertexCount);
  std::memcpy(sv.data(), sparse.vertices.data(), sparse.vertices.size());
  std::vector<uint16_t> si = sparse.indices;
  for (const cVertex& v : {far1, far2, far3}) {
    // The index is taken before the push, so it names the vertex about to be added.
    si.push_back(static_cast<uint16_t>(sv.size()));
    sv.push_back(v);
  }
  MeshRecord sparse2;
  MakeMesh(&sparse2, sv, si);
  MakeMesh(&target, vertices, indices);
  EXPECT_EQ(CsgRemoveTrianglesInsideBox(&target, nullptr, &sparse2, nullptr), 0);
  EXPECT_EQ(target.indexCount, 96);
}

TEST(Csg, WeldSharesOnlyIdenticalVertices) {
  cVertex a({0, 0, 0}), b({1, 0, 0}), c({0, 1, 0}), d({1, 1, 0});
  for (cVertex* v : {&a, &b, &c, &d}) v->normal = {0, 0, 1};
  cVertex aOther = a;
  aOther.normal = {0, 1, 0};
  // Two faces sharing b and c.
  const std::vector<cVertex> list = {a, b, c, c, b, d};
  const WeldedVertices w = WeldVertices(list);
  EXPECT_EQ(w.vertices.size(), 4u);
  // The second face finds c and b already stored as 2 and 1; only d is new and becomes 3.
  EXPECT_EQ(w.indices, (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));
  // The same position with another normal stays a vertex of its own.
  EXPECT_EQ(WeldVertices({a, aOther}).vertices.size(), 2u);
  // A vertex met three times maps its first copy to the last and keeps the
  // middle one: two output vertices, each identical to what it replaces.
  const WeldedVertices thrice = WeldVertices({b, b, b});
  EXPECT_EQ(thrice.indices, (std::vector<int32_t>{0, 1, 0}));
  for (size_t i = 0; i < list.size(); ++i) EXPECT_TRUE(IsSameVertex(w.vertices[static_cast<size_t>(w.indices[i])], list[i]));
}

TEST(Csg, HashedWeldMatchesTheQuadraticOne) {
  // A fixed seed makes each run test the same lists.
  std::mt19937 random(7);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int round = 0; round < 20; ++round) {
    std::vector<cVertex> pool;
    for (int i = 0; i < 12; ++i) {
      cVertex v({float(random() % 3), float(random() % 2), 0});
      v.normal = {0, float(random() % 2), 1};
      v.u = float(random() % 2);
      // -0.0f equals 0.0f as a number but has different bits, so a hash of the raw bytes could
      // part vertices that compare equal.
      if (random() % 7 == 0) v.position.z = -0.0f;
      // NaN is unequal to itself, a case in which a hash lookup and a pairwise comparison can
      // easily disagree.
      if (random() % 11 == 0) v.v = nan;
      pool.push_back(v);
    }
    std::vector<cVertex> list;
    // Drawing 300 times from 12 vertices ensures many repeats, including vertices met three times
    // or more.
    for (int i = 0; i < 300; ++i) list.push_back(pool[random() % pool.size()]);
    const WeldedVertices hashed = WeldVertices(list), quadratic = WeldVerticesQuadratic(list);
    ASSERT_EQ(hashed.indices, quadratic.indices) << round;
    ASSERT_EQ(hashed.vertices.size(), quadratic.vertices.size());
    // Compares bytes, since a float comparison would fail on matching NaNs and miss a changed sign
    // of zero. The size check above must stop the test first, or this could read past the shorter
    // array.
    EXPECT_EQ(std::memcmp(hashed.vertices.data(), quadratic.vertices.data(), hashed.vertices.size() * 32), 0);
  }
}
}  // namespace
