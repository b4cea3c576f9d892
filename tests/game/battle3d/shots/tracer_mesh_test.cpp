// The tracers drawn as one mesh: a quad for every shown tracer row, in row
// order, placed by the tracer object's own place and turn; the quads of
// tracers that ended collapse and the mesh hides when none flies.
#include <array>
#include <cmath>
#include <vector>

#include "engine/object3d/queries.h"
#include "engine/object3d/records.h"
#include "shots_fixture.h"

namespace combtest {
namespace {

using Corner3 = std::array<float, 3>;

class TracerMesh : public Shots {
 protected:
  void TearDown() override {
    sh::ForgetTracerMesh();
    Shots::TearDown();
  }

  // The mesh object's vertices, read through a lock.
  static std::vector<Corner3> MeshVertices() {
    std::vector<Corner3> out;
    LockVertexDataForLimb(sh::kTracerMeshObject, 0, 1);
    for (int32_t v = 0; v < GetVertexDataVertexCount(); ++v)
      out.push_back({GetVertexDataPositionX(v), GetVertexDataPositionY(v), GetVertexDataPositionZ(v)});
    UnlockVertexData();
    return out;
  }

  static Corner3 Centre(const std::vector<Corner3>& v, int32_t quad, int32_t corners) {
    Corner3 c{};
    for (int32_t i = 0; i < corners; ++i)
      for (int32_t a = 0; a < 3; ++a) c[a] += v[static_cast<size_t>(quad * corners + i)][a] / static_cast<float>(corners);
    return c;
  }

  static bool Collapsed(const std::vector<Corner3>& v, int32_t quad, int32_t corners) {
    for (int32_t i = 1; i < corners; ++i)
      if (v[static_cast<size_t>(quad * corners + i)] != v[static_cast<size_t>(quad * corners)]) return false;
    return true;
  }

  // Shows tracer row `row` at (x, y, z) turned by the angles, flying (active, long life).
  static void Fly(int32_t row, float x, float y, float z, float ax, float ay) {
    const int32_t o = ShotObject(row);
    PositionObject(o, x, y, z);
    RotateObject(o, ax, ay, 0.0f);
    ShowObject(o);
    sh::ShotTable[row].life = 50;
    sh::ShotTable[row].active = 0;  // not stepped: it stays where it is put
  }

  // Checks that quad `quad` is the 1 x 1 plane of row `row`: centred on the
  // object, its corners 1 apart along the edges and its face across the
  // object's heading (the direction the object moves forward).
  static void ExpectQuadOf(const std::vector<Corner3>& v, int32_t quad, int32_t row, int32_t corners) {
    SCOPED_TRACE(testing::Message() << "quad " << quad << ", row " << row);
    const int32_t o = ShotObject(row);
    const Corner3 c = Centre(v, quad, corners);
    EXPECT_NEAR(c[0], ObjectPositionX(o), 1e-3f);
    EXPECT_NEAR(c[1], ObjectPositionY(o), 1e-3f);
    EXPECT_NEAR(c[2], ObjectPositionZ(o), 1e-3f);
    const float px = ObjectPositionX(o), py = ObjectPositionY(o), pz = ObjectPositionZ(o);
    MoveObject(o, 1.0f);
    const Corner3 heading{ObjectPositionX(o) - px, ObjectPositionY(o) - py, ObjectPositionZ(o) - pz};
    MoveObject(o, -1.0f);
    float longest = 0.0f;
    for (int32_t i = 0; i < corners; ++i) {
      const Corner3& p = v[static_cast<size_t>(quad * corners + i)];
      const Corner3 d{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
      // Every corner lies in the plane across the heading, half a diagonal from the centre.
      EXPECT_NEAR(d[0] * heading[0] + d[1] * heading[1] + d[2] * heading[2], 0.0f, 1e-3f) << i;
      EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), std::sqrt(0.5f), 1e-3f) << i;
      longest = std::max(longest, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    }
    EXPECT_GT(longest, 0.5f);
  }
};

TEST_F(TracerMesh, HoldsTheShownTracersInRowOrderAndEmptiesWhenTheyEnd) {
  sh::MakeTracerMesh(1.0f, 1.0f, nullptr);
  const int32_t corners = sh::TracerMeshCornerCount();
  ASSERT_GE(corners, 3);
  ASSERT_TRUE(ObjectExist(sh::kTracerMeshObject));
  EXPECT_FALSE(ObjectVisible(sh::kTracerMeshObject)) << "no tracer flies yet";
  for (int32_t mesh : {sh::kTracerScratchMesh, sh::kTracerScratchMesh + 1})
    EXPECT_FALSE(MeshExist(mesh)) << "the table meshes of the build are gone";
  std::vector<Corner3> v = MeshVertices();
  ASSERT_EQ(v.size(), static_cast<size_t>((sh::LastTracerIndex + 1) * corners)) << "one quad per tracer row";
  {
    // Every quad is drawn: the draw counts cover the whole mesh.
    const engine::object3d::MeshRecord* m = engine::object3d::GetObjectRecord(sh::kTracerMeshObject)->limbs[0]->mesh;
    EXPECT_EQ(m->drawVertexCount, m->vertexCount);
    EXPECT_EQ(m->drawPrimitiveCount, (m->indexCount > 0 ? m->indexCount : m->vertexCount) / 3);
    EXPECT_EQ(m->drawPrimitiveCount, 2 * (sh::LastTracerIndex + 1));
  }
  // The renderer leaves the tracer objects out: the mesh draws them.
  for (int32_t k = 0; k < kMadeRows; ++k) EXPECT_TRUE(engine::object3d::GetObjectRecord(ShotObject(k))->excluded) << k;

  // Three rows fly, out of row order of their firing; one more is shown but was never given a place.
  Fly(12, 40.0f, 2.0f, 10.0f, 0.0f, 90.0f);
  Fly(3, 10.0f, 1.0f, 20.0f, 30.0f, 45.0f);
  Fly(7, -5.0f, 3.0f, 0.0f, 350.0f, 200.0f);
  sh::UpdateTracerMesh();
  EXPECT_EQ(sh::TracerMeshQuads(), 3);
  EXPECT_TRUE(ObjectVisible(sh::kTracerMeshObject));
  v = MeshVertices();
  ExpectQuadOf(v, 0, 3, corners);
  ExpectQuadOf(v, 1, 7, corners);
  ExpectQuadOf(v, 2, 12, corners);
  for (int32_t quad = 3; quad <= sh::LastTracerIndex; ++quad) ASSERT_TRUE(Collapsed(v, quad, corners)) << quad;

  // A tracer moves on: its quad follows in the next update.
  MoveObject(ShotObject(7), 5.0f);
  sh::UpdateTracerMesh();
  ExpectQuadOf(MeshVertices(), 1, 7, corners);

  // Row 7's flight ends: the shot step parks and hides it; the later row moves up.
  sh::ShotTable[7].life = 0;
  sh::StepShots();
  EXPECT_FALSE(ObjectVisible(ShotObject(7)));
  sh::UpdateTracerMesh();
  EXPECT_EQ(sh::TracerMeshQuads(), 2);
  v = MeshVertices();
  ExpectQuadOf(v, 0, 3, corners);
  ExpectQuadOf(v, 1, 12, corners);
  EXPECT_TRUE(Collapsed(v, 2, corners)) << "the quad row 12 held before";

  // The last ones end: nothing is left to draw.
  for (int32_t row : {3, 12}) sh::ShotTable[row].life = 0;
  sh::StepShots();
  sh::UpdateTracerMesh();
  EXPECT_EQ(sh::TracerMeshQuads(), 0);
  EXPECT_FALSE(ObjectVisible(sh::kTracerMeshObject));
  v = MeshVertices();
  for (int32_t quad = 0; quad < 3; ++quad) EXPECT_TRUE(Collapsed(v, quad, corners)) << quad;
}

// Fired by the shot table's own steps: a shot shown by the fire is in the
// mesh after the update, and a row that never got an object is skipped.
TEST_F(TracerMesh, FollowsTheShotsAsTheyAreFiredAndFly) {
  sh::MakeTracerMesh(1.0f, 1.0f, nullptr);
  const int32_t corners = sh::TracerMeshCornerCount();
  ASSERT_GE(corners, 3);
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 0.0f, 3);
  Put(1, 1, 100.0f, 180.0f, 180.0f, 4);
  ASSERT_GE(a, 0);
  sh::NextTracerIndex = 0;
  sh::FireShot(a, 1, 0);
  sh::FireShot(a, 1, 0);
  Frames(1);
  sh::UpdateTracerMesh();
  ASSERT_EQ(sh::TracerMeshQuads(), 2);
  const std::vector<Corner3> v = MeshVertices();
  ExpectQuadOf(v, 0, 0, corners);
  ExpectQuadOf(v, 1, 1, corners);
  // Rows past the made ones have no object: firing there shows nothing.
  sh::NextTracerIndex = kMadeRows;
  sh::FireShot(a, 1, 0);
  sh::UpdateTracerMesh();
  EXPECT_EQ(sh::TracerMeshQuads(), 2);
}

}  // namespace
}  // namespace combtest
