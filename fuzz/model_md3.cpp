// Feeds arbitrary bytes to the MD3 converter as the three part files of one
// model: three u32 sizes, then lower, upper and head (a size of 0: the part is
// missing; sizes beyond the input are cut to what is left). A refused model
// hands out nothing; an accepted one gives a native block that decodes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/converters/converters.h"
#include "engine/object3d/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  uint32_t sizes[3];
  std::memcpy(sizes, data, 12);
  engine::converters::MD3Parts parts;
  size_t at = 12;
  for (int k = 0; k < 3; ++k) {
    const size_t n = std::min<size_t>(sizes[k], size - at);
    if (n > 0) {
      parts.data[k] = data + at;
      parts.size[k] = n;
    }
    at += n;
  }
  const uint8_t* block = nullptr;
  int32_t length = 0;
  if (engine::converters::ConvertMD3Memory(parts, "models/fuzz/", &block, &length)) {
    std::unique_ptr<engine::object3d::ObjectRecord> object;
    if (!block || length <= 0 || !engine::object3d::DecodeObjectFile(block, static_cast<size_t>(length), object))
      std::abort();
  } else if (block) {
    std::abort();
  }
  engine::converters::ReleaseMD3Conversion(block);
  return 0;
}
