// Pictures loaded again: the decoded picture and its mip chain are kept, and
// an image loaded from the kept ones must be the image a first load makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/commands/image.h"
#include "engine/image/image.h"
#include "engine/image/picture_cache.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/dds.h"
#include "platform/image/image_file.h"
#include "platform/image/pixels.h"
#include "tests/engine/image/image_fixture.h"
#include "tests/engine/image/jpeg_writer.h"

namespace {

namespace pimg = platform::image;
using engine::image::PictureCache;

// A picture whose every pixel differs from its neighbours, so that a level
// sampled or halved the wrong way shows; `seed` makes pictures apart.
pimg::Picture Pattern(uint32_t w, uint32_t h, uint32_t seed) {
  pimg::Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t v = (x * 37 + y * 101 + seed * 59) & 0xFF;
      // Every seventh pixel black: the colour key turns it transparent.
      p.pixels[static_cast<size_t>(y) * w + x] = (x + y * 3) % 7 == 0 ? 0xFF000000u : 0xFF000000u | v << 16 | (255 - v) << 8 | (v ^ seed);
    }
  return p;
}

// What a loaded image is: its record's numbers and every level of its texture.
struct Snapshot {
  int32_t width = 0, height = 0, bits = 0;
  float u = 0, v = 0;
  platform::Format format = platform::Format::Unknown;
  std::vector<std::vector<uint32_t>> levels;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(int32_t image) {
  Snapshot s;
  s.width = engine::image::GetImageWidth(image);
  s.height = engine::image::GetImageHeight(image);
  s.bits = engine::image::ImageBitsPerPixel(image);
  s.u = engine::image::GetImageUScale(image);
  s.v = engine::image::GetImageVScale(image);
  platform::Texture* t = engine::image::GetImageTexture(image);
  if (!t) return s;
  s.format = t->LevelDesc(0).format;
  for (uint32_t l = 0; l < t->LevelCount(); ++l) {
    platform::SurfaceDesc d = t->LevelDesc(l);
    platform::LockedRect locked;
    std::vector<uint32_t> argb;
    if (t->LockRect(l, locked, nullptr, platform::lock::kReadOnly) == platform::Result::Ok) {
      pimg::ToArgb(d.format, d.width, d.height, static_cast<const uint8_t*>(locked.bits),
                   static_cast<size_t>(d.height) * locked.pitch, locked.pitch, argb);
      t->UnlockRect(l);
    }
    s.levels.push_back(std::move(argb));
  }
  return s;
}

class PictureCacheTest : public image_fixture::ImageTest {
 protected:
  void TearDown() override {
    engine::image::SetPictureCacheLimit(engine::image::kPictureCacheLimit);
    ImageTest::TearDown();
  }
  static int64_t Decodes() { return PictureCache().decodes; }
  // Rewrites the file where it is (same inode) and sets its time back to
  // what it was: only the bytes tell the two apart.
  static void RewriteInPlace(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::optional<std::string> host = platform::fs::ResolveForRead(name);
    ASSERT_TRUE(host);
    const auto time = std::filesystem::last_write_time(*host);
    {
      std::ofstream out(*host, std::ios::binary | std::ios::in | std::ios::out);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::last_write_time(*host, time);
    ASSERT_EQ(std::filesystem::file_size(*host), bytes.size());
  }
};

// Each way of loading, twice from the same file: the second image equals the
// first in every number and every level, and the file was decoded once.
TEST_F(PictureCacheTest, TheSameFileLoadedAgainGivesTheSameImageWithOneDecode) {
  struct Case {
    const char* file;
    int32_t mode, divisor;
    platform::Caps caps;
  };
  platform::Caps powerOfTwo;
  powerOfTwo.powerOfTwoTextures = true;
  const Case cases[] = {
      {"keyed.bmp", 0, 0, {}},     {"keyed.bmp", 1, 0, {}},     {"own.png", 0, 0, {}},       {"own.png", 1, 0, {}},
      {"flat.tga", 2, 0, {}},      {"keyed.bmp", 0, 2, {}},     {"keyed.bmp", 0, 0, powerOfTwo}, {"keyed.bmp", 1, 0, powerOfTwo},
      {"own.dds", 0, 0, {}},       {"own.dds", 1, 0, {}},       {"own.dds", 2, 0, {}},
      {"photo.jpg", 0, 0, {}},     {"photo.jpg", 1, 0, {}},     {"photo.jpg", 1, 0, powerOfTwo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode) + " divisor " + std::to_string(c.divisor));
    TearDown();
    Start(c.caps);
    WriteFile(c.file, Pattern(21, 13, 1));
    const int64_t before = Decodes();
    ASSERT_TRUE(engine::image::LoadImageEntry(c.file, 1, c.mode, c.divisor));
    ASSERT_TRUE(engine::image::LoadImageEntry(c.file, 2, c.mode, c.divisor));
    EXPECT_EQ(Decodes() - before, 1);
    Snapshot first = Take(1), second = Take(2);
    EXPECT_FALSE(first.levels.empty());
    EXPECT_EQ(first, second);
    if (c.mode == 1) {  // a single level: the texture beside the picture stays clear
      const size_t side = engine::image::GetImageTexture(1)->LevelDesc(0).width;
      for (size_t i = 0; i < first.levels[0].size(); ++i)
        if (i % side >= static_cast<size_t>(first.width) || i / side >= static_cast<size_t>(first.height))
          ASSERT_EQ(first.levels[0][i], 0u) << i;
    }
    // The same number loaded over itself, as the game's boxes do.
    ASSERT_TRUE(engine::image::LoadImageEntry(c.file, 1, c.mode, c.divisor));
    EXPECT_EQ(Take(1), second);
    EXPECT_EQ(Decodes() - before, 1);
  }
}

// The kept chain is the one a fresh load builds: level 0 sampled from the
// picture, each smaller level halved from the one above; and a change of
// colour key, divisor or texture size builds the chain anew.
TEST_F(PictureCacheTest, MipLevelsOfAKeptPictureEqualTheOnesBuiltFromTheFile) {
  WriteFile("p.bmp", Pattern(40, 24, 3));
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 1, 0, 0));
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 2, 0, 0));
  const Snapshot kept = Take(2);

  // The chain worked out here from the picture as decoded.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::fs::ReadWholeFile("p.bmp", bytes));
  std::optional<pimg::Picture> picture = pimg::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(picture);
  std::vector<uint32_t> level = picture->pixels;
  for (uint32_t& p : level)
    if (p == 0xFF000000u) p = 0;
  uint32_t w = 40, h = 24;
  ASSERT_EQ(kept.levels.size(), 6u);
  for (size_t l = 0; l < kept.levels.size(); ++l) {
    EXPECT_EQ(kept.levels[l], level) << "level " << l;
    level = pimg::HalveArgb(level, w, h);
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  EXPECT_EQ(Take(1), kept);

  // Another colour key: white pixels go instead of black ones.
  engine::image::SetImageColorKey(255, 255, 255);
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 3, 0, 0));
  EXPECT_NE(Take(3).levels[0], kept.levels[0]);
  engine::image::SetImageColorKey(0, 0, 0);
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 4, 0, 0));
  EXPECT_EQ(Take(4), kept);
  // Half the size: a chain of its own.
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 5, 0, 2));
  Snapshot half = Take(5);
  EXPECT_EQ(half.width, 20);
  ASSERT_EQ(half.levels.size(), 5u);
  EXPECT_EQ(half.levels[0].size(), 20u * 12u);
  // The same picture under a name that keeps its own alpha: no colour key.
  WriteFile("p.png", Pattern(40, 24, 3));
  ASSERT_TRUE(engine::image::LoadImageEntry("p.png", 6, 0, 0));
  EXPECT_EQ(Take(6).levels[0], picture->pixels);
}

// Changing a loaded image's pixels changes neither the kept picture nor the
// next image loaded from the file.
TEST_F(PictureCacheTest, PixelsChangedInOneImageStayOutOfTheNextLoad) {
  WriteFile("p.bmp", Pattern(8, 8, 5));
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 1, 0, 0));
  const Snapshot loaded = Take(1);
  engine::image::LockImage(1);
  for (int32_t row = 0; row < 8; ++row)
    for (int32_t column = 0; column < 8; ++column) engine::image::SetImagePixel(1, row, column, 255, 1, 2, 3);
  engine::image::UnlockImage(1);
  engine::image::SetImageTranslucency(1, 9);
  ASSERT_NE(Take(1), loaded);
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 2, 0, 0));
  EXPECT_EQ(Take(2), loaded);
}

// A file changed on disk is read anew, however little tells it apart: the
// same size and the same modification time, written in place or replaced.
TEST_F(PictureCacheTest, AFileRewrittenBetweenLoadsIsReadAnew) {
  const pimg::Picture a = Pattern(16, 16, 1), b = Pattern(16, 16, 2);
  WriteFile("p.bmp", a);
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 1, 0, 0));
  const Snapshot first = Take(1);
  const int64_t before = Decodes();

  RewriteInPlace("p.bmp", pimg::Encode(pimg::SaveFormat::Bmp, b));
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 2, 0, 0));
  EXPECT_EQ(Decodes() - before, 1);
  Snapshot second = Take(2);
  EXPECT_NE(second.levels[0], first.levels[0]);
  // As a load in a fresh library makes it.
  engine::image::ClearPictures();
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 3, 0, 0));
  EXPECT_EQ(Take(3), second);

  // Back to the first picture through a replacing write: the first image again.
  WriteFile("p.bmp", a);
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 4, 0, 0));
  EXPECT_EQ(Take(4), first);
  // A JPEG of another writer, rewritten in place with one quantiser of its
  // first table changed: the same size, other pixels.
  std::vector<uint8_t> rows(12 * 12 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> jpeg = WriteJpeg(12, 12, rows, JCS_RGB);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("p.jpg", jpeg));
  ASSERT_TRUE(engine::image::LoadImageEntry("p.jpg", 5, 1, 0));
  const Snapshot jpegFirst = Take(5);
  size_t table = 0;
  while (table + 5 < jpeg.size() && !(jpeg[table] == 0xFF && jpeg[table + 1] == 0xDB)) ++table;
  ASSERT_LT(table + 5, jpeg.size());
  jpeg[table + 5] = static_cast<uint8_t>(jpeg[table + 5] + 3);  // the DC quantiser
  RewriteInPlace("p.jpg", jpeg);
  ASSERT_TRUE(engine::image::LoadImageEntry("p.jpg", 6, 1, 0));
  EXPECT_NE(Take(6).levels[0], jpegFirst.levels[0]);
}

// The kept pictures stay within the limit, the least recently used going
// first; a picture larger than the whole limit is loaded but not kept.
TEST_F(PictureCacheTest, KeptPicturesStayWithinTheLimitLeastRecentlyUsedFirst) {
  for (uint32_t i = 0; i < 4; ++i) WriteFile("p" + std::to_string(i) + ".bmp", Pattern(16, 16, i));
  ASSERT_TRUE(engine::image::LoadImageEntry("p0.bmp", 1, 0, 0));
  const size_t one = PictureCache().bytes;
  ASSERT_GT(one, 16u * 16u * 4u);
  engine::image::ClearPictures();
  engine::image::SetPictureCacheLimit(2 * one + one / 2);  // room for two

  auto load = [](uint32_t i) {
    const int64_t before = PictureCache().decodes;
    EXPECT_TRUE(engine::image::LoadImageEntry(("p" + std::to_string(i) + ".bmp").c_str(), 10 + i, 0, 0));
    EXPECT_LE(PictureCache().bytes, PictureCache().limit);
    return PictureCache().decodes - before;
  };
  EXPECT_EQ(load(0), 1);
  EXPECT_EQ(load(1), 1);
  EXPECT_EQ(load(0), 0);  // 0 is now the most recent
  EXPECT_EQ(load(2), 1);  // 1 goes
  EXPECT_EQ(PictureCache().pictures, 2u);
  EXPECT_EQ(load(0), 0);
  EXPECT_EQ(load(1), 1);  // 2 goes
  EXPECT_EQ(load(0), 0);
  EXPECT_EQ(load(2), 1);

  // Too large for the limit: decoded each time, kept never, the rest untouched.
  WriteFile("big.bmp", Pattern(64, 64, 9));
  const size_t keptBefore = PictureCache().bytes;
  for (int round = 0; round < 2; ++round) {
    const int64_t before = Decodes();
    ASSERT_TRUE(engine::image::LoadImageEntry("big.bmp", 20, 0, 0));
    EXPECT_EQ(Decodes() - before, 1);
    EXPECT_EQ(PictureCache().bytes, keptBefore);
    EXPECT_EQ(Take(20).width, 64);
  }
  // A limit of 0 keeps nothing.
  engine::image::SetPictureCacheLimit(0);
  EXPECT_EQ(PictureCache().pictures, 0u);
  EXPECT_EQ(PictureCache().bytes, 0u);
  EXPECT_EQ(load(0), 1);
  EXPECT_EQ(load(0), 1);
}

// An entry that outgrows the limit once its levels are made leaves: the
// next load decodes again and makes the same image.
TEST_F(PictureCacheTest, AnEntryLargerThanTheLimitWithItsLevelsLeaves) {
  WriteFile("p.bmp", Pattern(32, 32, 4));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::fs::ReadWholeFile("p.bmp", bytes));
  // Room for the file and its pixels, not for the levels.
  engine::image::SetPictureCacheLimit(bytes.size() + 32 * 32 * 4 + 100);
  const int64_t before = Decodes();
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 1, 0, 0));
  EXPECT_EQ(PictureCache().pictures, 0u);
  EXPECT_EQ(PictureCache().bytes, 0u);
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 2, 0, 0));
  EXPECT_EQ(Decodes() - before, 2);
  EXPECT_EQ(Take(2), Take(1));
}

// Levels of another kind from kept bytes whose pixels were given up: the
// bytes are decoded again, and each way gives what a fresh load gives.
TEST_F(PictureCacheTest, OtherLevelsFromAKeptFileDecodeItsBytesAgain) {
  WriteFile("p.bmp", Pattern(24, 20, 6));
  std::vector<Snapshot> fresh;
  for (int32_t mode : {0, 1, 2}) {
    engine::image::ClearPictures();
    ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 1, mode, 0));
    fresh.push_back(Take(1));
  }
  engine::image::ClearPictures();
  const int64_t before = Decodes();
  for (int round = 0; round < 2; ++round)
    for (int32_t mode : {0, 1, 2}) {
      ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 2, mode, 0));
      EXPECT_EQ(Take(2), fresh[static_cast<size_t>(mode)]) << "mode " << mode << " round " << round;
      EXPECT_EQ(PictureCache().pictures, 1u);
    }
  // One chain is kept at a time: each change of kind decodes once.
  EXPECT_EQ(Decodes() - before, 6);
  ASSERT_TRUE(engine::image::LoadImageEntry("p.bmp", 3, 2, 0));
  EXPECT_EQ(Decodes() - before, 6);
}

// Bytes that hold no picture are decoded each time and never kept.
TEST_F(PictureCacheTest, BytesWithoutAPictureAreNotKept) {
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("broken.bmp", std::vector<uint8_t>{'B', 'M', 1, 2, 3}));
  for (int round = 0; round < 2; ++round) {
    ClearCode();
    engine::image::LoadImageEx("broken.bmp", 1, 0);
    EXPECT_EQ(Code(), 506);
    EXPECT_FALSE(engine::image::ImageLoaded(1));
  }
  EXPECT_EQ(PictureCache().pictures, 0u);
}

}  // namespace
