// A composite model assembled as the game builds its unit models: part
// objects made into table meshes, put on limbs of one object, linked,
// placed, re-meshed and textured, the temporary meshes freed; drawn on the
// real device (SDL offscreen) against a reference picture.
#include <cstdlib>
#include <string>

#include "engine/camera/camera_record.h"
#include "engine/commands/object3d.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/primitives.h"
#include "tests/engine/object3d/render_fixture.h"
#include "tests/support/reference_picture.h"

namespace objtest {
namespace {

class CompositeModel : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
  }
  uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * kWidth + x]; }
};

TEST_F(CompositeModel, TankAssembledFromPartsDrawsAsOneObject) {
  MakeImage(1, 0xFF5A6B3Au);  // hull: olive
  MakeImage(2, 0xFF8FA060u);  // turret: light olive
  MakeImage(3, 0xFF303030u);  // gun: dark grey
  MakeImage(4, 0xFFB03020u);  // a marker that is removed again

  // The parts, each made as an object and taken into the mesh table.
  o3::MakeObjectBox(20, 4.0f, 1.0f, 6.0f);
  ::MakeMeshFromObject(1, 20);
  o3::MakeObjectBox(21, 2.4f, 0.9f, 2.6f);
  ::MakeMeshFromObject(2, 21);
  // The gun: a cylinder made thin and long, laid along z by its object's turn.
  o3::MakeObjectCylinder(22, 1.0f);
  o3::ScaleObject(22, 30.0f, 260.0f, 30.0f);
  o3::XRotateObject(22, 90.0f);
  ::MakeMeshFromObject(3, 22);
  o3::MakeObjectCylinder(23, 1.0f);
  o3::ScaleObject(23, 30.0f, 340.0f, 30.0f);
  o3::XRotateObject(23, 90.0f);
  ::MakeMeshFromObject(4, 23);
  o3::MakeObjectSphere(24, 1.0f);
  ::MakeMeshFromObject(5, 24);
  for (int32_t part = 20; part <= 24; ++part) ::DeleteObject(part);
  ASSERT_EQ(Error(), 0);

  // The model: the hull at the root, the turret on it, the gun under the turret.
  o3::MakeObjectFromMesh(1, 1, 0);
  ::AddLimb(1, 1, 2);
  ::AddLimb(1, 2, 3);
  ::AddLimb(1, 3, 5);          // a part that is taken off again
  ::LinkLimb(1, 1, 2);         // the gun turns with the turret
  ::RemoveLimb(1, 3);
  ::ChangeLimbMesh(1, 2, 4);   // a longer gun; the limb keeps its place and texture
  ::OffsetLimb(1, 1, 0, 0.95f, -0.4f);
  ::OffsetLimb(1, 2, 0, 0.1f, 2.3f);
  ::RotateLimb(1, 1, 0, 35.0f, 0);
  ::TextureLimb(1, 0, 1);
  ::TextureLimb(1, 1, 2);
  ::TextureLimb(1, 2, 3);
  for (int32_t mesh = 1; mesh <= 5; ++mesh) ::DeleteMesh(mesh);
  ASSERT_EQ(Error(), 0);

  ASSERT_EQ(::ObjectLimbCount(1), 3);
  o3::ObjectRecord* tank = Object(1);
  EXPECT_EQ(tank->limbs[2]->parent, tank->limbs[1]);
  for (int32_t mesh = 1; mesh <= 5; ++mesh) EXPECT_EQ(::MeshExist(mesh), 0);
  EXPECT_EQ(tank->limbs[2]->mesh->stages[0].imageNumber, 3);

  o3::PositionObject(1, 0, -1.0f, 0);
  o3::YRotateObject(1, 150.0f);
  cam::PositionCamera(0, 0, 4.0f, -7.0f);
  cam::PointCamera(0, 0, -0.5f, 0);
  SetLight(0.4f, -0.8f, 0.6f);
  RenderFrame();
  std::vector<uint32_t> px = Pixels();

  // Where a model-space point of a limb lands on the screen.
  cam::CameraRecord* camera = cam::GetCameraRecord(0);
  auto pixelOf = [&](int32_t limb, float x, float y, float z) {
    o3::UpdateObjectWorldMatrix(tank);
    tank->limbs[static_cast<size_t>(limb)]->worldDataValid = 0;
    o3::UpdateLimbWorldData(tank, tank->limbs[static_cast<size_t>(limb)]);
    platform::math::Viewport viewport{0, 0, kWidth, kHeight, 0, 1};
    platform::math::Vec3 p = platform::math::Vec3Project(platform::math::Vec3{x, y, z}, viewport, camera->projection,
                                                         camera->view, tank->limbs[static_cast<size_t>(limb)]->worldMatrix);
    return std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)};
  };
  const uint32_t backdrop = 0xFF000080u;
  auto [turretX, turretY] = pixelOf(1, 0, 0.45f, 0);   // the turret's roof
  auto [muzzleX, muzzleY] = pixelOf(2, 0, 0, 1.6f);     // near the gun's far end
  auto [hullX, hullY] = pixelOf(0, 1.6f, 0.5f, -2.5f);  // the hull's rear deck
  EXPECT_NE(At(px, turretX, turretY), backdrop);
  EXPECT_NE(At(px, muzzleX, muzzleY), backdrop);
  EXPECT_NE(At(px, hullX, hullY), backdrop);
  // The gun is dark, the turret light olive: green above red and blue.
  const uint32_t turret = At(px, turretX, turretY), gun = At(px, muzzleX, muzzleY);
  EXPECT_GT((turret >> 8) & 0xFF, (gun >> 8) & 0xFF) << std::hex << turret << " " << gun;
  EXPECT_GT((turret >> 8) & 0xFF, turret & 0xFF) << std::hex << turret;
  testsupport::CompareWithReference(px, kWidth, kHeight, "composite_tank", 3);
}

}  // namespace
}  // namespace objtest
