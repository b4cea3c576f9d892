#pragma once
// Copies of every table the month-end upload fills, the comparison of a
// client's tables with the host's, and a host's month played by hand on top
// of the sample scenario (shared by the tests and the peer program).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "game/data/loaded_units.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"

namespace nettest {

namespace gd = game::data;

// Every table the upload fills, copied whole.
struct SyncedTables {
  gd::StockRecord stocks[gd::kNationCount];
  gd::ResearchClassRecord research[gd::kMajorCount][gd::kResearchClassCount];
  gd::SideRecord sides[gd::kNationCount];
  int32_t control[gd::kNationCount];
  int32_t relations[gd::kMajorCount][gd::kMajorCount];
  gd::ProvinceRecord provinces[gd::kProvinceCount];
  gd::UnitSlot stacks[gd::kProvinceCount][gd::kSideCount][gd::kSlotCount];
  gd::ProductionEntry production[gd::kProductionQueueSize];
  int32_t counters[gd::kUnitTypeCount];
  int32_t cityHolders[gd::kCityCount];
  gd::CityBuildingRecord buildings[gd::kCityCount];
  int32_t gameId, saveCounter;

  static std::unique_ptr<SyncedTables> Take() {
    auto t = std::make_unique<SyncedTables>();
    std::memcpy(t->stocks, gd::StockTable, sizeof t->stocks);
    std::memcpy(t->research, gd::ResearchClassTable, sizeof t->research);
    std::memcpy(t->sides, gd::SideTable, sizeof t->sides);
    for (int n = 0; n < gd::kNationCount; ++n) t->control[n] = gd::NationTable[n].playerControl;
    std::memcpy(t->relations, gd::RelationTable, sizeof t->relations);
    std::memcpy(t->provinces, gd::ProvinceTable, sizeof t->provinces);
    std::memcpy(t->stacks, gd::UnitSlotTable, sizeof t->stacks);
    std::memcpy(t->production, gd::ProductionQueue, sizeof t->production);
    for (int i = 0; i < gd::kUnitTypeCount; ++i) t->counters[i] = gd::UnitTypeTable[i].productionCounter;
    for (int i = 0; i < gd::kCityCount; ++i) t->cityHolders[i] = gd::CityTable[i].control;
    std::memcpy(t->buildings, gd::CityBuildingTable, sizeof t->buildings);
    t->gameId = gd::GameId;
    t->saveCounter = gd::SaveCounter;
    return t;
  }
};

// A stack travels when it has a count (with or without a marker object).
inline bool Travels(const gd::UnitSlot& s) { return s.numbers > 0; }

// Every synchronised field of the tables equals the host's; stacks and
// production entries that do not travel are as ClearSyncedState left them
// (whole: they equal the copy too, as after a restore).
inline void ExpectSynchronised(const SyncedTables& host, bool whole = false) {
  for (int n = 0; n < gd::kMajorCount; ++n) {
    EXPECT_EQ(gd::StockTable[n].pp, host.stocks[n].pp) << n;
    EXPECT_EQ(gd::StockTable[n].oil, host.stocks[n].oil) << n;
    for (int c = 0; c < gd::kResearchClassCount; ++c) {
      const gd::ResearchClassRecord &a = gd::ResearchClassTable[n][c], &b = host.research[n][c];
      EXPECT_EQ(a.level, b.level);
      EXPECT_EQ(a.progress, b.progress);
      EXPECT_EQ(a.nextUnitType, b.nextUnitType);
      EXPECT_EQ(a.costsFactor, b.costsFactor);
      EXPECT_EQ(a.monthsToNext, b.monthsToNext);
      for (int level = 0; level < 4; ++level) EXPECT_EQ(a.costs[level], b.costs[level]) << n << " " << c << " " << level;
    }
    for (int m = 0; m < gd::kMajorCount; ++m) EXPECT_EQ(gd::RelationTable[n][m], host.relations[n][m]) << n << " " << m;
  }
  for (int n = 0; n < gd::kNationCount; ++n) {
    // To the last bit, also for a status that no number of thousandths gives.
    EXPECT_EQ(std::bit_cast<int32_t>(gd::SideTable[n].status), std::bit_cast<int32_t>(host.sides[n].status))
        << n << ": " << gd::SideTable[n].status << " against " << host.sides[n].status;
    EXPECT_EQ(gd::SideTable[n].member, host.sides[n].member) << n;
    EXPECT_EQ(gd::SideTable[n].tendency, host.sides[n].tendency) << n;
    EXPECT_EQ(gd::NationTable[n].playerControl, host.control[n]) << n;
  }
  for (int p = 0; p < gd::kProvinceCount; ++p) {
    EXPECT_EQ(gd::ProvinceTable[p].control, host.provinces[p].control) << p;
    EXPECT_EQ(gd::ProvinceTable[p].weather, host.provinces[p].weather) << p;
    EXPECT_EQ(gd::ProvinceTable[p].controlMonths, host.provinces[p].controlMonths) << p;
    EXPECT_EQ(gd::ProvinceTable[p].nationality, host.provinces[p].nationality) << p;
    for (int side = 0; side < gd::kSideCount; ++side)
      for (int slot = 0; slot < gd::kSlotCount; ++slot) {
        const gd::UnitSlot &a = gd::UnitSlotTable[p][side][slot], &b = host.stacks[p][side][slot];
        gd::UnitSlot cleared{};
        cleared.carriedBy = cleared.slotState = cleared.targetProv = -1;
        const gd::UnitSlot& want = whole || Travels(b) ? b : cleared;
        const auto at = ::testing::Message() << "stack " << p << "/" << side << "/" << slot;
        EXPECT_EQ(a.unitObject, want.unitObject) << at;
        EXPECT_EQ(a.nation, want.nation) << at;
        EXPECT_EQ(a.unitType, want.unitType) << at;
        EXPECT_EQ(a.numbers, want.numbers) << at;
        EXPECT_EQ(a.freshFlag, want.freshFlag == 1 ? 1 : 0) << at;
        EXPECT_EQ(a.markerObject, want.markerObject) << at;
        EXPECT_EQ(a.carriedBy, want.carriedBy) << at;
        EXPECT_EQ(a.loadUsed, want.loadUsed) << at;
        EXPECT_EQ(a.secondMarkerObject, want.secondMarkerObject) << at;
        EXPECT_EQ(a.active, want.active == 1 ? 1 : 0) << at;
        EXPECT_EQ(a.startNumbers, want.startNumbers) << at;
        EXPECT_EQ(a.freeForOrders, want.freeForOrders == 1 ? 1 : 0) << at;
        EXPECT_EQ(a.freeNumbers, want.freeNumbers) << at;
        EXPECT_EQ(std::bit_cast<int32_t>(a.experience), std::bit_cast<int32_t>(want.experience)) << at;
        EXPECT_EQ(a.slotState, want.slotState) << at;
        EXPECT_EQ(a.targetProv, want.targetProv) << at;
        EXPECT_EQ(a.targetNumbers, want.targetNumbers) << at;
      }
  }
  for (int e = 0; e < gd::kProductionQueueSize; ++e) {
    const gd::ProductionEntry& b = host.production[e];
    const gd::ProductionEntry want = whole || b.numbers > 0 ? b : gd::ProductionEntry{};
    const gd::ProductionEntry& a = gd::ProductionQueue[e];
    EXPECT_TRUE(a.nation == want.nation && a.unitType == want.unitType && a.numbers == want.numbers &&
                a.city == want.city && a.weeks == want.weeks)
        << "production entry " << e;
  }
  for (int t = 0; t < gd::kUnitTypeCount; ++t) EXPECT_EQ(gd::UnitTypeTable[t].productionCounter, host.counters[t]) << t;
  for (int c = 0; c < gd::kCityCount; ++c) {
    EXPECT_EQ(gd::CityTable[c].control, host.cityHolders[c]) << c;
    EXPECT_EQ(gd::CityBuildingTable[c].size, host.buildings[c].size) << c;
    EXPECT_EQ(gd::CityBuildingTable[c].buildingObject, host.buildings[c].buildingObject) << c;
    EXPECT_EQ(gd::CityBuildingTable[c].kind, host.buildings[c].kind) << c;
  }
  EXPECT_EQ(gd::GameId, host.gameId);
  EXPECT_EQ(gd::SaveCounter, host.saveCounter);
}

// What the host's month has changed, by hand, on top of the sample scenario:
// every kind of value the upload carries, with the edge values.
inline void PlayAMonthOnTheHost() {
  gd::StockTable[1].pp = 1234;
  gd::StockTable[1].oil = -5;
  gd::ResearchClassTable[2][3].level = 1942;
  gd::ResearchClassTable[2][3].progress = 7;
  gd::ResearchClassTable[2][3].nextUnitType = 251;  // a building type
  gd::ResearchClassTable[2][3].monthsToNext = 9;
  const int32_t costs[4] = {12, 25, 37, 50};
  std::memcpy(gd::ResearchClassTable[2][3].costs, costs, sizeof costs);
  gd::SideTable[4].status = -37.25f;
  gd::SideTable[5].status = 0.0f;
  gd::SideTable[6].status = 62.5f;
  gd::SideTable[9].status = 0.4f;       // 399.99998 thousandths
  gd::SideTable[10].status = -40.149998f;
  gd::SideTable[6].member = 2;
  gd::SideTable[7].tendency = -100;
  gd::NationTable[7].playerControl = -1;  // taken out of the game at the month end
  gd::NationTable[8].playerControl = 0;
  gd::SideTable[8].tendency = 100;
  gd::RelationTable[1][2] = gd::RelationTable[2][1] = 2;
  gd::RelationTable[3][4] = 1;
  gd::ProvinceTable[10].control = 3;
  gd::ProvinceTable[10].weather = 4;
  gd::ProvinceTable[10].controlMonths = 17;
  gd::ProvinceTable[10].nationality = 6;  // given by the month end to a province without one
  gd::ProvinceTable[11].nationality = -1;
  gd::UnitSlot& s = gd::UnitSlotTable[10][1][15];
  s = {};
  s.unitObject = 150;
  s.nation = 3;
  s.unitType = 4;
  s.numbers = 6;
  s.freshFlag = 1;
  s.markerObject = 2100;
  s.carriedBy = gd::kWaitingForCarrier;
  s.loadUsed = 30;
  s.secondMarkerObject = 2101;
  s.active = 1;
  s.startNumbers = 8;
  s.freeForOrders = 1;
  s.freeNumbers = 2;
  s.experience = 1.1f;  // no number of thousandths gives it exactly
  s.slotState = 5;
  s.targetProv = 20003;
  s.targetNumbers = 4;
  s.marked = 1;  // does not travel
  // A stack without a count is not sent; one without a marker object is.
  gd::UnitSlotTable[11][0][0] = s;
  gd::UnitSlotTable[11][0][0].numbers = 0;
  gd::UnitSlotTable[11][0][1] = s;
  gd::UnitSlotTable[11][0][1].markerObject = 0;
  // Production entries with a count of 0 are not sent.
  gd::ProductionQueue[998] = {2, 7, 0, 12, 3};
  gd::ProductionQueue[999] = {2, 7, 5, 12, 3};
  gd::UnitTypeTable[249].productionCounter = 77;
  gd::CityTable[149].control = 9;
  gd::CityBuildingTable[149] = {3, 2500, 4};
  gd::GameId = 424242;
  gd::SaveCounter = 31;
}

// Values a client's tables hold before the upload that must not survive it.
inline void ScrambleSynchronisedFields() {
  for (auto& nation : gd::ResearchClassTable)
    for (auto& r : nation) {
      r.level = r.progress = r.costsFactor = r.monthsToNext = 999;
      for (int32_t& cost : r.costs) cost = 999;
    }
  for (auto& n : gd::NationTable) n.playerControl = 1;
  for (auto& s : gd::SideTable) {
    s.status = 55.0f;
    s.member = 1;
    s.tendency = 3;
  }
  for (auto& row : gd::RelationTable)
    for (int32_t& v : row) v = 1;
  for (auto& province : gd::UnitSlotTable)
    for (auto& side : province)
      for (auto& s : side) {
        s.numbers = 9;
        s.markerObject = 150;
        s.nation = 2;
      }
  for (auto& e : gd::ProductionQueue) e = {1, 1, 1, 1, 1};
  for (auto& c : gd::CityTable) c.control = 5;
  gd::GameId = gd::SaveCounter = 0;
}

}  // namespace nettest
