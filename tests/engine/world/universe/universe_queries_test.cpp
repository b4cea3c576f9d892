// Rays, the ellipsoid slide and the visibility and mesh queries of a built universe.
#include <gtest/gtest.h>

#include "engine/object3d/universe_commands.h"
#include "engine/world/object_ray.h"
#include "engine/world/slide.h"
#include "tests/engine/world/universe/universe_fixture.h"

namespace unitest {
namespace {

class UniverseQueries : public UniverseTest {
 protected:
  void SetUp() override {
    UniverseTest::SetUp();
    ThreeRooms(false, 9);
  }
  void Build() { w::BuildUniverse(); }
};

TEST_F(UniverseQueries, RaysStopAtTheNearestWall) {
  Build();
  struct Case {
    const char* what;
    UVec3 from, to;
    int32_t expected;
    float hitX;  // of the report; 0: not checked
  };
  const Case cases[] = {
      {"a hit at 0.4 counts as 1", {98.6f, 50, -50}, {200, 50, -50}, 1, 99},
      {"through the door and on to the closed wall", {0, 50, 50}, {400, 50, 50}, 299, 299},
      {"the nearest hit lies beyond the end", {100.5f, 50, -50}, {100, 50, -50}, 0, 99},
      {"short of every wall", {120, 50, 50}, {200, 50, 50}, 0, 0},
  };
  for (const Case& c : cases) {
    w::LastRayHit() = w::RayHitInfo{};
    EXPECT_EQ(o3::UniverseRayCast(c.from.x, c.from.y, c.from.z, c.to.x, c.to.y, c.to.z), c.expected) << c.what;
    if (c.hitX != 0) { EXPECT_NEAR(w::LastRayHit().hitPoint.x, c.hitX, 1e-3f) << c.what; }
    EXPECT_EQ(U()->rayShown, 1);
    EXPECT_EQ(U()->rayEnd.x, c.to.x) << c.what;
  }
  EXPECT_EQ(w::StaticSlide().triangleTag, 0);  // the last ray met nothing
  o3::UniverseRayCast(250, 50, -50, 400, 50, -50);
  EXPECT_EQ(w::StaticSlide().triangleTag, 9);
  EXPECT_NE(w::LastUniverseRayMesh(), nullptr);
}

TEST_F(UniverseQueries, SegmentsAndSingleMeshRays) {
  Build();
  o3::MeshRecord* wall = U()->buildMeshes[U()->buildMeshes.size() - 2];  // B-C at z -100..0
  EXPECT_TRUE(w::IsSegmentBlockedByMesh(wall, {250, 50, -50}, {350, 50, -50}));
  EXPECT_FALSE(w::IsSegmentBlockedByMesh(wall, {250, 50, -50}, {298.995f, 50, -50}));  // within 0.01
  EXPECT_FALSE(w::IsSegmentBlockedByMesh(wall, {250, 50, 50}, {350, 50, 50}));
  EXPECT_TRUE(w::RayHitsMesh(wall, {250, 50, -50}, {260, 50, -50}));  // a ray goes on past its end
  EXPECT_FALSE(w::RayHitsMesh(wall, {250, 50, -50}, {240, 50, -50}));
}

TEST_F(UniverseQueries, TheSlideStopsShortOfWallsInWorldUnits) {
  Build();
  // Ending in no node: nothing gathered, the result cleared but valid.
  w::StaticSlide().movement = UVec3{5, 5, 5};
  EXPECT_EQ(o3::UniverseSlide(0, 50, 0, 0, 50, 2900, 1), 0);
  EXPECT_EQ(w::StaticSlide().valid, 1);
  EXPECT_EQ(w::StaticSlide().movement.x, 0.0f);
  // Walking into the wall at x 299: the ellipsoid (radius 10 across) stops short of it.
  EXPECT_EQ(o3::UniverseSlide(250, 50, -50, 305, 50, -50, 1), 1);
  EXPECT_EQ(w::StaticSlide().valid, 1);
  EXPECT_GT(w::StaticSlide().endPosition.x, 285.0f);
  EXPECT_LE(w::StaticSlide().endPosition.x, 289.01f);
  EXPECT_EQ(w::StaticSlide().triangleTag, 9);
  EXPECT_EQ(U()->statistics[3], 1);
  EXPECT_GT(U()->statistics[2], 0);
  // Near the wall but not reaching it: triangles gathered, no contact.
  EXPECT_EQ(o3::UniverseSlide(250, 50, -50, 280, 50, -50, 1), 0);
  EXPECT_EQ(U()->statistics[3], 2);
  // The gathered corners are in world units.
  ASSERT_FALSE(U()->triangles.empty());
  for (size_t i = 0; i < U()->triangles.size(); i += 3) EXPECT_GE(U()->triangles[i], 298.999f);
}

TEST_F(UniverseQueries, BoxesAreSeenThroughOpenPortalsOnly) {
  struct Case {
    bool grille;
    bool seenThroughDoor;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    o3::MakeUniverse(3000, 3000, 3000);
    ThreeRooms(c.grille);
    w::BuildUniverse();
    const int32_t a = AreaOf({0, 50, 0});
    const UVec3 eye{-90, 50, 50};
    EXPECT_TRUE(w::IsBoxVisibleThroughPortals(0, eye, {400, 50, 0}, {5, 5, 5}));
    EXPECT_TRUE(w::IsBoxVisibleThroughPortals(a + 1, eye, {0, 50, 0}, {5, 5, 5}));
    U()->seenPlaneSets.clear();
    EXPECT_FALSE(w::IsBoxVisibleThroughPortals(a + 1, eye, {200, 50, 50}, {5, 5, 5}));
    EXPECT_EQ(!U()->seenPlaneSets.empty(), c.seenThroughDoor) << "grille " << c.grille;
    U()->seenPlaneSets.clear();
    EXPECT_FALSE(w::IsBoxVisibleThroughPortals(a + 1, eye, {400, 50, 50}, {5, 5, 5}));
    EXPECT_TRUE(U()->seenPlaneSets.empty());  // behind a closed wall
    // The frame's walk passes the grille all the same.
    cam::PositionCamera(0, eye.x, eye.y, eye.z);
    cam::PointCamera(0, 400, 50, 50);
    RenderFrame();
    EXPECT_EQ(U()->areas[AreaOf({200, 50, 0})]->visible, 1) << "grille " << c.grille;
  }
}

TEST_F(UniverseQueries, MeshListsOfBoxesNodesAndAreas) {
  Build();
  w::CollectMeshesInBox({150, 60, -10}, {110, -10, 10});
  ASSERT_FALSE(U()->boxMeshes.empty());
  for (o3::MeshRecord* m : U()->boxMeshes) {
    EXPECT_TRUE(w::UniverseBoxesOverlap(m->bounds->boxMin, m->bounds->boxMax, {110, -10, -10}, {150, 60, 10}));
  }
  std::vector<o3::MeshRecord*> nodes;
  w::CollectNodeMeshes(nodes);
  size_t listed = 0;
  for (int32_t i = 0; i < U()->nodeCount; ++i) listed += U()->nodes[i].meshes.size();
  EXPECT_EQ(nodes.size(), listed);
  // A built universe keeps no merged area meshes: the area lists are empty.
  std::vector<o3::MeshRecord*> areas;
  o3::GetUniverseMeshListEntry(areas);
  EXPECT_TRUE(areas.empty());
  auto slot = std::make_shared<w::MeshSlot>();
  slot->mesh = U()->buildMeshes[0];
  U()->areas[0]->meshLists[1].push_back(slot);
  U()->areas[1]->meshLists[2].push_back(slot);  // list 2 is not collected
  w::CollectUniverseMeshes(areas);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0], U()->buildMeshes[0]);
}

TEST_F(UniverseQueries, DamagedRecordsArePassedOver) {
  Build();
  // A portal into no area and one with no direction: the walk and the search go on without them.
  const int32_t a = AreaOf({0, 50, 0});
  w::AddUniversePortal(U()->areas[a].get(), 99, 5, {100, 0, 0}, {100, 100, 100}, 0);
  w::AddUniversePortal(U()->areas[a].get(), AreaOf({200, 50, 0}), 7, {100, 0, 0}, {100, 100, 100}, 0);
  EXPECT_EQ(U()->areas[a]->portals.back()->corners[0].x, 0.0f);  // no corners for an unknown direction
  cam::PositionCamera(0, -90, 50, 50);
  cam::PointCamera(0, 400, 50, 50);
  RenderFrame();
  EXPECT_EQ(U()->areas[AreaOf({200, 50, 0})]->visible, 1);
  EXPECT_FALSE(w::IsBoxVisibleThroughPortals(a + 1, {-90, 50, 50}, {200, 50, 50}, {5, 5, 5}));
  // A mesh whose last index names no vertex: that triangle gives no collision triangle and no hit.
  o3::MeshRecord mesh;
  ASSERT_TRUE(o3::MakeBoxMesh(true, &mesh, 0, 0, 0, 10, 10, 10, o3::kFvfPrimitive, 0));
  w::UniverseNode node;
  w::AddMeshTrianglesToNode(&node, &mesh, 1);
  EXPECT_EQ(node.triangles.size(), 12u);
  mesh.indices[35] = 500;
  node.triangles.clear();
  w::AddMeshTrianglesToNode(&node, &mesh, 1);
  EXPECT_EQ(node.triangles.size(), 11u);
  float best = 99999.0f;
  EXPECT_TRUE(w::IntersectRayWithMesh(&mesh, {5, 5, -50}, {5, 5, 50}, &best, nullptr, nullptr, nullptr, nullptr, false));
}

TEST_F(UniverseQueries, ARemadeUniverseDropsTheStaticBoxes) {
  ASSERT_EQ(links_.world.MakeStaticCollisionBox(0, 0, 0, 10, 10, 10), 1);
  EXPECT_EQ(links_.world.CheckStaticLine(-5, 5, 5, 20, 5, 5, 0.5f, 1), 1);
  o3::MakeUniverse(2000, 2000, 2000);
  EXPECT_EQ(links_.world.CheckStaticLine(-5, 5, 5, 20, 5, 5, 0.5f, 1), 0);
}

TEST(UniverseDirections, AheadOnlyForTheSixDirections) {
  struct Case {
    int32_t direction;
    UVec3 point;
    bool ahead;
  };
  const Case cases[] = {{0, {0, 0, 1}, true},  {0, {0, 0, -1}, false}, {1, {0, 0, -1}, true}, {2, {0, 1, 0}, true},
                        {3, {0, 1, 0}, false}, {4, {-1, 0, 0}, true},  {5, {-1, 0, 0}, false}, {5, {0, 0, 0}, true},
                        {6, {0, 0, 0}, false}, {-1, {0, 0, 0}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(w::IsAheadInDirection(c.direction, c.point, {0, 0, 0}), c.ahead) << c.direction;
  }
}

}  // namespace
}  // namespace unitest
