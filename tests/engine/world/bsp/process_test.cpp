/*
 * Tests joining the leaves of a built tree with portals, and stripping the faces that overlapping
 * meshes hide inside one another. The portal tests fill a tree with box quads, build it and only
 * then hand it to cProcessPRT, which stores its portals in that same tree, so results are read
 * from the tree and the attached statistics. The hidden surface tests lend raw mesh pointers to
 * cProcessHSR, keep the meshes alive themselves and read a separate result mesh.
 */
#include "engine/world/bsp/process.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/world/bsp/bsp_fixtures.h"

namespace {
using namespace engine::world::bsp;
using bsp_test::AddAll;
using bsp_test::BoxQuads;
using bsp_test::Quad;

bool Contains(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

TEST(BspPortals, ClosedRoomHasNoPortals) {
  cBSPTree tree;
  auto faces = BoxQuads({-1, -1, -1}, {1, 1, 1}, true);
  AddAll(tree, faces);
  ASSERT_EQ(tree.BuildTree(), kTreeOk);
  cProcessPRT portals;
  PortalStatistics stats;
  portals.SetStatistics(&stats);
  ASSERT_TRUE(portals.GeneratePortals(&tree));
  EXPECT_EQ(tree.PortalCount(), 0);
  // One node for each of the six walls; the room is a single leaf with solid space behind each
  // wall, so no node has two leaves to join.
  EXPECT_EQ(stats.nodes, 6);
  EXPECT_EQ(stats.portals, 0);
  EXPECT_FALSE(portals.GeneratePortals(nullptr));
}

TEST(BspPortals, RoomDividedByAWallGetsPortalsJoiningBothSides) {
  // A closed room with a pillar from floor to ceiling in its middle: the
  // space around the pillar is four leaves joined in a ring of four portals.
  std::vector<std::unique_ptr<cFace>> faces = BoxQuads({-4, -1, -1}, {4, 1, 1}, true);
  auto pillar = BoxQuads({-0.25f, -1, -0.5f}, {0.25f, 1, 0.5f}, false);
  // The pillar is as tall as the room, so its four sides are enough.
  for (int k : {0, 1, 4, 5}) faces.push_back(std::move(pillar[static_cast<size_t>(k)]));
  cBSPTree tree;
  AddAll(tree, faces);
  ASSERT_EQ(tree.BuildTree(), kTreeOk);
  ASSERT_EQ(tree.LeafCount(), 4);
  cProcessPRT portals;
  PortalStatistics stats;
  portals.SetStatistics(&stats);
  ASSERT_TRUE(portals.GeneratePortals(&tree));
  ASSERT_EQ(tree.PortalCount(), 4);
  EXPECT_EQ(stats.portals, 4);
  // Four portals with two ends each make eight ends, shared by four leaves.
  for (int32_t l = 0; l < tree.LeafCount(); ++l) EXPECT_EQ(tree.Leaf(l)->PortalCount(), 2) << l;
  int32_t stored = 0;
  for (int32_t i = 0; i < tree.PortalCount(); ++i) {
    const cBSPPortal* p = tree.Portal(i);
    // PortalCount counts slots and a slot can be empty, so the filled ones are counted apart.
    if (!p) continue;
    ++stored;
    EXPECT_EQ(p->leafCount, 2);
    EXPECT_NE(p->leaves[0], p->leaves[1]);
    EXPECT_TRUE(Contains(tree.Leaf(p->leaves[0])->portals, i)) << i;
    EXPECT_TRUE(Contains(tree.Leaf(p->leaves[1])->portals, i)) << i;
  }
  EXPECT_EQ(stored, 4);
  // Leaf sides relative to the root.
  for (int32_t l = 0; l < tree.LeafCount(); ++l) {
    const int32_t side = portals.LeafSideOfNode(l, 0);
    EXPECT_TRUE(side == 0 || side == 1) << l;
    EXPECT_TRUE(portals.IsLeafUnderNode(l, 0));
  }
}

TEST(BspPortals, DuplicatesKeepTheLargerPiece) {
  cBSPTree tree;
  tree.SetOptions(TreeOptions());
  auto faces = BoxQuads({-1, -1, -1}, {1, 1, 1}, true);
  AddAll(tree, faces);
  tree.BuildTree();
  // Slot 0 stays empty and slot 1 takes the stored portal, so a new portal would get index 2.
  tree.AddPortalSlot();
  tree.AddPortalSlot();
  auto small = std::make_unique<cBSPPortal>();
  small->vertices = {cVertex({0, 0, 0}), cVertex({1, 1, 0})};
  small->leaves[0] = 3, small->leaves[1] = 4;
  tree.SetPortal(1, std::move(small));
  cProcessPRT portals;
  portals.SetTree(&tree);

  struct Case {
    const char* what;
    float size;
    int32_t leafA, leafB;
    bool dropped;
    int32_t index;
  };
  // The stored portal has size 1 and joins leaves 3 and 4; the order of the two leaves does not
  // matter. The larger piece must come last: finding it empties slot 1, and the cases before it
  // compare against that portal.
  const std::vector<Case> cases = {
      {"equal size is dropped", 1, 4, 3, true, -1},
      {"smaller is dropped", 0.5f, 3, 4, true, -1},
      {"other leaves go past the end", 0.5f, 3, 5, false, 2},
      {"larger replaces under the same index", 2, 4, 3, false, 1},
  };
  for (const Case& c : cases) {
    cBSPPortal piece;
    piece.vertices = {cVertex({0, 0, 0}), cVertex({c.size, c.size, 0})};
    piece.leaves[0] = c.leafA, piece.leaves[1] = c.leafB;
    int32_t index = -1;
    EXPECT_EQ(portals.FindDuplicatePortal(piece, &index), c.dropped) << c.what;
    if (!c.dropped) {
      EXPECT_EQ(index, c.index) << c.what;
    }
  }
  EXPECT_EQ(tree.Portal(1), nullptr);  // the replaced one is gone

  // Pieces with fewer than two leaves are dropped by KeepPortals.
  PortalChain chain;
  chain.push_back(std::make_unique<cBSPPortal>());
  chain.back()->leafCount = 1;
  // The call succeeds though it stores nothing. The count is still the two slots added above,
  // because emptying slot 1 did not remove it.
  EXPECT_TRUE(portals.KeepPortals(std::move(chain)));
  EXPECT_EQ(tree.PortalCount(), 2);
  EXPECT_FALSE(portals.KeepPortals(PortalChain()));
}

std::unique_ptr<cMesh> MeshOf(std::vector<std::unique_ptr<cFace>> faces) {
  auto mesh = std::make_unique<cMesh>();
  mesh->faces = std::move(faces);
  // Must follow the move of the faces, since hidden surface removal compares mesh bounds.
  mesh->UpdateMeshBounds();
  return mesh;
}

TEST(BspHiddenSurfaces, DistantMeshesPassUnchanged) {
  auto a = MeshOf(BoxQuads({0, 0, 0}, {1, 1, 1}, false));
  auto b = MeshOf(BoxQuads({1.21f, 0, 0}, {2, 1, 1}, false));  // 0.21 apart: the widened bounds miss
  cProcessHSR hsr;
  HsrStatistics stats;
  hsr.SetStatistics(&stats);
  hsr.AddHSRMesh(a.get());
  hsr.AddHSRMesh(b.get());
  ASSERT_EQ(hsr.RemoveHiddenSurfaces(), 0);
  ASSERT_NE(hsr.ResultMesh(), nullptr);
  EXPECT_EQ(hsr.ResultMesh()->FaceCount(), 12);
  EXPECT_EQ(stats.meshes, 2);
  EXPECT_EQ(stats.facesIn, 12);
  EXPECT_EQ(stats.facesOut, 12);
  EXPECT_EQ(stats.facesRemoved, 0);
  for (const auto& f : hsr.ResultMesh()->faces) EXPECT_EQ(f->VertexCount(), 4);
  std::unique_ptr<cMesh> taken = hsr.TakeResultMesh();
  EXPECT_TRUE(taken);
  EXPECT_EQ(hsr.ResultMesh(), nullptr);
}

TEST(BspHiddenSurfaces, InterpenetratingCubesLoseWhatLiesInsideEachOther) {
  const cVector3 aLo(-1, -1, -1), aHi(1, 1, 1), bLo(0, 0, 0), bHi(2, 2, 2);
  auto a = MeshOf(BoxQuads(aLo, aHi, false));
  auto b = MeshOf(BoxQuads(bLo, bHi, false));
  cProcessHSR hsr;
  HsrStatistics stats;
  hsr.SetStatistics(&stats);
  hsr.AddHSRMesh(a.get());
  hsr.AddHSRMesh(b.get());
  ASSERT_EQ(hsr.RemoveHiddenSurfaces(), 0);
  const cMesh* result = hsr.ResultMesh();
  ASSERT_NE(result, nullptr);
  float area = 0;
  int32_t wholeBottom = 0;
  for (const auto& f : result->faces) {
    const cVector3 c = bsp_test::Centroid(*f);
    EXPECT_FALSE(bsp_test::StrictlyInside(c, aLo, aHi) && bsp_test::StrictlyInside(c, bLo, bHi));
    // A piece lies on its own cube's surface, so its centre can be strictly inside the other cube
    // only; both checks can run without knowing the owner.
    EXPECT_FALSE(bsp_test::StrictlyInside(c, bLo, bHi)) << c.x << " " << c.y << " " << c.z;
    EXPECT_FALSE(bsp_test::StrictlyInside(c, aLo, aHi)) << c.x << " " << c.y << " " << c.z;
    area += GetPolygonArea(*f);
    // a's bottom is cut by b's planes, but every part survives: it comes back whole.
    if (f->VertexCount() == 4 && f->normal == cVector3(0, -1, 0) && c.y == -1 && c.x == 0 && c.z == 0)
      ++wholeBottom;
  }
  EXPECT_EQ(wholeBottom, 1);
  // The union's surface: two cubes of area 24 minus the hidden 3 + 3 unit squares.
  EXPECT_NEAR(area, 48 - 6, 1e-3);
  // Cutting adds faces while hiding removes them, so this is a net difference, not a count of
  // hidden faces.
  EXPECT_EQ(stats.facesRemoved, stats.facesIn - stats.facesOut);
}
}  // namespace
