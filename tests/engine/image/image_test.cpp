/*
 * Drives the image module through its command functions, its engine::image functions and its link
 * table entries, then checks error codes, texels and recorded calls. Pictures are mostly made in
 * memory, written through platform::fs, loaded by number and read back with Level0, so encoder,
 * loader and texture are tested together. Error codes stay set until they are cleared or replaced,
 * which is why many cases call ClearCode before the step they judge. The second half covers DDS
 * kinds, the texture reference hook, icons and the packed store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/commands/image.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/image/image_store.h"
#include "engine/memblock/memblock.h"
#include "platform/data_error.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/dds.h"
#include "platform/image/image_file.h"
#include "tests/engine/image/image_fixture.h"

namespace {

namespace pimg = platform::image;

using image_fixture::g_imagesChanged;
using image_fixture::g_pastes;
using image_fixture::ImageTest;

// ImageExists raises 501 for zero, negatives and 22000001, and still answers 0. The size queries
// are quieter: an empty or out-of-range number gives -1 and no code. Deleting an empty number
// raises 502, and the 116 from RotateImage then replaces it without a clear between them.
TEST_F(ImageTest, NumbersOutsideTheRangeRaise501) {
  for (int32_t image : {0, -1, 22000001}) {
    ClearCode();
    EXPECT_EQ(ImageExists(image), 0) << image;
    EXPECT_EQ(Code(), 501) << image;
  }
  ClearCode();
  EXPECT_EQ(ImageWidth(5), -1);
  EXPECT_EQ(ImageHeight(22000001), -1);
  EXPECT_EQ(Code(), 0);
  DeleteImage(5);
  EXPECT_EQ(Code(), 502);
  RotateImage(1, 90);
  EXPECT_EQ(Code(), 116);
}

TEST_F(ImageTest, LoadOrFindHandsOutNegativeNumbersAndFindsNamesWithoutCase) {
  WriteFile("a.png", Filled(4, 4, 0xFF112233u));
  WriteFile("b.png", Filled(4, 4, 0xFF445566u));
  EXPECT_EQ(engine::image::LoadOrFindImage("a.png"), -1);
  EXPECT_EQ(engine::image::LoadOrFindImage("b.png"), -2);
  // The same name in another case gets the number already handed out, not -3.
  EXPECT_EQ(engine::image::LoadOrFindImage("A.PNG"), -1);
  EXPECT_NE(engine::image::GetImageTexture(-2), nullptr);
  EXPECT_EQ(g_imagesChanged, 0);  // loader textures do not touch sprites
  // The entries are emptied first, so the DeleteImage called below is the one FillEntries put
  // there.
  links_.image = {};
  engine::image::FillEntries(links_);
  links_.image.DeleteImage(-1);
  EXPECT_EQ(engine::image::GetImageTexture(-1), nullptr);
  WriteFile("c.png", Filled(4, 4, 0xFF778899u));
  // Deleting -1 freed that number, and the next new name takes it again although -2 is in use. A
  // file that cannot be loaded gives 0, which is no image number.
  EXPECT_EQ(engine::image::LoadOrFindImage("c.png"), -1);
  EXPECT_EQ(engine::image::LoadOrFindImage("missing.png"), 0);
}

TEST_F(ImageTest, FailedLoadLeavesTheNumberEmptyWith506) {
  WriteFile("good.png", Filled(8, 8, 0xFFFF0000u));
  LoadImage("good.png", 3);
  ASSERT_EQ(ImageExists(3), 1);
  std::vector<uint8_t> bytes = pimg::Encode(pimg::SaveFormat::Bmp, Filled(8, 8, 0xFF00FF00u));
  // The file still starts as a BMP but ends 20 bytes early, so the failure comes from decoding,
  // while the other name fails because there is no file.
  bytes.resize(bytes.size() - 20);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("cut.bmp", bytes));
  for (const char* name : {"cut.bmp", "nothing-here.png"}) {
    // Number 3 is filled again for both names; otherwise the second pass would find it empty from
    // the first and prove nothing.
    LoadImage("good.png", 3);
    ClearCode();
    LoadImage(name, 3);
    EXPECT_EQ(Code(), 506) << name;
    EXPECT_EQ(ImageExists(3), 0) << name;
  }
  ClearCode();
  LoadImage("good.png", 0);
  EXPECT_EQ(Code(), 506);  // 501 first, then 506 stays
}

TEST_F(ImageTest, ColourKeyMakesBmpTransparentButPngKeepsItsAlpha) {
  pimg::Picture picture = Filled(4, 2, 0xFFFF00FFu);
  picture.pixels[1] = 0xFF102030u;
  WriteFile("keyed.bmp", picture);
  // Changed after the BMP was written, so this pixel, the key colour at alpha 0x40, is in the PNG
  // alone.
  picture.pixels[2] = 0x40FF00FFu;
  WriteFile("keyed.png", picture);
  SetImageColorKey(255, 0, 255);
  LoadImageEx("keyed.bmp", 1, 1);
  LoadImageEx("keyed.png", 2, 1);
  ASSERT_EQ(Code(), 0);
  std::vector<uint32_t> bmp = Level0(1), png = Level0(2);
  ASSERT_FALSE(bmp.empty());
  ASSERT_FALSE(png.empty());
  // A keyed BMP pixel becomes 0 in all four bytes, not just in alpha. The PNG's pixel of the same
  // colour stays opaque magenta.
  EXPECT_EQ(bmp[0], 0u);
  EXPECT_EQ(bmp[1], 0xFF102030u);
  EXPECT_EQ(png[0], 0xFFFF00FFu);
  EXPECT_EQ(png[2], 0x40FF00FFu);
  EXPECT_EQ(engine::image::ImageBitsPerPixel(1), 32);
  // One notice to the sprites per numbered load, unlike LoadOrFindImage, which sends none.
  EXPECT_EQ(g_imagesChanged, 2);
}

// The key colour is found at every place of a picture whose pixel count is
// no multiple of eight; a colour that differs from the key in one byte stays.
TEST_F(ImageTest, ColourKeyReachesEveryPixel) {
  pimg::Picture picture = Filled(7, 3, 0xFF102030u);
  // The picture has 21 pixels, two groups of eight and five left over. Indexes 16, 19 and 20 lie
  // among those five; the others fall at the start, middle and end of the groups.
  const std::vector<uint32_t> keyed = {0, 3, 4, 7, 11, 16, 19, 20};
  for (uint32_t i : keyed) picture.pixels[i] = 0xFFFF00FFu;
  // One step away from the key in green here, and one step away in red at index 18; both must keep
  // their colour.
  picture.pixels[5] = 0xFFFF01FFu;
  picture.pixels[18] = 0xFFFE00FFu;
  WriteFile("scattered.bmp", picture);
  SetImageColorKey(255, 0, 255);
  LoadImageEx("scattered.bmp", 1, 1);
  ASSERT_EQ(Code(), 0);
  std::vector<uint32_t> got = Level0(1);
  ASSERT_GE(got.size(), picture.pixels.size());
  const uint32_t stride = engine::image::GetImageTexture(1)->LevelDesc(0).width;
  for (uint32_t i = 0; i < picture.pixels.size(); ++i) {
    bool isKey = std::find(keyed.begin(), keyed.end(), i) != keyed.end();
    // The index counts picture pixels, 7 to a row, while the texture may have wider rows. Pixel 16
    // is row 2, column 2, found at 2 * stride + 2.
    EXPECT_EQ(got[(i / 7) * stride + i % 7], isKey ? 0u : picture.pixels[i]) << "pixel " << i;
  }
}

// Every pixel of a loaded picture reaches its own texel, row by row, at
// widths that are and are not a power of two.
TEST_F(ImageTest, LoadedPixelsReachTheirTexels) {
  struct Case {
    uint32_t w, h;
  } cases[] = {{5, 3}, {8, 8}, {1, 7}, {13, 1}};
  int32_t image = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    pimg::Picture picture = Filled(c.w, c.h, 0);
    // The step changes all three colour bytes from one pixel to the next, so a shifted or swapped
    // texel shows. The sum stays below the alpha byte: the largest index, 63 in the 8 x 8 case,
    // gives 0x804FDE6B.
    for (uint32_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = 0x80000000u | (i * 0x010305u + 0x102030u);
    WriteFile("rows.png", picture);
    LoadImageEx("rows.png", image, 1);
    ASSERT_EQ(Code(), 0);
    platform::Texture* t = engine::image::GetImageTexture(image);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->LevelDesc(0).format, platform::Format::A8R8G8B8);
    ASSERT_EQ(t->LevelDesc(0).width, c.w);
    std::vector<uint32_t> texels = Level0(image);
    ASSERT_EQ(texels.size(), picture.pixels.size());
    for (size_t i = 0; i < texels.size(); ++i) EXPECT_EQ(texels[i], picture.pixels[i]) << "pixel " << i;
    ++image;
  }
}

TEST_F(ImageTest, PowerOfTwoDeviceGivesPartialScales) {
  platform::Caps caps;
  caps.powerOfTwoTextures = true;
  // SetUp has already started the modules on a device with default caps, so that start is undone
  // before a new device is made. The framework's own TearDown later ends the second start.
  TearDown();
  Start(caps);
  WriteFile("wide.bmp", Filled(100, 50, 0xFF808080u));
  LoadImageEx("wide.bmp", 7, 1);
  ASSERT_EQ(ImageExists(7), 1);
  EXPECT_EQ(ImageWidth(7), 100);
  EXPECT_EQ(ImageHeight(7), 50);
  // Mode 1 keeps the picture at its own size in a 128 x 64 texture. Width and height report the
  // picture, and the scales tell how much of the texture it covers, here 0.78125 both ways.
  EXPECT_FLOAT_EQ(engine::image::GetImageUScale(7), 100.0f / 128.0f);
  EXPECT_FLOAT_EQ(engine::image::GetImageVScale(7), 50.0f / 64.0f);
  // Mode 0 stretches the picture over the whole texture.
  LoadImageEx("wide.bmp", 8, 0);
  EXPECT_EQ(ImageWidth(8), 100);
  EXPECT_FLOAT_EQ(engine::image::GetImageUScale(8), 1.0f);
  // Mode 0 also builds smaller mip levels.
  EXPECT_GT(engine::image::GetImageTexture(8)->LevelCount(), 1u);
}

TEST_F(ImageTest, SaveWritesByExtensionAndReadsBack) {
  pimg::Picture picture = Filled(5, 3, 0xFF204060u);
  picture.pixels[4] = 0xFFFFFFFFu;
  WriteFile("source.png", picture);
  LoadImageEx("source.png", 1, 1);
  struct Case {
    const char* name;
    uint8_t first, second;
  };
  // The first two bytes tell which encoder ran. The extension is matched without case, and one
  // with no encoder of its own, such as gif, yields a BMP.
  for (const Case& c : {Case{"out.JPG", 0xFF, 0xD8}, Case{"out.gif", 'B', 'M'}, Case{"out.png", 0x89, 'P'}}) {
    ClearCode();
    SaveImage(c.name, 1);
    ASSERT_EQ(Code(), 0) << c.name;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::fs::ReadWholeFile(c.name, bytes)) << c.name;
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], c.first) << c.name;
    EXPECT_EQ(bytes[1], c.second) << c.name;
  }
  LoadImageEx("out.png", 2, 1);
  // PNG loses nothing, so the texels must match exactly; the JPEG is judged by its signature
  // alone.
  EXPECT_EQ(Level0(2), Level0(1));
  // Number 9 was never filled, so there is nothing to save and 502 is raised.
  SaveImage("x.png", 9);
  EXPECT_EQ(Code(), 502);
}

TEST_F(ImageTest, PixelAccessOutsideTheImageDoesNothing) {
  ASSERT_NE(engine::image::MakeImageEntry(4, 2, 2), nullptr);
  int32_t r = -1, g = -1, b = -1;
  engine::image::SetImagePixel(4, 0, 0, 255, 1, 2, 3);  // not locked: nothing
  engine::image::LockImage(4);
  engine::image::SetImagePixel(4, 1, 1, 255, 10, 20, 30);
  // Row comes before column. The pairs step just below zero, just past the last index of a 2 x 2
  // image, and far outside it.
  for (auto [row, column] : std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {1000000, 1000000}}) {
    engine::image::SetImagePixel(4, row, column, 255, 99, 99, 99);
    engine::image::GetImagePixel(4, row, column, &r, &g, &b);
    // A read outside the image leaves the output variables as they were, so r keeps its starting
    // -1.
    EXPECT_EQ(r, -1);
  }
  engine::image::GetImagePixel(4, 1, 1, &r, &g, &b);
  engine::image::UnlockImage(4);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(g, 20);
  EXPECT_EQ(b, 30);
  std::vector<uint32_t> level = Level0(4);
  // The pixel at row 1, column 1 is index 3, and 10, 20, 30 at alpha 255 is 0xFF0A141E. The zero
  // at index 0 shows that the write before the lock had no effect.
  EXPECT_EQ(level, (std::vector<uint32_t>{0, 0, 0, 0xFF0A141Eu}));
  engine::image::SetImageTranslucency(4, 0x80);
  // Translucency takes the opaque pixel's alpha to 0x80 but leaves fully transparent texels at 0,
  // so it does not simply overwrite alpha across the image.
  EXPECT_EQ(Level0(4), (std::vector<uint32_t>{0, 0, 0, 0x800A141Eu}));
}

TEST_F(ImageTest, GrabCopiesTheSurfaceAndChecksTheRectangle) {
  platform::Rect left{0, 0, 32, 48};
  device_->Clear(1, &left, platform::clear::kTarget, 0xFF00FF00u, 1.0f, 0);
  // Right and bottom are exclusive: x runs from 28 to 33 and y from 10 to 12, giving 6 x 3. The
  // first four columns lie in the green area that ends at x = 32, the last two outside it.
  GetImage(6, 28, 10, 34, 13, 1);
  ASSERT_EQ(Code(), 0);
  EXPECT_EQ(ImageWidth(6), 6);
  EXPECT_EQ(ImageHeight(6), 3);
  std::vector<uint32_t> level = Level0(6);
  ASSERT_EQ(level.size(), 18u);
  EXPECT_EQ(level[0], 0xFF00FF00u);
  EXPECT_EQ(level[5], 0u);  // black is the colour key
  // In order: no width, one past the 64-pixel right edge, one past the 48-pixel bottom edge, and a
  // negative left.
  for (auto rect : std::vector<std::array<int32_t, 4>>{{5, 5, 5, 9}, {0, 0, 65, 10}, {0, 0, 10, 49}, {-1, 0, 4, 4}}) {
    ClearCode();
    GetImage(6, rect[0], rect[1], rect[2], rect[3], 1);
    EXPECT_EQ(Code(), 504);
    // The rectangle is checked before the image is touched, so the refused grab leaves the earlier
    // 6 x 3 picture in place.
    EXPECT_EQ(ImageWidth(6), 6);
  }
  // Mode 0 resizes to powers of two; scales return to 1.0 and the size stays the picture's.
  ClearCode();
  GetImage(9, 0, 0, 6, 3, 0);
  EXPECT_EQ(ImageWidth(9), 6);
  EXPECT_EQ(engine::image::GetImageTexture(9)->LevelDesc(0).width, 8u);
  EXPECT_FLOAT_EQ(engine::image::GetImageUScale(9), 1.0f);
  // Without a current surface there is nothing to copy from, which has its own code, 500.
  core_->CurrentSurface = nullptr;
  GetImage(6, 0, 0, 4, 4, 1);
  EXPECT_EQ(Code(), 500);
}

// A grab made again into the image it made (the same size; 8 x 4, which this
// device, wanting powers of two, takes as it is) writes into the texture
// that is there: the new picture, keyed as a first grab keys it
// (black becomes 0 in mode 1; modes 2 and 3 keep it); a grab of another size
// gives the image that size.
TEST_F(ImageTest, AGrabMadeAgainIntoItsImageWritesTheTextureThatIsThere) {
  struct Case {
    int32_t mode;
    uint32_t black;  // what a black pixel of the surface becomes
  };
  for (const Case c : {Case{1, 0u}, Case{2, 0xFF000000u}, Case{3, 0xFF000000u}}) {
    SCOPED_TRACE(c.mode);
    ClearCode();
    platform::Rect left{0, 0, 32, 48};
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
    device_->Clear(1, &left, platform::clear::kTarget, 0xFF00FF00u, 1.0f, 0);
    // Columns 28 to 35 take four pixels of the painted left half and four of the black right half,
    // so both outcomes appear in each row.
    GetImage(7, 28, 10, 36, 14, c.mode);
    platform::Texture* first = engine::image::GetImageTexture(7);
    ASSERT_NE(first, nullptr);
    // The left half gets a new colour between the grabs, so matching texels below prove that the
    // second grab really wrote them.
    device_->Clear(1, &left, platform::clear::kTarget, 0xFF3366CCu, 1.0f, 0);
    GetImage(7, 28, 10, 36, 14, c.mode);
    EXPECT_EQ(Code(), 0);
    EXPECT_EQ(engine::image::GetImageTexture(7), first);
    const std::vector<uint32_t> level = Level0(7);
    ASSERT_EQ(level.size(), 32u);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(level[static_cast<size_t>(y * 8 + x)], x < 4 ? 0xFF3366CCu : c.black);
    // This rectangle lies wholly in the painted half, so no black is left to key and the 16 texels
    // are alike in all three modes.
    GetImage(7, 0, 0, 4, 4, c.mode);
    EXPECT_EQ(ImageWidth(7), 4);
    EXPECT_EQ(Level0(7), std::vector<uint32_t>(16, 0xFF3366CCu));
    // Number 7 must be empty for the next mode, whose first grab would otherwise write into this
    // mode's texture.
    DeleteImage(7);
  }
}

TEST_F(ImageTest, SettingsAndUserWordsAreStored) {
  engine::image::SetImageMemoryMode(3);
  EXPECT_EQ(engine::image::ImageMemoryMode(), 3);
  EXPECT_EQ(engine::image::ImageLibraryMode(), 9);
  // The black key set by the fixture, stored as ARGB with full alpha.
  EXPECT_EQ(engine::image::ColorKey(), 0xFF000000u);
  // Components are cut to their low byte: 0x1FF is kept as 0xFF.
  SetImageColorKey(0x1FF, 2, 3);
  EXPECT_EQ(engine::image::ColorKey(), 0xFFFF0203u);
  ASSERT_NE(engine::image::MakeImageEntry(2, 3, 3), nullptr);
  engine::image::SetImageUserData(2, 1234, -5);
  std::intptr_t pointer = 0;
  int32_t value = 0;
  // Either output may be null, so the two words can be fetched separately.
  engine::image::GetImageUserData(2, &pointer, nullptr);
  engine::image::GetImageUserData(2, nullptr, &value);
  EXPECT_EQ(pointer, 1234);
  EXPECT_EQ(value, -5);
  // The paste travels through the link table's sprite entry to RecordPaste, which stores the
  // arguments for the checks below.
  PasteImage(2, 10, 20, 1);
  ASSERT_EQ(g_pastes.size(), 1u);
  EXPECT_EQ(g_pastes[0].image, 2);
  EXPECT_EQ(g_pastes[0].transparent, 1);
  EXPECT_EQ(engine::image::NextPowerOfTwo(100), 128);
  EXPECT_EQ(engine::image::NextPowerOfTwo(3000), 4096);
  // Sizes up to 4096 are rounded up in the calls above; 5000 lies beyond that and comes back
  // unchanged.
  EXPECT_EQ(engine::image::NextPowerOfTwo(5000), 5000);
}

TEST_F(ImageTest, MemoryBlocksCarryThePixelsBothWays) {
  const uint32_t pixels[4] = {0xFF010203u, 0x80040506u, 0x00000000u, 0xFFFFFFFFu};
  engine::image::SetImageData(3, 2, 2, 32, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
  ImageToMemblock(3, 1);
  ASSERT_EQ(Code(), 0);
  // Four pixels of four bytes make 16, and the block carries 12 bytes besides them.
  ASSERT_EQ(engine::memblock::MemblockSize(1), 28);
  MemblockToImage(1, 4);
  EXPECT_EQ(Level0(4), std::vector<uint32_t>(pixels, pixels + 4));
  ImageToMemblock(12, 1);
  EXPECT_EQ(Code(), 502);
  ClearCode();
  // Rows shorter than the header claims leave the image alone.
  engine::image::SetImageData(5, 4, 4, 32, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
  EXPECT_FALSE(engine::image::ImageLoaded(5));
}

TEST_F(ImageTest, DdsBlocksLoadIntoTheirOwnFormat) {
  std::vector<uint32_t> argb(16 * 16, 0xFF00FF00u);
  std::vector<uint8_t> bytes = pimg::Encode(pimg::SaveFormat::Dds, Filled(16, 16, 0xFF00FF00u), 1);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("green.dds", bytes));
  LoadImage("green.dds", 1);
  ASSERT_EQ(Code(), 0);
  // The blocks are kept compressed, not unpacked to 32-bit texels. Level0 copies four bytes per
  // texel and so does not suit this texture.
  EXPECT_EQ(engine::image::GetImageTexture(1)->LevelDesc(0).format, platform::Format::DXT1);
  // A block format has no whole-pixel size to report, and the answer is 0.
  EXPECT_EQ(engine::image::ImageBitsPerPixel(1), 0);
  EXPECT_EQ(ImageWidth(1), 16);
}

TEST_F(ImageTest, CubeFileKeepsItsFacesAndDdsSavesReadBack) {
  pimg::DdsFile cube;
  cube.format = platform::Format::A8R8G8B8;
  cube.width = cube.height = 4;
  cube.levels = 3;
  cube.cube = true;
  // Surfaces are listed face by face, with the levels inside a face from large to small: 64, 16
  // and 4 bytes for 4 x 4, 2 x 2 and 1 x 1. The fill byte names the face, from 0x0F for face 0 to
  // 0x5F for face 5.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t l = 0; l < 3; ++l) cube.surfaces.emplace_back((16u >> (2 * l)) * 4, static_cast<uint8_t>(0x10 * face + 0x0F));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("sky.dds", pimg::WriteDds(cube)));
  // The last argument decides the kind of texture: 2 keeps the cube, while 0 further down turns
  // the same file into a flat texture with one face.
  LoadImageEx("sky.dds", 1, 2);
  ASSERT_EQ(Code(), 0);
  EXPECT_EQ(engine::image::ImageFaceCount(1), 6);
  EXPECT_EQ(Level0(1)[0], 0x0F0F0F0Fu);  // a flat read reaches the positive-x face
  // The texture is a cube with every face and level of the file.
  platform::Texture* texture = engine::image::GetImageTexture(1);
  ASSERT_EQ(texture->Kind(), platform::TextureKind::Cube);
  EXPECT_EQ(texture->LevelCount(), 3u);
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t level : {0u, 2u}) {
      platform::LockedRect locked;
      auto cubeFace = static_cast<platform::CubeFace>(face);
      ASSERT_EQ(texture->LockFace(cubeFace, level, locked, nullptr, platform::lock::kReadOnly), platform::Result::Ok);
      uint32_t value;
      std::memcpy(&value, locked.bits, 4);
      texture->UnlockFace(cubeFace, level);
      uint32_t byte = 0x10 * face + 0x0F;
      // The multiplication repeats the byte four times: face 2 has 0x2F and must read 0x2F2F2F2F.
      EXPECT_EQ(value, byte * 0x01010101u) << "face " << face << " level " << level;
    }
  }
  LoadImageEx("sky.dds", 2, 0);
  EXPECT_EQ(engine::image::ImageFaceCount(2), 1);
  EXPECT_EQ(engine::image::GetImageTexture(2)->Kind(), platform::TextureKind::Flat);

  // A volume file of two slices becomes a volume texture with both.
  pimg::DdsFile volume;
  volume.format = platform::Format::A8R8G8B8;
  volume.width = volume.height = 2;
  volume.depth = 2;
  volume.levels = 1;
  // A volume level is one surface with its slices back to back: two slices of 2 x 2 texels at 4
  // bytes are 32 bytes. The second slice starts at byte 16 and is refilled with 0x22.
  volume.surfaces.emplace_back(2 * 2 * 4 * 2, static_cast<uint8_t>(0x11));
  std::fill(volume.surfaces[0].begin() + 16, volume.surfaces[0].end(), static_cast<uint8_t>(0x22));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("fog.dds", pimg::WriteDds(volume)));
  LoadImageEx("fog.dds", 5, 3);
  ASSERT_EQ(Code(), 0);
  platform::Texture* fog = engine::image::GetImageTexture(5);
  ASSERT_EQ(fog->Kind(), platform::TextureKind::Volume);
  platform::LockedBox box;
  ASSERT_EQ(fog->LockBox(0, box, nullptr, platform::lock::kReadOnly), platform::Result::Ok);
  uint32_t first, second;
  std::memcpy(&first, box.bits, 4);
  // The second slice is found through slicePitch, because a locked texture may space its slices
  // differently from the file.
  std::memcpy(&second, static_cast<uint8_t*>(box.bits) + box.slicePitch, 4);
  fog->UnlockBox(0);
  EXPECT_EQ(first, 0x11111111u);
  EXPECT_EQ(second, 0x22222222u);

  WriteFile("flat.png", Filled(6, 5, 0x80402010u));
  LoadImageEx("flat.png", 3, 1);
  SaveImage("flat.dds", 3);
  ASSERT_EQ(Code(), 0);
  LoadImageEx("flat.dds", 4, 1);
  EXPECT_EQ(Level0(4), Level0(3));
}

// The hook is a plain function pointer, so the record has to be global. The stored pointers may
// belong to freed textures: compare them, but do not dereference them.
std::vector<platform::Texture*> g_dropped;
void RecordDroppedTexture(platform::Texture* texture) { g_dropped.push_back(texture); }

TEST_F(ImageTest, TextureReferenceHookSeesTexturesThatDeleteAndResizeFree) {
  WriteFile("a.png", Filled(4, 4, 0xFF112233u));
  LoadImage("a.png", 1);
  DeleteImage(1);  // no hook yet: nothing to call
  g_dropped.clear();
  engine::image::SetTextureReferenceHook(&RecordDroppedTexture);
  LoadImage("a.png", 1);
  LoadImage("a.png", 1);  // a load over an occupied number does not call it
  EXPECT_TRUE(g_dropped.empty());
  // Taken before the delete, since the number has no texture to ask for afterwards.
  platform::Texture* texture = engine::image::GetImageTexture(1);
  DeleteImage(1);
  EXPECT_EQ(g_dropped, std::vector<platform::Texture*>{texture});

  // A 3 x 3 image resized to 4 x 4: its first texture is freed through the hook.
  g_dropped.clear();
  platform::Texture* first = engine::image::MakeImageEntry(2, 3, 3);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(g_dropped.empty());
  engine::image::ResizeImageTextureEntry(2, 4, 4);
  EXPECT_EQ(g_dropped, std::vector<platform::Texture*>{first});
  // A grab of 3 x 3 is resized the same way.
  g_dropped.clear();
  GetImage(3, 0, 0, 3, 3, 2);
  ASSERT_EQ(Code(), 0);
  EXPECT_EQ(g_dropped.size(), 1u);
  engine::image::SetTextureReferenceHook(nullptr);
  // With the hook removed, this delete still frees a texture but the count stays at 1.
  DeleteImage(2);
  EXPECT_EQ(g_dropped.size(), 1u);
}

// An ".ico" file: directory of (width, height, image bytes) entries.
std::vector<uint8_t> Ico(const std::vector<std::tuple<int, int, std::vector<uint8_t>>>& entries) {
  std::vector<uint8_t> b = {0, 0, 1, 0, static_cast<uint8_t>(entries.size()), 0};  // reserved, type icon, count
  // Image data starts after the 6-byte header and 16 bytes per entry, so at byte 38 for two
  // entries.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
  for (const auto& [w, h, image] : entries) {
    uint32_t size = static_cast<uint32_t>(image.size());
    // Size and offset are written low byte first, the size in three bytes and the offset in two,
    // so offsets must stay below 65536. Width and height have one byte each.
    const uint8_t d[16] = {static_cast<uint8_t>(w), static_cast<uint8_t>(h), 0, 0, 1, 0, 32, 0,  // planes 1, 32 bits
                           static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16), 0,
                           static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), 0, 0};
    b.insert(b.end(), d, d + 16);
    offset += size;
  }
  // The images must follow in directory order, because the offsets above were added up in that
  // order.
  for (const auto& e : entries) b.insert(b.end(), std::get<2>(e).begin(), std::get<2>(e).end());
  return b;
}

// A 32-bit icon BMP of one colour: header with twice the height, rows, empty AND mask.
std::vector<uint8_t> IconBmp(int side, uint32_t colour) {
  std::vector<uint8_t> b(40, 0);
  b[0] = 40;
  b[4] = static_cast<uint8_t>(side);
  // One byte holds the doubled height, so side may be at most 127.
  b[8] = static_cast<uint8_t>(side * 2);
  b[12] = 1;   // planes
  b[14] = 32;  // bits
  // Low byte first gives blue, green, red, alpha, the order of a 32-bit BMP. With a single colour,
  // the bottom-up row order does not matter.
  for (int i = 0; i < side * side; ++i)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(colour >> (8 * k)));
  // The mask has one bit per pixel with rows padded to four bytes: side 16 gives 4 bytes in each
  // of 16 rows, 64 zero bytes in all.
  b.resize(b.size() + static_cast<size_t>(side) * ((side + 31) / 32) * 4, 0);
  return b;
}

TEST_F(ImageTest, IconsLoadAt48By48FromBmpAndPngEntries) {
  pimg::Picture big = Filled(48, 48, 0xFF00C000u);
  big.pixels[47] = 0x80000080u;  // top-right corner half transparent
  std::vector<uint8_t> png = pimg::Encode(pimg::SaveFormat::Png, big);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("both.ico", Ico({{16, 16, IconBmp(16, 0xFFC00000u)}, {48, 48, png}})));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("small.ico", Ico({{16, 16, IconBmp(16, 0xFFC00000u)}})));
  // The directory still matches the shortened data, so it is the PNG that ends too early, not the
  // entry that points outside the file.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("broken.ico", Ico({{48, 48, std::vector<uint8_t>(png.begin(), png.end() - 30)}})));

  links_.image = {};
  engine::image::FillEntries(links_);
  std::intptr_t both = links_.image.LoadIconImage("both.ico");
  std::intptr_t small = links_.image.LoadIconImage("SMALL.ICO");
  ASSERT_NE(both, 0);
  ASSERT_NE(small, 0);
  EXPECT_NE(both, small);
  const platform::CursorImage* a = engine::image::IconImage(both);
  const platform::CursorImage* b = engine::image::IconImage(small);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->width, 48);
  EXPECT_EQ(a->height, 48);
  // The 48 x 48 entry wins although the 16 x 16 one comes first. The corner at index 47 also shows
  // that alpha survives and that the top row stays on top.
  EXPECT_EQ(a->argb, big.pixels);  // the PNG entry, the exact size
  EXPECT_EQ(b->width, 48);         // the only entry, scaled up
  // Scaling a picture of one colour cannot blend in another, so an exact comparison is possible.
  EXPECT_EQ(b->argb, std::vector<uint32_t>(48 * 48, 0xFFC00000u));
  EXPECT_EQ(engine::image::LoadIconImage("broken.ico"), 0);
  EXPECT_EQ(engine::image::LoadIconImage("missing.ico"), 0);
  EXPECT_EQ(engine::image::LoadIconImage(nullptr), 0);
  EXPECT_EQ(engine::image::IconImage(0), nullptr);
  // A handle that was not given out yields null, as 0 does.
  EXPECT_EQ(engine::image::IconImage(small + 1), nullptr);
}

TEST_F(ImageTest, PackedStoreCollectsWhatLoadsReadAndServesItWhenOpen) {
  EXPECT_EQ(engine::image::ImageStoreState(), -1);  // closed at start: every load reads single files
  EXPECT_EQ(engine::image::CloseImageStore(), 0);
  // 2 is not an accepted mode: the call returns 0, and the store is still closed when it is opened
  // below.
  EXPECT_EQ(engine::image::OpenImageStore("pack.dat", 2), 0);
  ASSERT_TRUE(platform::fs::MakeDirectory("pics"));
  WriteFile("pics\\red.png", Filled(4, 4, 0xFFFF0000u));
  WriteFile("blue.bmp", Filled(2, 2, 0xFF0000FFu));
  WriteFile("green.png", Filled(3, 3, 0xFF00FF00u));

  links_.image = {};
  engine::image::FillEntries(links_);
  // Mode 0 collects the files that loads read; mode 1, used further down, serves loads from the
  // pack. ImageStoreState reports the open mode, or -1 when closed.
  ASSERT_EQ(links_.image.OpenImageStore("pack.dat", 0), 1);
  EXPECT_EQ(engine::image::ImageStoreState(), 0);
  LoadImageEx("pics\\red.png", 1, 1);
  LoadImageEx("blue.bmp", 2, 1);
  LoadImageEx("pics/RED.png", 3, 1);  // the same file again: kept once
  ASSERT_EQ(Code(), 0);
  EXPECT_FALSE(platform::fs::Exists("pack.dat"));  // written on close
  ASSERT_EQ(links_.image.CloseImageStore(), 1);
  EXPECT_EQ(engine::image::ImageStoreState(), -1);

  std::vector<uint8_t> packed;
  ASSERT_TRUE(platform::fs::ReadWholeFile("pack.dat", packed));
  std::optional<std::vector<engine::image::StoreEntry>> entries = engine::image::ReadImageStore(packed.data(), packed.size());
  ASSERT_TRUE(entries);
  // Three loads leave two entries, because slash direction and letter case do not make a new name.
  // The entry keeps the spelling of its first load, and green.png is missing because it was not
  // loaded.
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "pics\\red.png");
  EXPECT_EQ((*entries)[1].name, "blue.bmp");
  std::vector<uint8_t> single;
  ASSERT_TRUE(platform::fs::ReadWholeFile("blue.bmp", single));
  // The store holds the file's own encoded bytes, not decoded pixels.
  EXPECT_EQ((*entries)[1].bytes, single);

  // The single files change; with the store open the loads see what it holds.
  WriteFile("pics\\red.png", Filled(4, 4, 0xFF101010u));
  ASSERT_TRUE(platform::fs::DeleteFile("blue.bmp"));
  ASSERT_EQ(engine::image::OpenImageStore("pack.dat", 1), 1);
  EXPECT_EQ(engine::image::ImageStoreState(), 1);
  LoadImageEx("PICS/Red.PNG", 4, 1);
  LoadImageEx("blue.bmp", 5, 1);
  LoadImageEx("green.png", 6, 1);  // not in the store: the single file
  ASSERT_EQ(Code(), 0);
  EXPECT_EQ(Level0(4)[0], 0xFFFF0000u);
  EXPECT_EQ(Level0(5)[0], 0xFF0000FFu);
  EXPECT_EQ(Level0(6)[0], 0xFF00FF00u);
  // Closing a store that was read writes nothing.
  ASSERT_TRUE(platform::fs::DeleteFile("pack.dat"));
  EXPECT_EQ(engine::image::CloseImageStore(), 1);
  EXPECT_FALSE(platform::fs::Exists("pack.dat"));
  // With the store closed, the load looks for the single file, which was deleted above, and fails.
  LoadImage("blue.bmp", 5);
  EXPECT_EQ(Code(), 506);
}

TEST_F(ImageTest, MalformedStoreIsReportedAndLeavesTheStoreClosed) {
  std::vector<platform::DataError> reports;
  // The capture holds a reference to the local vector, so it must be removed before the vector
  // goes out of scope.
  platform::SetDataErrorCapture([&](const platform::DataError& e) { reports.push_back(e); });
  // A count of one and nothing else.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("bad.dat", {1, 0, 0, 0}));
  EXPECT_EQ(engine::image::OpenImageStore("bad.dat", 1), 0);
  EXPECT_EQ(engine::image::ImageStoreState(), -1);
  EXPECT_EQ(engine::image::OpenImageStore("absent.dat", 1), 0);
  EXPECT_EQ(engine::image::ImageStoreState(), -1);
  platform::SetDataErrorCapture(nullptr);
  // The malformed pack and the absent one are reported once each, in the order they were opened.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].file, "bad.dat");
  EXPECT_FALSE(reports[0].text.empty());
}

}  // namespace
