// Limbs left out of the draws when their bounding sphere, taken through the
// limb's world matrix, lies wholly outside the camera's view: the sphere's
// radius grows with the limb's stretch (shrinks with a scale below 1), so a
// stretched limb whose edge still shows is drawn and a shrunk one beyond the
// view's edge is left out.
#include <cmath>
#include <vector>

#include "engine/object3d/frame.h"
#include "engine/object3d/object3d.h"
#include "tests/engine/object3d/render_fixture.h"

namespace objtest {
namespace {

class LimbCulling : public RenderTest {
 protected:
  void SetUp() override { StartNull(); }

  // True when the limb's mesh was among the last frame's draws.
  bool Drawn(int32_t object, int32_t limb) {
    const o3::BufferPlace* place = Mesh(object, limb)->bufferPlace;
    if (!place) return false;
    const auto start = static_cast<uint32_t>(place->firstIndex);
    for (const RecordingDevice::Draw& d : recorder_->draws)
      if (d.stream == StreamOf(object, limb) && d.indexed && d.start == start) return true;
    return false;
  }
};

// The camera at (0, 0, -10) looks at the origin. Limb 0 of a two-limb cube
// stays at the origin (the object is always drawn); limb 1, scaled by each
// case's factor, has its centre outside the view's left plane by a number of
// its own (unscaled) radii. The cull grants a quarter of the scaled radius
// beyond the sphere itself: drawn up to 1.25 x scale radii outside.
TEST_F(LimbCulling, StretchedAndShrunkLimbsAtTheEdgeOfTheView) {
  MakeImage(1, 0xFFFFFFFFu);
  struct Case {
    float scale;
    float outside;  // the centre's distance outside the left plane, in unscaled radii
    bool drawn;
  } cases[] = {
      {3.0f, 2.5f, true},    // the stretched sphere (3 radii) still reaches into the view
      {3.0f, 3.5f, true},    // past its edge, inside the quarter's margin (3.75)
      {3.0f, 5.0f, false},   // wholly outside, margin and all
      {0.5f, 0.45f, true},   // the shrunk sphere (half a radius) reaches into the view
      {0.5f, 0.7f, false},   // past its margin (0.625): left out
      {1.0f, 1.1f, true},
      {1.0f, 1.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + ", " + std::to_string(c.outside) + " radii outside");
    MakeCube(1, 1, 1.0f, 2);
    RenderFrame();  // sets the camera's planes
    const float radius = Mesh(1, 1)->bounds->radius;
    ASSERT_GT(radius, 0.0f);
    const o3::Plane left = o3::FrustumPlaneSet(0).planes[o3::kLeft];
    // The point of the left plane at the origin's height and depth, then out along its normal.
    ASSERT_GT(std::fabs(left.a), 0.1f);
    const float x = -left.d / left.a - left.a * c.outside * radius;
    const float z = -left.c * c.outside * radius;
    o3::OffsetLimbEx(1, 1, x, 0, z, 1);
    o3::ScaleLimbEx(1, 1, c.scale * 100.0f, c.scale * 100.0f, c.scale * 100.0f, 1);
    ASSERT_EQ(Error(), 0);
    recorder_->Forget();
    RenderFrame();
    EXPECT_TRUE(Drawn(1, 0));
    EXPECT_EQ(Drawn(1, 1), c.drawn);
    o3::DeleteObject(1);
  }
}

}  // namespace
}  // namespace objtest
