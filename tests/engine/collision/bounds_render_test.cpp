// The collision library on the real 3D object engine: records set up from
// primitive objects and their wireframe bounds drawn offscreen.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "collision_test_support.h"
#include "engine/collision/library.h"
#include "engine/commands/collision.h"
#include "engine/object3d/primitives.h"
#include "platform/image/image_file.h"
#include "tests/engine/object3d/render_fixture.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace objtest {
namespace {

namespace cl = engine::collision;

class CollisionOnObjects : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
    QC_Start();
    cl::FillEngineServicesFromObjects();  // this fixture's own entry table
  }
  void TearDown() override {
    while (cl::CollisionRecord* r = cl::FirstCollisionRecord()) cl::DeleteCollisionRecord(r->objectNumber);
    cl::EngineServices() = cl::CollisionEngineServices{};
    RenderTest::TearDown();
  }
};

TEST_F(CollisionOnObjects, RaysAndBoundsFollowTheObjects) {
  // A ball with a box record on the left, a cube with a sphere record on the right.
  o3::MakeObjectSphere(1, 2.0f);
  o3::PositionObject(1, -2.2f, 0, 0);
  o3::MakeObjectCube(2, 1.6f);
  o3::PositionObject(2, 2.2f, 0, 0);
  o3::YRotateObject(2, 30.0f);
  QC_SetupObject(1, 0, 2);
  QC_SetupObject(2, 0, 1);
  ASSERT_NE(cl::FindCollisionRecord(1), nullptr);
  EXPECT_GT(cl::FindCollisionRecord(1)->faceCount, 0);
  EXPECT_EQ(cl::FindCollisionRecord(2)->faceCount, 12);

  // The box record's faces lie one unit from the ball's centre.
  ASSERT_EQ(QC_RayCast(0, -2.2f, 10, 0, -2.2f, -10, 0, 0), 1);
  EXPECT_NEAR(QC_GetCollisionY(0), 1.0f, 0.01f);
  // The sphere record around the cube reaches half its diagonal.
  ASSERT_EQ(QC_RayCast(0, 2.2f, 10, 0, 2.2f, -10, 0, 0), 2);
  EXPECT_NEAR(QC_GetCollisionY(0), 0.8f * std::sqrt(3.0f), 0.01f);

  QC_DrawObjectBounds(1);
  QC_DrawObjectBounds(2);
  cam::PositionCamera(0, 0, 0, -6);
  cam::PointCamera(0, 0, 0, 0);
  EXPECT_EQ(cl::FindCollisionRecord(1)->boundsObject, 65000);
  EXPECT_EQ(cl::FindCollisionRecord(2)->boundsObject, 64999);
  ASSERT_EQ(Error(), 0);
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  testsupport::CompareWithReference(px, kWidth, kHeight, "collision_bounds", 3);

  // Hidden again, only the objects are left.
  QC_HideObjectBounds(1);
  QC_HideObjectBounds(2);
  EXPECT_EQ(o3::ObjectExist(65000), 0);
  EXPECT_EQ(o3::ObjectExist(64999), 0);
}

// The same engine on the null device: no pictures, only what set-up reads.
class CollisionOnNullObjects : public RenderTest {
 protected:
  void SetUp() override {
    StartNull();
    QC_Start();
    cl::FillEngineServicesFromObjects();
  }
  void TearDown() override {
    while (cl::CollisionRecord* r = cl::FirstCollisionRecord()) cl::DeleteCollisionRecord(r->objectNumber);
    cl::EngineServices() = cl::CollisionEngineServices{};
    RenderTest::TearDown();
  }
};

TEST_F(CollisionOnNullObjects, InstancesReadTheirSourceAndRecordsFollowUpdates) {
  collision_test::ErrorCapture errors(1);
  o3::MakeObjectCube(1, 2.0f);
  o3::InstanceObject(2, 1);
  o3::PositionObject(2, 5.0f, 0, 0);
  o3::ScaleObject(2, 200.0f, 100.0f, 100.0f);
  QC_SetupObject(2, 0, 0);
  ASSERT_EQ(errors.boxes.count, 0) << errors.boxes.last_text << " " << Error();
  ASSERT_NE(cl::FindCollisionRecord(2), nullptr);
  EXPECT_EQ(cl::FindCollisionRecord(2)->faceCount, 12);
  collision_test::ExpectVector(cl::FindCollisionRecord(2)->halfExtents, {2.00001f, 1.00001f, 1.00001f}, 1e-4f);
  ASSERT_EQ(QC_RayCast(0, 5, 10, 0.3f, 5, -10, 0.3f, 0), 2);
  EXPECT_NEAR(QC_GetCollisionY(0), 1.0f, 0.001f);

  // The record keeps its old placement until it is updated.
  o3::PositionObject(2, 5.0f, 3.0f, 0);
  o3::YRotateObject(2, 90.0f);
  ASSERT_EQ(QC_RayCast(0, 5, 10, 0.3f, 5, -10, 0.3f, 0), 2);
  EXPECT_NEAR(QC_GetCollisionY(0), 1.0f, 0.001f);
  QC_UpdateObject(2);
  ASSERT_EQ(QC_RayCast(0, 5, 10, 0.3f, 5, -10, 0.3f, 0), 2);
  EXPECT_NEAR(QC_GetCollisionY(0), 4.0f, 0.001f);
  collision_test::ExpectVector(cl::FindCollisionRecord(2)->angles, {0, 90, 0});

  // With scaling on, a doubled x size doubles the x ratio.
  QC_SetObjectScaling(2);
  o3::ScaleObject(2, 400.0f, 100.0f, 100.0f);
  QC_UpdateObject(2);
  collision_test::ExpectVector(cl::FindCollisionRecord(2)->ratios, {2, 1, 1}, 1e-3f);
  EXPECT_EQ(errors.boxes.count, 0);

  o3::DeleteObject(2);
  QC_UpdateObject(2);
  EXPECT_EQ(errors.boxes.last_text, "Error During Update: Object (2) Does Not Exist");
}

}  // namespace
}  // namespace objtest
