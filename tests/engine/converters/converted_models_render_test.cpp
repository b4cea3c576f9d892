// The four tool-made foreign models loaded through the engine's own loader
// and drawn side by side on the real device (SDL offscreen): the 3DS
// material's colour, the MD2 skin, the MD3 parts standing on their tags and
// the MDL's palette texture, as the player sees them; and a Quake alias
// model's skin halves on its front and back.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/object3d/object_file.h"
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

class ConvertedModelsPicture : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_SKIP() << "no GL device";
    engine::converters::InstallConverters();
    const std::filesystem::path models =
        std::filesystem::path(testsupport::SourceFolder()) / "tests/engine/converters/models";
    for (const char* name : {"nested.3ds", "tank.md2", "tank.bmp", "crate.mdl", "soldier/lower.md3",
                             "soldier/upper.md3", "soldier/head.md3", "soldier/skin.tga", "soldier/torso.tga",
                             "quake/sign.mdl", "quake/palette.lmp"}) {
      std::string game = std::string("models\\") + name;
      std::replace(game.begin(), game.end(), '/', '\\');
      ASSERT_TRUE(platform::fs::ReplaceWriteBytes(game, ReadHost(models / name)));
    }
  }
  uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * kWidth + x]; }
};

TEST_F(ConvertedModelsPicture, FourFormatsSideBySide) {
  struct Placed {
    const char* file;
    float x, y, scale;
  };
  const Placed models[] = {
      {"models\\nested.3ds", -5.6f, -0.6f, 0.7f},
      {"models\\tank.md2", -1.6f, -6.6f, 0.25f},
      {"models\\soldier.md3", 1.5f, -0.4f, 1.0f},
      {"models\\crate.mdl", 4.6f, 0.0f, 1.0f},
  };
  int32_t number = 1;
  for (const Placed& m : models) {
    o3::LoadObject(m.file, number);
    ASSERT_EQ(Error(), 0) << m.file;
    o3::ScaleObject(number, m.scale * 100.0f, m.scale * 100.0f, m.scale * 100.0f);
    o3::PositionObject(number, m.x, m.y, 0.0f);
    ++number;
  }
  RenderFrame();
  const std::vector<uint32_t> pixels = Pixels();
  // One probe per model: the 3DS base in its blue material, the MD2 panel's red skin half, the MD3
  // torso's blue texture above the legs' yellow one (the tags lift it), the MDL strip in its palette's red.
  struct Probe {
    const char* what;
    uint32_t x, y;
    int dominant;  // the shift of the strongest channel
    uint32_t least;  // its least value
  };
  const Probe probes[] = {
      {"3DS material", 26, 53, 0, 200},  {"MD2 skin", 50, 45, 16, 150},      {"MD3 torso", 79, 41, 0, 150},
      {"MD3 legs", 78, 47, 16, 120},     {"MDL palette", 98, 52, 16, 150},
  };
  for (const Probe& p : probes) {
    const uint32_t c = At(pixels, p.x, p.y);
    const uint32_t top = Channel(c, p.dominant);
    for (int shift : {0, 8, 16}) {
      if (shift != p.dominant && !(p.dominant == 16 && std::string(p.what) == "MD3 legs" && shift == 8)) {
        EXPECT_GT(top, Channel(c, shift) + 40) << p.what << " " << std::hex << c;
      }
    }
    EXPECT_GE(top, p.least) << p.what << " " << std::hex << c;
  }
  // Legs: yellow, red and green both above blue.
  EXPECT_GT(Channel(At(pixels, 78, 47), 8), Channel(At(pixels, 78, 47), 0) + 40);
  testsupport::CompareWithReference(pixels, kWidth, kHeight, "converted_models", 3);
}

// A Quake alias sign seen from its front and, turned half round, from its
// back: the front shows the skin's left half (red in the palette beside the
// model), the back, whose vertices lie on the seam, the right half (blue).
TEST_F(ConvertedModelsPicture, QuakeAliasSignFrontAndBack) {
  for (int32_t number : {1, 2}) {
    o3::LoadObject("models\\quake\\sign.mdl", number);
    ASSERT_EQ(Error(), 0);
    o3::ScaleObject(number, 40.0f, 40.0f, 40.0f);
    o3::PositionObject(number, number == 1 ? -2.5f : 2.5f, 0.0f, 0.0f);
  }
  o3::YRotateObject(2, 180.0f);
  RenderFrame();
  const std::vector<uint32_t> pixels = Pixels();
  // The palette's colours, unlit, as the skin has them.
  struct Probe {
    const char* what;
    uint32_t x, y;
    uint32_t rgb;
  };
  const Probe probes[] = {{"front: the left half", 40, 48, 0xE6281Eu}, {"back: the right half", 88, 48, 0x1E3CE6u}};
  for (const Probe& p : probes) {
    const uint32_t c = At(pixels, p.x, p.y);
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR(static_cast<int>(Channel(c, shift)), static_cast<int>(Channel(p.rgb, shift)), 3)
          << p.what << " " << std::hex << c;
    }
  }
  testsupport::CompareWithReference(pixels, kWidth, kHeight, "converted_quake_sign", 3);
}

}  // namespace
}  // namespace objtest
