#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image/dds.h"
#include "platform/image/image_file.h"
#include "platform/image/pixels.h"
#include "tests/support/test_helpers.h"

namespace {

using platform::Format;
namespace pimg = platform::image;

pimg::Picture Gradient(uint32_t w, uint32_t h) {
  pimg::Picture p;
  p.width = w;
  p.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p.pixels.push_back(0xFF000000u | (x * 16 % 256) << 16 | (y * 32 % 256) << 8 | 0x40);
  return p;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DxtCodec, KnownBlocksDecodeToKnownPixels) {
  // DXT1, four colours: c0 red (F800) above c1 blue (001F); each row uses indices 0, 1, 2, 3.
  const uint8_t fourColour[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  // DXT1, three colours: c0 blue below c1 red; index 2 the midpoint, 3 transparent black.
  const uint8_t threeColour[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
  uint32_t out[16];
  pimg::DecodeBlock(Format::DXT1, fourColour, out);
  const uint32_t expectFour[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], expectFour[i % 4]) << i;
  pimg::DecodeBlock(Format::DXT1, threeColour, out);
  const uint32_t expectThree[4] = {0xFF0000FFu, 0xFFFF0000u, 0xFF7F007Fu, 0x00000000u};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], expectThree[i % 4]) << i;

  // DXT3: explicit alpha nibbles 0..15 in pixel order over a white colour block.
  const uint8_t dxt3[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};
  pimg::DecodeBlock(Format::DXT3, dxt3, out);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(out[i], (i * 17) << 24 | 0xFFFFFFu) << i;

  // DXT5: alpha endpoints 255 and 0 (eight-step ramp), indices 0..7 twice.
  uint8_t dxt5[16] = {255, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(i % 8) << (3 * i);
  for (int i = 0; i < 6; ++i) dxt5[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  pimg::DecodeBlock(Format::DXT5, dxt5, out);
  const uint32_t ramp[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], ramp[i % 8] << 24 | 0xFFFFFFu) << i;
}

TEST(DxtCodec, EncodedFlatColoursComeBack) {
  for (Format f : {Format::DXT1, Format::DXT3, Format::DXT5}) {
    std::vector<uint32_t> flat(8 * 8, f == Format::DXT1 ? 0xFF00FF00u : 0x88FF0000u);
    std::vector<uint8_t> bytes = pimg::FromArgb(f, 8, 8, flat.data());
    ASSERT_EQ(bytes.size(), f == Format::DXT1 ? 32u : 64u);
    std::vector<uint32_t> back;
    ASSERT_TRUE(pimg::ToArgb(f, 8, 8, bytes.data(), bytes.size(), f == Format::DXT1 ? 16 : 32, back));
    for (uint32_t p : back) {
      EXPECT_EQ(p & 0xFFFFFF, flat[0] & 0xFFFFFF);
      EXPECT_NEAR(static_cast<int>(p >> 24), static_cast<int>(flat[0] >> 24), 17);
    }
  }
}

TEST(DdsFile, CubeKeepsItsFacesAndMipChainThroughWriteAndRead) {
  pimg::DdsFile cube;
  cube.format = Format::A8R8G8B8;
  cube.width = cube.height = 8;
  cube.levels = 4;
  cube.cube = true;
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t l = 0; l < 4; ++l) {
      uint32_t side = 8 >> l;
      cube.surfaces.emplace_back(side * side * 4, static_cast<uint8_t>(face * 16 + l));
    }
  std::vector<uint8_t> bytes = pimg::WriteDds(cube);
  ASSERT_EQ(bytes.size(), 128u + 6 * (256 + 64 + 16 + 4));
  std::optional<pimg::DdsFile> back = pimg::ReadDds(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->cube);
  EXPECT_EQ(back->levels, 4u);
  EXPECT_EQ(back->format, Format::A8R8G8B8);
  EXPECT_EQ(back->surfaces, cube.surfaces);

  // The same cube in DXT5 blocks, and a surface of the wrong size is refused.
  std::vector<uint32_t> argb(64, 0x80FF8040u);
  pimg::DdsFile dxt = pimg::DdsFromArgb(argb.data(), 8, 8, Format::DXT5, true);
  EXPECT_EQ(dxt.levels, 4u);
  std::vector<uint8_t> dxtBytes = pimg::WriteDds(dxt);
  std::optional<pimg::DdsFile> dxtBack = pimg::ReadDds(dxtBytes.data(), dxtBytes.size());
  ASSERT_TRUE(dxtBack);
  EXPECT_EQ(dxtBack->format, Format::DXT5);
  EXPECT_EQ(dxtBack->surfaces, dxt.surfaces);
  cube.surfaces[3].pop_back();
  EXPECT_TRUE(pimg::WriteDds(cube).empty());
}

TEST(ImageFile, SavesByExtensionAndReadsBack) {
  pimg::Picture picture = Gradient(13, 7);
  struct Case {
    const char* name;
    pimg::SaveFormat format;
    std::vector<uint8_t> magic;
    int tolerance;
  };
  const std::vector<Case> cases = {
      {"shot.PNG", pimg::SaveFormat::Png, {0x89, 'P', 'N', 'G'}, 0},
      {"shot.bmp", pimg::SaveFormat::Bmp, {'B', 'M'}, 0},
      {"shot.dib", pimg::SaveFormat::Dib, {'B', 'M'}, 0},
      {"shot.gif", pimg::SaveFormat::Bmp, {'B', 'M'}, 0},
      {"noextension", pimg::SaveFormat::Bmp, {'B', 'M'}, 0},
      {"shot.JPG", pimg::SaveFormat::Jpeg, {0xFF, 0xD8}, 24},
      {"shot.dds", pimg::SaveFormat::Dds, {'D', 'D', 'S', ' '}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pimg::SaveFormatForName(c.name), c.format) << c.name;
    std::vector<uint8_t> bytes = pimg::Encode(pimg::SaveFormatForName(c.name), picture);
    ASSERT_GE(bytes.size(), c.magic.size()) << c.name;
    EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin())) << c.name;
    std::optional<pimg::Picture> back = pimg::Decode(bytes.data(), bytes.size());
    ASSERT_TRUE(back) << c.name;
    ASSERT_EQ(back->width, 13u);
    ASSERT_EQ(back->height, 7u);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
      for (int shift = 0; shift < 32; shift += 8)
        ASSERT_NEAR(static_cast<int>((back->pixels[i] >> shift) & 255), static_cast<int>((picture.pixels[i] >> shift) & 255),
                    c.tolerance)
            << c.name << " pixel " << i;
  }
}

TEST(ImageFile, PngKeepsAlphaAndTgaReads) {
  pimg::Picture picture = Gradient(4, 3);
  picture.pixels[5] = 0x00123456u;
  picture.pixels[6] = 0x7F0000FFu;
  std::vector<uint8_t> png = pimg::Encode(pimg::SaveFormat::Png, picture);
  std::optional<pimg::Picture> back = pimg::Decode(png.data(), png.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, picture.pixels);

  // A 2 x 1 top-down 32-bit TGA: blue-green-red-alpha per pixel.
  const uint8_t tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28,
                         0x30, 0x20, 0x10, 0xFF, 0x03, 0x02, 0x01, 0x80};
  std::optional<pimg::Picture> t = pimg::Decode(tga, sizeof tga);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->pixels, (std::vector<uint32_t>{0xFF102030u, 0x80010203u}));
  EXPECT_EQ(pimg::DetectKind(tga, sizeof tga), pimg::FileKind::Tga);
}

TEST(ImageFile, MalformedSamplesGiveNoPicture) {
  int checked = 0;
  for (const char* format : {"bmp", "tga", "dds", "png", "jpeg"}) {
    std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed" / format;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::vector<uint8_t> bytes = ReadFile(entry.path());
      std::string error;
      EXPECT_FALSE(pimg::Decode(bytes.data(), bytes.size(), &error)) << entry.path();
      EXPECT_FALSE(error.empty()) << entry.path();
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(ImageFile, EveryPrefixOfAGoodFileFailsCleanly) {
  pimg::Picture picture = Gradient(6, 5);
  for (pimg::SaveFormat f : {pimg::SaveFormat::Bmp, pimg::SaveFormat::Png, pimg::SaveFormat::Dds}) {
    std::vector<uint8_t> bytes = pimg::Encode(f, picture);
    ASSERT_FALSE(bytes.empty());
    // A PNG cut inside the closing chunk's checksum still holds every pixel.
    size_t whole = f == pimg::SaveFormat::Png ? bytes.size() - 4 : bytes.size();
    for (size_t cut = 0; cut < whole; ++cut)
      EXPECT_FALSE(pimg::Decode(bytes.data(), cut)) << static_cast<int>(f) << " cut at " << cut;
  }
}

}  // namespace
