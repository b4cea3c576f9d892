// The map's text form over any bytes, with the recording map scene and fixed
// object ranges; odd-sized inputs are read with scale factors of 0.
#include <cstddef>
#include <cstdint>

#include "game/data/map_scene.h"
#include "game/data/map_text.h"
#include "platform/data_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace game::data;
  static bool quiet = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    return true;
  }();
  (void)quiet;
  // A fresh scene per input keeps the recorded objects bounded.
  SetMapScene(nullptr);
  const int32_t ranges[kObjectRangeCount] = {100, 1000, 2000, 3000, 2000, 1};
  for (int i = 0; i < kObjectRangeCount; ++i) ObjectNumberRanges[i] = ranges[i];
  const float scale = (size & 1) ? 0.0f : 15.0f;  // 0: divisions by zero give infinities
  ReadMapTextBuffer("fuzz", data, size, scale, scale, 0.0f, 0.0f, 4000.0f);
  return 0;
}
