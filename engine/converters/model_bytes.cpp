// Helpers shared by the binary model converters.
#include "engine/converters/model_bytes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"

namespace engine::converters::detail {

namespace o3 = engine::object3d;

std::string PictureBeside(const std::string& folder, const std::string& name) {
  if (name.empty() || !platform::fs::IsSafeRelativePath(name)) return name;
  const size_t separator = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  if (hasExtension && !o3::FileBesideModel(folder, name).empty()) return name;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  if (stem.empty() || stem.back() == '/' || stem.back() == '\\') return name;
  for (const char* extension : {".tga", ".jpg", ".jpeg", ".png", ".bmp", ".dds", ".pcx"}) {
    const std::string candidate = stem + extension;
    if (candidate != name && !o3::FileBesideModel(folder, candidate).empty()) return candidate;
  }
  return name;
}

bool EncodeInto(const o3::ObjectRecord& object, std::vector<uint8_t>& block) {
  block.clear();
  if (o3::EncodeObjectBlock(object, block) && !block.empty()) return true;
  block.clear();
  return false;
}

}  // namespace engine::converters::detail
