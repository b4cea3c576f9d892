// A game loaded in the running program stands on the map as its tables say:
// after each of the program's kinds of load (a numbered savegame from the
// load menu, the temporary savegame, the turn's reload at the month end as
// the hand-over and a network client run it, the return from a first-person
// battle) every stack of the loaded tables has its objects, placed in its own
// province, the stacks on board hidden, every city building made again and
// every province marker flagged with its holder's flag.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "engine/commands/object3d.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/load_game.h"
#include "game/data/loaded_units.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "game/data/selection.h"
#include "game/flow/strategic_frame.h"
#include "game/map/camera/object_detail.h"
#include "game/map/scene/badges.h"
#include "game/units/stack_movement.h"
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
  // As the next frame of the map shows it: the provinces near the camera
  // (which a turn start sets over the main city) with their stacks.
  game::map::UpdateProvinceObjectDetail();
  std::string faults;
  auto fault = [&](const std::string& what) {
    if (faults.size() < 2000) faults += what + "\n";
  };
  std::map<int32_t, std::string> owner;  // every object belongs to one stack
  int32_t stacks = 0, shownStacks = 0;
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
        const int32_t marker = gd::ProvinceTable[p].markerObject;
        // The map shows only the provinces near its camera: a hidden
        // province's stacks are hidden with it.
        const bool provinceShown = !Exists(marker) || ObjectVisible(marker) == 1;
        if (aboard && aboardHidden && ObjectVisible(s.markerObject) != 0) fault(name + ": on board but shown");
        if (!aboard && provinceShown) {
          ++shownStacks;
          if (ObjectVisible(s.markerObject) != 1) fault(name + ": plate hidden");
        }
        if (!aboard && Exists(marker) && Distance(s.markerObject, marker) > reach)
          fault(name + ": plate " + std::to_string(Distance(s.markerObject, marker)) + " from its province");
      }
  if (stacks == 0) fault("no stacks in the loaded tables");
  if (shownStacks == 0) fault("no stack in a province the map shows");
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

bool Aircraft(int32_t type) {
  return gd::UnitTypeTable[type].unitClass >= 30 && gd::UnitTypeTable[type].unitClass <= 49;
}

struct Where {
  std::array<float, 3> plate{}, model{}, second{};
};
std::array<float, 3> At(int32_t object) {
  if (!Exists(object)) return {};
  return {ObjectPositionX(object), ObjectPositionY(object), ObjectPositionZ(object)};
}
Where Objects(const gd::UnitSlot& s) { return {At(s.markerObject), At(s.unitObject), At(s.secondMarkerObject)}; }
std::string Text(const std::array<float, 3>& v) {
  return "(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ")";
}
// "" when the two places agree within a thousandth.
std::string Compare(const Where& got, const Where& want) {
  std::string out;
  const char* names[] = {"plate", "model", "second model"};
  const std::array<float, 3>* g[] = {&got.plate, &got.model, &got.second};
  const std::array<float, 3>* w[] = {&want.plate, &want.model, &want.second};
  for (int i = 0; i < 3; ++i)
    for (int a = 0; a < 3; ++a)
      if (std::fabs((*g[i])[a] - (*w[i])[a]) > 1e-3f) {
        out += std::string(names[i]) + " at " + Text(*g[i]) + ", the game puts it at " + Text(*w[i]) + "; ";
        break;
      }
  return out;
}

// The game's own move of an air stack into a province of a nation it is at
// war with: where it arrives, fitting it again (as the load's comparison
// below does) moves none of its objects, and its plate hovers at the flight
// height. This is the placement the loaded game is held to, and the stack
// stands so again after a save and a load.
TEST_F(LoadedMap, AnAirStackMovedOverAnEnemyStandsWhereItsFittingPutsIt) {
  headless::Options options;
  options.seed = 5;
  ASSERT_TRUE(game.Start(options)) << game.failure();
  ASSERT_TRUE(game.PlayMonth()) << game.failure();
  bool moved = false;
  int32_t target = -1, nation = -1;
  for (int32_t p = 0; p < gd::kProvinceCount && !moved; ++p)
    for (int32_t k = 0; k < gd::kSlotCount && !moved; ++k) {
      const gd::UnitSlot& s = gd::UnitSlotTable[p][0][k];
      if (!Listed(s) || s.carriedBy >= 0 || !Exists(s.markerObject) || gd::UnitTypeTable[s.unitType].movementCode != 5 ||
          !Aircraft(s.unitType))
        continue;
      for (const gd::PathRecord& link : gd::PathTable[p]) {
        const int32_t t = link.province;
        if (link.distance <= 0 || t < 0 || t >= gd::kProvinceCount || !Exists(gd::ProvinceTable[t].markerObject)) continue;
        const int32_t holder = gd::ProvinceTable[t].control;
        if (holder < 0 || holder >= gd::kMajorCount || gd::RelationTable[s.nation][holder] != 2) continue;
        gd::UnitSlot before = s;
        if (game::units::MoveStackAlongPath(s.nation, p, 0, k, s.numbers, t, -1, -1, 0, 0) != 1) continue;
        moved = true;
        target = t;
        nation = before.nation;
        break;
      }
    }
  ASSERT_TRUE(moved) << "no air stack of the sample scenario could fly over an enemy province";
  for (int i = 0; i < 200000 && gd::SelectionState.animationState > 0; ++i) game::flow::StepMapAnimation();
  ASSERT_EQ(gd::SelectionState.animationState, 0) << "the move did not end";
  int32_t side = -1, slot = -1;
  for (int32_t sd = 0; sd < gd::kSideCount && slot < 0; ++sd)
    for (int32_t k = 0; k < gd::kSlotCount && slot < 0; ++k) {
      const gd::UnitSlot& s = gd::UnitSlotTable[target][sd][k];
      if (Listed(s) && s.nation == nation && Aircraft(s.unitType)) {
        side = sd;
        slot = k;
      }
    }
  ASSERT_GE(slot, 0) << "the stack did not arrive in province " << target;
  const gd::UnitSlot& s = gd::UnitSlotTable[target][side][slot];
  const Where arrived = Objects(s);
  game::map::FitUnitSlotOnMap(target, side, slot);
  if (s.unitObject > 0) game::map::PlaceMarkerOnObject(s.markerObject, s.unitObject, 1, 1);
  if (s.secondMarkerObject > 0) game::map::PlaceMarkerOnObject(s.markerObject, s.secondMarkerObject, 1, 1);
  EXPECT_EQ(Compare(arrived, Objects(s)), "");
  const int32_t holder = gd::ProvinceTable[target].control;
  gd::ProvinceTable[target].control = nation;
  game::map::FitUnitSlotOnMap(target, side, slot);
  const float ground = ObjectPositionY(s.markerObject);
  gd::ProvinceTable[target].control = holder;
  game::map::FitUnitSlotOnMap(target, side, slot);
  EXPECT_NEAR(arrived.plate[1] - ground, 50.0f, 1e-3f) << "side " << side;

  // Saved and loaded, it stands the same way: fitted, seated, at the flight height.
  ASSERT_TRUE(gd::WriteSaveGame(3, 0));
  ASSERT_TRUE(gd::LoadGame(3, 0, 1, 1, 0, 0, 1));
  const gd::UnitSlot& loadedSlot = gd::UnitSlotTable[target][side][slot];
  ASSERT_TRUE(Listed(loadedSlot) && Exists(loadedSlot.markerObject)) << "the stack has no objects after the load";
  const Where loaded = Objects(loadedSlot);
  game::map::FitUnitSlotOnMap(target, side, slot);
  if (loadedSlot.unitObject > 0) game::map::PlaceMarkerOnObject(loadedSlot.markerObject, loadedSlot.unitObject, 1, 1);
  if (loadedSlot.secondMarkerObject > 0)
    game::map::PlaceMarkerOnObject(loadedSlot.markerObject, loadedSlot.secondMarkerObject, 1, 1);
  EXPECT_EQ(Compare(loaded, Objects(loadedSlot)), "");
  gd::ProvinceTable[target].control = nation;
  game::map::FitUnitSlotOnMap(target, side, slot);
  const float loadedGround = ObjectPositionY(loadedSlot.markerObject);
  gd::ProvinceTable[target].control = holder;
  EXPECT_NEAR(loaded.plate[1] - loadedGround, 50.0f, 1e-3f);
}

// An air stack over a province whose holder it is at war with stands where
// the game puts such a stack when it arrives there during play: its plate
// fitted to the map at the flight height, the model and the second model
// seated on the plate. After a load, fitting each stack again as the play's
// arrival does moves none of its objects, and the plate hovers at the flight
// height above where the same stack stands over its own nation's province.
// The holder may be a major nation or a minor one (at war through the sides).
TEST_F(LoadedMap, RaisedAirStacksStandAfterALoadWhereThePlayPutsThem) {
  headless::Options options;
  options.seed = 5;
  ASSERT_TRUE(game.Start(options)) << game.failure();
  ASSERT_TRUE(game.PlayMonth()) << game.failure();

  // An aircraft type of the sample scenario.
  int32_t plane = -1;
  for (int32_t t = 0; t < gd::kUnitTypeCount && plane < 0; ++t) {
    const gd::UnitTypeRecord& type = gd::UnitTypeTable[t];
    if (type.movementCode == 5 && type.unitClass >= 30 && type.unitClass <= 49 && type.model >= 0) plane = t;
  }
  ASSERT_GE(plane, 0) << "the sample scenario has no aircraft type";
  struct Case {
    const char* what;
    int32_t side;
    bool minorHolder;  // the province held by a minor nation, else a major one
    bool atWar;        // the stack's nation at war with the holder, else not
    int32_t numbers;
  };
  const Case cases[] = {
      {"an enemy's fighters over the province", 1, false, true, 3},
      {"a single enemy plane over the province", 1, false, true, 1},
      {"an ally's planes over the province", 1, false, false, 2},
      {"a major nation's planes over a minor nation's province at war with it", 1, true, true, 2},
      {"a major nation's planes over a minor nation's province at peace with it", 1, true, false, 2},
  };
  std::vector<std::tuple<const Case*, int32_t, int32_t, int32_t>> stacks;  // case, province, slot, nation
  std::set<int32_t> used;
  for (const Case& c : cases) {
    // A province on the map held by a nation of the case's kind with a free
    // slot on the side, and a major nation in the case's relation with it.
    int32_t slot = -1, nation = -1, p = -1;
    for (int32_t province = 0; province < gd::kProvinceCount && slot < 0; ++province) {
      const gd::ProvinceRecord& prov = gd::ProvinceTable[province];
      const bool minor = prov.control >= gd::kMajorCount;
      if (used.count(province) || !Exists(prov.markerObject) || prov.control < 0 ||
          prov.control >= gd::kNationCount || minor != c.minorHolder || prov.terrain <= 0)
        continue;
      nation = -1;
      for (int32_t n = 0; n < gd::kMajorCount && nation < 0; ++n) {
        if (n == prov.control) continue;
        if (minor) {
          // A minor nation goes to war by joining the other side.
          const int32_t member = gd::SideTable[n].member;
          if (member != 1 && member != 2) continue;
          gd::SideTable[prov.control].member = c.atWar ? 3 - member : 0;
          nation = n;
        } else if (gd::RelationTable[n][prov.control] == (c.atWar ? 2 : 1)) {
          nation = n;
        }
      }
      for (int32_t k = 0; k < gd::kSlotCount && slot < 0 && nation >= 0; ++k)
        if (gd::UnitSlotTable[province][c.side][k].numbers <= 0) slot = k;
      if (slot >= 0) p = province;
    }
    ASSERT_GE(slot, 0) << c.what;
    ASSERT_EQ(gd::NationsAtWar(nation, gd::ProvinceTable[p].control), c.atWar) << c.what;
    used.insert(p);
    gd::UnitSlot& s = gd::UnitSlotTable[p][c.side][slot];
    s.numbers = s.startNumbers = s.freeNumbers = c.numbers;
    s.nation = nation;
    s.unitType = plane;
    s.carriedBy = -1;
    s.markerObject = s.unitObject = s.secondMarkerObject = 0;
    stacks.emplace_back(&c, p, slot, nation);
  }
  ASSERT_TRUE(gd::WriteSaveGame(3, 0));

  for (bool temporary : {false, true}) {
    SCOPED_TRACE(temporary ? "the turn's reload" : "a savegame from the load menu");
    ASSERT_TRUE(gd::LoadGame(temporary ? 0 : 3, temporary ? 1 : 0, 1, temporary ? 0 : 1, temporary ? 1 : 0, 0, 1));
    if (!temporary) { ASSERT_TRUE(gd::WriteSaveGame(0, 1)); }
    for (const auto& [c, p, slot, nation] : stacks) {
      SCOPED_TRACE(c->what);
      const gd::UnitSlot& s = gd::UnitSlotTable[p][c->side][slot];
      ASSERT_TRUE(Exists(s.markerObject) && Exists(s.unitObject)) << "no objects";
      const Where loaded = Objects(s);
      // The play's arrival: the plate fitted to the map, the models seated on it.
      game::map::FitUnitSlotOnMap(p, c->side, slot);
      if (s.unitObject > 0) game::map::PlaceMarkerOnObject(s.markerObject, s.unitObject, 1, 1);
      if (s.secondMarkerObject > 0) game::map::PlaceMarkerOnObject(s.markerObject, s.secondMarkerObject, 1, 1);
      EXPECT_EQ(Compare(loaded, Objects(s)), "");
      // The same plate over a province of its own nation stands on the ground.
      const int32_t holder = gd::ProvinceTable[p].control;
      gd::ProvinceTable[p].control = nation;
      game::map::FitUnitSlotOnMap(p, c->side, slot);
      const float ground = ObjectPositionY(s.markerObject);
      gd::ProvinceTable[p].control = holder;
      game::map::FitUnitSlotOnMap(p, c->side, slot);
      EXPECT_NEAR(loaded.plate[1] - ground, c->atWar ? 50.0f : 0.0f, 1e-3f);
    }
  }
}

}  // namespace

namespace {

// Every major nation's income and upkeep as the title line counts them.
std::string Upkeep() {
  std::string out;
  for (int32_t n = 0; n < gd::kMajorCount; ++n)
    out += std::to_string(n) + ": " + std::to_string(gd::ComputeIncomePP(n)) + " - " +
           std::to_string(gd::ComputeMaintenanceCost(n)) + "\n";
  return out;
}

// The stacks the upkeep counts, one line a stack.
std::string CountedStacks(int32_t nation) {
  std::string out;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (int32_t side = 0; side < gd::kSideCount; ++side)
      for (int32_t k = 0; k < gd::kSlotCount; ++k) {
        const gd::UnitSlot& s = gd::UnitSlotTable[p][side][k];
        if (s.nation != nation || s.numbers <= 0) continue;
        out += std::to_string(p) + "/" + std::to_string(side) + "/" + std::to_string(k) + " type " +
               std::to_string(s.unitType) + " x" + std::to_string(s.numbers) + " plate " +
               std::to_string(s.markerObject > 0) + " model " + std::to_string(s.unitObject > 0) + " province " +
               std::to_string(gd::ProvinceTable[p].markerObject > 0) + " carried " + std::to_string(s.carriedBy) +
               "\n";
      }
  return out;
}

TEST_F(LoadedMap, ALoadedGameCountsTheUpkeepAndIncomeItWasSavedWith) {
  headless::Options options;
  options.seed = 5;
  ASSERT_TRUE(game.Start(options)) << game.failure();
  ASSERT_TRUE(game.PlayMonth()) << game.failure();
  const std::string saved = Upkeep();
  const std::string stacks = CountedStacks(3);
  ASSERT_TRUE(gd::WriteSaveGame(3, 0));
  ASSERT_TRUE(gd::LoadGame(3, 0, 1, 1, 0, 0, 1));
  EXPECT_EQ(Upkeep(), saved);
  EXPECT_EQ(CountedStacks(3), stacks);
}

}  // namespace
