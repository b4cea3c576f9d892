// The mesh-table commands, letting go of freed meshes, limb-tree copies,
// the whole-limb copy of an object and ungluing every object.
#include <cstring>
#include <string>
#include <vector>

#include "arm_model.h"
#include "engine/commands/object3d.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/vertex_format.h"
#include "fixture.h"

namespace objtest {
namespace {

namespace pm = platform::math;

class MeshTable : public ObjectModule {
 protected:
  void TearDown() override {
    o3::RemoveMeshReleaseHook(&RecordRelease);
    ObjectModule::TearDown();
  }

  static o3::ObjectRecord* Rec(int32_t object) { return o3::ObjectInSlot(object); }

  // A table mesh: a box from (x1, y1, z1) to (x2, y2, z2), 24 vertices, 36 indices.
  static void MakeTableBox(int32_t number, float x1, float y1, float z1, float x2, float y2, float z2) {
    auto* mesh = new o3::MeshRecord;
    ASSERT_TRUE(o3::MakeBoxMesh(true, mesh, x1, y1, z1, x2, y2, z2, o3::kFvfPrimitive, 0xFFFFFFFFu));
    o3::CalculateMeshBounds(mesh);
    ASSERT_TRUE(o3::StoreMesh(number, mesh));
  }

  // Limbs named as given, each the child of its parent (-1: the root); every
  // limb holds a unit box moved by its index along x.
  static void MakeTree(int32_t object, const std::vector<std::pair<const char*, int>>& limbs) {
    ASSERT_TRUE(o3::CreateEmptyObject(object, limbs[0].first));
    o3::ObjectRecord* r = Rec(object);
    std::vector<o3::FrameRecord*> made{r->rootFrame};
    for (size_t i = 1; i < limbs.size(); ++i) {
      auto* limb = new o3::FrameRecord;
      limb->name = limbs[i].first;
      limb->mesh = new o3::MeshRecord;
      o3::LinkLimbAsChild(made[static_cast<size_t>(limbs[i].second)], limb);
      made.push_back(limb);
    }
    for (size_t i = 0; i < made.size(); ++i) {
      const float x = static_cast<float>(i) * 3.0f;
      ASSERT_TRUE(o3::MakeBoxMesh(true, made[i]->mesh, x, 0, 0, x + 1, 1, 1 + static_cast<float>(i), o3::kFvfPrimitive,
                                  0xFFFFFFFFu));
    }
    ASSERT_TRUE(o3::SetupNewObject(object, -1.0f));
  }

  // The tree as text: each limb's name with its children in brackets.
  static std::string Shape(const o3::FrameRecord* f) {
    std::string out;
    for (; f; f = f->sibling) {
      out += f->name;
      if (f->child) out += "(" + Shape(f->child) + ")";
      if (f->sibling) out += " ";
    }
    return out;
  }

  static std::vector<const o3::MeshRecord*>& Released() {
    static std::vector<const o3::MeshRecord*> released;
    return released;
  }
  static void RecordRelease(const o3::MeshRecord* mesh) { Released().push_back(mesh); }
};

TEST_F(MeshTable, MakeMeshFromObjectMergesTheLimbsThroughTheirMatrices) {
  MakeTree(1, {{"root", -1}, {"a", 0}});
  OffsetLimb(1, 1, 0, 10, 0);
  Rec(1)->limbs[1]->mesh->MutableRender().culling = 0;

  struct Case {
    const char* name;
    int32_t object;
    int32_t flag;
    int32_t vertices;  // -1: nothing stored
    float maxY;
    int32_t error;
  } cases[] = {
      {"every limb", 1, 0, 48, 11.0f, 0},
      {"only meshes drawn with culling", 1, 1, 24, 1.0f, 0},
      {"an instance gives its source's meshes", 3, 0, 48, 11.0f, 0},
      {"no object", 2, 0, -1, 0, 7008},
  };
  InstanceObject(3, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeTableBox(5, 0, 0, 0, 1, 1, 1);  // replaced (or cleared) by the command
    ClearError();
    MakeMeshFromObjectEx(5, c.object, c.flag);
    EXPECT_EQ(Error(), c.error);
    if (c.vertices < 0) {
      // The object is checked first: the slot keeps what it held.
      EXPECT_EQ(MeshExist(5), 1);
      continue;
    }
    ASSERT_EQ(MeshExist(5), 1);
    o3::MeshRecord* m = o3::FindMesh(5);
    EXPECT_EQ(m->vertexCount, c.vertices);
    EXPECT_EQ(m->primitiveType, o3::kTriangleList);
    o3::CalculateMeshBounds(m);
    EXPECT_NEAR(m->bounds->boxMax.y, c.maxY, 1e-5f);
  }
  // The plain command is the flag 0 form.
  MakeMeshFromObject(6, 1);
  ASSERT_EQ(MeshExist(6), 1);
  EXPECT_EQ(o3::FindMesh(6)->vertexCount, 48);
}

TEST_F(MeshTable, StripsComeOutAsTriangleLists) {
  ASSERT_TRUE(o3::CreateEmptyObject(1, "ball"));
  ASSERT_TRUE(o3::MakeSphereMesh(true, Rec(1)->rootFrame->mesh, 0, 0, 0, 1, 4, 6, o3::kFvfPrimitive, 0xFFFFFFFFu));
  ASSERT_TRUE(o3::SetupNewObject(1, -1.0f));
  MakeMeshFromObject(5, 1);
  ASSERT_EQ(MeshExist(5), 1);
  EXPECT_EQ(o3::FindMesh(5)->primitiveType, o3::kTriangleList);
  EXPECT_EQ(o3::FindMesh(5)->vertexCount % 3, 0);
}

TEST_F(MeshTable, MakeReducedMeshMayReplaceItsOwnSource) {
  // A flat 8 x 8 grid of quads (81 vertices) at y = 0.
  auto* grid = new o3::MeshRecord;
  ASSERT_TRUE(o3::SetupMeshData(grid, o3::kFvfPrimitive, 81, 8 * 8 * 6));
  for (int z = 0; z <= 8; ++z) {
    for (int x = 0; x <= 8; ++x) {
      o3::SetMeshVertexData(grid, z * 9 + x, static_cast<float>(x), 0, static_cast<float>(z), 0, 1, 0, 0, 0, 0);
    }
  }
  size_t k = 0;
  for (int z = 0; z < 8; ++z) {
    for (int x = 0; x < 8; ++x) {
      const uint16_t a = static_cast<uint16_t>(z * 9 + x), b = static_cast<uint16_t>(a + 1),
                     c = static_cast<uint16_t>(a + 9), d = static_cast<uint16_t>(a + 10);
      for (uint16_t i : {a, c, b, b, c, d}) grid->indices[k++] = i;
    }
  }
  grid->primitiveType = o3::kTriangleList;
  ASSERT_TRUE(o3::StoreMesh(4, grid));

  ClearError();
  MakeReducedMesh(4, 30, 4);
  EXPECT_EQ(Error(), 0);
  ASSERT_EQ(MeshExist(4), 1);
  o3::MeshRecord* reduced = o3::FindMesh(4);
  EXPECT_NE(reduced, nullptr);
  EXPECT_LT(reduced->vertexCount, 81 + 36);  // reduced, plus its skirt
  // A number outside the range records 7001; the source stays.
  ClearError();
  MakeReducedMesh(4, 10, 0);
  EXPECT_EQ(Error(), 7001);
  EXPECT_EQ(o3::FindMesh(4), reduced);
  // A missing source records 7003 and leaves the target alone.
  MakeTableBox(6, 0, 0, 0, 1, 1, 1);
  ClearError();
  MakeReducedMesh(9, 10, 6);
  EXPECT_EQ(Error(), 7003);
  EXPECT_EQ(o3::FindMesh(6)->vertexCount, 24);
}

TEST_F(MeshTable, FreedMeshesAreLetGoOfFirst) {
  o3::AddMeshReleaseHook(&RecordRelease);
  Released().clear();
  MakeTableBox(5, 0, 0, 0, 1, 1, 1);
  MakeTableBox(6, 0, 0, 0, 2, 2, 2);

  const o3::MeshRecord* table = o3::FindMesh(5);
  DeleteMesh(5);
  ASSERT_EQ(Released().size(), 1u);
  EXPECT_EQ(Released()[0], table);
  EXPECT_EQ(MeshExist(5), 0);

  // A mesh replaced in its slot goes the same way.
  const o3::MeshRecord* six = o3::FindMesh(6);
  MakeMeshFromObject(6, 99);  // no object: the slot is untouched
  EXPECT_TRUE(Released().size() == 1u && o3::FindMesh(6) == six);
  MakeTree(1, {{"root", -1}, {"a", 0}, {"b", 1}});
  MakeMeshFromObject(6, 1);
  ASSERT_EQ(Released().size(), 2u);
  EXPECT_EQ(Released()[1], six);

  // Exchanging a limb's mesh lets go of the old one; removing a limb, of its subtree's.
  Released().clear();
  const o3::MeshRecord* old = Rec(1)->limbs[0]->mesh;
  ChangeLimbMesh(1, 0, 6);
  ASSERT_EQ(Released().size(), 1u);
  EXPECT_EQ(Released()[0], old);
  Released().clear();
  const o3::MeshRecord* a = Rec(1)->limbs[1]->mesh;
  const o3::MeshRecord* b = Rec(1)->limbs[2]->mesh;
  RemoveLimb(1, 1);
  EXPECT_EQ(Released(), (std::vector<const o3::MeshRecord*>{a, b}));
  o3::RemoveMeshReleaseHook(&RecordRelease);
  DeleteMesh(6);
  EXPECT_EQ(Released().size(), 2u);
}

TEST_F(MeshTable, CopyFrameTreeCopiesLimbsWithoutTheirMeshes) {
  MakeTree(1, {{"root", -1}, {"a", 0}, {"b", 1}, {"c", 0}, {"d", 3}, {"e", 3}});
  o3::ObjectRecord* r = Rec(1);
  ASSERT_EQ(Shape(r->rootFrame), "root(a(b) c(d e))");
  // Level-of-detail meshes stay with their own limb: a shared one would be freed twice.
  r->limbs[1]->Level1MeshSlot() = new o3::MeshRecord;
  r->limbs[3]->ShadowMeshSlot() = new o3::MeshRecord;
  OffsetLimb(1, 3, 1, 2, 3);

  o3::FrameRecord* copy = o3::CopyFrameTree(r->limbs[1], nullptr);  // a and its sibling c
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Shape(copy), "a(b) c(d e)");
  std::vector<o3::FrameRecord*> all;
  for (o3::FrameRecord* f = copy; f; f = f->sibling) {
    all.push_back(f);
    for (o3::FrameRecord* g = f->child; g; g = g->sibling) all.push_back(g);
  }
  for (o3::FrameRecord* f : all) {
    SCOPED_TRACE(f->name);
    EXPECT_EQ(f->mesh, nullptr);
    EXPECT_EQ(f->ShadowMesh(), nullptr);
    EXPECT_EQ(f->BoundBoxMesh(), nullptr);
    EXPECT_EQ(f->BoundSphereMesh(), nullptr);
    EXPECT_EQ(f->Level1Mesh(), nullptr);
    EXPECT_EQ(f->Level2Mesh(), nullptr);
    EXPECT_EQ(f->Level3Mesh(), nullptr);
    for (o3::FrameRecord* child = f->child; child; child = child->sibling) EXPECT_EQ(child->parent, f);
  }
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_EQ(copy->sibling->parent, nullptr);
  ExpectMatrixNear(copy->sibling->userMatrix, r->limbs[3]->userMatrix);
  EXPECT_FLOAT_EQ(copy->sibling->limbOffset.y, 2.0f);
  EXPECT_EQ(o3::CopyFrameTree(nullptr, nullptr), nullptr);
  // The copy and its source are freed once each (ASan watches).
  delete copy;
  DeleteObject(1);
}

TEST_F(MeshTable, WholeLimbCopyKeepsItsSubtreeBonesAndTracks) {
  MakeTree(1, {{"root", -1}, {"a", 0}, {"b", 1}, {"c", 0}});
  o3::ObjectRecord* source = Rec(1);
  source->limbs[2]->mesh->stages.resize(2);
  source->limbs[2]->mesh->stages[1].imageNumber = 42;
  o3::MakeObjectFromWholeLimb(2, 1, 1);
  ASSERT_EQ(ObjectExist(2), 1);
  o3::ObjectRecord* made = Rec(2);
  EXPECT_EQ(Shape(made->rootFrame), "a(b)");
  ASSERT_EQ(made->limbCount, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(made->limbs[static_cast<size_t>(i)]->mesh, nullptr);
    EXPECT_NE(made->limbs[static_cast<size_t>(i)]->mesh, source->limbs[static_cast<size_t>(i) + 1]->mesh);
    o3::CalculateMeshBounds(made->limbs[static_cast<size_t>(i)]->mesh);
    // Untransformed copies: limb a's box starts at x = 3, b's at x = 6.
    EXPECT_FLOAT_EQ(made->limbs[static_cast<size_t>(i)]->mesh->bounds->boxMin.x, 3.0f * static_cast<float>(i + 1));
  }
  ASSERT_EQ(made->limbs[1]->mesh->stages.size(), 2u);
  EXPECT_EQ(made->limbs[1]->mesh->stages[1].imageNumber, 42);

  // The arm: its skin lies on the root; limb "lower" alone keeps the "lower" bone and track.
  ASSERT_TRUE(BuildArm(3));
  o3::MakeObjectFromWholeLimb(4, 3, 1);
  ASSERT_EQ(ObjectExist(4), 1);
  o3::ObjectRecord* lower = Rec(4);
  EXPECT_EQ(Shape(lower->rootFrame), "lower");
  o3::MeshRecord* skin = lower->limbs[0]->mesh;
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->vertexCount, 64);
  ASSERT_EQ(skin->Bones().size(), 1u);
  EXPECT_STREQ(skin->Bones()[0].name, "lower");
  EXPECT_EQ(skin->Bones()[0].vertexIndices, Rec(3)->limbs[0]->mesh->Bones()[1].vertexIndices);
  EXPECT_EQ(skin->Bones()[0].weights, Rec(3)->limbs[0]->mesh->Bones()[1].weights);
  ASSERT_NE(lower->animation, nullptr);
  ASSERT_NE(lower->animation->firstTrack, nullptr);
  EXPECT_STREQ(lower->animation->firstTrack->name, "lower");
  EXPECT_EQ(lower->animation->firstTrack->next, nullptr);
  EXPECT_EQ(lower->animation->firstTrack->limb, lower->limbs[0]);

  // The whole arm keeps both bones and the track.
  o3::MakeObjectFromWholeLimb(5, 3, 0);
  ASSERT_EQ(ObjectExist(5), 1);
  EXPECT_EQ(Shape(Rec(5)->rootFrame), "upper(lower)");
  EXPECT_EQ(Rec(5)->limbs[0]->mesh->Bones().size(), 2u);
  ASSERT_NE(Rec(5)->animation, nullptr);
  EXPECT_EQ(Rec(5)->animation->firstTrack->limb, Rec(5)->limbs[1]);
  SetObjectFrame(5, 5.0f);
  o3::Pass1000();

  // Refusals: a taken number, a limb that does not exist.
  ClearError();
  o3::MakeObjectFromWholeLimb(5, 3, 0);
  EXPECT_EQ(Error(), 7007);
  ClearError();
  o3::MakeObjectFromWholeLimb(6, 3, 7);
  EXPECT_NE(Error(), 0);
  EXPECT_EQ(ObjectExist(6), 0);
  for (int n : {1, 2, 3, 4, 5}) DeleteObject(n);
}

TEST_F(MeshTable, UnglueAllObjectsLeavesEachWhereItsGlueHeldIt) {
  // Numbers with gaps; 5 hangs on limb 1 of 2, 9 on 5, 12 on 2's position only; 7 is free.
  MakeTree(2, {{"root", -1}, {"arm", 0}});
  OffsetLimb(2, 1, 0, 4, 0);
  PositionObject(2, 10, 0, 0);
  YRotateObject(2, 90);
  for (int n : {5, 7, 9, 12}) MakeBoxObject(n);
  PositionObject(5, 1, 0, 0);
  PositionObject(9, 0, 0, 2);
  PositionObject(12, 0, 1, 0);
  GlueObjectToLimb(5, 2, 1);
  GlueObjectToLimb(9, 5, 0);
  GlueObjectToLimbEx(12, 2, 1, 1);
  PositionObject(7, 3, 3, 3);
  o3::Pass1000();

  struct Place {
    int32_t object;
    float x, y, z, ay;
  };
  std::vector<Place> before;
  for (int n : {5, 7, 9, 12}) {
    before.push_back({n, ObjectPositionX(n), ObjectPositionY(n), ObjectPositionZ(n), 0});
    o3::ObjectRecord* r = Rec(n);
    o3::UpdateObjectWorldMatrix(r);
    r->limbs[0]->worldDataValid = 0;
    o3::UpdateLimbWorldData(r, r->limbs[0]);
    before.back().ay = o3::LimbWorldAngles(*r->limbs[0]).y;
  }
  o3::UnglueAllObjects();
  for (const Place& p : before) {
    SCOPED_TRACE(p.object);
    o3::ObjectRecord* r = Rec(p.object);
    EXPECT_EQ(r->transform.glued, 0);
    EXPECT_EQ(r->transform.glueObject, 0);
    EXPECT_NEAR(r->transform.position.x, p.x, 1e-4f);
    EXPECT_NEAR(r->transform.position.y, p.y, 1e-4f);
    EXPECT_NEAR(r->transform.position.z, p.z, 1e-4f);
    EXPECT_NEAR(ObjectPositionX(p.object), p.x, 1e-4f);
    EXPECT_NEAR(ObjectPositionZ(p.object), p.z, 1e-4f);
  }
  // The glued objects took their limb's world turn (90 degrees about y).
  EXPECT_NEAR(Rec(5)->transform.angles.y, 90.0f, 1e-3f);
  EXPECT_NEAR(Rec(9)->transform.angles.y, 90.0f, 1e-3f);
  EXPECT_NEAR(Rec(7)->transform.angles.y, 0.0f, 1e-6f);
  // The glued places themselves: 5 sits 1 along the limb's turned x, at its height of 4.
  EXPECT_NEAR(before[0].x, 10.0f, 1e-4f);
  EXPECT_NEAR(before[0].y, 4.0f, 1e-4f);
  EXPECT_NEAR(before[0].z, -1.0f, 1e-4f);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// What other modules take from the entry table behaves as the commands do.
TEST_F(MeshTable, EntriesReachTheMeshTableAndTheRebuilds) {
  const engine::core::Object3dEntries& e = links_.object3d;
  ASSERT_TRUE(e.MakeMeshFromObjectEntry && e.MakeMeshFromObjectExEntry && e.MakeReducedMeshEntry &&
              e.MakeMeshVoxelGridEntry && e.DeleteMeshEntry && e.BuildMeshVoxelGrid && e.BuildMeshCellGrid &&
              e.BakeBonesIntoMeshIfAny && e.CopyFrameTree && e.MakeObjectFromWholeLimbEntry &&
              e.UnglueAllObjectsEntry);
  MakeTree(1, {{"root", -1}, {"a", 0}});
  e.MakeMeshFromObjectEntry(7, 1);
  ASSERT_EQ(e.MeshExistEntry(7), 1);
  EXPECT_EQ(o3::FindMesh(7)->vertexCount, 48);
  e.MakeMeshVoxelGridEntry(7, 0, 0, 3, 1, 3);
  EXPECT_EQ(o3::FindMesh(7)->primitiveType, o3::kTriangleList);
  EXPECT_EQ(e.BuildMeshCellGrid(o3::FindMesh(7), 51, 3, 3), 0);
  e.DeleteMeshEntry(7);
  EXPECT_EQ(e.MeshExistEntry(7), 0);
  e.MakeObjectFromWholeLimbEntry(2, 1, 1);
  EXPECT_EQ(ObjectExist(2), 1);
  e.UnglueAllObjectsEntry();
}

}  // namespace
}  // namespace objtest
