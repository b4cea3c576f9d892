// Mesh rebuilds: reduction with its skirt, the voxel-grid rebuild and the coverage test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/core/error.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_rebuild.h"
#include "engine/object3d/vertex_format.h"

namespace objtest {
namespace {

namespace o3 = engine::object3d;
using platform::math::Vec3;

// Builds small meshes in memory and checks what the rebuild routines make of them: coverage
// measured by rays, box containment, voxel-grid rebuilds and vertex reduction with a skirt. Shapes
// mostly start as corner triples, which AddBox collects and MeshOf turns into an unindexed mesh,
// while GridMesh writes an uneven surface straight into a mesh. The tests judge results by counts,
// bounds, area and facing, reading positions back through Pos. The error record and the ray-grid
// switch outlive a single test, so the fixture sets both before each one.
struct Tri {
  Vec3 a, b, c;
};

// Unindexed triangle list in format 0x112 (normals left at zero).
std::unique_ptr<o3::MeshRecord> MeshOf(const std::vector<Tri>& tris) {
  auto mesh = std::make_unique<o3::MeshRecord>();
  // EXPECT is used because gtest's ASSERT returns without a value, which a function returning a
  // pointer cannot do. The index count of 0 makes the mesh unindexed, so each triangle owns its
  // three vertices.
  EXPECT_TRUE(o3::SetupMeshData(mesh.get(), o3::kFvfPrimitive, static_cast<int32_t>(tris.size() * 3), 0));
  int32_t v = 0;
  for (const Tri& t : tris) {
    for (const Vec3& p : {t.a, t.b, t.c}) o3::SetMeshVertexData(mesh.get(), v++, p.x, p.y, p.z, 0, 0, 0, 0, 0, 0);
  }
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawVertexCount = mesh->vertexCount;
  o3::CalculateMeshBounds(mesh.get());
  return mesh;
}

// The twelve triangles of a box, wound as MakeBoxMesh winds them.
void AddBox(std::vector<Tri>& out, float x1, float y1, float z1, float x2, float y2, float z2) {
  o3::MeshRecord box;
  // The ASSERT leaves this helper only: on failure the caller carries on with a list that lacks
  // this box.
  ASSERT_TRUE(o3::MakeBoxMesh(true, &box, x1, y1, z1, x2, y2, z2, o3::kFvfPrimitive, 0));
  auto at = [&](uint16_t i) {
    // A vertex in this format is 8 floats: position, normal and one texture pair. Vertex 2
    // therefore starts at float 16, and the first three floats are its position.
    const float* p = reinterpret_cast<const float*>(box.vertices.data()) + static_cast<size_t>(i) * 8;
    return Vec3{p[0], p[1], p[2]};
  };
  // The box is indexed, so its 36 indices are resolved to positions here. The triangles hold
  // copies and do not depend on the local box once it is gone.
  for (size_t i = 0; i < 36; i += 3) out.push_back({at(box.indices[i]), at(box.indices[i + 1]), at(box.indices[i + 2])});
}

std::unique_ptr<o3::MeshRecord> BoxMesh(float x1, float y1, float z1, float x2, float y2, float z2) {
  std::vector<Tri> tris;
  AddBox(tris, x1, y1, z1, x2, y2, z2);
  return MeshOf(tris);
}

// An L of two boxes: 3 x 1 x 1 along x and 1 x 1 x 2 along z at its start.
std::unique_ptr<o3::MeshRecord> LMesh() {
  // Both boxes bring their own face at z = 1 where they meet, so the source holds two inner faces
  // that a merged rebuild has to drop. Unindexed, the L has 2 x 36 = 72 vertices.
  std::vector<Tri> tris;
  AddBox(tris, 0, 0, 0, 3, 1, 1);
  AddBox(tris, 0, 0, 1, 1, 1, 3);
  return MeshOf(tris);
}

// Finds the position through the mesh's own layout instead of a fixed stride, so it also reads
// meshes whose vertices a rebuild has replaced.
Vec3 Pos(const o3::MeshRecord* m, int32_t v) {
  o3::FVFLayout l;
  o3::GetFVFLayout(m, &l);
  const float* p = o3::VertexFloat(m, l, v, o3::kLayoutX);
  return Vec3{p[0], p[1], p[2]};
}

class Rebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::ErrorState()->code = 0;
    o3::SetRayTriangleGrid(true);
  }
  // GridRaysMatchThePlainLoops ends with the grid switched off; without this the setting would
  // leak into tests outside this fixture.
  void TearDown() override { o3::SetRayTriangleGrid(true); }
  static int32_t Error() { return engine::core::ErrorState()->code; }
};

TEST_F(Rebuild, CoverageCountsTheRaysThatHit) {
  // A large box holding one small triangle (a thin sliver stretches the box).
  std::vector<Tri> small = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{-20, -20, -5}, {20, 20, 5}, {20, 20, 5}}};
  struct Case {
    const char* name;
    std::unique_ptr<o3::MeshRecord> mesh;
    int32_t a, b, c;
    // The results accepted for the case. The small triangle may be missed by all the rays or hit
    // by a few, so both 0 and 1 pass; only full cover gives 2.
    std::vector<int32_t> allowed;
  };
  std::vector<Case> cases;
  cases.push_back({"closed box", BoxMesh(-10, -10, -10, 10, 10, 10), 10, 10, 10, {2}});
  cases.push_back({"small triangle in a large box", MeshOf(small), 10, 10, 10, {0, 1}});
  cases.push_back({"a count of 51", BoxMesh(-10, -10, -10, 10, 10, 10), 51, 10, 10, {0}});
  cases.push_back({"a count of 51 on z", BoxMesh(-10, -10, -10, 10, 10, 10), 10, 10, 51, {0}});
  cases.push_back({"a box too small for a sample", BoxMesh(0, 0, 0, 1, 1, 1), 10, 10, 10, {0}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t got = o3::GetMeshCoverage(c.mesh.get(), c.a, c.b, c.c);
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), got), c.allowed.end()) << got;
  }
  // Through the entry the static world takes.
  EXPECT_EQ(o3::BuildMeshCellGridEntry(cases[0].mesh.get(), 10, 10, 10), 2);
}

TEST_F(Rebuild, MeshContainsBoxNeedsItsBoundsAndCover) {
  auto mesh = BoxMesh(-10, -10, -10, 10, 10, 10);
  struct Case {
    float x1, y1, z1, x2, y2, z2;
    bool inside;
  } cases[] = {
      {-1, -1, -1, 1, 1, 1, true},
      {-10, -10, -10, 10, 10, 10, true},
      {-1, -1, -1, 11, 1, 1, false},
      {20, 20, 20, 21, 21, 21, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(o3::MeshContainsBox(mesh.get(), c.x1, c.y1, c.z1, c.x2, c.y2, c.z2), c.inside) << c.x1 << " " << c.x2;
  }
  // A sliver covers nothing: even a box inside its bounds is not contained.
  auto sliver = MeshOf({{{-20, -20, -5}, {20, 20, 5}, {20, 20, 5}}});
  EXPECT_FALSE(o3::MeshContainsBox(sliver.get(), -1, -1, -1, 1, 1, 1));
}

TEST_F(Rebuild, VoxelGridRefusesCountsAboveFifty) {
  auto mesh = LMesh();
  const std::vector<uint8_t> before = mesh->vertices;
  // Each axis goes over the limit in turn while the others stay small, so a check missing on one
  // axis shows up. 51 is the first count refused.
  for (auto [nx, ny, nz] : {std::tuple{60, 4, 4}, std::tuple{4, 60, 4}, std::tuple{4, 4, 51}}) {
    EXPECT_FALSE(o3::BuildMeshVoxelGrid(mesh.get(), 0, 0, nx, ny, nz));
    EXPECT_EQ(mesh->vertices, before);
    EXPECT_EQ(mesh->vertexCount, 72);
  }
}

TEST_F(Rebuild, VoxelGridRebuildsABoxAsOneBox) {
  auto mesh = BoxMesh(-4, -2, -6, 4, 2, 6);
  // Filled beforehand so that the later check for an empty copy means something: the rebuild must
  // drop kept vertices that belong to the old geometry.
  mesh->keptVertices = mesh->vertices;
  // The box measures 8 x 4 x 12, so these counts give two units per cell on each axis. Its 48
  // cells must still come out as a single box: 6 faces of 4 vertices and 6 indices, or 24 and 36.
  ASSERT_TRUE(o3::BuildMeshVoxelGrid(mesh.get(), 0, 0, 4, 2, 6));
  EXPECT_EQ(mesh->vertexCount, 24);
  EXPECT_EQ(mesh->indexCount, 36);
  EXPECT_EQ(mesh->primitiveType, o3::kTriangleList);
  EXPECT_EQ(mesh->drawPrimitiveCount, 12);
  EXPECT_EQ(mesh->meshRebuilt, 1);
  EXPECT_TRUE(mesh->keptVertices.empty());
  EXPECT_FLOAT_EQ(mesh->bounds->boxMin.x, -4.0f);
  EXPECT_FLOAT_EQ(mesh->bounds->boxMax.y, 2.0f);
  EXPECT_FLOAT_EQ(mesh->bounds->boxMax.z, 6.0f);
  // The six faces point outwards: each normal leads away from the centre.
  o3::FVFLayout l;
  ASSERT_TRUE(o3::GetFVFLayout(mesh.get(), &l));
  for (int32_t v = 0; v < 24; ++v) {
    const float* n = o3::VertexFloat(mesh.get(), l, v, o3::kLayoutNX);
    const Vec3 p = Pos(mesh.get(), v);
    // The box is centred on the origin, so a vertex position also points away from the centre. On
    // the face x = 4 with normal (1, 0, 0) the product is 4; an inward normal would give -4.
    EXPECT_GT(p.x * n[0] + p.y * n[1] + p.z * n[2], 0.0f) << v;
  }
}

TEST_F(Rebuild, VoxelGridMergesAnLWithoutInnerFaces) {
  auto mesh = LMesh();
  ASSERT_TRUE(o3::BuildMeshVoxelGrid(mesh.get(), 0, 0, 3, 1, 3));
  ASSERT_GT(mesh->indexCount, 0);
  // Every face lies on the L's outside: the total area is the L's surface,
  // 2 x 5 (top and bottom) + 12 around the sides = 22, and no face centre lies inside.
  float area = 0;
  for (int32_t i = 0; i < mesh->indexCount; i += 3) {
    const Vec3 a = Pos(mesh.get(), mesh->indices[static_cast<size_t>(i)]);
    const Vec3 b = Pos(mesh.get(), mesh->indices[static_cast<size_t>(i) + 1]);
    const Vec3 c = Pos(mesh.get(), mesh->indices[static_cast<size_t>(i) + 2]);
    const Vec3 n = platform::math::Vec3Cross(platform::math::Vec3Subtract(b, a), platform::math::Vec3Subtract(c, a));
    // The cross product's length is twice the triangle's area. Had the two unit faces at the joint
    // survived, the sum would be 24 instead of 22.
    area += platform::math::Vec3Length(n) / 2;
    const Vec3 m{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    // The comparisons are strict, so centres on the outer surface pass. The second box is tested
    // from z = 0, not 1, so it takes in the shared corner and rejects a face left at z = 1.
    const bool insideA = m.x > 0 && m.x < 3 && m.y > 0 && m.y < 1 && m.z > 0 && m.z < 1;
    const bool insideB = m.x > 0 && m.x < 1 && m.y > 0 && m.y < 1 && m.z > 0 && m.z < 3;
    const bool joint = m.x > 0 && m.x < 1 && m.y > 0 && m.y < 1 && std::fabs(m.z - 1) < 1e-5f;
    EXPECT_FALSE(insideA || insideB || joint) << m.x << " " << m.y << " " << m.z;
  }
  EXPECT_NEAR(area, 22.0f, 1e-4f);
}

TEST_F(Rebuild, VoxelGridRefusesMoreThanSixteenBitsOfBoxes) {
  // 50 x 50 columns alternating between the lower and the upper half in z:
  // no two columns merge, so 2,500 boxes of six faces each are needed.
  std::vector<Tri> tris;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) {
      // Column (0, 0) fills z 0 to 25 and its neighbour (1, 0) fills 25 to 50, so side neighbours
      // share no more than an edge. At 24 vertices and 36 indices a box, the result would need
      // 60,000 vertices and 90,000 indices.
      const float z0 = (x + y) % 2 == 0 ? 0.0f : 25.0f;
      AddBox(tris, static_cast<float>(x), static_cast<float>(y), z0, static_cast<float>(x + 1),
             static_cast<float>(y + 1), z0 + 25.0f);
    }
  }
  auto mesh = MeshOf(tris);
  const std::vector<uint8_t> before = mesh->vertices;
  EXPECT_FALSE(o3::BuildMeshVoxelGrid(mesh.get(), 0, 0, 50, 50, 50));
  EXPECT_EQ(Error(), o3::kErrorRebuildTooLarge);
  EXPECT_EQ(mesh->vertices, before);
  // The source is unindexed, so a count still at 0 shows that the refusal came before any indices
  // were written to the mesh.
  EXPECT_EQ(mesh->indexCount, 0);
}

TEST_F(Rebuild, GridRaysMatchThePlainLoops) {
  // A deterministic soup of triangles besides the shapes.
  std::vector<Tri> soup;
  uint32_t seed = 12345;
  auto next = [&] {
    // A linear congruential step that relies on unsigned wraparound. From 12345 the seed becomes
    // 2644521496, whose upper bits masked to 15 give 7584, or about 2.31 on the 0 to 10 scale.
    seed = seed * 214013u + 2531011u;
    return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f * 10.0f;
  };
  // Braced lists evaluate their elements left to right, so the nine calls of next() fall in a
  // fixed order and the soup is the same on each run.
  for (int i = 0; i < 60; ++i) soup.push_back({{next(), next(), next()}, {next(), next(), next()}, {next(), next(), next()}});
  std::vector<std::unique_ptr<o3::MeshRecord>> meshes;
  meshes.push_back(LMesh());
  meshes.push_back(BoxMesh(-3, -1, -2, 5, 4, 7));
  meshes.push_back(MeshOf(soup));
  {
    auto sphere = std::make_unique<o3::MeshRecord>();
    ASSERT_TRUE(o3::MakeSphereMesh(true, sphere.get(), 0, 0, 0, 6, 8, 12, o3::kFvfPrimitive, 0));
    meshes.push_back(std::move(sphere));
  }
  const int32_t counts[][3] = {{3, 1, 3}, {8, 8, 8}, {12, 5, 20}};
  for (size_t m = 0; m < meshes.size(); ++m) {
    for (const auto& c : counts) {
      SCOPED_TRACE(testing::Message() << "mesh " << m << " counts " << c[0] << " " << c[1] << " " << c[2]);
      o3::MeshRecord fast, plain;
      // A rebuild replaces the mesh's geometry, so each setting gets its own copy of the same
      // source. Coverage is measured on the source itself, which is never rebuilt here.
      ASSERT_TRUE(o3::CopyMeshGeometry(&fast, meshes[m].get()));
      ASSERT_TRUE(o3::CopyMeshGeometry(&plain, meshes[m].get()));
      o3::SetRayTriangleGrid(true);
      const bool a = o3::BuildMeshVoxelGrid(&fast, 0, 0, c[0], c[1], c[2]);
      const int32_t coverFast = o3::GetMeshCoverage(meshes[m].get(), c[0], c[1], c[2]);
      o3::SetRayTriangleGrid(false);
      const bool b = o3::BuildMeshVoxelGrid(&plain, 0, 0, c[0], c[1], c[2]);
      const int32_t coverPlain = o3::GetMeshCoverage(meshes[m].get(), c[0], c[1], c[2]);
      // The outcomes are compared with each other, not with true: a refusal is fine as long as
      // both settings refuse. Vertices are then compared byte for byte, with no tolerance.
      EXPECT_EQ(a, b);
      EXPECT_EQ(fast.vertexCount, plain.vertexCount);
      EXPECT_EQ(fast.vertices, plain.vertices);
      EXPECT_EQ(fast.indices, plain.indices);
      EXPECT_EQ(coverFast, coverPlain);
    }
  }
}

// A flat grid of n x n quads at y = height (an unindexed list when unindexed is set).
std::unique_ptr<o3::MeshRecord> GridMesh(int n, float height, bool unindexed) {
  auto mesh = std::make_unique<o3::MeshRecord>();
  const int side = n + 1;
  EXPECT_TRUE(o3::SetupMeshData(mesh.get(), o3::kFvfPrimitive, side * side, unindexed ? 0 : n * n * 6));
  std::vector<uint32_t> corners;
  for (int z = 0; z < n; ++z) {
    for (int x = 0; x < n; ++x) {
      const uint32_t a = static_cast<uint32_t>(z * side + x);
      // Two triangles a quad, wound so that they face +y. With n = 20 a row holds 21 vertices, and
      // the first quad gives 0, 21, 1 and 1, 21, 22.
      for (uint32_t i : {a, a + side, a + 1, a + 1, a + side, a + side + 1}) corners.push_back(i);
    }
  }
  auto write = [&](o3::MeshRecord* m, int32_t v, uint32_t corner) {
    const float x = static_cast<float>(corner % side), z = static_cast<float>(corner / side);
    // A gentle bump, so the surface has something to keep.
    const float y = height + 0.5f * std::sin(x * 0.3f) * std::cos(z * 0.2f);
    o3::SetMeshVertexData(m, v, x, y, z, 0, 1, 0, 0, x / n, z / n);
  };
  if (unindexed) {
    // Sets the mesh up again with one vertex per corner: 2,400 for a 20 x 20 grid, where only 441
    // positions differ.
    EXPECT_TRUE(o3::SetupMeshData(mesh.get(), o3::kFvfPrimitive, static_cast<int32_t>(corners.size()), 0));
    for (size_t i = 0; i < corners.size(); ++i) write(mesh.get(), static_cast<int32_t>(i), corners[i]);
  } else {
    for (int v = 0; v < side * side; ++v) write(mesh.get(), v, static_cast<uint32_t>(v));
    for (size_t i = 0; i < corners.size(); ++i) mesh->indices[i] = static_cast<uint16_t>(corners[i]);
  }
  mesh->primitiveType = o3::kTriangleList;
  return mesh;
}

TEST_F(Rebuild, ReductionMeetsItsTargetThenHangsASkirt) {
  struct Case {
    const char* name;
    int n;
    bool unindexed;
    int32_t target;
    bool reached;  // a target the border's corners allow
  } cases[] = {
      {"indexed 20 x 20", 20, false, 100, true},
      {"unindexed 20 x 20 (welded first)", 20, true, 60, true},
      {"a target above the vertex count", 6, false, 1000, true},
      {"a target of 0 is clamped to 1", 6, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = GridMesh(c.n, 2.0f, c.unindexed);
    o3::MeshRecord* reduced = nullptr;
    ASSERT_TRUE(o3::ReduceMesh(mesh.get(), c.target, &reduced));
    // The caller owns the reduced mesh, so it is held here before any later check can leave the
    // test.
    std::unique_ptr<o3::MeshRecord> owned(reduced);
    const int32_t welded = (c.n + 1) * (c.n + 1);
    int32_t surface = 0, skirt = 0;
    for (int32_t v = 0; v < reduced->vertexCount; ++v) (Pos(reduced, v).y == -1.0f ? skirt : surface) += 1;
    // Only surface vertices count towards the target; the skirt comes on top. For the target of 0
    // the check is just that at least one of the 49 vertices went.
    EXPECT_LE(surface, c.reached ? std::min(c.target, welded) : welded - 1);
    if (c.target >= welded) { EXPECT_EQ(surface, welded); }
    if (!c.reached) {
      // Reduced as far as the surface allows; something is always left.
      EXPECT_GE(surface, 3);
      EXPECT_TRUE(o3::MeshIndicesValid(reduced));
      continue;
    }
    // The skirt: every side's vertices copied down to y = -1, two triangles per neighbouring pair.
    EXPECT_GE(skirt, 8);
    // A side with k vertices hangs k copies and k - 1 pairs, and corners are copied once for each
    // of their two sides. Four sides thus give skirt - 4 pairs of six indices. The unreduced 6 x 6
    // grid has 4 x 7 = 28 copies, 24 pairs and 144 skirt indices, leaving 216 for the surface.
    const int32_t surfaceIndices = reduced->indexCount - 6 * (skirt - 4);
    EXPECT_EQ(surfaceIndices % 3, 0);
    EXPECT_GT(surfaceIndices, 0);
    EXPECT_EQ(reduced->primitiveType, o3::kTriangleList);
    EXPECT_EQ(reduced->drawPrimitiveCount, reduced->indexCount / 3);
    EXPECT_TRUE(o3::MeshIndicesValid(reduced));
    EXPECT_FLOAT_EQ(reduced->bounds->boxMin.y, -1.0f);
    // The border keeps its rectangle.
    EXPECT_FLOAT_EQ(reduced->bounds->boxMin.x, 0.0f);
    EXPECT_FLOAT_EQ(reduced->bounds->boxMax.x, static_cast<float>(c.n));
    EXPECT_FLOAT_EQ(reduced->bounds->boxMax.z, static_cast<float>(c.n));
    // The skirt faces outwards: its triangles on the largest-x side point along +x.
    for (int32_t i = reduced->indexCount - 6 * (skirt - 4); i < reduced->indexCount; i += 3) {
      const Vec3 a = Pos(reduced, reduced->indices[static_cast<size_t>(i)]);
      const Vec3 b = Pos(reduced, reduced->indices[static_cast<size_t>(i) + 1]);
      const Vec3 d = Pos(reduced, reduced->indices[static_cast<size_t>(i) + 2]);
      const Vec3 n =
          platform::math::Vec3Cross(platform::math::Vec3Subtract(b, a), platform::math::Vec3Subtract(d, a));
      if (a.x == static_cast<float>(c.n) && b.x == a.x && d.x == a.x) { EXPECT_GE(n.x, 0.0f); }
      if (a.z == 0.0f && b.z == 0.0f && d.z == 0.0f) { EXPECT_LE(n.z, 0.0f); }
    }
  }
}

TEST_F(Rebuild, ReductionRefusesWhatItCannotHold) {
  o3::MeshRecord* result = nullptr;
  auto grid = GridMesh(4, 0, false);
  EXPECT_FALSE(o3::ReduceMesh(nullptr, 10, &result));
  EXPECT_FALSE(o3::ReduceMesh(grid.get(), 10, nullptr));
  // 22,000 separate triangles: 66,000 vertices that no weld joins and no target reduces.
  std::vector<Tri> tris;
  for (int i = 0; i < 22000; ++i) {
    const float x = static_cast<float>(i % 200), z = static_cast<float>(i / 200);
    // The legs are half a unit on a grid of whole units, so no two triangles share a corner and
    // welding cannot bring the 66,000 vertices under the 65,536 that 16-bit indices can address.
    tris.push_back({{x, 0, z}, {x, 0, z + 0.5f}, {x + 0.5f, 0, z}});
  }
  auto many = MeshOf(tris);
  engine::core::ErrorState()->code = 0;
  // The target lies above the vertex count, so reduction has nothing to remove and the size alone
  // must cause the refusal. The result stays null, leaving the caller nothing to free.
  EXPECT_FALSE(o3::ReduceMesh(many.get(), 100000, &result));
  EXPECT_EQ(Error(), o3::kErrorRebuildTooLarge);
  EXPECT_EQ(result, nullptr);
}

}  // namespace
}  // namespace objtest
