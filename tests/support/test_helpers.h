#pragma once
#include <cstdlib>
#include <string>

namespace testsupport {

// The fresh per-test folder made by the test main (user data and config live below it).
inline std::string TempFolder() {
  const char* t = std::getenv("VALTORIA_TEST_TMP");
  return t ? t : "/tmp";
}

// The repository's root (for reference pictures and malformed samples).
inline std::string SourceFolder() {
  const char* s = std::getenv("VALTORIA_SOURCE_DIR");
  return s ? s : ".";
}

}  // namespace testsupport
