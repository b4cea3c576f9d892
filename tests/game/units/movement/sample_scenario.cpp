/*
 * Fills the global game tables from the sample files through the game's own readers. Loading
 * clears the tables, reads the universal data, copies the date of the first scenario, then reads
 * its state and finally its map. Each reader needs what the one before it left, and the first
 * failure ends the load with false. Unloading undoes the error capture, map scene and folders, but
 * leaves the tables filled.
 */
#include "sample_scenario.h"

#include <cstring>
#include <string>

#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_file.h"
#include "game/data/state_file.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "unit_fixture.h"

namespace unittest {

bool LoadSampleScenario(RecordingMapScene& scene) {
  ClearUnitTables();
  std::memset(&ClimaTable, 0, sizeof ClimaTable);
  std::memset(&ModelTable, 0, sizeof ModelTable);
  std::memset(&PlayableNationTable, 0, sizeof PlayableNationTable);
  std::memset(&ScreenBoxTable, 0, sizeof ScreenBoxTable);
  std::memset(&ProductionQueue, 0, sizeof ProductionQueue);
  for (ModelLimbRecord& row : ModelLimbTable) row.model = -1;
  // Tests load more than once, so the folder is set from the default each time.
  platform::fs::ResetFolders();
  if (!platform::fs::SetWorkingFolder("files")) return false;
  std::strcpy(DataFolder, "Valtoria\\");
  std::strcpy(ScenarioDataFile, "datas\\valtoria.xml");
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  XmlMode = kXmlModeData;
  if (LoadUniversalData(1) != kXmlParsed) return false;
  AssignUnitCategories();
  const ScenarioRecord& s = ScenarioTable[0];
  TurnDay = s.turnDay;
  TurnMonth = s.turnMonth;
  TurnYear = s.turnYear;
  if (LoadScenarioState((std::string(DataFolder) + s.datafile).c_str(), 0) != kXmlParsed) return false;
  AssignUnitCategories();
  const int32_t ranges[kObjectRangeCount] = {100, 1000, 2000, 3000, 2000, 1};
  std::memcpy(ObjectNumberRanges, ranges, sizeof ranges);
  // The scene is kept by pointer, so it must outlive the load until UnloadSampleScenario.
  SetMapScene(&scene);
  return LoadMapXml((std::string(DataFolder) + s.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f, 4000.0f) ==
         kXmlParsed;
}

void UnloadSampleScenario() {
  platform::SetDataErrorCapture(nullptr);
  SetMapScene(nullptr);
  platform::fs::ResetFolders();
}

}  // namespace unittest
