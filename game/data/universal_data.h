#pragma once
#include <cstdint>

// The universal data file (terrain, weather, climate periods) and the
// scenario data file (unit types, buildings, models, nation names, scenarios).
namespace game::data {

// The universal data file, a game path.
constexpr const char* kUniversalDataFile = "media\\datas\\universal.xml";

// flag 1: reads the universal data file (pass 1) first. Then, in every case,
// reads DataFolder + ScenarioDataFile (pass 2). XmlMode must select the data
// readers. Returns the result of the second parse (see ParseXmlFile).
int32_t LoadUniversalData(uint8_t flag);

// The data readers' router for one attribute (XmlMode other than 1, 3, 4).
void DispatchDataAttribute(const char* name, char* value);

// Starts a pass as LoadUniversalData does: "pl" and "no" become -1 and the
// pass is set; the table and sub-table names stay. For readers of documents
// in memory.
void BeginDataPass(int32_t pass);

}  // namespace game::data
