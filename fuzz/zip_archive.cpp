// Fuzzes the zip reader: the end record and central directory, every member's
// local-header checks, and each decoder on its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/world/zip/zip_archive.h"
#include "engine/world/zip/zip_decoders.h"
#include "platform/data_error.h"

using namespace engine::world::zip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (platform::SetDataErrorCapture([](const platform::DataError&) {}), true);
  (void)quiet;
  std::span<const uint8_t> bytes(data, size);
  if (auto directory = ReadDirectory(bytes, "fuzz.zip")) {
    auto read = [&](uint64_t offset, size_t length, uint8_t* to) {
      if (offset > size || length > size - offset) return false;
      std::memcpy(to, data + offset, length);
      return true;
    };
    for (const auto& entry : *directory) {
      // Keep single inputs small: members above 4 MB are left to the size check alone.
      if (entry.uncompressedSize > (4u << 20) && entry.uncompressedSize <= kMaxMemberSize) continue;
      std::vector<uint8_t> out;
      if (ExtractEntry(entry, size, read, "fuzz.zip", out) && out.size() != entry.uncompressedSize) __builtin_trap();
    }
  }
  // The first bytes pick a decoder, its flags and an output size; the rest is the stream.
  if (size >= 3) {
    std::vector<uint8_t> out(1 + (data[1] | data[2] << 8) % 8192);
    std::span<const uint8_t> stream = bytes.subspan(3);
    switch (data[0] % 7) {
      case 0: Unshrink(stream, out); break;
      case 1: case 2: case 3: case 4: Unreduce(stream, data[0] % 7, out); break;
      case 5: Explode(stream, data[0] >> 3, out); break;
      default: Inflate(stream, out); break;
    }
  }
  return 0;
}
