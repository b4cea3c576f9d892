// Animation through the module's frame passes (null device): the advance runs
// once per frame, morphing meshes step, and skinning runs only on a change.
#include <cstring>
#include <vector>

#include "engine/object3d/animation.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/vertex_format.h"
#include "tests/engine/object3d/arm_model.h"
#include "tests/engine/object3d/render_fixture.h"

namespace objtest {
namespace {

class AnimationPasses : public RenderTest {
 protected:
  void SetUp() override { StartNull(); }

  // A triangle with four morph keys; key k moves vertex 0 to x = k.
  static void MakeMorphTriangle(int32_t object) {
    ASSERT_TRUE(o3::CreateObjectWithLimbs(object, "morph", 1));
    o3::FrameRecord* limb = o3::ObjectInSlot(object)->rootFrame;
    FillMesh(limb->mesh, {{0, 0, 0, 0, 0, -1, 0, 0}, {0, 1, 0, 0, 0, -1, 0, 1}, {1, 0, 0, 0, 0, -1, 1, 0}}, {}, 0);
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
