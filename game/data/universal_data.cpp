#include "game/data/universal_data.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "game/data/field_rule.h"
#include "game/data/globals.h"
#include "engine/commands/text.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {
namespace {

using K = FieldKind;

// Engine object numbers run from 1 to 22,000,000 (0 = none).
constexpr int64_t kMaxDataObject = 22000000;
constexpr int32_t kModelObjectBase = 259;

// The tables a "datas" key can select, so that each attribute after it does
// not compare the name again.
enum class DataTable : uint8_t { kOther, kTerrain, kClima, kWeather, kUnitType, kBuildings, kModels, kEmpireName,
                                 kScenarios };

DataTable TableNamed(const std::string& datas) {
  static const struct {
    const char* name;
    DataTable table;
  } kTables[] = {{"Terrain", DataTable::kTerrain},       {"Clima", DataTable::kClima},
                 {"Weather", DataTable::kWeather},       {"unitType", DataTable::kUnitType},
                 {"Buildings", DataTable::kBuildings},   {"Models", DataTable::kModels},
                 {"EmpireName", DataTable::kEmpireName}, {"Scenarios", DataTable::kScenarios}};
  for (const auto& t : kTables) {
    if (datas == t.name) return t.table;
  }
  return DataTable::kOther;
}

struct DataReaderState {
  int32_t pass = 0;
  int32_t pl = -1;
  int32_t no = -1;
  int32_t subNo = -1;
  std::string datas;
  DataTable table = DataTable::kOther;  // what datas names
  bool climaWeather = false;  // "subdatas" named the climate periods' weather
  bool rowReported = false;
};
DataReaderState dataState;


// ---- Field lists ----------------------------------------------------------

std::vector<FieldRule> ColumnRules() {
  using R = MoveCombatColumns;
  return {
      VALTORIA_FIELD(R, K::Int, maxEntranchement),
      VALTORIA_FIELD(R, K::Float, timeAir),
      VALTORIA_FIELD(R, K::Float, timeFoot),
      VALTORIA_FIELD(R, K::Float, timeHorse),
      VALTORIA_FIELD(R, K::Float, timeMech),
      VALTORIA_FIELD(R, K::Float, timeMot),
      VALTORIA_FIELD(R, K::Float, timeShip),
      VALTORIA_FIELD(R, K::Float, timeSub),
      VALTORIA_FIELD(R, K::Float, unitPriceCalcWeight),
      VALTORIA_FIELD(R, K::Int, combatAirAttack),
      VALTORIA_FIELD(R, K::Int, combatAirDefence),
      VALTORIA_FIELD(R, K::Int, combatAirGroundAttack),
      VALTORIA_FIELD(R, K::Int, combatAirGroundDefence),
      VALTORIA_FIELD(R, K::Int, combatArtilleryAttack),
      VALTORIA_FIELD(R, K::Int, combatArtilleryDefence),
      VALTORIA_FIELD(R, K::Int, combatFootAttack),
      VALTORIA_FIELD(R, K::Int, combatFootDefence),
      VALTORIA_FIELD(R, K::Int, combatHorseAttack),
      VALTORIA_FIELD(R, K::Int, combatHorseDefence),
      VALTORIA_FIELD(R, K::Int, combatLightFootAttack),
      VALTORIA_FIELD(R, K::Int, combatLightFootDefence),
      VALTORIA_FIELD(R, K::Int, combatMechAttack),
      VALTORIA_FIELD(R, K::Int, combatMechDefence),
      VALTORIA_FIELD(R, K::Int, combatMotAttack),
      VALTORIA_FIELD(R, K::Int, combatMotDefence),
      VALTORIA_FIELD(R, K::Int, combatSeaAttack),
      VALTORIA_FIELD(R, K::Int, combatSeaDefence),
      VALTORIA_FIELD(R, K::Int, combatSubAttack),
      VALTORIA_FIELD(R, K::Int, combatSubDefence),
  };
}

const FieldIndex& TerrainFields() {
  static const FieldIndex index = [] {
    using R = TerrainTypeRecord;
    std::vector<FieldRule> rules = {VALTORIA_FIELD(R, K::Text, name), VALTORIA_FIELD(R, K::Text, nameEngl)};
    AppendShifted(rules, ColumnRules(), offsetof(R, columns));
    static const char* const kItemKeys[kTerrainItemCount] = {"A-item", "B-item", "C-item", "D-item",
                                                             "E-item", "F-item", "G-item", "H-item"};
    static const char* const kWeightKeys[kTerrainItemCount] = {"A-weight", "B-weight", "C-weight", "D-weight",
                                                               "E-weight", "F-weight", "G-weight", "H-weight"};
    for (int i = 0; i < kTerrainItemCount; ++i) {
      uint32_t base = static_cast<uint32_t>(offsetof(R, items) + sizeof(TerrainItem) * i);
      rules.push_back({kItemKeys[i], K::Text, base + static_cast<uint32_t>(offsetof(TerrainItem, item)),
                       sizeof(TerrainItem::item)});
      rules.push_back({kWeightKeys[i], K::Int, base + static_cast<uint32_t>(offsetof(TerrainItem, weight)),
                       sizeof(int32_t)});
    }
    return FieldIndex(std::move(rules));
  }();
  return index;
}

const FieldIndex& WeatherFields() {
  static const FieldIndex index = [] {
    using R = WeatherRecord;
    std::vector<FieldRule> rules = {VALTORIA_FIELD(R, K::Text, name), VALTORIA_FIELD(R, K::Text, nameEngl),
                                    VALTORIA_FIELD(R, K::Int, combatStrategicAttack),
                                    VALTORIA_FIELD(R, K::Text, cSkyboxPathName)};
    AppendShifted(rules, ColumnRules(), offsetof(R, columns));
    return FieldIndex(std::move(rules));
  }();
  return index;
}

const FieldIndex& ClimaFields() {
  using R = ClimaRecord;
  static const FieldIndex index({
      VALTORIA_FIELD(R, K::Text, cMapDetailTextureFileAtlantic),
      VALTORIA_FIELD(R, K::Text, cMapDetailTextureFilePacific),
      VALTORIA_FIELD(R, K::Text, cMapTextureFileAtlantic),
      VALTORIA_FIELD(R, K::Text, cMapTextureFilePacific),
      VALTORIA_FIELD(R, K::Text, name),
      VALTORIA_FIELD(R, K::Text, nameEngl),
      VALTORIA_FIELD(R, K::Int, start),
      VALTORIA_FIELD(R, K::Int, end),
  });
  return index;
}

const FieldIndex& UnitTypeFields() {
  using R = UnitTypeRecord;
  static const FieldIndex index({
      VALTORIA_FIELD(R, K::Text, category),
      VALTORIA_INDEX(R, model, -1, kModelCount - 1),
      VALTORIA_INDEX(R, modelWeapon, -1, kModelCount - 1),
      VALTORIA_FIELD(R, K::Text, name),
      VALTORIA_FIELD(R, K::Text, nameEngl),
      VALTORIA_INDEX(R, nation, -1, kNationCount - 1),
      VALTORIA_FIELD(R, K::Int, CostsPP),
      VALTORIA_FIELD(R, K::Int, CostsPersonal),
      VALTORIA_INDEX(R, buildProv, -1, kProvinceCount - 1),
      VALTORIA_FIELD(R, K::Int, buildTimeWeeks),
      VALTORIA_FIELD(R, K::Int, factory),
      VALTORIA_FIELD(R, K::FlagOne, factorySmall),
      VALTORIA_FIELD(R, K::Int, histPrice),
      VALTORIA_FIELD(R, K::Int, histProduction),
      VALTORIA_FIELD(R, K::Int, histMonthlyProd),
      VALTORIA_FIELD(R, K::Float, maintenancePP),
      VALTORIA_INDEX(R, preUnitType, -1, kUnitTypeCount - 1),
      VALTORIA_FIELD(R, K::Text, researchClass),
      VALTORIA_FIELD(R, K::Int, researchLevel),
      VALTORIA_FIELD(R, K::Int, researchMonth),
      VALTORIA_FIELD(R, K::Int, startExperience),
      VALTORIA_FIELD(R, K::Int, ZOC),
      VALTORIA_FIELD(R, K::FlagYes, carrier),
      VALTORIA_FIELD(R, K::Int, fuelusage),
      VALTORIA_FIELD(R, K::Int, movementPoints),
      VALTORIA_FIELD(R, K::Text, movementTyp),
      VALTORIA_FIELD(R, K::Divisor, speed),
      VALTORIA_FIELD(R, K::Int, spotting),
      VALTORIA_FIELD(R, K::Int, strikeRange),
      VALTORIA_FIELD(R, K::Int, tspCapacity),
      VALTORIA_FIELD(R, K::Int, tspWeight),
      VALTORIA_FIELD(R, K::Int, visibility),
      VALTORIA_FIELD(R, K::Text, combatType),
      VALTORIA_FIELD(R, K::Int, airAttack),
      VALTORIA_FIELD(R, K::Int, airDefence),
      VALTORIA_FIELD(R, K::Int, airNightAttack),
      VALTORIA_FIELD(R, K::Int, airNightDefence),
      VALTORIA_FIELD(R, K::Int, hardAttack),
      VALTORIA_FIELD(R, K::Int, hardDefence),
      VALTORIA_FIELD(R, K::Int, navalAttack),
      VALTORIA_FIELD(R, K::Int, navalDefence),
      VALTORIA_FIELD(R, K::Int, navalSubAttack),
      VALTORIA_FIELD(R, K::Int, navalSubDefence),
      VALTORIA_FIELD(R, K::Int, softAttack),
      VALTORIA_FIELD(R, K::Int, softDefence),
      VALTORIA_FIELD(R, K::Int, strategicAttack),
      VALTORIA_FIELD(R, K::Int, strategicNightAttack),
      VALTORIA_FIELD(R, K::Int, bonusAirLanding),
      VALTORIA_FIELD(R, K::Int, bonusCity),
      VALTORIA_FIELD(R, K::Int, bonusJungle),
      VALTORIA_FIELD(R, K::Int, bonusMountains),
      VALTORIA_FIELD(R, K::Int, bonusSeaInvasion),
      VALTORIA_FIELD(R, K::Int, bonusSnow),
      VALTORIA_FIELD(R, K::Int, dodge),
      VALTORIA_FIELD(R, K::Divisor, durability),
      VALTORIA_FIELD(R, K::FlagOne, singleUse),
      VALTORIA_FIELD(R, K::Text, targetTyp),
  });
  return index;
}

const FieldIndex& BuildingFields() {
  using R = BuildingTypeRecord;
  static const FieldIndex index({
      VALTORIA_FIELD(R, K::Text, name),
      VALTORIA_INDEX(R, model, -1, kModelCount - 1),
      VALTORIA_FIELD(R, K::Int, image),
      VALTORIA_FIELD(R, K::Int, researchLevel),
      VALTORIA_FIELD(R, K::Int, researchMonth),
      VALTORIA_FIELD(R, K::Text, researchClass),
      VALTORIA_FIELD(R, K::Text, nameEngl),
      VALTORIA_FIELD(R, K::Int, costsPP),
      VALTORIA_FIELD(R, K::Float, maintenancePP),
      VALTORIA_FIELD(R, K::Int, maxUnits),
      VALTORIA_FIELD(R, K::Int, maxPrice),
      VALTORIA_FIELD(R, K::Int, prodType),
      VALTORIA_FIELD(R, K::Int, proOil),
      VALTORIA_FIELD(R, K::Int, softDefence),
      VALTORIA_FIELD(R, K::Int, hardDefence),
      VALTORIA_FIELD(R, K::Int, airDefence),
      VALTORIA_FIELD(R, K::Int, airNightDefence),
      VALTORIA_FIELD(R, K::Int, navalDefence),
      VALTORIA_FIELD(R, K::Int, navalSubDefence),
      VALTORIA_FIELD(R, K::Divisor, durability),
      VALTORIA_FIELD(R, K::Text, targetTyp),
      VALTORIA_FIELD(R, K::Float, fProductionPriceFactor),
  });
  return index;
}

const FieldIndex& ModelFields() {
  using R = ModelRecord;
  static const FieldIndex index({
      VALTORIA_FIELD(R, K::Float, scale),
      VALTORIA_FIELD(R, K::Float, posX),
      VALTORIA_FIELD(R, K::Float, posY),
      VALTORIA_FIELD(R, K::Float, posZ),
      VALTORIA_FIELD(R, K::Float, xOffsetLimb),
      VALTORIA_FIELD(R, K::Float, yOffsetLimb),
      VALTORIA_FIELD(R, K::Float, zOffsetLimb),
      VALTORIA_FIELD(R, K::Float, xOffsetLimbBattle),
      VALTORIA_FIELD(R, K::Float, yOffsetLimbBattle),
      VALTORIA_FIELD(R, K::Float, zOffsetLimbBattle),
      VALTORIA_FIELD(R, K::Int, xAngleLimb),
      VALTORIA_FIELD(R, K::Int, yAngleLimb),
      VALTORIA_FIELD(R, K::Int, zAngleLimb),
      VALTORIA_FIELD(R, K::Int, xAngleLimbBattle),
      VALTORIA_FIELD(R, K::Int, yAngleLimbBattle),
      VALTORIA_FIELD(R, K::Int, zAngleLimbBattle),
      VALTORIA_FIELD(R, K::FlagOne, transparency),
      VALTORIA_FIELD(R, K::Int, destroyable),
      VALTORIA_FIELD(R, K::Int, mainObj),
      VALTORIA_FIELD(R, K::Int, subObj),
      VALTORIA_FIELD(R, K::Text, fileName),
      VALTORIA_FIELD(R, K::Text, fileNameLow),
      VALTORIA_FIELD(R, K::Text, fileNamePath),
      VALTORIA_FIELD(R, K::Text, imageFileName),
      VALTORIA_FIELD(R, K::Text, typ),
      VALTORIA_FIELD(R, K::Text, cLinkLimb),
      VALTORIA_FIELD(R, K::Text, cRemoveLimb),
      VALTORIA_FIELD(R, K::Text, cLinkLimbBattle),
      VALTORIA_FIELD(R, K::Text, cRemoveLimbBattle),
      VALTORIA_FIELD(R, K::Text, fileAttack),
      VALTORIA_FIELD(R, K::Text, fileDie),
      VALTORIA_FIELD(R, K::Text, fileIdle),
      VALTORIA_FIELD(R, K::Text, fileImpact),
      VALTORIA_FIELD(R, K::Text, fileMove),
      VALTORIA_FIELD(R, K::Text, fileStatic),
      VALTORIA_KEYED(R, "limb-turret", K::Text, limbTurret),
      VALTORIA_FIELD(R, K::Int, diffuse1),
      VALTORIA_FIELD(R, K::Int, diffuse2),
      VALTORIA_FIELD(R, K::Int, diffuse3),
      VALTORIA_FIELD(R, K::Int, obstacle),
      VALTORIA_FIELD(R, K::Int, pitchUp),
      VALTORIA_FIELD(R, K::Int, rollRight),
      VALTORIA_FIELD(R, K::Int, soundFire),
      VALTORIA_FIELD(R, K::Int, soundFireSec),
      VALTORIA_FIELD(R, K::Int, soundHit),
      VALTORIA_FIELD(R, K::Int, soundKilled),
      VALTORIA_FIELD(R, K::Int, soundMove),
      VALTORIA_FIELD(R, K::Int, frameIdleStart),
      VALTORIA_FIELD(R, K::Int, frameIdleEnd),
      VALTORIA_FIELD(R, K::Int, framesMoveStart),
      VALTORIA_FIELD(R, K::Int, framesMoveEnd),
      VALTORIA_FIELD(R, K::Int, frameFireStart),
      VALTORIA_FIELD(R, K::Int, frameFireEnd),
      VALTORIA_FIELD(R, K::Int, frameHitStart),
      VALTORIA_FIELD(R, K::Int, frameHitEnd),
      VALTORIA_FIELD(R, K::Int, frameKillStart),
      VALTORIA_FIELD(R, K::Int, frameKillEnd),
      VALTORIA_FIELD(R, K::Int, fireImage),
      VALTORIA_FIELD(R, K::Int, fireImageSec),
      VALTORIA_FIELD(R, K::Int, explosionImage),
  });
  return index;
}

const FieldIndex& NationFields() {
  using R = NationRecord;
  static const FieldIndex index({
      VALTORIA_FIELD(R, K::Text, empireName),
      VALTORIA_FIELD(R, K::Text, empireNameEngl),
      VALTORIA_FIELD(R, K::Int, nationInsigniaImage),
      VALTORIA_INDEX(R, playerAxis, -1, kMajorCount - 1),
      VALTORIA_INDEX(R, playerAllies, -1, kMajorCount - 1),
      VALTORIA_FIELD(R, K::Float, WarDeclarationCosts),
  });
  return index;
}

const FieldIndex& ScenarioFields() {
  using R = ScenarioRecord;
  static const FieldIndex index({
      VALTORIA_FIELD(R, K::Text, name),
      VALTORIA_FIELD(R, K::Text, nameEngl),
      VALTORIA_FIELD(R, K::Text, datafile),
      VALTORIA_FIELD(R, K::Text, datafileprov),
      VALTORIA_FIELD(R, K::Text, folder),
      VALTORIA_FIELD(R, K::Text, map1file),
      VALTORIA_FIELD(R, K::Text, map2file),
      VALTORIA_FIELD(R, K::Int, turnDay),
      VALTORIA_FIELD(R, K::Int, turnMonth),
      VALTORIA_FIELD(R, K::Int, turnYear),
      VALTORIA_FIELD(R, K::Int, endTurnDay),
      VALTORIA_FIELD(R, K::Int, endTurnMonth),
      VALTORIA_FIELD(R, K::Int, endTurnYear),
      VALTORIA_FIELD(R, K::Int, mapScale),
      VALTORIA_FIELD(R, K::FlagYes, productionOneTurn),
  });
  return index;
}

// The majors that the scenario rows name, in major order.
constexpr const char* kPlayableKeys[6] = {"Germany", "Axis-Minor", "Japan", "USA", "GreatBritain", "SovjetUnion"};
constexpr const char* kAggressivenessKeys[6] = {"GermanyAggressiveness", "Axis-MinorAggressiveness",
                                                "JapanAggressiveness",   "USAAggressiveness",
                                                "UKAggressiveness",      "USSRAggressiveness"};

// ---- Row selection ----------------------------------------------------------

// The selected row when it lies in 0..count-1; otherwise -1. A selection
// other than -1 (none) is reported once, at its first ignored key.
int32_t SelectedRow(int32_t selection, int32_t count, const char* rowKey, const char* name) {
  if (selection >= 0 && selection < count) return selection;
  if (selection != -1 && !dataState.rowReported) {
    dataState.rowReported = true;
    platform::ReportDataError(CurrentXmlFile(), selection, name,
                              std::string("row selected by \"") + rowKey + "\" outside 0 to " +
                                  std::to_string(count - 1) + " in table \"" + dataState.datas + "\"; keys ignored");
  }
  return -1;
}

void ReadRecord(const FieldIndex& fields, void* record, int32_t row, const char* name, const char* value) {
  if (const FieldRule* rule = fields.Find(name)) ApplyField(*rule, record, value, row);
}

// ---- Table readers ------------------------------------------------------------

void ReadTerrain(const char* name, const char* value) {
  int32_t row = SelectedRow(dataState.no, kTerrainTypeCount, "no", name);
  if (row >= 0) ReadRecord(TerrainFields(), &TerrainTypeTable[row], row, name, value);
}

void ReadWeather(const char* name, const char* value) {
  int32_t row = SelectedRow(dataState.no, kWeatherCount, "no", name);
  if (row >= 0) ReadRecord(WeatherFields(), &WeatherTable[row], row, name, value);
}

void ReadClima(const char* name, const char* value) {
  int32_t row = SelectedRow(dataState.no, kClimaCount, "no", name);
  if (row >= 0) ReadRecord(ClimaFields(), &ClimaTable[row], row, name, value);
}

void ReadUnitType(const char* name, const char* value) {
  int32_t row = SelectedRow(dataState.no, kUnitTypeCount, "no", name);
  if (row >= 0) ReadRecord(UnitTypeFields(), &UnitTypeTable[row], row, name, value);
}

void ReadBuilding(const char* name, const char* value) {
  int32_t row = SelectedRow(dataState.no, kBuildingTypeCount, "no", name);
  if (row >= 0) ReadRecord(BuildingFields(), &BuildingTypeTable[row], row, name, value);
}

// The pair number 0-9 of "prefix1" .. "prefix10"; -1 for any other key.
int LimbPairIndex(const char* key, const char* prefix) {
  if (key[0] != prefix[0]) return -1;
  size_t n = std::strlen(prefix);
  if (std::strncmp(key, prefix, n) != 0) return -1;
  const char* digits = key + n;
  if (std::strcmp(digits, "10") == 0) return 9;
  if (digits[0] >= '1' && digits[0] <= '9' && digits[1] == '\0') return digits[0] - '1';
  return -1;
}

void ReadModelObject(int32_t& field, int32_t row, const char* name, const char* value) {
  int64_t object = static_cast<int64_t>(StringToFloat(value)) + kModelObjectBase;
  if (object < 0 || object > kMaxDataObject) {
    platform::ReportDataError(CurrentXmlFile(), row, name,
                              "object number " + std::to_string(object) + " outside 0 to 22000000, not stored");
    return;
  }
  field = static_cast<int32_t>(object);
}

void ReadModel(const char* name, const char* value) {
  int32_t row = SelectedRow(dataState.no, kModelCount, "no", name);
  if (row < 0) return;
  ModelRecord& model = ModelTable[row];
  if (IsKey(name, "object")) {
    ReadModelObject(model.object, row, name, value);
  } else if (IsKey(name, "objectLow")) {
    ReadModelObject(model.objectLow, row, name, value);
  } else if (IsKey(name, "cTextureFile")) {
    CopyField(model.cTextureFile, value);
    model.textureState = 0.0f;
  } else if (IsKey(name, "cTextureFileBattle")) {
    CopyField(model.cTextureFileBattle, value);
    model.textureStateBattle = 0.0f;
  } else if (IsKey(name, "desLimb")) {
    if (std::strlen(value) > 1) CopyField(model.desLimb, value);
  } else if (int pair = LimbPairIndex(name, "limbDes"); pair >= 0) {
    if (std::strlen(value) > 1) {
      model.limbRow = GetModelLimbRow(row);
      CopyField(ModelLimbTable[model.limbRow].limbs[pair].limbDes, value);
    }
  } else if (int hitPair = LimbPairIndex(name, "polHit"); hitPair >= 0) {
    int32_t hits = StringToFloat(value);
    if (hits >= 1) {
      model.limbRow = GetModelLimbRow(row);
      ModelLimbTable[model.limbRow].limbs[hitPair].polHit = hits;
    }
  } else {
    ReadRecord(ModelFields(), &model, row, name, value);
  }
}

void ReadEmpireName(const char* name, const char* value) {
  int32_t row = SelectedRow(dataState.pl, kNationCount, "pl", name);
  if (row < 0) return;
  if (IsKey(name, "flagImage")) {
    NationTable[row].flagImage = StringToFloat(value);
    // The German edition shows its own flag for nation 0.
    if (Language == 1) NationTable[0].flagImage = 62;
    return;
  }
  ReadRecord(NationFields(), &NationTable[row], row, name, value);
}

void ReadScenario(const char* name, const char* value) {
  int32_t row = SelectedRow(dataState.no, kScenarioCount, "no", name);
  if (row < 0) return;
  for (int major = 0; major < 6; ++major) {
    if (IsKey(name, kPlayableKeys[major])) {
      PlayableNationTable[row][major] = std::strcmp(value, "yes") == 0 ? 1 : 0;
      return;
    }
    if (IsKey(name, kAggressivenessKeys[major])) {
      // Not per scenario: the last scenario read wins.
      NationAdminTable[major].aggressiveness = StringToFloat(value);
      return;
    }
  }
  ReadRecord(ScenarioFields(), &ScenarioTable[row], row, name, value);
}

void ResetSubRow() {
  dataState.subNo = -1;
  dataState.climaWeather = false;
}

}  // namespace

void BeginDataPass(int32_t pass) {
  dataState.pl = -1;
  dataState.no = -1;
  dataState.pass = pass;
  dataState.rowReported = false;
}

void DispatchDataAttribute(const char* name, char* value) {
  if (IsKey(name, "pl")) {
    dataState.pl = StringToFloat(value);
    dataState.rowReported = false;
    ResetSubRow();
    return;
  }
  if (IsKey(name, "no")) {
    dataState.no = StringToFloat(value);
    dataState.rowReported = false;
    ResetSubRow();
    return;
  }
  if (IsKey(name, "subNo")) {
    dataState.subNo = StringToFloat(value);
    return;
  }
  if (value[0] == '\0') std::strcpy(value, "-1");

  if (IsKey(name, "datas")) {
    dataState.datas = value;
    dataState.table = TableNamed(dataState.datas);
    dataState.rowReported = false;
    if (dataState.pass == 1) ResetSubRow();
    return;
  }
  if (dataState.pass == 1) {
    if (IsKey(name, "subdatas")) {
      dataState.climaWeather = std::strcmp(value, "ClimaWeather") == 0;
    } else if (dataState.climaWeather) {
      // The climate periods' weather sub-table is not read.
    } else if (dataState.table == DataTable::kTerrain) {
      ReadTerrain(name, value);
    } else if (dataState.table == DataTable::kClima) {
      ReadClima(name, value);
    } else if (dataState.table == DataTable::kWeather) {
      ReadWeather(name, value);
    }
    return;
  }

  switch (dataState.table) {
    case DataTable::kUnitType:
      ReadUnitType(name, value);
      break;
    case DataTable::kBuildings:
      ReadBuilding(name, value);
      break;
    case DataTable::kModels:
      ReadModel(name, value);
      break;
    case DataTable::kEmpireName:
      ReadEmpireName(name, value);
      break;
    case DataTable::kScenarios:
      ReadScenario(name, value);
      break;
    default:
      break;
  }
}

int32_t LoadUniversalData(uint8_t flag) {
  if (flag == 1) {
    BeginDataPass(1);
    ParseXmlFile(kUniversalDataFile);
  }
  BeginDataPass(2);
  std::string path = std::string(DataFolder) + ScenarioDataFile;
  return ParseXmlFile(path.c_str());
}

}  // namespace game::data
