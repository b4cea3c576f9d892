// Object commands that read the current camera.
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/commands/object3d.h"
#include "fixture.h"

namespace objtest {
namespace {

class CameraOrientation : public ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    engine::camera::FillEntries(links_);
    engine::camera::Constructor();
    engine::camera::SetErrorHandler(engine::core::ErrorState());
    engine::camera::PassCoreData(core_);
  }
  void TearDown() override {
    engine::camera::Destructor();
    ObjectModule::TearDown();
  }
};

TEST_F(CameraOrientation, ObjectTakesTheCurrentCamerasVectorsAndOrder) {
  MakeBoxObject(1);
  engine::camera::PositionCamera(0, 5, 6, 7);
  engine::camera::RotateCamera(0, 0, 90, 0);
  SetObjectToCameraOrientation(1);
  const o3::ObjectTransform& t = o3::ObjectInSlot(1)->transform;
  float look[3], position[3], view[16];
  GetCameraLookVector(look);
  GetCameraPositionVector(position);
  GetCurrentCameraViewMatrix(view);
  // Turned 90 degrees about y, the camera looks along +x.
  EXPECT_NEAR(look[0], 1.0f, 1e-5f);
  EXPECT_NEAR(look[2], 0.0f, 1e-5f);
  EXPECT_NEAR(t.look.x, look[0], 1e-6f);
  EXPECT_NEAR(t.look.z, look[2], 1e-6f);
  EXPECT_EQ(t.angles.y, 90.0f);
  EXPECT_EQ(position[0], 5.0f);
  EXPECT_EQ(position[2], 7.0f);
  // The camera's own X, Y, Z order is the object's order 0.
  EXPECT_EQ(t.rotationOrder, 0);
  // The view matrix maps the camera's position to the origin.
  float x = 5 * view[0] + 6 * view[4] + 7 * view[8] + view[12];
  float z = 5 * view[2] + 6 * view[6] + 7 * view[10] + view[14];
  EXPECT_NEAR(x, 0.0f, 1e-4f);
  EXPECT_NEAR(z, 0.0f, 1e-4f);
}

TEST_F(CameraOrientation, AnInstanceIsAcceptedAndAMissingObjectIsNot) {
  MakeBoxObject(1);
  InstanceObject(2, 1);
  engine::camera::RotateCamera(0, 0, 180, 0);
  SetObjectToCameraOrientation(2);
  EXPECT_NEAR(o3::ObjectInSlot(2)->transform.look.z, -1.0f, 1e-5f);
  ClearError();
  SetObjectToCameraOrientation(9);
  EXPECT_NE(Error(), 0);
}

}  // namespace
}  // namespace objtest
