// The render queue follows what changed between frames (the meshes whose
// vertices were marked, the objects marked for re-pooling) instead of walking
// every object each pass. Whatever changes between two frames, the second
// frame must show what a frame drawn from scratch shows: every place dropped
// and every object placed, collected and uploaded anew.
#include <functional>
#include <string>
#include <vector>

#include "engine/object3d/animation.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/vertex_data.h"
#include "tests/engine/object3d/arm_model.h"
#include "tests/engine/object3d/render_fixture.h"

namespace objtest {
namespace {

class ChangesBetweenFrames : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
  }

  // Three cubes in a row before the camera, the middle one of another colour.
  // manyLimbs: the middle cube carries seven more limbs, excluded, so that it
  // is an object of many limbs, which keeps its limbs' work between frames.
  void MakeScene(bool manyLimbs) {
    for (int32_t n = 1; n < 12; ++n) {
      if (o3::ObjectSlotUsed(n)) o3::DeleteObject(n);
    }
    cam::PositionCamera(0, 0, 0, -10);
    cam::PointCamera(0, 0, 0, 0);
    MakeImage(1, 0xFFE04040u);
    MakeImage(2, 0xFF40E040u);
    MakeCube(1, 1, 0.8f);
    MakeCube(2, 2, 0.8f);
    MakeCube(3, 1, 0.8f);
    o3::PositionObject(1, -2.5f, 0, 0);
    o3::PositionObject(3, 2.5f, 0, 0);
    for (int32_t n : {1, 2, 3}) o3::YRotateObject(n, 30.0f);
    if (!manyLimbs) return;
    MakeCube(11, 2, 0.2f);
    o3::MakeMeshFromObject(7, 11);
    o3::DeleteObject(11);
    for (int32_t limb = 1; limb <= 7; ++limb) {
      o3::AddLimb(2, limb, 7);
      o3::ExcludeLimbOn(2, limb);
    }
    o3::DeleteMesh(7);
  }

  std::vector<uint32_t> Frame() {
    recorder_->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF000000u, 1.0f, 0);
    RenderFrame();
    return Pixels();
  }

  // Moves the first vertex of the object's limb through the vertex data commands.
  static void MoveFirstVertex(int32_t object, int32_t limb, float x, float y, float z) {
    o3::LockVertexDataForLimb(object, limb, 1);
    o3::SetVertexDataPosition(0, x, y, z);
    o3::UnlockVertexData();
  }
};

TEST_F(ChangesBetweenFrames, EachChangeDrawsAsAFrameBuiltFromScratch) {
  using Step = std::function<void()>;
  struct Case {
    const char* name;
    std::vector<Step> steps;  // a frame is drawn after each
  };
  const Case cases[] = {
      {"moved", {[] { o3::PositionObject(2, 0, 1.5f, 0); }}},
      {"vertices changed", {[] { MoveFirstVertex(2, 0, -2.0f, 2.0f, -2.0f); }}},
      {"two objects' vertices changed", {[] {
         MoveFirstVertex(1, 0, -2.0f, 2.0f, -2.0f);
         MoveFirstVertex(3, 0, 2.0f, -2.0f, -2.0f);
       }}},
      {"hidden", {[] { o3::HideObject(2); }}},
      {"deleted", {[] { o3::DeleteObject(3); }}},
      {"deleted and made again elsewhere", {[] {
         o3::DeleteObject(2);
         MakeCube(2, 1, 0.5f);
         o3::PositionObject(2, 0, -1.5f, 0);
       }}},
      // The mark set while the limb is left out is sent once it is back.
      {"vertices changed on an excluded limb", {[] { o3::ExcludeLimbOn(2, 0); },
                                                [] { MoveFirstVertex(2, 0, -2.0f, 2.0f, -2.0f); },
                                                [] { o3::ExcludeLimbOff(2, 0); }}},
      {"glued to another", {[] {
         o3::PositionObject(2, 0, 1.2f, 0);
         o3::GlueObjectToLimb(2, 1, 0);
       },
                            [] { o3::PositionObject(1, -2.5f, -1.0f, 0); }}},
      {"cloned", {[] {
         o3::CloneObject(5, 2);
         o3::PositionObject(5, 0, -2.0f, 0);
       }}},
      {"clone's vertices changed", {[] {
         o3::CloneObject(5, 2);
         o3::PositionObject(5, 0, -2.0f, 0);
       },
                                    [] { MoveFirstVertex(5, 0, -2.0f, 2.0f, -2.0f); }}},
      {"made transparent", {[] { o3::GhostObjectOn(2); }}},
      // Each visible object is posed as it is culled: a limb moved is drawn
      // where it now is, also when the object was hidden meanwhile.
      {"limb offset", {[] { o3::OffsetLimb(2, 0, 0, 1.2f, 0); }}},
      {"limb turned while hidden", {[] { o3::HideObject(2); },
                                    [] { o3::RotateLimb(2, 0, 0, 0, 45.0f); },
                                    [] { o3::ShowObject(2); }}},
      // Cubes that look alike draw one after another, the states the first
      // set kept for the others: a cube set apart breaks the run.
      {"re-shaped", {[] { o3::ScaleObject(2, 150.0f, 60.0f, 100.0f); }}},
      {"turned", {[] { o3::YRotateObject(3, 75.0f); }}},
      {"textured as its neighbours", {[] { o3::TextureObject(2, 1); }}},
      {"one of alike cubes textured anew", {[] { o3::TextureObject(3, 2); }}},
      {"one of alike cubes lit otherwise", {[] { o3::SetObjectLight(3, 0); }}},
      {"one of alike cubes out of view", {[] { o3::PositionObject(1, -2.5f, 0, -60.0f); }}},
      {"one of alike cubes given its own field of view", {[] { o3::SetObjectFOV(3, 40.0f); }}},
      {"an instance of one of alike cubes", {[] {
         o3::InstanceObject(5, 3);
         o3::PositionObject(5, 0, -2.0f, 0);
       }}},
      {"an arm animated beside alike cubes", {[] {
         EXPECT_TRUE(BuildArm(10));
         o3::PositionObject(10, -4.0f, -3.0f, 2.0f);
         o3::TextureObject(10, 1);
         o3::SetObjectFrame(10, 0);
       },
                                              [] { o3::SetObjectFrame(10, 10.0f); }}},
      // Each drawn frame keeps the limbs' world matrices and culls for the
      // next while the object and the camera stay: any change drops them.
      {"camera moved", {[] { cam::PositionCamera(0, 1.0f, 0.5f, -10.0f); }}},
      {"moved, then its limb offset", {[] { o3::PositionObject(2, 0, 1.5f, 0); },
                                       [] { o3::OffsetLimb(2, 0, 1.0f, 0, 0); }}},
      {"a limb offset and put back, another cube moved", {[] { o3::OffsetLimb(2, 0, 0, 1.2f, 0); },
                                                          [] {
                                                            o3::OffsetLimb(2, 0, 0, 0, 0);
                                                            o3::PositionObject(1, -2.5f, -1.0f, 0);
                                                          }}},
      {"moved away and back, its limb read between", {[] { o3::PositionObject(2, 0, 1.5f, 0); },
                                                      [] {
                                                        o3::PositionObject(2, 0, 0, 0);
                                                        (void)o3::LimbPositionX(2, 0);
                                                        o3::PositionObject(1, -2.5f, -1.0f, 0);
                                                      }}},
      {"scaled and scaled back, turned", {[] { o3::ScaleObject(2, 150.0f, 60.0f, 100.0f); },
                                          [] {
                                            o3::ScaleObject(2, 100.0f, 100.0f, 100.0f);
                                            o3::YRotateObject(2, 60.0f);
                                          }}},
      {"moved while hidden, then shown", {[] { o3::HideObject(2); },
                                          [] { o3::PositionObject(2, 0, 1.5f, 0); },
                                          [] { o3::ShowObject(2); }}},
      {"an instance moved beside its source", {[] {
         o3::InstanceObject(5, 2);
         o3::PositionObject(5, 0, -2.0f, 0);
       },
                                               [] { o3::PositionObject(5, 1.0f, -2.0f, 0); }}},
      {"a limb added", {[] {
         MakeCube(6, 2, 0.3f);
         o3::MakeMeshFromObject(1, 6);
         o3::DeleteObject(6);
         const int32_t limb = o3::ObjectInSlot(2)->limbCount;
         o3::AddLimb(2, limb, 1);
         o3::OffsetLimb(2, limb, 0, 1.5f, 0);
       }}},
      // A hidden or left-out object is not walked while it stays so.
      {"left out", {[] { o3::ExcludeObjectOn(2); }}},
      {"left out, moved, another hidden, taken back", {[] { o3::ExcludeObjectOn(2); },
                                                       [] { o3::PositionObject(2, 0, 1.5f, 0); },
                                                       [] { o3::HideObject(3); },
                                                       [] { o3::ExcludeObjectOff(2); }}},
      {"hidden, then shown and moved at once", {[] { o3::HideObject(2); },
                                                [] {
                                                  o3::ShowObject(2);
                                                  o3::PositionObject(2, 0, -1.5f, 0);
                                                }}},
      {"hidden, then glued to a moving cube and shown", {[] { o3::HideObject(2); },
                                                         [] {
                                                           o3::PositionObject(2, 0, 1.2f, 0);
                                                           o3::GlueObjectToLimb(2, 1, 0);
                                                         },
                                                         [] { o3::PositionObject(1, -2.5f, -1.0f, 0); },
                                                         [] { o3::ShowObject(2); }}},
      {"an instance of a hidden cube", {[] { o3::HideObject(2); },
                                        [] {
                                          o3::InstanceObject(5, 2);
                                          o3::PositionObject(5, 0, -2.0f, 0);
                                        }}},
      // An object that did not change keeps its limbs' pose from frame to
      // frame (a frame with no change between keeps it): a limb changed,
      // linked or posed otherwise is posed anew.
      {"kept, moved out of view, its root limb offset back into it", {[] {},
                                                                      [] { o3::PositionObject(2, 0, 60.0f, 0); },
                                                                      [] { o3::OffsetLimb(2, 0, 0, -59.0f, 0); }}},
      // A kept pose keeps its one limb's world matrix too, while the object's
      // own matrix keeps its bits and no instance draws through its limbs.
      {"kept, then moved by a write of its position alone", {[] {},
                                                             [] {
                                                               o3::ObjectInSlot(2)->transform.position.y = 1.5f;
                                                               o3::ObjectInSlot(2)->NotePlacementWritten();
                                                             }}},
      {"kept, then its world matrix set by hand", {[] {},
                                                   [] {
                                                     const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0,
                                                                          0, 0, 1, 0, 0.5f, -1.5f, 0, 1};
                                                     o3::SetObjectWorldMatrix(2, m);
                                                   }}},
      {"kept, then an instance of it drawn and moved", {[] {},
                                                        [] {
                                                          o3::InstanceObject(5, 2);
                                                          o3::PositionObject(5, 0, -2.0f, 0);
                                                        },
                                                        [] { o3::PositionObject(5, 1.0f, -2.0f, 0); }}},
      {"kept, glued to a cube that then moves", {[] {},
                                                 [] {
                                                   o3::PositionObject(2, 0, 1.2f, 0);
                                                   o3::GlueObjectToLimb(2, 1, 0);
                                                 },
                                                 [] {},
                                                 [] { o3::PositionObject(1, -2.5f, -1.0f, 0); }}},
      {"a limb added, then linked under the turned root", {[] {
         o3::RotateLimb(2, 0, 0, 0, 45.0f);
         MakeCube(6, 2, 0.3f);
         o3::MakeMeshFromObject(1, 6);
         o3::DeleteObject(6);
         const int32_t limb = o3::ObjectInSlot(2)->limbCount;
         o3::AddLimb(2, limb, 1);
         o3::OffsetLimb(2, limb, 0, 1.5f, 0);
       },
                                                           [] {},
                                                           [] {
                                                             o3::LinkLimb(2, 0, o3::ObjectInSlot(2)->limbCount - 1);
                                                           }}},
  };
  for (bool manyLimbs : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (manyLimbs ? ", the middle cube of many limbs" : ""));
      MakeScene(manyLimbs);
      const std::vector<uint32_t> before = Frame();
      // The middle cube's drawn limb keeps its work only when it has many limbs.
      EXPECT_EQ(o3::ObjectInSlot(2)->limbs[0]->kept != nullptr, manyLimbs);
      std::vector<uint32_t> after;
      for (const Step& step : c.steps) {
        step();
        after = Frame();
      }
      EXPECT_NE(after, before) << "the change shows";
      // Every place dropped: the next pass places, collects and uploads every object anew.
      o3::Queue().ReleaseAll();
      ForgetKeptLimbWork();
      EXPECT_EQ(Frame(), after);
      if (o3::MeshExist(1)) o3::DeleteMesh(1);
    }
  }
}

}  // namespace
}  // namespace objtest
