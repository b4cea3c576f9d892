// The four tool-made foreign models loaded through the engine's own loader
// and drawn side by side on the real device (SDL offscreen): the 3DS
// material's colour, the MD2 skin, the MD3 parts standing on their tags and
// the MDL figure standing upright, as the player sees them; and a Quake alias
// model's skin halves on its front and back.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

class ConvertedModelsPicture : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
    engine::converters::InstallConverters();
    const std::filesystem::path models =
        std::filesystem::path(testsupport::SourceFolder()) / "tests/engine/converters/models";
    for (const char* name : {"nested.3ds", "tank.md2", "tank.bmp", "standing.mdl", "soldier/lower.md3",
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
      {"models\\standing.mdl", 4.6f, -0.6f, 0.6f},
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
  // torso's blue texture above the legs' yellow one (the tags lift it).
  struct Probe {
    const char* what;
    uint32_t x, y;
    int dominant;  // the shift of the strongest channel
    uint32_t least;  // its least value
  };
  const Probe probes[] = {
      {"3DS material", 26, 53, 0, 200},  {"MD2 skin", 50, 45, 16, 150},      {"MD3 torso", 79, 41, 0, 150},
      {"MD3 legs", 78, 47, 16, 120},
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
  // The MDL figure, 2.5 units tall on its file's z, stands: its picture is
  // more than half again as tall as wide (2.5 by 1; lying down it would be a line).
  uint32_t left = kWidth, right = 0, top = kHeight, bottom = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 90; x < kWidth; ++x) {
      if (At(pixels, x, y) == At(pixels, 0, 0)) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_LT(left, right);
  EXPECT_GT(2 * (bottom - top + 1), 3 * (right - left + 1)) << left << "," << top << " " << right << "," << bottom;
  // Legs: yellow, red and green both above blue.
  EXPECT_GT(Channel(At(pixels, 78, 47), 8), Channel(At(pixels, 78, 47), 0) + 40);
  testsupport::CompareWithReference(pixels, kWidth, kHeight, "converted_models", 3);
}

// A PCX of the picture's pixels, as paint programs of the time wrote 24-bit
// ones: three planes per scan line, each padded to an even length, unpacked.
std::vector<uint8_t> PcxOf(const platform::image::Picture& p) {
  const uint32_t line = (p.width + 1) & ~1u;
  std::vector<uint8_t> out(128, 0);
  const uint32_t fields[4] = {0, 0, p.width - 1, p.height - 1};
  out[0] = 0x0A;
  out[1] = 5;
  out[3] = 8;
  for (int k = 0; k < 4; ++k) {
    out[4 + 2 * k] = static_cast<uint8_t>(fields[k]);
    out[5 + 2 * k] = static_cast<uint8_t>(fields[k] >> 8);
  }
  out[65] = 3;
  out[66] = static_cast<uint8_t>(line);
  out[67] = static_cast<uint8_t>(line >> 8);
  for (uint32_t y = 0; y < p.height; ++y)
    for (int shift : {16, 8, 0})
      for (uint32_t x = 0; x < line; ++x) out.push_back(x < p.width ? static_cast<uint8_t>(p.At(x, y) >> shift) : 0);
  return out;
}

// Quake-era MD2 models name a ".pcx" skin and often ship only that: the tank
// whose one picture beside it is a PCX draws exactly as with its BMP skin.
TEST_F(ConvertedModelsPicture, Md2WithOnlyAPcxSkinIsTextured) {
  const std::vector<uint8_t> bmp = ReadHost(std::filesystem::path(testsupport::SourceFolder()) /
                                            "tests/engine/converters/models/tank.bmp");
  const std::optional<platform::image::Picture> skin = platform::image::Decode(bmp.data(), bmp.size());
  ASSERT_TRUE(skin);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\pcx\\tank.md2", ReadHost(std::filesystem::path(
                                                  testsupport::SourceFolder()) / "tests/engine/converters/models/tank.md2")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\pcx\\tank.pcx", PcxOf(*skin)));
  std::vector<uint32_t> frames[2];
  int32_t number = 1;
  for (const char* file : {"models\\tank.md2", "models\\pcx\\tank.md2"}) {
    SCOPED_TRACE(file);
    o3::LoadObject(file, number);
    ASSERT_EQ(Error(), 0);
    o3::ObjectRecord* object = o3::FindObjectRecord(number);
    ASSERT_TRUE(object && object->rootFrame && object->rootFrame->mesh);
    EXPECT_NE(object->rootFrame->mesh->stages[0].imageNumber, 0) << object->rootFrame->mesh->stages[0].textureFileName;
    o3::ScaleObject(number, 25.0f, 25.0f, 25.0f);
    o3::PositionObject(number, 0.0f, -6.6f, 0.0f);
    RenderFrame();
    frames[number - 1] = Pixels();
    o3::DeleteObject(number);
    ++number;
  }
  // The red half of the skin shows, as in the side-by-side picture.
  const uint32_t c = At(frames[1], kWidth / 2, 45);
  EXPECT_GT(Channel(c, 16), Channel(c, 8) + 40) << std::hex << c;
  EXPECT_EQ(frames[0], frames[1]);
}

// A figure as the studio model compiler wrote it (the test models other
// tools use, installed by tools/packages.sh), its root bone turned upright
// in the file, skinned from its texture file: it stands on its feet, its
// picture well over twice as tall as wide (9.75 by 3.5 units), its feet at
// the bottom where it was placed.
TEST_F(ConvertedModelsPicture, RealStudioFigureStandsOnItsFeet) {
  const std::filesystem::path folder = "/usr/share/assimp/models/MDL/MDL (HL1)";
  if (!std::filesystem::is_regular_file(folder / "man.mdl")) GTEST_SKIP() << "the test models are not installed";
  for (const char* name : {"man.mdl", "manT.mdl"}) {
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(std::string("models\\") + name, ReadHost(folder / name)));
  }
  o3::LoadObject("models\\man.mdl", 1);
  ASSERT_EQ(Error(), 0);
  o3::ScaleObject(1, 50.0f, 50.0f, 50.0f);
  o3::PositionObject(1, 0.0f, -2.5f, 0.0f);
  RenderFrame();
  const std::vector<uint32_t> pixels = Pixels();
  uint32_t left = kWidth, right = 0, top = kHeight, bottom = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      if (At(pixels, x, y) == At(pixels, 0, 0)) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_LT(left, right);
  EXPECT_GT(bottom - top + 1, 2 * (right - left + 1)) << left << "," << top << " " << right << "," << bottom;
  testsupport::CompareWithReference(pixels, kWidth, kHeight, "converted_studio_figure", 3);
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
