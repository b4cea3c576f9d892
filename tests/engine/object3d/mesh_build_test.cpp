// Geometry builders, mesh rebuilds, the primitive objects and the
// automatic camera focus they ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/object3d/appearance.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/vertex_format.h"
#include "tests/engine/object3d/fixture.h"

namespace objtest {
namespace {

using o3::MeshRecord;

// Geometry is built either straight into a MeshRecord or through a command that makes a numbered
// object, and is then read back as counts, bounds, indices and vertex values. The object tests run
// on the Primitives fixture, which starts the module and hooks its camera focus; the bare mesh
// tests need no module. The hook appends to this vector, so its last entry belongs to the latest
// object that asked for focus. Commands report failure through the module's error code, which is
// cleared before a later result depends on it.
std::vector<float> focusSizes;
void RecordFocus(float, float, float, float size) { focusSizes.push_back(size); }

class Primitives : public ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    focusSizes.clear();
    // RecordFocus has no context argument, so it writes to a variable outside the fixture.
    // Emptying that vector for each test keeps the count of 1 in SphereCountsAndFocus exact.
    links_.camera.AutoCameraFocusEntry = RecordFocus;
  }
  static MeshRecord* RootMesh(int32_t object) { return o3::ObjectInSlot(object)->rootFrame->mesh; }
  static Vec3 Position(const MeshRecord* m, int32_t v) {
    return Vec3{o3::GetMeshVertexPositionX(m, v), o3::GetMeshVertexPositionY(m, v), o3::GetMeshVertexPositionZ(m, v)};
  }
};

TEST_F(Primitives, SphereCountsAndFocus) {
  MeshRecord small;
  // 2 rings and 4 segments give (2 + 1) x (4 + 1) = 15 vertices, the seam column being stored
  // twice. Each of the 2 bands takes 2 x 5 indices, 20 in all, and a strip of 20 indices draws 20
  // - 2 = 18 triangles.
  ASSERT_TRUE(o3::MakeSphereMesh(true, &small, 0, 0, 0, 1, 2, 4, o3::kFvfPrimitive, 0xFFFFFFFFu));
  EXPECT_EQ(small.vertexCount, 15);
  EXPECT_EQ(small.indexCount, 20);
  EXPECT_EQ(small.drawPrimitiveCount, 18);
  // Ring 1 of 2 lies on the equator; segment 1 of 4 points along +x.
  EXPECT_NEAR(o3::GetMeshVertexPositionX(&small, 6), 1.0f, 1e-6);
  EXPECT_NEAR(o3::GetMeshVertexPositionY(&small, 6), 0.0f, 1e-6);
  EXPECT_NEAR(o3::GetMeshVertexU(&small, 6), 0.75f, 1e-6);
  EXPECT_NEAR(o3::GetMeshVertexV(&small, 6), 0.5f, 1e-6);

  o3::MakeObjectSphere(1, 10);
  ASSERT_EQ(Error(), 0);
  const MeshRecord* m = RootMesh(1);
  // The counts are those of 12 rings and 12 segments: 13 x 13 vertices, 12 x 26 indices and 312 -
  // 2 triangles. The size is a diameter, so the top vertex stands at y = 5.
  EXPECT_EQ(m->vertexCount, 169);
  EXPECT_EQ(m->indexCount, 312);
  EXPECT_EQ(m->primitiveType, o3::kTriangleStrip);
  EXPECT_EQ(m->drawPrimitiveCount, 310);
  EXPECT_NEAR(o3::GetMeshVertexPositionY(m, 0), 5.0f, 1e-6);
  EXPECT_EQ(std::string(o3::ObjectInSlot(1)->rootFrame->name), "sphere");
  ASSERT_EQ(focusSizes.size(), 1u);
  EXPECT_FLOAT_EQ(focusSizes[0], 5.0f);

  // More than 65,535 indices: 7029 and no mesh, the object stays in its slot.
  o3::MakeObjectSphereEx(2, 10, 200, 200);
  EXPECT_EQ(Error(), 7029);
  EXPECT_TRUE(o3::ObjectSlotUsed(2));
}

TEST_F(Primitives, BoxPlaneAndNumbers) {
  o3::MakeObjectBox(1, 4, 2, 10);
  ASSERT_EQ(Error(), 0);
  const MeshRecord* box = RootMesh(1);
  EXPECT_EQ(box->vertexCount, 24);
  EXPECT_EQ(box->indexCount, 36);
  EXPECT_FLOAT_EQ(box->bounds->boxMin.x, -2);
  EXPECT_FLOAT_EQ(box->bounds->boxMax.y, 1);
  EXPECT_FLOAT_EQ(box->bounds->boxMin.z, -5);
  // The size asked for matches (width + height) / 4, here (4 + 2) / 4, and the depth of 10 plays
  // no part. The plane below gives (10 + 20) / 4 = 7.5 in the same way.
  EXPECT_FLOAT_EQ(focusSizes.back(), 1.5f);
  EXPECT_EQ(o3::ObjectInSlot(1)->bounds.collisionShape, 2);
  // Front face at z1 faces -z, its first corner (x1, y2) at uv (0, 0).
  EXPECT_EQ(Position(box, 0).z, -5.0f);
  EXPECT_EQ(Position(box, 0).y, 1.0f);
  EXPECT_EQ(o3::GetMeshVertexNormalZ(box, 0), -1.0f);
  EXPECT_EQ(std::vector<uint16_t>(box->indices.begin(), box->indices.begin() + 6),
            (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
  ASSERT_FALSE(box->stages.empty());
  EXPECT_EQ(box->stages[0].imageNumber, 0);

  o3::MakeObjectBox(1, 1, 1, 1);
  EXPECT_EQ(Error(), 7007);
  EXPECT_EQ(RootMesh(1)->bounds->boxMax.z, 5.0f);
  ClearError();
  o3::MakeObjectCube(0, 1);
  EXPECT_EQ(Error(), 7006);
  ClearError();

  o3::MakeObjectPlane(2, 10, 20);
  const MeshRecord* plane = RootMesh(2);
  EXPECT_EQ(plane->vertexCount, 6);
  EXPECT_EQ(plane->indexCount, 0);
  EXPECT_EQ(plane->render->culling, 0);
  EXPECT_FLOAT_EQ(o3::ObjectAngleY(2), 180.0f);
  EXPECT_FLOAT_EQ(focusSizes.back(), 7.5f);

  // The triangle also asks for focus, with size 0, which follows the plane's 7.5 as the last
  // entry. Its edges (0, 1, 0) and (-1, 1, 0) have the cross product (0, 0, 1), and the stored
  // normal is the opposite.
  o3::MakeObjectTriangle(3, 1, 0, 0, 1, 1, 0, 0, 1, 0);
  EXPECT_FLOAT_EQ(focusSizes.back(), 0.0f);
  EXPECT_EQ(RootMesh(3)->render->culling, 0);
  EXPECT_EQ(o3::GetMeshVertexNormalZ(RootMesh(3), 2), -1.0f);
}

TEST_F(Primitives, CylinderConeAndPyramid) {
  o3::MakeObjectCylinder(1, 2);
  const MeshRecord* cyl = RootMesh(1);
  EXPECT_EQ(cyl->vertexCount, 62);
  EXPECT_EQ(cyl->drawPrimitiveCount, 60);
  EXPECT_EQ(cyl->primitiveType, o3::kTriangleStrip);
  EXPECT_FLOAT_EQ(Position(cyl, 0).y, 1);
  EXPECT_FLOAT_EQ(Position(cyl, 1).y, -1);
  EXPECT_NEAR(Position(cyl, 0).z, 1, 1e-6);
  EXPECT_NEAR(Position(cyl, 60).z, 1, 1e-5);  // the last column meets the first
  EXPECT_FLOAT_EQ(focusSizes.back(), 2.0f);

  o3::MakeObjectCone(2, 2);
  const MeshRecord* cone = RootMesh(2);
  EXPECT_EQ(cone->vertexCount, 23);
  EXPECT_EQ(cone->indexCount, 33);
  EXPECT_EQ(cone->drawPrimitiveCount, 11);
  EXPECT_FLOAT_EQ(Position(cone, 0).y, 1);
  EXPECT_FLOAT_EQ(Position(cone, 1).y, -1);
  EXPECT_NEAR(Position(cone, 1).z, 1, 1e-6);
  // Offset 27 is triangle 9 of 0 to 10. Its corners are 2k, 2k + 1 and 2k + 3 with k = 9; for k =
  // 10 that would name vertex 23, beyond the 23 vertices, so the last triangle closes on 22.
  EXPECT_EQ(std::vector<uint16_t>(cone->indices.begin() + 27, cone->indices.end()),
            (std::vector<uint16_t>{18, 19, 21, 20, 21, 22}));
  // The normal's y before normalising is (90 - atan(2) in degrees) / 90.
  const float nx = o3::GetMeshVertexNormalX(cone, 0), ny = o3::GetMeshVertexNormalY(cone, 0),
              nz = o3::GetMeshVertexNormalZ(cone, 0);
  EXPECT_NEAR(ny / std::sqrt(nx * nx + nz * nz), 0.29516724f, 1e-5);

  o3::MakeObjectPyramid(3, 2);
  const MeshRecord* pyramid = RootMesh(3);
  EXPECT_EQ(pyramid->vertexFormat, 0x152);
  for (int v = 0; v < 24; ++v) {
    const Vec3 p = Position(pyramid, v);
    if (p.y > 0) {
      EXPECT_EQ(p.x, 0) << v;
      EXPECT_EQ(p.z, 0) << v;
    }
  }
  EXPECT_EQ(o3::GetMeshVertexDiffuse(pyramid, 5), 0xFFFFFFFFu);
}

TEST_F(Primitives, FromMeshAndFromLimb) {
  auto* table = new MeshRecord;
  ASSERT_TRUE(o3::MakeBoxMesh(true, table, 0, 0, 0, 1, 1, 1, o3::kFvfPrimitive, 0xFFFFFFFFu));
  ASSERT_TRUE(o3::StoreMesh(5, table));
  // Mesh number 6 is empty. The refusal must leave object 1 unmade, because the next call uses the
  // same number.
  o3::MakeObjectFromMesh(1, 6, 0);
  EXPECT_EQ(Error(), 7003);
  EXPECT_FALSE(o3::ObjectSlotUsed(1));
  ClearError();
  o3::MakeObjectFromMesh(1, 5, 0);
  ASSERT_EQ(Error(), 0);
  EXPECT_EQ(RootMesh(1)->vertexCount, 24);
  EXPECT_NE(RootMesh(1), table);

  o3::MakeObjectBox(2, 2, 2, 2);
  o3::ScaleObject(2, 200, 100, 100);
  o3::YRotateObject(2, 90);
  o3::PositionObject(2, 100, 0, 0);
  o3::MakeObjectFromLimb(3, 2, 0);
  ASSERT_EQ(Error(), 0);
  const MeshRecord* copy = RootMesh(3);
  // Turned 90 degrees about y, the doubled x extent lies along z; the position stays behind.
  EXPECT_NEAR(copy->bounds->boxMax.z, 2.0f, 1e-5);
  EXPECT_NEAR(copy->bounds->boxMax.x, 1.0f, 1e-5);
  EXPECT_NEAR(copy->bounds->centre.x, 0.0f, 1e-5);
}

// A range is given as first and end, the end not included, for vertices and then for indices: 4,
// 8, 6, 12 takes out vertices 4 to 7 and indices 6 to 11.
TEST(GeometryRebuild, DeleteRangeRenumbersLaterIndices) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x002, 12, 18));
  const std::vector<uint16_t> indices = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8};
  m.indices = indices;
  for (int v = 0; v < 12; ++v) o3::SetMeshVertexPosition(&m, v, static_cast<float>(v), 0, 0);
  // Each refusal breaks one bound: an end before its start, vertex end 13 of 12, index end 19 of
  // 18, and a negative start. None may change the mesh, since the deletion that follows counts on
  // 12 vertices and 18 indices.
  EXPECT_FALSE(o3::DeleteMeshRange(&m, 8, 4, 6, 12));
  EXPECT_FALSE(o3::DeleteMeshRange(&m, 4, 13, 6, 12));
  EXPECT_FALSE(o3::DeleteMeshRange(&m, 4, 8, 6, 19));
  EXPECT_FALSE(o3::DeleteMeshRange(&m, -2, 8, 6, 12));
  EXPECT_EQ(m.vertexCount, 12);
  ASSERT_TRUE(o3::DeleteMeshRange(&m, 4, 8, 6, 12));
  EXPECT_EQ(m.vertexCount, 8);
  EXPECT_EQ(m.indexCount, 12);
  EXPECT_EQ(m.drawPrimitiveCount, 4);
  // The last six indices named vertices 8 to 11. Those moved down by the 4 removed, so 8 becomes
  // 4, and vertex 4 now holds the old x of 8.
  EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
  EXPECT_EQ(o3::GetMeshVertexPositionX(&m, 4), 8.0f);

  // Without indices the mesh still draws its remaining triangles.
  MeshRecord list;
  ASSERT_TRUE(o3::SetupMeshData(&list, 0x002, 12, 0));
  ASSERT_TRUE(o3::DeleteMeshRange(&list, 3, 6, 0, 0));
  EXPECT_EQ(list.vertexCount, 9);
  EXPECT_EQ(list.drawPrimitiveCount, 3);
}

TEST(GeometryRebuild, AppendJoinsIndexedAndUnindexedParts) {
  MeshRecord a, b;
  ASSERT_TRUE(o3::MakeBoxMesh(true, &a, 0, 0, 0, 1, 1, 1, o3::kFvfPrimitive, 0));
  ASSERT_TRUE(o3::MakePlaneMesh(true, &b, 1, 1));
  ASSERT_TRUE(o3::AppendMesh(&a, &b));
  // The plane has 6 vertices and no indices, so it is given the indices 24 to 29, counted on from
  // the box's 24 vertices; 42 indices make 14 triangles.
  EXPECT_EQ(a.vertexCount, 30);
  EXPECT_EQ(a.indexCount, 42);
  EXPECT_EQ(a.drawPrimitiveCount, 14);
  EXPECT_EQ(a.indices[36], 24);
  EXPECT_EQ(a.indices[41], 29);
  EXPECT_TRUE(o3::MeshIndicesValid(&a));
  EXPECT_FALSE(o3::AppendMesh(&a, nullptr));
}

TEST(GeometryRebuild, SmoothingAveragesNormalsWithinTolerance) {
  MeshRecord m;
  // The positions of vertices 0 and 1 are not written, so the test relies on the set-up leaving
  // them equal.
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x012, 3, 0));
  // Vertices 0 and 1 share a position; vertex 2 stands apart.
  o3::SetMeshVertexNormal(&m, 0, 1, 0, 0);
  o3::SetMeshVertexNormal(&m, 1, 0, 1, 0);
  o3::SetMeshVertexNormal(&m, 2, 0, 0, 1);
  o3::SetMeshVertexPosition(&m, 2, 5, 5, 5);
  o3::SmoothMeshNormals(&m, 0.5f);  // mean difference 2/3: kept apart
  EXPECT_EQ(o3::GetMeshVertexNormalX(&m, 0), 1.0f);
  // The mean of the differences 1, 1 and 0 is now within the tolerance, so both vertices get the
  // plain average (0.5, 0.5, 0), which is not brought back to length 1.
  o3::SmoothMeshNormals(&m, 1.0f);
  EXPECT_EQ(o3::GetMeshVertexNormalX(&m, 0), 0.5f);
  EXPECT_EQ(o3::GetMeshVertexNormalY(&m, 0), 0.5f);
  EXPECT_EQ(o3::GetMeshVertexNormalX(&m, 1), 0.5f);
  EXPECT_EQ(o3::GetMeshVertexNormalZ(&m, 2), 1.0f);
}

TEST_F(Primitives, MorphStepBlendsKeys) {
  o3::MakeObjectTriangle(1, 0, 0, 0, 1, 0, 0, 0, 1, 0);
  o3::ObjectRecord* r = o3::ObjectInSlot(1);
  o3::FrameRecord* limb = r->rootFrame;
  MeshRecord* mesh = limb->mesh;
  auto* keys = new o3::FrameRecord[4];
  for (int k = 0; k < 4; ++k) {
    keys[k].mesh = new MeshRecord;
    ASSERT_TRUE(o3::CopyMeshGeometry(keys[k].mesh, mesh));
    // Key k puts vertex 0 at x = 10k and its matrix at x = k, so a result tells which keys were
    // blended and which matrix was taken.
    o3::SetMeshVertexPosition(keys[k].mesh, 0, 10.0f * static_cast<float>(k), 0, 0);
    keys[k].fileMatrix.Edit().m[3][0] = static_cast<float>(k);
  }
  mesh->keyFrames = keys;
  mesh->keyCount = 4;
  struct Case {
    float frame;
    float x;
    int32_t key;
  };
  // Frame 2.5 lies halfway from key 2 to key 3: 20 + 0.5 x 10 = 25. Frame 3.2 is past the last key
  // and gives key 0 unblended; mixing keys 3 and 0 would give 24. The matrix is that of the lower
  // key, 2 and not 2.5. Frame 1 comes last so that x rests at 10 for the check after the loop.
  for (const Case& c : {Case{2.5f, 25.0f, 2}, Case{3.2f, 0.0f, 0}, Case{1.0f, 10.0f, 1}}) {
    r->frame = c.frame;
    r->playing = 1;
    o3::StepMeshMorph(r, limb);
    EXPECT_FLOAT_EQ(o3::GetMeshVertexPositionX(mesh, 0), c.x) << c.frame;
    EXPECT_EQ(mesh->currentKey, c.key);
    EXPECT_EQ(limb->fileMatrix.Get().m[3][0], static_cast<float>(c.key));
  }
  // Neither playing nor changed: no step.
  r->playing = 0;
  r->poseChanged = 0;
  r->frame = 2.5f;
  o3::StepMeshMorph(r, limb);
  EXPECT_FLOAT_EQ(o3::GetMeshVertexPositionX(mesh, 0), 10.0f);
}

TEST(GeometryRebuild, KeptCopyRestoresAndTransformedCopy) {
  MeshRecord m;
  ASSERT_TRUE(o3::MakeBoxMesh(true, &m, -1, -1, -1, 1, 1, 1, o3::kFvfPrimitive, 0));
  // The copy must be taken before the edit: it holds the x of -1 that restoring puts back over the
  // 9.
  o3::KeepMeshVertices(&m);
  o3::SetMeshVertexPosition(&m, 0, 9, 9, 9);
  o3::RestoreMeshVertices(&m);
  EXPECT_EQ(o3::GetMeshVertexPositionX(&m, 0), -1.0f);

  MeshRecord copy;
  Mat4 move = platform::math::MatrixMultiply(platform::math::MatrixScaling(2, 1, 1),
                                             platform::math::MatrixTranslation(50, 0, 0));
  // The box from -1 to 1 becomes -2 to 2. Had the move been applied, the bound would be 50 + 2 =
  // 52.
  ASSERT_TRUE(o3::CopyMesh(1, &copy, &m, &move));
  EXPECT_FLOAT_EQ(copy.bounds->boxMax.x, 2.0f);  // scaled, not moved
  EXPECT_FLOAT_EQ(o3::GetMeshVertexNormalZ(&copy, 0), -1.0f);
}

TEST_F(Primitives, EntriesAndWhatCamerasAndLightsRead) {
  ASSERT_NE(links_.object3d.MakeObjectBoxEntry, nullptr);
  links_.object3d.MakeObjectBoxEntry(4, 2, 2, 2);
  EXPECT_EQ(RootMesh(4)->vertexCount, 24);
  int32_t layout[48];
  EXPECT_EQ(links_.object3d.GetFVFLayout(RootMesh(4), layout), 1);
  EXPECT_EQ(layout[0], 8);
  EXPECT_EQ(layout[24], 7);

  o3::PositionObject(4, 1, 2, 3);
  o3::YRotateObject(4, 90);
  Vec3 position, look;
  ASSERT_TRUE(o3::GetObjectPlacement(4, &position, &look));
  EXPECT_EQ(position.z, 3.0f);
  // The look vector is a direction, not a point: +z turned 90 degrees about y is +x, while a point
  // ahead of x = 1 would give 2.
  EXPECT_NEAR(look.x, 1.0f, 1e-5);
  Vec3 up, right, angles;
  // 9 here and -1 for the order are not the expected results, so reading 0 afterwards proves that
  // both were written.
  uint8_t freeFlight = 9;
  Mat4 matrix;
  int32_t order = -1;
  ASSERT_TRUE(o3::GetObjectOrientation(4, &look, &up, &right, &angles, &freeFlight, &matrix, &order));
  EXPECT_FLOAT_EQ(angles.y, 90.0f);
  EXPECT_EQ(freeFlight, 0);
  EXPECT_EQ(order, 0);
  EXPECT_FALSE(o3::GetObjectPlacement(5, &position, &look));
  EXPECT_EQ(Error(), 0);
}

TEST_F(Primitives, UniverseIsMadeAnewWithItsNodeSize) {
  ASSERT_NE(engine::world::CurrentUniverse(), nullptr);  // made at the module's set-up
  o3::MakeUniverse(10, 20, 30);
  engine::world::UniverseRecord* universe = engine::world::CurrentUniverse();
  ASSERT_NE(universe, nullptr);
  EXPECT_TRUE(universe->hasRootNode);
  EXPECT_EQ(universe->nodeHalfSize.y, 20.0f);
  o3::ClearUniverse();
  EXPECT_EQ(engine::world::CurrentUniverse(), nullptr);
  o3::ClearUniverse();
  o3::MakeUniverse(1, 1, 1);
  EXPECT_EQ(engine::world::CurrentUniverse()->nodeHalfSize.x, 1.0f);
}

TEST(GeometryRebuild, BoxFacesWriteOnlyTheFlaggedSides) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, o3::kFvfPrimitive, 8, 12));
  int32_t vertex = 0, index = 0;
  const bool sides[6] = {false, true, false, false, true, false};  // +x and -z
  ASSERT_TRUE(o3::WriteBoxFaces(&m, &vertex, &index, 0, 0, 0, 1, 2, 3, 0xFFFFFFFFu, sides));
  EXPECT_EQ(vertex, 8);
  EXPECT_EQ(index, 12);
  // -z comes first, then +x; each face's indices follow its own first vertex.
  EXPECT_EQ(o3::GetMeshVertexNormalZ(&m, 0), -1.0f);
  EXPECT_EQ(o3::GetMeshVertexNormalX(&m, 4), 1.0f);
  EXPECT_EQ(o3::GetMeshVertexPositionX(&m, 5), 1.0f);
  EXPECT_EQ(o3::GetMeshVertexPositionZ(&m, 5), 3.0f);
  EXPECT_EQ(std::vector<uint16_t>(m.indices.begin() + 6, m.indices.end()), (std::vector<uint16_t>{4, 5, 6, 6, 7, 4}));
  // No room for another face: nothing written, the positions stay.
  EXPECT_FALSE(o3::WriteBoxFaces(&m, &vertex, &index, 0, 0, 0, 1, 1, 1, 0, sides));
  EXPECT_EQ(vertex, 8);
}

TEST_F(Primitives, MergeModeOneTakesOnlyCulledMeshes) {
  ASSERT_TRUE(o3::CreateObjectWithLimbs(1, "root", 2));
  o3::ObjectRecord* r = o3::ObjectInSlot(1);
  ASSERT_TRUE(o3::MakeBoxMesh(true, r->rootFrame->mesh, 0, 0, 0, 1, 1, 1, o3::kFvfPrimitive, 0));
  ASSERT_TRUE(o3::MakePlaneMesh(true, r->rootFrame->child->mesh, 1, 1));
  ASSERT_TRUE(o3::SetupNewObject(1, -1));
  // Mode 1 leaves out a mesh with culling 0. If the plane joined, its 6 vertices would make 42
  // instead of 36.
  o3::SetMeshCull(r->rootFrame->child->mesh, 0);
  MeshRecord* merged = nullptr;
  ASSERT_TRUE(o3::MergeObjectIntoMesh(&merged, r, 1));
  std::unique_ptr<MeshRecord> owner(merged);
  // The plane is unindexed, so every part is made unindexed; only the box takes part.
  EXPECT_EQ(merged->vertexCount, 36);
  EXPECT_EQ(merged->indexCount, 0);
  EXPECT_EQ(merged->drawPrimitiveCount, 12);
}

}  // namespace
}  // namespace objtest
