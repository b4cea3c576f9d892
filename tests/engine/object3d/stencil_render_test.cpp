// Mirrors, stencil shadows and the screen quad on the real device (SDL
// offscreen): reference pictures, and pixels checked against the blend
// formulas computed here.
#include <cmath>
#include <cstdlib>

#include "engine/camera/camera_record.h"
#include "engine/commands/object3d.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/primitives.h"
#include "engine/effects/mesh/special_effect.h"
#include "engine/object3d/stencil.h"
#include "platform/fs.h"
#include "tests/engine/object3d/arm_model.h"
#include "tests/engine/object3d/render_fixture.h"
#include "tests/support/reference_picture.h"

namespace objtest {
namespace {

int ChannelValue(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFFu); }

// src x a + dst x (1 - a) per channel, a in 0..255, rounded.
uint32_t Blend(uint32_t dst, uint32_t src, int alpha) {
  uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const double v = ChannelValue(src, shift) * alpha / 255.0 + ChannelValue(dst, shift) * (1.0 - alpha / 255.0);
    out |= static_cast<uint32_t>(std::lround(v)) << shift;
  }
  return out;
}

void ExpectNear(uint32_t got, uint32_t want, int tolerance, const std::string& what) {
  for (int shift : {16, 8, 0}) {
    EXPECT_LE(std::abs(ChannelValue(got, shift) - ChannelValue(want, shift)), tolerance)
        << what << ": got " << std::hex << got << " want " << want;
  }
}

class StencilPicture : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
    o3::Stencil() = o3::StencilSettings{};
    o3::SetStencilEffectHooks(nullptr, nullptr);
  }
  void TearDown() override {
    o3::Stencil() = o3::StencilSettings{};
    RenderTest::TearDown();
  }
  uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * kWidth + x]; }
  // An unlit cube of one colour.
  void FlatCube(int32_t object, int32_t image, float size) {
    o3::MakeObjectCube(object, size);
    o3::TextureObject(object, image);
    o3::SetObjectLight(object, 0);
  }
};

TEST_F(StencilPicture, MirrorShowsTheReflectedCubeInsideItsPixelsOnly) {
  constexpr uint32_t kRed = 0xFFC00000u;
  MakeImage(1, kRed);
  MakeImage(2, 0xFF808080u);
  cam::PositionCamera(0, 0, 5, -7);
  cam::PointCamera(0, 0, 0, 0);
  // The mirror: a plane laid flat, facing up.
  o3::MakeObjectPlane(2, 6, 4);
  o3::TextureObject(2, 2);
  o3::XRotateObject(2, -90);
  o3::ObjectRecord* mirror = Object(2);
  SetReflectionShadingOn(2);
  ASSERT_EQ(core_->PassCount, 2);
  // Frame 1 without the cube: what the mirror shows with nothing to reflect.
  RenderFrame();
  std::vector<uint32_t> empty = Pixels();
  ASSERT_NEAR(mirror->transform.look.y, 1.0f, 1e-5f) << "the mirror faces up";

  FlatCube(1, 1, 1.0f);
  o3::PositionObject(1, 0, 1.0f, 0);
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  testsupport::CompareWithReference(px, kWidth, kHeight, "stencil_mirror", 3);
  const uint32_t backdrop = 0xFF000080u;
  const uint32_t mirrorBlue = Blend(0xFF000088u, 0xFF000000u, 64);  // blue, tinted by alpha 64
  const uint32_t reflectedRed = Blend(kRed, 0xFF000000u, 64);
  int mirrorPixels = 0, reflected = 0, direct = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t e = At(empty, x, y), p = At(px, x, y);
      const bool inMirror = ChannelValue(e, 0) > 0x60 && ChannelValue(e, 0) < 0x70 && ChannelValue(e, 16) == 0;
      if (!inMirror) {
        // Outside the mirror only the cube itself can differ.
        EXPECT_TRUE(e == p || p == kRed) << x << "," << y << std::hex << " " << p;
        if (p == kRed) ++direct;
        continue;
      }
      ++mirrorPixels;
      ExpectNear(e, mirrorBlue, 2, "empty mirror");
      if (ChannelValue(p, 16) > 0x40 && p != kRed) {
        ExpectNear(p, reflectedRed, 2, "reflected cube");
        ++reflected;
      }
    }
  }
  EXPECT_GT(mirrorPixels, 500);
  EXPECT_GT(reflected, 50);
  EXPECT_GT(direct, 50);
  // Where nothing was drawn, the backdrop stays.
  ExpectNear(At(px, 2, 2), backdrop, 0, "backdrop");
}

TEST_F(StencilPicture, ASecondMirrorReflectsAboutTheFirstOnesPlane) {
  MakeImage(1, 0xFFC00000u);
  MakeImage(2, 0xFF808080u);
  cam::PositionCamera(0, 0, 5, -7);
  cam::PointCamera(0, 0, 0, 0);
  o3::MakeObjectPlane(2, 3, 3);
  o3::TextureObject(2, 2);
  o3::XRotateObject(2, -90);
  o3::PositionObject(2, -2, 0, 0);
  o3::MakeObjectPlane(3, 3, 3);
  o3::TextureObject(3, 2);
  o3::XRotateObject(3, -90);
  o3::PositionObject(3, 2, -0.5f, 0);
  SetReflectionShadingOn(2);
  SetReflectionShadingOn(3);
  FlatCube(1, 1, 1.0f);
  o3::PositionObject(1, 0, 1.0f, 0);
  RenderFrame();
  const o3::ReflectionState& r = o3::Reflection();
  EXPECT_FLOAT_EQ(r.plane[1], 1.0f);
  EXPECT_NEAR(r.plane[3], 0.0f, 1e-6f) << "the first mirror's plane, y = 0";
  EXPECT_FLOAT_EQ(r.position.x, -2.0f);
  EXPECT_FLOAT_EQ(core_->QueueValues[0], -2.0f);
  // Both mirrors are marked: each shows the tinted blue somewhere.
  std::vector<uint32_t> px = Pixels();
  const uint32_t mirrorBlue = Blend(0xFF000088u, 0xFF000000u, 64);
  int left = 0, right = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t p = At(px, x, y);
      if (std::abs(ChannelValue(p, 0) - ChannelValue(mirrorBlue, 0)) <= 2 && ChannelValue(p, 16) == 0 && ChannelValue(p, 8) == 0) {
        (x < kWidth / 2 ? left : right) += 1;
      }
    }
  }
  EXPECT_GT(left, 100);
  EXPECT_GT(right, 100);
}

TEST_F(StencilPicture, ShadowVolumeShadesTheFloorByTheStrength) {
  constexpr uint32_t kFloor = 0xFFC0C0C0u;
  MakeImage(1, 0xFFC00000u);
  MakeImage(2, kFloor);
  cam::PositionCamera(0, 0, 6, -6);
  cam::PointCamera(0, 0, 0, 0);
  o3::MakeObjectBox(2, 8, 0.2f, 8);
  o3::TextureObject(2, 2);
  o3::SetObjectLight(2, 0);
  o3::PositionObject(2, 0, -1.1f, 0);
  FlatCube(1, 1, 1.0f);
  o3::PositionObject(1, 0, 1.0f, 0);
  RenderFrame();
  std::vector<uint32_t> lit = Pixels();
  SetShadowLightSource(-1, 0, 20, 0);
  SetShadowColor(0x20, 0x40, 0x80, 64);
  SetShadowShadingOn(1);
  ASSERT_EQ(core_->StencilMode, 1);
  RenderFrame();
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  testsupport::CompareWithReference(px, kWidth, kHeight, "stencil_shadow", 3);

  const uint32_t shaded = Blend(kFloor, 0xFF204080u, 64);
  int shadedPixels = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t before = At(lit, x, y), now = At(px, x, y);
      if (before == now) continue;
      // Only floor pixels change, and each one to the formula's colour.
      EXPECT_EQ(before, kFloor) << x << "," << y;
      ExpectNear(now, shaded, 2, "shaded floor");
      ++shadedPixels;
    }
  }
  EXPECT_GT(shadedPixels, 40);

  // Switched off: the stencil is neither cleared nor shaded.
  DisableStencilClear();
  RenderFrame();
  EXPECT_EQ(Pixels(), lit);
  EnableStencilClear();
}

// A volume extruded by its effect on the device shades the same floor pixels
// as one extruded on the processor.
TEST_F(StencilPicture, EffectExtrusionShadesThePixelsOfProcessorExtrusion) {
  // The effect files lie in the game's working folder.
  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  ASSERT_TRUE(platform::fs::IsFile(o3::kShadowEffectFile));
  o3::SetStencilEffectHooks(&o3::LoadMeshEffectFile, &o3::ShareTableEffect);
  MakeImage(1, 0xFFC00000u);
  MakeImage(2, 0xFFC0C0C0u);
  cam::PositionCamera(0, 0, 6, -6);
  cam::PointCamera(0, 0, 0, 0);
  o3::MakeObjectBox(2, 8, 0.2f, 8);
  o3::TextureObject(2, 2);
  o3::SetObjectLight(2, 0);
  o3::PositionObject(2, 0, -1.1f, 0);
  SetShadowColor(0, 0, 0, 128);
  const uint32_t kShade = Blend(0xFFC0C0C0u, 0xFF000000u, 128);
  auto isShade = [&](uint32_t c) {
    for (int shift : {16, 8, 0})
      if (std::abs(ChannelValue(c, shift) - ChannelValue(kShade, shift)) > 2) return false;
    return true;
  };
  struct Light {
    float x, y, z;
  };
  // Nearly overhead, and low at one side so that the volume leans.
  const Light kLights[] = {{1.5f, 12, -1.0f}, {6, 7, 4}};
  int32_t caster = 5;
  for (const Light& light : kLights) {
    SCOPED_TRACE(testing::Message() << "light at " << light.x << ", " << light.y << ", " << light.z);
    SetShadowLightSource(-1, light.x, light.y, light.z);
    std::vector<uint32_t> shaded[2];
    for (int32_t mode : {0, 1}) {
      // A fresh caster each time: switching a volume off only hides it.
      ++caster;
      FlatCube(caster, 1, 1.0f);
      o3::PositionObject(caster, 0.3f, 1.0f, 0.2f);
      SetShadowShadingOnCore(caster, 0, -1, mode);
      const o3::ObjectRecord* record = o3::ObjectInSlot(caster);
      ASSERT_NE(record, nullptr);
      bool byEffect = false;
      for (const o3::FrameRecord* limb : record->limbs)
        if (limb && limb->ShadowMesh() && limb->ShadowMesh()->effect) byEffect = true;
      EXPECT_EQ(byEffect, mode == 1) << "mode " << mode << ": " << o3::LastEffectError();
      RenderFrame();
      RenderFrame();
      shaded[mode] = Pixels();
      DeleteObject(caster);
    }
    int differing = 0, dark[2] = {0, 0};
    for (size_t i = 0; i < shaded[0].size(); ++i) {
      if (shaded[0][i] != shaded[1][i]) ++differing;
      for (int mode : {0, 1})
        if (isShade(shaded[mode][i])) ++dark[mode];
    }
    EXPECT_GT(dark[0], 40);
    // Rasterisation of the two extrusions may differ along the shadow's edge only.
    EXPECT_LE(differing, dark[0] / 10 + 8) << "shaded " << dark[0] << " and " << dark[1];
  }
  platform::fs::ResetFolders();
}

// A skinned caster bent by its bones: the volume posed and extruded by the
// bone effect on the device shades the pixels the processor's volume shades.
TEST_F(StencilPicture, BoneEffectShadesThePixelsOfTheProcessorsSkinnedVolume) {
  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  ASSERT_TRUE(platform::fs::IsFile(o3::kShadowBoneEffectFile));
  o3::SetStencilEffectHooks(&o3::LoadMeshEffectFile, &o3::ShareTableEffect);
  MakeImage(2, 0xFFC0C0C0u);
  cam::PositionCamera(0, 0, 9, -9);
  cam::PointCamera(0, 0, 0, 0);
  o3::MakeObjectBox(2, 14, 0.2f, 14);
  o3::TextureObject(2, 2);
  o3::SetObjectLight(2, 0);
  o3::PositionObject(2, 0, -1.1f, 0);
  SetShadowLightSource(-1, 5, 9, 3);
  SetShadowColor(0, 0, 0, 128);
  const uint32_t kShade = Blend(0xFFC0C0C0u, 0xFF000000u, 128);
  std::vector<uint32_t> shaded[2];
  for (int32_t mode : {0, 1}) {
    const int32_t caster = 5 + mode;
    ASSERT_TRUE(BuildArm(caster));
    o3::SetObjectLight(caster, 0);
    o3::PositionObject(caster, -4, 1.0f, 0);
    // Bent: the lower half stands up, so a volume left unposed would fall elsewhere.
    o3::SetObjectFrame(caster, 10);
    SetShadowShadingOnCore(caster, 0, -1, mode);
    const o3::ObjectRecord* record = o3::ObjectInSlot(caster);
    ASSERT_NE(record, nullptr);
    const o3::MeshRecord* volume = record->rootFrame->ShadowMesh();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->effect != nullptr, mode == 1) << "mode " << mode << ": " << o3::LastEffectError();
    EXPECT_EQ(volume->boneCount, mode == 1 ? 2 : 0);
    RenderFrame();
    RenderFrame();
    shaded[mode] = Pixels();
    DeleteObject(caster);
  }
  int differing = 0, dark = 0;
  for (size_t i = 0; i < shaded[0].size(); ++i) {
    if (shaded[0][i] != shaded[1][i]) ++differing;
    if (shaded[0][i] == kShade) ++dark;
  }
  EXPECT_GT(dark, 40);
  EXPECT_LE(differing, dark / 10 + 8) << "shaded " << dark;
  platform::fs::ResetFolders();
}

TEST_F(StencilPicture, OverlappingVolumesWithOneLayerShadeLikeOne) {
  constexpr uint32_t kFloor = 0xFFFFFFFFu, kRed = 0xFFC00000u;
  MakeImage(1, kRed);
  MakeImage(2, kFloor);
  cam::PositionCamera(0, 0, 6, -6);
  cam::PointCamera(0, 0, 0, 0);
  o3::MakeObjectBox(3, 10, 0.2f, 10);
  o3::TextureObject(3, 2);
  o3::SetObjectLight(3, 0);
  o3::PositionObject(3, 0, -1.1f, 0);
  // Two casters whose volumes overlap over most of their shadows.
  FlatCube(1, 1, 1.0f);
  o3::PositionObject(1, 0, 1.0f, 0);
  FlatCube(2, 1, 1.0f);
  o3::PositionObject(2, 0.4f, 1.0f, 0.3f);
  SetShadowLightSource(-1, 0, 40, 0);
  SetShadowShadingOn(1);
  RenderFrame();
  std::vector<uint32_t> one = Pixels();
  SetShadowShadingOn(2);
  RenderFrame();
  std::vector<uint32_t> two = Pixels();
  const uint32_t shaded = Blend(kFloor, 0xFF000000u, 64);
  int onlyOne = 0, both = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t a = At(one, x, y), b = At(two, x, y);
      // Grey pixels are the floor's: the backdrop is blue, the cubes red.
      const bool grey = ChannelValue(b, 16) == ChannelValue(b, 8) && ChannelValue(b, 8) == ChannelValue(b, 0);
      if (!grey || b == kFloor) continue;
      // Every shaded floor pixel has the one-shadow colour, overlap or not.
      ExpectNear(b, shaded, 1, std::to_string(x) + "," + std::to_string(y));
      (a == kFloor ? onlyOne : both) += 1;
    }
  }
  EXPECT_GT(both, 40);
  EXPECT_GT(onlyOne, 5);
}

TEST_F(StencilPicture, LayerTableShadesEachCountByItsAlpha) {
  // Counts set straight into the stencil, one stripe each; then the shading pass.
  platform::Device* device = recorder_.get();
  device->BeginScene();
  device->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer | platform::clear::kStencil,
                0xFFFFFFFFu, 1.0f, 0);
  const int32_t counts[] = {-1, -2, -3, -4, -5, 1, 0};
  const int want[] = {16, 32, 48, 64, 64, 64, 0};
  constexpr int32_t kStripe = 16;
  auto setCounts = [&] {
    for (int i = 0; i < 7; ++i) {
      platform::Rect rect{i * kStripe, 0, (i + 1) * kStripe, static_cast<int32_t>(kHeight)};
      device->Clear(1, &rect, platform::clear::kStencil, 0, 1.0f, static_cast<uint32_t>(counts[i]) & 0xFFu);
    }
  };
  setCounts();
  core_->StencilMode = 1;
  SetShadowShades(4);
  SetShadowColor(0, 0, 0, 64);
  o3::ShadowQuadPass();
  device->EndScene();
  std::vector<uint32_t> px = Pixels();
  for (int i = 0; i < 7; ++i) {
    const uint32_t p = At(px, static_cast<uint32_t>(i * kStripe + kStripe / 2), kHeight / 2);
    ExpectNear(p, Blend(0xFFFFFFFFu, 0xFF000000u, want[i]), 1, "count " + std::to_string(counts[i]));
  }
  // One layer: every count the full strength (the layers reset theirs to 0).
  SetShadowShades(1);
  device->BeginScene();
  device->Clear(0, nullptr, platform::clear::kTarget, 0xFFFFFFFFu, 1.0f, 0);
  setCounts();
  o3::ShadowQuadPass();
  device->EndScene();
  px = Pixels();
  for (int i = 0; i < 7; ++i) {
    const uint32_t p = At(px, static_cast<uint32_t>(i * kStripe + kStripe / 2), kHeight / 2);
    ExpectNear(p, Blend(0xFFFFFFFFu, 0xFF000000u, counts[i] == 0 ? 0 : 64), 1, "one layer " + std::to_string(counts[i]));
  }
  core_->StencilMode = 0;
}

TEST_F(StencilPicture, CameraZeroIntoAnImageShowsThroughTheScreenQuad) {
  MakeImage(1, 0xFFC00000u);
  MakeImage(2, 0xFF00C000u);
  FlatCube(1, 1, 2.0f);
  o3::PositionObject(1, -2.5f, 0, 0);
  FlatCube(2, 2, 2.0f);
  o3::PositionObject(2, 2.5f, 0, 2);
  cam::SetCameraToImage(0, 20, 64, 64);
  cam::ColorBackdrop(0, 0xFF303060u);
  RenderFrame();
  // The present block: asked first, then the camera's target back and the quad drawn.
  ASSERT_NE(links_.object3d.ScreenEffect, nullptr);
  recorder_->BeginScene();
  ASSERT_EQ(links_.object3d.ScreenEffect(0), 1);
  links_.camera.RestoreCameraTarget(0);
  recorder_->Clear(0, nullptr, platform::clear::kTarget, 0xFFFFFFFFu, 1.0f, 0);
  links_.object3d.ScreenEffect(1);
  recorder_->EndScene();
  std::vector<uint32_t> px = Pixels();
  testsupport::CompareWithReference(px, kWidth, kHeight, "stencil_screen_quad", 3);
  // The picture fills the screen the right way round: red left, green right.
  ExpectNear(At(px, 2, 2), 0xFF303060u, 2, "backdrop corner");
  int redLeft = 0, redRight = 0, greenLeft = 0, greenRight = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t p = At(px, x, y);
      const bool left = x < kWidth / 2;
      if (ChannelValue(p, 16) > 0xA0 && ChannelValue(p, 8) < 0x40) (left ? redLeft : redRight) += 1;
      if (ChannelValue(p, 8) > 0xA0 && ChannelValue(p, 16) < 0x40) (left ? greenLeft : greenRight) += 1;
    }
  }
  EXPECT_GT(redLeft, 50);
  EXPECT_GT(greenRight, 50);
  EXPECT_EQ(redRight, 0);
  EXPECT_EQ(greenLeft, 0);
  // A second image asked for later changes nothing: the quad keeps the first.
  o3::MakeScreenQuad(2);
  ASSERT_NE(o3::ScreenQuadMesh(), nullptr);
  EXPECT_EQ(o3::ScreenQuadMesh()->stages[0].imageNumber, 20);
}

}  // namespace
}  // namespace objtest
