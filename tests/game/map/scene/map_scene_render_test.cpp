// The sample's world-map scene as the player sees it: terrain with its
// seasonal picture, the sea at the water level and the sky, no units.
#include <cstdlib>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "scene_fixture.h"
#include "tests/support/reference_picture.h"

namespace scenetest {
namespace {

using MapSceneRender = SceneTest;

// The start view: over the south of the map, looking north across it.
std::vector<uint32_t> DrawFromStartCamera() {
  PositionCamera(0, 1920, 700, 250);
  PointCamera(0, 1920, 0, 1600);
  SetCameraRange(0, 1, 20000);
  Sync();
  platform::Device* device = GetDirect3DDevice();
  return device->ReadPixels(device->GetBackBuffer());
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFFu); }

TEST_F(MapSceneRender, SampleSceneFromTheStartCamera) {
  SetDisplayMode(800, 600, 32);
  ASSERT_EQ(ScreenWidth(), 800);
  ASSERT_EQ(ScreenHeight(), 600);
  BuildSample();
  const std::vector<uint32_t> summer = DrawFromStartCamera();
  ASSERT_EQ(summer.size(), 800u * 600u);
  // llvmpipe draws the same picture run after run; 8 levels and one pixel in
  // 200 allow for another rasteriser's rounding along edges.
  testsupport::CompareWithReference(summer, 800, 600, "map_scene_800x600", 8);

  // The first month of winter changes the map picture (the sky and the sea stay).
  gd::ClimaTable[3].start = 11;
  gd::ClimaTable[3].end = 2;
  ASSERT_EQ(gm::SelectClimaPeriod(11, 0), 1);
  const std::vector<uint32_t> winter = DrawFromStartCamera();
  int64_t changed = 0;
  for (size_t i = 0; i < summer.size(); ++i) {
    int d = 0;
    for (int shift : {16, 8, 0}) d += std::abs(Channel(summer[i], shift) - Channel(winter[i], shift));
    if (d > 30) ++changed;
  }
  EXPECT_GT(changed, static_cast<int64_t>(summer.size() / 10));
  // The top rows show the sky in both seasons.
  for (size_t i = 0; i < 800; ++i) EXPECT_EQ(summer[i], winter[i]) << i;
}

}  // namespace
}  // namespace scenetest
