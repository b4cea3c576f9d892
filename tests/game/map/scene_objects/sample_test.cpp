// The shipped scenario's units, cities and scenery on the world map, and its
// terrain and weather rows read by number as the map and the first-person
// battle read them.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/field_services.h"
#include "game/data/map_file.h"
#include "game/data/state_file.h"
#include "game/data/turn_bookkeeping.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_scene.h"
#include "game/map/scene/scenery.h"
#include "game/map/scene/unit_objects.h"
#include "platform/fs.h"

namespace {

using namespace maptest;
namespace gm = game::map;

const ::testing::Environment* const kShutdown = ::testing::AddGlobalTestEnvironment(new EngineShutdown);

class SampleScenario : public EngineObjects {
 protected:
  void SetUp() override {
    EngineObjects::SetUp();
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    std::strcpy(gd::DataFolder, "Valtoria\\");
    std::strcpy(gd::ScenarioDataFile, "datas\\valtoria.xml");
    gd::XmlMode = gd::kXmlModeData;
    ASSERT_EQ(gd::LoadUniversalData(1), gd::kXmlParsed);
    gd::AssignUnitCategories();
    const gd::ScenarioRecord& s = gd::ScenarioTable[0];
    gd::TurnDay = s.turnDay;
    gd::TurnMonth = s.turnMonth;
    gd::TurnYear = s.turnYear;
    ASSERT_EQ(gd::LoadScenarioState((std::string(gd::DataFolder) + s.datafile).c_str(), 0), gd::kXmlParsed);
    gd::AssignUnitCategories();
    gd::SetMapScene(&gm::WorldMapObjects());
    ASSERT_EQ(gd::LoadMapXml((std::string(gd::DataFolder) + s.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f,
                             4000.0f),
              gd::kXmlParsed);
  }
  void TearDown() override {
    gd::SetMapScene(nullptr);
    EngineObjects::TearDown();
  }
};

TEST_F(SampleScenario, EveryMajorStackHasItsObjectsAndEveryCityItsBadgeAndBuilding) {
  gm::BuildMapUnitObjects();
  int stacks = 0, cities = 0, scenery = 0;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    for (int32_t k = 0; k < gd::kSlotCount; ++k) {
      const gd::UnitSlot& s = gd::UnitSlotTable[p][0][k];
      if (s.numbers <= 0 || s.nation < 0 || s.nation >= gd::kMajorCount) continue;
      SCOPED_TRACE("province " + std::to_string(p) + " slot " + std::to_string(k));
      ++stacks;
      ASSERT_TRUE(Exists(s.markerObject));
      ASSERT_TRUE(Exists(s.unitObject));
      EXPECT_TRUE(Record(s.markerObject)->visible);
      // The low-detail model stands in for the model where the type has one.
      if (s.secondMarkerObject > 0) { EXPECT_TRUE(Record(s.secondMarkerObject)->visible); }
    }
    for (int32_t i = 0; i < gd::kProvinceObjectSlots; ++i) scenery += Exists(gd::ProvinceObjectTable[p].object[i]);
  }
  for (int32_t c = 0; c < gd::kCityCount; ++c) {
    const gd::CityRecord& city = gd::CityTable[c];
    if (std::strlen(city.nameEngl) <= 1) continue;
    SCOPED_TRACE(city.nameEngl);
    ++cities;
    EXPECT_TRUE(Exists(city.badgeObject));
    EXPECT_TRUE(Exists(gd::CityBuildingTable[c].buildingObject));
  }
  // Each convoy: its cube and ship in slots 0 and 1.
  int convoys = 0;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    if (gd::ProvinceTable[p].convoyLosses <= 0) continue;
    SCOPED_TRACE("convoy province " + std::to_string(p));
    ++convoys;
    EXPECT_TRUE(Exists(gd::ProvinceObjectTable[p].object[0]));
    EXPECT_TRUE(Exists(gd::ProvinceObjectTable[p].object[1]));
  }
  EXPECT_EQ(convoys, 5);
  EXPECT_GT(stacks, 10);
  EXPECT_GT(cities, 10);
  EXPECT_GT(scenery, 0);
  std::string all;
  for (const auto& e : errors_) all += e.key + ": " + e.text + "\n";
  EXPECT_TRUE(errors_.empty()) << all;
}

// Where the sample's row of a name and the number the game reads disagree, a
// battle in the hills gets a mountain field and the mud falling snow. Each
// named row must mean to the game what its name says: the battle's ground
// texture and the map's scenery by terrain, the battle's ground, particles,
// fog and sky by weather.
TEST_F(SampleScenario, TerrainAndWeatherRowsMeanWhatTheirNamesSay) {
  namespace gb = game::battle3d;
  struct TerrainCase {
    const char* name;
    const char* ground;   // the battle modules' texture suffix
    const char* scenery;  // the kind the map scatters over the province, or none
  };
  const TerrainCase terrains[] = {
      {"Plains", "-open.bmp", nullptr},   {"Forest", "-forrest.bmp", "tree-forrest"},
      {"Mountains", "-mountains.bmp", nullptr}, {"Desert", "-desert.bmp", "animal-dromedar"},
      {"Jungle", "-jungle.bmp", "tree-jungle"}, {"Arctic", "-snow.bmp", nullptr},
      {"Urban", "-urban.bmp", "house"},
  };
  const int32_t p = 11;  // a land province of the sample, its scenery cleared for each row
  auto clearScenery = [&] {
    for (int32_t i = 0; i < gd::kProvinceObjectSlots; ++i) {
      int32_t& object = gd::ProvinceObjectTable[p].object[i];
      if (object > 0 && gd::ProvinceObjectTable[p].kind[i] == gd::kObjectScenery) {
        DeleteObject(object);
        object = 0;
      }
    }
  };
  std::set<int32_t> named;
  for (int32_t row = 1; row < gd::kTerrainTypeCount; ++row)
    if (gd::TerrainTypeTable[row].nameEngl[0] != '\0') named.insert(row);
  for (const TerrainCase& c : terrains) {
    SCOPED_TRACE(c.name);
    const int32_t row = gd::FindTerrainByName(c.name);
    ASSERT_GT(row, 0);
    named.erase(row);
    EXPECT_STREQ(gb::TextureSuffix(0, row), c.ground);
    EXPECT_STREQ(gb::TextureSuffix(gd::FindWeatherByName("Rain"), row), c.ground) << "rain keeps the land's ground";
    clearScenery();
    gd::ProvinceTable[p].terrain = row;
    gm::PlaceProvinceScenery(p);
    const int32_t model = c.scenery ? gm::PickModelByName(c.scenery, 1) : -1;
    int placed = 0;
    for (int32_t i = 0; i < gd::kProvinceObjectSlots; ++i) {
      const int32_t object = gd::ProvinceObjectTable[p].object[i];
      if (object <= 0 || gd::ProvinceObjectTable[p].kind[i] != gd::kObjectScenery) continue;
      ++placed;
      ASSERT_GE(model, 0) << "no scenery expected, object " << object;
      ASSERT_TRUE(Exists(object));
      EXPECT_EQ(Record(object)->instanceSource, Record(gd::ModelTable[model].object)) << "object " << object;
    }
    EXPECT_EQ(placed > 0, c.scenery != nullptr);
  }
  EXPECT_TRUE(named.empty()) << "a terrain row of the sample is missing from the table: " << *named.begin();

  struct WeatherCase {
    const char* name;
    const char* ground;  // nullptr: the terrain's own
    const char* effects;
    const char* sky;
  };
  const WeatherCase weathers[] = {
      {"Clear", nullptr, "", "media\\skybox\\clear\\sky.x"},
      {"Rain", nullptr, "snow 100;fog 127,255,212 50;", "media\\skybox\\rain\\sky.x"},
      {"Snowing", "-snowing.bmp", "area 1;fog 255,255,255 40;", "media\\skybox\\snowing\\sky.x"},
      {"Snow", "-snow.bmp", "area 2;fog 255,255,255 30;", "media\\skybox\\snow\\sky.x"},
      {"Mud", "-mud.bmp", "snow 50;fog 127,255,212 65;", "media\\skybox\\rain\\sky.x"},
  };
  const gb::FieldServices saved = gb::Services();
  gb::FieldServices& s = gb::Services();
  s = gb::FieldServices{};
  std::string log;
  int32_t sky = -1;
  s.makeSnowEmitter = [&](int32_t strength) { log += "snow " + std::to_string(strength) + ";"; };
  s.makeAreaParticles = [&](int32_t count) { log += "area " + std::to_string(count) + ";"; };
  s.setBattleFog = [&](int32_t r, int32_t g, int32_t b, int32_t value) {
    log += "fog " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + " " +
           std::to_string(value) + ";";
  };
  s.makeSkybox = [&](int32_t weather, float, float) { sky = weather; };
  for (const WeatherCase& c : weathers) {
    SCOPED_TRACE(c.name);
    const int32_t row = gd::FindWeatherByName(c.name);
    ASSERT_STREQ(gd::WeatherTable[row].nameEngl, c.name);
    for (int32_t terrain = 1; terrain <= 7; ++terrain)
      EXPECT_STREQ(gb::TextureSuffix(row, terrain), c.ground ? c.ground : gb::TextureSuffix(0, terrain)) << terrain;
    gd::ProvinceTable[p].weather = row;
    log.clear();
    sky = -1;
    gb::BuildBattleTerrain(p);
    EXPECT_EQ(log, c.effects);
    ASSERT_EQ(sky, row);
    EXPECT_STREQ(gd::WeatherTable[sky].cSkyboxPathName, c.sky);
  }
  gb::Services() = saved;
}

// Every unit type of the sample stands on the map with its model: a stack of
// it gets a model object beside its plate. The month end unloads the models
// no stack uses, and a type built after that (the first fighter-bomber of a
// nation, a new transport) must get its model again.
TEST_F(SampleScenario, EveryUnitTypeHasAModelThatLoadsAgainAfterTheMonthEndUnloadedIt) {
  const int32_t province = 18;  // a land province of the sample
  std::vector<int32_t> types;
  for (int32_t t = 0; t < gd::kUnitTypeCount; ++t)
    if (gd::UnitTypeTable[t].nameEngl[0] != '\0') types.push_back(t);
  ASSERT_GE(types.size(), 21u);
  for (const char* when : {"first load", "after the month end unloaded it"}) {
    for (int32_t t : types) {
      const gd::UnitTypeRecord& type = gd::UnitTypeTable[t];
      SCOPED_TRACE(std::string(type.nameEngl) + ", " + when);
      ASSERT_GE(type.model, 0);
      ASSERT_LT(type.model, gd::kModelCount);
      const gd::ModelRecord& row = gd::ModelTable[type.model];
      EXPECT_STREQ(row.typ, "unit");
      gm::PlaceUnitObjects(province, 0, 0, 0, 0, 0, 0, 2, t, 500, 0, 500, 1.0f, 0, 0, 0, 0);
      const int32_t plate = gd::SharedScratch.words[gm::kScratchPlate];
      const int32_t model = gd::SharedScratch.words[gm::kScratchModel];
      const int32_t second = gd::SharedScratch.words[gm::kScratchSecondModel];
      EXPECT_TRUE(Exists(plate));
      EXPECT_TRUE(Exists(model));
      EXPECT_EQ(row.loaded, 1);
      EXPECT_TRUE(Exists(row.object));
      for (int32_t object : {plate, model, second})
        if (object > 0 && Exists(object)) DeleteObject(object);
    }
    // No stack stands on the map: the month end unloads every unit model.
    gd::UnloadUnusedModels();
    for (int32_t t : types) EXPECT_EQ(gd::ModelTable[gd::UnitTypeTable[t].model].loaded, 0);
  }
  std::string all;
  for (const auto& e : errors_) all += e.key + ": " + e.text + "\n";
  EXPECT_TRUE(errors_.empty()) << all;
}

}  // namespace
