/*
 * Gives the game's global tables their storage, along with a few small lookups over them. The
 * free-row searches rely on the zeroed start: an untouched stack, link or production entry has 0
 * in the number they test and so counts as free. They return an index and reserve nothing, so a
 * second call before the caller fills the row gives the same answer. The limb row lookup differs,
 * as it writes the new owner into the row it returns.
 */
#include "game/data/tables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "game/data/globals.h"

namespace game::data {

ProvinceRecord ProvinceTable[kProvinceCount];
UnitSlot UnitSlotTable[kProvinceCount][kSideCount][kSlotCount];
PathRecord PathTable[kProvinceCount][kLinkCount];
CityRecord CityTable[kCityCount];
CityBuildingRecord CityBuildingTable[kCityCount];
int32_t ProvinceCityTable[kProvinceCount][kCitiesPerProvince];

UnitTypeRecord UnitTypeTable[kUnitTypeCount];
NationRecord NationTable[kNationCount];
int32_t RelationTable[kMajorCount][kMajorCount];
SideRecord SideTable[kNationCount];
NationAdminRecord NationAdminTable[kMajorCount];
int16_t PlayableNationTable[kScenarioCount][kMajorCount];
StockRecord StockTable[kNationCount];
ResearchClassRecord ResearchClassTable[kMajorCount][kResearchClassCount];
ProductionEntry ProductionQueue[kProductionQueueSize];

ScenarioRecord ScenarioTable[kScenarioCount];
BuildingTypeRecord BuildingTypeTable[kBuildingTypeCount];
TerrainTypeRecord TerrainTypeTable[kTerrainTypeCount];
WeatherRecord WeatherTable[kWeatherCount];
ClimaRecord ClimaTable[kClimaCount];
ModelRecord ModelTable[kModelCount];
ModelLimbRecord ModelLimbTable[kModelLimbRowCount];
ScreenBoxRecord ScreenBoxTable[kScreenBoxCount];
int32_t SupplyWeightTable[kMajorCount][kSupplyCenterCount];
int32_t ObjectiveCounterTable[kMajorCount][kSupplyCenterCount];
ProvinceObjectRecord ProvinceObjectTable[kProvinceCount];

char DataFolder[kFolderTextSize] = "Valtoria\\";
char ScenarioDataFile[kFolderTextSize] = "datas\\valtoria.xml";
int32_t Language = 0;
int32_t GameState = 0;
int32_t FrontEndState = 0;
uint8_t NetworkHost = 0;
int32_t TurnStartTime = 0;
int32_t MenuClickTime = 0;
int32_t CameraKeyTime = 0;
int32_t ChosenSaveSlot = -1;
int32_t FrontEndReturnState = 0;
int32_t VictoryResult = 0;

// The array size is fixed, so one name too many does not compile, while a missing one leaves a
// null pointer in the last row.
const char* const kScreenBoxNames[kScreenBoxCount] = {
    "ButtonField",
    "ButtonField-Finish",
    "ButtonField-End",
    "ButtonField-Save",
    "ButtonField-Reports",
    "ButtonField-LockCamera",
    "ButtonField-ResetCamera",
    "ButtonField-Undo",
    "ButtonField-Statistics",
    "ButtonField-UnitTypes",
    "ButtonField-ProductionUnits",
    "ButtonField-ResearchMenu",
    "ButtonField-PoliticsMenu",
    "ButtonField-ManualHelp",
    "Minimap",
    "Minimap-Image",
    "Minimap-PositionsMarker",
    "UnitsAndInfoFields",
    "UnitsAndInfoFields-ScrollButtonUpLeft",
    "UnitsAndInfoFields-ScrollButtonUpRight",
    "UnitsAndInfoFields-ScrollButtonDownLeft",
    "UnitsAndInfoFields-ScrollButtonDownRight",
    "UnitsAndInfoFields-LandunitsSelectionButton",
    "UnitsAndInfoFields-AirunitsSelectionButton",
    "UnitsAndInfoFields-SeaunitsSelectionButton",
    "UnitsAndInfoFields-CityunitsSelectionButton",
    "UnitsAndInfoFields-ProductionunitsSelectionButton",
    "UnitsAndInfoFields-AllunitsSelectionButton",
    "UnitsAndInfoFields-UnitDatasField",
    "UnitsAndInfoFields-UnitImageField",
    "UnitsAndInfoFields-MessageLines",
    "UnitsAndInfoFields-ExtraDataBox",
};

// Looks at numbers alone. With 3, 5 and 0 units in slots 0 to 2 the answer is 2, even if slot 2
// still has old values in its other fields.
int32_t FirstFreeSlot(int32_t province, int32_t side) {
  if (province < 0 || province >= kProvinceCount || side < 0 || side >= kSideCount) return -1;
  for (int32_t slot = 0; slot < kSlotCount; ++slot)
    if (UnitSlotTable[province][side][slot].numbers <= 0) return slot;
  return -1;
}

int32_t FirstFreeLink(int32_t province) {
  if (province < 0 || province >= kProvinceCount) return -1;
  for (int32_t link = 0; link < kLinkCount; ++link)
    if (PathTable[province][link].distance <= 0) return link;
  return -1;
}

int32_t FirstFreeProductionEntry() {
  for (int32_t i = 0; i < kProductionQueueSize; ++i)
    if (ProductionQueue[i].numbers <= 0) return i;
  // With a full queue the answer is still a valid index, so a caller that writes there replaces
  // the last entry.
  return kProductionQueueSize - 1;
}

int32_t SupplyingMajor(int32_t nation) {
  if (nation < 0 || nation >= kNationCount) return -1;
  // A tendency of 0 takes the Allied branch, and so does a row that was never filled.
  return SideTable[nation].tendency < 0 ? NationTable[nation].playerAxis : NationTable[nation].playerAllies;
}

// The 0 for a bad index reads the same as an item that has just become available, because only
// results above 0 mean waiting.
int32_t MonthsUntilAvailable(int32_t nation, int32_t researchClass, int32_t unitType) {
  if (nation < 0 || nation >= kMajorCount || researchClass < 0 || researchClass >= kResearchClassCount ||
      unitType < 0 || unitType >= kUnitTypeCount)
    return 0;
  const UnitTypeRecord& ut = UnitTypeTable[unitType];
  return MonthsUntilAvailable(ResearchClassTable[nation][researchClass], ut.researchLevel, ut.researchMonth);
}

int32_t MonthsUntilAvailable(const ResearchClassRecord& rc, int32_t researchLevel, int32_t researchMonth) {
  // Level 3, month 4 against a class at level 2 with modification 1 and progress 6 gives 12 + 4 +
  // 1 - 6 = 11 months. The first operand is widened, which carries the whole sum in 64 bits.
  const int64_t months = (int64_t{researchLevel} - rc.level) * 12 + researchMonth + rc.modification - rc.progress;
  return static_cast<int32_t>(std::clamp<int64_t>(months, INT32_MIN, INT32_MAX));
}

namespace {
// N comes from the array itself, so the full table is searched, unfilled rows included. The
// comparison is exact and case-sensitive, and a result of 0 may be a real match or none.
template <typename Record, int N>
int32_t FindByEnglishName(const Record (&table)[N], const char* name) {
  if (!name) return 0;
  for (int32_t row = 0; row < N; ++row)
    if (std::strcmp(table[row].nameEngl, name) == 0) return row;
  return 0;
}
}  // namespace

int32_t FindWeatherByName(const char* name) { return FindByEnglishName(WeatherTable, name); }
int32_t BuildingTypeByName(const char* name) { return FindByEnglishName(BuildingTypeTable, name); }
// An unknown terrain name gives row 0, which is open sea.
int32_t FindTerrainByName(const char* name) { return FindByEnglishName(TerrainTypeTable, name); }

int32_t GetModelLimbRow(int32_t model) {
  // Starts at the last row, which remains the answer when the loop finds nothing.
  int32_t row = kModelLimbRowCount - 1;
  for (int32_t i = 0; i < kModelLimbRowCount; ++i) {
    // Free means below 0, but the table starts zeroed, so rows read as owned by model 0 until they
    // are set negative.
    if (ModelLimbTable[i].model < 0 || ModelLimbTable[i].model == model) {
      row = i;
      break;
    }
  }
  // Claims the row. In a full table this takes the last row from its former owner, and the limbs
  // in it stay as they were.
  ModelLimbTable[row].model = model;
  return row;
}

void CopyField(char* field, int width, const char* text) {
  // Without room for even the terminator the field is left untouched.
  if (width <= 0) return;
  if (!text) text = "";
  size_t n = std::strlen(text);
  // A width of 8 keeps 7 characters, so "Infantry" becomes "Infantr" plus the terminator.
  if (n > static_cast<size_t>(width - 1)) n = static_cast<size_t>(width - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace game::data
