// A tool-made X model drawn on the real device (SDL offscreen): its frame
// tree, two textured materials and vertex colours as the player sees them,
// and the same pixels once saved and loaded again as a native file.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/converters/converters.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/object_file.h"
#include "platform/image/image_file.h"
#include "tests/engine/object3d/render_fixture.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace objtest {
namespace {

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

std::vector<uint8_t> ReadHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class XModelPicture : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
    engine::converters::InstallConverters();
    const std::filesystem::path models = std::filesystem::path(testsupport::SourceFolder()) / "tests/engine/object3d/models";
    for (const char* name : {"scene.x", "stripes.bmp", "dots.bmp"}) {
      ASSERT_TRUE(platform::fs::ReplaceWriteBytes(std::string("models\\") + name, ReadHost(models / name)));
    }
  }
  uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * kWidth + x]; }
};

TEST_F(XModelPicture, FramesTexturesAndVertexColours) {
  o3::LoadObject("models\\scene.x", 1);
  ASSERT_EQ(Error(), 0);
  RenderFrame();
  std::vector<uint32_t> first = Pixels();

  // The wing's corners keep their vertex colours: red at the right angle, green above, blue right.
  const uint32_t wingRed = At(first, 78, 66), wingGreen = At(first, 77, 56), wingBlue = At(first, 88, 66);
  EXPECT_GT(Channel(wingRed, 16), Channel(wingRed, 8) + 60) << std::hex << wingRed;
  EXPECT_GT(Channel(wingGreen, 8), Channel(wingGreen, 16) + 60) << std::hex << wingGreen;
  EXPECT_GT(Channel(wingBlue, 0), Channel(wingBlue, 16) + 60) << std::hex << wingBlue;
  testsupport::CompareWithReference(first, kWidth, kHeight, "x_model", 3);

  // Saved as a native file and loaded again: the same picture.
  o3::SaveObject("models\\scene.zdo", 1);
  ASSERT_EQ(Error(), 0);
  o3::DeleteObject(1);
  o3::LoadObject("models\\scene.zdo", 1);
  ASSERT_EQ(Error(), 0);
  RenderFrame();
  EXPECT_EQ(Pixels(), first);
}

// The shipped soldiers as the battle shows them: three men standing at frame
// 0 of their animation, the same men lying on the ground at the last frame of
// their death, seen from ahead.
TEST_F(XModelPicture, ShippedSoldiersStandAndFall) {
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  o3::LoadObject("Valtoria\\objects\\units\\infantry\\infantry.x", 1);
  ASSERT_EQ(Error(), 0);
  cam::PositionCamera(0, 0.0f, 1.2f, 4.5f);
  cam::PointCamera(0, 0.0f, 0.8f, 0.0f);
  SetLight(0.3f, -0.6f, -1.0f);
  // Rows of the picture that hold anything but the background: the men's height on screen.
  auto topRow = [&](const std::vector<uint32_t>& px) {
    const uint32_t background = px[0];
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        if (px[y * kWidth + x] != background) return y;
    return kHeight;
  };
  o3::SetObjectFrame(1, 0.0f);
  RenderFrame();
  const std::vector<uint32_t> standing = Pixels();
  testsupport::CompareWithReference(standing, kWidth, kHeight, "battle_soldiers_standing", 3);
  o3::SetObjectFrame(1, 84.0f);
  RenderFrame();
  const std::vector<uint32_t> dead = Pixels();
  testsupport::CompareWithReference(dead, kWidth, kHeight, "battle_soldiers_dead", 3);
  // Lying down, the men reach far less high up the picture than standing.
  EXPECT_GT(topRow(dead), topRow(standing) + 15);
  platform::fs::SetWorkingFolder("/");  // from the root: "" would stay where it is
}

}  // namespace
}  // namespace objtest
