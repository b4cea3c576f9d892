// Sounds, meshes and engine arrays through memory blocks, with the real sound
// (loopback device) and 3D object modules as partners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/commands/memblock.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/exchange.h"
#include "engine/memblock/headers.h"
#include "engine/memblock/memblock.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "platform/audio/device.h"
#include "tests/engine/sound/audio_test_files.h"
#include "tests/support/test_helpers.h"

namespace {

namespace mb = engine::memblock;
namespace o3 = engine::object3d;
namespace snd = engine::sound;

// The loopback device is set to this rate, and the render lengths below are fractions of it: kRate
// / 5 is 8,820 frames, or 0.2 seconds.
constexpr int kRate = 44100;

class BlockExchange : public ::testing::Test {
 protected:
  // Brings up the real modules in dependency order. Each module writes its entries into links_
  // before it is passed the core data, and the error handlers share one ErrorState, so Error()
  // sees a code no matter which module raised it.
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    core_->BaseFolder[0] = '\0';
    mb::FillEntries(links_);
    mb::SetErrorHandler(engine::core::ErrorState());
    mb::PassCoreData(core_);
    mb::Constructor();
    engine::world::FillEntries(links_);
    o3::FillEntries(links_);
    engine::world::Constructor();
    engine::world::PassCoreData(core_);
    o3::Constructor();
    o3::SetErrorHandler(engine::core::ErrorState());
    o3::PassCoreData(core_);
    snd::FillEntries(links_);
    snd::SetErrorHandler(engine::core::ErrorState());
    snd::PassCoreData(core_);
    platform::audio::DeviceConfig config;
    // The device settings have to be in place before snd::Constructor runs. Loopback lets Render
    // fetch the mixed output as numbers that a test can compare.
    config.loopback = true;
    config.sampleRate = kRate;
    platform::audio::SetDeviceConfig(config);
    ASSERT_EQ(snd::Constructor(), 1);
    ClearError();
  }
  // Shuts down in the reverse order of SetUp. The Links pointer is cleared last because links_ is
  // a member of the fixture and dies with it, while the core data is reached through a global
  // accessor.
  void TearDown() override {
    snd::Destructor();
    o3::Destructor();
    engine::world::Destructor();
    mb::Destructor();
    core_->Links = nullptr;
  }
  static void ClearError() { engine::core::ErrorState()->code = 0; }
  static int32_t Error() { return engine::core::ErrorState()->code; }
  // Copies the block, so the result stays valid after the block is changed or replaced.
  // GetMemblockPtr gives the address as an integer, hence the cast.
  static std::vector<uint8_t> Bytes(int32_t block) {
    auto* p = reinterpret_cast<const uint8_t*>(GetMemblockPtr(block));
    return std::vector<uint8_t>(p, p + MemblockSize(block));
  }
  // Copies the samples out between two GetSoundData calls, the first with flag 1 and the second
  // with 0. The pointer is used only between them, and a null pointer gives an empty vector.
  static std::vector<uint8_t> Samples(int32_t sound) {
    uint8_t* data = nullptr;
    int32_t size = 0;
    snd::GetSoundData(sound, nullptr, nullptr, nullptr, &data, &size, 1, nullptr);
    std::vector<uint8_t> out;
    if (data) out.assign(data, data + size);
    snd::GetSoundData(sound, nullptr, nullptr, nullptr, &data, nullptr, 0, nullptr);
    return out;
  }
  // Returns two floats per frame, so 8,820 frames give 17,640 values. A failed render is recorded
  // as a test failure, but the buffer is still returned.
  static std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(platform::audio::RenderLoopback(out.data(), frames));
    return out;
  }
  // A table mesh holding a copy of a cube object's mesh (24 vertices, 36 indices).
  static void MakeCubeMesh(int32_t mesh) {
    MakeObjectCube(90, 2.0f);
    // The source mesh belongs to object 90, which is a temporary. The copy has to be finished
    // before DeleteObject(90) at the end.
    const o3::MeshRecord* source = o3::ObjectInSlot(90)->rootFrame->mesh;
    auto* copy = new o3::MeshRecord();
    const o3::Mat4 identity = o3::IdentityMatrix();
    // Fatal assertions return from the enclosing function, which must therefore be void. That is
    // why the helper takes a mesh number instead of returning the mesh.
    ASSERT_TRUE(o3::CopyMesh(0, copy, source, &identity));
    ASSERT_EQ(copy->indexCount, 36);
    // StoreMesh takes over the record allocated above; nothing here deletes it.
    ASSERT_TRUE(o3::StoreMesh(mesh, copy));
    DeleteObject(90);
  }

  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
};

TEST_F(BlockExchange, AToneMakesAHeaderedBlockAndPlaysBackTheSame) {
  ASSERT_TRUE(audiotest::WriteTone("tone.wav", {.seconds = 1.0}));
  LoadSound("tone.wav", 1);
  ASSERT_EQ(Error(), 0);
  SoundToMemblock(1, 4);
  ASSERT_EQ(Error(), 0);
  ASSERT_EQ(MemblockSize(4), 44128);  // 28 bytes of header, 22,050 16-bit samples
  // The header is seven dwords, 28 bytes. For 16-bit mono the block align is 1 * 16 / 8 = 2, and
  // the bytes per second are 22,050 * 2 = 44,100.
  const uint32_t expected[7] = {1, 1, 22050, 44100, 2, 16, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<uint32_t>(MemblockDword(4, 4 * i)), expected[i]) << "field " << i;
  const std::vector<uint8_t> original = Samples(1);
  const std::vector<uint8_t> block = Bytes(4);
  ASSERT_EQ(original.size(), 44100u);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), block.begin() + 28));

  MemblockToSound(4, 2);
  ASSERT_EQ(Error(), 0);
  EXPECT_EQ(Samples(2), original);
  // Played one after the other on the loopback device, the two give the same output.
  std::vector<float> played[2];
  for (int32_t sound : {1, 2}) {
    PlaySound(sound);
    played[sound - 1] = Render(kRate / 5);
    StopSound(sound);
    // These 2,205 frames are thrown away, so that nothing left over from the first sound gets into
    // the recording of the second.
    Render(kRate / 20);
  }
  float peak = 0, largestGap = 0;
  for (size_t i = 0; i < played[0].size(); ++i) {
    peak = std::max(peak, std::fabs(played[0][i]));
    largestGap = std::max(largestGap, std::fabs(played[0][i] - played[1][i]));
  }
  // Without a minimum peak, two silent recordings would count as equal.
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(largestGap, 1e-4f);
}

TEST_F(BlockExchange, ACubeMeshRoundTrips) {
  MakeCubeMesh(1);
  MeshToMemblock(1, 2);
  ASSERT_EQ(Error(), 0);
  // A mesh block has no index list: the 24 indexed vertices are written out as 36, one per index,
  // of 32 bytes each. With the 12-byte header that makes 1,164 bytes.
  ASSERT_EQ(MemblockSize(2), 12 + 36 * 32);
  EXPECT_EQ(MemblockDword(2, 0), 0x112);
  EXPECT_EQ(MemblockDword(2, 4), 32);
  EXPECT_EQ(MemblockDword(2, 8), 36);
  MemblockToMesh(2, 5);
  ASSERT_EQ(Error(), 0);
  const o3::MeshRecord* made = o3::FindMesh(5);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->vertexCount, 36);
  EXPECT_EQ(made->primitiveType, 4);
  const std::vector<uint8_t> block = Bytes(2);
  EXPECT_TRUE(std::equal(made->vertices.begin(), made->vertices.end(), block.begin() + 12));
  // And back again: the same block.
  MeshToMemblock(5, 3);
  // Mesh 5 already has one vertex per index, so the second trip expands nothing further.
  EXPECT_EQ(Bytes(3), block);
}

TEST_F(BlockExchange, ErrorCodesTable) {
  MakeCubeMesh(1);
  MakeMemblock(7, 8);
  struct Case {
    const char* what;
    void (*run)();
    int32_t code;
  };
  // Several cases also fix the order of the checks. Sound 1 does not exist, yet block 258 gives
  // 5101, so the block number is checked before the sound is looked up. Block 1 does not exist
  // either, yet sound number 22,000,000 gives 3001, so that number is checked before the block is
  // looked up.
  const Case cases[] = {
      {"sound number 0", [] { SoundToMemblock(0, 1); }, 3001},
      {"sound number 22,000,000", [] { MemblockToSound(1, 22000000); }, 3001},
      {"missing sound", [] { SoundToMemblock(9, 1); }, 3004},
      {"mesh number 0", [] { MeshToMemblock(0, 1); }, 7001},
      {"mesh number 22,000,000", [] { MemblockToMesh(1, 22000000); }, 7001},
      {"missing mesh", [] { MeshToMemblock(9, 1); }, 7003},
      {"block 0", [] { MeshToMemblock(1, 0); }, 5101},
      {"block 258", [] { SoundToMemblock(1, 258); }, 5101},
      {"missing block to mesh", [] { MemblockToMesh(9, 2); }, 5103},
      {"missing block to sound", [] { MemblockToSound(9, 2); }, 5103},
      {"a mesh header claiming more vertices than the block holds", [] { MemblockToMesh(7, 2); }, 5105},
  };
  // Block 7 has room for the first two header fields but not for the third, the vertex count at
  // offset 8.
  WriteMemblockDword(7, 0, 0x112);
  WriteMemblockDword(7, 4, 32);
  for (const Case& c : cases) {
    ClearError();
    c.run();
    EXPECT_EQ(Error(), c.code) << c.what;
  }
  // A missing sound or mesh leaves the target block as it was.
  EXPECT_EQ(MemblockExists(1), 0);
}

TEST_F(BlockExchange, ARefusedBlockKeepsTheStoredMesh) {
  MakeCubeMesh(1);
  MeshToMemblock(1, 2);
  MakeCubeMesh(4);
  // Keeping the pointer lets the loop prove that the very same record is still stored, not an
  // equal replacement.
  const o3::MeshRecord* stored = o3::FindMesh(4);
  struct Case {
    const char* what;
    int32_t position;
    int32_t value;
  };
  const Case cases[] = {
      {"vertex format 0", 0, 0},
      {"a vertex size other than the format's", 4, 28},
      {"a format the engine cannot lay out", 0, 0x0E},
  };
  for (const Case& c : cases) {
    // Writes a valid block again for each case, so that exactly one field is wrong at a time.
    MeshToMemblock(1, 2);
    WriteMemblockDword(2, c.position, c.value);
    ClearError();
    MemblockToMesh(2, 4);
    EXPECT_EQ(Error(), 5105) << c.what;
    EXPECT_EQ(o3::FindMesh(4), stored) << c.what;
    EXPECT_EQ(o3::FindMesh(4)->indexCount, 36) << c.what;
  }
}

TEST_F(BlockExchange, ArraysRoundTripWithTheirLayout) {
  engine::core::EngineArray* a = MakeEngineArray(4, 10);
  ASSERT_NE(a, nullptr);
  const uint8_t* p = mb::EngineArrayAddress(a);
  // The element size and the count sit in front of the array's address, at -16 and -12. For this
  // array of 10 elements the data starts 20 bytes after that address.
  EXPECT_EQ(mb::LoadU32(p - 16), 4u);
  EXPECT_EQ(mb::LoadU32(p - 12), 10u);
  EXPECT_EQ(mb::EngineArrayElements(a), p + 5 * 4);
  for (int32_t i = 0; i < 10; ++i) mb::StoreU32(mb::EngineArrayElements(a) + 4 * i, static_cast<uint32_t>(i * 1000));
  MemblockFromArray(a, 3);
  ASSERT_EQ(Error(), 0);
  // The block gets the bare elements without a header: 10 * 4 = 40 bytes. The last element, 9 *
  // 1000, is therefore at offset 36.
  ASSERT_EQ(MemblockSize(3), 40);
  EXPECT_EQ(MemblockDword(3, 36), 9000);

  engine::core::EngineArray* b = MakeEngineArray(4, 10);
  ArrayFromMemblock(3, b);
  EXPECT_EQ(std::memcmp(mb::EngineArrayElements(a), mb::EngineArrayElements(b), 40), 0);

  // A block shorter than the array: 5105 and nothing copied.
  engine::core::EngineArray* c = MakeEngineArray(4, 11);
  ArrayFromMemblock(3, c);
  EXPECT_EQ(Error(), 5105);
  // The array needs 44 bytes and the block has 40. Element 9 would have fitted, so its zero shows
  // that no partial copy was made.
  EXPECT_EQ(mb::LoadU32(mb::EngineArrayElements(c) + 36), 0u);

  engine::core::EngineArray* empty = MakeEngineArray(0, 5);
  // std::function is needed here because the lambdas capture the local arrays, which a plain
  // function pointer cannot do.
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {"no array to a block", [] { MemblockFromArray(nullptr, 3); }, 109},
      {"no array from a block", [] { ArrayFromMemblock(3, nullptr); }, 109},
      {"element size 0 to a block", [&] { MemblockFromArray(empty, 3); }, 53},
      {"element size 0 from a block", [&] { ArrayFromMemblock(3, empty); }, 53},
      {"block out of range", [&] { MemblockFromArray(a, 258); }, 5101},
      {"missing block", [&] { ArrayFromMemblock(9, b); }, 5103},
  };
  for (const Case& k : cases) {
    ClearError();
    k.run();
    EXPECT_EQ(Error(), k.code) << k.what;
  }
  // The product is 2^32 bytes, which would wrap to 0 in 32-bit arithmetic.
  EXPECT_EQ(MakeEngineArray(1 << 20, 1 << 12), nullptr);  // more than a block can ever hold
  for (engine::core::EngineArray* x : {a, b, c, empty}) DeleteEngineArray(x);
}

TEST_F(BlockExchange, TablesAreViewsOfTheBlocks) {
  MakeMemblock(3, 10);
  MakeMemblock(257, 1);
  engine::core::MemblockTableView view = GetMemblockTables();
  // The tables are indexed by block number, so 258 entries cover 0 to 257. A number without a
  // block has a null pointer and size 0.
  ASSERT_EQ(view.count, 258);
  EXPECT_EQ(reinterpret_cast<intptr_t>(view.pointers[3]), GetMemblockPtr(3));
  EXPECT_EQ(view.sizes[3], 10);
  EXPECT_EQ(view.sizes[257], 1);
  EXPECT_EQ(view.pointers[4], nullptr);
  EXPECT_EQ(view.sizes[4], 0);
  // The entry that FillEntries put into the link table leads to the same storage as the direct
  // call.
  EXPECT_EQ(links_.memblock.GetMemblockTables().pointers[3], view.pointers[3]);
}

}  // namespace
