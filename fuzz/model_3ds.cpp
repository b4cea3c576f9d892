// Feeds arbitrary bytes to the 3DS converter: its X text, and the object the
// X converter reads from it. A refused file hands out nothing; an accepted one
// gives a native block that decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/converters/converters.h"
#include "engine/object3d/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  if (!engine::converters::Write3DSText(data, size, text) && !text.empty()) std::abort();
  if (text.size() > engine::converters::kMax3DSText) std::abort();
  const uint8_t* block = nullptr;
  int32_t length = 0;
  if (engine::converters::Convert3DSMemory(data, size, &block, &length)) {
    std::unique_ptr<engine::object3d::ObjectRecord> object;
    if (!block || length <= 0 || !engine::object3d::DecodeObjectFile(block, static_cast<size_t>(length), object))
      std::abort();
  } else if (block) {
    std::abort();
  }
  engine::converters::Release3DSConversion(block);
  return 0;
}
