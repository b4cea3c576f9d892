#include "game/units/units_in_reach.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "game/data/running_game.h"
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

// A province's three costs after a flood.
struct Costs {
  float air, land, sea;
};

struct Pass {
  const char* searchType;
  const char* examined[2];
  float Costs::*field;
};

constexpr Pass kPasses[] = {
    {"Air", {"Air", nullptr}, &Costs::air},   {"Ship", {"Ship", "Sub"}, &Costs::sea},
    {"Foot", {"Foot", "Horse"}, &Costs::land}, {"Mech", {"Mech", nullptr}, &Costs::land},
    {"Mot", {"Mot", nullptr}, &Costs::land},
};

constexpr int32_t kPassCount = static_cast<int32_t>(std::size(kPasses));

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

// The pass of a unit type not yet looked at.
constexpr int8_t kUnknownPass = -1;

// A stack's place as one number, in table order (province, side, slot):
// the lists below hold these rather than three numbers each.
using Place = uint16_t;
constexpr int32_t kPlaceCount = kProvinceCount * kSideCount * kSlotCount;
static_assert(kPlaceCount <= 65536, "a place must fit its 16 bits");
constexpr int32_t ProvinceOf(Place place) { return place / (kSideCount * kSlotCount); }
constexpr int32_t SideOf(Place place) { return place / kSlotCount % kSideCount; }
constexpr int32_t SlotOf(Place place) { return place % kSlotCount; }
inline UnitSlot& SlotAt(Place place) { return UnitSlotTable[ProvinceOf(place)][SideOf(place)][SlotOf(place)]; }

// A list holds each province's stacks in a row: for each stack, the index
// past the last stack of its province, so that a province out of reach is
// passed over in one step.
void FindRunEnds(const Place* list, int32_t count, uint16_t* ends) {
  for (int32_t g = count - 1; g >= 0; --g)
    ends[g] = g + 1 < count && ProvinceOf(list[g + 1]) == ProvinceOf(list[g]) ? ends[g + 1]
                                                                              : static_cast<uint16_t>(g + 1);
}

void Dim(int32_t p, int32_t s, int32_t k) {
  UnitSlotTable[p][s][k].active = 0;
  svc::DimUnitSlotObjects(p, s, k, 1);
}

// The lighting owed to a stack while the searches wait with it: the last
// search that judged the stack dimmed it, or dimmed and then lit it.
enum Owing : uint8_t { kOwesNothing = 0, kOwesDim = 1, kOwesLight = 2 };
struct Owed {
  uint8_t what[kPlaceCount] = {};
  bool any = false;
};
Owed owedLighting;
inline void Owe(Place place, Owing what) {
  owedLighting.what[place] = what;
  owedLighting.any = true;
}

// While a batch lives nothing but its searches changes the stack table, so
// the first search's sweep serves the rest: every nation's stacks in table
// order, and the only active bytes set since are the ones the searches lit
// (one search's at most: each search clears them first).
struct Batch {
  int32_t depth = 0;
  bool swept = false;
  int32_t stackCount[kNationCount] = {};
  Place stacksOf[kNationCount][kPlaceCount];
  int32_t litCount = 0;
  Place litSinceSweep[kPlaceCount];
  bool searched = false;  // litSinceSweep holds a search's verdicts
  // A nation's stacks by pass, in table order, once its first search in the
  // batch has sorted them (nothing gives a stack another type or marker
  // while the batch lives): groupEnd ends each pass's run in groupedOf.
  // The map looked at for the kept floods (nothing changes it while the
  // batch lives).
  bool mapChecked = false;
  bool grouped[kNationCount] = {};
  int32_t groupEnd[kNationCount][kPassCount] = {};
  Place groupedOf[kNationCount][kPlaceCount];
  uint16_t runEndOf[kNationCount][kPlaceCount];  // see FindRunEnds, each pass's run on its own
  // What the unit types give, found once per batch (nothing changes them
  // while it lives): the largest range of each range kind 0-3, the pass of
  // each type met.
  bool largestKnown[4] = {};
  int64_t largest[4] = {};
  int8_t passOf[kUnitTypeCount];
  Batch() { Forget(); }
  void Forget() {
    swept = false;
    searched = false;
    mapChecked = false;
    litCount = 0;
    for (bool& g : grouped) g = false;
    for (bool& known : largestKnown) known = false;
    std::memset(passOf, kUnknownPass, sizeof passOf);
  }
};
Batch& CurrentBatch() {
  static Batch batch;
  return batch;
}
int32_t& HoldDepth() {
  static int32_t depth = 0;
  return depth;
}
bool Waiting() { return CurrentBatch().depth > 0 || HoldDepth() > 0; }

// What a flood reads besides its arguments and what only a new map changes
// (the links, the provinces' terrain and markers, the terrain and weather
// times): the provinces' holders and weather, the relations, the sides and
// the phase.
struct MapState {
  int32_t control[kProvinceCount];
  int32_t weather[kProvinceCount];
  int32_t relation[kMajorCount][kMajorCount];
  int32_t member[kNationCount];
  int32_t phase;
};

// What only a new map changes, as far as a flood reads it: each link's
// province, type, distance and controlling province, the provinces' terrain
// and markers, the terrain and weather times. Nothing changes it while
// lighting waits; between two waits it is compared once, at the first search.
struct FixedMap {
  int32_t links[kProvinceCount][kLinkCount][4];
  int32_t terrain[kProvinceCount];
  int32_t marker[kProvinceCount];
  MoveCombatColumns terrainTimes[kTerrainTypeCount];
  MoveCombatColumns weatherTimes[kWeatherCount];
};

// Planning floods the same target for the same nation, mover and range again
// and again while the map stays as it was. While lighting waits, each flood's
// scratch is kept with the map it was made on, and a repeat on the same map
// reads the kept one instead of flooding again. A change of the map forgets
// every kept flood.
// A kept flood: its arguments as one number, its place in the kept scratch
// and LastPathSteps after it. The floods lie in one flat table, found by
// open addressing; a slot of an older generation is free, so that forgetting
// them all is one step.
struct KeptFlood {
  uint64_t key;
  uint32_t generation;
  uint32_t first, count;
  int32_t steps;
};
// Bounds of what is kept before it is all forgotten (a few megabytes).
constexpr size_t kKeptFloodLimit = 4096;
constexpr size_t kKeptScratchLimit = size_t{1} << 18;
constexpr size_t kFloodSlots = 2 * kKeptFloodLimit;  // a power of two, never more than half full
// A flood that touched more provinces than this is not kept: reading it back
// from memory it pushed out of the caches costs about what flooding again does.
constexpr size_t kKeptFloodSize = 48;
struct FloodMemo {
  bool fixedKnown = false;
  bool fixedChecked = false;  // in this wait
  FixedMap fixed;
  bool mapKnown = false;
  MapState map;
  std::vector<KeptFlood> slots = std::vector<KeptFlood>(kFloodSlots);
  uint32_t generation = 1;
  size_t floodCount = 0;
  std::vector<FloodScratch> scratch;
  FloodMemo() { scratch.reserve(kKeptScratchLimit + kProvinceCount); }
  static size_t SlotOf(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> 51; }
  const KeptFlood* Find(uint64_t key) const {
    for (size_t i = SlotOf(key);; i = (i + 1) & (kFloodSlots - 1)) {
      const KeptFlood& slot = slots[i];
      if (slot.generation != generation) return nullptr;
      if (slot.key == key) return &slot;
    }
  }
  // A flood not kept yet.
  void Add(uint64_t key, size_t first, size_t count, int32_t steps) {
    size_t i = SlotOf(key);
    while (slots[i].generation == generation) i = (i + 1) & (kFloodSlots - 1);
    slots[i] = {key, generation, static_cast<uint32_t>(first), static_cast<uint32_t>(count), steps};
    ++floodCount;
  }
  void Forget() {
    if (++generation == 0) {
      for (KeptFlood& slot : slots) slot.generation = 0;
      generation = 1;
    }
    floodCount = 0;
    scratch.clear();  // the room stays for the next planning
  }
};
static_assert(kFloodSlots == size_t{1} << 13, "SlotOf takes the top 13 bits");
FloodMemo& Memo() {
  static FloodMemo memo;
  return memo;
}

// The map itself as it stands, once per wait: the kept floods are forgotten
// when it changed.
void CheckFixedMap(FloodMemo& memo) {
  if (memo.fixedChecked) return;
  memo.fixedChecked = true;
  static FixedMap now;  // some 30 KB: not on the stack
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    for (int32_t l = 0; l < kLinkCount; ++l) {
      const PathRecord& r = PathTable[p][l];
      int32_t* const link = now.links[p][l];
      link[0] = r.province;
      link[1] = r.type;
      link[2] = r.distance;
      link[3] = r.controlProv;
    }
    now.terrain[p] = ProvinceTable[p].terrain;
    now.marker[p] = ProvinceTable[p].markerObject;
  }
  for (int32_t t = 0; t < kTerrainTypeCount; ++t) now.terrainTimes[t] = TerrainTypeTable[t].columns;
  for (int32_t w = 0; w < kWeatherCount; ++w) now.weatherTimes[w] = WeatherTable[w].columns;
  if (!memo.fixedKnown || std::memcmp(&now, &memo.fixed, sizeof now)) {
    memo.Forget();
    memo.mapKnown = false;
    memo.fixed = now;
    memo.fixedKnown = true;
  }
}

// The map as it stands; the kept floods are forgotten when it changed.
void CheckKeptMap(FloodMemo& memo) {
  CheckFixedMap(memo);
  MapState now;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    const ProvinceRecord& r = ProvinceTable[p];
    now.control[p] = r.control;
    now.weather[p] = r.weather;
  }
  std::memcpy(now.relation, RelationTable, sizeof now.relation);
  for (int32_t n = 0; n < kNationCount; ++n) now.member[n] = SideTable[n].member;
  now.phase = PhaseCode;
  if (memo.mapKnown && !std::memcmp(&now, &memo.map, sizeof now)) return;
  memo.Forget();
  memo.map = now;
  memo.mapKnown = true;
}

// A flood's arguments as one number: target 0-159, nation 0-39, pass 0-4 and
// the weather byte below the range.
uint64_t FloodKey(int32_t target, int32_t nation, int32_t pass, uint8_t withWeather, int32_t range) {
  return static_cast<uint64_t>(static_cast<uint32_t>(range)) << 32 | static_cast<uint64_t>(withWeather) << 24 |
         static_cast<uint64_t>(pass) << 16 | static_cast<uint64_t>(nation) << 8 | static_cast<uint64_t>(target);
}

void SettleWhenNothingWaits() {
  if (Waiting()) return;
  Memo().fixedChecked = false;
  SettleReachLighting();
}

}  // namespace

void ForgetKeptFloods() {
  FloodMemo& memo = Memo();
  memo.Forget();
  memo.fixedKnown = false;
  memo.fixedChecked = false;
  memo.mapKnown = false;
  owedLighting = Owed{};
  if (!Waiting()) CurrentBatch().Forget();
}

void SettleReachLighting() {
  Owed& owed = owedLighting;
  if (!owed.any) return;
  owed.any = false;
  // The hooks are called as the searches one by one would have: a lit stack
  // dimmed first (its second plate stays dim). Only the lighting is owed:
  // the active bytes stay as the searches set them.
  const UnitServices& services = CurrentUnitServices();
  for (int32_t i = 0; i < kPlaceCount; ++i) {
    uint8_t& what = owed.what[i];
    if (what == kOwesNothing) continue;
    const uint8_t owing = what;
    what = kOwesNothing;
    const auto place = static_cast<Place>(i);
    const int32_t p = ProvinceOf(place), s = SideOf(place), k = SlotOf(place);
    UnitSlot& slot = UnitSlotTable[p][s][k];
    const uint8_t active = slot.active;
    if (services.dimUnitSlotObjects) services.dimUnitSlotObjects(p, s, k, 1);
    if (owing == kOwesLight && services.highlightUnitSlotObjects) services.highlightUnitSlotObjects(p, s, k);
    slot.active = active;
  }
}

int32_t StacksLitByLastSearch(const uint16_t** places) {
  const Batch& batch = CurrentBatch();
  if (batch.depth <= 0 || !batch.searched) return -1;
  *places = batch.litSinceSweep;
  return batch.litCount;
}

ReachLightingBatch::ReachLightingBatch() { ++CurrentBatch().depth; }

ReachLightingBatch::~ReachLightingBatch() {
  Batch& batch = CurrentBatch();
  if (--batch.depth > 0) return;
  batch.Forget();
  SettleWhenNothingWaits();
}

ReachLightingHold::ReachLightingHold() { ++HoldDepth(); }

ReachLightingHold::~ReachLightingHold() {
  --HoldDepth();
  SettleWhenNothingWaits();
}

void MarkUnitsInReach(int32_t target, int32_t nation, int32_t rangeKind, uint8_t airAndSeaOnly, uint8_t readyOnly,
                      uint8_t withWeather) {
  Batch& batch = CurrentBatch();
  const bool inBatch = batch.depth > 0;
  int64_t largest = 0;
  if (rangeKind >= 4) {
    largest = rangeKind;
  } else if (inBatch && batch.largestKnown[rangeKind]) {
    largest = batch.largest[rangeKind];
  } else {
    for (const UnitTypeRecord& t : UnitTypeTable)
      if (StackRange(t, rangeKind) > largest) largest = StackRange(t, rangeKind);
    if (inBatch) {
      batch.largest[rangeKind] = largest;
      batch.largestKnown[rangeKind] = true;
    }
  }
  // R + 1 held inside int32; the flood stops by itself once nothing is left to reach.
  const int32_t searchRange = largest + 1 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(largest + 1);

  // The nation's stacks, dimmed while every active byte is cleared, go to the
  // pass of their movement group in table order: each pass judges only its
  // own stacks, each stack once (a stack dimmed here and judged out of reach
  // stays as it is).
  static Place groups[kPassCount][kPlaceCount];
  int32_t groupCount[kPassCount] = {};
  // In a batch or a hold the lighting waits; a batch's searches after its
  // first reuse its sweep.
  const bool waiting = Waiting();
  // The pass of each unit type met (kPassCount: none), found once per call
  // or per batch.
  int8_t passOfCall[kUnitTypeCount];
  if (!inBatch) std::memset(passOfCall, kUnknownPass, sizeof passOfCall);
  int8_t* const passOf = inBatch ? batch.passOf : passOfCall;
  // The pass that judges a stack; kPassCount: none (no marker, no type).
  auto passFor = [&](const UnitSlot& slot) -> int32_t {
    if (slot.markerObject <= 0 || slot.unitType < 0 || slot.unitType >= kUnitTypeCount) return kPassCount;
    int8_t& pass = passOf[slot.unitType];
    if (pass == kUnknownPass) {
      pass = kPassCount;
      for (int32_t i = 0; i < kPassCount && pass == kPassCount; ++i)
        if (Examines(kPasses[i], UnitTypeTable[slot.unitType].movementTyp)) pass = static_cast<int8_t>(i);
    }
    return pass;
  };
  auto judge = [&](Place place) {
    if (waiting)
      Owe(place, kOwesDim);  // its active byte is clear already
    else
      Dim(ProvinceOf(place), SideOf(place), SlotOf(place));
    const int32_t pass = passFor(SlotAt(place));
    if (pass < kPassCount) groups[pass][groupCount[pass]++] = place;
  };
  // The stacks each pass judges: groups, or a batch's sorted ones, and the
  // ends of their provinces' runs.
  const Place* judged[kPassCount];
  for (int32_t i = 0; i < kPassCount; ++i) judged[i] = groups[i];
  static uint16_t groupRunEnds[kPassCount][kPlaceCount];
  const uint16_t* runEnds[kPassCount];
  for (int32_t i = 0; i < kPassCount; ++i) runEnds[i] = groupRunEnds[i];
  const bool listed = nation >= 0 && nation < kNationCount;
  if (inBatch && listed) {
    if (batch.swept) {
      // Only the bytes this batch's searches lit can be set.
      for (int32_t i = 0; i < batch.litCount; ++i) SlotAt(batch.litSinceSweep[i]).active = 0;
      batch.litCount = 0;
    } else {
      // One pass over the table: every active byte cleared, every stack
      // listed under its nation in table order.
      for (int32_t& count : batch.stackCount) count = 0;
      batch.litCount = 0;
      int32_t row = 0;
      for (int32_t p = 0; p < kProvinceCount; ++p)
        for (int32_t s = 0; s < kSideCount; ++s, ++row) {
          UnitSlot* const slots = UnitSlotTable[p][s];
          const int32_t first = row * kSlotCount;
#pragma GCC unroll 16
          for (int32_t k = 0; k < kSlotCount; ++k) {
            UnitSlot& slot = slots[k];
            slot.active = 0;
            if (slot.numbers <= 0) continue;
            const auto owner = static_cast<uint32_t>(slot.nation);
            if (owner < static_cast<uint32_t>(kNationCount))
              batch.stacksOf[owner][batch.stackCount[owner]++] = static_cast<Place>(first + k);
          }
        }
      batch.swept = true;
    }
    const Place* const stacks = batch.stacksOf[nation];
    const int32_t count = batch.stackCount[nation];
    Place* const sorted = batch.groupedOf[nation];
    int32_t* const ends = batch.groupEnd[nation];
    if (!batch.grouped[nation]) {
      // Sorted by pass once per batch: each stack's pass found and counted,
      // then each stack to the end of its pass's run, table order kept
      // within each run.
      static uint8_t passes[kPlaceCount];
      int32_t sizes[kPassCount + 1] = {};
      for (int32_t i = 0; i < count; ++i) {
        const int32_t pass = passFor(SlotAt(stacks[i]));
        passes[i] = static_cast<uint8_t>(pass);
        ++sizes[pass];
      }
      int32_t next[kPassCount];
      for (int32_t i = 0, at = 0; i < kPassCount; ++i) {
        next[i] = at;
        at += sizes[i];
        ends[i] = at;
      }
      for (int32_t i = 0; i < count; ++i)
        if (passes[i] < kPassCount) sorted[next[passes[i]]++] = stacks[i];
      for (int32_t i = 0, at = 0; i < kPassCount; ++i) {
        FindRunEnds(sorted + at, ends[i] - at, batch.runEndOf[nation] + at);
        at = ends[i];
      }
      batch.grouped[nation] = true;
    }
    for (int32_t i = 0; i < count; ++i) Owe(stacks[i], kOwesDim);  // their active bytes are clear already
    for (int32_t i = 0, at = 0; i < kPassCount; ++i) {
      judged[i] = sorted + at;
      runEnds[i] = batch.runEndOf[nation] + at;
      groupCount[i] = ends[i] - at;
      at = ends[i];
    }
  } else {
    // A search alone, or for a number outside the nations: the whole table
    // swept, the nation's stacks judged in table order (a batch's lists and
    // sorting are kept for its listed nations, whose bytes this clears too).
    if (inBatch) batch.litCount = 0;
    Place place = 0;
    for (int32_t p = 0; p < kProvinceCount; ++p)
      for (int32_t s = 0; s < kSideCount; ++s) {
        UnitSlot* const row = UnitSlotTable[p][s];
#pragma GCC unroll 16
        for (int32_t k = 0; k < kSlotCount; ++k, ++place) {
          row[k].active = 0;
          if (row[k].numbers > 0 && row[k].nation == nation) judge(place);
        }
      }
    for (int32_t i = 0; i < kPassCount; ++i) FindRunEnds(groups[i], groupCount[i], groupRunEnds[i]);
  }

  if (inBatch) batch.searched = true;  // every stack it lights goes to litSinceSweep
  const bool targetIsSea = target >= 0 && target < kProvinceCount && ProvinceTable[target].terrain == 0;
  // While lighting waits, floods already made on this map are read from the
  // memo (a target or nation outside the tables is always flooded).
  FloodMemo& memo = Memo();
  const bool remember = waiting && target >= 0 && target < kProvinceCount && listed;
  if (remember && !(inBatch && batch.mapChecked)) {
    CheckKeptMap(memo);
    if (inBatch) batch.mapChecked = true;
  }
  // An earlier pass's repeat is read from its own costs (only the last flood
  // shows in the table after the call): a province the kept flood did not
  // reach carries an older stamp.
  static Costs keptCosts[kProvinceCount];
  static uint32_t keptStamp[kProvinceCount] = {};
  static uint32_t stamp = 0;
  const auto tableCostsAt = [](int32_t p) {
    const ProvinceRecord& r = ProvinceTable[p];
    return Costs{r.searchCostAir, r.searchCostLand, r.searchCostSea};
  };
  const auto keptCostsAt = [](int32_t p) {
    return keptStamp[p] == stamp ? keptCosts[p] : Costs{kPathUnreached, kPathUnreached, kPathUnreached};
  };
  for (int32_t i = 0; i < kPassCount; ++i) {
    const Pass& pass = kPasses[i];
    // Every flood starts from a clean table, so only the last one shows after
    // the call: an earlier one with no stacks to judge changes nothing.
    const bool last = i + 1 == kPassCount;
    if (groupCount[i] == 0 && !last) continue;
    bool kept = false;
    const uint64_t key = remember ? FloodKey(target, nation, i, withWeather, searchRange) : 0;
    const KeptFlood* const found = remember ? memo.Find(key) : nullptr;
    if (found) {
      const KeptFlood& flood = *found;
      const FloodScratch* const first = memo.scratch.data() + flood.first;
      LastPathSteps = flood.steps;
      if (last) {
        LayFloodScratch(first, flood.count);
      } else {
        kept = true;
        if (++stamp == 0) {
          std::fill(std::begin(keptStamp), std::end(keptStamp), 0u);
          stamp = 1;
        }
        for (size_t f = 0; f < flood.count; ++f) {
          keptCosts[first[f].province] = Costs{first[f].costAir, first[f].costLand, first[f].costSea};
          keptStamp[first[f].province] = stamp;
        }
      }
    } else {
      FindProvincePath(target, -1, searchRange, nation, pass.searchType, withWeather, 0);
      if (remember) {
        if (memo.floodCount >= kKeptFloodLimit || memo.scratch.size() >= kKeptScratchLimit) memo.Forget();
        const size_t first = memo.scratch.size();
        KeepFloodScratch(memo.scratch);
        if (memo.scratch.size() - first <= kKeptFloodSize)
          memo.Add(key, first, memo.scratch.size() - first, LastPathSteps);
        else
          memo.scratch.resize(first);
      }
    }
    // The pass's stacks judged, the costs read from the table or from the
    // kept flood (one loop for each, without a test per stack).
    const auto judgePass = [&](const auto costsAt) {
      // The stacks come in table order: a province's verdict serves all of
      // its stacks in a row.
      int32_t lastProvince = -1;
      Costs costs{};
      for (int32_t g = 0; g < groupCount[i]; ++g) {
        const Place place = judged[i][g];
        const int32_t p = ProvinceOf(place), s = SideOf(place), k = SlotOf(place);
        const ProvinceRecord& province = ProvinceTable[p];
        if (p != lastProvince) {
          lastProvince = p;
          // Off the map or out of this flood's reach no stack is marked: the
          // stacks themselves need not be looked at.
          const bool provinceInReach =
              province.markerObject > 0 && !((costs = costsAt(p)).*(pass.field) < -10.0f);
          if (!provinceInReach) {
            g = runEnds[i][g] - 1;
            continue;
          }
        }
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
        if (costs.air < -10.0f && costs.land < -10.0f && costs.sea < -10.0f) continue;
        int64_t range = StackRange(type, rangeKind);
        const float cost = costs.*(pass.field);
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
        if (waiting) {
          slot.active = 1;
          Owe(place, kOwesLight);
          if (inBatch) batch.litSinceSweep[batch.litCount++] = place;
        } else {
          Mark(p, s, k);
        }
      }
    };
    if (kept)
      judgePass(keptCostsAt);
    else
      judgePass(tableCostsAt);
  }
}

}  // namespace game::units
