// The boolean commands of the object module: object checks, the matrices
// handed to the static world, the second object's visible meshes only, and
// the first object marked for re-pooling.
#include <cstring>
#include <vector>

#include "engine/commands/object3d.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"
#include "tests/engine/object3d/fixture.h"

namespace objtest {
namespace {

// Checks the object-level boolean commands in two ways. One test swaps the static world's merge
// entry for a recorder and inspects the meshes and matrices it receives; the others let the
// commands work on real cube meshes and compare vertices, indices and flags afterwards. The
// recorded calls sit in a list shared by the whole file, which the fixture empties before each
// test.
struct Call {
  o3::MeshRecord* first;
  Mat4 firstMatrix;
  o3::MeshRecord* second;
  Mat4 secondMatrix;
};
std::vector<Call> calls;
// Copies both matrices by value, so the checks don't depend on the caller's pointers staying valid
// after the call.
int32_t Record(o3::MeshRecord* a, const Mat4* am, o3::MeshRecord* b, const Mat4* bm) {
  calls.push_back({a, *am, b, *bm});
  return 1;
}

class CsgCommands : public ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    calls.clear();
  }
  // Reads the first limb without a null check, so the object must already exist.
  static o3::MeshRecord* Mesh(int32_t object) { return o3::ObjectInSlot(object)->limbs[0]->mesh; }
};

TEST_F(CsgCommands, ChecksObjectsAndHandsOverWorldMatrices) {
  links_.world.CsgMergeMeshes = &Record;
  MakeObjectCube(1, 2);
  MakeObjectCube(2, 2);
  PositionObject(1, 0, 3, 0);
  PositionObject(2, 5, 0, 0);
  PerformCSGMerge(1, 99);
  EXPECT_EQ(Error(), o3::kErrorObjectMissing);
  // Here the first object is the missing one; the empty list below covers both rejected calls.
  PerformCSGMerge(99, 2);
  EXPECT_TRUE(calls.empty());
  ClearError();
  o3::ObjectInSlot(1)->repool = 0;  // new objects start marked
  o3::ObjectInSlot(2)->repool = 0;
  PerformCSGMerge(1, 2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, Mesh(1));
  EXPECT_EQ(calls[0].second, Mesh(2));
  // Row 3 of the matrix holds the translation, so m[3][1] is the first object's Y of 3.
  EXPECT_FLOAT_EQ(calls[0].firstMatrix.m[3][1], 3.0f);
  EXPECT_FLOAT_EQ(calls[0].secondMatrix.m[3][0], 5.0f);
  EXPECT_EQ(o3::ObjectInSlot(1)->repool, 1);
  EXPECT_EQ(o3::ObjectInSlot(2)->repool, 0);
}

TEST_F(CsgCommands, HiddenSecondObjectChangesNothingButRepools) {
  MakeObjectCube(1, 2);
  MakeObjectCube(2, 1);
  Mesh(2)->visible = 0;
  o3::ObjectInSlot(1)->repool = 0;
  // A copy is needed, since a reference would follow any change to the mesh and always compare
  // equal.
  const std::vector<uint8_t> before = Mesh(1)->vertices;
  const int32_t indices = Mesh(1)->indexCount;
  PerformCSGRemoveInsideBox(1, 2);
  EXPECT_EQ(Mesh(1)->vertices, before);
  EXPECT_EQ(Mesh(1)->indexCount, indices);
  EXPECT_EQ(o3::ObjectInSlot(1)->repool, 1);
  // An operation outside 1 to 4 runs nothing and still marks the object.
  o3::ObjectInSlot(1)->repool = 0;
  // With the second mesh visible again, only the operation number 9 can keep the vertices
  // unchanged.
  Mesh(2)->visible = 1;
  PerformCSG(1, 2, 9);
  EXPECT_EQ(Mesh(1)->vertices, before);
  EXPECT_EQ(o3::ObjectInSlot(1)->repool, 1);
}

TEST_F(CsgCommands, UnionMeltsTwoCubesIntoOneHull) {
  MakeObjectCube(1, 2);
  MakeObjectCube(2, 2);
  PositionObject(2, 1, 0, 0);
  const int32_t secondFormat = Mesh(2)->vertexFormat;
  const std::vector<uint8_t> secondBytes = Mesh(2)->vertices;
  // Filled beforehand so that finding it empty later proves the merge cleared it.
  Mesh(1)->keptVertices = Mesh(1)->vertices;
  PerformCSGMerge(1, 2);
  o3::MeshRecord* m = Mesh(1);
  EXPECT_EQ(m->vertexFormat, o3::kFvfPrimitive);
  EXPECT_TRUE(m->keptVertices.empty());
  EXPECT_TRUE(o3::MeshDrawable(m));
  // No triangle of the result lies inside the other cube (x from 0 to 2 in the first's space).
  o3::FVFLayout l;
  ASSERT_TRUE(o3::GetFVFLayout(m, &l));
  float maxX = -100;
  for (int32_t t = 0; t + 2 < m->indexCount; t += 3) {
    float c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const int32_t v = m->indices[static_cast<size_t>(t + k)];
      // Adding a third of each corner gives the triangle's centre.
      c[0] += *o3::VertexFloat(m, l, v, o3::kLayoutX) / 3;
      c[1] += *o3::VertexFloat(m, l, v, o3::kLayoutY) / 3;
      c[2] += *o3::VertexFloat(m, l, v, o3::kLayoutZ) / 3;
      maxX = std::max(maxX, *o3::VertexFloat(m, l, v, o3::kLayoutX));
    }
    // The first cube spans -1 to 1; the 0.02 margin lets triangles lying on its surface pass, such
    // as one centred at y 1.
    const bool insideFirst = c[0] > -0.98f && c[0] < 0.98f && c[1] > -0.98f && c[1] < 0.98f && c[2] > -0.98f &&
                             c[2] < 0.98f;
    // Moved by 1 on X, the second cube spans 0 to 2, which the margin narrows to 0.02 to 1.98.
    const bool insideSecond = c[0] > 0.02f && c[0] < 1.98f && c[1] > -0.98f && c[1] < 0.98f && c[2] > -0.98f &&
                              c[2] < 0.98f;
    EXPECT_FALSE(insideFirst || insideSecond) << c[0] << " " << c[1] << " " << c[2];
  }
  EXPECT_NEAR(maxX, 2.0f, 1e-5f);  // the hull reaches the second cube's far side
  EXPECT_EQ(Mesh(2)->vertexFormat, secondFormat);
  EXPECT_EQ(Mesh(2)->vertices, secondBytes);
}

}  // namespace
}  // namespace objtest
