// The scenario-state reader over any document; odd-sized inputs are read
// with the no-units flag. The tables keep what earlier inputs left, as they
// do across loads in the game.
#include <cstddef>
#include <cstdint>

#include "game/data/state_file.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    return true;
  }();
  (void)quiet;
  game::data::BeginScenarioState(size & 1);
  game::data::XmlMode = game::data::kXmlModeState;
  game::data::ParseXmlBuffer("fuzz", data, size);
  return 0;
}
