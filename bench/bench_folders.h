#pragma once
// The user folders of a benchmark that plays the game: a fresh, empty
// overlay and configuration folder below `base`, the repository's data
// folder (unless VALTORIA_DATA names another) and the headless backends.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchsupport {

inline void UseFreshGameFolders(const std::string& base) {
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base + "/data");
  std::filesystem::create_directories(base + "/config");
  setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  setenv("VALTORIA_DATA", VALTORIA_SOURCE_DIR "/data", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
}

}  // namespace benchsupport
