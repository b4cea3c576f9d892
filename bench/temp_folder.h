#pragma once
// A benchmark's own scratch folder: made new and empty below the system's
// temporary folder with a unique name (mkdtemp), so that two benchmark
// processes running at once never write into or remove each other's files,
// and removed with everything in it when the process ends.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace benchsupport {

namespace detail {
inline std::vector<std::string>& FoldersToRemove() {
  static std::vector<std::string> folders;
  return folders;
}
inline void RemoveFolders() {
  for (const std::string& folder : FoldersToRemove()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}
}  // namespace detail

// `what` names the folder ("valtoria-bench-<what>-XXXXXX"); an empty string
// when no folder could be made (the reason is printed).
inline std::string MakeOwnTempFolder(const std::string& what) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / ("valtoria-bench-" + what + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    std::perror(("mkdtemp " + pattern).c_str());
    return {};
  }
  if (detail::FoldersToRemove().empty()) std::atexit(detail::RemoveFolders);
  detail::FoldersToRemove().push_back(pattern);
  return pattern;
}

}  // namespace benchsupport
