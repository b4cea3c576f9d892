/*
 * Fills the game tables from XML attributes that arrive one at a time as name and value.
 * LoadUniversalData starts a pass and parses a file; ReadDataAttribute then either changes the
 * selection (table, nation, row) or stores the value in the selected row through the table's field
 * list. The selection lives in dataState between calls, so order matters: "datas" and the row key
 * have to come before the fields they apply to. The pass decides which tables are read at all. As
 * there is only one dataState, two loads cannot run at the same time.
 */
#include "game/data/universal_data.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "game/data/field_rule.h"
#include "game/data/globals.h"
#include "engine/commands/text.h"
#include "game/data/tables.h"
#include "game/data/xml_attribute.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {
namespace {

using K = FieldKind;

// Engine object numbers run from 1 to 22,000,000 (0 = none).
constexpr int64_t kMaxDataObject = 22000000;
// Added to every object number in the model rows before it is stored: 1 in the file becomes 260 in
// the table.
constexpr int32_t kModelObjectBase = 259;

// The tables a "datas" key can select, so that each attribute after it does
// not compare the name again.
enum class DataTable : uint8_t { kOther, kTerrain, kClima, kWeather, kUnitType, kBuildings, kModels, kEmpireName,
                                 kScenarios };

// A name that is not listed gives kOther. ReaderOf has no field list for it, so the keys that
// follow are passed over without a report.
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

// How the rows of the table that "datas" names are read.
struct DataTableReader {
  const FieldIndex* fields = nullptr;  // null: not read in this pass
  // The rows as plain bytes, so that one reader type serves every record type. Row i starts at
  // rows + stride * i, and i has to be below count.
  char* rows = nullptr;
  size_t stride = 0;
  int32_t count = 0;
  bool byNation = false;  // rows selected by "pl", else by "no"
  // The keys the rules leave to the reader (FieldKind::Own); null: none.
  void (*ownKey)(int32_t key, int32_t row, const char* name, const char* value, uint32_t valueLength) = nullptr;
};

// What the attributes read so far have selected. In pl and no, -1 means that nothing is selected.
// The reader depends on both table and pass, so it has to be computed again whenever one of them
// changes; BeginDataPass and the "datas" key do that.
struct DataReaderState {
  int32_t pass = 0;
  int32_t pl = -1;
  int32_t no = -1;
  int32_t subNo = -1;
  std::string datas;
  DataTable table = DataTable::kOther;  // what datas names
  DataTableReader reader;               // how the selected table is read in this pass
  bool climaWeather = false;  // "subdatas" named the climate periods' weather
  bool rowReported = false;
};
DataReaderState dataState;


// ---- Field lists ----------------------------------------------------------

std::vector<FieldRule> ColumnRules() {
  using R = MoveCombatColumns;
  // The offsets count from the start of MoveCombatColumns. Terrain and weather records both hold
  // this block as their member columns, at different places, so each field list shifts the rules
  // by its own offsetof.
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
  // Built once, at the first call. DataTableReader keeps a pointer to the index, so it has to be a
  // static object and not a temporary one; the other field lists follow the same pattern.
  static const FieldIndex index = [] {
    using R = TerrainTypeRecord;
    std::vector<FieldRule> rules = {VALTORIA_FIELD(R, K::Text, name), VALTORIA_FIELD(R, K::Text, nameEngl)};
    AppendShifted(rules, ColumnRules(), offsetof(R, columns));
    // These keys contain a hyphen and cannot be member names, so their rules are built by hand
    // from offsets. The position in the list is the index into items: "C-item" and "C-weight" both
    // belong to items[2].
    static const char* const kItemKeys[kTerrainItemCount] = {"A-item", "B-item", "C-item", "D-item",
                                                             "E-item", "F-item", "G-item", "H-item"};
    static const char* const kWeightKeys[kTerrainItemCount] = {"A-weight", "B-weight", "C-weight", "D-weight",
                                                               "E-weight", "F-weight", "G-weight", "H-weight"};
    for (int i = 0; i < kTerrainItemCount; ++i) {
      // Offset of entry i within the record; the offset of item or weight within a TerrainItem is
      // added to it below.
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
    // Besides the shared columns, weather has an attack column of its own and the path of a
    // skybox.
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
  // The VALTORIA_INDEX columns carry the limits -1 to count - 1 because they refer to rows of
  // other tables or of this one (preUnitType). category, movementTyp and combatType are stored
  // here as text only; AssignUnitCategories derives the codes from them afterwards, so a new text
  // in the data also needs an entry in its lookup tables.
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

// The model keys that ReadModel reads itself: a limb's pair number is added
// to kLimbDes and kPolHit.
enum ModelKey : int32_t { kObject, kObjectLow, kTextureFile, kTextureFileBattle, kDesLimb, kLimbDes = 10, kPolHit = 20 };
// Must not exceed 10 as long as the key numbers stand as they are: limbDes uses 10 to 19 and
// polHit starts at 20. With an eleventh pair, limbDes11 would get the number of polHit1.
constexpr int kLimbPairCount = 10;
// The file counts the pairs from 1, the code from 0: "limbDes3" is pair 2 and gets key number 12,
// "polHit3" gets 22.
constexpr const char* kLimbDesKeys[kLimbPairCount] = {"limbDes1", "limbDes2", "limbDes3", "limbDes4", "limbDes5",
                                                      "limbDes6", "limbDes7", "limbDes8", "limbDes9", "limbDes10"};
constexpr const char* kPolHitKeys[kLimbPairCount] = {"polHit1", "polHit2", "polHit3", "polHit4", "polHit5",
                                                     "polHit6", "polHit7", "polHit8", "polHit9", "polHit10"};

const FieldIndex& ModelFields() {
  using R = ModelRecord;
  static const FieldIndex index = [] {
    // Rules made with VALTORIA_OWN name no record member. Their number comes back as the key
    // argument of ReadModelKey, which decides what to store.
    std::vector<FieldRule> rules = {VALTORIA_OWN("object", kObject), VALTORIA_OWN("objectLow", kObjectLow),
                                    VALTORIA_OWN("cTextureFile", kTextureFile),
                                    VALTORIA_OWN("cTextureFileBattle", kTextureFileBattle),
                                    VALTORIA_OWN("desLimb", kDesLimb)};
    for (int pair = 0; pair < kLimbPairCount; ++pair) {
      rules.push_back(VALTORIA_OWN(kLimbDesKeys[pair], kLimbDes + pair));
      rules.push_back(VALTORIA_OWN(kPolHitKeys[pair], kPolHit + pair));
    }
    rules.insert(rules.end(), {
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
    return FieldIndex(std::move(rules));
  }();
  return index;
}

// The nation key that ReadEmpireName reads itself.
constexpr int32_t kFlagImage = 0;

const FieldIndex& NationFields() {
  using R = NationRecord;
  // Rows of this table are selected by "pl" and not by "no", see ReaderOf. playerAxis and
  // playerAllies are limited to the majors, not to all nations.
  static const FieldIndex index({
      VALTORIA_OWN("flagImage", kFlagImage),
      VALTORIA_FIELD(R, K::Text, empireName),
      VALTORIA_FIELD(R, K::Text, empireNameEngl),
      VALTORIA_FIELD(R, K::Int, nationInsigniaImage),
      VALTORIA_INDEX(R, playerAxis, -1, kMajorCount - 1),
      VALTORIA_INDEX(R, playerAllies, -1, kMajorCount - 1),
      VALTORIA_FIELD(R, K::Float, WarDeclarationCosts),
  });
  return index;
}

// The majors that the scenario rows name, in major order: whether each may
// be played (own key number 0-5) and how aggressive it is (6-11).
constexpr int kScenarioMajorCount = 6;
constexpr int32_t kAggressiveness = kScenarioMajorCount;
constexpr const char* kPlayableKeys[kScenarioMajorCount] = {"Germany", "Axis-Minor", "Japan",
                                                            "USA", "GreatBritain", "SovjetUnion"};
// The spelling has to match the data and differs between the two lists, as in "GreatBritain" and
// "UKAggressiveness". What ties them together is the position: entry i of both lists belongs to
// major i, so they have to be kept in the same order.
constexpr const char* kAggressivenessKeys[kScenarioMajorCount] = {
    "GermanyAggressiveness", "Axis-MinorAggressiveness", "JapanAggressiveness",
    "USAAggressiveness",     "UKAggressiveness",         "USSRAggressiveness"};

const FieldIndex& ScenarioFields() {
  using R = ScenarioRecord;
  static const FieldIndex index = [] {
    std::vector<FieldRule> rules;
    // For major 3 this adds "USA" with key number 3 and "USAAggressiveness" with 9;
    // ReadScenarioKey takes the numbers apart again.
    for (int32_t major = 0; major < kScenarioMajorCount; ++major) {
      rules.push_back(VALTORIA_OWN(kPlayableKeys[major], major));
      rules.push_back(VALTORIA_OWN(kAggressivenessKeys[major], kAggressiveness + major));
    }
    rules.insert(rules.end(), {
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
    return FieldIndex(std::move(rules));
  }();
  return index;
}

// ---- Row selection ----------------------------------------------------------

// A selection outside 0..count-1 other than -1 (none) is reported once, at
// its first ignored key.
void ReportRowOutside(int32_t selection, int32_t count, const char* rowKey, const char* name) {
  // The callers' check sends -1 here too, but it only means that no row has been selected yet, so
  // it stays silent. rowReported keeps a row with dozens of keys from giving dozens of messages.
  if (selection != -1 && !dataState.rowReported) {
    dataState.rowReported = true;
    platform::ReportDataError(CurrentXmlFile(), selection, name,
                              std::string("row selected by \"") + rowKey + "\" outside 0 to " +
                                  std::to_string(count - 1) + " in table \"" + dataState.datas + "\"; keys ignored");
  }
}

// ---- Keys the table readers read themselves ----------------------------------

void ReadModelObject(int32_t& field, int32_t row, const char* name, const char* value, uint32_t valueLength) {
  // Added in 64 bits, because a file value near the int32_t limit would overflow with the base
  // before the range check could see it. A value of -300 gives -41 and is refused; the field then
  // keeps what it held.
  int64_t object = static_cast<int64_t>(IntegerValue(value, valueLength)) + kModelObjectBase;
  if (object < 0 || object > kMaxDataObject) {
    platform::ReportDataError(CurrentXmlFile(), row, name,
                              "object number " + std::to_string(object) + " outside 0 to 22000000, not stored");
    return;
  }
  field = static_cast<int32_t>(object);
}

// Stores the model keys that need more than a copy into one member. The row has already been
// checked against the size of ModelTable by ReadDataAttribute, so it is used here without another
// test.
void ReadModelKey(int32_t key, int32_t row, const char* name, const char* value, uint32_t valueLength) {
  ModelRecord& model = ModelTable[row];
  if (key == kObject) {
    ReadModelObject(model.object, row, name, value, valueLength);
  } else if (key == kObjectLow) {
    ReadModelObject(model.objectLow, row, name, value, valueLength);
  } else if (key == kTextureFile) {
    CopyField(model.cTextureFile, value);
    // A new file name also puts the state back to 0, so that the state belonging to the previous
    // name does not stay with it.
    model.textureState = 0.0f;
  } else if (key == kTextureFileBattle) {
    CopyField(model.cTextureFileBattle, value);
    model.textureStateBattle = 0.0f;
  } else if (key == kDesLimb) {
    // A value of one character, such as "0", leaves the field as it was. An empty value arrives
    // here as "-1", which has two characters, and is stored.
    if (valueLength > 1) CopyField(model.desLimb, value);
  } else if (key >= kLimbDes && key < kLimbDes + kLimbPairCount) {
    if (valueLength > 1) {
      // The limb row is asked for only once there is a value to store, so a model without limb
      // values does not request one. It has to be known before the write below, which uses it as
      // an index. limbDes and polHit of the same pair go into the same limbs entry.
      model.limbRow = GetModelLimbRow(row);
      CopyField(ModelLimbTable[model.limbRow].limbs[key - kLimbDes].limbDes, value);
    }
  } else if (key >= kPolHit && key < kPolHit + kLimbPairCount) {
    int32_t hits = IntegerValue(value, valueLength);
    // Values below 1 are skipped, among them the "-1" that stands for an empty value.
    if (hits >= 1) {
      model.limbRow = GetModelLimbRow(row);
      ModelLimbTable[model.limbRow].limbs[key - kPolHit].polHit = hits;
    }
  }
}

void ReadNationKey(int32_t key, int32_t row, const char*, const char* value, uint32_t valueLength) {
  if (key == kFlagImage) {
    // The row's own value is written first; in the other order, nation 0's own key would replace
    // the flag set below.
    NationTable[row].flagImage = IntegerValue(value, valueLength);
    // The German edition shows its own flag for nation 0.
    if (Language == 1) NationTable[0].flagImage = 62;
  }
}

void ReadScenarioKey(int32_t key, int32_t row, const char*, const char* value, uint32_t valueLength) {
  if (key < kAggressiveness) {
    // Only the exact text "yes" in lower case makes the major playable; everything else gives 0,
    // including "Yes" and an empty value. The row is the scenario and the key is the major.
    PlayableNationTable[row][key] = valueLength == 3 && std::memcmp(value, "yes", 3) == 0 ? 1 : 0;
  } else {
    // Not per scenario: the last scenario read wins.
    NationAdminTable[key - kAggressiveness].aggressiveness = IntegerValue(value, valueLength);
  }
}

// ---- Tables -------------------------------------------------------------------

template <typename Record, size_t N>
DataTableReader RowsOf(Record (&table)[N], const FieldIndex& fields) {
  // The row count comes from the array type itself, so it always fits the table. byNation and
  // ownKey keep their defaults here, and ReaderOf sets them where a table needs them.
  DataTableReader reader;
  reader.fields = &fields;
  reader.rows = reinterpret_cast<char*>(table);
  reader.stride = sizeof(Record);
  reader.count = static_cast<int32_t>(N);
  return reader;
}

// Pass 1 covers terrain, climate and weather, any other pass the remaining tables. A table that
// belongs to the other pass gets a reader without fields, so both files may contain any table and
// only the fitting ones are stored. A new table needs an entry in DataTable, in TableNamed and in
// one of the two switches.
DataTableReader ReaderOf(DataTable table, int32_t pass) {
  DataTableReader reader;
  if (pass == 1) {
    switch (table) {
      case DataTable::kTerrain:
        return RowsOf(TerrainTypeTable, TerrainFields());
      case DataTable::kClima:
        return RowsOf(ClimaTable, ClimaFields());
      case DataTable::kWeather:
        return RowsOf(WeatherTable, WeatherFields());
      default:
        return reader;
    }
  }
  switch (table) {
    case DataTable::kUnitType:
      return RowsOf(UnitTypeTable, UnitTypeFields());
    case DataTable::kBuildings:
      return RowsOf(BuildingTypeTable, BuildingFields());
    case DataTable::kModels:
      // The model list contains own keys, so ownKey has to be set together with it;
      // ReadDataAttribute calls it without a null test. The same holds for nations and scenarios
      // below.
      reader = RowsOf(ModelTable, ModelFields());
      reader.ownKey = ReadModelKey;
      return reader;
    case DataTable::kEmpireName:
      reader = RowsOf(NationTable, NationFields());
      reader.byNation = true;
      reader.ownKey = ReadNationKey;
      return reader;
    case DataTable::kScenarios:
      reader = RowsOf(ScenarioTable, ScenarioFields());
      reader.ownKey = ReadScenarioKey;
      return reader;
    default:
      return reader;
  }
}

// A new row or table ends a climate weather section. Without this, the fields of the next climate
// row would still be skipped in pass 1.
void ResetSubRow() {
  dataState.subNo = -1;
  dataState.climaWeather = false;
}

template <size_t N>
bool IsKey(const char* name, uint32_t nameLength, const char (&key)[N]) {
  // N counts the terminating zero of the literal, hence N - 1: "pl" has N = 3 and is compared over
  // 2 characters. The length is tested first, so memcmp does not read past the name.
  return nameLength == N - 1 && std::memcmp(name, key, N - 1) == 0;
}

}  // namespace

// Has to run before each parse. Dropping pl and no makes sure that fields ahead of the first row
// key do not land in the row that the previous file ended with.
void BeginDataPass(int32_t pass) {
  dataState.pl = -1;
  dataState.no = -1;
  dataState.pass = pass;
  dataState.rowReported = false;
  // A pass reads its own tables: the table still selected from the last
  // load is read as this pass reads it.
  dataState.reader = ReaderOf(dataState.table, pass);
}

// For callers that have only zero-terminated strings. The value has to be writable with room for
// three bytes, because an empty one is overwritten with "-1".
void DispatchDataAttribute(const char* name, char* value) {
  ReadDataAttribute(name, static_cast<uint32_t>(std::strlen(name)), value, static_cast<uint32_t>(std::strlen(value)));
}

namespace {

// The keys that select rows and tables. True when the key was one of them
// and has acted; an empty value of any other key has become "-1".
bool ReadSelectionKey(const char* name, uint32_t nameLength, char* value, uint32_t& valueLength) {
  // The row keys are handled before empty values are replaced, so IntegerValue gets an empty one
  // with length 0 and not as "-1".
  if (IsKey(name, nameLength, "pl")) {
    dataState.pl = IntegerValue(value, valueLength);
    dataState.rowReported = false;
    ResetSubRow();
    return true;
  }
  if (IsKey(name, nameLength, "no")) {
    dataState.no = IntegerValue(value, valueLength);
    dataState.rowReported = false;
    ResetSubRow();
    return true;
  }
  if (IsKey(name, nameLength, "subNo")) {
    dataState.subNo = IntegerValue(value, valueLength);
    return true;
  }
  // valueLength is a reference, so the caller sees the new length of 2 when the key turns out to
  // be an ordinary field, and does not replace the value again.
  if (valueLength == 0) {
    std::strcpy(value, "-1");
    valueLength = 2;
  }
  if (IsKey(name, nameLength, "datas")) {
    // An empty name has become "-1" by now and selects kOther. pl and no are kept: a row chosen
    // earlier also applies to the new table until the next row key.
    dataState.datas.assign(value, valueLength);
    dataState.table = TableNamed(dataState.datas);
    dataState.reader = ReaderOf(dataState.table, dataState.pass);
    dataState.rowReported = false;
    if (dataState.pass == 1) ResetSubRow();
    return true;
  }
  if (dataState.pass == 1 && IsKey(name, nameLength, "subdatas")) {
    // Any other sub-table name switches the skipping off again. Outside pass 1 the key is not
    // taken here and goes on as an ordinary field name.
    dataState.climaWeather = valueLength == 12 && std::memcmp(value, "ClimaWeather", 12) == 0;
    return true;
  }
  return false;
}

}  // namespace

void ReadDataAttribute(const char* name, uint32_t nameLength, char* value, uint32_t valueLength) {
  // Only "pl", "no", "subNo", "datas" and "subdatas" are looked at more closely.
  const bool selectionLength = nameLength == 2 || nameLength == 5 || nameLength == 8;
  // A cheap test by length ahead of the comparisons, as most attributes are plain fields: 2 for
  // "pl" and "no", 5 for "subNo" and "datas", 8 for "subdatas". A new selection key of another
  // length has to be added to it, or it will never be recognized.
  if (selectionLength && ReadSelectionKey(name, nameLength, value, valueLength)) return;
  // Still needed for names of other lengths, which did not go through ReadSelectionKey.
  if (valueLength == 0) {
    std::strcpy(value, "-1");
    valueLength = 2;
  }
  // The climate periods' weather sub-table is not read.
  if (dataState.pass == 1 && dataState.climaWeather) return;

  const DataTableReader& table = dataState.reader;
  // Has to come before the row check: a table that is not read has count 0, so every selected row
  // would be reported as outside.
  if (!table.fields) return;
  const int32_t selection = table.byNation ? dataState.pl : dataState.no;
  // One unsigned comparison covers both ends: -1 turns into 4294967295 and is therefore never
  // below count.
  if (static_cast<uint32_t>(selection) >= static_cast<uint32_t>(table.count)) [[unlikely]] {
    ReportRowOutside(selection, table.count, table.byNation ? "pl" : "no", name);
    return;
  }
  const FieldRule* rule = table.fields->Find(name, nameLength);
  // Names that the table's list does not contain are ignored without a report.
  if (!rule) return;
  if (rule->kind == FieldKind::Own) [[unlikely]] {
    // For own keys, low holds the key number given in VALTORIA_OWN and not a lower limit.
    table.ownKey(rule->low, selection, name, value, valueLength);
  } else {
    // The rule's offset counts from the start of a record, so it is given the address of the
    // selected row. The multiplication is done in size_t.
    ApplyField(*rule, table.rows + table.stride * static_cast<size_t>(selection), value, valueLength, selection);
  }
}

// With flag 1 the general tables are read first, from kUniversalDataFile; with any other value
// they stay as they are and only the scenario's file is read. The result is that of the second
// file alone.
int32_t LoadUniversalData(uint8_t flag) {
  if (flag == 1) {
    BeginDataPass(1);
    ParseXmlFile(kUniversalDataFile);
  }
  BeginDataPass(2);
  // The two parts are joined as they stand, so a separator has to be part of one of them.
  std::string path = std::string(DataFolder) + ScenarioDataFile;
  return ParseXmlFile(path.c_str());
}

}  // namespace game::data
