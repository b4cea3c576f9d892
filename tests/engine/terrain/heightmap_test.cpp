// Heights from pictures of every kind, smoothing, normals, the ground height
// on a cell, the patch vertices and indices, and the vertex-layout routine:
// all on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/terrain/heightmap.h"
#include "platform/device.h"
#include "platform/image/image_file.h"

namespace {

namespace ter = engine::terrain;

// ---- Picture writers: each format byte by byte ----

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  // Low byte first, as BMP, TGA and deflate lengths need it: 0x0102 becomes 02 01. Bits above the
  // sixteenth are dropped by the casts.
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutBig32(std::vector<uint8_t>& b, uint32_t v) {
  // High byte first, the order PNG uses for chunk lengths, sizes and checksums, and zlib for its
  // closing checksum.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The mask 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A grey PNG of `bits` 8 or 16, its rows stored in one uncompressed deflate block.
std::vector<uint8_t> GreyPng(uint32_t w, uint32_t h, const std::vector<uint8_t>& values, int bits) {
  // Each row needs a filter byte in front of its samples, so an 8-bit row takes w + 1 bytes and a
  // 16-bit row 2w + 1.
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t v = values[y * w + x];
      raw.push_back(v);
      if (bits == 16) raw.push_back(static_cast<uint8_t>(v ^ 0x5A));  // low byte: dropped on the way to 8 bits
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};  // zlib header, then stored blocks of at most 65,535 bytes
  // A stored block's length has only 16 bits, so larger pictures need several blocks. At 512 x 512
  // and 8 bits, raw is 512 x 513 = 262,656 bytes: four full blocks and one of 516.
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);  // final flag, type stored
    Put16(z, static_cast<uint32_t>(n));
    // The length is followed by its ones' complement, which a decoder uses to check it.
    Put16(z, static_cast<uint32_t>(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  // Adler-32 of the uncompressed bytes, filter bytes included. The sum a starts at 1, and b adds
  // up the running values of a, which makes the result depend on byte order.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(z, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The length counts the data alone, while the CRC covers the four type letters and the data.
  // That is why the two are joined in body before the checksum is taken.
  auto chunk = [&](const char* kind, const std::vector<uint8_t>& data) {
    PutBig32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(kind, kind + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBig32(png, Crc32(body.data(), body.size()));
  };
  std::vector<uint8_t> ihdr;
  PutBig32(ihdr, w);
  PutBig32(ihdr, h);
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(bits), 0, 0, 0, 0});  // grey, no interlace
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

// A bottom-up BMP: 8 bits with a palette whose entry i has red 255 - i, or 24 bits.
std::vector<uint8_t> Bmp(uint32_t w, uint32_t h, const std::vector<uint8_t>& values, int bits) {
  // BMP rows are padded to a multiple of 4 bytes. A row 5 pixels wide takes 8 bytes at 8 bits, and
  // 16 rather than 15 at 24 bits.
  const uint32_t rowBytes = ((w * static_cast<uint32_t>(bits) / 8) + 3) & ~3u;
  const uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
  // Pixels start after the 14-byte file header, the 40-byte info header and the palette: at 1078
  // with 8 bits, at 54 with 24.
  const uint32_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> b = {'B', 'M'};
  Put32(b, offset + rowBytes * h);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  Put32(b, 0);  // no compression
  Put32(b, rowBytes * h);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, bits == 8 ? 256 : 0);
  Put32(b, 0);
  // Runs zero times for 24 bits. The reversed red makes a loader that takes the palette index for
  // the height give 255 - v, and the constant green stands out if the wrong channel is read.
  for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
    b.insert(b.end(), {static_cast<uint8_t>(i), 0x33, static_cast<uint8_t>(255 - i), 0});  // blue, green, red
  }
  // Testing before the decrement lets the unsigned counter reach row 0 and stop there. The last
  // picture row is written first, as a positive BMP height requires.
  for (uint32_t y = h; y-- > 0;) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t v = values[y * w + x];
      if (bits == 8) {
        row.push_back(static_cast<uint8_t>(255 - v));  // the palette entry whose red is v
      } else {
        row.insert(row.end(), {0x10, 0x80, v});
      }
    }
    row.resize(rowBytes, 0);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// An uncompressed 32-bit TGA, top row first (descriptor bit 5).
std::vector<uint8_t> Tga32(uint32_t w, uint32_t h, const std::vector<uint8_t>& values) {
  std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, w);
  Put16(b, h);
  b.push_back(32);
  b.push_back(0x28);  // 8 alpha bits, top-left origin
  for (uint8_t v : values) b.insert(b.end(), {0x44, 0x22, v, 0xFF});  // blue, green, red, alpha
  return b;
}

// Split must be set before loading, because the load also derives the vertices per patch from it.
// The check is an EXPECT since gtest's ASSERT macros can't be used in a function that returns a
// value.
ter::HeightMap Loaded(const std::vector<uint8_t>& bytes, int32_t split = 1) {
  ter::HeightMap hm;
  hm.split = split;
  EXPECT_TRUE(hm.LoadHeightsFromPicture(bytes.data(), bytes.size()));
  return hm;
}

// The 5 x 3 picture every format below carries (top row first).
const std::vector<uint8_t> kValues = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 250, 255};

TEST(HeightMapPicture, EveryFormatGivesTheSameHeightsBottomRowFirst) {
  // The picture lists its top row first but the map stores the bottom row first, so the expected
  // heights begin 100, 150, 200, 250, 255 and end with 0 to 40.
  std::vector<float> expected;
  for (int row = 2; row >= 0; --row) {
    for (int col = 0; col < 5; ++col) {
      expected.push_back(static_cast<float>(kValues[static_cast<size_t>(row * 5 + col)]));
    }
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"8-bit grey PNG", GreyPng(5, 3, kValues, 8)},
      {"16-bit grey PNG", GreyPng(5, 3, kValues, 16)},
      {"palette BMP", Bmp(5, 3, kValues, 8)},
      {"24-bit BMP", Bmp(5, 3, kValues, 24)},
      {"32-bit TGA", Tga32(5, 3, kValues)},
  };
  for (const Case& c : cases) {
    ter::HeightMap hm = Loaded(c.bytes);
    EXPECT_EQ(hm.width, 5) << c.what;
    EXPECT_EQ(hm.depth, 3) << c.what;
    EXPECT_EQ(hm.heights, expected) << c.what;
  }
}

TEST(HeightMapPicture, RedChannelAloneAndTopLeftBecomesTheFarRow) {
  // Red 255 beside pixels whose other channels are full and red is 0.
  platform::image::Picture p{3, 2, {0xFFFF0000u, 0xFF00FFFFu, 0x00FF0000u, 0xFF00FFFFu, 0xFF7F0000u, 0xFF01FFFFu}};
  std::vector<uint8_t> png = platform::image::Encode(platform::image::SaveFormat::Png, p);
  ter::HeightMap hm = Loaded(png, 1);
  // Top-left pixel (red 255) is sample (0, depth - 1).
  EXPECT_EQ(hm.Height(0, 1), 255.0f);
  EXPECT_EQ(hm.Height(1, 1), 0.0f);
  EXPECT_EQ(hm.Height(2, 1), 255.0f);  // alpha 0 does not matter either
  // The picture's second row is row 0 of the map; its middle pixel has red 0x7F, which is 127.
  EXPECT_EQ(hm.Height(1, 0), 127.0f);
  EXPECT_EQ(hm.Height(2, 0), 1.0f);
  EXPECT_EQ(hm.patchVerticesX, 3);  // width / split
}

TEST(HeightMapPicture, RefusesWhatDoesNotDecode) {
  std::vector<uint8_t> png = GreyPng(4, 4, std::vector<uint8_t>(16, 7), 8);
  // Three kinds of failure: no bytes at all, a BMP signature followed by junk, and a PNG cut
  // short. Its signature and IHDR chunk take 33 bytes, so 40 ends inside the header of the IDAT
  // chunk.
  std::vector<std::vector<uint8_t>> bad = {{}, {'B', 'M', 1, 2}, std::vector<uint8_t>(png.begin(), png.begin() + 40)};
  for (const auto& bytes : bad) {
    ter::HeightMap hm;
    EXPECT_FALSE(hm.LoadHeightsFromPicture(bytes.data(), bytes.size())) << bytes.size();
    // A refused picture must not leave a partly filled map behind.
    EXPECT_TRUE(hm.heights.empty());
  }
}

TEST(HeightMapSmoothing, InteriorTakesTheMeanBorderStays) {
  // 4 x 4, 90 in the centre 2 x 2.
  std::vector<uint8_t> v(16, 0);
  // Each centre sample has all four 90s in its 3 x 3 neighbourhood, so its mean is 360 / 9 = 40.
  // The means must come from the unsmoothed heights: if the first result were written back before
  // the second was computed, that one would be (40 + 270) / 9, about 34.4.
  v[5] = v[6] = v[9] = v[10] = 90;
  ter::HeightMap hm = Loaded(GreyPng(4, 4, v, 8));
  hm.SmoothHeights();
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      bool interior = row >= 1 && row <= 2 && col >= 1 && col <= 2;
      EXPECT_FLOAT_EQ(hm.Height(col, row), interior ? 40.0f : 0.0f) << col << ", " << row;
    }
  }
}

// Builds a map without a picture. The heights are given in the map's own order, row 0 first, and
// no device is set, so InitPatch refuses such a map until the caller adds one.
ter::HeightMap Grid(int32_t w, int32_t d, std::vector<float> heights, float sx = 1, float sy = 1, float sz = 1) {
  ter::HeightMap hm;
  hm.width = w;
  hm.depth = d;
  hm.heights = std::move(heights);
  hm.scaleX = sx;
  hm.scaleY = sy;
  hm.scaleZ = sz;
  return hm;
}

TEST(HeightMapQuery, SampleHeightCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // 3 x 3: column values 0, 10, 20 on every row except the last column of row 2 (40).
  ter::HeightMap ramp = Grid(3, 3, {0, 10, 20, 0, 10, 20, 0, 10, 40});
  // One cell with h00 = 0, h10 = 10, h01 = 0, h11 = 10 (2 x 2).
  ter::HeightMap cell = Grid(2, 2, {0, 10, 0, 10});
  // A cell whose triangles differ: h00 = 0, h10 = 10, h01 = 20, h11 = 0.
  ter::HeightMap twisted = Grid(2, 2, {0, 10, 20, 0});
  // The query point is divided by the scale: 5 / 10 puts it in the middle of the cell. The height
  // found there is multiplied: 4 x 0.5 = 2.
  ter::HeightMap scaled = Grid(2, 2, {4, 4, 4, 4}, 10, 0.5f, 10);
  // The samples are 4, not 0, so the expected 0 can only come from the refusal of a zero scale and
  // not from the heights.
  ter::HeightMap flatZero = Grid(2, 2, {4, 4, 4, 4}, 0, 1, 1);
  // With diagonal 1 the cell is cut from h00 to h11. At (0.25, 0.75) the twisted cell uses h00,
  // h01 and h11: 0.75 x 20 - 0.25 x 20 = 10. With diagonal 0 the cut runs from h10 to h01, and at
  // (0.25, 0.25) the result is 0.25 x 10 + 0.25 x 20 = 7.5. Points up to one cell past the last
  // sample still count as inside and reuse that sample: x = 2.5 works on a width of 3, while x = 3
  // gives 0.
  struct Case {
    const char* what;
    const ter::HeightMap* hm;
    float x, z;
    int32_t diagonal;
    float want;
  } cases[] = {
      {"triangle with (col, row + 1)", &cell, 0.25f, 0.75f, 1, 2.5f},
      {"triangle with (col + 1, row)", &cell, 0.75f, 0.25f, 1, 7.5f},
      {"on the diagonal: h00 to h11", &twisted, 0.5f, 0.5f, 1, 0.0f},
      {"above the diagonal reads h01", &twisted, 0.25f, 0.75f, 1, 10.0f},
      {"below the diagonal reads h10", &twisted, 0.75f, 0.25f, 1, 5.0f},
      {"other diagonal, near h00", &twisted, 0.25f, 0.25f, 0, 7.5f},
      {"other diagonal, near h11", &twisted, 0.75f, 0.75f, 0, 7.5f},
      {"scale applies to x, z and y", &scaled, 5.0f, 5.0f, 1, 2.0f},
      {"band of the last column: far corner is the last sample", &ramp, 2.5f, 0.5f, 1, 20.0f},
      {"band of the last row", &ramp, 0.5f, 2.5f, 1, 5.0f},
      {"far corner band", &ramp, 2.5f, 2.5f, 1, 40.0f},
      {"last band between rows", &ramp, 2.25f, 1.5f, 1, 30.0f},
      {"left of the grid", &ramp, -0.01f, 1.0f, 1, 0.0f},
      {"beyond the width", &ramp, 3.0f, 1.0f, 1, 0.0f},
      {"beyond the depth", &ramp, 1.0f, 3.0f, 1, 0.0f},
      {"NaN x", &ramp, nan, 1.0f, 1, 0.0f},
      {"NaN z", &ramp, 1.0f, nan, 1, 0.0f},
      {"infinite x", &ramp, inf, 1.0f, 1, 0.0f},
      {"minus infinite z", &ramp, 1.0f, -inf, 1, 0.0f},
      {"scale 0", &flatZero, 0.0f, 0.5f, 1, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.hm->SampleHeight(c.x, c.z, c.diagonal), c.want, 1e-5f) << c.what;
}

TEST(HeightMapQuery, Normals) {
  // Three different scales and a height other than 0 must not tilt the normal of level ground.
  ter::HeightMap flat = Grid(3, 2, std::vector<float>(6, 7.0f), 2, 3, 4);
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) {
      ter::Vec3 n = flat.GetHeightMapNormal(col, row);
      EXPECT_FLOAT_EQ(n.x, 0);
      EXPECT_FLOAT_EQ(n.y, 1);
      EXPECT_FLOAT_EQ(n.z, 0);
    }
  }
  // Rising by 1 per column (scale 1): the normal leans back against x, the last column included.
  ter::HeightMap slope = Grid(3, 2, {0, 1, 2, 0, 1, 2});
  // Column 2 has no neighbour to its right, yet must give the same slope as column 0. A rise of 1
  // over a run of 1 gives (-1, 1, 0) divided by the square root of 2.
  for (int col : {0, 2}) {
    ter::Vec3 n = slope.GetHeightMapNormal(col, 1);
    EXPECT_NEAR(n.x, -std::sqrt(0.5f), 1e-6f) << col;
    EXPECT_NEAR(n.y, std::sqrt(0.5f), 1e-6f) << col;
    EXPECT_NEAR(n.z, 0, 1e-6f) << col;
  }
  // Each pair lies one step outside the 3 x 2 grid. Inside it y would be about 0.707, so exactly 1
  // shows the straight-up fallback.
  for (auto [col, row] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}}) {
    ter::Vec3 n = slope.GetHeightMapNormal(col, row);
    EXPECT_EQ(n.y, 1.0f) << col << ", " << row;
  }
}

TEST(TerrainPatchBuild, BrightnessAndColour) {
  // The expected values follow a quarter of the sum plus the intensity, held between 0.4 and 1: 4
  // / 4 + 0.5 = 1.5 becomes 1, and 1 / 4 + 0.25 = 0.5 stays. NaN ends at the lower limit. Colour
  // channels are not limited: red 2 gives 510, or 0x1FE, and only 0xFE is kept.
  struct Case {
    float sum, intensity;
    float red, green, blue;
    uint32_t colour;
  } cases[] = {
      {4, 0.5f, 1, 1, 1, 0xFFFFFFFFu},     // lit from above: 1.5 limited to 1
      {-4, 0.5f, 1, 1, 1, 0xFF666666u},    // from below: -0.5 raised to 0.4, 102 each
      {1, 0.25f, 1, 0.5f, 0.25f, 0xFF7F3F1Fu},  // 0.5 x colour x 255, truncated
      {0, 1, 2, 1, 0, 0xFFFEFF00u},        // 510 keeps its low 8 bits
      {std::numeric_limits<float>::quiet_NaN(), 0.5f, 1, 1, 1, 0xFF666666u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ter::PatchColour(ter::PatchBrightness(c.sum, c.intensity), c.red, c.green, c.blue), c.colour)
        << c.sum << " " << c.intensity;
  }
}

TEST(TerrainPatchBuild, VerticesAndIndicesOfOnePatch) {
  platform::PresentParams params;
  // Patches need a device even to fill their CPU-side lists, and the null device serves for that.
  std::unique_ptr<platform::Device> device = platform::CreateNullDevice(params);
  ter::HeightMap hm = Grid(32, 20, std::vector<float>(640, 10.0f), 2, 0.5f, 3);
  hm.device = device.get();
  hm.tiling = 4;
  ter::TerrainPatch patch;
  // The arguments are first column, first row, then vertices along x and z. 16 x 4 vertices
  // enclose 15 x 3 cells, each drawn as two triangles with six indices.
  ASSERT_TRUE(patch.InitPatch(&hm, 15, 3, 16, 4));
  ASSERT_EQ(patch.vertices.size(), 64u);
  EXPECT_EQ(patch.indexCount, 15 * 3 * 6);
  EXPECT_EQ(patch.triangleCount, 15 * 3 * 2);
  const std::vector<uint16_t> first(patch.indices.begin(), patch.indices.begin() + 6);
  // Index 16 is the vertex one row further on. Both triangles share the edge from 0 to 17, so the
  // cell is cut from h00 to h11, as SampleHeight does with diagonal 1.
  EXPECT_EQ(first, (std::vector<uint16_t>{0, 16, 17, 0, 17, 1}));
  // The second row of the patch, third vertex: 15 + 2 = 17 and 3 + 1 = 4. Position is the sample
  // number times the scale, so x = 17 x 2, y = 10 x 0.5 and z = 4 x 3.
  const ter::TerrainVertex& v = patch.vertices[16 + 2];  // col 17, row 4
  EXPECT_FLOAT_EQ(v.x, 34.0f);
  EXPECT_FLOAT_EQ(v.y, 5.0f);
  EXPECT_FLOAT_EQ(v.z, 12.0f);
  EXPECT_FLOAT_EQ(v.u, 17.0f / 32.0f);
  // The texture's v runs against the rows and is negative, while the detail coordinates are the
  // sample number divided by the tiling.
  EXPECT_FLOAT_EQ(v.v, -4.0f / 20.0f);
  EXPECT_FLOAT_EQ(v.detailU, 17.0f / 4.0f);
  EXPECT_FLOAT_EQ(v.detailV, 1.0f);
  EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);

  ter::HeightMap noDevice = Grid(4, 4, std::vector<float>(16, 0.0f));
  ter::HeightMap noHeights;
  noHeights.device = device.get();
  ter::TerrainPatch other;
  EXPECT_FALSE(other.InitPatch(&noDevice, 0, 0, 2, 2));
  EXPECT_FALSE(other.InitPatch(&noHeights, 0, 0, 2, 2));
  EXPECT_FALSE(other.InitPatch(nullptr, 0, 0, 2, 2));
}

TEST(TerrainPatchBuild, PictureSplitsAndLimits) {
  platform::PresentParams params;
  std::unique_ptr<platform::Device> device = platform::CreateNullDevice(params);
  ter::TerrainLight light;
  // A patch has width / split vertices a side and steps by one cell less. For 17 and split 2 that
  // is 8 vertices and step 7. Split 9 leaves 1 vertex and a step of 0; 300 with split 150 has step
  // 1 and would need 299 x 299 patches. The index limit lies between the last case's two patch
  // sizes: 103 x 103 x 6 = 63,654 passes and 104 x 104 x 6 = 64,896 does not.
  struct Case {
    const char* what;
    uint32_t w, h;
    int32_t split;
    bool ok;
    int32_t failure, countX, countZ, vertices, lastVertices;
  } cases[] = {
      // Step 7 leaves 2 of the 16 cells: the last patch takes them.
      {"17 x 17 split 2", 17, 17, 2, true, 0, 2, 2, 8, 10},
      {"256 x 256 split 16", 256, 256, 16, true, 0, 17, 17, 16, 16},
      {"split 0", 17, 17, 0, false, 6, 0, 0, 0, 0},
      {"negative split", 17, 17, -3, false, 6, 0, 0, 0, 0},
      {"one vertex per patch side", 17, 17, 9, false, 6, 0, 0, 0, 0},
      {"too many patches", 300, 300, 150, false, 6, 0, 0, 0, 0},
      {"too many indices per patch", 256, 256, 1, false, 5, 0, 0, 0, 0},
      // Patches of 103 x 103 cells fit, the last with the cell over (104 x 104) does not.
      {"the last patch over the indices", 208, 208, 2, false, 5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> png = GreyPng(c.w, c.h, std::vector<uint8_t>(static_cast<size_t>(c.w) * c.h, 3), 8);
    ter::HeightMap hm;
    hm.device = device.get();
    EXPECT_EQ(hm.BuildFromPicture(png.data(), png.size(), 1, 1, 1, c.split, 4, light, false), c.ok) << c.what;
    EXPECT_EQ(hm.failure, c.failure) << c.what;
    // The patch figures below describe only a build that succeeded.
    if (!c.ok) continue;
    EXPECT_EQ(hm.patchCountX, c.countX) << c.what;
    EXPECT_EQ(hm.patchCountZ, c.countZ) << c.what;
    ASSERT_EQ(hm.patches.size(), static_cast<size_t>(c.countX * c.countZ)) << c.what;
    // Patches are stored so that the last is the far corner, the one that takes leftover cells
    // along both axes.
    const ter::TerrainPatch& last = *hm.patches.back();
    EXPECT_EQ(hm.patches.front()->verticesX, c.vertices) << c.what;
    EXPECT_EQ(last.verticesX, c.lastVertices) << c.what;
    EXPECT_EQ(last.verticesZ, c.lastVertices) << c.what;
    // Neighbouring patches share a line of vertices, so origins advance by vertices - 1. For 256
    // with split 16 the last of 17 patches starts at 16 x 15 = 240.
    EXPECT_EQ(last.originCol, (c.countX - 1) * (c.vertices - 1)) << c.what;
    EXPECT_EQ(last.originRow, (c.countZ - 1) * (c.vertices - 1)) << c.what;
  }
  // Without a device nothing is read.
  std::vector<uint8_t> png = GreyPng(17, 17, std::vector<uint8_t>(289, 3), 8);
  ter::HeightMap hm;
  EXPECT_FALSE(hm.BuildFromPicture(png.data(), png.size(), 1, 1, 1, 2, 4, light, false));
  EXPECT_TRUE(hm.heights.empty());
}

// Every cell of the grid lies in exactly one patch, whether the step divides
// the cells or leaves some over (the battle's 129-sample modules: 18 patches
// of 7 cells and 2 cells over); the heights are those of the picture.
TEST(TerrainPatchBuild, EveryCellInExactlyOnePatch) {
  platform::PresentParams params;
  std::unique_ptr<platform::Device> device = platform::CreateNullDevice(params);
  struct Case {
    uint32_t w, h;
    int32_t split;
  } cases[] = {{129, 129, 16}, {17, 17, 2}, {256, 256, 16}, {512, 512, 16}, {40, 23, 4}, {9, 9, 1}, {33, 33, 4}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + " split " + std::to_string(c.split);
    std::vector<uint8_t> reds(static_cast<size_t>(c.w) * c.h);
    // The remainder keeps every value within a byte and makes neighbouring samples differ, so a
    // patch that reads its heights one column or row off fails.
    for (size_t i = 0; i < reds.size(); ++i) reds[i] = static_cast<uint8_t>((i * 37) % 251);
    std::vector<uint8_t> png = GreyPng(c.w, c.h, reds, 8);
    ter::HeightMap hm;
    hm.device = device.get();
    ASSERT_TRUE(hm.BuildFromPicture(png.data(), png.size(), 1, 1, 1, c.split, 4, ter::TerrainLight{}, true)) << what;
    // One counter per cell, and a grid has one cell fewer than samples along each axis. A count of
    // 0 is a hole, and 2 is an overlap.
    std::vector<int32_t> covered(static_cast<size_t>(c.w - 1) * (c.h - 1), 0);
    for (const auto& patch : hm.patches) {
      for (int32_t row = patch->originRow; row < patch->originRow + patch->cellsZ; ++row)
        for (int32_t col = patch->originCol; col < patch->originCol + patch->cellsX; ++col)
          ++covered[static_cast<size_t>(col) + static_cast<size_t>(row) * (c.w - 1)];
      // Each vertex has the height of its sample.
      for (int32_t v = 0; v < patch->verticesX * patch->verticesZ; ++v) {
        // Vertices run along x first, so the remainder is the column and the quotient the row. The
        // last patches can be wider than the others, hence the patch's own verticesX.
        const int32_t col = patch->originCol + v % patch->verticesX, row = patch->originRow + v / patch->verticesX;
        // The comparison can be exact: the heights are whole numbers and the height scale is 1.
        ASSERT_EQ(patch->vertices[static_cast<size_t>(v)].y, hm.Height(col, row)) << what;
      }
      EXPECT_EQ(patch->triangleCount, patch->cellsX * patch->cellsZ * 2) << what;
    }
    for (size_t i = 0; i < covered.size(); ++i)
      ASSERT_EQ(covered[i], 1) << what << ": cell " << i % (c.w - 1) << ", " << i / (c.w - 1);
  }
}

// The triangles of a patch drawn at a detail, in the cell units of its grid.
struct DetailShape {
  double area = 0;     // summed, signed so that the full-detail winding is positive
  int32_t flipped = 0;  // triangles wound the other way
  std::vector<int32_t> used;  // vertices the triangles use, sorted
};

// Turns vertex numbers back into grid positions, given cellsX + 1 vertices per row. Every
// coordinate is a whole number, so the areas are summed without rounding.
DetailShape ShapeOf(int32_t cellsX, const std::vector<uint16_t>& list) {
  DetailShape shape;
  const int32_t c = cellsX + 1;
  for (size_t t = 0; t + 2 < list.size(); t += 3) {
    double x[3], z[3];
    for (int k = 0; k < 3; ++k) {
      x[k] = list[t + k] % c;
      z[k] = list[t + k] / c;
      shape.used.push_back(list[t + k]);
    }
    // (j, i), (j, i + 1), (j + 1, i + 1) turns clockwise seen from above: negate.
    const double twice = -((x[1] - x[0]) * (z[2] - z[0]) - (z[1] - z[0]) * (x[2] - x[0]));
    // A triangle without area counts as flipped too, so a degenerate one left by edge stitching is
    // caught, although it would not change the area.
    if (twice <= 0) ++shape.flipped;
    shape.area += twice / 2;
  }
  // Removing duplicates needs sorted input, since unique drops only equal neighbours; the border
  // check's binary search relies on the same order.
  std::sort(shape.used.begin(), shape.used.end());
  shape.used.erase(std::unique(shape.used.begin(), shape.used.end()), shape.used.end());
  return shape;
}

TEST(TerrainPatchDetail, FullDetailIsThePatchsOwnList) {
  platform::PresentParams params;
  std::unique_ptr<platform::Device> device = platform::CreateNullDevice(params);
  for (int32_t cells : {1, 2, 7, 9}) {
    ter::HeightMap hm;
    hm.device = device.get();
    // The largest patch tried has 9 cells and so 10 vertices a side, which fits in 12 x 12
    // samples.
    hm.width = hm.depth = 12;
    hm.heights.assign(144, 0.0f);
    ter::TerrainPatch patch;
    ASSERT_TRUE(patch.InitPatch(&hm, 0, 0, cells + 1, cells + 1));
    std::vector<uint16_t> list;
    ter::BuildDetailIndices(cells, cells, ter::PatchDetail{}, list);
    // Compares the order of the indices as well as the set, so a default PatchDetail has to
    // reproduce InitPatch's list exactly.
    EXPECT_EQ(list, patch.indices) << cells;
  }
}

// Coarser, a patch still covers its square once with the winding of the full
// list, and along each border it uses exactly the vertices of that border's
// stride (every e-th and the last): the same set its neighbour uses there.
TEST(TerrainPatchDetail, CoarserPatchesCoverTheirSquareOnceAndMeetTheirBorders) {
  // A detail is the stride inside the patch, then one stride per border, none finer than the inner
  // one. Sizes 7, 9, 5 and 1 are there because larger strides don't divide them.
  struct Case {
    int32_t cellsX, cellsZ;
    ter::PatchDetail detail;
  } cases[] = {
      {8, 8, {2, {2, 2, 2, 2}}},        {8, 8, {4, {4, 4, 4, 4}}},       {8, 8, {8, {8, 8, 8, 8}}},
      {8, 8, {1, {2, 1, 4, 8}}},        {8, 8, {2, {4, 8, 2, 4}}},       {7, 7, {1, {2, 4, 2, 4}}},
      {7, 7, {2, {2, 4, 4, 2}}},        {7, 7, {4, {4, 4, 4, 4}}},       {9, 7, {2, {8, 4, 2, 4}}},
      {9, 9, {8, {8, 8, 8, 8}}},        {2, 2, {1, {2, 2, 2, 2}}},       {1, 1, {1, {2, 2, 2, 2}}},
      {16, 5, {1, {16, 4, 8, 2}}},
  };
  for (const Case& c : cases) {
    const ter::PatchDetail& d = c.detail;
    const std::string what = std::to_string(c.cellsX) + " x " + std::to_string(c.cellsZ) + " stride " +
                             std::to_string(d.stride) + " edges " + std::to_string(d.edges[0]) + " " +
                             std::to_string(d.edges[1]) + " " + std::to_string(d.edges[2]) + " " +
                             std::to_string(d.edges[3]);
    std::vector<uint16_t> list;
    ter::BuildDetailIndices(c.cellsX, c.cellsZ, d, list);
    ASSERT_EQ(list.size() % 3, 0u) << what;
    const DetailShape shape = ShapeOf(c.cellsX, list);
    EXPECT_EQ(shape.flipped, 0) << what;
    // With no triangle flipped, areas can't cancel: a hole lowers the sum and an overlap raises
    // it.
    EXPECT_DOUBLE_EQ(shape.area, static_cast<double>(c.cellsX) * c.cellsZ) << what;
    // The border vertices used, per border, against every e-th and the last.
    const int32_t w = c.cellsX + 1;
    auto expectBorder = [&](int32_t edge, int32_t length, auto vertexAt) {
      std::vector<int32_t> want, got;
      // Stopping short of length keeps the corner from being added twice. For 7 cells and stride 4
      // the wanted positions are 0, 4 and 7; for 8 cells they are 0, 4 and 8.
      for (int32_t k = 0; k < length; k += d.edges[edge]) want.push_back(vertexAt(k));
      want.push_back(vertexAt(length));
      // Tests every vertex on the border, so one that is used but not wanted shows up as well as
      // one that is missing. An extra vertex here would open a crack against the neighbour.
      for (int32_t k = 0; k <= length; ++k)
        if (std::binary_search(shape.used.begin(), shape.used.end(), vertexAt(k))) got.push_back(vertexAt(k));
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << what << ", border " << edge;
    };
    // The border numbers mean: 0 the first row, 1 the last column, 2 the last row, 3 the first
    // column. The functions turn a position along the border into a vertex number.
    expectBorder(0, c.cellsX, [&](int32_t k) { return k; });
    expectBorder(1, c.cellsZ, [&](int32_t k) { return k * w + c.cellsX; });
    expectBorder(2, c.cellsX, [&](int32_t k) { return c.cellsZ * w + k; });
    expectBorder(3, c.cellsZ, [&](int32_t k) { return k * w; });
  }
  std::vector<uint16_t> list;
  // No cells along one axis must give an empty list, not an error.
  ter::BuildDetailIndices(0, 4, ter::PatchDetail{}, list);
  EXPECT_TRUE(list.empty());
}

TEST(TerrainPatchDetail, StrideDoublesWithTheDistance) {
  // The stride is 1 up to the full-detail distance and doubles each time that limit doubles: with
  // 100, it is 2 up to 200, 4 up to 400, then 8. The third number caps it. A full distance of 0 or
  // less, or a NaN distance, gives full detail.
  struct Case {
    float distance, full;
    int32_t most, stride;
  } cases[] = {
      {10, 100, 8, 1},  {100, 100, 8, 1}, {101, 100, 8, 2}, {200, 100, 8, 2}, {201, 100, 8, 4},
      {399, 100, 8, 4}, {401, 100, 8, 8}, {5000, 100, 8, 8}, {5000, 100, 4, 4}, {5000, 100, 1, 1},
      {5000, 0, 8, 1},  {5000, -3, 8, 1}, {std::numeric_limits<float>::quiet_NaN(), 100, 8, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ter::DetailStride(c.distance, c.full, c.most), c.stride) << c.distance << " / " << c.full;
}

TEST(TerrainCustomData, RoundTripAndRefusals) {
  ter::HeightMap hm = Grid(3, 2, {1, 2, 3, 4, 5, 6}, 2, 0.5f, 4);
  std::vector<uint8_t> block = hm.CustomData();
  // A header of 20 bytes, then 4 bytes per height: 20 + 4 x 6 = 44 for this map.
  ASSERT_EQ(block.size(), 20u + 4 * 6);
  ter::HeightMap back;
  ASSERT_TRUE(back.ReadCustomData(block.data(), block.size()));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.depth, 2);
  EXPECT_EQ(back.scaleY, 0.5f);
  EXPECT_EQ(back.heights, hm.heights);
  // A longer block is fine: the heights come from its start.
  block.push_back(0);
  EXPECT_TRUE(back.ReadCustomData(block.data(), block.size()));
}

TEST(TerrainVertexLayout, OffsetsAndWriter) {
  using platform::fvf::Tex;
  // Offsets count floats, not bytes; -1 marks an element the format lacks, and the last number is
  // the size of the whole vertex. In the first case the position fills 0 to 2, the diffuse colour
  // 3 and the texture pair 4 and 5, which makes 6.
  struct Case {
    uint32_t format;
    bool ok;
    ter::VertexElementOffsets want;
  } cases[] = {
      {0x002 | 0x040 | Tex(1), true, {0, -1, -1, -1, 3, -1, 4, 6}},
      {0x002 | 0x010 | Tex(1), true, {0, -1, 3, -1, -1, -1, 6, 8}},
      {0x004 | 0x040 | 0x080 | Tex(1), true, {0, 3, -1, -1, 4, 5, 6, 8}},
      {0x002 | 0x010 | 0x020 | 0x040 | 0x080, true, {0, -1, 3, 6, 7, 8, -1, 9}},
      {ter::kTerrainVertexFormat, false, {}},  // two texture sets: not a format of the routine
      {0x006, false, {}},                      // blend weights
  };
  for (const auto& c : cases) {
    ter::VertexElementOffsets got;
    ASSERT_EQ(ter::GetVertexElementOffsets(c.format, &got), c.ok) << std::hex << c.format;
    if (!c.ok) continue;
    // Comparing the whole struct also catches an offset reported for an element that is absent.
    EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0) << std::hex << c.format;
  }
  // Room for two vertices of 6 floats, filled with -1 so that a write into the wrong vertex can be
  // seen.
  std::vector<float> vertices(12, -1.0f);
  ter::VertexValues values;
  values.x = 1;
  values.y = 2;
  values.z = 3;
  values.diffuse = 0xFF102030u;
  values.u = 0.25f;
  values.v = 0.75f;
  // 0x142 is the first format of the table above. Vertex 1 starts at float 6: x, y and z in 6 to
  // 8, the colour in 9, u and v in 10 and 11.
  ASSERT_TRUE(ter::WriteVertexValues(0x142, vertices.data(), 1, values));
  EXPECT_EQ(vertices[5], -1.0f);  // vertex 0 untouched
  EXPECT_EQ(vertices[6], 1.0f);
  EXPECT_EQ(vertices[8], 3.0f);
  uint32_t colour = 0;
  // The colour is stored as raw bits in a float's place, so it is copied out bytewise; converting
  // the float would change the value.
  std::memcpy(&colour, &vertices[9], 4);
  EXPECT_EQ(colour, 0xFF102030u);
  EXPECT_EQ(vertices[11], 0.75f);
  // The writer refuses the same two-texture format that the offset routine refuses.
  EXPECT_FALSE(ter::WriteVertexValues(ter::kTerrainVertexFormat, vertices.data(), 0, values));
}

}  // namespace
