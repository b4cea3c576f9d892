/*
 * Puts the game's global tables into a known state and feeds XML text from memory to the game's
 * own reader. A test clears the tables, may fill a few rows itself, parses a document and then
 * looks at the tables directly. Both parse functions begin their kind of data and set the reader's
 * mode before handing over the text. Neither calls ClearGameTables, so rows prepared by the test
 * are not wiped by that route.
 */
#include "state_test_support.h"

#include <cstring>

#include "game/data/calendar.h"
#include "game/data/derived_data.h"
#include "game/data/income.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/settings.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"

namespace statetest {

using namespace game::data;

// Writes zero bytes throughout, so a field that uses -1 for "none", such as carriedBy, reads 0
// until a stack is placed.
void ClearGameTables() {
  std::memset(&ProvinceTable, 0, sizeof ProvinceTable);
  std::memset(&UnitSlotTable, 0, sizeof UnitSlotTable);
  std::memset(&PathTable, 0, sizeof PathTable);
  std::memset(&CityTable, 0, sizeof CityTable);
  std::memset(&CityBuildingTable, 0, sizeof CityBuildingTable);
  std::memset(&ProvinceCityTable, 0, sizeof ProvinceCityTable);
  std::memset(&ProductionQueue, 0, sizeof ProductionQueue);
  std::memset(&StockTable, 0, sizeof StockTable);
  std::memset(&ResearchClassTable, 0, sizeof ResearchClassTable);
  std::memset(&SideTable, 0, sizeof SideTable);
  std::memset(&RelationTable, 0, sizeof RelationTable);
  std::memset(&NationTable, 0, sizeof NationTable);
  std::memset(&NationAdminTable, 0, sizeof NationAdminTable);
  std::memset(&UnitTypeTable, 0, sizeof UnitTypeTable);
  std::memset(&BuildingTypeTable, 0, sizeof BuildingTypeTable);
  std::memset(&TerrainTypeTable, 0, sizeof TerrainTypeTable);
  std::memset(&WeatherTable, 0, sizeof WeatherTable);
  std::memset(&ModelTable, 0, sizeof ModelTable);
  std::memset(&SupplyWeightTable, 0, sizeof SupplyWeightTable);
  std::memset(&ObjectiveCounterTable, 0, sizeof ObjectiveCounterTable);
  TurnDay = 1;
  TurnMonth = 1;
  TurnYear = 1940;
  ComputerOnlyGame = 0;
  ProductionOneTurn = 0;
  GameSettings.computerStrength = 50;
  WaterLevel = 0.0f;
  // Scenery 1000-1999, markers 2000-2999, free range from 3000.
  const int32_t ranges[kObjectRangeCount] = {100, 1000, 2000, 3000, 2000, 1};
  std::memcpy(ObjectNumberRanges, ranges, sizeof ranges);
  // Drops a scene that an earlier test may have left set.
  SetMapScene(nullptr);
}

int32_t ParseState(const std::string& xml, uint8_t noUnits) {
  BeginScenarioState(noUnits);
  XmlMode = kXmlModeState;
  return ParseXmlBuffer("state.xml", reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
}

int32_t ParseMap(const std::string& xml) {
  // With these factors a file position of x 200, z 200 lies at world x 200, z 800.
  BeginMapData(15.0f, 15.0f, 0.0f, 0.0f, 1000.0f);
  XmlMode = kXmlModeMap;
  return ParseXmlBuffer("map.xml", reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
}

int LinksInUse(int32_t province) {
  int n = 0;
  // A zeroed link has distance 0 and is not counted. A link back counts for the province that
  // stores it.
  for (const PathRecord& link : PathTable[province]) n += link.distance >= 1 ? 1 : 0;
  return n;
}

}  // namespace statetest
