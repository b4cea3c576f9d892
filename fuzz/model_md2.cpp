// Feeds arbitrary bytes to the MD2 converter. A refused file hands out
// nothing; an accepted one gives a native block that decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/converters/converters.h"
#include "engine/object3d/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* block = nullptr;
  int32_t length = 0;
  if (engine::converters::ConvertMD2Memory(data, size, &block, &length)) {
    std::unique_ptr<engine::object3d::ObjectRecord> object;
    if (!block || length <= 0 || !engine::object3d::DecodeObjectFile(block, static_cast<size_t>(length), object))
      std::abort();
  } else if (block) {
    std::abort();
  }
  engine::converters::ReleaseMD2Conversion(block);
  return 0;
}
