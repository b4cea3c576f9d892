// A height map that the host sends as an image message while a first-person
// battle runs: the tick's reader takes it into image 100, hands it to the
// battle's store for the next of ten slots, and reads on; outside the battle
// it is dropped. The store here saves what the reader took under the slot's
// name, as the battle does once the picture fits its modules.
#include <cstring>
#include <string>
#include <vector>

#include "engine/file/file.h"
#include "engine/commands/image.h"
#include "engine/image/image.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "tests/game/net/net_game_fixture.h"

namespace {

using namespace nettest;

// The link table takes plain function pointers, which cannot capture the fixture, so the device is
// reached through this global. SetUp fills it and TearDown clears it.
platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }
void NoPaste(int32_t, int32_t, int32_t, float, float, int32_t) {}
void NoChange() {}

// A picture as the host sends it: 12-byte header (width, height, bits), then
// 32-bit ARGB pixels, each different from the last by `seed`.
struct Picture {
  uint32_t width, height;
  std::vector<uint32_t> argb;
  // The size is 12 bytes plus 4 for each pixel: a 16 by 8 picture makes 12 + 512 = 524 bytes.
  std::vector<uint8_t> Message() const {
    std::vector<uint8_t> bytes(12 + argb.size() * 4);
    const uint32_t header[3] = {width, height, 32};
    std::memcpy(bytes.data(), header, 12);
    std::memcpy(bytes.data() + 12, argb.data(), argb.size() * 4);
    return bytes;
  }
};
// Pixel i is opaque with the colour seed * 977 + i * 131, cut to 24 bits. With seed 1 the first
// two are 0xFF0003D1 and 0xFF000454. Another seed gives other colours, so a test can tell which
// picture was saved.
Picture MakePicture(uint32_t width, uint32_t height, uint32_t seed) {
  Picture p{width, height, {}};
  for (uint32_t i = 0; i < width * height; ++i) p.argb.push_back(0xFF000000u | ((seed * 977u + i * 131u) & 0xFFFFFFu));
  return p;
}

class HeightMapMessage : public NetGame {
 protected:
  void SetUp() override {
    NetGame::SetUp();
    platform::fs::ResetFolders();
    platform::PresentParams params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 48;
    device_ = platform::CreateNullDevice(params);
    g_device = device_.get();
    // The device links and the drawing surface are in place before the image module is started
    // below.
    links_.display.GetDirect3DDevice = &CurrentDevice;
    links_.sprite.PasteImage = &NoPaste;
    links_.sprite.ImagesChanged = &NoChange;
    core_->CurrentSurface = device_->GetBackBuffer();
    engine::image::FillEntries(links_);
    engine::image::Constructor();
    engine::image::LinkSprites();
    engine::image::SetErrorHandler(engine::core::ErrorState());
    engine::image::PassCoreData(core_);
    std::strcpy(gd::DataFolder, "Valtoria\\");
    StartAsClient();
    gn::ResetPeerTimeStamps();
    // The reader's count of height maps runs on for the whole program.
    base_ = gn::HeightMapCounter();
    // Returns false when the reader left no image, so a bad picture writes no file. An older file
    // of the same slot is deleted first, as the eleventh picture comes back to the first one's
    // name.
    gn::Hooks().storeHeightMap = [](int32_t slot, int32_t image) {
      if (engine::image::ImageExists(image) != 1) return false;
      const std::string name = SavedName(slot);
      if (engine::file::FileExists(name.c_str())) engine::file::DeleteFile(name.c_str());
      engine::image::SaveImage(name.c_str(), image);
      return true;
    };
    // Files of an earlier test would make the FileExists checks pass or fail for the wrong reason.
    platform::fs::DeleteDirectoryTree(std::string(gd::DataFolder) + "maps");
  }
  // The image module goes down while its device still exists, and g_device is cleared before the
  // device is released, so CurrentDevice cannot hand out a dead pointer.
  void TearDown() override {
    gn::Hooks().storeHeightMap = nullptr;
    engine::image::Destructor();
    core_->CurrentSurface = nullptr;
    g_device = nullptr;
    device_.reset();
    NetGame::TearDown();
  }
  static std::string SavedName(int digit) {
    return std::string(gd::DataFolder) + "maps\\battles\\random\\temp\\Heightmap-" + std::to_string(digit) + ".BMP";
  }
  // The saved file's pixels (alpha dropped: the file keeps colours only).
  static std::vector<uint32_t> SavedColours(int digit) {
    std::vector<uint8_t> bytes;
    // A missing or unreadable file gives an empty list, which differs from the colours of a real
    // picture, so the comparison fails instead of crashing.
    if (!platform::fs::ReadWholeFile(SavedName(digit), bytes)) return {};
    auto picture = platform::image::Decode(bytes.data(), bytes.size());
    if (!picture) return {};
    std::vector<uint32_t> out;
    for (uint32_t pixel : picture->pixels) out.push_back(pixel & 0xFFFFFFu);
    return out;
  }
  static std::vector<uint32_t> Colours(const Picture& p) {
    std::vector<uint32_t> out;
    for (uint32_t pixel : p.argb) out.push_back(pixel & 0xFFFFFFu);
    return out;
  }
  // One battle frame's tick, 100 ms after the last.
  void Frame() {
    clock_.now += 100;
    gn::RunNetTick();
  }
  // A record sent behind a picture serves as a marker: its arrival in applied_ shows that the
  // reader got past the picture.
  void DeliverRecord(float value) {
    Message m;
    m.Short(5, 1, 1, 1, value);
    Deliver(m.bytes);
  }

  // The name the reader gives the n-th picture from the test's start.
  int Digit(int n) const { return (base_ + n) % 10; }

  std::unique_ptr<platform::Device> device_;
  // The counter at the test's start. With 7 here, pictures 0 to 3 get the digits 7, 8, 9 and 0.
  int base_ = 0;
};

TEST_F(HeightMapMessage, DuringABattleItIsSavedAndTheReaderGoesOn) {
  struct Case {
    const char* what;
    int32_t gameState;
    bool saved;
  } cases[] = {{"first-person battle", 3, true}, {"strategic map", 1, false}, {"battle box", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh session, file tree and base_. Tearing down first keeps the pairs
    // balanced, since the framework has already called SetUp once and calls TearDown at the end.
    TearDown();
    SetUp();
    gd::GameState = c.gameState;
    const Picture map = MakePicture(16, 8, 1);
    Deliver(map.Message(), en::kKindImage);
    DeliverRecord(1.0f);
    Frame();
    EXPECT_EQ(gn::HeightMapCounter() - base_, c.saved ? 1 : 0);
    EXPECT_EQ(engine::image::ImageExists(100), c.saved ? 1 : 0);
    EXPECT_EQ(engine::file::FileExists(SavedName(Digit(0)).c_str()), c.saved ? 1 : 0);
    if (c.saved) {
      EXPECT_EQ(engine::image::GetImageWidth(100), 16);
      EXPECT_EQ(engine::image::GetImageHeight(100), 8);
      EXPECT_EQ(SavedColours(Digit(0)), Colours(map));
      ASSERT_EQ(applied_.size(), 1u) << "the record after the picture is read in the same pass";
    } else {
      EXPECT_TRUE(applied_.empty()) << "the picture ends the pass";
      // Outside the battle the record still waits in the queue after the first pass, and a second
      // one fetches it.
      Frame();
      ASSERT_EQ(applied_.size(), 1u) << "the next pass reads on";
    }
    EXPECT_EQ(applied_[0].integer, 1);
  }
}

TEST_F(HeightMapMessage, TenNamesInTurnTheEleventhReplacesTheFirst) {
  gd::GameState = 3;
  std::vector<Picture> maps;
  // The widths run from 8 to 18, so the width of image 100 tells which picture came last. All
  // eleven are delivered before the single frame below and are read in that one pass.
  for (uint32_t i = 0; i < 11; ++i) {
    maps.push_back(MakePicture(8 + i, 4, i + 1));
    Deliver(maps.back().Message(), en::kKindImage);
  }
  Frame();
  EXPECT_EQ(gn::HeightMapCounter() - base_, 11);
  // The eleventh picture has the digit (base_ + 10) % 10, the same as the first.
  EXPECT_EQ(SavedColours(Digit(0)), Colours(maps[10]));
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(SavedColours(Digit(n)), Colours(maps[n])) << n;
  EXPECT_EQ(engine::image::GetImageWidth(100), 18) << "image 100 holds the last picture";
}

TEST_F(HeightMapMessage, APictureWhoseHeaderPromisesMoreThanItCarriesSavesNothing) {
  gd::GameState = 3;
  const Picture good = MakePicture(4, 4, 7);
  // A good picture goes first, so that image 100 and a saved file exist and the cases can show
  // that the image goes while the file stays.
  Deliver(good.Message(), en::kKindImage);
  Frame();
  ASSERT_EQ(SavedColours(Digit(0)), Colours(good));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut pixels", [] {
         auto b = MakePicture(64, 64, 3).Message();
         // 64 by 64 pixels need 12 + 16384 bytes; the 100 kept hold the header and just 22 pixels.
         b.resize(100);
         return b;
       }()},
      {"header only", [] {
         auto b = MakePicture(4, 4, 3).Message();
         b.resize(12);
         return b;
       }()},
      {"huge size", [] {
         auto b = MakePicture(2, 2, 3).Message();
         // Multiplied in 32 bits, 0x7FFFFFFF by itself wraps round to 1, which would seem to fit
         // the 16 bytes of pixels carried here. The reader must refuse the size all the same.
         const uint32_t huge = 0x7FFFFFFFu;
         std::memcpy(b.data(), &huge, 4);
         std::memcpy(b.data() + 4, &huge, 4);
         return b;
       }()},
      {"shorter than the header", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    applied_.clear();
    // Taken from the counter just before delivery, so it is the name this picture would get if it
    // were stored.
    const int digit = gn::HeightMapCounter() % 10;
    Deliver(c.bytes, en::kKindImage);
    DeliverRecord(2.0f);
    Frame();
    EXPECT_EQ(engine::image::ImageExists(100), 0);
    EXPECT_EQ(engine::file::FileExists(SavedName(digit).c_str()), 0);
    ASSERT_EQ(applied_.size(), 1u) << "the game reads on";
    EXPECT_EQ(gd::NetworkGame, 1);
  }
  EXPECT_EQ(SavedColours(Digit(0)), Colours(good)) << "an earlier height map stays";
}

}  // namespace
