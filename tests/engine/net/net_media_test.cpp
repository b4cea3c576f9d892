// Images, bitmaps' image form, sounds and meshes through messages of kinds 5,
// 7 and 8: sent to another machine of the null network, sent back unchanged,
// and made again under a new number, equal to their originals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/bitmap/bitmap.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/memblock/exchange.h"
#include "engine/memblock/memblock.h"
#include "engine/net/net.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "platform/audio/device.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "tests/engine/net/null_machines.h"
#include "tests/engine/sound/audio_test_files.h"

namespace {

using namespace nettest;
namespace o3 = engine::object3d;

platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }
// These do nothing. They fill the two sprite entries of the link table, which SetUp sets before
// engine::image::LinkSprites runs, since no sprite module is started here.
void NoPaste(int32_t, int32_t, int32_t, float, float, int32_t) {}
void NoChange() {}

// The module under test hosts a session as player id 1 and peer_ joins it as id 2, both over
// network_ and in this process. Each test starts with the join already reported, so the next thing
// ReceiveNetMessage finds is the echoed message.
class NetMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "50", 1);
    platform::fs::ResetFolders();
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::ErrorState()->code = 0;
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    platform::PresentParams params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 48;
    device_ = platform::CreateNullDevice(params);
    g_device = device_.get();
    links_.display.GetDirect3DDevice = &CurrentDevice;
    links_.sprite.PasteImage = &NoPaste;
    links_.sprite.ImagesChanged = &NoChange;
    core_->CurrentSurface = device_->GetBackBuffer();
    engine::memblock::FillEntries(links_);
    engine::memblock::SetErrorHandler(engine::core::ErrorState());
    engine::memblock::PassCoreData(core_);
    engine::memblock::Constructor();
    engine::image::FillEntries(links_);
    engine::image::Constructor();
    engine::image::LinkSprites();
    engine::image::SetErrorHandler(engine::core::ErrorState());
    engine::image::PassCoreData(core_);
    engine::bitmap::FillEntries(links_);
    engine::bitmap::Constructor();
    engine::bitmap::SetErrorHandler(engine::core::ErrorState());
    engine::bitmap::PassCoreData(core_);
    engine::world::FillEntries(links_);
    o3::FillEntries(links_);
    engine::world::Constructor();
    engine::world::PassCoreData(core_);
    o3::Constructor();
    o3::SetErrorHandler(engine::core::ErrorState());
    o3::PassCoreData(core_);
    engine::sound::FillEntries(links_);
    engine::sound::SetErrorHandler(engine::core::ErrorState());
    engine::sound::PassCoreData(core_);
    platform::audio::DeviceConfig config;
    config.loopback = true;
    config.sampleRate = 44100;
    platform::audio::SetDeviceConfig(config);
    ASSERT_EQ(engine::sound::Constructor(), 1);
    en::FillEntries(links_);
    en::SetErrorHandler(engine::core::ErrorState());
    en::PassCoreData(core_);
    en::Constructor();
    // The module gets its endpoint from network_ instead of a real transport. The lambda holds
    // this, which is why TearDown takes the factory away again.
    en::SetTransportFactory([this] { return std::unique_ptr<pn::Transport>(network_.MakeEndpoint()); });
    platform::SetClock(&clock_);

    HostNetSession("Battle", "Host", 4, 2);
    peer_ = std::make_unique<Machine>(network_, false);
    clock_.machines.push_back(peer_.get());
    ASSERT_TRUE(peer_->SearchAndConnect());
    ASSERT_EQ(peer_->replies.size(), 1u);
    peer_->AskToJoin("Peer");
    // The join is read here to get it out of the way: the receive loop stops at a player event,
    // and the single ReceiveNetMessage in EchoBack could otherwise stop there without a message.
    ASSERT_EQ(NetPlayerJoined(), 1);
  }
  void TearDown() override {
    // The network module goes first, while its factory, the clock and the link table still stand.
    // These live in the fixture, but the core data outlives it, so the pointers to them are
    // cleared before the members are destroyed.
    en::Destructor();
    en::SetTransportFactory(nullptr);
    platform::SetClock(nullptr);
    engine::sound::Destructor();
    o3::Destructor();
    engine::world::Destructor();
    engine::image::Destructor();
    engine::bitmap::Destructor();
    engine::memblock::Destructor();
    core_->Links = nullptr;
  }
  int32_t Code() { return engine::core::ErrorState()->code; }
  // The peer sends back the one message it got; the module makes it current.
  int32_t EchoBack() {
    // Service takes in what the module sent. The count shows that one send made exactly one
    // message, and an empty result returns 0, which no caller expects as a kind.
    peer_->Service();
    const auto got = peer_->Messages();
    EXPECT_EQ(got.size(), 1u);
    if (got.empty()) return 0;
    // The body is passed on byte for byte and holds the kind and the data; just the envelope is
    // new, from id 2 to id 1. Clearing got afterwards keeps a second call from counting this
    // message again.
    peer_->Send(en::Class::Data, 2, 1, got[0].body);
    peer_->got.clear();
    ReceiveNetMessage();
    return NetMessageKind();
  }

  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  std::unique_ptr<platform::Device> device_;
  pn::NullNetwork network_;
  NetworkClock clock_;
  std::unique_ptr<Machine> peer_;
};

std::vector<uint8_t> ImagePixels(int32_t image) {
  int32_t w = 0, h = 0, bits = 0, size = 0;
  uint8_t* data = nullptr;
  // The call with 1 gives the pointer and the call with 0 ends its use, so the bytes are copied in
  // between. An image without data gives an empty vector, and two of those would compare equal, so
  // the test checks the size as well.
  engine::image::GetImageData(image, &w, &h, &bits, &data, &size, 1);
  std::vector<uint8_t> out;
  if (data != nullptr) out.assign(data, data + size);
  engine::image::GetImageData(image, nullptr, nullptr, nullptr, &data, nullptr, 0);
  return out;
}

TEST_F(NetMedia, AnImageComesBackEqual) {
  const uint32_t pixels[6] = {0xFF010203u, 0x80040506u, 0, 0xFFFFFFFFu, 0x12345678u, 0xFF00FF00u};
  // Three by two pixels of 32 bits make 24 bytes, the size of the array. The alpha values differ,
  // 0xFF, 0x80, 0 and 0x12 among them, so a copy that dropped alpha would not match.
  engine::image::SetImageData(3, 3, 2, 32, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
  SendNetImage(1, 3, 1);
  ASSERT_EQ(Code(), 0);
  ASSERT_EQ(EchoBack(), 5);
  NetMessageToImage(4);
  ASSERT_EQ(Code(), 0);
  EXPECT_EQ(ImagePixels(4), ImagePixels(3));
  EXPECT_EQ(ImagePixels(4).size(), sizeof pixels);
  SendNetImage(1, 12, 1);
  EXPECT_EQ(Code(), 502);
}

std::vector<uint8_t> BitmapPixels(int32_t bitmap, int32_t& width, int32_t& height) {
  int32_t bits = 0, size = 0;
  uint8_t* data = nullptr;
  engine::bitmap::GetBitmapData(bitmap, &width, &height, &bits, &data, &size, 1);
  std::vector<uint8_t> out;
  if (data != nullptr) out.assign(data, data + size);
  engine::bitmap::GetBitmapData(bitmap, nullptr, nullptr, nullptr, &data, nullptr, 0);
  return out;
}

TEST_F(NetMedia, ABitmapComesBackEqual) {
  std::vector<uint32_t> pixels(5 * 3);
  // Each pixel differs: number 14, the last, is 0xFF0E1C2A. Width 5 and height 3 differ too, so
  // swapped sizes or rows out of order would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203u);
  engine::bitmap::SetBitmapData(2, 5, 3, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  ASSERT_EQ(Code(), 0);
  SendNetBitmap(1, 2, 1);
  ASSERT_EQ(Code(), 0);
  ASSERT_EQ(EchoBack(), 6);
  NetMessageToImage(4);  // a bitmap message is not an image
  EXPECT_EQ(engine::image::ImageExists(4), 0);
  // The message is still there after NetMessageToImage turned it down, so asking for the wrong
  // kind does not use up the data.
  NetMessageToBitmap(3);
  ASSERT_EQ(Code(), 0);
  int32_t w2 = 0, h2 = 0, w3 = 0, h3 = 0;
  const std::vector<uint8_t> original = BitmapPixels(2, w2, h2), copy = BitmapPixels(3, w3, h3);
  EXPECT_EQ(w3, 5);
  EXPECT_EQ(h3, 3);
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(copy, original);
  SendNetBitmap(1, 12, 1);  // no such bitmap
  EXPECT_EQ(Code(), 1002);
}

TEST_F(NetMedia, ASoundComesBackEqual) {
  ASSERT_TRUE(audiotest::WriteTone("tone.wav", {.seconds = 0.25}));
  LoadSound("tone.wav", 1);
  ASSERT_EQ(Code(), 0);
  SendNetSound(1, 1, 1);
  ASSERT_EQ(Code(), 0);
  ASSERT_EQ(EchoBack(), 7);
  NetMessageToSound(2);
  ASSERT_EQ(Code(), 0);
  SoundToMemblock(1, 10);
  SoundToMemblock(2, 11);
  ASSERT_EQ(MemblockSize(10), MemblockSize(11));
  // Every 97th byte is compared, which keeps the loop short. An odd step moves through the byte
  // positions of even-sized samples instead of staying on one.
  for (int i = 0; i < MemblockSize(10); i += 97) ASSERT_EQ(MemblockByte(10, i), MemblockByte(11, i)) << i;
}

TEST_F(NetMedia, AMeshComesBackEqual) {
  MakeObjectCube(90, 2.0f);
  const o3::MeshRecord* source = o3::ObjectInSlot(90)->rootFrame->mesh;
  // The source mesh belongs to the object, so a copy is stored as mesh 5 before DeleteObject. The
  // identity matrix leaves the vertices where they are; the new record is handed to StoreMesh and
  // not freed here.
  auto* copy = new o3::MeshRecord();
  const o3::Mat4 identity = o3::IdentityMatrix();
  ASSERT_TRUE(o3::CopyMesh(0, copy, source, &identity));
  ASSERT_TRUE(o3::StoreMesh(5, copy));
  DeleteObject(90);
  SendNetMesh(1, 5, 1);
  ASSERT_EQ(Code(), 0);
  ASSERT_EQ(EchoBack(), 8);
  NetMessageToMesh(6);
  ASSERT_EQ(Code(), 0);
  MeshToMemblock(5, 10);
  MeshToMemblock(6, 11);
  ASSERT_GT(MemblockSize(10), 12);
  ASSERT_EQ(MemblockSize(10), MemblockSize(11));
  for (int i = 0; i < MemblockSize(10); ++i) ASSERT_EQ(MemblockByte(10, i), MemblockByte(11, i)) << i;
}

}  // namespace
