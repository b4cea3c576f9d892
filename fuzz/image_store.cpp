// Fuzzes the packed image store's reader: what it accepts holds no more
// bytes than the file and writes back.
#include <cstddef>
#include <cstdint>

#include "engine/image/image_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto entries = engine::image::ReadImageStore(data, size);
  if (!entries) return 0;
  size_t total = 0;
  for (const auto& e : *entries) {
    if (e.name.empty() || e.name.size() >= engine::image::kMaxStoreName) __builtin_trap();
    total += e.bytes.size();
  }
  if (total > size) __builtin_trap();
  if (engine::image::WriteImageStore(*entries).empty()) __builtin_trap();
  return 0;
}
