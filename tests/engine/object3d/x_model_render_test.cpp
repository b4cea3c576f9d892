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
#include "tests/support/test_helpers.h"

namespace objtest {
namespace {

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

std::vector<uint8_t> ReadHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Compares with tests/reference/<name>.png, each channel within `tolerance`;
// VALTORIA_UPDATE_REFERENCES=1 writes the picture instead.
void CompareWithReference(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, const char* name,
                          uint32_t tolerance) {
  const std::string path = testsupport::SourceFolder() + "/tests/reference/" + name + ".png";
  const char* update = std::getenv("VALTORIA_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    platform::image::Picture picture{width, height, pixels};
    std::vector<uint8_t> bytes = platform::image::Encode(platform::image::SaveFormat::Png, picture);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
    return;
  }
  std::vector<uint8_t> bytes = ReadHost(path);
  std::optional<platform::image::Picture> decoded = platform::image::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded.has_value()) << path;
  ASSERT_EQ(decoded->width, width);
  ASSERT_EQ(decoded->height, height);
  size_t off = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      const int diff = static_cast<int>(Channel(pixels[i], shift)) - static_cast<int>(Channel(decoded->pixels[i], shift));
      if (std::abs(diff) > static_cast<int>(tolerance)) {
        ++off;
        break;
      }
    }
  }
  // A few pixels along edges may round differently on another rasteriser.
  EXPECT_LE(off, pixels.size() / 200) << off << " pixels differ from " << path;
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
  CompareWithReference(first, kWidth, kHeight, "x_model", 3);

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
