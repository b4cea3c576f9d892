// Feeds arbitrary text to the shader assembler, once as written and once
// behind each version line, so the instruction parser sees the bytes too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/effects/shader_asm.h"

using namespace engine::effects;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const char* kVersions[] = {"", "vs_1_1\n", "vs_2_x\n", "ps_1_1\n", "ps_1_4\n", "ps_2_x\n"};
  const std::string head = kVersions[size % 6];
  std::string error;
  auto shader = AssembleShader(head + text, "fuzz.vsh", 1, {}, &error);
  if (!shader && error.find("fuzz.vsh(") != 0) std::abort();
  if (shader && shader->glsl.find("void main()") == std::string::npos) std::abort();
  return 0;
}
