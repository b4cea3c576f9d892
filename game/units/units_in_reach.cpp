#include "game/units/units_in_reach.h"

#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "game/data/tables.h"
#include "game/units/path_search.h"
#include "game/units/unit_services.h"

namespace game::units {

using namespace game::data;

namespace {

int64_t StackRange(const UnitTypeRecord& t, int32_t kind) {
  switch (kind) {
    case 0: return t.strikeRange;
    case 1: return t.movementPoints;
    case 2: return t.ZOC;
    case 3: return static_cast<int64_t>(t.movementPoints) + t.strikeRange;
    default: return kind;
  }
}

struct Pass {
  const char* searchType;
  const char* examined[2];
  float ProvinceRecord::*field;
};

constexpr Pass kPasses[] = {
    {"Air", {"Air", nullptr}, &ProvinceRecord::searchCostAir},
    {"Ship", {"Ship", "Sub"}, &ProvinceRecord::searchCostSea},
    {"Foot", {"Foot", "Horse"}, &ProvinceRecord::searchCostLand},
    {"Mech", {"Mech", nullptr}, &ProvinceRecord::searchCostLand},
    {"Mot", {"Mot", nullptr}, &ProvinceRecord::searchCostLand},
};

// The passes judging "Air" and "Ship"/"Sub" stacks.
constexpr int32_t kAirPass = 0;
constexpr int32_t kShipPass = 1;

bool Examines(const Pass& pass, const char* movement) {
  for (const char* name : pass.examined)
    if (name && !std::strcmp(name, movement)) return true;
  return false;
}

void Mark(int32_t p, int32_t s, int32_t k) {
  UnitSlotTable[p][s][k].active = 1;
  svc::HighlightUnitSlotObjects(p, s, k);
}

struct Place {
  int32_t province, side, slot;
};

void Dim(int32_t p, int32_t s, int32_t k) {
  UnitSlotTable[p][s][k].active = 0;
  svc::DimUnitSlotObjects(p, s, k, 1);
}

// The lighting a batch still owes: per nation, the stacks its last search
// dimmed (table order) and then lit.
struct Owed {
  std::vector<Place> dimmed, lit;
};
// While a batch lives nothing but its searches changes the stack table, so
// the first search's sweep serves the rest: every nation's stacks in table
// order, and the only active bytes set since are the ones the searches lit.
struct Batch {
  int32_t depth = 0;
  std::map<int32_t, Owed> owed;
  bool swept = false;
  std::vector<Place> stacksOf[kNationCount];
  std::vector<Place> litSinceSweep;
};
Batch& CurrentBatch() {
  static Batch batch;
  return batch;
}

}  // namespace

ReachLightingBatch::ReachLightingBatch() { ++CurrentBatch().depth; }

ReachLightingBatch::~ReachLightingBatch() {
  Batch& batch = CurrentBatch();
  if (--batch.depth > 0 || batch.owed.empty()) return;
  // The brightness hooks set active bytes too: the searches' bytes stay.
  static uint8_t active[kProvinceCount][kSideCount][kSlotCount];
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t s = 0; s < kSideCount; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) active[p][s][k] = UnitSlotTable[p][s][k].active;
  for (const auto& [nation, owed] : batch.owed) {
    for (const Place& d : owed.dimmed) Dim(d.province, d.side, d.slot);
    for (const Place& l : owed.lit) Mark(l.province, l.side, l.slot);
  }
  batch.owed.clear();
  batch.swept = false;
  for (auto& stacks : batch.stacksOf) stacks.clear();
  batch.litSinceSweep.clear();
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t s = 0; s < kSideCount; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) UnitSlotTable[p][s][k].active = active[p][s][k];
}

void MarkUnitsInReach(int32_t target, int32_t nation, int32_t rangeKind, uint8_t airAndSeaOnly, uint8_t readyOnly,
                      uint8_t withWeather) {
  int64_t largest = 0;
  if (rangeKind >= 4) {
    largest = rangeKind;
  } else {
    for (const UnitTypeRecord& t : UnitTypeTable)
      if (StackRange(t, rangeKind) > largest) largest = StackRange(t, rangeKind);
  }
  // R + 1 held inside int32; the flood stops by itself once nothing is left to reach.
  const int32_t searchRange = largest + 1 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(largest + 1);

  // The nation's stacks, dimmed while every active byte is cleared, go to the
  // pass of their movement group in table order: each pass judges only its
  // own stacks, each stack once (a stack dimmed here and judged out of reach
  // stays as it is).
  constexpr int32_t kPassCount = static_cast<int32_t>(std::size(kPasses));
  static std::vector<Place> groups[kPassCount];
  for (auto& group : groups) group.clear();
  // In a batch the lighting waits; this search's replaces what the nation's
  // earlier one owed.
  Batch& batch = CurrentBatch();
  Owed* owed = nullptr;
  if (batch.depth > 0) {
    owed = &batch.owed[nation];
    owed->dimmed.clear();
    owed->lit.clear();
  }
  // The pass of each unit type met (kPassCount: none), found once per call.
  constexpr int8_t kUnknown = -1;
  int8_t passOf[kUnitTypeCount];
  std::memset(passOf, kUnknown, sizeof passOf);
  auto judge = [&](const Place& place) {
    const UnitSlot& slot = UnitSlotTable[place.province][place.side][place.slot];
    if (owed)
      owed->dimmed.push_back(place);
    else
      Dim(place.province, place.side, place.slot);
    if (slot.markerObject <= 0 || slot.unitType < 0 || slot.unitType >= kUnitTypeCount) return;
    int8_t& pass = passOf[slot.unitType];
    if (pass == kUnknown) {
      pass = kPassCount;
      for (int32_t i = 0; i < kPassCount && pass == kPassCount; ++i)
        if (Examines(kPasses[i], UnitTypeTable[slot.unitType].movementTyp)) pass = static_cast<int8_t>(i);
    }
    if (pass < kPassCount) groups[pass].push_back(place);
  };
  const bool listed = nation >= 0 && nation < kNationCount;
  if (owed && listed && batch.swept) {
    // Only the bytes this batch's searches lit can be set.
    for (const Place& l : batch.litSinceSweep) UnitSlotTable[l.province][l.side][l.slot].active = 0;
    batch.litSinceSweep.clear();
    for (const Place& place : batch.stacksOf[nation]) judge(place);
  } else {
    if (owed) {
      for (auto& stacks : batch.stacksOf) stacks.clear();
      batch.litSinceSweep.clear();
    }
    for (int32_t p = 0; p < kProvinceCount; ++p)
      for (int32_t s = 0; s < kSideCount; ++s)
        for (int32_t k = 0; k < kSlotCount; ++k) {
          UnitSlot& slot = UnitSlotTable[p][s][k];
          slot.active = 0;
          if (slot.numbers <= 0) continue;
          if (owed && slot.nation >= 0 && slot.nation < kNationCount) batch.stacksOf[slot.nation].push_back({p, s, k});
          if (slot.nation == nation) judge({p, s, k});
        }
    if (owed) batch.swept = true;
  }

  const bool targetIsSea = target >= 0 && target < kProvinceCount && ProvinceTable[target].terrain == 0;
  for (int32_t i = 0; i < kPassCount; ++i) {
    const Pass& pass = kPasses[i];
    // Every flood starts from a clean table, so only the last one shows after
    // the call: an earlier one with no stacks to judge changes nothing.
    if (groups[i].empty() && i + 1 < kPassCount) continue;
    FindProvincePath(target, -1, searchRange, nation, pass.searchType, withWeather, 0);
    for (const Place& place : groups[i]) {
      const int32_t p = place.province, s = place.side, k = place.slot;
      const ProvinceRecord& province = ProvinceTable[p];
      if (province.markerObject <= 0) continue;
      const bool sea = province.terrain == 0;
      if (s > 0 && !(sea && NationRelation(province.control, nation) != 2)) continue;
      UnitSlot& slot = UnitSlotTable[p][s][k];
      if (slot.markerObject <= 0 || slot.nation != nation || slot.numbers <= 0 || slot.active != 0) continue;
      if (slot.unitType < 0 || slot.unitType >= kUnitTypeCount) continue;
      const UnitTypeRecord& type = UnitTypeTable[slot.unitType];
      if (readyOnly == 1) {
        if (!sea && (province.controlMonths < 2 ||
                     (province.control != nation && NationRelation(province.control, nation) != 1)))
          continue;
        if (slot.freeNumbers <= 0 || slot.freeForOrders == 0) continue;
      }
      if (province.searchCostAir < -10.0f && province.searchCostLand < -10.0f && province.searchCostSea < -10.0f)
        continue;
      int64_t range = StackRange(type, rangeKind);
      const float cost = province.*(pass.field);
      bool mark = false;
      if (i == kAirPass) {
        mark = range >= TruncateCost(cost) && cost >= -10.0f;
      } else if (i == kShipPass) {
        bool dim = false;
        if (airAndSeaOnly == 1) {
          if (!targetIsSea) dim = true;
          range = 1;
        } else if (rangeKind == 0 && readyOnly == 1 && type.softAttack <= 0) {
          dim = true;
        }
        mark = !dim && range >= TruncateCost(cost) && cost >= -10.0f;
      } else {
        mark = range >= TruncateCost(cost) && cost >= -10.0f && airAndSeaOnly != 1;
      }
      if (!mark) continue;
      if (owed) {
        slot.active = 1;
        owed->lit.push_back(place);
        batch.litSinceSweep.push_back(place);
      } else {
        Mark(p, s, k);
      }
    }
  }
}

}  // namespace game::units
