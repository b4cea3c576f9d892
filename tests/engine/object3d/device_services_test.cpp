// Cube textures from six images and the texture-operation answers, on the null
// device with set records and on the real backend.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/device_services.h"
#include "engine/object3d/library.h"
#include "platform/device.h"
#include "platform/window.h"
#include "tests/support/offscreen_device.h"

namespace {

namespace o3 = engine::object3d;
using platform::Caps;
using platform::TextureOp;

// The link table's device entry is a plain function pointer without a context, so the fixture
// hands its device over through this global. It does not own the device: device_ does, and
// TearDown clears this pointer before device_ lets go.
platform::Device* g_servicesDevice = nullptr;
platform::Device* ServicesTestDevice() { return g_servicesDevice; }
// Borrowed pointers; the fixture's textures_ owns the textures.
std::vector<platform::Texture*> g_images;  // image n is g_images[n - 1]
// Image numbers start at 1. With six images, 6 gives g_images[5], while 0, 7 and negative numbers
// give null; the tests name missing images such as 77 or 99 on that basis.
platform::Texture* ImageTexture(int32_t image) {
  return image >= 1 && image <= static_cast<int32_t>(g_images.size()) ? g_images[image - 1] : nullptr;
}
// A missing image answers -1, so it cannot be mistaken for a real width.
int32_t ServicesImageWidth(int32_t image) {
  platform::Texture* t = ImageTexture(image);
  return t ? static_cast<int32_t>(t->LevelDesc(0).width) : -1;
}

class DeviceServices : public ::testing::Test {
 protected:
  // Leaves every test without a device; a test that needs one calls OpenNull or OpenReal itself.
  // The table is filled before the core data points at it, and the table found there is kept in
  // saved_ so that TearDown can put it back.
  void SetUp() override {
    core_ = engine::core::GetCoreData();
    saved_ = core_->Links;
    links_.display.GetDirect3DDevice = &ServicesTestDevice;
    links_.image.GetImageTexture = &ImageTexture;
    links_.image.GetImageWidth = &ServicesImageWidth;
    o3::FillEntries(links_);
    core_->Links = &links_;
  }
  // The order matters: textures go before the device that made them, the device before its window.
  // Links is restored last, as links_ dies with the fixture.
  void TearDown() override {
    textures_.clear();
    g_images.clear();
    g_servicesDevice = nullptr;
    device_.reset();
    window_.reset();
    core_->Links = saved_;
  }
  void OpenNull() {
    device_ = testsupport::NullDevice(64, 48);
    g_servicesDevice = device_.get();
  }
  // When no device can be had this returns false and the device query goes on answering null, so
  // the caller must stop there.
  bool OpenReal() {
    device_ = testsupport::RealDevice(64, 48, window_);
    g_servicesDevice = device_.get();
    return device_ != nullptr;
  }
  // A size x size texture of one ARGB colour, as image number (its index + 1).
  platform::Texture* AddImage(uint32_t size, uint32_t argb) {
    std::unique_ptr<platform::Texture> t =
        device_->CreateTexture(size, size, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
    // A failed creation adds nothing to either list, so the next image would take the number this
    // one was meant to have.
    if (!t) return nullptr;
    platform::LockedRect locked;
    if (t->LockRect(0, locked, nullptr, 0) == platform::Result::Ok) {
      for (uint32_t y = 0; y < size; ++y) {
        // The pitch counts bytes and may be larger than size * 4, so the row is found on a byte
        // pointer and cast afterwards.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
        for (uint32_t x = 0; x < size; ++x) row[x] = argb;
      }
      t->UnlockRect(0);
    }
    // Both lists grow together here; the image's number is the new length of g_images. A texture
    // whose lock failed is still added, with its pixels unset.
    g_images.push_back(t.get());
    textures_.push_back(std::move(t));
    return g_images.back();
  }
  // The colour at the centre of a cube face.
  uint32_t FaceCentre(platform::Texture* cube, uint32_t face) {
    // 0xDEADBEEF stands for a face that could not be read. None of the colours in CheckSixFaces
    // has that value, so a failed read shows up as a mismatch.
    platform::Surface* s = cube->CubeMapSurface(static_cast<platform::CubeFace>(face), 0);
    if (!s) return 0xDEADBEEF;
    std::vector<uint32_t> pixels = device_->ReadPixels(s);
    const uint32_t edge = cube->LevelDesc(0).width;
    // For an edge of 8 the centre is pixel 4 * 8 + 4 = 36. The centre is far from the borders,
    // where scaling the 16-pixel image could blend.
    return pixels.size() == static_cast<size_t>(edge) * edge ? pixels[(edge / 2) * edge + edge / 2] : 0xDEADBEEF;
  }
  // Needs an open device and an empty image list, because the arrays below count on AddImage
  // giving the numbers 1 to 6. An ASSERT leaves just this function, so callers run it as their
  // last step.
  void CheckSixFaces() {
    // Six different colours, so two swapped faces cannot pass.
    const uint32_t colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    AddImage(8, colours[0]);
    // Index 3, which becomes image 4 and face 3, is made 16 pixels wide while the others have 8.
    for (int i = 1; i < 6; ++i) ASSERT_NE(AddImage(i == 3 ? 16 : 8, colours[i]), nullptr);
    const int32_t images[6] = {1, 2, 3, 4, 5, 6};
    std::unique_ptr<platform::Texture> cube = o3::MakeCubeTextureFromImages(images);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->Kind(), platform::TextureKind::Cube);
    EXPECT_EQ(cube->LevelDesc(0).width, 8u);  // the first image's width; the 16-pixel face is scaled
    for (uint32_t face = 0; face < 6; ++face) EXPECT_EQ(FaceCentre(cube.get(), face), colours[face]) << "face " << face;

    // Face 3 has no image: it stays as made, the others are filled.
    const uint32_t asMade = [&] {
      // Image 1 is there since the cube needs its first image; face 3 then shows what an unfilled
      // face holds, with no assumption that it is black.
      const int32_t none[6] = {1, 99, 99, 99, 99, 99};
      std::unique_ptr<platform::Texture> bare = o3::MakeCubeTextureFromImages(none);
      return bare ? FaceCentre(bare.get(), 3) : 0xDEADBEEF;
    }();
    const int32_t gap[6] = {1, 2, 3, 77, 5, 6};
    std::unique_ptr<platform::Texture> partial = o3::MakeCubeTextureFromImages(gap);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(FaceCentre(partial.get(), 3), asMade);
    // Without this the comparison above would prove nothing: an unfilled face that happened to be
    // yellow would look the same as a filled one.
    EXPECT_NE(asMade, colours[3]);
    // A face after the gap is still filled, so a missing image skips its own face and does not end
    // the work.
    EXPECT_EQ(FaceCentre(partial.get(), 4), colours[4]);

    // No first image, or a module table entry handing the cube to its caller.
    const int32_t noFirst[6] = {50, 2, 3, 4, 5, 6};
    EXPECT_EQ(o3::MakeCubeTextureFromImages(noFirst), nullptr);
    // The table entry returns a raw pointer that the caller must free, hence the unique_ptr around
    // it.
    std::unique_ptr<platform::Texture> viaEntry(links_.object3d.MakeCubeTextureFromImages(images));
    ASSERT_NE(viaEntry, nullptr);
    EXPECT_EQ(FaceCentre(viaEntry.get(), 5), colours[5]);
  }

  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable* saved_ = nullptr;
  engine::core::ModuleLinkTable links_{};
  // Members are destroyed in reverse order, so even without TearDown the textures would go first,
  // then the device, then the window.
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::Device> device_;
  std::vector<std::unique_ptr<platform::Texture>> textures_;
};

TEST_F(DeviceServices, SixImagesMakeACubeInFaceOrderOnTheNullDevice) {
  OpenNull();
  CheckSixFaces();
}

TEST_F(DeviceServices, SixImagesMakeACubeInFaceOrderOnTheRealDevice) {
  // A machine without a GL device fails this test; it is not skipped.
  if (!OpenReal()) GTEST_FAIL() << "no GL device here";
  CheckSixFaces();
}

TEST_F(DeviceServices, NoCubeWithoutDeviceOrCubeTextures) {
  const int32_t images[6] = {1, 2, 3, 4, 5, 6};
  // No device has been opened yet, so the device query answers null.
  EXPECT_EQ(o3::MakeCubeTextureFromImages(images), nullptr);
  OpenNull();
  // Image 1 exists for the second call, so the refusal there comes from the cleared cubeTextures
  // flag and not from a missing first image.
  AddImage(8, 0xFFFFFFFF);
  Caps caps = device_->GetCaps();
  caps.cubeTextures = false;
  device_->SetCaps(caps);
  EXPECT_EQ(o3::MakeCubeTextureFromImages(images), nullptr);
}

TEST_F(DeviceServices, TextureOperationAnswersTable) {
  namespace bit = platform::capbits::textureop;
  // One set of capabilities and the three answers expected from it. The answers are 0 or 1 so that
  // one column serves both the bool functions and the integer table entries.
  struct Case {
    const char* what;
    uint32_t ops;
    uint32_t stages;
    int32_t bump, dot3, blend;
  };
  // Rows sit on either side of the stage limits: bump mapping says yes with 3 stages and no with
  // 2, the dot product yes with 2 and no with 1. The blend answer needs one stage and any one of
  // its three operations. The last row sets all the remaining bits, to show that no other
  // operation counts.
  const Case cases[] = {
      {"nothing", 0, 8, 0, 0, 0},
      {"bump mapping, three stages", bit::Bit(TextureOp::BumpEnvMap), 3, 1, 0, 0},
      {"bump luminance, three stages", bit::Bit(TextureOp::BumpEnvMapLuminance), 3, 1, 0, 0},
      {"bump mapping, two stages", bit::Bit(TextureOp::BumpEnvMap), 2, 0, 0, 0},
      {"dot product, two stages", bit::Bit(TextureOp::DotProduct3), 2, 0, 1, 0},
      {"dot product, one stage", bit::Bit(TextureOp::DotProduct3), 1, 0, 0, 0},
      {"diffuse-alpha blend", bit::Bit(TextureOp::BlendDiffuseAlpha), 1, 0, 0, 1},
      {"premodulate", bit::Bit(TextureOp::PreModulate), 1, 0, 0, 1},
      {"modulate alpha add colour", bit::Bit(TextureOp::ModulateAlphaAddColor), 1, 0, 0, 1},
      {"every other operation", ~(bit::Bit(TextureOp::BumpEnvMap) | bit::Bit(TextureOp::BumpEnvMapLuminance) |
                                  bit::Bit(TextureOp::DotProduct3) | bit::Bit(TextureOp::BlendDiffuseAlpha) |
                                  bit::Bit(TextureOp::PreModulate) | bit::Bit(TextureOp::ModulateAlphaAddColor)),
       8, 0, 0, 0},
  };
  EXPECT_FALSE(o3::BumpEnvAvailable());  // no device
  OpenNull();
  for (const Case& c : cases) {
    // Both fields are replaced for each row while the device stays the same, so an answer
    // remembered from an earlier row would fail here.
    Caps caps = device_->GetCaps();
    caps.textureOpCaps = c.ops;
    caps.maxTextureStages = c.stages;
    device_->SetCaps(caps);
    EXPECT_EQ(o3::BumpEnvAvailable() ? 1 : 0, c.bump) << c.what;
    EXPECT_EQ(o3::Dot3Available() ? 1 : 0, c.dot3) << c.what;
    EXPECT_EQ(o3::BlendOpsAvailable() ? 1 : 0, c.blend) << c.what;
    EXPECT_EQ(links_.object3d.BumpEnvAvailable(), c.bump) << c.what;
    EXPECT_EQ(links_.object3d.Dot3Available(), c.dot3) << c.what;
    EXPECT_EQ(links_.object3d.BlendOpsAvailable(), c.blend) << c.what;
  }
}

// Our fixed-function path has no bump-environment operation; it draws the dot
// product and the diffuse-alpha blend.
TEST_F(DeviceServices, TheRealBackendAnswersWhatItDraws) {
  if (!OpenReal()) GTEST_FAIL() << "no GL device here";
  EXPECT_FALSE(o3::BumpEnvAvailable());
  // The number of stages depends on the machine, so the expected answer is worked out from the
  // reported value.
  EXPECT_EQ(o3::Dot3Available(), device_->GetCaps().maxTextureStages > 1);
  EXPECT_TRUE(o3::BlendOpsAvailable());
  const uint32_t ops = device_->GetCaps().textureOpCaps;
  namespace bit = platform::capbits::textureop;
  // With the premodulate bit clear, the yes from BlendOpsAvailable must come from one of the other
  // blend operations.
  EXPECT_EQ(ops & bit::Bit(TextureOp::PreModulate), 0u);
  EXPECT_NE(ops & bit::Bit(TextureOp::Modulate), 0u);
}

TEST_F(DeviceServices, CapabilityEntriesAreInTheModuleTable) {
  OpenNull();
  Caps caps = device_->GetCaps();
  // Fog is the one line bit set, so 1 for fog and 0 for blend shows that the two entries test
  // different bits.
  caps.lineCaps = platform::capbits::line::kFog;
  caps.maxActiveLights = 5;
  caps.maxStreams = 16;
  // The high byte is the major version and the low byte the minor one, so 0x0200 reads back as
  // 2.0.
  caps.vertexShaderVersion = 0x0200;
  device_->SetCaps(caps);
  EXPECT_EQ(links_.object3d.DeviceCapLineFogEntry(), 1);
  EXPECT_EQ(links_.object3d.DeviceCapLineBlendEntry(), 0);
  EXPECT_EQ(links_.object3d.DeviceCapMaxActiveLightsEntry(), 5);
  EXPECT_FLOAT_EQ(links_.object3d.DeviceCapVertexShaderVersionEntry(), 2.0f);
  EXPECT_EQ(links_.object3d.DeviceCapConstantCEntry(), 1);
  // These two entries are checked for being filled in, not for what they answer.
  EXPECT_NE(links_.object3d.DeviceCapSeparateAlphaBlendSecondEntry, nullptr);
  EXPECT_NE(links_.object3d.DeviceCapPixelShaderMaxValueEntry, nullptr);
}

}  // namespace
