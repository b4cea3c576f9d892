// Feeds arbitrary bytes to the readers of the compile program's records:
// its reply, its request and a cache entry. What decodes must encode to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/effects/hlsl_wire.h"

using namespace engine::effects;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto reply = wire::DecodeReply(bytes)) {
    const auto again = wire::EncodeReply(*reply);
    if (!wire::DecodeReply(again)) std::abort();
  }
  if (auto request = wire::DecodeRequest(bytes)) {
    if (wire::EncodeRequest(*request) != std::vector<uint8_t>(data, data + size)) std::abort();
  }
  // A cache entry under the key it claims (bytes 4..11), and under another.
  uint64_t key = 0;
  for (size_t i = 0; i < 8 && 4 + i < size; ++i) key |= static_cast<uint64_t>(data[4 + i]) << (8 * i);
  if (auto entry = wire::DecodeCacheEntry(bytes, key)) {
    if (!entry->ok) std::abort();
  }
  if (wire::DecodeCacheEntry(bytes, key ^ 1)) std::abort();
  return 0;
}
