// The month-end state upload: the host's sending run, the client's clear and
// wait, and the checked appliers of the state categories.
#include "game/net/state_upload.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "game/data/globals.h"
#include "game/data/loaded_units.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/net/control_records.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "platform/data_error.h"

namespace game::net {

using namespace game::data;

namespace {

constexpr StackField kStackFields[] = {
    {0, "unitObject", StackValue::Object},
    {1, "nation", StackValue::Nation},
    {2, "unitType", StackValue::UnitType},
    {3, "numbers", StackValue::Count},
    {5, "freshFlag", StackValue::Flag},
    {6, "markerObject", StackValue::Object},
    {7, "carriedBy", StackValue::Carrier},
    {8, "loadUsed", StackValue::Count},
    {9, "secondMarkerObject", StackValue::Object},
    {10, "active", StackValue::Flag},
    {11, "startNumbers", StackValue::Count},
    {12, "freeForOrders", StackValue::Flag},
    {14, "freeNumbers", StackValue::Count},
    {16, "slotState", StackValue::Any},
    {17, "targetProv", StackValue::Target},
    {18, "targetNumbers", StackValue::Count},
};

// The stack's column of a wire field (the table above, in the same order).
int32_t* StackInteger(UnitSlot& s, int32_t field) {
  switch (field) {
    case 0: return &s.unitObject;
    case 1: return &s.nation;
    case 2: return &s.unitType;
    case 3: return &s.numbers;
    case 6: return &s.markerObject;
    case 7: return &s.carriedBy;
    case 8: return &s.loadUsed;
    case 9: return &s.secondMarkerObject;
    case 11: return &s.startNumbers;
    case 14: return &s.freeNumbers;
    case 16: return &s.slotState;
    case 17: return &s.targetProv;
    case 18: return &s.targetNumbers;
    default: return nullptr;
  }
}
uint8_t* StackFlag(UnitSlot& s, int32_t field) {
  switch (field) {
    case 5: return &s.freshFlag;
    case 10: return &s.active;
    case 12: return &s.freeForOrders;
    default: return nullptr;
  }
}

// ---- The savegame reader's rules for values from a peer ----
bool IsIndex(int32_t value, int32_t count) { return value >= -1 && value < count; }
bool IsRelation(int32_t value) { return value >= 0 && value <= 2; }
bool IsResearchItem(int32_t value) { return IsIndex(value, kUnitTypeCount + kBuildingTypeCount); }
bool IsCarrier(int32_t value) {
  return IsIndex(value, kSlotCount) || value == kWaitingForTransport || value == kWaitingForCarrier;
}
bool IsStackTarget(int32_t value) {
  auto objective = [value](int32_t base) { return value >= base && value < base + kSupplyCenterCount; };
  return IsIndex(value, kProvinceCount) || (value >= 1000 && value <= 9999) || objective(10000) ||
         objective(20000);
}

bool StackValueFits(StackValue kind, int32_t v) {
  switch (kind) {
    case StackValue::Object: return IsPeerObjectNumber(v);
    case StackValue::Nation: return IsIndex(v, kNationCount);
    case StackValue::UnitType: return IsIndex(v, kUnitTypeCount);
    case StackValue::Count: return v >= 0;
    case StackValue::Flag: return true;
    case StackValue::Carrier: return IsCarrier(v);
    case StackValue::Target: return IsStackTarget(v);
    case StackValue::Any: return true;
  }
  return false;
}

struct UploadState {
  // The tables as they were before ClearSyncedState, kept until the upload
  // has arrived so that a wait that gives up leaves nothing half-cleared.
  struct Snapshot {
    StockRecord stocks[kNationCount];
    ResearchClassRecord research[kMajorCount][kResearchClassCount];
    SideRecord sides[kNationCount];
    int32_t relations[kMajorCount][kMajorCount];
    ProvinceRecord provinces[kProvinceCount];
    UnitSlot stacks[kProvinceCount][kSideCount][kSlotCount];
    ProductionEntry production[kProductionQueueSize];
    int32_t productionCounters[kUnitTypeCount];
    int32_t cityHolders[kCityCount];
    CityBuildingRecord buildings[kCityCount];
    int32_t gameId, saveCounter;
  };
  std::unique_ptr<Snapshot> before;
  int32_t refused = 0;  // values refused since the last clear
  int32_t taken = 0;    // state records (other than the finished mark) since the last clear
  // The host sends the month's upload several times over. A client applies
  // the first whole copy; the later ones arrive during its order entry and
  // would undo what its player has done since (a purchase's stock, a new
  // production entry, a research order, a stack's move): they are read and
  // left unapplied until the client's next month end awaits the next upload.
  enum class Copy : uint8_t { None, Applied, Skipped };
  Copy copy = Copy::None;   // the copy being read: from its first record to its finished mark
  bool monthTaken = false;  // a whole copy arrived since the month end awaited it
};
UploadState& U() {
  static UploadState state;
  return state;
}

void TakeSnapshot() {
  auto s = std::make_unique<UploadState::Snapshot>();
  std::memcpy(s->stocks, StockTable, sizeof s->stocks);
  std::memcpy(s->research, ResearchClassTable, sizeof s->research);
  std::memcpy(s->sides, SideTable, sizeof s->sides);
  std::memcpy(s->relations, RelationTable, sizeof s->relations);
  std::memcpy(s->provinces, ProvinceTable, sizeof s->provinces);
  std::memcpy(s->stacks, UnitSlotTable, sizeof s->stacks);
  std::memcpy(s->production, ProductionQueue, sizeof s->production);
  for (int32_t t = 0; t < kUnitTypeCount; ++t) s->productionCounters[t] = UnitTypeTable[t].productionCounter;
  for (int32_t c = 0; c < kCityCount; ++c) s->cityHolders[c] = CityTable[c].control;
  std::memcpy(s->buildings, CityBuildingTable, sizeof s->buildings);
  s->gameId = GameId;
  s->saveCounter = SaveCounter;
  U().before = std::move(s);
}

void RestoreSnapshot() {
  const auto& s = U().before;
  if (!s) return;
  std::memcpy(StockTable, s->stocks, sizeof s->stocks);
  std::memcpy(ResearchClassTable, s->research, sizeof s->research);
  std::memcpy(SideTable, s->sides, sizeof s->sides);
  std::memcpy(RelationTable, s->relations, sizeof s->relations);
  std::memcpy(ProvinceTable, s->provinces, sizeof s->provinces);
  std::memcpy(UnitSlotTable, s->stacks, sizeof s->stacks);
  std::memcpy(ProductionQueue, s->production, sizeof s->production);
  for (int32_t t = 0; t < kUnitTypeCount; ++t) UnitTypeTable[t].productionCounter = s->productionCounters[t];
  for (int32_t c = 0; c < kCityCount; ++c) CityTable[c].control = s->cityHolders[c];
  std::memcpy(CityBuildingTable, s->buildings, sizeof s->buildings);
  GameId = s->gameId;
  SaveCounter = s->saveCounter;
}

void Refuse(int32_t category, int32_t index, int32_t field, int32_t value, const char* why) {
  ++U().refused;
  ReportRefusedRecord("network state", index, "category " + std::to_string(category) + " field " + std::to_string(field),
                      std::string(why) + " (" + std::to_string(value) + "): nothing changed");
}

// Stores v when it fits, else reports it.
void Store(int32_t& to, int32_t v, bool fits, int32_t category, int32_t index, int32_t field, const char* why) {
  if (fits) {
    to = v;
  } else {
    Refuse(category, index, field, v, why);
  }
}

// ---- Sending ----

// The queued records go out now, main buffer before overflow, so that what
// follows starts a fresh message.
void SendQueued() {
  const int32_t guaranteed = NetSyncState.guaranteedSend ? 1 : 0;
  NetOutputBufferState& b = NetOutputBuffer;
  if (MemblockExists(kMainBlock)) {
    if (b.mainUsed > 0) SendNetMemblock(0, kMainBlock, guaranteed);
    DeleteMemblock(kMainBlock);
  }
  if (MemblockExists(kOverflowBlock)) {
    if (b.overflowUsed > 0) SendNetMemblock(0, kOverflowBlock, guaranteed);
    DeleteMemblock(kOverflowBlock);
  }
  b = {};
}

// One state record of the upload. A full main buffer goes out itself (after
// the pause and a drawn frame), so the records keep their order and the
// overflow buffer is never needed.
void Put(int32_t category, int32_t index, int32_t sub1, int32_t sub2, int32_t field, int32_t integer, float real) {
  if (MemblockExists(kMainBlock) && NetOutputBuffer.mainUsed + kLongRecord > kBufferLimit) {
    NetWait(kUploadFullBufferPause);
    if (Hooks().showLoadingScreen) {
      Hooks().showLoadingScreen();
    } else if (Hooks().renderFrame) {
      Hooks().renderFrame();
    }
    SendQueued();
  }
  PackNetRecord(0, category, index, sub1, sub2, field, integer, real, "", -1, -1, nullptr);
}

template <typename Emit>
void ForEachUploadRecord(Emit&& put) {
  for (int32_t n = 0; n < kMajorCount; ++n) {
    put(kStateStocks, n, 0, 0, 0, StockTable[n].pp, 0.0f);
    put(kStateStocks, n, 0, 0, 1, StockTable[n].oil, 0.0f);
  }
  for (int32_t n = 0; n < kMajorCount; ++n)
    for (int32_t c = 0; c < kResearchClassCount; ++c) {
      const ResearchClassRecord& r = ResearchClassTable[n][c];
      put(kStateResearch, n, c, 0, 1, r.level, 0.0f);
      put(kStateResearch, n, c, 0, 2, r.progress, 0.0f);
      put(kStateResearch, n, c, 0, 3, r.nextUnitType, 0.0f);
      put(kStateResearch, n, c, 0, 4, r.costsFactor, 0.0f);
      // The costs of the four levels: a client works out none of them.
      for (int32_t level = 0; level < 4; ++level)
        put(kStateResearch, n, c, 0, kResearchCostsField + level, r.costs[level], 0.0f);
      put(kStateResearch, n, c, 0, 10, r.monthsToNext, 0.0f);
    }
  for (int32_t n = 0; n < kNationCount; ++n) {
    // A status of exactly 0.0 goes as the integer 0 and arrives as 0.0.
    put(kStateSides, n, 0, 0, 0, 0, SideTable[n].status);
    // The real goes in thousandths; the exact bits follow, so that every
    // machine holds the host's status to the last bit.
    // (a value travels as a 4-byte real: the bits go as two halves of 16).
    const uint32_t bits = std::bit_cast<uint32_t>(SideTable[n].status);
    put(kStateSides, n, 0, 0, kSideStatusLowBitsField, static_cast<int32_t>(bits & 0xFFFFu), 0.0f);
    put(kStateSides, n, 0, 0, kSideStatusHighBitsField, static_cast<int32_t>(bits >> 16), 0.0f);
    put(kStateSides, n, 0, 0, 1, SideTable[n].member, 0.0f);
    put(kStateSides, n, 0, 0, 2, SideTable[n].tendency, 0.0f);
    // Who plays the nation: the month end takes a nation without provinces out of the game.
    put(kStateSides, n, 0, 0, kNationControlField, NationTable[n].playerControl, 0.0f);
  }
  for (int32_t x = 0; x < kMajorCount; ++x)
    for (int32_t y = 0; y < kMajorCount; ++y) put(kStateRelations, x, y, 0, 0, RelationTable[x][y], 0.0f);
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    put(kStateProvinces, p, 0, 0, 2, ProvinceTable[p].control, 0.0f);
    put(kStateProvinces, p, 0, 0, 32, ProvinceTable[p].weather, 0.0f);
    put(kStateProvinces, p, 0, 0, 33, ProvinceTable[p].controlMonths, 0.0f);
    put(kStateProvinces, p, 0, 0, kProvinceNationalityField, ProvinceTable[p].nationality, 0.0f);
  }
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t side = 0; side < kSideCount; ++side)
      for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        UnitSlot& s = UnitSlotTable[p][side][slot];
        // Every stack with a count: one without a marker object (no map
        // object made for it yet) is still part of the game.
        if (s.numbers <= 0) continue;
        for (const StackField& f : kStackFields) {
          int32_t value = 0;
          if (int32_t* v = StackInteger(s, f.field)) value = *v;
          if (uint8_t* b = StackFlag(s, f.field)) value = *b;
          put(kStateStacks, p, side, slot, f.field, value, 0.0f);
        }
        const uint32_t bits = std::bit_cast<uint32_t>(s.experience);
        put(kStateStacks, p, side, slot, kStackExperienceLowBitsField, static_cast<int32_t>(bits & 0xFFFFu), 0.0f);
        put(kStateStacks, p, side, slot, kStackExperienceHighBitsField, static_cast<int32_t>(bits >> 16), 0.0f);
      }
  for (int32_t e = 0; e < kProductionQueueSize; ++e) {
    const ProductionEntry& q = ProductionQueue[e];
    if (q.numbers <= 0) continue;
    put(kStateProduction, e, 0, 0, 0, q.nation, 0.0f);
    put(kStateProduction, e, 0, 0, 1, q.unitType, 0.0f);
    put(kStateProduction, e, 0, 0, 2, q.numbers, 0.0f);
    put(kStateProduction, e, 0, 0, 3, q.city, 0.0f);
    put(kStateProduction, e, 0, 0, 4, q.weeks, 0.0f);
  }
  for (int32_t t = 0; t < kUnitTypeCount; ++t) put(kStateUnitTypes, t, 0, 0, 62, UnitTypeTable[t].productionCounter, 0.0f);
  for (int32_t c = 0; c < kCityCount; ++c) put(kStateCities, c, 0, 0, 10, CityTable[c].control, 0.0f);
  for (int32_t c = 0; c < kCityCount; ++c) {
    put(kStateCityBuildings, c, 0, 0, 4, CityBuildingTable[c].buildingObject, 0.0f);
    put(kStateCityBuildings, c, 0, 0, 0, CityBuildingTable[c].size, 0.0f);
    put(kStateCityBuildings, c, 0, 0, 5, CityBuildingTable[c].kind, 0.0f);
  }
  put(kStateGameIdentity, 0, 0, 0, 0, GameId, 0.0f);
  put(kStateGameIdentity, 0, 0, 0, 1, SaveCounter, 0.0f);
  put(kStateUploadFinished, 0, kUploadFinishedSub1, 0, 1, 0, 0.0f);
}

// ---- Applying ----

void ApplyStack(int32_t index, int32_t sub1, int32_t sub2, int32_t field, int32_t integer) {
  if (index < 0 || index >= kProvinceCount || sub1 < 0 || sub1 >= kSideCount || sub2 < 0 || sub2 >= kSlotCount) return;
  if (field == kStackExperienceLowBitsField || field == kStackExperienceHighBitsField) {
    static uint16_t lowBits[kProvinceCount][kSideCount][kSlotCount] = {};
    if (integer < 0 || integer > 0xFFFF) return Refuse(kStateStacks, index, field, integer, "no half of an experience");
    if (field == kStackExperienceLowBitsField) {
      lowBits[index][sub1][sub2] = static_cast<uint16_t>(integer);
      return;
    }
    const float exact =
        std::bit_cast<float>(static_cast<uint32_t>(integer) << 16 | static_cast<uint32_t>(lowBits[index][sub1][sub2]));
    lowBits[index][sub1][sub2] = 0;
    if (!std::isfinite(exact) || exact < 0.0f)
      return Refuse(kStateStacks, index, field, integer, "experience not a number of 0 or more");
    UnitSlotTable[index][sub1][sub2].experience = exact;
    return;
  }
  const StackField* f = FindStackField(field);
  if (!f) return;
  UnitSlot& s = UnitSlotTable[index][sub1][sub2];
  if (uint8_t* b = StackFlag(s, field)) {
    *b = integer == 1 ? 1 : 0;
    return;
  }
  if (int32_t* v = StackInteger(s, field)) Store(*v, integer, StackValueFits(f->value, integer), kStateStacks, index, field, f->name);
}

// The categories of the upload's copies, and those of them that nothing
// else sends.
bool OnlyInTheUpload(int32_t category) {
  switch (category) {
    case kStateStocks:
    case kStateResearch:
    case kStateSides:
    case kStateRelations:
    case kStateProvinces:
    case kStateProduction:
    case kStateUnitTypes:
    case kStateCities:
    case kStateCityBuildings:
    case kStateGameIdentity: return true;
    default: return false;
  }
}
bool InTheUpload(int32_t category) { return category == kStateStacks || OnlyInTheUpload(category); }

// The client's month end awaits the month's upload (its clear and its
// wait): the first whole copy read from here on is applied. The month-end
// call stopped the reader, so no copy of this month began before.
void AwaitTheMonthsUpload() {
  U().copy = UploadState::Copy::None;
  U().monthTaken = false;
}

}  // namespace

StateHooks& StateHooksRecord() {
  static StateHooks hooks;
  return hooks;
}

const StackField* StackFields(int32_t& count) {
  count = static_cast<int32_t>(std::size(kStackFields));
  return kStackFields;
}

namespace {
// The hits below a whole unit that the major nations' stacks carry out of
// the month's battles, dropped. They do not travel: the next execution's
// start drops them on every machine before any battle, but the month end
// before it drops them only for the nations whose turn each machine sets up
// (the host its computer players' and its own, a client its own), so that
// the machines would start the month with different tables. The host drops
// them as it uploads, a client once the upload has arrived; a minor nation's
// stacks keep theirs, which only a battle's set-up drops.
void DropMajorBattleDamage() {
  for (auto& province : UnitSlotTable)
    for (auto& side : province)
      for (UnitSlot& s : side)
        if (s.nation >= 0 && s.nation < kMajorCount) s.damage = 0;
}
}  // namespace

const StackField* FindStackField(int32_t field) {
  for (const StackField& f : kStackFields)
    if (f.field == field) return &f;
  return nullptr;
}

bool IsPeerObjectNumber(int32_t object) {
  if (object == 0) return true;
  const int32_t first = ObjectNumberRanges[kRangeUnits];
  int32_t end = ObjectNumberRanges[kRangeTerrain];
  if (end <= first) {
    // Without the world-map terrain's number the ranges' largest value ends them.
    end = std::max({ObjectNumberRanges[kRangeScenery], ObjectNumberRanges[kRangeMarkers],
                    ObjectNumberRanges[kRangeFree], ObjectNumberRanges[kRangeCounter]});
  }
  return object >= first && object < end && object > 0;
}

void ResetUploadCopies() { AwaitTheMonthsUpload(); }

int32_t CountUploadRecords() {
  int32_t count = 0;
  ForEachUploadRecord([&count](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float) { ++count; });
  return count;
}

void UploadGameState() {
  if (!NetworkGame || !NetworkHost) return;
  DropMajorBattleDamage();
  NetSyncStateRecord& sync = NetSyncState;
  const uint8_t run = sync.sendingRun;
  // Guaranteed stays on: the last part goes out with the next tick.
  sync.guaranteedSend = 1;
  SendQueued();
  sync.sendingRun = 1;
  ForEachUploadRecord(Put);
  sync.sendingRun = run;
}

void SendMoveTargets(int32_t province, int32_t side, int32_t slot, int32_t target) {
  if (!NetworkGame || !NetworkHost) return;
  if (province < 0 || province >= kProvinceCount || side < 0 || side >= kSideCount || slot < 0 || slot >= kSlotCount ||
      target < 0 || target >= kProvinceCount)
    return;
  constexpr int32_t kTargetField = 17, kTargetCountField = 18;  // as in the upload's stack fields
  auto send = [](int32_t p, int32_t sd, int32_t k) {
    const UnitSlot& s = UnitSlotTable[p][sd][k];
    if (s.numbers <= 0) return;
    PackNetRecord(0, kStateStacks, p, sd, k, kTargetField, s.targetProv, 0.0f, "", -1, -1, nullptr);
    PackNetRecord(0, kStateStacks, p, sd, k, kTargetCountField, s.targetNumbers, 0.0f, "", -1, -1, nullptr);
  };
  send(province, side, slot);
  for (int32_t sd = 0; sd < kSideCount; ++sd)
    for (int32_t k = 0; k < kSlotCount; ++k)
      if (target != province || sd != side || k != slot) send(target, sd, k);
}

void ClearSyncedState() {
  AwaitTheMonthsUpload();
  TakeSnapshot();
  U().refused = 0;
  U().taken = 0;
  for (auto& nation : ResearchClassTable)
    for (ResearchClassRecord& r : nation) {
      r.level = r.progress = r.nextUnitType = r.costsFactor = r.monthsToNext = 0;
      for (int32_t& cost : r.costs) cost = 0;
    }
  for (SideRecord& s : SideTable) {
    s.status = 0.0f;
    s.member = 0;
  }
  for (ProvinceRecord& p : ProvinceTable) p.control = p.weather = p.controlMonths = 0;
  for (auto& province : UnitSlotTable)
    for (auto& side : province)
      for (UnitSlot& s : side) {
        s.unitObject = s.nation = s.unitType = s.numbers = 0;
        s.freshFlag = 0;
        s.markerObject = s.loadUsed = s.secondMarkerObject = 0;
        s.active = 0;
        s.startNumbers = 0;
        s.freeForOrders = 0;
        s.freeNumbers = s.targetNumbers = 0;
        s.experience = 0.0f;
        s.carriedBy = s.slotState = s.targetProv = -1;
      }
  for (ProductionEntry& e : ProductionQueue) e = ProductionEntry{};
  for (UnitTypeRecord& t : UnitTypeTable) t.productionCounter = 0;
  for (CityRecord& c : CityTable) c.control = 0;
  for (CityBuildingRecord& b : CityBuildingTable) b.buildingObject = 0;
}

int32_t WaitForNetRecord() {
  NetSyncStateRecord& sync = NetSyncState;
  sync.uploadFinished = 0;
  AwaitTheMonthsUpload();
  int32_t now = TimerMilliseconds();
  // The wait counts from its own start too: a host last heard long ago still gets its 120 s.
  const int32_t start = now;
  for (;;) {
    now = TimerMilliseconds();
    // A step pause of the last remote call does not hold the upload.
    SelectionState.replayBusy = 0;
    RemoteStepPauseStart = 0;
    // The information box does not hold the reader either.
    const int32_t window = WindowMode;
    if (WindowMode == 101) WindowMode = 0;
    ReadNetRecords(now, true);
    if (WindowMode == 0) WindowMode = window;
    if (sync.uploadFinished && U().taken > 0) break;
    // A finished mark with no state before it: the host found the game over
    // at this month end and sends its result next (and may leave the game
    // right after). No new month comes: the tables stay as the month left
    // them, not cleared for an upload.
    if (sync.uploadFinished && FrontEndState == kFrontEndGameOver) {
      RestoreSnapshot();
      U().before.reset();
      sync.stopReading = 0;
      return 0;
    }
    if (!NetworkGame) return 0;  // the game was left while reading
    int32_t heard = std::max(LastHostHeard(), start);
    for (int32_t row = 0; row < kPlayerSlotCount; ++row)
      if (row != TurnNation && PlayerSlotTable[row].platformId == 1) heard = std::max(heard, PlayerSlotTable[row].lastHeard);
    if (NetSessionLost() != 0 || now - heard > kUploadSilenceLimit) {
      RestoreSnapshot();
      U().before.reset();
      sync.stopReading = 0;
      LeaveLostGame(NetSessionLost() != 0 ? "the session was lost during the month-end upload"
                                          : "nothing heard from the host for 120 s during the month-end upload");
      return 0;
    }
    if (StateHooksRecord().pumpWindow) StateHooksRecord().pumpWindow();
    NetWait(kUploadWaitStep);
  }
  U().before.reset();
  sync.stopReading = 0;
  DropMajorBattleDamage();
  return 1;
}

void ApplyStateCategory(int32_t category, int32_t index, int32_t sub1, int32_t sub2, int32_t field, int32_t integer,
                        float real, const char* text) {
  const bool major = index >= 0 && index < kMajorCount;
  UploadState& u = U();
  // A copy of the upload starts with its first record of a category that
  // only the upload sends; the host's attack orders of a move (stack
  // records) and the other categories come outside the copies.
  if (u.copy == UploadState::Copy::None && OnlyInTheUpload(category))
    u.copy = u.monthTaken ? UploadState::Copy::Skipped : UploadState::Copy::Applied;
  if (u.copy == UploadState::Copy::Skipped) {
    if (category == kStateUploadFinished) u.copy = UploadState::Copy::None;
    if (category == kStateUploadFinished || InTheUpload(category)) return;
  }
  if (category != kStateUploadFinished) ++u.taken;
  switch (category) {
    case kStateUploadFinished:
      if (index >= 0 && index < kMajorCount && sub1 == kUploadFinishedSub1) {
        NetSyncState.uploadFinished = 1;
        if (u.copy == UploadState::Copy::Applied) u.monthTaken = true;
        u.copy = UploadState::Copy::None;
      }
      return;
    case kStateStocks:
      if (index < 0 || index > kMajorCount) return;
      if (field == 0) StockTable[index].pp = integer;
      if (field == 1) StockTable[index].oil = integer;
      return;
    case kStateResearch: {
      if (!major || sub1 < 0 || sub1 >= kResearchClassCount) return;
      ResearchClassRecord& r = ResearchClassTable[index][sub1];
      switch (field) {
        case 1: r.level = integer; break;
        case 2: r.progress = integer; break;
        case 3: Store(r.nextUnitType, integer, IsResearchItem(integer), category, index, field, "no unit or building type"); break;
        case 4: r.costsFactor = integer; break;
        case kResearchCostsField:
        case kResearchCostsField + 1:
        case kResearchCostsField + 2:
        case kResearchCostsField + 3: r.costs[field - kResearchCostsField] = integer; break;
        case 10: r.monthsToNext = integer; break;
        default: break;
      }
      return;
    }
    case kStateSides: {
      if (index < 0 || index >= kNationCount) return;
      SideRecord& s = SideTable[index];
      if (field == 0) {
        if (std::isfinite(real)) {
          s.status = real;
        } else {
          Refuse(category, index, field, 0, "status not a number");
        }
      }
      if (field == 1) Store(s.member, integer, integer >= -1 && integer <= 2, category, index, field, "no side");
      if (field == 2) s.tendency = integer;
      if (field == kNationControlField)
        Store(NationTable[index].playerControl, integer, integer >= -1 && integer <= 1, category, index, field,
              "no player control");
      // The exact bits: the low half waits for the high half of the same side.
      static int32_t lowBits[kNationCount] = {};
      if (field == kSideStatusLowBitsField || field == kSideStatusHighBitsField) {
        if (integer < 0 || integer > 0xFFFF) return Refuse(category, index, field, integer, "no half of a status");
        if (field == kSideStatusLowBitsField) {
          lowBits[index] = integer;
          return;
        }
        const float exact = std::bit_cast<float>(static_cast<uint32_t>(integer) << 16 | static_cast<uint32_t>(lowBits[index]));
        lowBits[index] = 0;
        if (!std::isfinite(exact)) return Refuse(category, index, field, integer, "status not a number");
        s.status = exact;
      }
      return;
    }
    case kStateRelations:
      if (!major || sub1 < 0 || sub1 >= kMajorCount || field != 0) return;
      Store(RelationTable[index][sub1], integer, IsRelation(integer), category, index, field, "no relation");
      return;
    case kStateProvinces: {
      if (index < 0 || index >= kProvinceCount) return;
      ProvinceRecord& p = ProvinceTable[index];
      if (field == 2) Store(p.control, integer, IsIndex(integer, kNationCount), category, index, field, "no nation");
      if (field == 32) Store(p.weather, integer, IsIndex(integer, kWeatherCount), category, index, field, "no weather");
      if (field == 33) Store(p.controlMonths, integer, integer >= 0, category, index, field, "negative count");
      if (field == kProvinceNationalityField)
        Store(p.nationality, integer, integer == -1 || IsIndex(integer, kNationCount), category, index, field,
              "no nation");
      return;
    }
    case kStateStacks:
      ApplyStack(index, sub1, sub2, field, integer);
      return;
    case kStateProduction: {
      if (index < 0 || index >= kProductionQueueSize) return;
      ProductionEntry& e = ProductionQueue[index];
      switch (field) {
        case 0: Store(e.nation, integer, IsIndex(integer, kNationCount), category, index, field, "no nation"); break;
        case 1: Store(e.unitType, integer, IsIndex(integer, kUnitTypeCount), category, index, field, "no unit type"); break;
        case 2: Store(e.numbers, integer, integer >= 0, category, index, field, "negative count"); break;
        case 3:
          // An entry of the scenario state holds its province in the city field.
          Store(e.city, integer, IsIndex(integer, std::max(kCityCount, kProvinceCount)), category, index, field,
                "no city or province");
          break;
        case 4: Store(e.weeks, integer, integer >= 0, category, index, field, "negative count"); break;
        default: break;
      }
      return;
    }
    case kStateUnitTypes:
      if (index >= 0 && index < kUnitTypeCount && field == 62) UnitTypeTable[index].productionCounter = integer;
      return;
    case kStateCities:
      if (index >= 0 && index < kCityCount && field == 10)
        Store(CityTable[index].control, integer, IsIndex(integer, kNationCount), category, index, field, "no nation");
      return;
    case kStateCityBuildings: {
      if (index < 0 || index >= kCityCount || sub1 != 0) return;
      CityBuildingRecord& b = CityBuildingTable[index];
      if (field == 0) Store(b.size, integer, integer >= 0, category, index, field, "negative size");
      if (field == 4) Store(b.buildingObject, integer, IsPeerObjectNumber(integer), category, index, field, "no object number of the game");
      if (field == 5) Store(b.kind, integer, IsIndex(integer, kBuildingTypeCount), category, index, field, "no building type");
      return;
    }
    case kStateGameIdentity:
      if (index != 0) return;
      if (field == 0) GameId = integer;
      if (field == 1) SaveCounter = integer;
      return;
    case kStateNationOrders:
      if (StateHooksRecord().applyNationOrderRecord)
        StateHooksRecord().applyNationOrderRecord(index, sub1, sub2, field, integer, real, text);
      return;
    case kStateCombatants:
      if (StateHooksRecord().applyCombatantField)
        StateHooksRecord().applyCombatantField(index, sub1, sub2, field, integer, real, text);
      return;
    case kStateCapturePoints:
      if (StateHooksRecord().applyCapturePointField)
        StateHooksRecord().applyCapturePointField(index, sub1, sub2, field, integer, real, text);
      return;
    default:
      return;  // 9 and the unused categories
  }
}

}  // namespace game::net
