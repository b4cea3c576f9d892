// The XML reader with each table dispatcher: the first byte picks the menu
// layout reader, the universal data pass or the scenario data pass; the rest
// is the document.
#include <cstddef>
#include <cstdint>

#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0:
      game::data::XmlMode = game::data::kXmlModeMenu;
      break;
    case 1:
      game::data::XmlMode = game::data::kXmlModeData;
      game::data::BeginDataPass(1);
      break;
    default:
      game::data::XmlMode = game::data::kXmlModeData;
      game::data::BeginDataPass(2);
      break;
  }
  game::data::ParseXmlBuffer("fuzz", data + 1, size - 1);
  return 0;
}
