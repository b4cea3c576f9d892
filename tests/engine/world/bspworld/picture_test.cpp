// The tool's room drawn on the real device from a camera inside it: the
// lightmapped floor, the Bezier arch and the blended and alpha-tested stages.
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

constexpr uint32_t kWidth = 160, kHeight = 120;
// Above the floor the eye is in cluster 1, which sees cluster 0's floor and
// glass pane (blended with its lightmap); the arch and the grate lie in a leaf
// of cluster -1, which the visibility pass skips from every eye of this map.
const pm::Vec3 kEye{7.4f, 4.0f, -3.0f};
float EyeX(int32_t) { return kEye.x; }
float EyeY(int32_t) { return kEye.y; }
float EyeZ(int32_t) { return kEye.z; }

platform::DeviceMatrix ToDevice(const pm::Mat4& m) {
  platform::DeviceMatrix d;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) d.m[r][c] = m.m[r][c];
  return d;
}

TEST(WorldPicture, TheToolsRoomFromInside) {
  platform::FakeClock clock(0);  // the sky's scroll and the lamp's frame at T = 0
  platform::SetClock(&clock);
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device = testsupport::RealDevice(kWidth, kHeight, window);
  if (!device) GTEST_SKIP() << "no GL device here";
  platform::fs::ResetFolders();
  engine::core::ErrorHandlerState error;
  engine::core::SetCoreErrorHandler(&error);
  engine::core::CoreData* core = engine::core::GetCoreData();
  engine::core::ModuleLinkTable links;
  links.camera.CameraPositionXEntry = &EyeX;
  links.camera.CameraPositionYEntry = &EyeY;
  links.camera.CameraPositionZEntry = &EyeZ;
  engine::core::ModuleLinkTable* oldLinks = core->Links;
  core->Links = &links;
  bw::SetWorldDevice(device.get());

  // The archive below the game's folders, loaded as a program would.
  std::ifstream in(testsupport::SourceFolder() + "/tests/fixtures/bspmap/room46.pk3", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string host = platform::fs::ResolveForWrite("levels/room46.pk3");
  ASSERT_FALSE(host.empty());
  std::ofstream(host, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(bm::TryLoadWorld("levels/room46.pk3", "maps/room.bsp"));

  device->SetTransform(platform::TransformState::View,
                       ToDevice(pm::MatrixLookAtLH(kEye, pm::Vec3{7.4f, 2.0f, 10.0f}, pm::Vec3{0, 1, 0})));
  device->SetTransform(platform::TransformState::Projection,
                       ToDevice(pm::MatrixPerspectiveFovLH(1.2f, float(kWidth) / kHeight, 0.1f, 100.0f)));
  device->BeginScene();
  device->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF000000u, 1.0f, 0);
  bw::DrawWorld();
  device->EndScene();
  const std::vector<uint32_t> pixels = device->ReadPixels(device->GetBackBuffer());
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);

  // The floor: texture grey 90 times the first lightmap (60, 50, 40) brightened by 2.5.
  const uint32_t floor = pixels[size_t{kHeight - 6} * kWidth + kWidth / 2];
  const int expected[3] = {90 * 150 / 255, 90 * 125 / 255, 90 * 100 / 255};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(static_cast<int>((floor >> (16 - 8 * c)) & 0xFF), expected[c], 3) << c;
  testsupport::CompareWithReference(pixels, kWidth, kHeight, "bspworld_room", 4);

  bm::ReleaseBSPWorld();
  bm::ReleaseTextureStore();
  bm::Shaders().Clear();
  engine::world::zip::ReleaseUsedArchives();
  bw::SetWorldDevice(nullptr);
  core->Links = oldLinks;
  engine::core::SetCoreErrorHandler(nullptr);
  platform::SetClock(nullptr);
}

// The same room with the arch and the grate in the eye's own cluster: the Bezier
// arch's two bays and the alpha-tested grate over the floor are drawn.
TEST(WorldPicture, TheArchAndTheGrateInTheEyesCluster) {
  platform::FakeClock clock(0);
  platform::SetClock(&clock);
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device = testsupport::RealDevice(kWidth, kHeight, window);
  if (!device) GTEST_SKIP() << "no GL device here";
  platform::fs::ResetFolders();
  engine::core::ErrorHandlerState error;
  engine::core::SetCoreErrorHandler(&error);
  engine::core::CoreData* core = engine::core::GetCoreData();
  engine::core::ModuleLinkTable links;
  links.camera.CameraPositionXEntry = &EyeX;
  links.camera.CameraPositionYEntry = &EyeY;
  links.camera.CameraPositionZEntry = &EyeZ;
  engine::core::ModuleLinkTable* oldLinks = core->Links;
  core->Links = &links;
  bw::SetWorldDevice(device.get());

  std::ifstream in(testsupport::SourceFolder() + "/tests/fixtures/bspmap/open_room46.pk3", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string host = platform::fs::ResolveForWrite("levels/open_room46.pk3");
  ASSERT_FALSE(host.empty());
  std::ofstream(host, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(bm::TryLoadWorld("levels/open_room46.pk3", "maps/room.bsp"));

  device->SetTransform(platform::TransformState::View,
                       ToDevice(pm::MatrixLookAtLH(kEye, pm::Vec3{7.4f, 2.0f, 10.0f}, pm::Vec3{0, 1, 0})));
  device->SetTransform(platform::TransformState::Projection,
                       ToDevice(pm::MatrixPerspectiveFovLH(1.2f, float(kWidth) / kHeight, 0.1f, 100.0f)));
  // The room as the tool's first map shows it, for what the arch and the grate change.
  const std::vector<uint32_t> drawn = [&] {
    device->BeginScene();
    device->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF000000u, 1.0f, 0);
    bw::DrawWorld();
    device->EndScene();
    return device->ReadPixels(device->GetBackBuffer());
  }();
  ASSERT_EQ(drawn.size(), size_t{kWidth} * kHeight);
  const auto& visible = bw::VisibleFaceFlags();
  EXPECT_NE(visible[4], 0);  // the arch
  EXPECT_NE(visible[5], 0);  // the grate
  testsupport::CompareWithReference(drawn, kWidth, kHeight, "bspworld_arch_and_grate", 4);

  bm::ReleaseBSPWorld();
  bm::ReleaseTextureStore();
  bm::Shaders().Clear();
  engine::world::zip::ReleaseUsedArchives();
  bw::SetWorldDevice(nullptr);
  core->Links = oldLinks;
  engine::core::SetCoreErrorHandler(nullptr);
  platform::SetClock(nullptr);
}

}  // namespace
