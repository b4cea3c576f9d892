// Building the universe: cells, mesh assignment, node faces, areas and portals.
#include <gtest/gtest.h>

#include "tests/engine/world/universe/universe_fixture.h"

namespace unitest {
namespace {

TEST_F(UniverseTest, DefaultGridAndTheCellsOfAnEmptyBuild) {
  ASSERT_NE(U(), nullptr);
  EXPECT_EQ(w::SetUniverseNodeSize(U(), 10, 10, 10), 0);  // made once at the module's set-up
  EXPECT_EQ(w::BuildUniverse(), 1);
  EXPECT_EQ(U()->gridSize[0], 60);
  EXPECT_EQ(U()->gridSize[1], 60);
  EXPECT_EQ(U()->gridSize[2], 60);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(w::UniverseCellOf(U(), axis, -50), 29);
    EXPECT_EQ(w::UniverseCellOf(U(), axis, 50), 30);
  }
  // The minimum bounds -100..100 x 0..100 x -100..100 hold four cells.
  ASSERT_EQ(U()->nodeCount, 4);
  for (int32_t i = 0; i < 4; ++i) {
    const w::UniverseNode& n = U()->nodes[i];
    EXPECT_EQ(std::abs(n.centre.x), 50.0f);
    EXPECT_EQ(n.centre.y, 50.0f);
    EXPECT_EQ(std::abs(n.centre.z), 50.0f);
    EXPECT_EQ(U()->cellGrid[static_cast<size_t>(n.cellIndex)], &n);
  }
  // Neighbours across every inner face, none at the edge.
  w::UniverseNode* a = NodeAt(-50, 50, -50);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->neighbours[4], NodeAt(50, 50, -50));
  EXPECT_EQ(a->neighbours[1], NodeAt(-50, 50, 50));
  EXPECT_EQ(a->neighbours[0], nullptr);
  EXPECT_EQ(a->neighbours[5], nullptr);
  EXPECT_EQ(a->neighbours[2], nullptr);
  // With no walls the four cells are one area without portals.
  ASSERT_EQ(U()->areas.size(), 1u);
  EXPECT_EQ(w::UniverseAreaCount, 1);
  EXPECT_EQ(U()->areas[0]->nodes.size(), 4u);
  EXPECT_TRUE(U()->areas[0]->portals.empty());
}

TEST_F(UniverseTest, GridExtentsThatCannotBeAllocatedLeaveNoCells) {
  struct Case {
    float half;
    int32_t nodes;
  };
  // Ten cells per side at 500; far too many at 1e6 and at a huge float; none at 20.
  const Case cases[] = {{500, 4}, {1.0e6f, 0}, {3.0e38f, 0}, {20, 0}};
  for (const Case& c : cases) {
    o3::MakeUniverse(c.half, c.half, c.half);
    ASSERT_NE(U(), nullptr);
    EXPECT_EQ(w::BuildUniverse(), 1) << c.half;
    EXPECT_EQ(U()->nodeCount, c.nodes) << c.half;
    EXPECT_EQ(U()->cellGrid.empty(), c.nodes == 0) << c.half;
  }
}

TEST_F(UniverseTest, MeshAcrossCellsIsListedInEachButItsTrianglesOnlyWhereItsCentreLies) {
  const int32_t n = Box(-10, 10, -10, 10, 20, 10, 0, 7);
  ASSERT_EQ(U()->buildMeshes.size(), 1u);
  EXPECT_EQ(o3::ObjectInSlot(n)->drawnByStaticWorld, 1);
  o3::MeshRecord* mesh = U()->buildMeshes[0];
  EXPECT_EQ(mesh->universeWorldSpace, 1);
  EXPECT_EQ(mesh->universeSourceObject, n);
  EXPECT_NEAR(mesh->bounds->boxMin.x, -10.0f, 1e-4f);
  EXPECT_NEAR(mesh->bounds->boxMax.y, 20.0f, 1e-4f);
  w::BuildUniverse();
  ASSERT_EQ(U()->nodeCount, 4);
  for (int32_t i = 0; i < 4; ++i) {
    const w::UniverseNode& node = U()->nodes[i];
    ASSERT_EQ(node.meshes.size(), 1u);
    EXPECT_EQ(node.meshVertexTotal, static_cast<uint32_t>(mesh->vertexCount));
    // The centre (0, 15, 0) lies in the cell whose box ends at 0 on x and z.
    const bool holder = node.centre.x < 0 && node.centre.z < 0;
    EXPECT_EQ(node.triangles.size(), holder ? 12u : 0u) << node.centre.x << "," << node.centre.z;
    if (holder) {
      EXPECT_EQ(node.triangles[0].tag, 7);
      // Stored in ellipsoid space, the box in world units.
      EXPECT_NEAR(node.triangleMin.x, -10.0f, 1e-3f);
      EXPECT_NEAR(node.triangleMax.y, 20.0f, 1e-3f);
      for (const w::UniverseTriangle& t : node.triangles) EXPECT_LE(std::abs(t.corners[1]), 20.0f / 30.0f + 1e-4f);
    } else {
      EXPECT_EQ(node.triangleMin.x, 999999.0f);
    }
  }
}

TEST_F(UniverseTest, TakingRefusesWhatCannotBeTaken) {
  o3::MakeObjectBox(1, 10, 10, 10);
  o3::MakeObjectBox(2, 10, 10, 10);
  o3::PositionObject(2, 5000, 0, 0);  // outside the root node
  o3::MakeObjectBox(3, 10, 10, 10);
  o3::ObjectInSlot(3)->meshes[0]->visible = 0;
  EXPECT_EQ(w::AddObjectToUniverse(9, 0, 0, 0, 0), 0);  // no object
  EXPECT_EQ(w::AddLimbToUniverse(1, 5, 0, 0, 0, 0), 0);  // no limb
  EXPECT_EQ(w::AddLimbToUniverse(3, 0, 0, 0, 0, 0), 0);  // hidden
  EXPECT_EQ(w::AddObjectToUniverse(2, 0, 0, 0, 0), 0);
  EXPECT_TRUE(U()->buildMeshes.empty());
  EXPECT_EQ(w::AddLimbToUniverse(1, 0, 1, 3, 2, 2), 1);
  ASSERT_EQ(U()->buildMeshes.size(), 1u);
  EXPECT_EQ(U()->buildMeshes[0]->staticWorldValues[0], 3);
  EXPECT_EQ(U()->buildMeshes[0]->universeShadowMode, 2);
  ASSERT_NE(U()->alternativeMeshes[0], nullptr);  // the box of collision mode 1
  ASSERT_EQ(U()->shadowCasters.size(), 1u);
  EXPECT_EQ(U()->shadowCasters[0].mesh, U()->buildMeshes[0]);
  EXPECT_EQ(w::UniverseNoOp(5), 1);
}

TEST_F(UniverseTest, CoverKindsCloseAndOpenFacesInTheOrderTheyCome) {
  struct Case {
    const char* what;
    bool grilleFirst, grille, wall;
    uint8_t open;
    int32_t kind;
  };
  const Case cases[] = {
      {"wall alone", false, false, true, 0, 2},
      {"grille alone", false, true, false, 1, 1},
      {"grille after the wall", false, true, true, 0, 2},
      {"wall after the grille", true, true, true, 0, 2},
  };
  for (const Case& c : cases) {
    o3::MakeUniverse(3000, 3000, 3000);
    if (c.grille && c.grilleFirst) Grille(0, 0);
    if (c.wall) WallX(0, 0);
    if (c.grille && !c.grilleFirst) Grille(0, 0);
    w::BuildUniverse();
    for (o3::MeshRecord* m : U()->buildMeshes) {
      EXPECT_EQ(m->universeCoverKind, m->universeRequestedKind) << c.what;  // the grille measures as partly covering
    }
    w::UniverseNode* left = NodeAt(-50, 50, 50);
    w::UniverseNode* right = NodeAt(50, 50, 50);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->faces[4].open, c.open) << c.what;
    EXPECT_EQ(left->faces[4].coverKind, c.kind) << c.what;
    EXPECT_EQ(right->faces[5].open, c.open) << c.what;
    EXPECT_EQ(right->faces[5].coverKind, c.kind) << c.what;
    EXPECT_NE(left->faces[4].cover, nullptr);
    // The cells beside, at z -50, keep their faces open.
    EXPECT_EQ(NodeAt(-50, 50, -50)->faces[4].open, 1) << c.what;
    EXPECT_EQ(NodeAt(-50, 50, -50)->faces[4].coverKind, 0) << c.what;
  }
}

TEST_F(UniverseTest, FacesAreTheNodesCornersInStripOrder) {
  w::UniverseNode node;
  node.centre = UVec3{10, 20, 30};
  node.halfSize = UVec3{1, 2, 3};
  node.faces[2].open = 0;
  w::BuildNodeFaces(&node, true, 0xFF00FF00u);
  const w::UniverseBoxVertex& v = node.faces[4].vertices[1];  // +x face: (+, +, +)
  EXPECT_EQ(v.x, 11.0f);
  EXPECT_EQ(v.y, 22.0f);
  EXPECT_EQ(v.z, 33.0f);
  EXPECT_EQ(v.nx, 1.0f);
  EXPECT_EQ(v.colour, 0xFF00FF00u);
  EXPECT_EQ(node.faces[0].vertices[3].z, 27.0f);  // -z face: (-, -, -)
  EXPECT_EQ(node.faces[0].vertices[3].u, 1.0f);
  EXPECT_EQ(node.faces[2].open, 1);
}

TEST_F(UniverseTest, RoomsJoinedByADoorGiveAnAreaEachAndAPortalEachWay) {
  struct Case {
    bool grille;
    int32_t kind;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    o3::MakeUniverse(3000, 3000, 3000);
    ThreeRooms(c.grille);
    w::BuildUniverse();
    ASSERT_EQ(U()->areas.size(), 3u);
    const int32_t a = AreaOf({0, 50, 0}), b = AreaOf({200, 50, 0}), cc = AreaOf({400, 50, 0});
    ASSERT_TRUE(a >= 0 && b >= 0 && cc >= 0);
    EXPECT_TRUE(a != b && b != cc && a != cc);
    const w::UniverseArea& A = *U()->areas[a];
    const w::UniverseArea& B = *U()->areas[b];
    EXPECT_EQ(A.boxMin.x, -100.0f);
    EXPECT_EQ(A.boxMax.x, 100.0f);
    EXPECT_EQ(B.boxMax.x, 300.0f);
    EXPECT_EQ(A.nodes.size(), 4u);
    ASSERT_EQ(A.portals.size(), 1u);
    ASSERT_EQ(B.portals.size(), 1u);
    EXPECT_EQ(A.portalCount, 1);
    EXPECT_TRUE(U()->areas[cc]->portals.empty());
    const w::UniversePortal& p = *A.portals[0];
    EXPECT_EQ(p.target, b);
    EXPECT_EQ(p.direction, 5);  // +x
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.boxMin.x, 100.0f);
    EXPECT_EQ(p.boxMax.x, 100.0f);
    EXPECT_EQ(p.boxMin.z, 0.0f);
    EXPECT_EQ(p.boxMax.z, 100.0f);
    EXPECT_EQ(p.boxMax.y, 100.0f);
    EXPECT_EQ(p.centre.z, 50.0f);
    // Direction 5's corners: (X1, Y1, Z0), (X1, Y1, Z1), (X1, Y0, Z1), (X1, Y0, Z0).
    EXPECT_EQ(p.corners[0].z, 0.0f);
    EXPECT_EQ(p.corners[1].z, 100.0f);
    EXPECT_EQ(p.corners[2].y, 0.0f);
    ASSERT_NE(p.displayNode, nullptr);
    EXPECT_EQ(p.displayNode->faces[0].vertices[0].colour, c.kind == 1 ? 0xFF00FF00u : 0xFFFF0000u);
    const w::UniversePortal& back = *B.portals[0];
    EXPECT_EQ(back.target, a);
    EXPECT_EQ(back.direction, 4);
    EXPECT_EQ(back.kind, c.kind);
  }
}

TEST_F(UniverseTest, ADoorRowBrokenByAClosedCellGivesTwoPortals) {
  Floor(-100, -100, 100, 200);
  Floor(100, -100, 300, 200);
  WallX(100, 0);  // the middle of three cells along z
  w::BuildUniverse();
  ASSERT_EQ(U()->areas.size(), 2u);
  const w::UniverseArea& A = *U()->areas[AreaOf({0, 50, 50})];
  ASSERT_EQ(A.portals.size(), 2u);
  EXPECT_EQ(A.portals[0]->boxMin.z, -100.0f);
  EXPECT_EQ(A.portals[0]->boxMax.z, 0.0f);
  EXPECT_EQ(A.portals[1]->boxMin.z, 100.0f);
  EXPECT_EQ(A.portals[1]->boxMax.z, 200.0f);
  // A second portal pass starts the lists and counts again.
  w::BuildUniversePortals();
  EXPECT_EQ(U()->areas[0]->portalCount, static_cast<int32_t>(U()->areas[0]->portals.size()));
}

TEST_F(UniverseTest, AreasTouchingOnlyAlongAnEdgeGetNoPortal) {
  // Four cells, every inner face walled: four areas, diagonal pairs touch along an edge only.
  WallX(0, -100);
  WallX(0, 0);
  WallZ(0, -100);
  WallZ(0, 0);
  w::BuildUniverse();
  ASSERT_EQ(U()->areas.size(), 4u);
  for (const auto& area : U()->areas) EXPECT_TRUE(area->portals.empty());
}

TEST_F(UniverseTest, TheSameLevelAlwaysGivesTheSameAreasAndASecondBuildStartsAfresh) {
  ThreeRooms();
  w::BuildUniverse();
  std::vector<std::pair<UVec3, UVec3>> first;
  for (const auto& a : U()->areas) first.emplace_back(a->boxMin, a->boxMax);
  // Growth towards -z first, from the first node in node order (highest x and z).
  EXPECT_EQ(first[0].first.x, 300.0f);
  w::BuildUniverse();
  ASSERT_EQ(U()->areas.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(U()->areas[i]->boxMin.x, first[i].first.x);
    EXPECT_EQ(U()->areas[i]->boxMax.z, first[i].second.z);
  }
  EXPECT_EQ(w::UniverseAreaCount, 3);
  EXPECT_EQ(U()->areas[1]->portals.size() + U()->areas[2]->portals.size(), 2u);
}

}  // namespace
}  // namespace unitest
