// Reads the registry store from arbitrary bytes: damaged lines are skipped,
// and a value written afterwards reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs.h"
#include "platform/registry.h"

// Redirects the configuration folder to a fresh temporary directory once, before the first input.
// Each run then overwrites the store file with the input, does two lookups whose results are
// ignored, and finishes with a write and a read-back that must agree.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/valtoria-fuzz-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (!root) return 0;
  setenv("XDG_CONFIG_HOME", root, 1);
  platform::fs::ResetFolders();
  std::filesystem::create_directories(platform::fs::ConfigFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = platform::registry::StorePath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string key = text.substr(0, text.find('\n')).substr(0, 40);
  platform::registry::ReadValue(key, "A");
  platform::registry::ReadString(key, key);
  if (!platform::registry::WriteString(key, "Fuzz\n=[]", text.substr(0, 300))) return 0;
  // The name differs from the written one in case only, so the lookup must ignore case, and the
  // newline, equals sign and brackets must survive storage.
  auto back = platform::registry::ReadString(key, "fuzz\n=[]");
  if (!back || *back != text.substr(0, 300)) __builtin_trap();
  return 0;
}
