// The shipped Valtoria scenario, loaded through the game's real readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/data/calendar.h"
#include "game/data/derived_data.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/loaded_units.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/menu_layout.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"
#include "platform/fs.h"

using namespace game::data;

namespace {

class ScenarioDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&TerrainTypeTable, 0, sizeof TerrainTypeTable);
    std::memset(&WeatherTable, 0, sizeof WeatherTable);
    std::memset(&ClimaTable, 0, sizeof ClimaTable);
    std::memset(&UnitTypeTable, 0, sizeof UnitTypeTable);
    std::memset(&BuildingTypeTable, 0, sizeof BuildingTypeTable);
    std::memset(&ModelTable, 0, sizeof ModelTable);
    std::memset(&NationTable, 0, sizeof NationTable);
    std::memset(&ScenarioTable, 0, sizeof ScenarioTable);
    std::memset(&PlayableNationTable, 0, sizeof PlayableNationTable);
    std::memset(&ScreenBoxTable, 0, sizeof ScreenBoxTable);
    for (ModelLimbRecord& row : ModelLimbTable) row.model = -1;
    Language = 0;
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    std::strcpy(DataFolder, "Valtoria\\");
    std::strcpy(ScenarioDataFile, "datas\\valtoria.xml");
    platform::SetDataErrorCapture([this](const platform::DataError& e) { errors_.push_back(e); });
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    SetMapScene(nullptr);
  }

  void LoadData() {
    XmlMode = kXmlModeData;
    ASSERT_EQ(LoadUniversalData(1), kXmlParsed);
    AssignUnitCategories();
  }

  // The scenario's state and map files after the data files, as a new game reads them.
  void LoadScenario() {
    LoadData();
    std::memset(&ProvinceTable, 0, sizeof ProvinceTable);
    std::memset(&UnitSlotTable, 0, sizeof UnitSlotTable);
    std::memset(&PathTable, 0, sizeof PathTable);
    std::memset(&CityTable, 0, sizeof CityTable);
    std::memset(&CityBuildingTable, 0, sizeof CityBuildingTable);
    std::memset(&ProductionQueue, 0, sizeof ProductionQueue);
    std::memset(&RelationTable, 0, sizeof RelationTable);
    std::memset(&SideTable, 0, sizeof SideTable);
    const ScenarioRecord& s = ScenarioTable[0];
    TurnDay = s.turnDay;
    TurnMonth = s.turnMonth;
    TurnYear = s.turnYear;
    ASSERT_EQ(LoadScenarioState((std::string(DataFolder) + s.datafile).c_str(), 0), kXmlParsed);
    AssignUnitCategories();
    const int32_t ranges[kObjectRangeCount] = {100, 1000, 2000, 3000, 2000, 1};
    std::memcpy(ObjectNumberRanges, ranges, sizeof ranges);
    SetMapScene(&scene_);
    ASSERT_EQ(LoadMapXml((std::string(DataFolder) + s.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f, 4000.0f),
              kXmlParsed);
  }

  static int LinksInUse() {
    int links = 0;
    for (const auto& province : PathTable)
      for (const PathRecord& link : province) links += link.distance >= 1 ? 1 : 0;
    return links;
  }

  std::string Errors() const {
    std::string all;
    for (const auto& e : errors_) all += e.file + " " + std::to_string(e.row) + " " + e.key + ": " + e.text + "\n";
    return all;
  }

  std::vector<platform::DataError> errors_;
  RecordingMapScene scene_;
};

template <typename Row>
int NamedRows(const Row* rows, int count) {
  int named = 0;
  for (int i = 0; i < count; ++i)
    if (rows[i].nameEngl[0] != '\0') ++named;
  return named;
}

TEST_F(ScenarioDataTest, DataFilesLoadWithoutErrorsAndHoldTheExpectedRows) {
  LoadData();
  EXPECT_TRUE(errors_.empty()) << Errors();

  struct Count {
    const char* table;
    int named;
    int expected;
  };
  const Count counts[] = {
      {"terrain", NamedRows(TerrainTypeTable, kTerrainTypeCount), 8},
      {"weather", NamedRows(WeatherTable, kWeatherCount), 5},
      {"clima", NamedRows(ClimaTable, kClimaCount), 5},
      {"unit types", NamedRows(UnitTypeTable, kUnitTypeCount), 38},  // 21 designs and 17 later ones
      {"buildings", NamedRows(BuildingTypeTable, kBuildingTypeCount), 10},
      {"scenarios", NamedRows(ScenarioTable, kScenarioCount), 1},
  };
  for (const Count& c : counts) EXPECT_EQ(c.named, c.expected) << c.table;

  int nations = 0;
  for (const NationRecord& n : NationTable)
    if (n.empireNameEngl[0] != '\0') ++nations;
  EXPECT_EQ(nations, 8);

  EXPECT_STREQ(TerrainTypeTable[0].nameEngl, "Sea");
  EXPECT_STREQ(TerrainTypeTable[FindTerrainByName("Mountains")].name, "Gebirge");
  EXPECT_EQ(FindWeatherByName("Snowing"), 2);
  EXPECT_EQ(FindWeatherByName("Mud"), 4);
  EXPECT_EQ(BuildingTypeByName("Harbour"), 4);
  EXPECT_EQ(BuildingTypeByName("Capital"), 8);
  // German texts arrive narrowed to Windows-1252: one byte for the umlaut.
  EXPECT_STREQ(NationTable[1].empireName, "K\xF6nigreich Ardenza");
}

TEST_F(ScenarioDataTest, EveryTextHasItsEnglishAndGermanForm) {
  LoadData();
  auto both = [](const char* de, const char* en) { return std::strlen(de) > 1 && std::strlen(en) > 1; };
  for (int i = 0; i < kTerrainTypeCount; ++i)
    if (TerrainTypeTable[i].nameEngl[0]) {
      EXPECT_TRUE(both(TerrainTypeTable[i].name, TerrainTypeTable[i].nameEngl)) << i;
    }
  for (const WeatherRecord& w : WeatherTable) EXPECT_TRUE(both(w.name, w.nameEngl));
  for (const ClimaRecord& c : ClimaTable) EXPECT_TRUE(both(c.name, c.nameEngl));
  for (const BuildingTypeRecord& b : BuildingTypeTable) EXPECT_TRUE(both(b.name, b.nameEngl));
  for (int i = 0; i < kUnitTypeCount; ++i)
    if (UnitTypeTable[i].nameEngl[0]) {
      EXPECT_TRUE(both(UnitTypeTable[i].name, UnitTypeTable[i].nameEngl)) << i;
    }
  for (int i = 0; i < kNationCount; ++i)
    if (NationTable[i].empireNameEngl[0]) {
      EXPECT_TRUE(both(NationTable[i].empireName, NationTable[i].empireNameEngl)) << i;
    }
  EXPECT_TRUE(both(ScenarioTable[0].name, ScenarioTable[0].nameEngl));
}

TEST_F(ScenarioDataTest, UnitTypesCoverEveryMovementTypeAndTargetKind) {
  LoadData();
  std::set<int> movement;
  std::set<std::string> targets;
  bool transport = false, carrier = false, carrierBased = false;
  for (int i = 0; i < kUnitTypeCount; ++i) {
    const UnitTypeRecord& t = UnitTypeTable[i];
    if (t.nameEngl[0] == '\0') continue;
    EXPECT_GE(t.categoryCode, 0) << t.nameEngl << " has an unknown category " << t.category;
    EXPECT_GE(t.model, 0) << t.nameEngl;
    EXPECT_GT(t.CostsPP, 0) << t.nameEngl;
    EXPECT_GT(t.buildTimeWeeks, 0) << t.nameEngl;
    EXPECT_GE(std::strlen(ModelTable[t.model].fileName), 3u) << t.nameEngl << " names a model row without a file";
    movement.insert(t.movementCode);
    targets.insert(t.targetTyp);
    transport |= t.categoryCode == 10 && t.tspCapacity > 0;
    carrier |= t.categoryCode == 5 && t.tspCapacity > 0;
    carrierBased |= t.carrier == 1;
  }
  // Foot 0, Horse 1, Ship 2, Mot 3, Mech 4, Air 5, Sub 6; unknown texts also read as 0,
  // so the texts themselves are checked too.
  EXPECT_EQ(movement, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  for (const char* text : {"Foot", "Horse", "Ship", "Mot", "Mech", "Air", "Sub"}) {
    bool found = false;
    for (const UnitTypeRecord& t : UnitTypeTable) found |= std::strcmp(t.movementTyp, text) == 0;
    EXPECT_TRUE(found) << text;
  }
  EXPECT_EQ(targets, (std::set<std::string>{"Air", "Hard", "Ship", "Soft", "Sub"}));
  EXPECT_TRUE(transport);
  EXPECT_TRUE(carrier);
  EXPECT_TRUE(carrierBased);
}

TEST_F(ScenarioDataTest, ScenarioRowNamesItsFilesAndAPlayableStart) {
  LoadData();
  const ScenarioRecord& s = ScenarioTable[0];
  // The calendar moves days 22-28 to day 30 and skips a turn; 29 and 30 skip at once.
  EXPECT_GE(s.turnDay, 1);
  EXPECT_LE(s.turnDay, 21);
  EXPECT_LT(s.turnYear * 12 + s.turnMonth, s.endTurnYear * 12 + s.endTurnMonth);
  for (const char* file : {s.datafile, s.datafileprov, s.map1file})
    EXPECT_TRUE(platform::fs::Exists(std::string(DataFolder) + file)) << file;
  for (const ClimaRecord& c : ClimaTable)
    EXPECT_TRUE(platform::fs::Exists(std::string(DataFolder) + c.cMapTextureFileAtlantic)) << c.cMapTextureFileAtlantic;

  const int offered[] = {1, 1, 0, 1, 0, 1};  // Germany, Axis-Minor, Japan, USA, GreatBritain, SovjetUnion keys
  for (int major = 0; major < 6; ++major) EXPECT_EQ(PlayableNationTable[0][major], offered[major]) << major;
  for (int major : {0, 1, 3, 5}) {
    EXPECT_GT(NationAdminTable[major].aggressiveness, 0) << major;
    EXPECT_GT(NationTable[major].flagImage, 0) << major;
  }
}

TEST_F(ScenarioDataTest, MenuLayoutFillsAllBoxes) {
  XmlMode = kXmlModeMenu;
  ASSERT_EQ(LoadMenuLayout(), kXmlParsed);
  EXPECT_TRUE(errors_.empty()) << Errors();
  for (int row = 0; row < kScreenBoxCount; ++row) {
    const ScreenBoxRecord& b = ScreenBoxTable[row];
    EXPECT_NE(b.imageFilePath[0], '\0') << kScreenBoxNames[row];
    EXPECT_GT(b.pXK2, b.pXK1) << kScreenBoxNames[row];
    EXPECT_GT(b.pYK2, b.pYK1) << kScreenBoxNames[row];
    EXPECT_GE(b.noTileImagesXK, 1) << kScreenBoxNames[row];
    EXPECT_GE(b.posTileImagesXK, 1) << kScreenBoxNames[row];
    EXPECT_LE(b.posTileImagesXK, b.noTileImagesXK) << kScreenBoxNames[row];
  }
}

TEST_F(ScenarioDataTest, StateAndMapFilesHoldTheScenariosProvincesLinksCitiesAndUnits) {
  LoadScenario();
  EXPECT_TRUE(errors_.empty()) << Errors();

  int provinces = 0, cities = 0, stacks = 0, queued = 0;
  for (const ProvinceRecord& p : ProvinceTable) provinces += p.nameEngl[0] != '\0' && p.markerObject > 0 ? 1 : 0;
  for (const CityRecord& c : CityTable) cities += c.nameEngl[0] != '\0' && c.badgeObject > 0 ? 1 : 0;
  for (const auto& province : UnitSlotTable)
    for (const auto& side : province)
      for (const UnitSlot& s : side) stacks += s.numbers > 0 ? 1 : 0;
  for (const ProductionEntry& e : ProductionQueue) queued += e.numbers > 0 ? 1 : 0;
  EXPECT_EQ(provinces, 36);
  EXPECT_EQ(cities, 28);
  // 66 unit rows: 64 stacks on the map and 2 units still being built, beside
  // the 4 production entries.
  EXPECT_EQ(stacks, 64);
  EXPECT_EQ(queued, 4 + 2);
  // 90 connections, each a link on both sides.
  EXPECT_EQ(LinksInUse(), 180);
  for (int p = 0; p < kProvinceCount; ++p)
    for (const PathRecord& link : PathTable[p]) {
      if (link.distance < 1) continue;
      bool back = false;
      for (const PathRecord& other : PathTable[link.province]) back |= other.distance >= 1 && other.province == p;
      EXPECT_TRUE(back) << p << " -> " << link.province;
    }

  // The infantry at sea rides its transport; the two carrier planes sit on their carrier.
  int carried = 0;
  for (const auto& province : UnitSlotTable)
    for (const UnitSlot& s : province[0]) {
      if (s.numbers <= 0) continue;
      EXPECT_NE(s.carriedBy, kWaitingForTransport);
      EXPECT_NE(s.carriedBy, kWaitingForCarrier);
      carried += s.carriedBy >= 0 ? 1 : 0;
    }
  EXPECT_EQ(carried, 3);
}

TEST_F(ScenarioDataTest, ANewGameDerivesItsValuesWithoutDroppingALink) {
  LoadScenario();
  ProductionOneTurn = ScenarioTable[0].productionOneTurn;
  DeriveScenarioData();
  EXPECT_TRUE(errors_.empty()) << Errors();
  EXPECT_EQ(LinksInUse(), 180);
  for (int major : {0, 1, 3, 5}) {
    EXPECT_EQ(StockTable[major].pp, ComputeIncomePP(major) - ComputeMaintenanceCost(major)) << major;
    EXPECT_GT(ComputeIncomePP(major), ComputeMaintenanceCost(major)) << major;
    EXPECT_GT(NationAdminTable[major].cityValue, 0) << major;
  }
  for (int p = 0; p < kProvinceCount; ++p) {
    const ProvinceRecord& province = ProvinceTable[p];
    if (province.markerObject <= 0 || province.terrain <= 0) continue;
    EXPECT_GT(province.value, 0) << province.nameEngl;
  }
}

// A game of the sample can be decided. The victory check counts the other
// side's main cities (cities of a capital building, whose home nation is a
// major) that a side holds: the Axis needs 3, the Allies 4. Each side has more
// than the other needs, several of them on the front, so a computer-only game
// can end before its end date. And a battle at a defended city can be won: a
// city building with a soft defence adds its durability to the divisor of
// every hit on the holder, and every hit below that bonus is lost. A full
// stack of the sample's infantry must on average make more hits than the
// bonus of any province, or no attack on a city ever kills a defender.
TEST_F(ScenarioDataTest, MainCitiesAndCityDefencesLeaveTheGameOpen) {
  LoadScenario();
  ProductionOneTurn = ScenarioTable[0].productionOneTurn;
  DeriveScenarioData();  // lists each province's cities
  ASSERT_TRUE(errors_.empty()) << Errors();
  auto side = [](int32_t nation) { return nation >= 0 && nation < kMajorCount ? SideTable[nation].member : 0; };
  auto borders = [&](int32_t province, int32_t other) {
    for (const PathRecord& link : PathTable[province])
      if (link.distance >= 1 && link.type == 1 && side(ProvinceTable[link.province].control) == other) return true;
    return false;
  };
  int mainCities[3] = {0, 0, 0}, onFront[3] = {0, 0, 0};
  for (const CityRecord& city : CityTable) {
    if (city.badgeObject <= 0 || city.homeNation < 0 || city.homeNation >= kMajorCount) continue;
    const int s = side(city.homeNation);
    ASSERT_TRUE(s == 1 || s == 2) << city.nameEngl;
    ++mainCities[s];
    onFront[s] += borders(city.province, 3 - s) ? 1 : 0;
  }
  EXPECT_GE(mainCities[2], 3 + 2) << "Allied main cities for an Axis victory";
  EXPECT_GE(mainCities[1], 4 + 2) << "Axis main cities for an Allied victory";
  EXPECT_GE(onFront[1], 3);
  EXPECT_GE(onFront[2], 3);

  int32_t infantry = -1;
  for (int32_t t = 0; t < kUnitTypeCount && infantry < 0; ++t)
    if (std::strcmp(UnitTypeTable[t].nameEngl, "Infantry Division") == 0) infantry = t;
  ASSERT_GE(infantry, 0);
  // RollHits: per unit one roll of chance chunk / 26 for each chunk of 20 of the hit value.
  const int32_t fullStack = 10;
  double hits = 0.0;
  for (int32_t left = UnitTypeTable[infantry].softAttack; left > 0; left -= 20) hits += fullStack * std::min(left, 20) / 26.0;
  int defended = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (ProvinceTable[p].markerObject <= 0 || ProvinceTable[p].terrain <= 0) continue;
    int32_t bonus = 0;
    for (int32_t city : ProvinceCityTable[p]) {
      if (city < 0 || city >= kCityCount) continue;
      const CityBuildingRecord& b = CityBuildingTable[city];
      if (b.size <= 0 || b.kind < 0 || b.kind >= kBuildingTypeCount) continue;
      if (BuildingTypeTable[b.kind].softDefence > 0) bonus += BuildingTypeTable[b.kind].durability;
    }
    defended += bonus > 0 ? 1 : 0;
    EXPECT_GT(hits, bonus) << ProvinceTable[p].nameEngl;
  }
  EXPECT_GT(defended, 0) << "the fortifications still give their holders a bonus";
}

// Research that reaches a building type puts it in place of every building
// of production type 1 of the nation, the capitals and research centres among
// them. A type that some nation's research reaches after the first turn must
// therefore be a production building of type 1 itself (a coastal battery
// reached in 1940 once turned every capital and research centre into one,
// and research stopped for good); and every major starts with a city to
// research in.
TEST_F(ScenarioDataTest, ResearchReachesNoBuildingThatWouldEndTheResearch) {
  LoadScenario();
  ASSERT_TRUE(errors_.empty()) << Errors();
  const int64_t start = int64_t{ScenarioTable[0].turnYear} * 12 + ScenarioTable[0].turnMonth;
  int majors = 0;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    if (PlayableNationTable[0][n] < 1) continue;
    ++majors;
    for (const ResearchClassRecord& c : ResearchClassTable[n]) {
      if (c.Class[0] == '\0') continue;
      const int64_t classDate = std::max<int64_t>(int64_t{c.level} * 12 + c.progress, start);
      for (int32_t b = 0; b < kBuildingTypeCount; ++b) {
        const BuildingTypeRecord& type = BuildingTypeTable[b];
        if (type.costsPP <= 0 || std::strncmp(type.researchClass, c.Class, sizeof type.researchClass) != 0) continue;
        const int64_t available = int64_t{type.researchLevel} * 12 + type.researchMonth + c.modification;
        if (available > classDate)
          EXPECT_EQ(type.prodType, 1) << type.nameEngl << " reached by research of nation " << n << " in " << c.Class;
      }
    }
    bool researchCity = false;
    for (const CityRecord& city : CityTable) {
      if (city.badgeObject <= 0 || city.control != n) continue;
      const CityBuildingRecord& b = CityBuildingTable[&city - CityTable];
      researchCity = researchCity || (b.size > 0 && b.kind >= 0 && b.kind < kBuildingTypeCount &&
                                      BuildingTypeTable[b.kind].prodType == 1);
    }
    EXPECT_TRUE(researchCity) << "nation " << n << " has no city to research in";
  }
  EXPECT_GE(majors, 2);
}

}  // namespace

namespace {

// The model rows as the game reads them: masters inside the masters' range,
// each number once, the view gun's row free, every scenery kind present, the
// weapon model on the heavy tank with the limb names that graft it.
TEST_F(ScenarioDataTest, ModelRowsKeepMastersInRangeAndNameEverySceneryKind) {
  LoadData();
  std::set<int> masters;
  std::set<std::string> kinds;
  for (int row = 0; row < kModelCount; ++row) {
    const ModelRecord& m = ModelTable[row];
    if (std::strlen(m.fileName) < 3) continue;
    kinds.insert(m.typ);
    EXPECT_GE(m.object, 261) << "row " << row;
    EXPECT_LE(m.object, 869) << "row " << row;
    EXPECT_TRUE(masters.insert(m.object).second) << "row " << row << " shares master " << m.object;
    if (std::strlen(m.fileNameLow) >= 3) {
      EXPECT_GE(m.objectLow, 261) << "row " << row;
      EXPECT_LE(m.objectLow, 869) << "row " << row;
      EXPECT_TRUE(masters.insert(m.objectLow).second) << "row " << row;
    }
  }
  EXPECT_GE(std::strlen(ModelTable[9].fileName), 3u) << "row 9 is the first-person battle's view gun";
  // A foot soldier's view rifle: the weapon model, or its absolute value below 1.
  for (int i = 0; i < kUnitTypeCount; ++i) {
    const UnitTypeRecord& t = UnitTypeTable[i];
    if (t.nameEngl[0] == '\0') continue;
    const int view = t.modelWeapon < 1 ? std::abs(t.modelWeapon) : t.modelWeapon;
    ASSERT_LT(view, kModelCount);
    EXPECT_GE(std::strlen(ModelTable[view].fileName), 3u) << t.nameEngl;
  }
  for (const char* kind : {"tree-forrest", "tree-jungle", "animal-dromedar", "house", "bridge", "coastalgun", "Bomb",
                           "tankgun", "RespawnPoint", "HQ"})
    EXPECT_EQ(kinds.count(kind), 1u) << kind;

  // The headquarters of the first-person battle and its two parts with their limbs.
  int hq = -1;
  for (int row = 0; row < kModelCount && hq < 0; ++row)
    if (std::strncmp(ModelTable[row].typ, "HQ", 16) == 0) hq = row;
  ASSERT_GE(hq, 0);
  int parts = 0;
  for (int row = 0; row < kModelCount; ++row) {
    if (row == hq || ModelTable[row].typ[0] == '\0' || ModelTable[row].mainObj != hq) continue;
    ++parts;
    EXPECT_STRNE(ModelTable[row].desLimb, "") << "row " << row;
  }
  EXPECT_EQ(parts, 2);
  // The soldiers' five animation ranges, each present and in order.
  const ModelRecord& soldier = ModelTable[UnitTypeTable[0].model];
  const int32_t ranges[][2] = {{soldier.frameIdleStart, soldier.frameIdleEnd},
                               {soldier.framesMoveStart, soldier.framesMoveEnd},
                               {soldier.frameFireStart, soldier.frameFireEnd},
                               {soldier.frameHitStart, soldier.frameHitEnd},
                               {soldier.frameKillStart, soldier.frameKillEnd}};
  for (const auto& r : ranges) EXPECT_LT(r[0], r[1]);

  int weapons = 0;
  for (int i = 0; i < kUnitTypeCount; ++i) {
    const UnitTypeRecord& t = UnitTypeTable[i];
    if (t.nameEngl[0] == '\0' || t.modelWeapon < 0) continue;
    ++weapons;
    ASSERT_LT(t.modelWeapon, kModelCount);
    EXPECT_STREQ(ModelTable[t.modelWeapon].typ, "weapon") << t.nameEngl;
    const ModelRecord& body = ModelTable[t.model];
    EXPECT_STRNE(body.cRemoveLimb, "") << t.nameEngl;
    EXPECT_STRNE(body.limbTurret, "") << t.nameEngl;
  }
  EXPECT_GE(weapons, 1) << "no unit type carries a weapon model, so no combined model is ever built";
}

}  // namespace
