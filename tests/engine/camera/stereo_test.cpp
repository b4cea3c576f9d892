// The stereo composition at the end of the camera loop, on the real device:
// two image cameras draw a left and a right picture, the second is paired
// with the first as a plug-in would pair them, and the stereo targets are
// compared with the modes' formulas computed on the CPU from the two
// pictures, and with reference pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "platform/device.h"
#include "tests/support/offscreen_device.h"
#include "tests/support/reference_picture.h"

namespace {

namespace cam = engine::camera;
using platform::RenderState;
using platform::TextureStageState;
using Colour = std::array<float, 4>;  // r g b a, 0..1

constexpr uint32_t kWidth = 64, kHeight = 48;
// The hooks that SetUp installs are lambdas without captures, so they reach the device and the
// images through these globals. SetUp and the hooks fill them, and TearDown empties them after
// each test.
platform::Device* g_device = nullptr;
std::map<int32_t, std::unique_ptr<platform::Texture>> g_images;

// Splits a packed 0xAARRGGBB pixel and moves alpha to the end: 0x40C08020 becomes {192, 128, 32,
// 64} / 255.
Colour Unpack(uint32_t argb) {
  return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
          (argb >> 24) / 255.0f};
}

// The layout has to match the kXyzRhw | kDiffuse format that DrawEye sets: four floats and then
// the packed colour, 20 bytes in a row.
struct ColouredVertex {
  float x, y, z, rhw;
  uint32_t colour;
};

// The device and the window live for the whole suite, while cameras, images, targets and links are
// built again for each test. The core data is shared with the camera library, so TearDown has to
// take out the pointers that SetUp put in.
class StereoComposition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { device_ = testsupport::RealDevice(kWidth, kHeight, window_).release(); }
  // The device goes first, while the window it was created with still exists.
  static void TearDownTestSuite() {
    delete device_;
    device_ = nullptr;
    window_.reset();
  }

  // A fatal failure here skips the test body, but gtest still calls TearDown, which is why that
  // method checks the device again.
  void SetUp() override {
    if (!device_) GTEST_FAIL() << "no GL device";
    g_device = device_;
    // Keeps the real capabilities in caps_, so that a test can lower them and TearDown can put
    // them back on the shared device.
    device_->SetCaps(caps_ = device_->GetCaps());
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    core_ = engine::core::GetCoreData();
    // links_ belongs to the fixture object, which is destroyed after each test, so TearDown must
    // clear this pointer.
    core_->Links = &links_;
    links_.display.GetDirect3DDevice = [] { return g_device; };
    // The current surface and the back buffer are one surface here, so a render target equal to
    // CurrentSurface means the loop went back to the screen.
    core_->CurrentSurface = core_->BackBuffer = device_->GetBackBuffer();
    core_->DepthSurface = device_->GetDepthStencilSurface();
    core_->DisplayWidth = static_cast<int32_t>(kWidth);
    core_->DisplayHeight = static_cast<int32_t>(kHeight);
    cam::ImageServices images;
    images.ImageLoaded = [](int32_t image) -> int32_t { return g_images.count(image) ? 1 : 0; };
    images.DeleteImage = [](int32_t image) { g_images.erase(image); };
    images.MakeRenderTargetImage = [](int32_t image, int32_t w, int32_t h, platform::Format format) {
      // Making an image under a number already in use frees the old texture. The caller gets a
      // plain pointer; the map stays the owner until DeleteImage or TearDown.
      g_images[image] = g_device->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1,
                                                platform::usage::kRenderTarget, format, platform::Pool::Default);
      return g_images[image].get();
    };
    cam::SetImageServices(images);
    cam::FillEntries(links_);
    cam::SetErrorHandler(engine::core::ErrorState());
    ASSERT_EQ(cam::Constructor(), 1);
    cam::PassCoreData(core_);

    // Camera 1 is the left eye, camera 2 the right eye that composes.
    for (int32_t c : {1, 2}) {
      cam::MakeCamera(c);
      // Camera c draws into image c, so keys 1 and 2 of the map are the left and the right
      // picture.
      cam::SetCameraToImage(c, c, kWidth, kHeight, 2, 0);
      cam::BackdropOn(c);
    }
    // The two colours differ in every channel, alpha included, so a swapped eye or a mixed-up
    // channel changes the composed result.
    cam::ColorBackdrop(1, 0x40C08020u);
    cam::ColorBackdrop(2, 0xC02060A0u);
    for (auto& t : targets_) {
      t = device_->CreateTexture(kWidth, kHeight, 1, platform::usage::kRenderTarget, platform::Format::A8R8G8B8,
                                 platform::Pool::Default);
      ASSERT_TRUE(t);
    }
    ASSERT_EQ(engine::core::ErrorState()->code, 0);
  }

  // Cameras are deleted before the library's Destructor runs, and the textures are freed while the
  // device is still alive. CameraExist is asked first because a test may have deleted camera 1
  // already.
  void TearDown() override {
    if (!device_) return;
    for (int32_t c : {1, 2})
      if (cam::CameraExist(c)) cam::DeleteCamera(c);
    cam::Destructor();
    for (auto& t : targets_) t.reset();
    g_images.clear();
    device_->SetCaps(caps_);
    core_->Links = nullptr;
    core_->CurrentSurface = core_->BackBuffer = core_->DepthSurface = nullptr;
    g_device = nullptr;
  }

  // Pairs camera 2 with camera 1 in the mode, as a plug-in does.
  void Pair(int32_t mode) {
    // The pairing is written straight into the record. It holds plain surface pointers, and
    // targets_ keeps the textures behind them alive.
    cam::CameraRecord* right = cam::GetCameraRecord(2);
    right->stereoMode = mode;
    right->partner = cam::GetCameraRecord(1);
    right->stereoTargets[0] = targets_[0]->SurfaceLevel(0);
    right->stereoTargets[1] = targets_[1]->SurfaceLevel(0);
  }

  // Covers columns left to right - 1 and rows top to bottom - 1. Direct3D 9 puts pixel centres at
  // whole coordinates, hence the half-pixel shift: left 12 starts at 11.5 and takes in column 12,
  // right 36 ends at 35.5 and leaves column 36 out. The colour fades from the top edge to the
  // bottom edge.
  void Quad(float left, float top, float right, float bottom, uint32_t topColour, uint32_t bottomColour) {
    const ColouredVertex v[4] = {{left - 0.5f, top - 0.5f, 0, 1, topColour},
                                 {right - 0.5f, top - 0.5f, 0, 1, topColour},
                                 {right - 0.5f, bottom - 0.5f, 0, 1, bottomColour},
                                 {left - 0.5f, bottom - 0.5f, 0, 1, bottomColour}};
    device_->DrawPrimitiveUP(platform::PrimitiveType::TriangleFan, 2, v, sizeof v[0]);
  }

  // What the scene draws for one eye: a box seen a few pixels apart by the
  // two eyes, a strip of translucent colours, and black along the bottom.
  void DrawEye(int32_t camera) {
    // With no texture and both operations taking the diffuse argument, the vertex colour is
    // written as it is. Blending is off, so alpha lands in the picture instead of weighting the
    // colour, and the modes have varied alpha to work on.
    device_->SetTexture(0, nullptr);
    device_->SetTextureStageState(0, TextureStageState::ColorOp, platform::TextureOp::SelectArg1);
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, platform::ta::kDiffuse);
    device_->SetTextureStageState(0, TextureStageState::AlphaOp, platform::TextureOp::SelectArg1);
    device_->SetTextureStageState(0, TextureStageState::AlphaArg1, platform::ta::kDiffuse);
    device_->SetTextureStageState(1, TextureStageState::ColorOp, platform::TextureOp::Disable);
    device_->SetRenderState(RenderState::Lighting, 0u);
    device_->SetRenderState(RenderState::AlphaBlendEnable, 0u);
    device_->SetRenderState(RenderState::ZEnable, 0u);
    device_->SetFVF(platform::fvf::kXyzRhw | platform::fvf::kDiffuse);
    // The box covers columns 12 to 35 for the left eye and 20 to 43 for the right, so some pixels
    // show the box in one eye and the backdrop in the other.
    const float shift = camera == 1 ? 0.0f : 8.0f;
    Quad(12 + shift, 6, 36 + shift, 30, 0xFFF0E020u, 0x8020A0F0u);
    Quad(0, 32, 64, 40, camera == 1 ? 0x20FF4080u : 0xE080FF40u, 0x60404040u);
    Quad(0, 40, 64, 48, 0xFF000000u, 0xFF000000u);
  }

  // One frame of the camera loop with the eyes' pictures drawn between the passes.
  void RunLoop() {
    // NextCamera returns 0 while a camera is ready to be drawn and 1 when the loop is over. The
    // composition is done by then, so the targets can be read as soon as this method returns.
    cam::BeginCameraLoop(0);
    while (cam::NextCamera(1) == 0) DrawEye(cam::GetPassCamera());
  }

  std::vector<uint32_t> Read(platform::Surface* s) { return device_->ReadPixels(s); }
  // Reads what the camera really drew, so the expected values carry the same rounding and
  // gradients as the input of the composition.
  std::vector<uint32_t> Eye(int32_t camera) { return Read(cam::GetCameraRecord(camera)->renderSurface); }
  std::vector<uint32_t> Target(int i) { return Read(targets_[i]->SurfaceLevel(0)); }

  // Every pixel of the target within 2/255 of the formula, in all four channels.
  void ExpectFormula(const std::vector<uint32_t>& got, const std::function<Colour(uint32_t x, uint32_t y)>& want,
                     const char* what) {
    // A picture of the wrong size would make the indexing below run past its end. The assertion
    // leaves this method, not the calling test.
    ASSERT_EQ(got.size(), size_t{kWidth} * kHeight) << what;
    int bad = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const Colour g = Unpack(got[y * kWidth + x]), w = want(x, y);
        // bad++ is reached just for a channel out of tolerance, so bad counts every miss while no
        // more than five are printed. The extra 1e-5 keeps a difference of exactly 2/255 from
        // failing through float rounding.
        for (size_t c = 0; c < 4; ++c)
          if (std::fabs(g[c] - w[c]) > 2.0f / 255 + 1e-5f && bad++ < 5)
            ADD_FAILURE() << what << " at (" << x << ", " << y << ") channel " << c << ": " << g[c] << " for " << w[c];
      }
    EXPECT_EQ(bad, 0) << what;
  }

  // The two targets side by side, for the reference picture.
  std::vector<uint32_t> SideBySide(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Row y of a is followed by row y of b, which gives one picture 128 pixels wide; the callers
    // therefore pass kWidth * 2.
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < kHeight; ++y) {
      out.insert(out.end(), a.begin() + y * kWidth, a.begin() + (y + 1) * kWidth);
      out.insert(out.end(), b.begin() + y * kWidth, b.begin() + (y + 1) * kWidth);
    }
    return out;
  }

  static platform::Device* device_;
  static std::unique_ptr<platform::Window> window_;
  platform::Caps caps_;
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  std::unique_ptr<platform::Texture> targets_[2];
};
platform::Device* StereoComposition::device_ = nullptr;
std::unique_ptr<platform::Window> StereoComposition::window_;

TEST_F(StereoComposition, RedCyanTakesRedAndAlphaFromTheLeftEyeAndGreenAndBlueFromTheRight) {
  Pair(1);
  RunLoop();
  const auto left = Eye(1), right = Eye(2), out = Target(0);
  ExpectFormula(out, [&](uint32_t x, uint32_t y) {
    const Colour a = Unpack(left[y * kWidth + x]), b = Unpack(right[y * kWidth + x]);
    // Where both backdrops show, 0x40C08020 on the left and 0xC02060A0 on the right should give
    // 0x40C060A0.
    return Colour{a[0], b[1], b[2], a[3]};
  }, "mode 1");
  // One output: the second target only shows the clear.
  ExpectFormula(Target(1), [](uint32_t, uint32_t) { return Unpack(0xFFFF0000u); }, "mode 1 second target");
  testsupport::CompareWithReference(SideBySide(out, Target(1)), kWidth * 2, kHeight, "camera_stereo_mode1", 2);
}

TEST_F(StereoComposition, TwoTargetsHoldTheAverageAndTheRightEyesShareOfTheBrightness) {
  Pair(2);
  RunLoop();
  const auto left = Eye(1), right = Eye(2), average = Target(0), share = Target(1);
  ExpectFormula(average, [&](uint32_t x, uint32_t y) {
    const Colour a = Unpack(left[y * kWidth + x]), b = Unpack(right[y * kWidth + x]);
    // For the backdrops 0x40C08020 and 0xC02060A0 this is 0x80707060; alpha is averaged like the
    // colours.
    return Colour{(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f, (a[3] + b[3]) * 0.5f};
  }, "mode 2 average");
  ExpectFormula(share, [&](uint32_t x, uint32_t y) {
    const Colour a = Unpack(left[y * kWidth + x]), b = Unpack(right[y * kWidth + x]);
    // Brightness is the plain sum of red, green and blue, without alpha. The backdrops give 352
    // and 288 in steps of 1/255, so the share is 288 / 640 = 0.45.
    const double b0 = a[0] + a[1] + a[2], b1 = b[0] + b[1] + b[2];
    // Two black pixels would divide zero by zero, so they count as equally bright.
    const auto s = static_cast<float>(b0 + b1 < 1e-10 ? 0.5 : b1 / (b0 + b1));
    return Colour{s, s, s, s};
  }, "mode 2 share");
  // The black strip along the bottom is black in both eyes: the share is one half there.
  EXPECT_NEAR(Unpack(share[44 * kWidth + 10])[0], 0.5f, 1.0f / 255 + 1e-5f);
  testsupport::CompareWithReference(SideBySide(average, share), kWidth * 2, kHeight, "camera_stereo_mode2", 2);
}

TEST_F(StereoComposition, SideBySidePutsTheLeftEyeBesideItsAlphaInGrey) {
  Pair(3);
  RunLoop();
  const auto left = Eye(1), sides = Target(0), grey = Target(1);
  auto at = [&](uint32_t x, uint32_t y) { return Unpack(left[y * kWidth + x]); };
  ExpectFormula(grey, [&](uint32_t x, uint32_t y) {
    // The alpha value is expected in the target's own alpha channel too, not just in its colours.
    const float a = at(x, y)[3];
    return Colour{a, a, a, a};
  }, "mode 3 grey");
  // Each half shows the whole picture at half the width: two columns blend into one.
  ExpectFormula(sides, [&](uint32_t x, uint32_t y) {
    // Column x and column x + 32 of the target come from the same source pair: x = 5 and x = 37
    // both use columns 10 and 11. The left half shows their mean colour, the right half their mean
    // alpha.
    const uint32_t column = 2 * (x % (kWidth / 2));
    const Colour p = at(column, y), q = at(column + 1, y);
    Colour mean{};
    for (size_t c = 0; c < 4; ++c) mean[c] = (p[c] + q[c]) * 0.5f;
    if (x < kWidth / 2) return mean;
    return Colour{mean[3], mean[3], mean[3], mean[3]};
  }, "mode 3 side by side");
  testsupport::CompareWithReference(SideBySide(sides, grey), kWidth * 2, kHeight, "camera_stereo_mode3", 2);
}

TEST_F(StereoComposition, TheLoopLeavesTheDeviceAsTheLastCameraLeftItAndTheScreenAsTarget) {
  Pair(2);
  // The loop is run by hand here, because the states must change after the last eye is drawn and
  // before the call that composes.
  cam::BeginCameraLoop(0);
  ASSERT_EQ(cam::NextCamera(1), 0);
  DrawEye(1);
  ASSERT_EQ(cam::NextCamera(1), 0);
  DrawEye(2);
  // States the last camera's drawing leaves, which the composition changes for its quads.
  platform::Texture* marker = targets_[0].get();
  device_->SetTexture(1, marker);
  device_->SetRenderState(RenderState::CullMode, platform::Cull::CW);
  device_->SetRenderState(RenderState::ZEnable, 1u);
  device_->SetSamplerState(0, platform::SamplerState::AddressU, platform::TextureAddress::Mirror);
  const platform::VertexElement elements[] = {
      {0, 0, platform::DeclType::Float3, 0, platform::DeclUsage::Position, 0}};
  auto declaration = device_->CreateVertexDeclaration(elements, 1);
  ASSERT_TRUE(declaration);
  // Takes the place of the vertex format that DrawEye set, so the loop has to bring back a
  // declaration object and not just a format code.
  device_->SetVertexDeclaration(declaration.get());
  ASSERT_EQ(cam::NextCamera(1), 1);
  EXPECT_EQ(device_->GetRenderTarget(0), core_->CurrentSurface);
  EXPECT_EQ(device_->GetDepthStencilSurface(), core_->DepthSurface);
  EXPECT_EQ(device_->GetShaderProgram(), nullptr);
  EXPECT_EQ(device_->GetTexture(1), marker);
  EXPECT_EQ(device_->GetRenderState(RenderState::CullMode), static_cast<uint32_t>(platform::Cull::CW));
  EXPECT_EQ(device_->GetRenderState(RenderState::ZEnable), 1u);
  EXPECT_EQ(device_->GetSamplerState(0, platform::SamplerState::AddressU),
            static_cast<uint32_t>(platform::TextureAddress::Mirror));
  EXPECT_EQ(device_->GetVertexDeclaration(), declaration.get());
  EXPECT_EQ(device_->GetViewport(), (platform::Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f}));
  // And the composition did run.
  EXPECT_NE(Target(0)[0], 0xFFFF0000u);
  // The marker is one of targets_, which TearDown frees, and the device goes on to the next test,
  // so it must not stay bound.
  device_->SetTexture(1, nullptr);
  device_->SetSamplerState(0, platform::SamplerState::AddressU, platform::TextureAddress::Wrap);
  // Replaces the declaration on the device before the local object that owns it goes out of scope.
  device_->SetFVF(platform::fvf::kXyz);
}

TEST_F(StereoComposition, NothingIsComposedWithoutAPartnerPixelShadersOrAMode) {
  struct Case {
    const char* what;
    int32_t mode;
    bool deletePartner;
    uint32_t pixelShaderVersion;
  } cases[] = {
      {"no stereo mode", 0, false, 0x0300},
      {"an unknown mode", 4, false, 0x0300},
      {"the partner camera deleted", 2, true, 0x0300},
      {"a device without 2.0 pixel shaders", 2, false, 0x0104},
  };
  for (const Case& c : cases) {
    // gtest has already run SetUp once, so each round first takes down the previous state and then
    // builds new cameras and targets. The last round is taken down by gtest itself.
    TearDown();
    SetUp();
    // A colour that no mode produces as its clear: if the composition merely cleared a target to
    // 0xFFFF0000 and drew nothing, the check below would still fail.
    for (auto& t : targets_) {
      device_->SetRenderTarget(0, t->SurfaceLevel(0));
      device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF123456u, 1.0f, 0);
    }
    // The fill above left a stereo target bound. The screen has to be bound again before the loop,
    // since the render target is compared with it afterwards.
    device_->SetRenderTarget(0, core_->CurrentSurface);
    // Works on a copy, so caps_ keeps the real values for TearDown to restore.
    platform::Caps caps = caps_;
    caps.pixelShaderVersion = c.pixelShaderVersion;
    device_->SetCaps(caps);
    Pair(c.mode);
    // Deleted after the pairing, so camera 2 goes into the loop with a partner that was set and is
    // now gone.
    if (c.deletePartner) cam::DeleteCamera(1);
    RunLoop();
    for (int i = 0; i < 2; ++i)
      ExpectFormula(Target(i), [](uint32_t, uint32_t) { return Unpack(0xFF123456u); }, c.what);
    EXPECT_EQ(device_->GetRenderTarget(0), core_->CurrentSurface) << c.what;
  }
}

}  // namespace
