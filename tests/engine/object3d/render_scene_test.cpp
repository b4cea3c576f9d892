// Objects drawn on the real device (SDL offscreen), pixels read back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/camera/camera_record.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/mesh_draw.h"
#include "engine/object3d/primitives.h"
#include "platform/image/image_file.h"
#include "tests/engine/object3d/arm_model.h"
#include "tests/engine/object3d/render_fixture.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace objtest {
namespace {

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

void ExpectColourNear(uint32_t got, uint32_t want, uint32_t tolerance, const char* what) {
  for (int shift : {16, 8, 0}) {
    int diff = static_cast<int>(Channel(got, shift)) - static_cast<int>(Channel(want, shift));
    EXPECT_LE(std::abs(diff), static_cast<int>(tolerance))
        << what << ": got " << std::hex << got << " want " << want;
  }
}

class RenderScene : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
  }
  uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * kWidth + x]; }
};

TEST_F(RenderScene, DemonstrationSceneLandsWhereExpected) {
  MakeImage(1, 0xFFFF4040u, 0xFF40FF40u);  // red and green halves
  MakeImage(2, 0xFF4040FFu);
  o3::MakeObjectCube(1, 2.0f);
  o3::TextureObject(1, 1);
  o3::PositionObject(1, -2.0f, 0, 0);
  o3::YRotateObject(1, 30.0f);
  o3::MakeObjectSphereEx(2, 2.4f, 12, 16);
  o3::TextureObject(2, 2);
  o3::PositionObject(2, 2.0f, 0, 0);
  // Camera 1 looks at the sphere from above into image 10, shown by sprite 1 in the top-left corner.
  cam::MakeCamera(1);
  cam::SetCameraToImage(1, 10, 32, 32);
  cam::ColorBackdrop(1, 0xFF303030u);
  cam::PositionCamera(1, 2.0f, 6.0f, 0.01f);
  cam::PointCamera(1, 2.0f, 0, 0);
  ASSERT_EQ(Error(), 0);
  RenderFrame();
  engine::sprite::PlaceSprite(1, 0, 0, 10);
  engine::sprite::DrawAllSprites();
  std::vector<uint32_t> px = Pixels();

  // Background where nothing is drawn; the cube left of the centre, the sphere right.
  EXPECT_EQ(At(px, kWidth / 2, 5), 0xFF000080u);  // camera 0's backdrop
  uint32_t cube = At(px, 38, kHeight / 2), sphere = At(px, 90, kHeight / 2);
  EXPECT_GT(Channel(cube, 16) + Channel(cube, 8), 60u) << std::hex << cube;
  EXPECT_LT(Channel(cube, 0), Channel(cube, 16) + Channel(cube, 8));
  EXPECT_GT(Channel(sphere, 0), Channel(sphere, 16) + 20) << std::hex << sphere;
  // Camera 1's picture: its backdrop at the corner, the sphere seen from above in its middle.
  ExpectColourNear(At(px, 1, 1), 0xFF303030u, 2, "camera 1 backdrop");
  uint32_t top = At(px, 16, 16);
  EXPECT_GT(Channel(top, 0), Channel(top, 16) + 20) << std::hex << top;
  testsupport::CompareWithReference(px, kWidth, kHeight, "object3d_demo_scene", 3);
}

TEST_F(RenderScene, LitFaceIsAmbientPlusDiffuseTimesNDotLTimesTheTexel) {
  const uint32_t texel = 0xFF80C0FFu;
  MakeImage(1, texel);
  MakeCube(1, 1, 2.0f);
  struct Case { float x, y, z; float nDotL; } cases[] = {
      {0.6f, 0, 0.8f, 0.8f}, {0, 0, 1, 1.0f}, {0.8f, 0, 0.6f, 0.6f}, {0, -0.6f, 0.8f, 0.8f}, {1, 0, 0, 0.0f},
  };
  const float ambient = 32.0f / 255.0f;  // the scene's ambient 0xFF202020 times the default material's 1
  for (const Case& c : cases) {
    SetLight(c.x, c.y, c.z);
    RenderFrame();
    uint32_t got = Pixels()[(kHeight / 2) * kWidth + kWidth / 2];
    float light = std::min(1.0f, ambient + c.nDotL);
    uint32_t want = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
      auto channel = static_cast<uint32_t>(light * static_cast<float>(Channel(texel, shift)) + 0.5f);
      want |= channel << shift;
    }
    ExpectColourNear(got, want, 2, "lit face");
  }
}

TEST_F(RenderScene, TransparentObjectBlendsOverTheOpaqueOnes) {
  MakeImage(1, 0x800000FFu);  // half-transparent blue
  MakeImage(2, 0xFFFF0000u);
  MakeCube(1, 1, 0.5f);  // the lower number, in front
  MakeCube(2, 2, 2.0f);
  o3::PositionObject(1, 0, 0, -2);
  o3::PositionObject(2, 0, 0, 4);
  for (int32_t n : {1, 2}) Mesh(n)->MutableRender().lighting = 0;
  Mesh(1)->MutableRender().transparency = 1;
  o3::Queue().SetObjectTransparencyMode(Object(1), 2);
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  // Blue at alpha 128/255 over red.
  ExpectColourNear(At(px, kWidth / 2, kHeight / 2), 0xFF7F0080u, 2, "blended centre");
  // Beside the small cube the red one shows alone.
  ExpectColourNear(At(px, kWidth / 2 + 9, kHeight / 2), 0xFFFF0000u, 1, "opaque beside");
}

TEST_F(RenderScene, MeshWithoutAFormatCodeDrawsThroughItsDeclaration) {
  const uint32_t texel = 0xFF80C0FFu;
  MakeImage(1, texel);
  MakeCube(1, 1, 2.0f);
  MakeCube(2, 1, 2.0f);
  // Object 2's vertices re-laid as position, texture coordinates, normal: no format code describes that.
  o3::MeshRecord* mesh = Mesh(2);
  std::vector<uint8_t> relaid(mesh->vertices.size());
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    const uint8_t* from = mesh->vertices.data() + i * 32;
    uint8_t* to = relaid.data() + i * 32;
    std::memcpy(to, from, 12);
    std::memcpy(to + 12, from + 24, 8);
    std::memcpy(to + 20, from + 12, 12);
  }
  mesh->vertices = relaid;
  const o3::VertexElement declaration[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, {0, 20, 2, 0, 3, 0},
                                           o3::kDeclarationEnd};
  for (size_t i = 0; i < std::size(declaration); ++i) mesh->declaration.Set(i, declaration[i]);
  mesh->vertexFormat = 0;
  ASSERT_EQ(o3::DeclarationFvf(mesh->declaration), 0u);
  SetLight(0.6f, 0, 0.8f);
  std::vector<uint32_t> seen;
  for (int32_t shown : {1, 2}) {
    o3::HideObject(shown == 1 ? 2 : 1);
    o3::ShowObject(shown);
    RenderFrame();
    seen.push_back(Pixels()[(kHeight / 2) * kWidth + kWidth / 2]);
  }
  ExpectColourNear(seen[1], seen[0], 1, "declared layout");
  EXPECT_NE(seen[1], 0xFF000080u);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// The skinned arm lit from the camera's side, straight at frame 0 and bent a
// quarter turn at frame 10; a pixel check at the bent tip on top of the pictures.
TEST_F(RenderScene, SkinnedArmBendsAtItsElbow) {
  ASSERT_TRUE(BuildArm(1));
  o3::PositionObject(1, -4.0f, -2.0f, 0);
  MakeImage(1, 0xFFE0A060u);
  o3::TextureObject(1, 1);
  ASSERT_EQ(Error(), 0);
  cam::CameraRecord* camera = cam::GetCameraRecord(0);
  // Where a point of the arm (object space) lands on the screen.
  auto pixelOf = [&](float x, float y, float z) {
    platform::math::Viewport viewport{0, 0, kWidth, kHeight, 0, 1};
    platform::math::Vec3 p = platform::math::Vec3Project(platform::math::Vec3{x - 4.0f, y - 2.0f, z}, viewport, camera->projection, camera->view,
                                         o3::IdentityMatrix());
    return std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)};
  };
  const uint32_t backdrop = 0xFF000080u;
  struct Case {
    float frame;
    const char* reference;
  };
  for (const Case& c : {Case{0, "anim_arm_frame0"}, Case{10, "anim_arm_frame10"}}) {
    SCOPED_TRACE(c.reference);
    o3::SetObjectFrame(1, c.frame);
    RenderFrame();
    std::vector<uint32_t> px = Pixels();
    auto [flatX, flatY] = pixelOf(7.5f, 0, -0.5f);  // the tip lying flat
    auto [bentX, bentY] = pixelOf(4.0f, 3.5f, -0.5f);  // the tip turned up
    auto [elbowX, elbowY] = pixelOf(1.0f, 0, -0.5f);  // the upper arm never moves
    EXPECT_NE(At(px, elbowX, elbowY), backdrop);
    if (c.frame == 0) {
      EXPECT_NE(At(px, flatX, flatY), backdrop);
      EXPECT_EQ(At(px, bentX, bentY), backdrop);
    } else {
      EXPECT_EQ(At(px, flatX, flatY), backdrop);
      // The bent tip's front face still faces the light (its normal turned about z):
      // ambient + 1 x N.L clamps to 1, so the pixel is the texel itself.
      ExpectColourNear(At(px, bentX, bentY), 0xFFE0A060u, 2, "bent tip");
    }
    testsupport::CompareWithReference(px, kWidth, kHeight, c.reference, 3);
  }
}

}  // namespace
}  // namespace objtest
