// The per-pass step: the camera's area, the portal walk, the frame stamp and the
// tracked objects' visibility.
#include <gtest/gtest.h>

#include "engine/object3d/universe_commands.h"
#include "tests/engine/world/universe/universe_fixture.h"

namespace unitest {
namespace {

// Runs frames over small levels and reads back what the per-pass step left: the camera's area
// number, the areas' visible flags, the mesh stamps and the tracked objects' flags. A level is
// laid out from boxes, built, and then viewed by placing camera 0 with Look before a frame is
// rendered. CameraAreaNumber is a global, one above the area's index and 0 for none, and it
// carries over from one frame to the next.
class UniverseFrame : public UniverseTest {
 protected:
  void Look(const UVec3& eye, const UVec3& at) {
    cam::PositionCamera(0, eye.x, eye.y, eye.z);
    cam::PointCamera(0, at.x, at.y, at.z);
    cam::SetCameraRange(0, 1, 5000);
  }
  // A small cube at a point, tracked by the universe.
  int32_t Tracked(const UVec3& at) {
    const int32_t n = next_++;
    o3::MakeObjectCube(n, 10);
    o3::PositionObject(n, at.x, at.y, at.z);
    o3::AddDynamicObjectToUniverseEntry(n);
    return n;
  }
  o3::MeshRecord* FloorMesh(int32_t area) {
    for (w::UniverseNode* node : U()->areas[area]->nodes) {
      for (o3::MeshRecord* m : node->meshes) {
        // A floor slab's top is at y 1, while walls and grilles reach y 100, so a top below 2
        // picks out the floor. Null comes back if the area has none.
        if (m->bounds->boxMax.y < 2) return m;
      }
    }
    return nullptr;
  }
};

TEST_F(UniverseFrame, WithoutAreasNothingChanges) {
  const int32_t n = Tracked({0, 50, 0});
  o3::ObjectInSlot(n)->areaVisible = 0;
  Look({0, 50, -200}, {0, 50, 0});
  RenderFrame();
  EXPECT_EQ(w::CameraAreaNumber, 0);
  EXPECT_EQ(o3::ObjectInSlot(n)->area, -1);
  EXPECT_EQ(o3::ObjectInSlot(n)->areaVisible, 0);
}

TEST_F(UniverseFrame, CameraAreaIsCachedKeptAndTheFirstAreaWins) {
  ThreeRooms();
  w::BuildUniverse();
  const int32_t a = AreaOf({0, 50, 0}), b = AreaOf({200, 50, 0});
  struct Step {
    const char* what;
    UVec3 eye;
    int32_t before;  // set first; -1 keeps what the previous step left
    int32_t expected;
  };
  // The steps depend on their order, since each frame starts from the area number the last one
  // left. At x 100 the eye is on the edge of both A and B: a cached B stays, but from 0 the lower
  // index wins.
  const Step steps[] = {
      {"in A", {0, 50, 50}, -1, a + 1},
      {"in B", {200, 50, 50}, -1, b + 1},
      {"outside every area: kept", {200, 900, 50}, -1, b + 1},
      {"on the A-B boundary, cached B stays", {100, 50, 50}, -1, b + 1},
      {"on the boundary from none: the first area", {100, 50, 50}, 0, std::min(a, b) + 1},
  };
  for (const Step& s : steps) {
    if (s.before >= 0) w::CameraAreaNumber = s.before;
    Look(s.eye, {s.eye.x + 100, s.eye.y, s.eye.z});
    RenderFrame();
    EXPECT_EQ(w::CameraAreaNumber, s.expected) << s.what;
  }
}

TEST_F(UniverseFrame, TheWalkDrawsOnlyRoomsSeenThroughDoorsAndHidesObjectsInOthers) {
  ThreeRooms();
  w::BuildUniverse();
  const int32_t a = AreaOf({0, 50, 0}), b = AreaOf({200, 50, 0}), c = AreaOf({400, 50, 0});
  const int32_t inB = Tracked({200, 50, 50}), inC = Tracked({400, 50, 50});
  struct Case {
    const char* what;
    UVec3 at;
    bool bSeen;
  };
  const Case cases[] = {{"towards the door", {400, 50, 50}, true}, {"away from it", {-400, 50, 50}, false}};
  for (const Case& k : cases) {
    Look({-90, 50, 50}, k.at);
    RenderFrame();
    EXPECT_EQ(w::CameraAreaNumber, a + 1) << k.what;
    EXPECT_EQ(U()->areas[a]->visible, 1) << k.what;
    EXPECT_EQ(U()->areas[b]->visible, k.bSeen ? 1 : 0) << k.what;
    EXPECT_EQ(U()->areas[c]->visible, 0) << k.what;  // behind a closed wall
    EXPECT_EQ(FloorMesh(b)->universeFrameStamp == U()->frameStamp, k.bSeen) << k.what;
    EXPECT_NE(FloorMesh(c)->universeFrameStamp, U()->frameStamp) << k.what;
    EXPECT_EQ(o3::ObjectInSlot(inB)->area, b);
    EXPECT_EQ(o3::ObjectInSlot(inB)->areaVisible, k.bSeen ? 1 : 0) << k.what;
    EXPECT_EQ(o3::ObjectInSlot(inC)->areaVisible, 0) << k.what;
  }
  EXPECT_GT(U()->statistics[1], 0);  // draw calls of the camera's own area
  // A pass of another camera leaves the areas alone and shows every tracked object.
  core_->LoopCamera = 1;
  EXPECT_EQ(w::UpdateUniverseObjects(), 1);
  EXPECT_EQ(o3::ObjectInSlot(inC)->areaVisible, 1);
  EXPECT_EQ(U()->areas[a]->visible, 1);
  core_->LoopCamera = 0;
  // Back on camera 0 the object in C is hidden again, so the other camera's pass changed its flag
  // only for the time being.
  EXPECT_EQ(w::UpdateUniverseObjects(), 1);
  EXPECT_EQ(o3::ObjectInSlot(inC)->areaVisible, 0);
  // Deleting a tracked object (added twice) leaves no entry behind.
  o3::AddDynamicObjectToUniverseEntry(inC);
  o3::DeleteObject(inC);
  // Both entries must go, with no null left in their place; the one that remains is the object in
  // B.
  EXPECT_EQ(std::count(U()->tracked.begin(), U()->tracked.end(), nullptr), 0);
  EXPECT_EQ(U()->tracked.size(), 1u);
  RenderFrame();
}

TEST_F(UniverseFrame, FrameStampWrapsAfter65535) {
  ThreeRooms();
  w::BuildUniverse();
  Look({0, 50, 50}, {100, 50, 50});
  struct Case {
    uint32_t before, after;
  };
  // The stamp is set by hand to reach the limit: it is held in 32 bits here, yet 65535 is followed
  // by 0.
  for (const Case c : {Case{65534, 65535}, Case{65535, 0}, Case{0, 1}}) {
    U()->frameStamp = c.before;
    RenderFrame();
    EXPECT_EQ(U()->frameStamp, c.after) << c.before;
  }
}

TEST_F(UniverseFrame, TheWalkEndsAtTheLastPathSlot) {
  // A corridor of 24 rooms along x, each joined to the next by a door at z 0..100.
  constexpr int kRooms = 24;
  for (int i = 0; i < kRooms; ++i) {
    // Room i starts at x -100 + 100 * i, so room 0 covers -100..0 and room 23 covers 2200..2300.
    const float x = -100.0f + 100.0f * static_cast<float>(i);
    Floor(x, -100, x + 100, 100);
    // The wall fills only z -100..0; the open half is the door.
    if (i > 0) WallX(x, -100);
  }
  w::BuildUniverse();
  ASSERT_EQ(U()->areas.size(), static_cast<size_t>(kRooms));
  Look({-90, 50, 50}, {3000, 50, 50});
  RenderFrame();
  int seen = 0;
  for (const auto& area : U()->areas) seen += area->visible;
  // The doors are in line with the eye, so the number of path slots, not the view, ends the walk.
  // The point at x 2250 is in the last room, which stays unseen.
  EXPECT_EQ(seen, w::kVisitPathSlots);
  EXPECT_EQ(U()->areas[AreaOf({-50, 50, 0})]->visible, 1);
  EXPECT_EQ(U()->areas[AreaOf({2250, 50, 0})]->visible, 0);
}

TEST_F(UniverseFrame, DisplayCommandsAndTheUniverseLifecycle) {
  ThreeRooms();
  w::BuildUniverse();
  o3::ShowUniverseAreasEntry();
  EXPECT_EQ(U()->showAreas[0], 1);
  EXPECT_EQ(U()->showAreas[1], 1);
  Look({-90, 50, 50}, {400, 50, 50});
  RenderFrame();
  EXPECT_EQ(FloorMesh(AreaOf({0, 50, 0}))->render->wireframe, 1);  // drawn in wireframe while shown
  o3::HideUniverseAreasEntry();
  EXPECT_EQ(U()->showAreas[0], 0);
  o3::SetUniverseOptionEntry();
  EXPECT_EQ(U()->option, 1);
  o3::ResetUniverseOptionEntry();
  EXPECT_EQ(U()->option, 0);
  o3::SetUniverseValueEntry(3);
  EXPECT_EQ(U()->traversalOption, 3);
  EXPECT_EQ(o3::UniverseNoOpEntry(0), 1);
  // A remade universe starts without areas; static boxes go with the old one.
  EXPECT_GT(w::UniverseAreaCount, 0);
  o3::MakeUniverse(1000, 1000, 1000);
  // The camera's area number has to go back to 0 together with the areas, or it would name one
  // that no longer exists.
  EXPECT_EQ(w::CameraAreaNumber, 0);
  EXPECT_EQ(w::UniverseAreaCount, 0);
  EXPECT_EQ(U()->root->halfSize.x, 1000.0f);
  o3::ClearUniverse();
  EXPECT_EQ(U(), nullptr);
  // With no current universe these commands return 0, and the frame at the end has to run without
  // one.
  EXPECT_EQ(o3::UniverseRayCast(0, 0, 0, 1, 1, 1), 0);
  EXPECT_EQ(o3::UniverseSlide(0, 0, 0, 1, 1, 1, 1), 0);
  EXPECT_EQ(o3::BuildUniverseEntry(), 0);
  RenderFrame();
}

}  // namespace
}  // namespace unitest
