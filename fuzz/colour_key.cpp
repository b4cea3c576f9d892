// Fuzzes the colour-key table's reader and its lookups.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/world/bspmap/texture_store.h"
#include "platform/data_error.h"

// Parses the input as colour-key text into the shared store, then checks the key count and name
// lengths and looks up each stored name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine::world::bspmap;
  static bool quiet = (platform::SetDataErrorCapture([](const platform::DataError&) {}), true);
  (void)quiet;
  // The store outlives the call, so the previous input's keys would otherwise count here.
  Store().colourKeys.clear();
  std::string text(reinterpret_cast<const char*>(data), size);
  ParseColourKeys(text, "options.ini");
  if (Store().colourKeys.size() > kMaxColourKeys) __builtin_trap();
  for (const auto& e : Store().colourKeys) {
    if (e.name.size() > 1024) __builtin_trap();
    LookUpColourKey(e.name);
  }
  return 0;
}
