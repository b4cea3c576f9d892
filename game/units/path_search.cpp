/*
 * Floods the province map outward from a start province and leaves the outcome in scratch fields
 * inside ProvinceTable itself. FindProvincePath resets those fields, seeds the start and hands the
 * frontier provinces of a wave to Expand, which tests links, control and link type and lets
 * ApplyCost write the first cost a neighbour gets. The neighbours reached form the next frontier,
 * until the goal, the range or an empty frontier ends the search. Because the scratch fields, the
 * touched bits and LastPathSteps are shared, a new search overwrites the last one;
 * KeepFloodScratch and LayFloodScratch save a result and put it back.
 */
#include "game/units/path_search.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cstddef>
#include <cstring>

#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/units/unit_services.h"

namespace game::units {

using namespace game::data;

int32_t LastPathSteps = 0;

namespace {

enum class Group { kNone, kLand, kSea, kAir };

// What a movement type text makes of the mover, read once per search rather
// than at every link: its group, the terrain and weather column of its
// times ("Ship" and "Sea" the ship column; none for another text) and the
// two texts that control never bars.
struct Mover {
  Group group = Group::kNone;
  float MoveCombatColumns::*column = nullptr;
  bool air = false, sub = false;
};

Mover MoverOf(const char* type) {
  struct Kind {
    const char* text;
    Group group;
    float MoveCombatColumns::*column;
  };
  static constexpr Kind kKinds[] = {
      {"Foot", Group::kLand, &MoveCombatColumns::timeFoot}, {"Horse", Group::kLand, &MoveCombatColumns::timeHorse},
      {"Mech", Group::kLand, &MoveCombatColumns::timeMech}, {"Mot", Group::kLand, &MoveCombatColumns::timeMot},
      {"Ship", Group::kSea, &MoveCombatColumns::timeShip},  {"Sub", Group::kSea, &MoveCombatColumns::timeSub},
      {"Sea", Group::kSea, &MoveCombatColumns::timeShip},   {"Air", Group::kAir, &MoveCombatColumns::timeAir},
  };
  Mover m;
  if (!type) return m;
  for (const Kind& k : kKinds)
    if (!std::strcmp(type, k.text)) {
      m.group = k.group;
      m.column = k.column;
      // Both flags come from the column, so "Sea", which shares the ship column, gets neither of
      // them.
      m.air = k.column == &MoveCombatColumns::timeAir;
      m.sub = k.column == &MoveCombatColumns::timeSub;
      break;
    }
  return m;
}
bool InProvinces(int32_t p) { return p >= 0 && p < kProvinceCount; }
// Indexes the table untested, so callers check InProvinces first.
bool OnMap(int32_t p) { return ProvinceTable[p].markerObject > 0; }
bool IsSeaZone(int32_t p) { return ProvinceTable[p].terrain == 0; }
int32_t Member(int32_t nation) { return nation >= 0 && nation < kNationCount ? SideTable[nation].member : 0; }

// The mover's cost field: sea group the sea cost, "Air" the air cost, every other text the land cost.
float& MoverField(ProvinceRecord& p, Group g) {
  if (g == Group::kSea) return p.searchCostSea;
  if (g == Group::kAir) return p.searchCostAir;
  return p.searchCostLand;
}

// Real costs can be negative, since terrain times are subtracted, so a plain test for below zero
// would not do. The reset value of -30000 lies far under this limit.
bool Unreached(float cost) { return cost < -10.0f; }

float TerrainMoveCost(int32_t province, const Mover& mover, uint8_t withWeather) {
  if (!InProvinces(province) || !OnMap(province) || !mover.column) return 0.0f;
  const ProvinceRecord& p = ProvinceTable[province];
  if (p.terrain < 0 || p.terrain >= kTerrainTypeCount) return 0.0f;
  float cost = TerrainTypeTable[p.terrain].columns.*mover.column;
  if (withWeather == 1) {
    // A weather row outside the table makes the whole result 0; the terrain time already read is
    // dropped too.
    if (p.weather < 0 || p.weather >= kWeatherCount) return 0.0f;
    cost = cost + WeatherTable[p.weather].columns.*mover.column;
  }
  return cost;
}

// N gets a cost from P in step s while the field is still unreached.
void ApplyCost(float ProvinceRecord::*field, int32_t from, int32_t to, int32_t step, const Mover& mover,
               uint8_t withWeather) {
  ProvinceRecord& n = ProvinceTable[to];
  // The first cost stays. This makes the result a breadth-first tree and lets the order of
  // expansion decide between equal step counts.
  if (!Unreached(n.*field)) return;
  // The cost is the number of steps minus the times of the provinces entered, the start's
  // included. With times 2 (start), 1 and 0.5 the costs run -2, then -2 + 1 - 1 = -2, then -2 + 1
  // - 0.5 = -1.5.
  float cost = ProvinceTable[from].*field + 1.0f;
  cost = cost - TerrainMoveCost(to, mover, withWeather);
  n.*field = cost;
  n.searchSteps = step;
}

// Must choose the same field as MoverField: Expand tests a neighbour through that one and writes
// its cost through this one.
float ProvinceRecord::*FieldOf(Group g) {
  if (g == Group::kSea) return &ProvinceRecord::searchCostSea;
  if (g == Group::kAir) return &ProvinceRecord::searchCostAir;
  return &ProvinceRecord::searchCostLand;
}

// The five scratch fields lie side by side: a reset writes them as one.
struct Scratch {
  int32_t state;
  float costAir, costLand, costSea;
  int32_t steps;
};
static_assert(offsetof(ProvinceRecord, searchCostAir) == offsetof(ProvinceRecord, searchState) + 4 &&
                  offsetof(ProvinceRecord, searchCostLand) == offsetof(ProvinceRecord, searchState) + 8 &&
                  offsetof(ProvinceRecord, searchCostSea) == offsetof(ProvinceRecord, searchState) + 12 &&
                  offsetof(ProvinceRecord, searchSteps) == offsetof(ProvinceRecord, searchState) + 16 &&
                  sizeof(Scratch) == 20,
              "the scratch fields must lie side by side");
// The step field is reset to -30000 as well, so a province without a step number differs from the
// start, which has 0.
constexpr Scratch kResetScratch = {kPathUntouched, kPathUnreached, kPathUnreached, kPathUnreached,
                                   static_cast<int32_t>(kPathUnreached)};

void ResetScratch() {
  for (ProvinceRecord& p : ProvinceTable) std::memcpy(&p.searchState, &kResetScratch, sizeof kResetScratch);
}

// The provinces whose scratch fields the last search may have written (the
// start, the goal and every neighbour an expansion looked at past its first
// tests), one bit each: the others are as the reset left them.
struct Touched {
  // Rounded up to whole words: 160 provinces take (160 + 63) / 64 = 3 words. Province 70 is bit 6
  // of word 1.
  uint64_t bits[(kProvinceCount + 63) / 64] = {};
  void Clear() {
    for (uint64_t& word : bits) word = 0;
  }
  void Add(int32_t p) { bits[p >> 6] |= uint64_t{1} << (p & 63); }
};
// Cleared by FindProvincePath but not by LayFloodScratch, so it describes the last search and not
// a result laid down since.
Touched touched;

// The provinces a running search's wave put in the reached-now state, in the
// order reached (some more than once); null outside FindProvincePath.
struct ReachedList {
  int32_t provinces[kProvinceCount * kLinkCount];
  int32_t count = 0;
};
// While this is null, a direct call of ExpandPathFrontier still sets the reached-now state but
// lists nothing.
ReachedList* reachedNow = nullptr;

// Adds in 64 bits, so a range of INT32_MAX stays at INT32_MAX instead of overflowing.
int32_t RangePlusOne(int32_t range) {
  const int64_t r = static_cast<int64_t>(range) + 1;
  return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

}  // namespace

int32_t TruncateCost(float value) {
  // Only NaN differs from itself; it gives 0, as converting it to an integer is undefined.
  if (!(value == value)) return 0;
  // 2147483520 is the largest float below 2^31, so this value and those above it give INT32_MAX
  // before the cast could overflow.
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float GetTerrainMoveCost(int32_t province, const char* type, uint8_t withWeather) {
  return TerrainMoveCost(province, MoverOf(type), withWeather);
}

namespace {

// Looks at the holder of the link's controlling province, not at the neighbour's own holder.
// Invalid indices, or a link without a controlling province, bar nothing.
uint8_t LinkBlockedByControl(int32_t province, int32_t link, int32_t neighbour, int32_t nation, const Mover& mover,
                             int32_t step) {
  if (mover.air || mover.sub) return 0;
  if (!InProvinces(province) || link < 0 || link >= kLinkCount || !InProvinces(neighbour)) return 0;
  const int32_t control = PathTable[province][link].controlProv;
  if (control < 0 || control >= kProvinceCount) return 0;
  const int32_t holder = ProvinceTable[control].control;
  // Without a holder among the major nations, a controlling sea zone leaves the link open and a
  // land province bars it.
  if (holder < 0 || holder >= kMajorCount) return IsSeaZone(control) ? 0 : 1;
  if (NationRelation(holder, nation) == 1) return 0;
  ProvinceRecord& n = ProvinceTable[neighbour];
  n.searchState = kPathBlocked;
  // The reset value is below 0, so an unreached air cost is replaced by the step number. Air
  // movers have returned by now, so their own search costs are not disturbed.
  if (n.searchCostAir <= 0.0f) n.searchCostAir = static_cast<float>(step);
  return 1;
}

uint8_t Expand(int32_t j, int32_t step, int32_t nation, const Mover& mover, uint8_t stopAtGoal, uint8_t withWeather,
               int32_t start, int32_t goal) {
  if (!InProvinces(j)) return 0;
  const Group group = mover.group;
  const bool air = group == Group::kAir;
  const bool land = group == Group::kLand;
  const bool sea = group == Group::kSea;
  for (int32_t i = 0; i < kLinkCount; ++i) {
    const PathRecord& link = PathTable[j][i];
    const int32_t n = link.province;
    if (link.distance <= 0 || !InProvinces(n) || !OnMap(n)) continue;
    ProvinceRecord& N = ProvinceTable[n];
    // When stopping at the goal, a neighbour is judged once: one that was blocked or reached is
    // not looked at again. In a full flood the cost test below decides instead, so a province
    // blocked from one side can still be reached from another.
    if (stopAtGoal == 1 && N.searchState != kPathUntouched && N.searchState != kPathGoal) continue;
    if (n == start) continue;
    if (stopAtGoal != 1 && !Unreached(MoverField(N, group))) continue;
    touched.Add(n);

    const int32_t h = N.control;
    // Unheld provinces, the nation's own ones and the goal pass without this test, and "Sub"
    // movers skip it altogether.
    if (h >= 0 && n != goal && !mover.sub && h != nation) {
      // A holder or mover outside the major nations blocks at once. On land, relation 0 stops air
      // movers too, while a differing member value stops the others; at sea, relation 2 stops
      // movers other than air.
      const bool blocked = h >= kMajorCount || nation >= kMajorCount ||
                           (!IsSeaZone(n) && NationRelation(nation, h) == 0) ||
                           (!IsSeaZone(n) && !air && Member(h) != Member(nation)) ||
                           (IsSeaZone(n) && !air && NationRelation(nation, h) == 2);
      if (blocked) {
        N.searchState = kPathBlocked;
        continue;
      }
    }
    // Unlike the holder test above, this one applies to the goal as well.
    if (LinkBlockedByControl(j, i, n, nation, mover, step)) {
      N.searchState = kPathBlocked;
      continue;
    }

    // Reached: the goal ends the expansion, any other province joins the next frontier.
    auto reach = [&](int32_t stateIfNotGoal) -> bool {
      // Returns before the state is written, so the goal keeps its goal state and never joins a
      // frontier.
      if (n == goal) return true;
      N.searchState = stateIfNotGoal;
      if (stateIfNotGoal == kPathReachedNow && reachedNow && reachedNow->count < kProvinceCount * kLinkCount)
        reachedNow->provinces[reachedNow->count++] = n;
      return false;
    };
    auto fallback = [&] {
      // The goal keeps its state after an unusable link, so that another link can still reach it.
      if (N.searchState != kPathGoal) N.searchState = kPathBlocked;
    };
    switch (link.type) {
      case kPathSea:
        if (air || sea) {
          ApplyCost(FieldOf(group), j, n, step, mover, withWeather);
          if (reach(kPathReachedNow)) return 1;
        } else {
          fallback();
        }
        break;
      case kPathLand:
        if (air || land) {
          ApplyCost(FieldOf(group), j, n, step, mover, withWeather);
          if (reach(kPathReachedNow)) return 1;
        } else {
          fallback();
        }
        break;
      case kPathAir:
        if (air) {
          ApplyCost(FieldOf(group), j, n, step, mover, withWeather);
          if (reach(kPathReachedNow)) return 1;
        } else {
          fallback();
        }
        break;
      case kPathSeaLand:
        if (air || land) {
          ApplyCost(FieldOf(group), j, n, step, mover, withWeather);
          // A land mover gets a cost for a sea zone here, but the blocked state keeps the flood
          // from going on through it.
          if (reach(!IsSeaZone(n) || air ? kPathReachedNow : kPathBlocked)) return 1;
        } else if (PhaseCode <= 6 || PhaseCode == 51) {
          // In these phases a sea mover uses such a link in the first step only, at a flat cost of
          // 1 without terrain time. In later steps the neighbour is left as it was.
          if (sea && step == 1) {
            if (Unreached(N.searchCostSea)) {
              N.searchCostSea = 1.0f;
              N.searchSteps = 1;
            }
            if (reach(kPathReachedNow)) return 1;
          }
        } else {
          fallback();
        }
        break;
      case kPathSeaPort:
        if (air || land) {
          ApplyCost(FieldOf(group), j, n, step, mover, withWeather);
          if (reach(!IsSeaZone(n) || air ? kPathReachedNow : kPathBlocked)) return 1;
        } else if (sea) {
          ApplyCost(FieldOf(group), j, n, step, mover, withWeather);
          // A sea mover's flood goes on only from sea zones; a land province reached over this
          // link gets its cost and is an end point.
          if (reach(IsSeaZone(n) ? kPathReachedNow : kPathBlocked)) return 1;
        } else {
          fallback();
        }
        break;
      default:
        fallback();
        break;
    }
  }
  return 0;
}

}  // namespace

// The unnamed argument, stopAtGoal in the header, has no influence on the result.
uint8_t IsLinkBlockedByControl(int32_t province, int32_t link, int32_t neighbour, int32_t nation, uint8_t,
                               const char* type, int32_t step) {
  return LinkBlockedByControl(province, link, neighbour, nation, MoverOf(type), step);
}

// Relies on scratch fields already set up: the neighbours' costs build on the cost of j, and
// nothing is reset here.
uint8_t ExpandPathFrontier(int32_t j, int32_t step, int32_t nation, const char* type, uint8_t stopAtGoal,
                           uint8_t withWeather, int32_t start, int32_t goal) {
  return Expand(j, step, nation, MoverOf(type), stopAtGoal, withWeather, start, goal);
}

int32_t FindProvincePath(int32_t start, int32_t goal, int32_t range, int32_t nation, const char* movementType,
                         uint8_t withWeather, uint8_t stopAtGoal) {
  ResetScratch();
  touched.Clear();
  const bool goalSet = InProvinces(goal);
  // The value for a search that does not end at its goal: with range 5 it is -1 when stopping at a
  // valid goal, otherwise 6.
  const int32_t notFound = stopAtGoal == 1 && goalSet ? -1 : RangePlusOne(range);
  if (!InProvinces(start)) {
    LastPathSteps = notFound;
    return notFound;
  }
  ProvinceRecord& s = ProvinceTable[start];
  s.searchCostAir = s.searchCostLand = s.searchCostSea = 0.0f;
  s.searchSteps = 0;
  s.searchState = kPathFrontier;
  touched.Add(start);
  const Mover startMover = MoverOf(movementType);
  const Group startGroup = startMover.group;
  const float startTime = TerrainMoveCost(start, startMover, withWeather);
  // The start's own time is charged only in the mover's field; the other two stay 0.
  if (startGroup == Group::kLand) s.searchCostLand = 0.0f - startTime;
  if (startGroup == Group::kSea) s.searchCostSea = 0.0f - startTime;
  if (startGroup == Group::kAir) s.searchCostAir = 0.0f - startTime;
  if (goalSet) {
    // If the goal is also the start, this replaces the frontier state, so the first wave expands
    // nothing and the search returns notFound.
    ProvinceTable[goal].searchState = kPathGoal;
    touched.Add(goal);
  }
  // Fewer than two characters searches as "Air"; otherwise the start's mover serves.
  const bool shortText = !movementType || !movementType[0] || !movementType[1];
  // The start time was taken from the text as given, so a search with a short text begins at cost
  // 0.
  const Mover mover = shortText ? MoverOf("Air") : startMover;
  const Group group = mover.group;

  // The provinces in the frontier state, ascending: only the start and the
  // ones a wave reached are ever put in it, so the waves need not look at
  // every province for it (one may leave it while the wave runs).
  // Only a wave's expansions put provinces in the reached-now state, and they
  // are told: the next frontier is those still in it, ascending, without a
  // look at every province.
  int32_t frontierList[kProvinceCount];
  int32_t frontierCount = 0;
  frontierList[frontierCount++] = start;
  // One list shared by all calls, emptied before each wave; searches must therefore not overlap.
  static ReachedList reached;
  struct Listening {
    explicit Listening(ReachedList* list) : before(reachedNow) { reachedNow = list; }
    // Puts the former pointer back on every way out, including the return from inside the wave
    // loop.
    ~Listening() { reachedNow = before; }
    ReachedList* before;
  } listening(&reached);
  // The 64-bit counter can pass INT32_MAX, so the loop ends for any range. Range 0 runs one wave,
  // a negative range none.
  for (int64_t wave = 0; wave <= range; ++wave) {
    bool frontier = false;
    const int32_t step = static_cast<int32_t>(wave < INT32_MAX ? wave + 1 : INT32_MAX);
    reached.count = 0;
    for (int32_t f = 0; f < frontierCount; ++f) {
      const int32_t j = frontierList[f];
      ProvinceRecord& p = ProvinceTable[j];
      // A start that is off the map, or whose state the goal has replaced, is dropped here.
      if (p.searchState != kPathFrontier || !OnMap(j)) continue;
      frontier = true;
      p.searchState = kPathExpanded;
      // Without stopAtGoal the result is ignored and the flood goes on, though Expand has already
      // skipped the later links of j.
      if (Expand(j, step, nation, mover, stopAtGoal, withWeather, start, goal) && stopAtGoal == 1 &&
          goalSet) {
        ProvinceTable[goal].searchSteps = step;
        LastPathSteps = step;
        return TruncateCost(MoverField(ProvinceTable[goal], group));
      }
    }
    frontierCount = 0;
    // A full list may have missed entries, so it is not relied on. The scan yields the same
    // ascending order.
    if (reached.count >= kProvinceCount * kLinkCount) {
      // More reaches than the list holds: every province looked at.
      for (int32_t j = 0; j < kProvinceCount; ++j)
        if (ProvinceTable[j].searchState == kPathReachedNow) frontierList[frontierCount++] = j;
    } else {
      // The order matters: the first cost written stays, so ascending expansion makes the
      // lowest-numbered predecessor win. It also puts repeats side by side, and 7, 7, 12 becomes
      // 7, 12 below.
      std::sort(reached.provinces, reached.provinces + reached.count);
      for (int32_t i = 0; i < reached.count; ++i) {
        const int32_t j = reached.provinces[i];
        if ((frontierCount == 0 || frontierList[frontierCount - 1] != j) &&
            ProvinceTable[j].searchState == kPathReachedNow)
          frontierList[frontierCount++] = j;
      }
    }
    // They become frontier only after the whole wave has run, which keeps the step number equal to
    // the links travelled.
    for (int32_t f = 0; f < frontierCount; ++f) ProvinceTable[frontierList[f]].searchState = kPathFrontier;
    if (!frontier) break;
  }
  LastPathSteps = notFound;
  return notFound;
}

void KeepFloodScratch(std::vector<FloodScratch>& out) {
  for (int32_t w = 0; w < static_cast<int32_t>(std::size(touched.bits)); ++w)
    for (uint64_t word = touched.bits[w]; word; word &= word - 1) {
      // The lowest set bit gives the province and the loop then clears it, hence the ascending
      // order. Bits 0 and 6 of word 1 give provinces 64 and 70.
      const int32_t j = w * 64 + std::countr_zero(word);
      const ProvinceRecord& p = ProvinceTable[j];
      out.push_back({j, p.searchState, p.searchCostAir, p.searchCostLand, p.searchCostSea, p.searchSteps});
    }
}

// Province numbers are used as indices untested, so the entries must come from KeepFloodScratch.
// LastPathSteps is not restored.
void LayFloodScratch(const FloodScratch* kept, size_t count) {
  ResetScratch();
  for (size_t i = 0; i < count; ++i) {
    const FloodScratch& k = kept[i];
    ProvinceRecord& p = ProvinceTable[k.province];
    p.searchState = k.state;
    p.searchCostAir = k.costAir;
    p.searchCostLand = k.costLand;
    p.searchCostSea = k.costSea;
    p.searchSteps = k.steps;
  }
}

int32_t GetMovementSoundNumber(int32_t unitType) {
  if (unitType < 0 || unitType >= kUnitTypeCount) return 0;
  const UnitTypeRecord& t = UnitTypeTable[unitType];
  const char* m = t.movementTyp;
  if (!std::strcmp(m, "Foot")) return 13;
  if (!std::strcmp(m, "Horse")) return 14;
  if (!std::strcmp(m, "Ship")) return 26;
  if (!std::strcmp(m, "Sub")) return 27;
  // The weight splits "Mot" into two sounds; a weight below 1 matches neither line and ends at 0.
  if (!std::strcmp(m, "Mot") && t.tspWeight >= 2) return 16;
  if (!std::strcmp(m, "Mot") && t.tspWeight == 1) return 15;
  if (!std::strcmp(m, "Mech")) return 17;
  if (!std::strcmp(m, "Air")) {
    // The weight adds 0, 1 or 2 to the base: a "Jets" type of weight 5 gives 21 + 1 = 22, another
    // aircraft of weight 8 gives 18 + 2 = 20.
    const int32_t base = !std::strcmp(t.researchClass, "Jets") ? 21 : 18;
    if (t.tspWeight <= 3) return base;
    if (t.tspWeight <= 7) return base + 1;
    return base + 2;
  }
  if (!std::strcmp(m, "Heli")) return 24;
  return 0;
}

}  // namespace game::units
