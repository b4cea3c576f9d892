// Feeds arbitrary bytes to the universe ".zdu" decoder. A file that is
// accepted must build a universe without fault, and the universe must write
// back to a file that decodes again to the same areas, portals and nodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/world/universe/universe_file.h"

using namespace engine::world;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZduUniverseFile file;
  std::string error;
  // Two universe meshes: indices 0 and 1 are in range.
  if (!DecodeZduFile(data, size, 2, file, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  UniverseRecord universe;
  ApplyZduFile(&universe, file);
  const std::vector<uint8_t> again = EncodeZduFile(universe);
  ZduUniverseFile reread;
  if (!DecodeZduFile(again.data(), again.size(), 2, reread, error)) std::abort();
  if (reread.areas.size() != file.areas.size() || reread.nodes.size() != file.nodes.size()) std::abort();
  for (size_t i = 0; i < file.areas.size(); ++i) {
    if (reread.areas[i].portals.size() != file.areas[i].portals.size()) std::abort();
    for (int l = 0; l < 3; ++l) {
      if (reread.areas[i].lists[l].size() != file.areas[i].lists[l].size()) std::abort();
    }
  }
  for (size_t i = 0; i < file.nodes.size(); ++i) {
    if (reread.nodes[i].triangles.size() != file.nodes[i].triangles.size()) std::abort();
    for (int f = 0; f < 6; ++f) {
      if (reread.nodes[i].neighbours[f] != file.nodes[i].neighbours[f]) std::abort();
    }
  }
  return 0;
}
