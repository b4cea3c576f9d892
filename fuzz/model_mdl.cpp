// Feeds arbitrary bytes to the MDL converter (its textures stay in memory),
// alone and as both the model and its texture file. A refused file hands out
// nothing; an accepted one gives a native block that decodes and textures of
// power-of-two sides no larger than 256.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/converters/converters.h"
#include "engine/object3d/object_file.h"

namespace {

// One conversion; with `textureFile` the same bytes stand for the model's
// texture file as well (read when the model has no textures of its own).
void ConvertOnce(const uint8_t* data, size_t size, bool textureFile) {
  const uint8_t* block = nullptr;
  int32_t length = 0;
  if (engine::converters::ConvertMDLMemory(data, size, &block, &length, textureFile ? data : nullptr,
                                           textureFile ? size : 0)) {
    std::unique_ptr<engine::object3d::ObjectRecord> object;
    if (!block || length <= 0 || !engine::object3d::DecodeObjectFile(block, static_cast<size_t>(length), object))
      std::abort();
    for (const engine::converters::MDLTexture& t : engine::converters::MDLTextures()) {
      if (t.width < 1 || t.width > 256 || (t.width & (t.width - 1)) || t.height < 1 || t.height > 256 ||
          (t.height & (t.height - 1)) || t.pixels.size() != static_cast<size_t>(t.width) * t.height)
        std::abort();
    }
  } else if (block) {
    std::abort();
  }
  engine::converters::ReleaseMDLConversion(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConvertOnce(data, size, false);
  ConvertOnce(data, size, true);
  return 0;
}
