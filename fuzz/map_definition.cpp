// The map definition reader on arbitrary bytes: every text stays within its
// limit, and a definition that passes the check can be built without a
// division by zero or a path out of the game's folders.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/map/scene/map_definition.h"
#include "platform/data_error.h"
#include "platform/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    return true;
  }();
  (void)quiet;
  namespace gm = game::map;
  const auto lines = gm::SplitDefinitionLines(std::string_view(reinterpret_cast<const char*>(data), size));
  if (lines.size() > static_cast<size_t>(gm::kDefinitionLines)) __builtin_trap();
  for (const auto& line : lines)
    if (line.size() > static_cast<size_t>(gm::kDefinitionTextLimit)) __builtin_trap();
  const gm::MapDefinition d = gm::DecodeMapDefinition(lines, "Valtoria\\maps\\valtoria\\");
  for (const std::string* text : {&d.baseTexture, &d.detailTexture, &d.waterTexture, &d.heightMap, &d.spareText1})
    if (text->size() > static_cast<size_t>(gm::kDefinitionTextLimit)) __builtin_trap();
  if (gm::CheckMapDefinition(d, "fuzz.txt")) {
    if (d.cellsX < 1 || d.cellsX > 16384 || d.cellsZ < 1 || d.cellsZ > 16384) __builtin_trap();
    if (!(d.cellSizeX > 0.0f) || !std::isfinite(d.cellSizeX) || !(d.cellSizeZ > 0.0f)) __builtin_trap();
    if (d.mapXDivisor == 0.0f || d.mapZDivisor == 0.0f || d.patchSize < 1 || d.detailTiling < 1) __builtin_trap();
    if (!platform::fs::IsSafeRelativePath(d.heightMap)) __builtin_trap();
    const float sy = d.heightScale * (d.cellSizeX * 15.0f) / d.cellSizeX;
    if (std::isnan(sy)) __builtin_trap();
  }
  return 0;
}
