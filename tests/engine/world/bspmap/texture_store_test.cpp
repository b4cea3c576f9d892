// The map texture store: lookups with extension variants, missing names,
// lightmaps, pixel formats, folder textures and the colour-key table.
#include "engine/world/bspmap/texture_store.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/world/zip/zip_archive.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"

namespace {

using namespace engine::world::bspmap;
namespace zip = engine::world::zip;

// A 2 x 2 uncompressed 32-bit TGA, bottom-up, of one colour (ARGB).
std::vector<uint8_t> Tga(uint32_t argb) {
  // The header holds width and height as 16-bit little-endian values at offsets 12 and 14, here 2
  // and 2, then 32 bits a pixel. The last byte, 8, gives eight alpha bits and leaves the origin
  // bit clear, which is what makes the rows run bottom-up.
  std::vector<uint8_t> t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
  // Pixels go in low byte first, so 0xFF102030 is written as 30 20 10 FF: blue, green, red, alpha.
  for (int i = 0; i < 4; ++i)
    t.insert(t.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
  return t;
}

// An 8 x 8 mid-grey picture passed through the platform's own encoder, so the lookups meet real
// JPEG data.
std::vector<uint8_t> Jpeg() {
  platform::image::Picture p;
  p.width = p.height = 8;
  p.pixels.assign(64, 0xFF808080u);
  return platform::image::Encode(platform::image::SaveFormat::Jpeg, p);
}

// A zip archive of stored members.
std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
  // Local headers and data go straight to `out`, while the directory grows in `central` and is
  // appended at the end, because each directory entry needs the offset of a local header already
  // written.
  std::vector<uint8_t> out, central;
  auto p16 = [](std::vector<uint8_t>& o, uint32_t v) { o.push_back(v & 0xFF), o.push_back((v >> 8) & 0xFF); };
  auto p32 = [&](std::vector<uint8_t>& o, uint32_t v) { p16(o, v & 0xFFFF), p16(o, v >> 16); };
  for (const auto& [name, data] : members) {
    // The offset is taken before this member writes anything, so it points at the member's local
    // header. The first member gets 0.
    uint32_t crc = crc32(0, data.data(), static_cast<uInt>(data.size())), offset = static_cast<uint32_t>(out.size());
    uint32_t n = static_cast<uint32_t>(data.size()), len = static_cast<uint32_t>(name.size());
    // Method 0 means stored, so the packed and unpacked sizes are both n. The CRC must match the
    // data for a reader that checks it.
    p32(out, 0x04034b50), p16(out, 20), p16(out, 0), p16(out, 0), p32(out, 0), p32(out, crc), p32(out, n), p32(out, n);
    p16(out, len), p16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    // The directory entry repeats the local header's values and adds the attributes, left at zero,
    // and the header's offset.
    p32(central, 0x02014b50), p16(central, 20), p16(central, 20), p16(central, 0), p16(central, 0), p32(central, 0);
    p32(central, crc), p32(central, n), p32(central, n), p16(central, len), p16(central, 0), p16(central, 0);
    p16(central, 0), p16(central, 0), p32(central, 0), p32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  // The directory's start must be read before the directory is appended; the end record stores it
  // together with the directory's size.
  uint32_t start = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  uint32_t count = static_cast<uint32_t>(members.size());
  // The member count appears twice: entries on this disk and entries in total, equal for an
  // archive in one piece. The closing zero is the comment length.
  p32(out, 0x06054b50), p16(out, 0), p16(out, 0), p16(out, count), p16(out, count);
  p32(out, static_cast<uint32_t>(central.size())), p32(out, start), p16(out, 0);
  return out;
}

// The fatal assertion leaves only this helper, not the calling test, and it needs a function
// returning void.
void WriteGame(const std::string& gamePath, const std::vector<uint8_t>& bytes) {
  std::string host = platform::fs::ResolveForWrite(gamePath);
  ASSERT_FALSE(host.empty());
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the store looks for them.
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The store and the archive lists are global, so each test starts by emptying them and points the
// store at one null device shared by the suite.
class TextureStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { device_ = platform::CreateNullDevice(platform::PresentParams{}).release(); }
  static void TearDownTestSuite() {
    // The textures go before the device that created them.
    ReleaseTextureStore();
    delete device_;
  }
  void SetUp() override {
    platform::fs::ResetFolders();
    ReleaseTextureStore();
    zip::Archives().Clear();
    zip::KnownArchives().clear();
    zip::ReleaseUsedArchives();
    SetTextureDevice(device_);
    // The capture holds `this`, so TearDown has to remove it before the fixture is destroyed.
    platform::SetDataErrorCapture([this](const platform::DataError& e) { errors_.push_back(e); });
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    ReleaseTextureStore();
    SetTextureDevice(nullptr);
  }
  static platform::Device* device_;
  std::vector<platform::DataError> errors_;
};
platform::Device* TextureStoreTest::device_ = nullptr;

TEST_F(TextureStoreTest, NamesFindTheirExtensionVariants) {
  WriteGame("maps/textures.pk3", StoredZip({{"textures/base/wall.tga", Tga(0xFF102030)},
                                            {"textures/base/stone.jpg", Jpeg()}}));
  ASSERT_TRUE(zip::AddKnownArchive("maps/textures.pk3"));

  int32_t wall = LoadMapTexture("textures/base/wall");  // no extension: ".tga" first
  ASSERT_EQ(wall, 0);
  EXPECT_EQ(TextureName(wall), "textures/base/wall.tga");
  EXPECT_EQ(Store().textures[0].width, 2);
  EXPECT_EQ(LoadMapTexture("textures/base/wall.jpg"), wall);  // a ".jpg" name finds the stored ".tga"
  EXPECT_EQ(LoadMapTexture("TEXTURES/base/WALL.tga"), wall);

  int32_t stone = LoadMapTexture("textures/base/stone");  // no extension: found as ".jpg"
  ASSERT_EQ(stone, 1);
  EXPECT_EQ(TextureName(stone), "textures/base/stone.jpg");
  EXPECT_EQ(LoadMapTexture("textures/base/stone.tga"), stone);
  // Five lookups leave two records: a name that resolves to a texture already in the store does
  // not note its archive again.
  ASSERT_EQ(zip::UsedArchives().size(), 2u);
  EXPECT_EQ(zip::UsedArchives()[1].name, "textures/base/stone.jpg");
  EXPECT_EQ(zip::UsedArchives()[1].folder, "maps/textures.pk3");

  EXPECT_EQ(LoadMapTexture(""), -1);
  // Indices past the end and below zero both read as an empty name.
  EXPECT_EQ(TextureName(7), "");
  EXPECT_EQ(TextureName(-1), "");
}

TEST_F(TextureStoreTest, AMissingNameIsSearchedOnce) {
  WriteGame("maps/empty.pk3", StoredZip({{"readme.txt", {'x'}}}));
  ASSERT_TRUE(zip::AddKnownArchive("maps/empty.pk3"));
  // The known archive holds only a text file, so every extension variant fails and the name goes
  // on the missing list.
  EXPECT_EQ(LoadMapTexture("textures/late"), -1);
  ASSERT_EQ(Store().missing.size(), 1u);
  // An archive that has it now comes too late: the name stays missing.
  WriteGame("maps/late.pk3", StoredZip({{"textures/late.tga", Tga(0xFFFFFFFF)}}));
  ASSERT_TRUE(zip::AddKnownArchive("maps/late.pk3"));
  EXPECT_EQ(LoadMapTexture("textures/late"), -1);
  EXPECT_TRUE(Store().textures.empty());
  // A member that is no picture gives -1 and is not recorded as missing.
  WriteGame("maps/broken.pk3", StoredZip({{"textures/broken.tga", {1, 2, 3}}}));
  ASSERT_TRUE(zip::AddKnownArchive("maps/broken.pk3"));
  EXPECT_EQ(LoadMapTexture("textures/broken"), -1);
  EXPECT_EQ(Store().missing.size(), 1u);
}

TEST_F(TextureStoreTest, LightmapsAndPixelFormats) {
  // Four pixels of three bytes each, in red, green, blue order.
  const uint8_t rgb[4 * 3] = {200, 100, 50, 0, 0, 0, 0, 0, 0, 1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    // The same pixels give a new lightmap each time: lightmaps are numbered in order of creation
    // and not shared, unlike named textures.
    EXPECT_EQ(CreateLightmapTexture(rgb, 2, 2, 24), i);
    EXPECT_EQ(LightmapName(i), "$Q1/2lightmap" + std::to_string(i));
  }
  // RGB (200, 100, 50) is stored as X8R8G8B8 0xFFC86432.
  auto& texture = *Store().lightmaps[0].texture;
  EXPECT_EQ(texture.LevelDesc(0).format, platform::Format::X8R8G8B8);
  platform::LockedRect locked;
  ASSERT_EQ(texture.LockRect(0, locked, nullptr, 0), platform::Result::Ok);
  uint32_t first;
  // Read as one little-endian word, the bytes 32 64 C8 FF become 0xFFC86432; the unused top byte
  // is filled with FF.
  std::memcpy(&first, locked.bits, 4);
  texture.UnlockRect(0);
  EXPECT_EQ(first, 0xFFC86432u);

  struct Case {
    int32_t bits;
    platform::Format format;
  } cases[] = {{8, platform::Format::L8}, {16, platform::Format::R5G6B5}, {32, platform::Format::A8R8G8B8}};
  // Sixteen bytes are just enough for 2 x 2 at 32 bits. At 48 bits the picture would need 24, so
  // an unsupported depth has to be refused before the pixels are read.
  const uint8_t pixels[16] = {};
  for (const auto& c : cases) {
    auto t = CreateTextureFromPixels(pixels, 2, 2, c.bits);
    ASSERT_TRUE(t) << c.bits;
    EXPECT_EQ(t->LevelDesc(0).format, c.format) << c.bits;
  }
  for (int32_t bits : {0, 12, 15, 48}) {
    EXPECT_FALSE(CreateTextureFromPixels(pixels, 2, 2, bits)) << bits;
    EXPECT_EQ(CreateLightmapTexture(pixels, 2, 2, bits), -1) << bits;
  }
  EXPECT_EQ(CreateLightmapTexture(pixels, 0, 2, 8), -1);
  SetTextureDevice(nullptr);
  EXPECT_EQ(CreateLightmapTexture(rgb, 2, 2, 24), -1);
  // None of the refused calls, whether for depth, size or lack of a device, left an entry behind;
  // only the loop's three remain.
  EXPECT_EQ(Store().lightmaps.size(), 3u);
}

TEST_F(TextureStoreTest, ColourKeyTable) {
  // The key word begins four characters after the closing quote.
  const std::string lines[] = {"\"Textures\\Base\\Wall.tga\"   ColorKey", "\"textures/base/plain.tga\"   nokey",
                               "\"short\"  Color", "; a comment", "\"textures/base/plain.tga\"\t  colorkey"};
  // Saved by editors on every system: each table with every line end.
  for (const char* end : {"\n", "\r\n", "\r"}) {
  SCOPED_TRACE(std::string(end) == "\n" ? "LF" : std::string(end) == "\r" ? "CR" : "CRLF");
  // Releasing the store drops the keys read in the previous round, so the first lookup reads the
  // file just written.
  ReleaseTextureStore();
  std::string ini;
  // The separator's width counts, not its kind: three spaces, or a tab and two spaces, both put
  // the key word at the fourth character after the quote.
  for (const std::string& line : lines) ini += line + end;
  WriteGame("Textures/options.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
  struct Case {
    const char* name;
    uint32_t key;
  } cases[] = {
      {"textures/base/wall.tga", 0xFFFF00FFu},  // "/" matches "\"
      {"TEXTURES\\BASE\\WALL.TGA", 0xFFFF00FFu},
      {"textures\\base\\plain.tga", 0xFFFF00FFu},  // the last matching entry wins
      {"short", 0},                                // the line ends before the key word
      {"unknown", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LookUpColourKey(c.name), c.key) << c.name;
  // The four quoted lines each give an entry, the repeated name included; the line starting with a
  // semicolon gives none.
  EXPECT_EQ(Store().colourKeys.size(), 4u);
  }
}

TEST_F(TextureStoreTest, ColourKeysPast1024AreDroppedAndReported) {
  std::string ini;
  // Names t0 to t1029 make 1030 entries, six more than the table holds.
  for (int i = 0; i < 1030; ++i) ini += "\"t" + std::to_string(i) + "\"   ColorKey\n";
  WriteGame("Textures/options.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
  ReadColourKeyTable();
  EXPECT_EQ(Store().colourKeys.size(), kMaxColourKeys);
  // The overflow is reported once for the whole table, with the number dropped, not once per
  // entry.
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].text.find("6 entries"), std::string::npos);
  // The last name fell past the limit, so it reads as having no key.
  EXPECT_EQ(LookUpColourKey("t1029"), 0u);
}

TEST_F(TextureStoreTest, FolderTexturesAndLightmapFilesStayInTheGameFolders) {
  WriteGame("Textures/logo.tga", Tga(0xFF00FF00));
  Store().folderFiles.push_back({"logo.tga", "", "logo.tga"});
  // The listed path climbs two levels out of the folder. The load must refuse it although the name
  // itself is in the list, and report a data error.
  Store().folderFiles.push_back({"escape.tga", "", "../../escape.tga"});
  int32_t logo = LoadFolderTexture("logo.tga", false);
  ASSERT_GE(logo, 0);
  // Names match without regard to case, and a second request returns the index already given.
  EXPECT_EQ(LoadFolderTexture("LOGO.TGA", false), logo);
  EXPECT_EQ(LoadFolderTexture("escape.tga", false), -1);
  EXPECT_FALSE(errors_.empty());
  EXPECT_EQ(LoadFolderTexture("", false), -1);

  const uint8_t data[] = {1, 2, 3};
  // Three bytes are no picture, so nothing is created.
  EXPECT_EQ(CreateTextureFromMemory(data, sizeof data, "bad", 0, false), -1);
  auto tga = Tga(0xFFFF00FF);
  int32_t keyed = CreateTextureFromMemory(tga.data(), tga.size(), "keyed", 0xFFFF00FF, false);
  ASSERT_GE(keyed, 0);
  // The key passed in is kept with the texture's record.
  EXPECT_EQ(Store().textures[keyed].colourKey, 0xFFFF00FFu);

  // The file lies in a subfolder but is asked for by its bare name, so the search has to go below
  // the lightmaps folder.
  WriteGame("lightmaps/deep/lm1.tga", Tga(0xFF404040));
  int32_t lm = LoadLightmapFile("lm1.tga");
  ASSERT_EQ(lm, 0);
  EXPECT_EQ(LoadLightmapFile("lm1.tga"), lm);
  // A name that climbs out of the folder or is absolute gives -1, the same answer as a file that
  // does not exist.
  EXPECT_EQ(LoadLightmapFile("../lm1.tga"), -1);
  EXPECT_EQ(LoadLightmapFile("/etc/passwd"), -1);
  EXPECT_EQ(LoadLightmapFile("missing.tga"), -1);
}

}  // namespace
