// Lines against an object's triangles and the hit report.
#include "engine/world/object_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/checklist.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/records.h"

namespace {

namespace pm = platform::math;
namespace world = engine::world;
using engine::object3d::FrameRecord;
using engine::object3d::MeshRecord;
using engine::object3d::ObjectRecord;

// One limb holding a unit square in the plane z = 0 (two triangles, indexed), limb 0.
struct SquareObject {
  ObjectRecord record;
  FrameRecord* limb = nullptr;
  MeshRecord* mesh = nullptr;
  SquareObject() {
    // The record's lists hold the same pointers as the limb, so a test that deletes the mesh must
    // also clear it from the limb and from record.meshes.
    limb = new FrameRecord;
    mesh = new MeshRecord;
    const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    // Twelve bytes are three floats, a bare position with nothing else in the vertex.
    mesh->vertexSize = 12;
    mesh->vertexCount = 4;
    mesh->vertices.resize(sizeof corners);
    std::memcpy(mesh->vertices.data(), corners, sizeof corners);
    mesh->indices = {0, 1, 2, 0, 2, 3};
    mesh->indexCount = 6;
    limb->mesh = mesh;
    record.rootFrame = limb;
    record.limbs = {limb};
    record.meshes = {mesh};
  }
  // Scales first and moves afterwards, so the position itself is not scaled: scale 3 at z = 2
  // leaves the square in the plane z = 2, reaching from -3 to 3.
  void Place(pm::Vec3 position, float scale) {
    record.transform.worldMatrix =
        pm::MatrixMultiply(pm::MatrixScaling(scale, scale, scale), pm::MatrixTranslation(position.x, position.y, position.z));
  }
};

// Runs the ray code without a started object module. The core data's link table is exchanged for
// one whose only entry set here combines limb matrices, and it is put back afterwards because
// links_ ends with the fixture. The checklist belongs to the shared core data too, so it is
// emptied before each test.
class ObjectRay : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = engine::core::GetCoreData();
    saved_ = core_->Links;
    links_.object3d.CombineLimbMatrixEntry = &engine::object3d::CombineLimbMatrix;
    core_->Links = &links_;
    engine::core::EmptyChecklist();
  }
  void TearDown() override { core_->Links = saved_; }
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable* saved_ = nullptr;
  engine::core::ModuleLinkTable links_;
};

// The answer is the distance from the first point to the hit, and 0 stands for no hit. The second
// point gives only the direction: in the scaled case the line is given to z = 1 and still meets
// the square at z = 2. Measured in the limb's own space that distance would be 2/3, so it has to
// be brought back to world units.
TEST_F(ObjectRay, DistancesAreInWorldUnitsAlongTheLine) {
  struct Case {
    const char* what;
    pm::Vec3 position;
    float scale;
    pm::Vec3 from, to;
    float distance;
  };
  const Case cases[] = {
      {"straight on", {0, 0, 0}, 1, {0.5f, 0.5f, -3}, {0.5f, 0.5f, 3}, 3},
      {"from behind: both faces", {0, 0, 0}, 1, {0.5f, 0.5f, 4}, {0.5f, 0.5f, -4}, 4},
      {"moved object", {10, 0, 5}, 1, {10, 0, 0}, {10, 0, 9}, 5},
      {"scaled object: the distance stays in world units", {0, 0, 2}, 3, {2.5f, 0, 0}, {2.5f, 0, 1}, 2},
      {"beside the square", {0, 0, 0}, 1, {1.5f, 0, -3}, {1.5f, 0, 3}, 0},
      {"pointing away", {0, 0, 0}, 1, {0, 0, -3}, {0, 0, -4}, 0},
      {"equal end points", {0, 0, 0}, 1, {0, 0, 0}, {0, 0, 0}, 0},
      {"not finite", {0, 0, 0}, 1, {0, 0, NAN}, {0, 0, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SquareObject o;
    o.Place(c.position, c.scale);
    const float d = world::IntersectObjectRay(&o.record, c.from.x, c.from.y, c.from.z, c.to.x, c.to.y, c.to.z);
    EXPECT_FALSE(std::isnan(d));
    EXPECT_NEAR(d, c.distance, 1e-4f);
  }
}

// The square is at z = 0 and the larger triangle at z = 2. From z = 5 the triangle comes first at
// 3, from z = -5 the square at 5. With limb 0 hidden the second line goes on to the triangle at 7.
TEST_F(ObjectRay, NearestOfTwoLimbsAndHiddenLimbsArePassedOver) {
  SquareObject o;
  auto* far = new FrameRecord;
  auto* farMesh = new MeshRecord;
  const float tri[3][3] = {{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}};
  farMesh->vertexSize = 12;
  farMesh->vertexCount = 3;
  farMesh->vertices.resize(sizeof tri);
  std::memcpy(farMesh->vertices.data(), tri, sizeof tri);  // unindexed
  far->mesh = farMesh;
  far->modelMatrix = pm::MatrixTranslation(0, 0, 2);
  // Linked into the frame tree and added to the limb list as well; its place in that list, 1, is
  // the limb number reported.
  o.limb->sibling = far;
  o.record.limbs.push_back(far);
  o.record.meshes.push_back(farMesh);
  o.Place({0, 0, 0}, 1);
  EXPECT_NEAR(world::IntersectObjectRay(&o.record, 0.2f, 0.1f, 5, 0.2f, 0.1f, -5), 3.0f, 1e-4f);
  EXPECT_EQ(world::LastRayHit().limb, 1);
  EXPECT_NEAR(world::IntersectObjectRay(&o.record, 0.2f, 0.1f, -5, 0.2f, 0.1f, 5), 5.0f, 1e-4f);
  EXPECT_EQ(world::LastRayHit().limb, 0);
  o.record.EditLimbVisibility() = {0, 1};
  EXPECT_NEAR(world::IntersectObjectRay(&o.record, 0.2f, 0.1f, -5, 0.2f, 0.1f, 5), 7.0f, 1e-4f);
  EXPECT_EQ(world::LastRayHit().limb, 1);
}

// Each case spoils both triangles, so no valid one is left to be hit. The bad indices 9 and 7 fall
// one in each triangle, and 24 bytes hold only two vertices while both triangles need vertex 2.
// The counts stay as they were, so trusting them would read past the arrays.
TEST_F(ObjectRay, BrokenLimbsGiveNoHitNeverNaN) {
  struct Case {
    const char* what;
    void (*spoil)(SquareObject&);
  };
  const Case cases[] = {
      {"singular limb matrix", [](SquareObject& o) { o.record.transform.worldMatrix = pm::MatrixScaling(0, 0, 0); }},
      {"index beyond the vertices", [](SquareObject& o) { o.mesh->indices = {0, 1, 9, 0, 7, 3}; }},
      {"index count beyond the list", [](SquareObject& o) { o.mesh->indices.resize(2); }},
      {"vertex count beyond the array", [](SquareObject& o) { o.mesh->vertices.resize(24); }},
      {"no mesh", [](SquareObject& o) {
         // Removed from the limb and from the record's list too, so that neither keeps a pointer
         // to the deleted mesh.
         delete o.mesh;
         o.limb->mesh = nullptr;
         o.record.meshes.clear();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SquareObject o;
    o.Place({0, 0, 0}, 1);
    c.spoil(o);
    // Starts at a value no distance can have, which shows that a miss writes 0 rather than leaving
    // the variable alone.
    float d = -1;
    EXPECT_FALSE(world::IntersectObjectSegment(&o.record, 0.5f, 0.5f, -3, 0.5f, 0.5f, 3, &d));
    EXPECT_EQ(d, 0.0f);
  }
}

// The line at (0.5, -0.5) meets the triangle 0, 1, 2. Row 0 holds the limb and the bone limb, row
// 1 the vertex indices, the next three rows the corners and row 5 the hit point; the last three
// are zero.
TEST_F(ObjectRay, HitFillsNineRowsAndMissLeavesTheChecklist) {
  SquareObject o;
  o.Place({0, 0, 10}, 1);
  o.mesh->EditBones().resize(2);
  // The bone limb is found through the triangle's first index: index 0 is held by bone 1, and the
  // entry at the same place in the bone limb list has limb number 7.
  o.mesh->EditBones()[1].vertexIndices = {5, 0};
  auto* boneLimb = new FrameRecord;
  boneLimb->limbNumber = 7;
  o.limb->child = boneLimb;
  o.mesh->EditBoneLimbs() = {nullptr, boneLimb};
  ASSERT_NEAR(world::IntersectObjectRay(&o.record, 0.5f, -0.5f, 0, 0.5f, -0.5f, 20), 10.0f, 1e-4f);
  const engine::core::Checklist& list = engine::core::GetCoreData()->Checklist;
  ASSERT_EQ(list.count, 9);
  EXPECT_TRUE(list.valid && list.hasValues && list.hasStrings);
  EXPECT_STREQ(list.rows[0].text, "0,7");
  EXPECT_EQ(list.rows[0].a, 0);
  EXPECT_EQ(list.rows[0].b, 7);
  EXPECT_STREQ(list.rows[1].text, "0,1,2");
  EXPECT_EQ(list.rows[1].c, 2);
  EXPECT_STREQ(list.rows[3].text, "1.000000,-1.000000,0.000000");  // corner 1, limb space
  EXPECT_FLOAT_EQ(list.rows[3].e, 1.0f);
  EXPECT_FLOAT_EQ(list.rows[3].f, -1.0f);
  EXPECT_NEAR(list.rows[5].e, 0.5f, 1e-5f);  // hit point, world
  // The hit point has z = 10, where the object stands, while the corner in row 3 has z = 0 because
  // corners are given before the limb's matrix is applied.
  EXPECT_NEAR(list.rows[5].g, 10.0f, 1e-4f);
  for (int row = 6; row < 9; ++row) {
    SCOPED_TRACE(row);
    EXPECT_STREQ(list.rows[row].text, "0.000000,0.000000,0.000000");
    EXPECT_EQ(list.rows[row].e, 0.0f);
  }
  // A copy is needed, since the row's text would otherwise be compared with itself after the miss.
  const std::string before = list.rows[0].text;
  EXPECT_EQ(world::IntersectObjectRay(&o.record, 5, 5, 0, 5, 5, 20), 0.0f);
  EXPECT_EQ(list.count, 9);
  EXPECT_EQ(before, list.rows[0].text);
  // A triangle whose first index no bone holds reports bone limb -1.
  o.mesh->EditBones()[1].vertexIndices = {5};
  world::IntersectObjectRay(&o.record, 0.5f, -0.5f, 0, 0.5f, -0.5f, 20);
  EXPECT_STREQ(list.rows[0].text, "0,-1");
}

}  // namespace
