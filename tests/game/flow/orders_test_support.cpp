/*
 * Puts the shared game tables into a known empty state and turns the flow's callbacks into
 * recorders, so that order rules can be tested without a real map or sound. SetUp wipes the global
 * tables, marks free entries with -1 and installs lambdas that write into the fixture's members.
 * The static builders then fill in provinces, links, stacks, types, wars and cities, and rely on
 * those -1 entries to find room. A test builds its map, calls a rule and reads the recorded lists,
 * and TearDown takes the lambdas out again.
 */
#include "orders_test_support.h"

#include <cstdio>

#include "../data/data_test_support.h"
#include "engine/commands/core.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/diplomacy.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"

namespace orderstest {
namespace d = game::data;
namespace f = game::flow;

void OrdersFixture::SetUp() {
  datatest::ClearTables();
  d::SetMapScene(nullptr);
  d::ResetAllOrders();
  d::OrderCounter = 0;
  d::OffensiveIndex = 0;
  d::SetOrderUndoHandlers({});
  f::ResetEntries();
  f::ClearWarOrderMemory();
  // The whole record is reset before single fields are set. Province 0 is a valid index, so no
  // selection has to be -1.
  d::SelectionState = d::SelectionStateRecord{};
  d::SelectionState.selectedNation = 0;
  d::SelectionState.selectedProvince = -1;
  d::PlayerNation = 0;
  d::TurnNation = 0;
  d::PhaseCode = 1;
  d::WindowMode = 0;
  d::Language = 0;
  d::WaterLevel = 0.0f;
  d::NetworkHost = 0;
  d::NetworkGame = 0;
  for (int n = 0; n < d::kNationCount; ++n) {
    d::NationTable[n] = d::NationRecord{};
    // Each nation gets its own flag number, so a recorded "image 103 at ..." can only be the flag
    // of nation 3.
    d::NationTable[n].flagImage = 100 + n;
    d::NationTable[n].WarDeclarationCosts = 1.0f;
    d::NationTable[n].playerAxis = -1;
    d::NationTable[n].playerAllies = -1;
  }
  // Every table these rules read starts empty.
  for (auto& p : d::ProvinceTable) p = d::ProvinceRecord{};
  for (auto& p : d::UnitSlotTable)
    for (auto& side : p)
      for (auto& slot : side) slot = d::UnitSlot{};
  for (auto& c : d::CityTable) c = d::CityRecord{};
  for (auto& b : d::CityBuildingTable) b = d::CityBuildingRecord{};
  for (auto& t : d::UnitTypeTable) t = d::UnitTypeRecord{};
  for (auto& b : d::BuildingTypeTable) b = d::BuildingTypeRecord{};
  for (auto& s : d::StockTable) s = d::StockRecord{};
  for (auto& row : d::ResearchClassTable)
    for (auto& c : row) c = d::ResearchClassRecord{};
  for (auto& row : d::RelationTable)
    for (auto& r : row) r = 0;
  for (auto& side : d::SideTable) side = d::SideRecord{};
  // The -1 loops must stay below the resets, which would overwrite them. Nation, province and city
  // 0 are real entries, so zero cannot stand for none.
  for (auto& p : d::ProvinceTable) p.control = -1, p.nationality = -1;
  // Link looks for a negative province to find a free entry, and MakeCity does the same in
  // ProvinceCityTable below.
  for (auto& row : d::PathTable)
    for (auto& link : row) link.province = -1;
  for (auto& row : d::ProvinceCityTable)
    for (auto& c : row) c = -1;
  for (auto& c : d::CityTable) c.control = -1, c.province = -1;
  for (auto& b : d::CityBuildingTable) b.kind = -1;
  for (auto& q : d::ProductionQueue) q = d::ProductionEntry{-1, -1, 0, -1, -1};
  for (auto& t : d::UnitTypeTable) t.nation = -1;
  d::ObjectNumberRanges[d::kRangeUnits] = 870;
  d::ObjectNumberRanges[d::kRangeScenery] = 8560;
  d::ObjectNumberRanges[d::kRangeMarkers] = 8870;
  // A fixed seed gives each test the same random sequence, whatever ran before it.
  SeedRandom(1);

  f::MapEntries map;
  // The second button is not recorded. The text and first button become std::string copies, so
  // neither may be null.
  map.showInfoBox = [this](char kind, int32_t sound, const char* text, const char* b1, const char*) {
    boxes.push_back({kind, sound, text, b1});
  };
  map.buildPhaseTitleText = [this] { ++titleRebuilds; };
  map.undimAllUnitObjects = [this] { ++undims; };
  f::SetMapEntries(map);
  f::UnitEntries units;
  units.markUnitsInReach = [this](int32_t target, int32_t nation, int32_t kind, int32_t mode, int32_t flag,
                                  int32_t pathFlag) {
    // The arguments keep their order, so index 0 is the target and index 5 the path flag.
    reachCalls.push_back({target, nation, kind, mode, flag, pathFlag});
  };
  f::SetUnitEntries(units);
  f::EngineEntries engine;
  // The position is worked out from the object number, so a test can predict it: object 1003 lies
  // at (1003, 1, 2006).
  engine.objectPosition = [](int32_t object, float& x, float& y, float& z) {
    x = static_cast<float>(object);
    y = 1.0f;
    z = static_cast<float>(object) * 2.0f;
  };
  engine.objectExists = [](int32_t) { return true; };
  // Only the target marker can be visible. Its state follows showObject here and hideObject among
  // the hooks, which share markerVisible.
  engine.objectVisible = [this](int32_t object) { return object == d::kTargetMarkerObject && markerVisible; };
  engine.showObject = [this](int32_t object) {
    shown.push_back(object);
    if (object == d::kTargetMarkerObject) markerVisible = true;
  };
  f::SetEngineEntries(engine);
  f::OrderHooks hooks;
  hooks.playSound = [this](int32_t s) { sounds.push_back(s); };
  // Only the last position of an object is kept, while the shown and hidden lists keep each call.
  hooks.positionObject = [this](int32_t o, float x, float y, float z) { positions[o] = {x, y, z}; };
  hooks.hideObject = [this](int32_t o) {
    hidden.push_back(o);
    if (o == d::kTargetMarkerObject) markerVisible = false;
  };
  hooks.imageExists = [](int32_t) { return true; };
  hooks.setMapInput = [this](bool on) { mapInput = on; };
  // Images and texts go into one list, so a test can also check the order in which they are drawn.
  hooks.pasteImage = [this](int32_t image, int32_t x, int32_t y) {
    drawn.push_back("image " + std::to_string(image) + " at " + std::to_string(x) + "," + std::to_string(y));
  };
  hooks.drawText = [this](int32_t x, int32_t y, const char* t) {
    drawn.push_back("text at " + std::to_string(x) + "," + std::to_string(y) + ": " + t);
  };
  // This copies drawText and so has to follow its assignment. Centred and plain texts look the
  // same in the list.
  hooks.drawCentredText = hooks.drawText;
  f::SetOrderHooks(hooks);
}

// The installed lambdas capture this fixture, so they must be gone before it is destroyed. The
// tables stay filled until the next SetUp.
void OrdersFixture::TearDown() {
  f::SetOrderHooks({});
  f::ResetEntries();
  d::SetMapScene(nullptr);
  d::SetOrderUndoHandlers({});
}

// Holder and nationality start equal. A test that needs a conquered province changes one of them
// afterwards.
void OrdersFixture::MakeProvince(int32_t p, int32_t holder, int32_t terrain, int32_t controlMonths) {
  d::ProvinceRecord& r = d::ProvinceTable[p];
  r.markerObject = 1000 + p;
  r.control = holder;
  r.nationality = holder;
  r.terrain = terrain;
  r.controlMonths = controlMonths;
  d::CurrentMapScene().MakeCubeMarker(r.markerObject, 1, 1.0f, 0, 0, 0);
}

// Adds a one-way link of distance 1 in the first free entry. A two-way path takes two calls, and a
// full row is left as it is.
void OrdersFixture::Link(int32_t from, int32_t to, int32_t type) {
  for (auto& link : d::PathTable[from]) {
    if (link.province < 0) {
      link = d::PathRecord{};
      link.province = to;
      link.type = type;
      link.distance = 1;
      return;
    }
  }
}

// Province 3, side 1, slot 2 gets marker 2000 + 120 + 16 + 2 = 2138 and unit object 5138. Slots
// must stay below 16, or side 0 would run into the numbers of side 1. With onMap false no objects
// are made.
void OrdersFixture::PutStack(int32_t p, int32_t side, int32_t slot, int32_t nation, int32_t type, int32_t numbers,
                             bool onMap) {
  d::UnitSlot& s = d::UnitSlotTable[p][side][slot];
  s = d::UnitSlot{};
  s.nation = nation;
  s.unitType = type;
  s.numbers = numbers;
  s.carriedBy = -1;
  if (onMap) {
    s.markerObject = 2000 + p * 40 + side * 16 + slot;
    s.unitObject = 5000 + p * 40 + side * 16 + slot;
    d::CurrentMapScene().MakeCubeMarker(s.markerObject, 1, 1.0f, 0, 0, 0);
    d::CurrentMapScene().MakeCubeMarker(s.unitObject, 1, 1.0f, 0, 0, 0);
  }
}

void OrdersFixture::MakeType(int32_t t, int32_t code, int32_t costsPP, const char* combatType) {
  d::UnitTypeRecord& r = d::UnitTypeTable[t];
  r.categoryCode = code;
  r.CostsPP = costsPP;
  d::CopyField(r.combatType, combatType);
}

// Relations are stored per direction, so war, value 2, is written both ways.
void OrdersFixture::SetWar(int32_t a, int32_t b) { d::RelationTable[a][b] = d::RelationTable[b][a] = 2; }

void OrdersFixture::MakeCity(int32_t city, int32_t p, int32_t holder, int32_t vp) {
  d::CityRecord& c = d::CityTable[city];
  c.province = p;
  c.control = holder;
  c.vp = vp;
  c.badgeObject = 3000 + city;
  d::CurrentMapScene().MakeCubeMarker(c.badgeObject, 1, 1.0f, 0, 0, 0);
  // The city is entered in the province's own list too, because the two tables refer to each
  // other. If the list is full, only the city's side of the link exists.
  for (auto& slot : d::ProvinceCityTable[p]) {
    if (slot < 0) {
      slot = city;
      break;
    }
  }
}

}  // namespace orderstest
