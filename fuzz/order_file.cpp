// The order file reader over arbitrary bytes: a short or out-of-range file
// must be refused whole and leave the nation's row as it was.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "platform/data_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    return true;
  }();
  (void)quiet;
  game::data::ResetNationOrders(0);
  game::data::NationOrderTable[0].moves[249].phase = 99;
  if (!game::data::ReadOrderBytes(std::vector<uint8_t>(data, data + size), 0, "fuzz") &&
      game::data::NationOrderTable[0].moves[249].phase != 99)
    __builtin_trap();
  return 0;
}
