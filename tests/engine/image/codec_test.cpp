#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/dds.h"
#include "platform/image/image_file.h"
#include "platform/image/pixels.h"
#include "tests/engine/image/jpeg_writer.h"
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
  // DXT1 blocks whose rows all use indices 0, 1, 2, 3 (0xE4). The end colours
  // choose the form: c0 above c1 gives four opaque colours; c0 at or below c1
  // gives three colours (index 2 the midpoint) and transparent black.
  struct Dxt1Case {
    const char* what;
    uint8_t block[8];
    uint32_t expect[4];
  };
  const Dxt1Case dxt1Cases[] = {
      {"c0 red (F800) above c1 blue (001F)",
       {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4},
       {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}},
      {"c0 blue below c1 red",
       {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4},
       {0xFF0000FFu, 0xFFFF0000u, 0xFF7F007Fu, 0x00000000u}},
      {"c0 and c1 both red",
       {0x00, 0xF8, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4},
       {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0x00000000u}},
  };
  uint32_t out[16];
  for (const Dxt1Case& c : dxt1Cases) {
    pimg::DecodeBlock(Format::DXT1, c.block, out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], c.expect[i % 4]) << c.what << ", texel " << i;
  }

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

// Each channel of a halved pixel is the rounded mean of its 2 x 2 box, the
// last row and column repeated where the size is odd; channels never mix,
// even at 255 everywhere or with the largest rounding.
TEST(DdsFile, HalvedPicturesAverageEachChannelOfTheirBoxes) {
  auto expected = [](const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c) {
          uint32_t sum = 0;
          for (uint32_t dy = 0; dy < 2; ++dy)
            for (uint32_t dx = 0; dx < 2; ++dx)
              sum += argb[static_cast<size_t>(std::min(y * 2 + dy, height - 1)) * width + std::min(x * 2 + dx, width - 1)] >>
                         (8 * c) & 255;
          v |= (sum + 2) / 4 << (8 * c);
        }
        out[static_cast<size_t>(y) * w + x] = v;
      }
    return out;
  };
  uint32_t seed = 12345;
  for (auto [width, height] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 2}, {1, 7}, {9, 1}, {5, 3}, {64, 33}}) {
    for (uint32_t fill : {0u, 0xFFFFFFFFu, 0xFE01FE01u, 1u}) {
      std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
      for (uint32_t& p : argb) {
        seed = seed * 1103515245u + 12345u;
        p = fill == 1u ? seed : fill ^ (seed & 0x01010101u);
      }
      EXPECT_EQ(pimg::HalveArgb(argb, width, height), expected(argb, width, height)) << width << " x " << height;
    }
  }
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

// The BMP a picture is saved as, byte by byte: 24-bit rows, the bottom row
// first, blue-green-red, each row padded to four bytes with zeros; alpha dropped.
TEST(ImageFile, BmpBytesAreTheUsualTwentyFourBitFile) {
  pimg::Picture picture;
  picture.width = 3;
  picture.height = 2;
  picture.pixels = {0xFF102030u, 0x80405060u, 0x00708090u, 0xFFA0B0C0u, 0xFFD0E0F0u, 0x7F010203u};
  const std::vector<uint8_t> bytes = pimg::Encode(pimg::SaveFormat::Bmp, picture);
  const std::vector<uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                 // file header: size 54 + 2 rows of 12
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,                // info header: 3 x 2, one plane, 24 bits
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // no compression, sizes, colours
      0xC0, 0xB0, 0xA0, 0xF0, 0xE0, 0xD0, 0x03, 0x02, 0x01, 0, 0, 0,  // the bottom row
      0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0,  // the top row
  };
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(pimg::Encode(pimg::SaveFormat::Dib, picture), expected);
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

TEST(ImageFile, PngWithEmptyDataChunksReads) {
  pimg::Picture picture = Gradient(5, 4);
  std::vector<uint8_t> png = pimg::Encode(pimg::SaveFormat::Png, picture);
  ASSERT_GT(png.size(), 33u);
  // An empty data chunk: length 0, "IDAT", the checksum of "IDAT".
  const uint8_t empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  std::vector<uint8_t> withEmpty(png.begin(), png.begin() + 33);  // signature and header chunk
  withEmpty.insert(withEmpty.end(), empty, empty + 12);
  withEmpty.insert(withEmpty.end(), png.begin() + 33, png.end() - 12);
  withEmpty.insert(withEmpty.end(), empty, empty + 12);
  withEmpty.insert(withEmpty.end(), png.end() - 12, png.end());  // the closing chunk
  std::string error;
  std::optional<pimg::Picture> back = pimg::Decode(withEmpty.data(), withEmpty.size(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->pixels, picture.pixels);
}

TEST(ImageFile, MalformedSamplesGiveNoPicture) {
  int checked = 0;
  for (const char* format : {"bmp", "tga", "dds", "png", "jpeg", "pcx"}) {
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

TEST(ImageFile, HalfWidthChromaMatchesFullChromaInEveryColumn) {
  // Red rises and blue falls along a quarter cosine: flat at the left, steepest
  // at the right, so the last chroma pair of each row differs most from its
  // neighbour. An odd width leaves the last pair half filled.
  const uint32_t w = 21, h = 8;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      int rise = static_cast<int>(std::lround(255.0 * (1.0 - std::cos(1.5707963 * x / (w - 1)))));
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(rise);
      p[1] = 128;
      p[2] = static_cast<uint8_t>(255 - rise);
    }
  std::vector<uint8_t> half = WriteJpeg(w, h, rgb, JCS_RGB, 2), full = WriteJpeg(w, h, rgb, JCS_RGB, 1);
  std::optional<pimg::Picture> a = pimg::Decode(half.data(), half.size());
  std::optional<pimg::Picture> b = pimg::Decode(full.data(), full.size());
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->width, w);
  ASSERT_EQ(b->height, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int shift = 0; shift < 32; shift += 8)
        ASSERT_NEAR(static_cast<int>((a->At(x, y) >> shift) & 255), static_cast<int>((b->At(x, y) >> shift) & 255), 12)
            << "column " << x << ", row " << y;
}

// What libjpeg itself makes of a colour or grey file, one RGB row at a time,
// as ARGB words.
std::vector<uint32_t> LibjpegRgb(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> row(static_cast<size_t>(info.output_width) * 3);
  std::vector<uint32_t> argb;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (uint32_t x = 0; x < info.output_width; ++x)
      argb.push_back(0xFF000000u | row[x * 3] << 16 | row[x * 3 + 1] << 8 | row[x * 3 + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return argb;
}

TEST(ImageFile, JpegPixelsAreExactlyLibjpegsRgb) {
  // Sizes that leave partial blocks and bands of rows at the right and the
  // bottom, in every sampling the writers use, grey and in several scans.
  struct Case {
    const char* name;
    uint32_t w, h;
    J_COLOR_SPACE space;
    int across, down;
    bool progressive;
  };
  const Case cases[] = {
      {"4:4:4", 37, 45, JCS_RGB, 1, 1, false},   {"4:2:2", 37, 45, JCS_RGB, 2, 1, false},
      {"4:2:0", 37, 45, JCS_RGB, 2, 2, false},   {"4:2:0 one row", 300, 1, JCS_RGB, 2, 2, false},
      {"4:2:0 progressive", 61, 33, JCS_RGB, 2, 2, true}, {"grey", 23, 50, JCS_GRAYSCALE, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t channels = c.space == JCS_GRAYSCALE ? 1 : 3;
    std::vector<uint8_t> samples(static_cast<size_t>(c.w) * c.h * channels);
    uint32_t seed = 7;
    for (size_t i = 0; i < samples.size(); ++i) {
      seed = seed * 214013 + 2531011;
      samples[i] = static_cast<uint8_t>((i * 5) % 256 ^ ((seed >> 16) & 0x1F));
    }
    std::vector<uint8_t> file = WriteJpeg(c.w, c.h, samples, c.space, c.across, c.progressive, 0, c.down);
    std::optional<pimg::Picture> p = pimg::Decode(file.data(), file.size());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->width, c.w);
    ASSERT_EQ(p->height, c.h);
    std::vector<uint32_t> want = LibjpegRgb(file);
    ASSERT_EQ(p->pixels.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(p->pixels[i], want[i]) << "pixel " << i % c.w << ", " << i / c.w;
  }
}

// A progressive file carries Huffman tables between its scans: the check
// walks past each scan's coded data to them, and a broken one after the
// first scan fails the file as one before it would.
TEST(ImageFile, JpegTablesBetweenScansAreChecked) {
  std::vector<uint8_t> samples(61 * 33 * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7 % 251);
  std::vector<uint8_t> file = WriteJpeg(61, 33, samples, JCS_RGB, 2, true, 0, 2);
  ASSERT_TRUE(pimg::Decode(file.data(), file.size()));
  auto markerAfter = [&file](size_t from, uint8_t marker) {
    for (size_t at = from; at + 1 < file.size(); ++at)
      if (file[at] == 0xFF && file[at + 1] == marker) return at;
    return file.size();
  };
  const size_t firstScan = markerAfter(2, 0xDA);
  const size_t table = markerAfter(firstScan + 2, 0xC4);
  ASSERT_LT(table + 21, file.size()) << "no table after the first scan";
  for (size_t i = 0; i < 16; ++i) file[table + 5 + i] = 0xFF;  // the code counts of its first table
  std::string error;
  EXPECT_FALSE(pimg::Describe(file.data(), file.size(), &error));
  EXPECT_EQ(error, "JPEG Huffman table with more than 256 codes");
}

TEST(ImageFile, GreyAndCmykJpegReadAsColours) {
  // Grey: each value in all three channels.
  std::vector<uint8_t> grey(6 * 4);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 10);
  std::vector<uint8_t> greyFile = WriteJpeg(6, 4, grey, JCS_GRAYSCALE);
  std::optional<pimg::Picture> p = pimg::Decode(greyFile.data(), greyFile.size());
  ASSERT_TRUE(p);
  for (uint32_t i = 0; i < 24; ++i) {
    EXPECT_EQ(p->pixels[i] >> 24, 0xFFu) << i;
    EXPECT_NEAR(static_cast<int>(p->pixels[i] & 255), static_cast<int>(grey[i]), 2) << i;
    EXPECT_EQ((p->pixels[i] >> 16) & 255, p->pixels[i] & 255) << i;
  }

  // CMYK as Adobe writes it, each ink stored inverted (255: no ink): red,
  // green and blue are the inverted cyan, magenta and yellow, scaled by the
  // inverted black.
  struct Ink {
    uint8_t c, m, y, k;
    uint32_t rgb;
  };
  const Ink inks[] = {
      {255, 255, 255, 255, 0xFFFFFF},  // no ink: white
      {200, 100, 50, 255, 0xC86432},
      {200, 100, 50, 128, 0x643219},   // half black halves each channel
      {255, 255, 255, 0, 0x000000},    // full black
  };
  std::vector<uint8_t> cmyk;
  for (const Ink& ink : inks)
    for (int repeat = 0; repeat < 8 * 8; ++repeat) cmyk.insert(cmyk.end(), {ink.c, ink.m, ink.y, ink.k});
  // Four flat 8 x 8 blocks stacked, so each colour fills whole blocks.
  std::vector<uint8_t> cmykFile = WriteJpeg(8, 32, cmyk, JCS_CMYK);
  p = pimg::Decode(cmykFile.data(), cmykFile.size());
  ASSERT_TRUE(p);
  for (uint32_t block = 0; block < 4; ++block)
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(static_cast<int>((p->At(3, block * 8 + 3) >> shift) & 255),
                  static_cast<int>((inks[block].rgb >> shift) & 255), 3)
          << "block " << block;
}

TEST(ImageFile, JpegCutShortGivesNoPicture) {
  std::vector<uint8_t> rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> bytes = WriteJpeg(16, 16, rgb, JCS_RGB);
  ASSERT_TRUE(pimg::Decode(bytes.data(), bytes.size()));
  // Cut anywhere before its closing marker, the file gives no picture and an
  // error text, and the process goes on.
  for (size_t cut = 0; cut + 2 < bytes.size(); ++cut) {
    std::string error;
    EXPECT_FALSE(pimg::Decode(bytes.data(), cut, &error)) << "cut at " << cut;
    EXPECT_FALSE(error.empty()) << "cut at " << cut;
  }
}

// A run-length BMP: file header, 40-byte info header, palette of `colours`
// entries (entry i is blue i, green 0x10 * i, red 0xFF), then the runs.
std::vector<uint8_t> RleBmp(int32_t w, int32_t h, uint16_t bits, uint32_t colours, const std::vector<uint8_t>& runs) {
  std::vector<uint8_t> b;
  auto put16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  uint32_t offset = 14 + 40 + 4 * colours;
  b.push_back('B');
  b.push_back('M');
  put32(offset + static_cast<uint32_t>(runs.size()));  // file size
  put32(0);                                            // reserved
  put32(offset);                                       // pixel offset
  put32(40);                                           // info header size
  put32(static_cast<uint32_t>(w));
  put32(static_cast<uint32_t>(h));
  put16(1);                              // planes
  put16(bits);                           // 8 or 4
  put32(bits == 8 ? 1 : 2);              // compression: RLE8 or RLE4
  put32(static_cast<uint32_t>(runs.size()));  // image size
  put32(2835);                           // pixels per metre, x
  put32(2835);                           // and y
  put32(colours);                        // colours used
  put32(0);                              // colours important
  for (uint32_t i = 0; i < colours; ++i) put32(0xFF0000u | (0x10 * i) << 8 | i);
  b.insert(b.end(), runs.begin(), runs.end());
  return b;
}

// The colour RleBmp gives palette entry i.
uint32_t Entry(uint32_t i) { return 0xFFFF0000u | (0x10 * i) << 8 | i; }

TEST(ImageFile, RunLengthBmpDecodesEveryKindOfCode) {
  struct Case {
    const char* what;
    int32_t w, h;
    uint16_t bits;
    std::vector<uint8_t> runs;
    const char* indices;  // palette index per pixel, top row first
  };
  const std::vector<Case> cases = {
      {"8 bits: repeated run, row end, literal run with its pad byte", 4, 2, 8,
       {
           0x04, 0x01,              // bottom row: four of index 1
           0x00, 0x00,              // end of row
           0x00, 0x03,              // three literal indices:
           0x02, 0x03, 0x01, 0x00,  //   2, 3, 1 and a pad byte
           0x01, 0x02,              // one of index 2
           0x00, 0x01,              // end of picture
       },
       "2312"
       "1111"},
      {"8 bits: a move skips pixels, an early end leaves the rest", 4, 3, 8,
       {
           0x01, 0x01,              // (0, bottom) index 1
           0x00, 0x02, 0x02, 0x01,  // move right 2, up 1: column 3 of the middle row
           0x01, 0x03,              // index 3
           0x00, 0x01,              // end of picture: the top row stays index 0
       },
       "0000"
       "0003"
       "1000"},
      {"4 bits: a run alternates the two nibbles", 5, 1, 4,
       {
           0x05, 0x12,  // 1, 2, 1, 2, 1
           0x00, 0x01,  // end of picture
       },
       "12121"},
      {"4 bits: odd literal run, padded to an even byte count", 5, 2, 4,
       {
           0x00, 0x05,              // five literal nibbles:
           0x34, 0x56, 0x70, 0x00,  //   3 4 5 6 7, three bytes and a pad byte
           0x00, 0x00,              // end of row
           0x03, 0x21,              // 2, 1, 2
           0x00, 0x01,              // end of picture
       },
       "21200"
       "34567"},
      {"8 bits: every row ended, the end-of-picture code left out", 2, 1, 8,
       {
           0x02, 0x05,  // two of index 5
           0x00, 0x00,  // end of row, then the file ends
       },
       "55"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = RleBmp(c.w, c.h, c.bits, 8, c.runs);
    std::string error;
    std::optional<pimg::Picture> p = pimg::Decode(file.data(), file.size(), &error);
    ASSERT_TRUE(p) << c.what << ": " << error;
    ASSERT_EQ(p->width, static_cast<uint32_t>(c.w)) << c.what;
    ASSERT_EQ(p->height, static_cast<uint32_t>(c.h)) << c.what;
    for (size_t i = 0; i < p->pixels.size(); ++i)
      EXPECT_EQ(p->pixels[i], Entry(static_cast<uint32_t>(c.indices[i] - '0'))) << c.what << ", pixel " << i;
  }
}

TEST(ImageFile, RunLengthBmpRefusesRunsOutsideThePicture) {
  struct Case {
    const char* what;
    int32_t w, h;
    uint16_t bits;
    uint32_t colours;
    std::vector<uint8_t> runs;
  };
  const std::vector<Case> cases = {
      {"repeated run past the end of its row", 4, 1, 8, 8, {0x05, 0x01, 0x00, 0x01}},
      {"4-bit run past the end of its row", 3, 1, 4, 8, {0x04, 0x11, 0x00, 0x01}},
      {"literal run past the end of its row", 2, 1, 8, 8, {0x00, 0x03, 0x01, 0x01, 0x01, 0x00, 0x00, 0x01}},
      {"run below the last row", 2, 1, 8, 8, {0x02, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01}},
      {"row end below the last row", 2, 1, 8, 8, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"move right past the row", 2, 2, 8, 8, {0x00, 0x02, 0x03, 0x00, 0x00, 0x01}},
      {"move up past the top", 2, 2, 8, 8, {0x00, 0x02, 0x00, 0x02, 0x00, 0x01}},
      {"move cut short", 2, 2, 8, 8, {0x00, 0x02, 0x01}},
      {"literal run cut short", 4, 1, 8, 8, {0x00, 0x04, 0x01, 0x01}},
      {"data ends inside the picture", 2, 2, 8, 8, {0x02, 0x01}},
      {"index outside the palette", 2, 1, 8, 4, {0x02, 0x04, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = RleBmp(c.w, c.h, c.bits, c.colours, c.runs);
    std::string error;
    EXPECT_FALSE(pimg::Decode(file.data(), file.size(), &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Header combinations run-length coding does not allow.
  std::vector<uint8_t> good = RleBmp(2, 1, 8, 8, {0x02, 0x01, 0x00, 0x01});
  ASSERT_TRUE(pimg::Decode(good.data(), good.size()));
  std::vector<uint8_t> wrongBits = good;
  wrongBits[28] = 4;  // 4 bits with compression 1
  std::vector<uint8_t> topDown = good;
  topDown[25] = 0xFF, topDown[24] = 0xFF, topDown[23] = 0xFF, topDown[22] = 0xFF;  // height -1
  std::vector<uint8_t> overlap = good;
  overlap[10] = static_cast<uint8_t>(overlap[10] - 4);  // pixel offset inside the palette
  std::vector<uint8_t> hugePalette = good;
  hugePalette[47] = 1;  // 257 colours used
  for (const auto& bad : {wrongBits, topDown, overlap, hugePalette})
    EXPECT_FALSE(pimg::Describe(bad.data(), bad.size()));
}

TEST(ImageFile, TgaOneByteShortOfItsPixelsIsRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const std::vector<Case> cases = {
      {"32-bit true colour, 2 x 1",
       {0, 0, 2,              // no id, no colour map, true colour
        0, 0, 0, 0, 0,        // colour map: none
        0, 0, 0, 0,           // origin
        2, 0, 1, 0, 32, 0x28, // 2 x 1, 32 bits, top-down, 8 alpha bits
        0x30, 0x20, 0x10, 0xFF, 0x03, 0x02, 0x01, 0x80}},
      {"24-bit true colour, 1 x 2",
       {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        1, 0, 2, 0, 24, 0x20,  // 1 x 2, 24 bits, top-down
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
      {"8-bit grey, 3 x 1",
       {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        3, 0, 1, 0, 8, 0x20,  // 3 x 1, 8 bits, top-down
        0x10, 0x80, 0xF0}},
      {"8-bit colour-mapped, 2 x 2, map of two 24-bit entries",
       {0, 1, 1,              // no id, colour map, mapped
        0, 0, 2, 0, 24,       // map from entry 0, two entries of 24 bits
        0, 0, 0, 0,
        2, 0, 2, 0, 8, 0x20,  // 2 x 2, 8 bits, top-down
        0xFF, 0x00, 0x00,     // entry 0: blue
        0x00, 0x00, 0xFF,     // entry 1: red
        0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pimg::Decode(c.file.data(), c.file.size())) << c.what;
    for (size_t cut = 0; cut < c.file.size(); ++cut)
      EXPECT_FALSE(pimg::Decode(c.file.data(), cut)) << c.what << ", cut at " << cut;
  }
}

}  // namespace
