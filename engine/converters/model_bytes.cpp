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

namespace {

// Changes only A to Z, so the other bytes of UTF-8 and Windows-1252 names stay as they are; List
// and Has both fold with it, so their names compare equal.
std::string LowerAscii(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

bool HasSeparator(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

// The picture by `there` (true when a file of that name lies in the model's folder).
template <class There>
std::string PictureBy(const std::string& name, There there) {
  if (name.empty() || !platform::fs::IsSafeRelativePath(name)) return name;
  const size_t separator = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // A dot counts only after the last separator: in "skins.v2/body" the dot is at 5 and the
  // separator at 8, so the whole name is the stem and "skins.v2/body.tga" is tried first.
  const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  if (hasExtension && there(name)) return name;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  // A name such as "skins/.tga" leaves no base name to put another extension on.
  if (stem.empty() || stem.back() == '/' || stem.back() == '\\') return name;
  for (const char* extension : {".tga", ".jpg", ".jpeg", ".png", ".bmp", ".dds", ".pcx"}) {
    const std::string candidate = stem + extension;
    // The name itself has already missed above, so it is not looked up twice.
    if (candidate != name && there(candidate)) return candidate;
  }
  return name;
}

}  // namespace

void FolderFiles::List() const {
  // Set before listing, so a folder that yields no files is not listed again by the next Has.
  listed_ = true;
  if (!folder_.empty() && folder_[0] == '/') {
    // A folder of the host: its regular files as they are named there (UTF-8).
    for (const std::string& name : platform::fs::HostFolderFileNames(folder_)) files_.push_back(LowerAscii(name));
  } else {
    std::string game = folder_;
    while (!game.empty() && (game.back() == '/' || game.back() == '\\')) game.pop_back();
    for (const platform::fs::DirEntry& entry : platform::fs::ListDirectoryNames(game)) {
      if (!entry.directory) files_.push_back(LowerAscii(entry.name));
    }
  }
  // The binary search in Has relies on this order.
  std::sort(files_.begin(), files_.end());
}

bool FolderFiles::Has(const std::string& name) const {
  if (name.empty() || !platform::fs::IsSafeRelativePath(name)) return false;
  // The listing holds only names directly in the folder, so it cannot answer for a path.
  if (HasSeparator(name)) return !o3::FileBesideModel(folder_, name).empty();
  if (name == ".") return false;
  if (!listed_) List();
  // Host names are UTF-8; the game's are Windows-1252.
  const std::string key =
      LowerAscii(!folder_.empty() && folder_[0] == '/' ? platform::fs::Cp1252ToUtf8(name) : name);
  return std::binary_search(files_.begin(), files_.end(), key);
}

std::string PictureBeside(const std::string& folder, const std::string& name) {
  // Costs up to eight lookups: "body.psd" itself, then seven extensions.
  return PictureBy(name, [&folder](const std::string& n) { return !o3::FileBesideModel(folder, n).empty(); });
}

std::string PictureBeside(const FolderFiles& folder, const std::string& name) {
  return PictureBy(name, [&folder](const std::string& n) { return folder.Has(n); });
}

bool EncodeInto(const o3::ObjectRecord& object, std::vector<uint8_t>& block) {
  block.clear();
  // An empty block counts as failure even when the encoder reports success; partial output is
  // cleared below.
  if (o3::EncodeObjectBlock(object, block) && !block.empty()) return true;
  block.clear();
  return false;
}

}  // namespace engine::converters::detail
