// Fuzzes the shader script parser: lexical rules, brace depth, stage keywords and numbers.
#include <cstddef>
#include <cstdint>

#include "engine/world/bspmap/shader_script.h"

// Empties the shader registry so that records of earlier inputs are not checked again, then parses
// the input and tests the map counts and scroll values of whatever was recorded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine::world::bspmap;
  Shaders().Clear();
  ParseShaderScript(reinterpret_cast<const char*>(data), size, "fuzz.pk3", "fuzz.shader");
  for (const auto& shader : Shaders().Records())
    for (const auto& stage : shader.stages) {
      if (stage.mapCount < 0 || stage.mapCount > kMaxStageMaps) __builtin_trap();
      // Written as a negated range so that a NaN, for which each comparison is false, traps too.
      for (const auto& m : stage.modifiers)
        if (!(m.scroll[0] >= -100 && m.scroll[0] <= 100 && m.scroll[1] >= -100 && m.scroll[1] <= 100)) __builtin_trap();
    }
  return 0;
}
