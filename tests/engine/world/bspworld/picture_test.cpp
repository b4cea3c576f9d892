// The tool's maps drawn on the real device from a camera inside them: the
// lightmapped floor, the Bezier arch and the blended and alpha-tested stages
// of the room; the closed hall as the common compilers write it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/shader_script.h"
#include "engine/world/bspmap/texture_store.h"
#include "engine/world/bspworld/draw.h"
#include "engine/world/bspworld/module.h"
#include "engine/world/zip/zip_archive.h"
#include "platform/fs.h"
#include "platform/math/math.h"
#include "platform/services.h"
#include "platform/window.h"
#include "tests/support/offscreen_device.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace {

namespace bw = engine::world::bspworld;
namespace bm = engine::world::bspmap;
namespace pm = platform::math;

pm::Vec3 g_eye{0, 0, 0};
float EyeX(int32_t) { return g_eye.x; }
float EyeY(int32_t) { return g_eye.y; }
float EyeZ(int32_t) { return g_eye.z; }

platform::DeviceMatrix ToDevice(const pm::Mat4& m) {
  platform::DeviceMatrix d;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) d.m[r][c] = m.m[r][c];
  return d;
}

// A real device of the picture's size, the world camera read through fake
// position entries, and the archive under test below the game's folders,
// loaded as a program would.
class WorldPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);  // the sky's scroll and the lamp's frame at T = 0
    device_ = testsupport::RealDevice(width_, height_, window_);
    if (!device_) GTEST_FAIL() << "no GL device here";
    platform::fs::ResetFolders();
    engine::core::SetCoreErrorHandler(&error_);
    core_ = engine::core::GetCoreData();
    links_.camera.CameraPositionXEntry = &EyeX;
    links_.camera.CameraPositionYEntry = &EyeY;
    links_.camera.CameraPositionZEntry = &EyeZ;
    oldLinks_ = core_->Links;
    core_->Links = &links_;
    bw::SetWorldDevice(device_.get());
  }
  void TearDown() override {
    bm::ReleaseBSPWorld();
    bm::ReleaseTextureStore();
    bm::Shaders().Clear();
    engine::world::zip::ReleaseUsedArchives();
    engine::world::zip::KnownArchives().clear();
    bw::SetWorldDevice(nullptr);
    if (core_) core_->Links = oldLinks_;
    engine::core::SetCoreErrorHandler(nullptr);
    platform::SetClock(nullptr);
  }
  void Load(const std::string& fixture, const std::string& map) {
    std::ifstream in(testsupport::SourceFolder() + "/tests/fixtures/bspmap/" + fixture, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string host = platform::fs::ResolveForWrite("levels/" + fixture);
    ASSERT_FALSE(host.empty());
    std::ofstream(host, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(bm::TryLoadWorld("levels/" + fixture, map));
  }
  // One frame from the eye towards the target, on a back buffer cleared to `clear`.
  std::vector<uint32_t> Draw(pm::Vec3 eye, pm::Vec3 target, uint32_t clear = 0xFF000000u) {
    g_eye = eye;
    device_->SetTransform(platform::TransformState::View,
                          ToDevice(pm::MatrixLookAtLH(eye, target, pm::Vec3{0, 1, 0})));
    device_->SetTransform(platform::TransformState::Projection,
                          ToDevice(pm::MatrixPerspectiveFovLH(1.2f, float(width_) / height_, 0.1f, 100.0f)));
    device_->BeginScene();
    device_->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, clear, 1.0f, 0);
    bw::DrawWorld();
    device_->EndScene();
    return device_->ReadPixels(device_->GetBackBuffer());
  }

  uint32_t width_ = 160, height_ = 120;
  platform::FakeClock clock_{0};
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::Device> device_;
  engine::core::ErrorHandlerState error_;
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  engine::core::ModuleLinkTable* oldLinks_ = nullptr;
};

// Above the floor the eye is in cluster 1, which sees cluster 0's floor and
// glass pane (blended with its lightmap); the arch and the grate lie in a leaf
// of cluster -1, which the visibility pass skips from every eye of this map.
const pm::Vec3 kRoomEye{7.4f, 4.0f, -3.0f};
const pm::Vec3 kRoomTarget{7.4f, 2.0f, 10.0f};

TEST_F(WorldPicture, TheToolsRoomFromInside) {
  Load("room46.pk3", "maps/room.bsp");
  const std::vector<uint32_t> pixels = Draw(kRoomEye, kRoomTarget);
  ASSERT_EQ(pixels.size(), size_t{width_} * height_);

  // The floor: texture grey 90 times the first lightmap (60, 50, 40) brightened by 2.5.
  const uint32_t floor = pixels[size_t{height_ - 6} * width_ + width_ / 2];
  const int expected[3] = {90 * 150 / 255, 90 * 125 / 255, 90 * 100 / 255};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(static_cast<int>((floor >> (16 - 8 * c)) & 0xFF), expected[c], 3) << c;
  testsupport::CompareWithReference(pixels, width_, height_, "bspworld_room", 4);
}

// The same room with the arch and the grate in the eye's own cluster: the Bezier
// arch's two bays and the alpha-tested grate over the floor are drawn.
TEST_F(WorldPicture, TheArchAndTheGrateInTheEyesCluster) {
  Load("open_room46.pk3", "maps/room.bsp");
  const std::vector<uint32_t> drawn = Draw(kRoomEye, kRoomTarget);
  ASSERT_EQ(drawn.size(), size_t{width_} * height_);
  const auto& visible = bw::VisibleFaceFlags();
  EXPECT_NE(visible[4], 0);  // the arch
  EXPECT_NE(visible[5], 0);  // the grate
  testsupport::CompareWithReference(drawn, width_, height_, "bspworld_arch_and_grate", 4);
}

// The hall as compilers write it, from inside towards the corner with the
// vertex-lit pillar: walls of strip-ordered and shuffled polygons (one wall
// under a two-stage shader, culled by its winding), floor tiles, fan-ordered
// ceiling polygons. The back buffer is cleared to magenta: a wall drawn as a
// fan over its vertices, or a triangle wound the wrong way, lets it through.
TEST_F(WorldPicture, TheCompilersHallShowsNoHole) {
  Load("hall46.pk3", "maps/hall.bsp");
  ASSERT_TRUE(bm::World().loaded);
  constexpr uint32_t kMagenta = 0xFFFF00FFu;
  struct View {
    const char* what;
    pm::Vec3 eye, target;
  } views[] = {
      // Map units x 0.029, the second and third axes exchanged: the hall spans
      // -29.7 to 29.7 across and 0 to 14.8 up.
      {"towards the pillar's corner", {-17.4f, 5.8f, -17.4f}, {29.7f, 4.4f, 29.7f}},
      {"along the panelled wall", {20.0f, 3.0f, 10.0f}, {-29.7f, 9.0f, 29.7f}},
      {"down at the floor's corner", {0.0f, 12.0f, 0.0f}, {-29.7f, 0.0f, -29.7f}},
      {"up at the ceiling", {5.0f, 2.0f, 0.0f}, {-20.0f, 14.8f, 10.0f}},
  };
  for (const View& v : views) {
    const std::vector<uint32_t> pixels = Draw(v.eye, v.target, kMagenta);
    ASSERT_EQ(pixels.size(), size_t{width_} * height_);
    size_t holes = 0;
    for (uint32_t p : pixels) holes += (p & 0xFFFFFFu) == (kMagenta & 0xFFFFFFu);
    EXPECT_EQ(holes, 0u) << v.what;
  }
  // The pillar: a 5 x 3 patch of two curves across, level 0 both ways.
  const bm::BSPFaceRecord& pillar = bm::World().faces.back();
  ASSERT_EQ(pillar.type, bm::kPatch);
  ASSERT_GE(pillar.patch, 0);
  EXPECT_EQ(pillar.lightmap, -1);
  const std::vector<uint32_t> pixels = Draw(views[0].eye, views[0].target, kMagenta);
  testsupport::CompareWithReference(pixels, width_, height_, "bspworld_compiled_hall", 4);
}

}  // namespace
