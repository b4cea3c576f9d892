// The manual viewer's contents reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/map/hud/hud.h"

// Parses the input into the shared contents table, then traps if the count, last index or an
// entry's text breaks its bounds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace game::map;
  const int32_t count = ParseManualContents(data, size);
  if (count < 0 || count > kManualContentsSize) __builtin_trap();
  if (ManualContentsLast < 0 || ManualContentsLast >= kManualContentsSize) __builtin_trap();
  // Covers the whole table, not just the first count entries, so unfilled slots need a terminator
  // too.
  for (const ManualEntry& e : ManualContents)
    if (std::memchr(e.text, 0, sizeof e.text) == nullptr) __builtin_trap();
  return 0;
}
