// The learning file readers over arbitrary bytes, as a weight file and as a
// fitness file: a refused file leaves the nation's rows as they were.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/data/learning.h"
#include "platform/data_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    return true;
  }();
  (void)quiet;
  using namespace game::data;
  std::vector<uint8_t> bytes(data, data + size);
  AIResearchWeightTable[1][7] = -777;
  if (!ReadWeightBytes(bytes, 1, "fuzz") && AIResearchWeightTable[1][7] != -777) __builtin_trap();
  LearningWeightTable[1][99][12] = -777;
  if (!ReadFitnessBytes(bytes, 1, "fuzz") && LearningWeightTable[1][99][12] != -777) __builtin_trap();
  return 0;
}
