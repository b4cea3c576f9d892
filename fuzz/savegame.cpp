// The savegame reader over arbitrary bytes, as a temporary savegame and as a
// numbered one with orders: every value is checked against what remains and
// every index against its table; a refused file must leave the tables alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "platform/data_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    return true;
  }();
  (void)quiet;
  std::vector<uint8_t> bytes(data, data + size);
  for (bool withOrders : {false, true}) {
    game::data::OrderCounter = -12345;
    if (!game::data::ReadSaveGameBytes(bytes, withOrders, "fuzz") && game::data::OrderCounter != -12345)
      __builtin_trap();
  }
  return 0;
}
