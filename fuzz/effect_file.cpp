// Feeds arbitrary text to the effect reader, with an include reader that
// answers every name with a small file that includes itself further down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/effects/effect_file.h"

using namespace engine::effects;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  IncludeReader includes = [](const std::string& from, const std::string& name, std::string& path, std::string& body) {
    path = from + "/" + name;
    body = "#include \"" + name + "\"\nfloat included;\n";
    return path.size() < 4096;
  };
  std::string error;
  auto file = ReadEffectText(text, "fuzz.fx", includes, &error);
  if (!file && error.find("): error X") == std::string::npos) std::abort();
  if (file) (void)Describe(*file);
  return 0;
}
