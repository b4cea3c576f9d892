/*
 * Checks memory blocks at three levels: the commands that make, read, write, copy and delete them,
 * the functions that build and read blocks with an image, sound or mesh header, and the header
 * checks on raw bytes. The fixture starts the module afresh for each test and sends errors to one
 * shared ErrorState, which keeps its code until it is cleared or another error replaces it.
 * Table-driven tests therefore clear it before each case. The header checks need no running module
 * and use plain byte vectors, some built here and some read from sample files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/commands/memblock.h"
#include "engine/core/error.h"
#include "engine/memblock/headers.h"
#include "engine/memblock/memblock.h"
#include "tests/support/test_helpers.h"

namespace {

namespace mb = engine::memblock;
using engine::core::ImageMemblockHeader;
using engine::core::MeshMemblockHeader;
using engine::core::SoundMemblockHeader;

// Tests reuse the same low block numbers. That works because Constructor and Destructor run around
// each one; making a block that still existed would raise 5102.
class Memblocks : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    mb::SetErrorHandler(engine::core::ErrorState());
    mb::PassCoreData(engine::core::GetCoreData());
    mb::Constructor();
    ClearError();
  }
  void TearDown() override { mb::Destructor(); }
  static void ClearError() { engine::core::ErrorState()->code = 0; }
  static int32_t Error() { return engine::core::ErrorState()->code; }
  // Takes a copy through the integer address. For a missing block both calls give 0, so the vector
  // is empty, but error 5103 is raised.
  static std::vector<uint8_t> Bytes(int32_t block) {
    auto* p = reinterpret_cast<const uint8_t*>(GetMemblockPtr(block));
    return std::vector<uint8_t>(p, p + MemblockSize(block));
  }
};

TEST_F(Memblocks, DwordIsStoredLittleEndianAndReadBackByWidth) {
  MakeMemblock(1, 4);
  EXPECT_EQ(Bytes(1), (std::vector<uint8_t>{0, 0, 0, 0}));
  // 258 is 1 * 256 + 2, so the lowest byte, 2, comes first and the byte at offset 1 is 1.
  WriteMemblockDword(1, 0, 258);
  EXPECT_EQ(Bytes(1), (std::vector<uint8_t>{0x02, 0x01, 0x00, 0x00}));
  EXPECT_EQ(MemblockWord(1, 0), 258);
  EXPECT_EQ(MemblockByte(1, 1), 1);
  EXPECT_EQ(MemblockDword(1, 0), 258);
  WriteMemblockFloat(1, 0, 0.5f);
  // 0.5f has the bit pattern 0x3F000000, and its highest byte is stored last.
  EXPECT_EQ(Bytes(1), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x3F}));
  EXPECT_EQ(MemblockFloat(1, 0), 0.5f);
  WriteMemblockDword(1, 0, -2);
  EXPECT_EQ(MemblockDword(1, 0), -2);
  EXPECT_EQ(Error(), 0);
}

TEST_F(Memblocks, ReadsOutsideTheBlockRaiseTheirCodeAndGiveZero) {
  MakeMemblock(1, 4);
  // Sets each byte to 0xFF, so that a successful read cannot be mistaken for the 0 that a refused
  // read returns. Bytes and words come back unsigned, as 255 and 65535, while the dword comes back
  // as -1.
  WriteMemblockDword(1, 0, -1);
  struct Case {
    const char* what;
    int32_t (*read)(int32_t, int32_t);
    int32_t block, position, value, code;
  };
  // The whole width has to fit in the block. In 4 bytes the last valid position is 3 for a byte, 2
  // for a word and 0 for a dword.
  const Case cases[] = {
      {"dword at 1 of 4 bytes", MemblockDword, 1, 1, 0, 5105},
      {"dword at 0", MemblockDword, 1, 0, -1, 0},
      {"byte at 4", MemblockByte, 1, 4, 0, 5105},
      {"byte at 3", MemblockByte, 1, 3, 255, 0},
      {"byte at -1", MemblockByte, 1, -1, 0, 5105},
      {"word at 3", MemblockWord, 1, 3, 0, 5105},
      {"word at 2", MemblockWord, 1, 2, 65535, 0},
      {"block 0", MemblockByte, 0, 0, 0, 5101},
      {"block 258", MemblockByte, 258, 0, 0, 5101},
      {"missing block", MemblockByte, 2, 0, 0, 5103},
  };
  for (const Case& c : cases) {
    ClearError();
    EXPECT_EQ(c.read(c.block, c.position), c.value) << c.what;
    EXPECT_EQ(Error(), c.code) << c.what;
  }
  ClearError();
  // The float read returns another type than the table's function pointer, so it is checked on its
  // own.
  EXPECT_EQ(MemblockFloat(1, 1), 0.0f);
  EXPECT_EQ(Error(), 5105);
  ClearError();
  EXPECT_EQ(MemblockSize(9), 0);
  EXPECT_EQ(Error(), 5103);
  ClearError();
  EXPECT_EQ(GetMemblockPtr(9), 0);
  EXPECT_EQ(Error(), 5103);
}

TEST_F(Memblocks, MakingChecksNumberSizeAndAnExistingBlock) {
  MakeMemblock(1, 4);
  WriteMemblockDword(1, 0, 77);
  // Making a block does not replace one with the same number: the old size and contents survive.
  MakeMemblock(1, 16);
  EXPECT_EQ(Error(), 5102);
  EXPECT_EQ(MemblockSize(1), 4);
  EXPECT_EQ(MemblockDword(1, 0), 77);

  struct Case { int32_t block, size, code; };
  // Valid block numbers run from 1 to 257, and the size must be positive.
  const Case cases[] = {{0, 4, 5101}, {258, 4, 5101}, {2, 0, 5106}, {2, -5, 5106}, {256, 1, 0}, {257, 8, 0}};
  for (const Case& c : cases) {
    ClearError();
    MakeMemblock(c.block, c.size);
    EXPECT_EQ(Error(), c.code) << c.block << " " << c.size;
  }
  EXPECT_EQ(MemblockExists(257), 1);
  EXPECT_EQ(MemblockExists(2), 0);
  ClearError();
  // A number out of range is an error even for this query, on top of the answer 0.
  EXPECT_EQ(MemblockExists(300), 0);
  EXPECT_EQ(Error(), 5101);

  ClearError();
  DeleteMemblock(257);
  EXPECT_EQ(MemblockExists(257), 0);
  DeleteMemblock(257);
  EXPECT_EQ(Error(), 5103);
}

TEST_F(Memblocks, WritesRefuseValuesTooWideAndKeepTheOldBytes) {
  MakeMemblock(1, 4);
  // Stored as 44 33 22 11. Each refused write below has to leave these four bytes alone.
  WriteMemblockDword(1, 0, 0x11223344);
  WriteMemblockByte(1, 0, 256);
  EXPECT_EQ(Error(), 5107);
  ClearError();
  WriteMemblockWord(1, 0, 65536);
  EXPECT_EQ(Error(), 5108);
  ClearError();
  // A dword at offset 2 would cover bytes 2 to 5 of a 4-byte block.
  WriteMemblockDword(1, 2, 5);
  EXPECT_EQ(Error(), 5105);
  EXPECT_EQ(MemblockDword(1, 0), 0x11223344);
  ClearError();
  WriteMemblockByte(1, 3, 255);
  WriteMemblockWord(1, 0, 65535);
  EXPECT_EQ(Error(), 0);
  // The word fills bytes 0 and 1 and the byte write fills byte 3, so 0x22 is what remains of the
  // first value.
  EXPECT_EQ(Bytes(1), (std::vector<uint8_t>{0xFF, 0xFF, 0x22, 0xFF}));
}

TEST_F(Memblocks, CopyNeedsBothRangesInsideTheirBlocks) {
  MakeMemblock(1, 4);
  MakeMemblock(2, 4);
  for (int i = 0; i < 4; ++i) WriteMemblockByte(1, i, 10 + i);
  const std::vector<uint8_t> zeros{0, 0, 0, 0};

  // Copying zero bytes is allowed as long as both positions lie inside their blocks. In the table
  // below the same count fails at position 4, one past the last byte.
  CopyMemblock(1, 2, 0, 0, 0);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Bytes(2), zeros);

  struct Case { const char* what; int32_t from, to, fromPos, toPos, bytes, code; };
  const Case refused[] = {
      {"one byte past the target", 1, 2, 0, 1, 4, 5105},
      {"one byte past the source", 1, 2, 1, 0, 4, 5105},
      {"negative count", 1, 2, 0, 0, -1, 5105},
      {"negative position", 1, 2, -1, 0, 1, 5105},
      {"position at the end", 1, 2, 4, 0, 0, 5105},
      {"block 256", 1, 256, 0, 0, 1, 5101},
      {"missing block", 1, 3, 0, 0, 1, 5103},
  };
  // Block 256 really exists here, so its 5101 comes from the number itself. Copying refuses a
  // number that MakeMemblock accepts.
  MakeMemblock(256, 4);
  for (const Case& c : refused) {
    ClearError();
    CopyMemblock(c.from, c.to, c.fromPos, c.toPos, c.bytes);
    EXPECT_EQ(Error(), c.code) << c.what;
    EXPECT_EQ(Bytes(2), zeros) << c.what;
  }
  ClearError();
  // Takes source bytes 1 to 3, which are 11, 12 and 13. The target's last byte is not covered and
  // stays 0.
  CopyMemblock(1, 2, 1, 0, 3);
  EXPECT_EQ(Bytes(2), (std::vector<uint8_t>{11, 12, 13, 0}));
  // A simple forward loop would read bytes it had just written and give 10, 10, 10, 10. The
  // expected result needs a copy that handles overlap.
  CopyMemblock(1, 1, 0, 1, 3);  // overlapping, within one block
  EXPECT_EQ(Bytes(1), (std::vector<uint8_t>{10, 10, 11, 12}));
  EXPECT_EQ(Error(), 0);
}

TEST_F(Memblocks, ImageBlockHasItsHeaderAndComesBackWhole) {
  // A 2 x 2 picture of 32 bits per pixel.
  std::vector<uint8_t> pixels(16);
  // The values run from 0 to 105 without repeating, so a shifted or swapped byte would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(mb::MakeImageBlock(5, ImageMemblockHeader{2, 2, 32}, pixels.data(), pixels.size()), 1);
  // 12 bytes of header and 2 * 2 * 4 = 16 bytes of pixels.
  EXPECT_EQ(MemblockSize(5), 28);
  EXPECT_EQ(MemblockDword(5, 0), 2);
  EXPECT_EQ(MemblockDword(5, 4), 2);
  EXPECT_EQ(MemblockDword(5, 8), 32);

  ImageMemblockHeader header;
  const uint8_t* data = nullptr;
  size_t length = 0;
  ASSERT_EQ(mb::ReadImageBlock(5, &header, &data, &length), 1);
  EXPECT_EQ(header.width, 2u);
  EXPECT_EQ(header.bitsPerPixel, 32u);
  EXPECT_EQ(std::vector<uint8_t>(data, data + length), pixels);

  // Making replaces an existing block; a short block is refused.
  MakeMemblock(6, 8);
  ClearError();
  // Block 6 has 8 bytes, fewer than the 12 of an image header.
  EXPECT_EQ(mb::ReadImageBlock(6, &header, &data, &length), 0);
  EXPECT_EQ(Error(), 5105);
  // No DeleteMemblock is needed first, unlike with MakeMemblock. The new size is 12 + 1 = 13.
  ASSERT_EQ(mb::MakeImageBlock(6, ImageMemblockHeader{1, 1, 8}, pixels.data(), 1), 1);
  EXPECT_EQ(MemblockSize(6), 13);
  ClearError();
  EXPECT_EQ(mb::ReadImageBlock(7, &header, &data, &length), 0);
  EXPECT_EQ(Error(), 5103);
  // The error is not cleared before this call, so the check also shows that a later code takes the
  // place of an earlier one.
  EXPECT_EQ(mb::MakeImageBlock(258, ImageMemblockHeader{1, 1, 8}, pixels.data(), 1), 0);
  EXPECT_EQ(Error(), 5101);
}

TEST_F(Memblocks, SoundAndMeshBlocksKeepTheirHeaders) {
  // Six bytes are not a whole number of the 4-byte sample frames in this header. They still come
  // back complete, not rounded down to 4.
  std::vector<uint8_t> samples{1, 2, 3, 4, 5, 6};
  ASSERT_EQ(mb::MakeSoundBlock(3, SoundMemblockHeader{1, 2, 22050, 88200, 4, 16, 0}, samples.data(), samples.size()), 1);
  EXPECT_EQ(MemblockSize(3), 34);
  SoundMemblockHeader sound;
  const uint8_t* data = nullptr;
  size_t length = 0;
  ASSERT_EQ(mb::ReadSoundBlock(3, &sound, &data, &length), 1);
  EXPECT_EQ(sound.samplesPerSecond, 22050u);
  EXPECT_EQ(sound.bitsPerSample, 16u);
  EXPECT_EQ(std::vector<uint8_t>(data, data + length), samples);

  std::vector<uint8_t> vertices(24, 9);
  ASSERT_EQ(mb::MakeMeshBlock(4, MeshMemblockHeader{0x002, 12, 2}, vertices.data(), vertices.size()), 1);
  MeshMemblockHeader mesh;
  ASSERT_EQ(mb::ReadMeshBlock(4, &mesh, &data, &length), 1);
  EXPECT_EQ(mesh.vertexCount, 2u);
  EXPECT_EQ(length, 24u);
  // The same block with one vertex byte missing claims more than it holds.
  WriteMemblockDword(4, 8, 3);
  ClearError();
  EXPECT_EQ(mb::ReadMeshBlock(4, &mesh, &data, &length), 0);
  EXPECT_EQ(Error(), 5105);
}

// Builds a raw block from little-endian dwords followed by extra zero bytes. Header({2, 2, 32},
// 16) gives 12 + 16 = 28 bytes.
std::vector<uint8_t> Header(std::initializer_list<uint32_t> fields, size_t extra) {
  std::vector<uint8_t> out(fields.size() * 4 + extra);
  size_t i = 0;
  for (uint32_t f : fields) mb::StoreU32(out.data() + 4 * i++, f);
  return out;
}

TEST(MemblockHeaders, ClaimsAreCheckedAgainstTheRealSize) {
  struct Case { const char* what; std::vector<uint8_t> block; bool ok; };
  // The size needed is width * height * depth / 8, and spare bytes are accepted: 1 x 1 at 24 bits
  // needs 3 of the 5. In the overflow case 2^31 * 2^31 * 4 is 2^64, which wraps to 0 in 64 bits
  // and would pass a comparison made after the multiplication.
  const Case images[] = {
      {"exact", Header({2, 2, 32}, 16), true},
      {"spare bytes", Header({1, 1, 24}, 5), true},
      {"one byte short", Header({2, 2, 32}, 15), false},
      {"short header", std::vector<uint8_t>(11), false},
      {"zero width", Header({0, 2, 32}, 16), false},
      {"odd depth", Header({2, 2, 12}, 16), false},
      {"width times height overflows", Header({0x80000000u, 0x80000000u, 32}, 16), false},
      {"huge height", Header({1, 0xFFFFFFFFu, 8}, 16), false},
  };
  for (const Case& c : images) {
    ImageMemblockHeader h;
    size_t length = 0;
    EXPECT_EQ(mb::CheckImageHeader(c.block.data(), c.block.size(), h, length), c.ok) << c.what;
  }
  // A count of 0 is a valid empty mesh, but a vertex size of 0 is refused although it would need
  // no data either. 0x10000 * 0x10000 is 2^32, which becomes 0 in 32 bits.
  const Case meshes[] = {
      {"exact", Header({2, 12, 2}, 24), true},
      {"no vertices", Header({2, 12, 0}, 0), true},
      {"short", Header({2, 12, 2}, 23), false},
      {"zero vertex size", Header({2, 0, 5}, 0), false},
      {"count overflows", Header({2, 0x10000, 0x10000}, 8), false},
      {"short header", std::vector<uint8_t>(8), false},
  };
  for (const Case& c : meshes) {
    MeshMemblockHeader h;
    size_t length = 0;
    EXPECT_EQ(mb::CheckMeshHeader(c.block.data(), c.block.size(), h, length), c.ok) << c.what;
  }
  // Seven fields make 28 bytes, and a sound without samples is accepted. The short case has 6 * 4
  // + 3 = 27 bytes. Zero channels or a zero block align are refused whatever follows.
  const Case sounds[] = {
      {"header only", Header({1, 1, 11025, 11025, 1, 8, 0}, 0), true},
      {"short header", Header({1, 1, 11025, 11025, 1, 8}, 3), false},
      {"no channels", Header({1, 0, 11025, 11025, 1, 8, 0}, 4), false},
      {"no block align", Header({1, 1, 11025, 11025, 0, 8, 0}, 4), false},
  };
  for (const Case& c : sounds) {
    SoundMemblockHeader h;
    size_t length = 0;
    EXPECT_EQ(mb::CheckSoundHeader(c.block.data(), c.block.size(), h, length), c.ok) << c.what;
  }
}

// Every sample in tests/malformed/memblock is named after the header kind it
// breaks ("image-...", "sound-...", "mesh-...") and must be refused.
TEST(MemblockHeaders, MalformedSamplesAreRefused) {
  std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/memblock";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = entry.path().filename().string();
    size_t length = 0;
    // Starts as true so that a file whose name matches none of the prefixes fails the test instead
    // of being skipped unnoticed.
    bool accepted = true;
    if (name.rfind("image-", 0) == 0) {
      ImageMemblockHeader h;
      accepted = mb::CheckImageHeader(block.data(), block.size(), h, length);
    } else if (name.rfind("sound-", 0) == 0) {
      SoundMemblockHeader h;
      accepted = mb::CheckSoundHeader(block.data(), block.size(), h, length);
    } else if (name.rfind("mesh-", 0) == 0) {
      MeshMemblockHeader h;
      accepted = mb::CheckMeshHeader(block.data(), block.size(), h, length);
    }
    EXPECT_FALSE(accepted) << name;
    ++seen;
  }
  // An empty folder would otherwise pass without checking anything.
  EXPECT_GT(seen, 0);
}

TEST_F(Memblocks, FileServicesReplaceSilentlyAndNeverGrowPastStorage) {
  MakeMemblock(2, 4);
  WriteMemblockDword(2, 0, 99);
  // Unlike MakeMemblock, this replaces the existing block without an error. The new bytes are
  // zeroed, so the 99 is gone.
  uint8_t* bytes = mb::MakeBlockBytes(2, 8);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(mb::BlockSize(2), 8);
  EXPECT_EQ(MemblockDword(2, 0), 0);
  // A size above the 8 bytes of storage is ignored, while a smaller one takes effect.
  mb::SetBlockSize(2, 64);
  EXPECT_EQ(mb::BlockSize(2), 8);
  mb::SetBlockSize(2, 3);
  EXPECT_EQ(mb::BlockSize(2), 3);
  EXPECT_EQ(mb::MakeBlockBytes(258, 4), nullptr);
  EXPECT_EQ(mb::MakeBlockBytes(3, 0), nullptr);
  mb::ReleaseBlock(2);
  EXPECT_EQ(mb::BlockBytes(2), nullptr);
  EXPECT_EQ(mb::BlockSize(2), 0);
  // None of these functions reports through the error state, not even for block 258, size 0 or a
  // released block. The caller has to look at the null pointer or the zero size.
  EXPECT_EQ(Error(), 0);
}

}  // namespace
