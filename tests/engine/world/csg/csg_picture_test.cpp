// The difference of two cubes drawn as a player sees it: a small cube pushed
// into the front of a large one leaves a lined cavity in the large cube.
#include "engine/commands/object3d.h"
#include "engine/object3d/primitives.h"
#include "tests/engine/object3d/render_fixture.h"
#include "tests/support/reference_picture.h"

namespace objtest {
namespace {

class CsgPicture : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
  }
};

TEST_F(CsgPicture, DifferenceOfTwoCubesShowsTheCavity) {
  o3::MakeObjectCube(1, 4.0f);
  o3::MakeObjectCube(2, 2.0f);
  o3::PositionObject(2, 0.5f, 0.5f, -2.0f);  // reaches 1 into the large cube's front face
  PerformCSGClipBoth(1, 2);
  HideObject(2);
  YRotateObject(1, 25.0f);
  XRotateObject(1, -20.0f);
  SetLight(0.4f, -0.5f, 1.0f);
  cam::PositionCamera(0, 0.0f, 0.0f, -7.0f);
  cam::PointCamera(0, 0.0f, 0.0f, 0.0f);
  ASSERT_EQ(Error(), 0);
  RenderFrame();
  const std::vector<uint32_t> px = Pixels();
  testsupport::CompareWithReference(px, kWidth, kHeight, "csg_cube_cavity", 3);
}

}  // namespace
}  // namespace objtest
