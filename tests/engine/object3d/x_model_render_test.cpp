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
    if (!StartReal()) GTEST_SKIP() << "no GL device";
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

}  // namespace
}  // namespace objtest
