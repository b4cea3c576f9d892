// The ".cur" reader: directory, BMP images with their masks, the hotspot and
// the choice and scaling of an entry; malformed files fail cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/cursor.h"
#include "platform/image/image_file.h"
#include "platform/window.h"
#include "tests/support/test_helpers.h"

using namespace platform;

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// A BMP image as a cursor stores it: header with twice the height, palette,
// XOR rows and AND rows, both bottom-up with rows padded to 4 bytes.
std::vector<uint8_t> Bmp(int w, int h, int bits, const std::vector<uint32_t>& palette,
                         const std::vector<uint32_t>& pixels /* top row first: colour or index */,
                         const std::vector<bool>& transparent) {
  std::vector<uint8_t> b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h * 2));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  for (int i = 0; i < 6; ++i) Put32(b, 0);  // compression, size, resolution, colours used, important
  for (uint32_t c : palette) Put32(b, c);
  int xorStride = ((w * bits + 31) / 32) * 4, andStride = ((w + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(xorStride), 0);
    for (int x = 0; x < w; ++x) {
      uint32_t v = pixels[static_cast<size_t>(y * w + x)];
      if (bits == 32) for (int k = 0; k < 4; ++k) row[x * 4 + k] = static_cast<uint8_t>(v >> (8 * k));
      else if (bits == 1) row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(andStride), 0);
    for (int x = 0; x < w; ++x)
      if (transparent[static_cast<size_t>(y * w + x)]) row[x / 8] |= static_cast<uint8_t>(1 << (7 - x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

struct CurEntry {
  int w, h, hotX, hotY;
  std::vector<uint8_t> image;
};

std::vector<uint8_t> Cur(const std::vector<CurEntry>& entries) {
  std::vector<uint8_t> b;
  Put16(b, 0);  // reserved
  Put16(b, 2);  // type: cursor
  Put16(b, static_cast<uint32_t>(entries.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
  for (const auto& e : entries) {
    b.push_back(static_cast<uint8_t>(e.w));
    b.push_back(static_cast<uint8_t>(e.h));
    b.push_back(0);
    b.push_back(0);
    Put16(b, static_cast<uint32_t>(e.hotX));
    Put16(b, static_cast<uint32_t>(e.hotY));
    Put32(b, static_cast<uint32_t>(e.image.size()));
    Put32(b, offset);
    offset += static_cast<uint32_t>(e.image.size());
  }
  for (const auto& e : entries) b.insert(b.end(), e.image.begin(), e.image.end());
  return b;
}

// An 8 x 8 monochrome arrow: the left column white, the rest transparent but
// for one black pixel and one screen-inverting pixel.
std::vector<uint8_t> MonoCursor() {
  std::vector<uint32_t> px(64, 0);
  std::vector<bool> clear(64, true);
  for (int y = 0; y < 8; ++y) {
    px[y * 8] = 1;
    clear[y * 8] = false;
  }
  clear[1 * 8 + 3] = false;  // black: colour 0, opaque
  px[2 * 8 + 5] = 1;         // white where the mask is set: inverts the screen
  return Cur({{8, 8, 1, 2, Bmp(8, 8, 1, {0x000000, 0xFFFFFF}, px, clear)}});
}

TEST(CursorReader, MonochromeCursorWithMasksAndHotspot) {
  auto file = MonoCursor();
  CursorImage img;
  ASSERT_TRUE(DecodeCursor(file.data(), file.size(), 0, 0, img));
  EXPECT_EQ(img.width, 8);
  EXPECT_EQ(img.height, 8);
  EXPECT_EQ(img.hotX, 1);
  EXPECT_EQ(img.hotY, 2);
  EXPECT_EQ(img.argb[0], 0xFFFFFFFFu);          // (0, 0) white
  EXPECT_EQ(img.argb[7 * 8], 0xFFFFFFFFu);      // (0, 7): rows are stored bottom-up
  EXPECT_EQ(img.argb[1 * 8 + 3], 0xFF000000u);  // opaque black
  EXPECT_EQ(img.argb[1 * 8 + 4], 0x00000000u);  // transparent
  EXPECT_EQ(img.argb[2 * 8 + 5], 0xFF000000u);  // inverting pixels are shown black
}

TEST(CursorReader, ColourCursorKeepsItsAlpha) {
  std::vector<uint32_t> px = {0x80FF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF};
  auto file = Cur({{2, 2, 0, 1, Bmp(2, 2, 32, {}, px, std::vector<bool>(4, false))}});
  CursorImage img;
  ASSERT_TRUE(DecodeCursor(file.data(), file.size(), 0, 0, img));
  EXPECT_EQ(img.argb, px);
  EXPECT_EQ(img.hotY, 1);
}

TEST(CursorReader, PicksTheBestEntryAndScalesIt) {
  auto small = Bmp(16, 16, 32, {}, std::vector<uint32_t>(256, 0xFF111111), std::vector<bool>(256, false));
  auto large = Bmp(32, 32, 32, {}, std::vector<uint32_t>(1024, 0xFF222222), std::vector<bool>(1024, false));
  auto file = Cur({{16, 16, 2, 2, small}, {32, 32, 8, 4, large}});
  CursorImage img;
  ASSERT_TRUE(DecodeCursor(file.data(), file.size(), 16, 16, img));
  EXPECT_EQ(img.argb[0], 0xFF111111u);  // the exact size
  ASSERT_TRUE(DecodeCursor(file.data(), file.size(), 32, 32, img));
  EXPECT_EQ(img.argb[0], 0xFF222222u);
  ASSERT_TRUE(DecodeCursor(file.data(), file.size(), 64, 48, img));
  EXPECT_EQ(img.argb[0], 0xFF222222u);  // the largest, scaled
  EXPECT_EQ(img.width, 64);
  EXPECT_EQ(img.height, 48);
  EXPECT_EQ(img.argb.size(), 64u * 48u);
  EXPECT_EQ(img.hotX, 16);
  EXPECT_EQ(img.hotY, 6);
}

TEST(CursorReader, MalformedFilesFail) {
  auto good = MonoCursor();
  struct Case { const char* what; std::vector<uint8_t> bytes; } cases[] = {
      {"empty", {}},
      {"short header", {0, 0, 2}},
      {"no entries", {0, 0, 2, 0, 0, 0}},
      {"wrong type", [&] { auto b = good; b[2] = 7; return b; }()},
      {"directory beyond the end", [&] { auto b = good; b[4] = 200; return b; }()},
      {"image beyond the end", [&] { auto b = good; b[18] = 0xff; b[19] = 0xff; return b; }()},
      {"image truncated", std::vector<uint8_t>(good.begin(), good.end() - 40)},
      {"unsupported bits", [&] { auto b = good; b[22 + 14] = 16; return b; }()},
      {"compressed", [&] { auto b = good; b[22 + 16] = 1; return b; }()},
      {"huge width", [&] { auto b = good; b[22 + 7] = 0x10; return b; }()},
      {"negative height", [&] { auto b = good; b[22 + 11] = 0x80; return b; }()},
      {"palette too long", [&] { auto b = good; b[22 + 33] = 1; return b; }()},
  };
  for (const auto& c : cases) {
    CursorImage img;
    EXPECT_FALSE(DecodeCursor(c.bytes.data(), c.bytes.size(), 32, 32, img)) << c.what;
    EXPECT_TRUE(img.argb.empty()) << c.what;
  }
}

// A PNG of w x h pixels, each (x + y * w) in the low byte with alpha 0x80.
std::vector<uint8_t> Png(uint32_t w, uint32_t h) {
  image::Picture p;
  p.width = w;
  p.height = h;
  for (uint32_t i = 0; i < w * h; ++i) p.pixels.push_back(0x80000000u | (i & 255) << 8 | 0x30);
  return image::Encode(image::SaveFormat::Png, p);
}

TEST(CursorReader, PngEntriesGoThroughThePictureReader) {
  // The directory says 0 x 0 (256) for a PNG image as Windows writes it; the
  // PNG's own size counts.
  auto file = Cur({{0, 0, 3, 1, Png(4, 2)}});
  CursorImage img;
  ASSERT_TRUE(DecodeCursor(file.data(), file.size(), 0, 0, img));
  ASSERT_EQ(img.width, 4);
  ASSERT_EQ(img.height, 2);
  EXPECT_EQ(img.hotX, 3);
  EXPECT_EQ(img.hotY, 1);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(img.argb[i], 0x80000000u | i << 8 | 0x30) << i;

  // Beside a BMP entry: the exact size is taken, whichever form it has.
  auto bmp = Bmp(2, 2, 32, {}, std::vector<uint32_t>(4, 0xFF0000FFu), std::vector<bool>(4, false));
  auto mixed = Cur({{2, 2, 0, 0, bmp}, {4, 4, 0, 0, Png(4, 4)}});
  ASSERT_TRUE(DecodeCursor(mixed.data(), mixed.size(), 4, 4, img));
  EXPECT_EQ(img.argb[5], 0x80000530u);
  ASSERT_TRUE(DecodeCursor(mixed.data(), mixed.size(), 2, 2, img));
  EXPECT_EQ(img.argb[0], 0xFF0000FFu);

  struct Case { const char* what; std::vector<uint8_t> bytes; } bad[] = {
      {"PNG wider than a cursor may be", Cur({{0, 0, 0, 0, Png(257, 1)}})},
      {"PNG cut short", [] { auto png = Png(4, 4); png.resize(png.size() - 20); return Cur({{4, 4, 0, 0, png}}); }()},
      {"PNG with a broken header chunk", [] { auto png = Png(4, 4); png[16] = 0x7F; return Cur({{4, 4, 0, 0, png}}); }()},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(DecodeCursor(c.bytes.data(), c.bytes.size(), 0, 0, img)) << c.what;
    EXPECT_TRUE(img.argb.empty()) << c.what;
  }
}

TEST(CursorReader, MalformedSamplesFailCleanly) {
  std::filesystem::path dir = testsupport::SourceFolder() + "/tests/malformed/cur";
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CursorImage img;
    EXPECT_FALSE(DecodeCursor(bytes.data(), bytes.size(), 32, 32, img)) << entry.path();
    ++count;
  }
  EXPECT_GT(count, 0);
}

TEST(CursorFiles, LoadAtTheRequestedSize) {
  SetBackend(Backend::Real);
  std::string path = testsupport::TempFolder() + "/arrow.cur";
  auto bytes = MonoCursor();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto cursor = LoadCursorFile(path, 32, 32);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->Width(), 32);
  EXPECT_EQ(cursor->Height(), 32);
  EXPECT_EQ(LoadCursorFile(testsupport::TempFolder() + "/missing.cur", 32, 32), nullptr);
  // A window takes it (or the system arrow for null).
  WindowDesc desc;
  auto window = CreateWindow(desc);
  ASSERT_NE(window, nullptr);
  window->SetCursor(cursor.get());
  window->SetCursor(nullptr);
}

}  // namespace
