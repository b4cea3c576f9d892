#pragma once
// Module-local helpers of the planner: checked access to the shared tables
// and the small tests every planning step repeats.
#include <cstdint>
#include <limits>
#include <vector>

#include "game/data/learning.h"
#include "game/data/tables.h"

namespace game::ai::detail {

namespace d = game::data;

inline bool InRange(int32_t v, int32_t n) { return v >= 0 && v < n; }
inline bool IsMajor(int32_t n) { return InRange(n, d::kMajorCount); }
inline bool IsMinor(int32_t n) { return n >= d::kMajorCount && n < d::kNationCount; }
inline bool IsProvince(int32_t p) { return InRange(p, d::kProvinceCount); }
inline bool OnMap(int32_t p) { return IsProvince(p) && d::ProvinceTable[p].markerObject > 0; }
inline bool IsSea(int32_t p) { return d::ProvinceTable[p].terrain == 0; }
inline bool IsLand(int32_t p) { return d::ProvinceTable[p].terrain > 0; }
inline int32_t Holder(int32_t p) { return IsProvince(p) ? d::ProvinceTable[p].control : -1; }

// RelationTable between two majors; 0 when either is not a major.
inline int32_t Rel(int32_t a, int32_t b) { return IsMajor(a) && IsMajor(b) ? d::RelationTable[a][b] : 0; }
inline bool AtWarEither(int32_t a, int32_t b) { return Rel(a, b) == 2 || Rel(b, a) == 2; }
inline bool AlliedBoth(int32_t a, int32_t b) { return Rel(a, b) == 1 && Rel(b, a) == 1; }
inline bool Computer(int32_t n) { return InRange(n, d::kNationCount) && d::NationTable[n].playerControl == 0; }
inline bool Human(int32_t n) { return InRange(n, d::kNationCount) && d::NationTable[n].playerControl >= 1; }
inline int32_t Member(int32_t n) { return InRange(n, d::kNationCount) ? d::SideTable[n].member : 0; }
inline int32_t Tendency(int32_t n) { return InRange(n, d::kNationCount) ? d::SideTable[n].tendency : 0; }

inline bool Present(const d::UnitSlot& s) { return s.numbers > 0 && s.markerObject > 0; }
inline const d::UnitTypeRecord* TypeOf(const d::UnitSlot& s) {
  return InRange(s.unitType, d::kUnitTypeCount) ? &d::UnitTypeTable[s.unitType] : nullptr;
}
inline int32_t ClassOf(const d::UnitSlot& s) { return TypeOf(s) ? TypeOf(s)->unitClass : -1; }
inline int32_t MoveOf(const d::UnitSlot& s) { return TypeOf(s) ? TypeOf(s)->movementCode : -1; }
inline int32_t CategoryOf(const d::UnitSlot& s) { return TypeOf(s) ? TypeOf(s)->categoryCode : -1; }
inline bool IsAircraftClass(int32_t c) { return c >= 30 && c <= 49; }
inline bool IsShipClass(int32_t c) { return c >= 50 && c <= 59; }
inline bool IsLandClass(int32_t c) { return c >= 0 && c <= 29; }
inline bool IsFootClass(int32_t c) { return c >= 0 && c <= 9; }
inline bool IsAirEstimateClass(int32_t c) { return (c >= 30 && c <= 49) || c == 12 || c == 15; }

// The planning nation's rating of a unit type (UnitTypeRatingTable); 0 out of range.
inline int32_t Rating(int32_t nation, int32_t type, int32_t index) {
  if (!IsMajor(nation) || !InRange(type, d::kUnitTypeCount) || !InRange(index, d::kUnitTypeRatingValues)) return 0;
  return d::UnitTypeRatingTable[nation][type][index];
}
inline int32_t AttackWeight(int32_t nation, int32_t p) {
  return IsMajor(nation) && IsProvince(p) ? d::AIProvinceWeightTable[nation][p][0] : 0;
}
inline int32_t DefenceWeight(int32_t nation, int32_t p) {
  return IsMajor(nation) && IsProvince(p) ? d::AIProvinceWeightTable[nation][p][1] : 0;
}
inline int32_t RiskValue(int32_t nation) { return IsMajor(nation) ? d::AINationLearnedValue[nation] : 0; }

// A real value truncated toward zero and held inside the int32 range.
inline int32_t Saturate(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
inline int32_t Saturate64(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
// A rating times a count, held inside int32.
inline int32_t Times(int32_t rating, int32_t count) {
  return Saturate64(static_cast<int64_t>(rating) * static_cast<int64_t>(count));
}

// Nation 5's upkeep above two thirds of its income (the scenario rules of nation 3).
inline bool Nation5Strained() { return d::NationAdminTable[5].maintenance * 3LL > d::NationAdminTable[5].income * 2LL; }

// The links of a province in use (distance above 0) toward a province 0-159.
template <typename F>
inline void ForLinks(int32_t p, F f) {
  if (!IsProvince(p)) return;
  for (const d::PathRecord& l : d::PathTable[p])
    if (l.distance > 0 && IsProvince(l.province)) f(l);
}

inline bool IsLandLinkType(int32_t type) { return type == 1 || type == 5; }

// A stack's place in table order as one number: (province x kSideCount +
// side) x kSlotCount + slot, as the reach searches give them.
using StackPlace = uint16_t;
static_assert(d::kProvinceCount * d::kSideCount * d::kSlotCount <= 65536, "a stack's place must fit its 16 bits");
inline int32_t ProvinceAt(StackPlace place) { return place / (d::kSideCount * d::kSlotCount); }
inline int32_t SideAt(StackPlace place) { return place / d::kSlotCount % d::kSideCount; }
inline int32_t SlotAt(StackPlace place) { return place % d::kSlotCount; }
inline d::UnitSlot& StackAt(StackPlace place) {
  return d::UnitSlotTable[ProvinceAt(place)][SideAt(place)][SlotAt(place)];
}

// The stacks whose active bytes are set, in table order unless the caller
// needs none: after a reach search inside a batch, the ones it lit (the
// table is not swept), else those the table holds.
void ActiveStacks(std::vector<StackPlace>& out, bool inTableOrder = true);

// The active stacks of each province as a mask (bit side x kSlotCount +
// slot): a walk over the provinces looks at those alone.
static_assert(d::kSideCount * d::kSlotCount == 32, "a province's stacks must fit a 32-bit mask");
struct ActiveMasks {
  uint32_t of[d::kProvinceCount] = {};
  std::vector<StackPlace> places;
  // As the last reach search left them (see ActiveStacks).
  void Load() {
    Clear();
    ActiveStacks(places, false);
    for (const StackPlace place : places) of[ProvinceAt(place)] |= uint32_t{1} << (place % 32);
  }
  // The nation's stacks whose active bytes are set, from the table.
  void LoadNation(int32_t nation) {
    Clear();
    for (int32_t p = 0; p < d::kProvinceCount; ++p)
      for (int32_t side = 0; side < d::kSideCount; ++side)
        for (int32_t k = 0; k < d::kSlotCount; ++k) {
          const d::UnitSlot& s = d::UnitSlotTable[p][side][k];
          if (s.active && s.nation == nation)
            places.push_back(static_cast<StackPlace>((p * d::kSideCount + side) * d::kSlotCount + k));
        }
    for (const StackPlace place : places) of[ProvinceAt(place)] |= uint32_t{1} << (place % 32);
  }

 private:
  void Clear() {
    for (const StackPlace place : places) of[ProvinceAt(place)] = 0;
    places.clear();
  }
};
inline constexpr uint32_t kSideZeroMask = (uint32_t{1} << d::kSlotCount) - 1;

// Each set bit of a province's mask within `sides` in order (side 0's slots,
// then side 1's). The visit returns true when the masks were loaded again
// (a search ran): the walk then goes on with the new mask after the stack it
// stood at.
template <typename Visit>
void ForActiveStacks(const ActiveMasks& masks, int32_t p, uint32_t sides, Visit visit) {
  uint32_t bits = masks.of[p] & sides;
  while (bits) {
    const int32_t bit = __builtin_ctz(bits);
    bits &= bits - 1;
    if (visit(bit / d::kSlotCount, bit % d::kSlotCount)) bits = masks.of[p] & sides & ~((uint32_t{2} << bit) - 1);
  }
}

}  // namespace game::ai::detail
