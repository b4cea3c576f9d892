/*
 * Gives the data tests a known start and a view of reported errors: it writes game files, zeroes
 * the global tables and collects data errors. An ErrorCapture installs a callback that appends to
 * its own list, and Mentions searches that list for an exact key. The callback holds the object's
 * address, and the destructor sets it to null, so captures must not overlap.
 */
#include "data_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/fs.h"

namespace datatest {

void WriteGameFile(const std::string& gamePath, const std::string& bytes) {
  // A failed ASSERT leaves only this helper; the calling test records the failure but runs on.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(gamePath, std::vector<uint8_t>(bytes.begin(), bytes.end())));
}

void ClearTables() {
  using namespace game::data;
  std::memset(&TerrainTypeTable, 0, sizeof TerrainTypeTable);
  std::memset(&WeatherTable, 0, sizeof WeatherTable);
  std::memset(&ClimaTable, 0, sizeof ClimaTable);
  std::memset(&UnitTypeTable, 0, sizeof UnitTypeTable);
  std::memset(&BuildingTypeTable, 0, sizeof BuildingTypeTable);
  std::memset(&ModelTable, 0, sizeof ModelTable);
  std::memset(&ModelLimbTable, 0, sizeof ModelLimbTable);
  std::memset(&NationTable, 0, sizeof NationTable);
  std::memset(&ScenarioTable, 0, sizeof ScenarioTable);
  std::memset(&PlayableNationTable, 0, sizeof PlayableNationTable);
  std::memset(&NationAdminTable, 0, sizeof NationAdminTable);
  std::memset(&ScreenBoxTable, 0, sizeof ScreenBoxTable);
  XmlMode = kXmlModeData;
  Language = 0;
  GameState = 0;
}

ErrorCapture::ErrorCapture() {
  platform::SetDataErrorCapture([this](const platform::DataError& e) { errors_.push_back(e); });
}
ErrorCapture::~ErrorCapture() { platform::SetDataErrorCapture(nullptr); }

bool ErrorCapture::Mentions(const std::string& key) const {
  for (const auto& e : errors_)
    if (e.key == key) return true;
  return false;
}

}  // namespace datatest
