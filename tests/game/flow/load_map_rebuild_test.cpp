// The map rebuild the loader runs after reading a savegame, on recorded
// entries: which stacks get objects, in which order and where, what is shown,
// the first-person battle's result placed with them, city badges and
// buildings, province flags and the convoys of a restarted scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "flow_test_support.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/start_game.h"
#include "platform/random.h"
#include "tests/game/data/state_test_support.h"

using namespace game::data;
using namespace game::flow;

namespace {

constexpr int32_t kShip = 1, kPlane = 2, kInfantry = 3;
constexpr int32_t kProvince = 7;

struct Placed {
  int32_t province, side, slot;
  float y;
  int32_t aboard;
};

class LoadMapRebuild : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    statetest::ClearGameTables();
    SetMapScene(nullptr);
    auto type = [](int32_t t, const char* category, int32_t movementCode) {
      std::strcpy(UnitTypeTable[t].category, category);
      UnitTypeTable[t].movementCode = movementCode;
    };
    type(kShip, "CV", 2);
    type(kPlane, "Fighter", 5);
    type(kInfantry, "Infantry", 1);
    for (int32_t n = 0; n < kNationCount; ++n) NationTable[n].flagImage = n < 3 ? 150 + n : 0;
    ProvinceTable[kProvince].control = 0;
    RelationTable[1][0] = RelationTable[0][1] = 2;  // at war
    RelationTable[2][0] = RelationTable[0][2] = 1;  // allied

    EngineEntries e;
    e.objectExists = [this](int32_t o) { return made.count(o) != 0 || CurrentMapScene().ObjectExists(o); };
    e.showObject = [this](int32_t o) { shown.insert(o); };
    e.objectPosition = [](int32_t o, float& x, float& y, float& z) {
      auto& objects = static_cast<RecordingMapScene&>(CurrentMapScene()).objects;
      auto it = objects.find(o);
      if (it == objects.end()) return;
      x = it->second.x;
      y = it->second.y;
      z = it->second.z;
    };
    SetEngineEntries(e);
    UnitEntries u;
    u.placeUnitModel = [](int32_t p, int32_t side, int32_t slot, const char*, int32_t, int32_t) {
      SharedScratch.position[0] = static_cast<float>(p * 100 + slot);
      SharedScratch.position[1] = 10.0f * static_cast<float>(side);
      SharedScratch.position[2] = 0.0f;
    };
    u.updateProvinceOccupation = [this](int32_t p, int32_t flag) {
      log.push_back("occupation " + std::to_string(p) + " " + std::to_string(flag));
    };
    SetUnitEntries(u);
    MapEntries m;
    m.placeUnitObjects = [this](int32_t p, int32_t side, int32_t slot, int32_t, int32_t, int32_t, float, float y,
                                float, float, int32_t aboard) {
      placed.push_back({p, side, slot, y, aboard});
      for (int w = 3; w <= 5; ++w) {
        SharedScratch.words[w] = next++;
        made.insert(SharedScratch.words[w]);
      }
    };
    m.fitUnitObjectOnMap = [this](int32_t, int32_t, int32_t plate, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t) { fitted.push_back(plate); };
    m.faceUnitTowardsEnemy = [this](int32_t p, int32_t side, int32_t slot) {
      log.push_back("face " + std::to_string(p) + " " + std::to_string(side) + " " + std::to_string(slot));
    };
    m.findFreeSceneryObjectNumber = [this] { return nextScenery++; };
    SetMapEntries(m);
  }
  void TearDown() override {
    SetMapScene(nullptr);
    FlowFixture::TearDown();
  }

  void Stack(int32_t side, int32_t slot, int32_t nation, int32_t type, int32_t carriedBy = -1, int32_t numbers = 1) {
    UnitSlot& s = UnitSlotTable[kProvince][side][slot];
    s.numbers = numbers;
    s.nation = nation;
    s.unitType = type;
    s.carriedBy = carriedBy;
  }
  void Rebuild(int32_t restartScenario, int32_t afterBattle, int32_t newObjectNumbers = 1) {
    LoadGameServices services;
    FillLoadGameServices(services);
    ASSERT_TRUE(services.rebuildMap);
    services.rebuildMap(LoadGameFlags{1, 0, restartScenario, 0, afterBattle, newObjectNumbers});
  }
  RecordingMapScene& Scene() { return static_cast<RecordingMapScene&>(CurrentMapScene()); }

  std::set<int32_t> made, shown;
  std::vector<Placed> placed;
  std::vector<int32_t> fitted;
  int32_t next = 1000, nextScenery = 8600;
};

TEST_F(LoadMapRebuild, StacksGetObjectsCarriedOnesAfterTheirCarriersAndHidden) {
  Stack(0, 0, 0, kShip);
  Stack(0, 1, 0, kPlane, 0);       // on the carrier of slot 0
  Stack(0, 2, 0, kInfantry);
  Stack(0, 3, 12, kInfantry);      // a minor nation's stack gets no objects
  Stack(0, 4, 0, kInfantry, -1, 0);  // an empty slot neither
  Stack(1, 0, 1, kPlane);          // an enemy's aircraft over the province
  Stack(1, 1, 2, kPlane);          // an ally's aircraft
  DetailUpdateTime = 5000;
  Rebuild(0, 0);
  EXPECT_EQ(DetailUpdateTime, 0);  // the detail pass runs again over the new objects

  struct Want {
    int32_t side, slot;
    float y;
    int32_t aboard;
  };
  const std::vector<Want> order = {{0, 0, 0.0f, 0}, {0, 2, 0.0f, 0}, {0, 1, 0.0f, 1}, {1, 0, 60.0f, 0}, {1, 1, 10.0f, 0}};
  ASSERT_EQ(placed.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(placed[i].province, kProvince);
    EXPECT_EQ(placed[i].side, order[i].side);
    EXPECT_EQ(placed[i].slot, order[i].slot);
    EXPECT_EQ(placed[i].y, order[i].y);
    EXPECT_EQ(placed[i].aboard, order[i].aboard);
  }
  // Only the raised plate is fitted to the map again.
  EXPECT_EQ(fitted, std::vector<int32_t>{UnitSlotTable[kProvince][1][0].markerObject});

  for (auto [side, slot, visible] : {std::tuple{0, 0, true}, {0, 2, true}, {1, 0, true}, {1, 1, true}, {0, 1, false}}) {
    SCOPED_TRACE(std::to_string(side) + " " + std::to_string(slot));
    const UnitSlot& s = UnitSlotTable[kProvince][side][slot];
    ASSERT_GT(s.markerObject, 0);
    EXPECT_NE(s.unitObject, s.markerObject);
    EXPECT_GT(s.secondMarkerObject, 0);
    EXPECT_EQ(shown.count(s.markerObject) == 1, visible);
    // The second model stands for the model when there is one.
    EXPECT_EQ(shown.count(s.secondMarkerObject) == 1, visible);
    EXPECT_EQ(shown.count(s.unitObject), 0u);
    const std::string face = "face " + std::to_string(kProvince) + " " + std::to_string(side) + " " + std::to_string(slot);
    EXPECT_EQ(std::find(log.begin(), log.end(), face) != log.end(), visible);
  }
  EXPECT_EQ(UnitSlotTable[kProvince][0][3].markerObject, 0);
  EXPECT_EQ(UnitSlotTable[kProvince][0][4].markerObject, 0);
}

// Whether an enemy air stack is raised follows the game's own test of war
// with the province's holder: the relations between major nations, the
// sides for a minor holder. Ground stacks and stacks on the holder's side
// are never raised.
TEST_F(LoadMapRebuild, AirStacksAreRaisedOverAHolderTheyAreAtWarWith) {
  constexpr int32_t kMinor = 15;
  struct Case {
    const char* what;
    int32_t holder, side, nation, type;
    int32_t nationMember, holderMember;  // the sides (1 Axis, 2 Allies, 0 none)
    bool raised;
  };
  const Case cases[] = {
      {"major holder, major enemy", 0, 1, 1, kPlane, 0, 0, true},
      {"major holder, ally", 0, 1, 2, kPlane, 0, 0, false},
      {"major holder, enemy on the holder's side", 0, 0, 1, kPlane, 0, 0, false},
      {"major holder, enemy ground stack", 0, 1, 1, kInfantry, 0, 0, false},
      {"minor holder on the other side", kMinor, 1, 1, kPlane, 1, 2, true},
      {"minor holder on the same side", kMinor, 1, 1, kPlane, 2, 2, false},
      {"minor holder on no side", kMinor, 1, 1, kPlane, 1, 0, false},
      {"minor holder at war, ground stack", kMinor, 1, 1, kInfantry, 1, 2, false},
      {"no holder", -1, 1, 1, kPlane, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    statetest::ClearGameTables();
    auto type = [](int32_t t, const char* category, int32_t movementCode) {
      std::strcpy(UnitTypeTable[t].category, category);
      UnitTypeTable[t].movementCode = movementCode;
    };
    type(kPlane, "Fighter", 5);
    type(kInfantry, "Infantry", 1);
    RelationTable[1][0] = RelationTable[0][1] = 2;
    RelationTable[2][0] = RelationTable[0][2] = 1;
    ProvinceTable[kProvince].control = c.holder;
    SideTable[c.nation].member = c.nationMember;
    SideTable[kMinor].member = c.holderMember;
    Stack(c.side, 0, c.nation, c.type);
    placed.clear();
    fitted.clear();
    Rebuild(0, 0);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].y, 10.0f * static_cast<float>(c.side) + (c.raised ? 50.0f : 0.0f));
    EXPECT_EQ(fitted.size(), c.raised ? 1u : 0u);
  }
}

// Spreading plates apart draws numbers; the rules' sequence goes on as if no
// load had happened, so that a machine that loads plays the same draws as one
// that does not.
TEST_F(LoadMapRebuild, PlacingLeavesTheRulesRandomSequenceAlone) {
  Stack(0, 0, 0, kInfantry);
  Stack(0, 1, 0, kInfantry);
  MapEntries m = Map();
  const auto place = m.placeUnitObjects;
  m.placeUnitObjects = [place](int32_t p, int32_t side, int32_t slot, int32_t n, int32_t c, int32_t t, float x,
                               float y, float z, float scale, int32_t aboard) {
    platform::RandomValue();
    place(p, side, slot, n, c, t, x, y, z, scale, aboard);
  };
  SetMapEntries(m);
  platform::SeedRandom(77);
  platform::RandomValue();
  const uint32_t before = platform::RandomState();
  Rebuild(0, 0);
  EXPECT_EQ(placed.size(), 2u);
  EXPECT_EQ(platform::RandomState(), before);
}

TEST_F(LoadMapRebuild, TheBattleResultIsReadBeforeTheStacksArePlaced) {
  OrderExecutionState.battleProvince = kProvince;
  BattleEntries b;
  int32_t read = -1;
  b.readBattleState = [&](int32_t province) {
    read = province;
    Stack(0, 5, 0, kInfantry);  // a stack the battle left standing
  };
  SetBattleEntries(b);
  for (int32_t afterBattle : {0, 1}) {
    SCOPED_TRACE(afterBattle);
    read = -1;
    UnitSlotTable[kProvince][0][5] = UnitSlot{};
    placed.clear();
    Rebuild(1, afterBattle);
    EXPECT_EQ(read, afterBattle == 1 ? kProvince : -1);
    EXPECT_EQ(placed.size(), afterBattle == 1 ? 1u : 0u);
  }
  EXPECT_GT(UnitSlotTable[kProvince][0][5].markerObject, 0);
  SetBattleEntries({});
}

TEST_F(LoadMapRebuild, OccupationIsSettledForEveryProvinceOnTheMap) {
  MapScene& scene = CurrentMapScene();
  scene.MakeCubeMarker(50, 150, 10.0f, 0, 0, 0);
  ProvinceTable[3].markerObject = 50;
  ProvinceTable[4].markerObject = 0;
  Rebuild(0, 0);
  EXPECT_NE(std::find(log.begin(), log.end(), "occupation 3 0"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "occupation 4 0"), log.end());
}

TEST_F(LoadMapRebuild, CityBadgesAndBuildings) {
  RecordingMapScene& scene = Scene();
  BuildingTypeTable[2].model = 40;
  struct City {
    int32_t control, kind, size, oldBuilding;
    bool building;
  };
  // 0: held by a nation with a flag; 1: its holder has no flag; 2: no
  // building kind; 3: a building of size 0; 4: a building number kept.
  const City cities[] = {{0, 2, 1, 0, true}, {5, 2, 1, 0, false}, {1, -1, 1, 0, false}, {1, 2, 0, 0, false},
                         {2, 2, 2, 8700, true}};
  for (int32_t c = 0; c < 5; ++c) {
    scene.PlaceBadgePlate(700 + c, 1, 100.0f * c, 0.0f, 0.0f, "city", kProvince, cities[c].control);
    CityTable[c].badgeObject = 700 + c;
    CityTable[c].control = cities[c].control;
    CityTable[c].vp = 3;
    CityBuildingTable[c] = {cities[c].size, cities[c].oldBuilding, cities[c].kind};
  }
  Rebuild(1, 0, 0);
  for (int32_t c = 0; c < 5; ++c) {
    SCOPED_TRACE(c);
    const int32_t building = CityBuildingTable[c].buildingObject;
    EXPECT_EQ(building > 0 && scene.ObjectExists(building), cities[c].building);
    if (!cities[c].building) continue;
    const auto& b = scene.objects.at(building);
    EXPECT_EQ(b.kind, "city");
    EXPECT_EQ(b.x, 100.0f * c);  // under its badge
    EXPECT_EQ(b.size, 1.0f);    // a 30-wide badge: scale 1
    EXPECT_TRUE(b.shown);
    // The badge shows the holder's flag with the city's value.
    EXPECT_EQ(scene.objects.at(700 + c).image, 520 + c);
  }
  EXPECT_EQ(CityBuildingTable[4].buildingObject, 8700);  // no new numbers asked for
  EXPECT_EQ(scene.objects.at(701).image, 1);             // no flag: the badge keeps its picture
}

TEST_F(LoadMapRebuild, ProvinceMarkersTakeTheirHoldersFlag) {
  RecordingMapScene& scene = Scene();
  const struct {
    int32_t control, image;
  } cases[] = {{0, 150}, {2, 152}, {40, kNoFlagImage}, {-1, kNoFlagImage}};
  for (int32_t i = 0; i < 4; ++i) {
    scene.MakeCubeMarker(60 + i, 1, 10.0f, 0, 0, 0);
    ProvinceTable[i].markerObject = 60 + i;
    ProvinceTable[i].control = cases[i].control;
  }
  Rebuild(0, 0);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scene.objects.at(60 + i).image, cases[i].image);
    EXPECT_TRUE(shown.count(60 + i));
  }
}

TEST_F(LoadMapRebuild, ConvoysArePlacedAgainOnlyWhenTheScenarioRestarted) {
  RecordingMapScene& scene = Scene();
  scene.MakeCubeMarker(80, 1, 10.0f, 0, 0, 0);
  ProvinceTable[9] = ProvinceRecord{};
  ProvinceTable[9].markerObject = 80;
  ProvinceTable[9].terrain = 0;
  ProvinceTable[9].convoyLosses = 2;
  ProvinceTable[9].convoyNation = 1;
  scene.MakeCubeMarker(81, 1, 10.0f, 40.0f, 0, 50.0f);  // the old convoy badge
  ProvinceObjectTable[9].object[0] = 81;
  for (int32_t restart : {0, 1}) {
    SCOPED_TRACE(restart);
    scene.convoys = 0;
    Rebuild(restart, 0);
    EXPECT_EQ(scene.convoys, restart);
    EXPECT_EQ(scene.ObjectExists(81), restart == 0);
  }
}

}  // namespace
