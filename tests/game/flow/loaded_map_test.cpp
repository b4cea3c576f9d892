// A game loaded in the running program stands on the map as its tables say:
// after each of the program's kinds of load (a numbered savegame from the
// load menu, the temporary savegame, the turn's reload at the month end as
// the hand-over and a network client run it, the return from a first-person
// battle) every stack of the loaded tables has its objects, placed in its own
// province, the stacks on board hidden, every city building made again and
// every province marker flagged with its holder's flag.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "engine/commands/object3d.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "tests/game/flow/headless_game.h"

namespace {

namespace gd = game::data;

bool Exists(int32_t object) { return object > 0 && ObjectExist(object) == 1; }

float Distance(int32_t a, int32_t b) {
  return std::hypot(ObjectPositionX(a) - ObjectPositionX(b), ObjectPositionZ(a) - ObjectPositionZ(b));
}

bool Listed(const gd::UnitSlot& s) {
  return s.numbers > 0 && s.nation >= 0 && s.nation < gd::kMajorCount && s.unitType >= 0 &&
         s.unitType < gd::kUnitTypeCount;
}

// The farthest a stack's plate stands from its province's marker.
float FarthestPlate() {
  float farthest = 0.0f;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (const auto& side : gd::UnitSlotTable[p])
      for (const gd::UnitSlot& s : side)
        if (Listed(s) && Exists(s.markerObject) && Exists(gd::ProvinceTable[p].markerObject))
          farthest = std::max(farthest, Distance(s.markerObject, gd::ProvinceTable[p].markerObject));
  return farthest;
}

// "" when every stack, city building and province marker is as the tables say.
std::string CheckLoadedMap(float reach, bool aboardHidden = true) {
  std::string faults;
  auto fault = [&](const std::string& what) {
    if (faults.size() < 2000) faults += what + "\n";
  };
  std::map<int32_t, std::string> owner;  // every object belongs to one stack
  int32_t stacks = 0;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (int32_t side = 0; side < gd::kSideCount; ++side)
      for (int32_t k = 0; k < gd::kSlotCount; ++k) {
        const gd::UnitSlot& s = gd::UnitSlotTable[p][side][k];
        if (!Listed(s)) continue;
        ++stacks;
        const std::string name =
            "province " + std::to_string(p) + " side " + std::to_string(side) + " slot " + std::to_string(k);
        if (!Exists(s.markerObject) || !Exists(s.unitObject)) {
          fault(name + ": no objects (plate " + std::to_string(s.markerObject) + ", model " +
                std::to_string(s.unitObject) + ")");
          continue;
        }
        for (int32_t object : {s.markerObject, s.unitObject, s.secondMarkerObject}) {
          if (object <= 0) continue;
          auto [it, fresh] = owner.emplace(object, name);
          if (!fresh) fault(name + ": object " + std::to_string(object) + " also of " + it->second);
        }
        const bool aboard = s.carriedBy >= 0;
        if (ObjectVisible(s.markerObject) != (aboard ? 0 : 1) && (aboardHidden || !aboard))
          fault(name + (aboard ? ": on board but shown" : ": plate hidden"));
        const int32_t marker = gd::ProvinceTable[p].markerObject;
        if (!aboard && Exists(marker) && Distance(s.markerObject, marker) > reach)
          fault(name + ": plate " + std::to_string(Distance(s.markerObject, marker)) + " from its province");
      }
  if (stacks == 0) fault("no stacks in the loaded tables");
  for (int32_t c = 0; c < gd::kCityCount; ++c) {
    const gd::CityRecord& city = gd::CityTable[c];
    const gd::CityBuildingRecord& b = gd::CityBuildingTable[c];
    if (!Exists(city.badgeObject) || b.kind < 0 || b.size <= 0) continue;
    if (city.control < 0 || city.control >= gd::kNationCount || gd::NationTable[city.control].flagImage <= 0) continue;
    if (!Exists(b.buildingObject)) fault("city " + std::to_string(c) + ": no building");
  }
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    const gd::ProvinceRecord& prov = gd::ProvinceTable[p];
    if (!Exists(prov.markerObject) || prov.control < 0 || prov.control >= gd::kMajorCount) continue;
    if (LimbTexture(prov.markerObject, 0) != gd::NationTable[prov.control].flagImage)
      fault("province " + std::to_string(p) + ": marker without its holder's flag");
  }
  return faults;
}

struct LoadCase {
  const char* name;
  int32_t number, temporary, showLoading, restartScenario, skipHeaderCheck, afterBattle;
};

class LoadedMap : public ::testing::Test {
 protected:
  void TearDown() override { game.Stop(); }
  headless::Game game;
};

TEST_F(LoadedMap, EveryKindOfLoadPutsTheStacksBackOnTheMap) {
  headless::Options options;
  options.seed = 5;
  ASSERT_TRUE(game.Start(options)) << game.failure();
  // A month played: stacks moved, fought and were built since the start.
  ASSERT_TRUE(game.PlayMonth()) << game.failure();
  const float reach = FarthestPlate() * 1.5f + 50.0f;
  // A new game's map shows the stacks on board too.
  ASSERT_EQ(CheckLoadedMap(reach, false), "") << "before any load";
  ASSERT_TRUE(gd::WriteSaveGame(3, 0));
  ASSERT_TRUE(gd::WriteSaveGame(0, 1));

  const LoadCase cases[] = {
      {"numbered savegame from the load menu", 3, 0, 1, 1, 0, 0},
      {"temporary savegame from the load menu", 0, 1, 1, 1, 0, 0},
      {"the turn's reload at the month end", 0, 1, 1, 0, 1, 0},
      {"the return from a first-person battle", 0, 1, 1, 1, 0, 1},
      {"the turn's reload again", 0, 1, 1, 0, 1, 0},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    gd::OrderExecutionState.battleProvince = -1;
    ASSERT_TRUE(gd::LoadGame(c.number, c.temporary, c.showLoading, c.restartScenario, c.skipHeaderCheck,
                             c.afterBattle, 1));
    EXPECT_EQ(CheckLoadedMap(reach), "");
  }

  // The game goes on from the loaded map, and its next month end reloads it again.
  ASSERT_TRUE(game.PlayMonth()) << game.failure();
  EXPECT_EQ(CheckLoadedMap(FarthestPlate() * 1.5f + 50.0f, false), "") << "a month after the loads";
}

}  // namespace
