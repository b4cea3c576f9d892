// The module set's parameter file on arbitrary text: every value the
// generation divides by or sizes with comes out inside its limits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/battle3d/field/battle_field.h"
#include "platform/data_error.h"
#include "platform/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    return true;
  }();
  (void)quiet;
  const game::battle3d::RandomMapParameters p =
      game::battle3d::ParseRandomMapParameters(std::string(reinterpret_cast<const char*>(data), size));
  if (p.count < 1 || p.count > 999 || p.size < 2 || p.size > 4097 || p.split < 1 || p.tiling < 1) __builtin_trap();
  for (float scale : {p.cellScaleX, p.heightFactor, p.cellScaleZ})
    if (!std::isfinite(scale) || scale <= 0.0f) __builtin_trap();
  for (float value : {p.x, p.y, p.z, p.lightX, p.lightY, p.lightZ, p.lightRed, p.lightGreen, p.lightBlue, p.lightIntensity})
    if (!std::isfinite(value)) __builtin_trap();
  if (!p.detailTexture.empty() && !platform::fs::IsSafeRelativePath(p.detailTexture)) __builtin_trap();
  return 0;
}
