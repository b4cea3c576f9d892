// The shipped scenario's units, cities and scenery on the world map.
#include <string>

#include "fixture.h"
#include "game/data/map_file.h"
#include "game/data/state_file.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_scene.h"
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
      if (s.secondMarkerObject > 0) EXPECT_TRUE(Record(s.secondMarkerObject)->visible);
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

}  // namespace
