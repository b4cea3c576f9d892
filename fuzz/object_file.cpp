// Feeds arbitrary bytes to the native object file's decoder. A refused input
// hands out nothing; an accepted one re-encodes, and the re-encoding decodes
// to an object that encodes to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/object3d/object_file.h"

using namespace engine::object3d;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<ObjectRecord> object;
  if (!DecodeObjectFile(data, size, object)) {
    if (object) std::abort();
    return 0;
  }
  if (!object) std::abort();
  std::vector<uint8_t> first;
  if (!EncodeObjectFile(*object, first)) std::abort();
  std::unique_ptr<ObjectRecord> again;
  if (!DecodeObjectFile(first.data(), first.size(), again)) std::abort();
  std::vector<uint8_t> second;
  if (!EncodeObjectFile(*again, second) || second != first) std::abort();
  return 0;
}
