// Animation through the module's frame passes (null device): the advance runs
// once per frame, morphing meshes step, and skinning runs only on a change.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/object3d/animation.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/queries.h"
#include "engine/object3d/vertex_data.h"
#include "engine/object3d/vertex_format.h"
#include "tests/engine/object3d/arm_model.h"
#include "tests/engine/object3d/render_fixture.h"

namespace objtest {
namespace {

class AnimationPasses : public RenderTest {
 protected:
  void SetUp() override { StartNull(); }

  // A triangle with four morph keys; key k moves vertex 0 to x = k. Its
  // normals lean by `lean` along x (0: the true normal).
  static void MakeMorphTriangle(int32_t object, float lean = 0) {
    ASSERT_TRUE(o3::CreateObjectWithLimbs(object, "morph", 1));
    o3::FrameRecord* limb = o3::ObjectInSlot(object)->rootFrame;
    FillMesh(limb->mesh,
             {{0, 0, 0, lean, 0, -1, 0, 0}, {0, 1, 0, lean, 0, -1, 0, 1}, {1, 0, 0, lean, 0, -1, 1, 0}}, {}, 0);
    auto* keys = new o3::FrameRecord[4];
    for (int k = 0; k < 4; ++k) {
      keys[k].mesh = new o3::MeshRecord;
      ASSERT_TRUE(o3::CopyMeshGeometry(keys[k].mesh, limb->mesh));
      o3::SetMeshVertexPosition(keys[k].mesh, 0, static_cast<float>(k), 0, 0);
    }
    limb->mesh->keyFrames = keys;
    limb->mesh->keyCount = 4;
    ASSERT_TRUE(o3::SetupNewObject(object, -1.0f));
  }
  static float X0(int32_t object) { return o3::GetMeshVertexPositionX(Mesh(object), 0); }
};

TEST_F(AnimationPasses, MorphingObjectPlaysThroughTheFramePasses) {
  MakeMorphTriangle(1);
  EXPECT_EQ(o3::TotalObjectFrames(1), 4);
  struct Case {
    float frame;
    float x;
  };
  for (const Case& c : {Case{2.5f, 2.5f}, Case{3.2f, 0.0f}, Case{1.0f, 1.0f}}) {
    o3::SetObjectFrame(1, c.frame);
    RenderFrame();
    EXPECT_FLOAT_EQ(X0(1), c.x) << c.frame;
  }
  // Playing steps the mesh every frame, with no pose change asked for.
  o3::SetObjectFrame(1, 0);
  RenderFrame();
  o3::SetObjectSpeed(1, 50);
  o3::LoopObject(1);
  RenderFrame();
  EXPECT_FLOAT_EQ(X0(1), 0.5f);
  RenderFrame();
  EXPECT_FLOAT_EQ(X0(1), 1.0f);
}

// Clones read the source's keys (one array for all), yet each morphs to its
// own frame, and keeps its keys when the source is deleted.
TEST_F(AnimationPasses, ClonesShareTheKeysAndMorphOnTheirOwn) {
  MakeMorphTriangle(1);
  o3::CloneObject(2, 1);
  o3::CloneObject(3, 1);
  ASSERT_EQ(Error(), 0);
  const o3::MeshRecord* source = Mesh(1);
  for (int32_t clone : {2, 3}) {
    EXPECT_EQ(Mesh(clone)->keyFrames.get(), source->keyFrames.get()) << clone;
    EXPECT_EQ(Mesh(clone)->keyCount, 4) << clone;
    EXPECT_EQ(o3::TotalObjectFrames(clone), 4) << clone;
  }
  o3::SetObjectFrame(1, 1.0f);
  o3::SetObjectFrame(2, 2.5f);
  o3::SetObjectFrame(3, 0.25f);
  RenderFrame();
  EXPECT_FLOAT_EQ(X0(1), 1.0f);
  EXPECT_FLOAT_EQ(X0(2), 2.5f);
  EXPECT_FLOAT_EQ(X0(3), 0.25f);
  o3::DeleteObject(1);
  o3::SetObjectFrame(2, 1.5f);
  RenderFrame();
  EXPECT_FLOAT_EQ(X0(2), 1.5f);
  EXPECT_FLOAT_EQ(X0(3), 0.25f);
  // A clone of a clone shares the same keys.
  o3::CloneObject(4, 2);
  EXPECT_EQ(Mesh(4)->keyFrames.get(), Mesh(3)->keyFrames.get());
  o3::SetObjectFrame(4, 2.0f);
  RenderFrame();
  EXPECT_FLOAT_EQ(X0(4), 2.0f);
  EXPECT_FLOAT_EQ(X0(2), 1.5f);
}

// Clones share their source's rest pose as their vertex bytes until one of
// them writes (the source itself steps to its frame when cloned, so it holds
// its own): every entry that changes a mesh's vertices gives the changed
// object bytes of its own, whether it is a clone or the original, and the
// others keep theirs, still shared. (A drawn frame poses every morphing
// object, so there only the bytes are compared.)
TEST_F(AnimationPasses, AChangedCloneOrOriginalLeavesTheOthersVertices) {
  using Bytes = std::vector<uint8_t>;
  auto bytes = [](int32_t object) -> Bytes { return std::as_const(*Mesh(object)).vertices; };
  // The clone shares the original's rest pose.
  auto sharesRest = [](int32_t clone) { return Mesh(1)->keptVertices.SharedBy(Mesh(clone)->vertices); };
  auto lockAnd = [](int32_t object, const std::function<void()>& edit) {
    o3::LockVertexDataForLimb(object, 0, 1);
    edit();
    o3::UnlockVertexData();
  };
  struct Case {
    const char* entry;
    std::function<void(int32_t object)> change;
    bool draws = false;
  };
  const Case cases[] = {
      {"vertex data position", [&](int32_t n) { lockAnd(n, [] { o3::SetVertexDataPosition(1, 5, 6, 7); }); }},
      {"vertex data normals", [&](int32_t n) { lockAnd(n, [] { o3::SetVertexDataNormals(2, 1, 0, 0); }); }},
      {"vertex data texture coordinates", [&](int32_t n) { lockAnd(n, [] { o3::SetVertexDataUV(0, 0.5f, 0.25f); }); }},
      {"vertex data deletion", [&](int32_t n) { lockAnd(n, [] { o3::DeleteMeshFromVertexData(0, 1, 0, 0); }); }},
      {"vertex data added mesh", [&](int32_t n) { lockAnd(n, [] { o3::AddMeshToVertexData(1); }); }},
      {"animation pose", [&](int32_t n) { o3::SetObjectFrame(n, 2.0f); RenderFrame(); }, true},
      {"limb texture scroll", [](int32_t n) { o3::ScrollLimbTexture(n, 0, 0.25f, 0.5f); }},
      {"limb texture scale", [](int32_t n) { o3::ScaleLimbTexture(n, 0, 2, 3); }},
      {"object texture scroll", [](int32_t n) { o3::ScrollObjectTexture(n, 0.25f, 0.5f); }},
      {"object texture scale", [](int32_t n) { o3::ScaleObjectTexture(n, 2, 3); }},
      {"limb normals", [](int32_t n) { o3::SetLimbNormals(n, 0); }},
      {"object normals", [](int32_t n) { o3::SetObjectNormals(n); }},
      {"changed limb mesh", [](int32_t n) { o3::ChangeLimbMesh(n, 0, 1); }},
      {"root mesh bytes", [](int32_t n) {
         uint8_t* v = nullptr;
         int32_t count = 0, type = 0;
         ASSERT_TRUE(o3::GetObjectRootMeshData(n, &v, &count, &type));
         v[0] ^= 0xFF;
         o3::SetObjectRootMeshChanged(n);
       }},
  };
  for (const Case& c : cases) {
    for (int32_t changed : {1, 2}) {
      SCOPED_TRACE(std::string(c.entry) + (changed == 1 ? " on the original" : " on a clone"));
      // Mesh 1: another triangle, for the entries that take one.
      MakeMorphTriangle(9, 0.5f);
      o3::MakeMeshFromObject(1, 9);
      o3::SetObjectFrame(9, 3.0f);
      MakeMorphTriangle(1, 0.5f);
      o3::CloneObject(2, 1);
      o3::CloneObject(3, 1);
      ASSERT_EQ(Error(), 0);
      EXPECT_TRUE(sharesRest(2));
      EXPECT_TRUE(sharesRest(3));
      const int32_t other = changed == 1 ? 2 : 1;
      const Bytes before = bytes(1);
      c.change(changed);
      EXPECT_EQ(Error(), 0);
      EXPECT_NE(bytes(changed), before) << "the entry changed nothing";
      EXPECT_EQ(bytes(other), before);
      EXPECT_EQ(bytes(3), before);
      if (!c.draws) {
        // (A changed original may keep a new rest pose of its own.)
        EXPECT_TRUE(changed == 1 ? Mesh(2)->vertices.SharesWith(Mesh(3)->vertices) : sharesRest(3))
            << "the unchanged ones share no more";
      }
      EXPECT_FALSE(Mesh(changed)->vertices.SharesWith(Mesh(3)->vertices));
      for (int32_t n : {1, 2, 3, 9}) o3::DeleteObject(n);
      o3::DeleteMesh(1);
    }
  }
}

// Deleting the original leaves its clones their vertices, still shared, and
// each clone still changes alone.
TEST_F(AnimationPasses, ClonesKeepTheirVerticesWhenTheOriginalGoes) {
  MakeMorphTriangle(1);
  o3::CloneObject(2, 1);
  o3::CloneObject(3, 1);
  const std::vector<uint8_t> before = std::as_const(*Mesh(1)).vertices;
  o3::DeleteObject(1);
  EXPECT_EQ(std::as_const(*Mesh(2)).vertices, before);
  EXPECT_EQ(std::as_const(*Mesh(3)).vertices, before);
  EXPECT_TRUE(Mesh(2)->vertices.SharesWith(Mesh(3)->vertices));
  o3::SetObjectFrame(2, 1.0f);
  RenderFrame();
  EXPECT_FLOAT_EQ(X0(2), 1.0f);
  EXPECT_EQ(std::as_const(*Mesh(3)).vertices, before);
  o3::DeleteObject(2);
  EXPECT_EQ(std::as_const(*Mesh(3)).vertices, before);
}

// A skinned object's clone is posed while its animation is measured, then
// goes back to the rest pose it shares; each clone still poses on its own.
TEST_F(AnimationPasses, SkinnedClonesShareTheRestPoseUntilPosed) {
  ASSERT_TRUE(BuildArm(1));
  o3::CloneObject(2, 1);
  o3::CloneObject(3, 1);
  ASSERT_EQ(Error(), 0);
  for (int32_t clone : {2, 3}) EXPECT_TRUE(Mesh(1)->keptVertices.SharedBy(Mesh(clone)->vertices)) << clone;
  o3::SetObjectFrame(2, 10);
  RenderFrame();
  const std::vector<uint8_t> posed = std::as_const(*Mesh(2)).vertices;
  EXPECT_NE(posed, std::as_const(*Mesh(3)).vertices);
  EXPECT_EQ(std::as_const(*Mesh(3)).vertices, std::as_const(*Mesh(1)).vertices);
  o3::SetObjectFrame(3, 10);
  RenderFrame();
  EXPECT_EQ(std::as_const(*Mesh(3)).vertices, posed);
}

TEST_F(AnimationPasses, TwoCamerasAdvanceALoopOneFramePerFrame) {
  ASSERT_TRUE(BuildArm(1));
  cam::MakeCamera(1);
  cam::PositionCamera(1, 0, 0, -20);
  cam::PointCamera(1, 0, 0, 0);
  ASSERT_EQ(Error(), 0);
  o3::LoopObject(1);
  for (int i = 0; i < 3; ++i) RenderFrame();
  EXPECT_EQ(o3::ObjectFrame(1), 3.0f);
  // A second pass of the same camera (a reflected view) does not advance either.
  core_->PassCount = 2;
  RenderFrame();
  EXPECT_EQ(o3::ObjectFrame(1), 4.0f);
}

TEST_F(AnimationPasses, UnchangedPoseSkinsNothing) {
  ASSERT_TRUE(BuildArm(1));
  o3::MeshRecord* mesh = Mesh(1);
  o3::SetObjectFrame(1, 10);
  RenderFrame();
  float* x0 = reinterpret_cast<float*>(mesh->vertices.data());
  const float skinned = *x0;
  *x0 = 1234.0f;
  RenderFrame();
  EXPECT_EQ(*x0, 1234.0f) << "skinned again with nothing changed";
  o3::SetObjectFrame(1, 10);
  RenderFrame();
  EXPECT_EQ(*x0, skinned);
}

}  // namespace
}  // namespace objtest
