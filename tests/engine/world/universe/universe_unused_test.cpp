// The universe operations the game does not use.
#include <gtest/gtest.h>

#include "engine/object3d/mesh_settings.h"
#include "engine/world/universe/unused_operations.h"
#include "tests/engine/world/universe/universe_fixture.h"

namespace unitest {
namespace {

using UniverseUnusedTest = UniverseTest;

TEST_F(UniverseUnusedTest, LoosePointTestAddsTheToleranceBeforeBothComparisons) {
  w::UniverseNode node;
  node.centre = UVec3{50, 50, 50};
  node.halfSize = UVec3{50, 50, 50};
  EXPECT_TRUE(w::NodeContainsPointLoose(&node, -0.005f, 50, 50));
  EXPECT_FALSE(w::NodeContainsPointLoose(&node, -0.02f, 50, 50));
  EXPECT_FALSE(w::NodeContainsPointLoose(&node, 50, 100, 50));
  EXPECT_TRUE(w::NodeContainsPointLoose(&node, 50, 99.98f, 50));
  EXPECT_FALSE(w::NodeContainsPointLoose(nullptr, 0, 0, 0));
  EXPECT_FALSE(w::UniverseStub(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13));
}

TEST_F(UniverseUnusedTest, NodeBspTreeLeavesTransparentMeshesAndSkipsBadIndices) {
  EXPECT_TRUE(w::BuildUniverseBspTree(nullptr));
  w::UniverseNode node;
  node.skipFaces = 7;
  EXPECT_TRUE(w::BuildUniverseBspTree(&node));  // no meshes
  EXPECT_EQ(node.skipFaces, 7u);
  o3::MeshRecord box;
  ASSERT_TRUE(o3::MakeBoxMesh(true, &box, -50, -50, -50, 50, 50, 50, o3::kFvfPrimitive, 0));
  o3::CalculateMeshBounds(&box);
  node.meshes.push_back(&box);
  box.MutableRender().transparency = 1;
  EXPECT_TRUE(w::BuildUniverseBspTree(&node));
  EXPECT_EQ(node.skipFaces, 7u);
  EXPECT_TRUE(node.bspFaces.empty());
  box.MutableRender().transparency = 0;
  ASSERT_FALSE(box.indices.empty());
  box.indices[0] = 60000;  // names no vertex: that triangle is left out
  EXPECT_TRUE(w::BuildUniverseBspTree(&node));
  EXPECT_EQ(node.bspFaces.size(), node.skipFaces);
}

struct QuadSpec {
  UVec3 c[4];  // a rectangle in order
  UVec3 normal;
};

// One unindexed mesh holding each rectangle as the triangles (c0, c1, c2) and (c0, c2, c3).
o3::MeshRecord* QuadMesh(const std::vector<QuadSpec>& quads) {
  auto* m = new o3::MeshRecord;
  const int32_t vertices = static_cast<int32_t>(quads.size()) * 6;
  EXPECT_TRUE(o3::SetupMeshData(m, o3::kFvfPrimitive, vertices, 0));
  int32_t v = 0;
  for (const QuadSpec& q : quads) {
    for (int k : {0, 1, 2, 0, 2, 3}) {
      o3::SetVertexData(o3::kFvfPrimitive, m->vertices.data(), v++, q.c[k].x, q.c[k].y, q.c[k].z, q.normal.x,
                        q.normal.y, q.normal.z, 0, 0, 0);
    }
  }
  m->drawVertexCount = vertices;
  m->drawPrimitiveCount = vertices / 3;
  return m;
}

TEST_F(UniverseUnusedTest, BackToBackWallsGoOneSidedWallsFloorsAndCeilingsStay) {
  const UVec3 a{100, 0, 0}, b{100, 50, 0}, c{100, 50, 200}, d{100, 0, 200};
  const UVec3 e{300, 0, 0}, f{300, 50, 0}, g{300, 50, 200}, h{300, 0, 200};
  const UVec3 p{0, 50, 0}, q{200, 50, 0}, r{200, 50, 50}, s{0, 50, 50};
  o3::MeshRecord* mesh = QuadMesh({
      {{a, b, c, d}, {-1, 0, 0}},  // back to back with the next
      {{a, d, c, b}, {1, 0, 0}},
      {{e, f, g, h}, {-1, 0, 0}},  // one-sided
      {{p, q, r, s}, {0, 1, 0}},   // a floor and a ceiling on each other
      {{p, s, r, q}, {0, -1, 0}},
  });
  U()->universeMeshes.push_back(mesh);
  w::RemoveBackToBackQuads();
  ASSERT_EQ(mesh->vertexCount, 18);
  EXPECT_EQ(mesh->drawPrimitiveCount, 6);
  // What is left is the one-sided wall, then the floor and the ceiling, in order.
  EXPECT_EQ(o3::GetMeshVertexPositionX(mesh, 0), 300.0f);
  EXPECT_EQ(o3::GetMeshVertexPositionY(mesh, 6), 50.0f);
  EXPECT_EQ(o3::GetMeshVertexNormalY(mesh, 12), -1.0f);
}

}  // namespace
}  // namespace unitest
