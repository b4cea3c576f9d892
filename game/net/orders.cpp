// A nation's orders over the network: the upload, the single offensive, the
// checked applier with the main-offensive announcement and the host's relay.
#include "game/net/orders.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/commands/sound.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/net_tick.h"
#include "platform/data_error.h"

namespace game::net {

using namespace game::data;

namespace {

#define ORDER_INT(part, field, array, member, value)                                                  \
  OrderField {                                                                                         \
    part, field, #member, value, [](NationOrders& r, int32_t e) -> int32_t* { return &r.array[e].member; }, \
        nullptr                                                                                        \
  }
#define ORDER_FLAG(part, field, array, member)                                                          \
  OrderField {                                                                                           \
    part, field, #member, OrderValue::Flag, nullptr,                                                     \
        [](NationOrders& r, int32_t e) -> uint8_t* { return &r.array[e].member; }                       \
  }

// The wire's fields of each part (the sender's memory order) and the order
// fields they fill. costOil and phase of a move do not travel.
const OrderField kFields[] = {
    ORDER_INT(kOrderPartOffensive, 1, offensives, province, OrderValue::Province),
    ORDER_INT(kOrderPartOffensive, 2, offensives, costPP, OrderValue::Cost),
    ORDER_INT(kOrderPartOffensive, 3, offensives, orderNumber, OrderValue::OrderNumber),

    ORDER_FLAG(kOrderPartMove, 1, moves, moveDone),
    ORDER_INT(kOrderPartMove, 2, moves, count, OrderValue::Units),
    ORDER_INT(kOrderPartMove, 3, moves, fromProvince, OrderValue::Province),
    ORDER_INT(kOrderPartMove, 4, moves, fromSide, OrderValue::Side),
    ORDER_INT(kOrderPartMove, 5, moves, fromSlot, OrderValue::Slot),
    ORDER_INT(kOrderPartMove, 6, moves, toProvince, OrderValue::Province),
    ORDER_INT(kOrderPartMove, 7, moves, toSide, OrderValue::Side),
    ORDER_INT(kOrderPartMove, 8, moves, toSlot, OrderValue::Slot),
    ORDER_INT(kOrderPartMove, 9, moves, orderNumber, OrderValue::OrderNumber),
    ORDER_INT(kOrderPartMove, 10, moves, fromCarrierSlot, OrderValue::Slot),
    ORDER_INT(kOrderPartMove, 11, moves, toCarrierSlot, OrderValue::CarrierTarget),
    ORDER_FLAG(kOrderPartMove, 12, moves, keepTarget),

    ORDER_INT(kOrderPartResearch, 1, research, building, OrderValue::ResearchBuilding),
    ORDER_INT(kOrderPartResearch, 2, research, researchClass, OrderValue::ResearchClass),
    ORDER_INT(kOrderPartResearch, 3, research, level, OrderValue::ResearchLevel),
    ORDER_INT(kOrderPartResearch, 4, research, city, OrderValue::City),
    ORDER_INT(kOrderPartResearch, 5, research, costPP, OrderValue::Cost),
    ORDER_INT(kOrderPartResearch, 6, research, orderNumber, OrderValue::OrderNumber),

    ORDER_INT(kOrderPartProduction, 1, production, building, OrderValue::Any),
    ORDER_INT(kOrderPartProduction, 2, production, city, OrderValue::City),
    ORDER_INT(kOrderPartProduction, 3, production, count, OrderValue::Units),
    ORDER_INT(kOrderPartProduction, 4, production, costPP, OrderValue::Cost),
    ORDER_INT(kOrderPartProduction, 5, production, orderNumber, OrderValue::OrderNumber),
    ORDER_INT(kOrderPartProduction, 6, production, unitType, OrderValue::UnitType),

    ORDER_INT(kOrderPartPolitics, 1, politics, diplomacyKind, OrderValue::DiplomacyKind),
    ORDER_INT(kOrderPartPolitics, 2, politics, costPP, OrderValue::Cost),
    ORDER_INT(kOrderPartPolitics, 3, politics, targetNation, OrderValue::Nation),
    ORDER_INT(kOrderPartPolitics, 4, politics, transferProvince, OrderValue::Province),
    ORDER_INT(kOrderPartPolitics, 5, politics, transferNation, OrderValue::Nation),
    ORDER_INT(kOrderPartPolitics, 6, politics, unitNewSlot, OrderValue::Slot),
    ORDER_INT(kOrderPartPolitics, 7, politics, unitSlot, OrderValue::Slot),
    ORDER_INT(kOrderPartPolitics, 8, politics, unitProvince, OrderValue::Province),
    ORDER_INT(kOrderPartPolitics, 9, politics, unitSide, OrderValue::Side),
    ORDER_INT(kOrderPartPolitics, 10, politics, unitCount, OrderValue::UnitCount),
    ORDER_INT(kOrderPartPolitics, 11, politics, orderNumber, OrderValue::OrderNumber),
    ORDER_INT(kOrderPartPolitics, 12, politics, strength, OrderValue::Strength),
};

#undef ORDER_INT
#undef ORDER_FLAG

bool OrdersIsMajor(int32_t nation) { return nation >= 0 && nation < kMajorCount; }

// The bounds of what the order entry gives (counts, costs, levels, kinds):
// the applier refuses a value outside them with its report line, as it
// refuses another nation's orders; the sender stays in the game. A value
// outside the tables is a broken record, which the reader refuses.
bool OrderEntryBound(OrderValue kind) {
  switch (kind) {
    case OrderValue::Units:
    case OrderValue::UnitCount:
    case OrderValue::Cost:
    case OrderValue::OrderNumber:
    case OrderValue::ResearchLevel:
    case OrderValue::DiplomacyKind:
    case OrderValue::Strength: return true;
    default: return false;
  }
}
bool OrdersIsIndex(int32_t value, int32_t count) { return value >= -1 && value < count; }

// A research order's city and building name a CityBuildingTable row when the city is set.
bool ResearchPairFits(int32_t city, int32_t building) {
  if (city < 0) return true;
  const int64_t row = int64_t{city} + building;
  return row >= 0 && row < kCityCount;
}

void RefuseOrder(int32_t nation, int32_t part, int32_t entry, int32_t field, const std::string& why) {
  ReportRefusedRecord("network orders", nation,
                      "part " + std::to_string(part) + " entry " + std::to_string(entry) + " field " +
                          std::to_string(field),
                      why + ": the record is refused, nothing changed");
}

bool OrdersGerman() { return Language == 1; }

template <size_t N>
std::string Name(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

void ShowAnnouncement(const std::string& text) {
  OrderUploadHooks& h = OrderUploadHooksRecord();
  if (h.playAnnouncementSound) {
    h.playAnnouncementSound();
  } else if (SoundExists(kAnnouncementSound) && !SoundPlaying(kAnnouncementSound)) {
    PlaySound(kAnnouncementSound);
  }
  if (h.showAnnouncement) {
    h.showAnnouncement(text);
  } else {
    SetTextOpaque();
    DrawCenteredText(ScreenWidth() / 2, ScreenHeight() / 2, text.c_str());
    SetTextTransparent();
    if (Hooks().renderFrame) {
      Hooks().renderFrame();
    } else {
      Sync();
    }
  }
  // The reader waits here; the transport is serviced and the queued records
  // (the relay) keep going out in the meantime.
  for (int32_t waited = 0; waited < kAnnouncementWait; waited += kAnnouncementStep) {
    WaitServingTransport(kAnnouncementStep);
    RunNetTick();
  }
}

// The turn an offensive was last announced in (TurnKey; 0 never): an
// offensive switched off and on again is announced and relayed once a turn.
int32_t announcedTurn[kMajorCount][kOffensiveOrderCount] = {};

int32_t TurnKey() { return TurnYear * 12 + TurnMonth + 1; }

// The arriving active flag of an offensive: stored first, then the relay and
// the announcement, which read the flag as it was.
void ApplyOffensiveFlag(int32_t nation, int32_t entry, int32_t integer) {
  OffensiveOrder& o = NationOrderTable[nation].offensives[entry];
  const int32_t before = o.orderNumber;
  o.orderNumber = integer;
  const int32_t own = TurnNation;
  if (!NetworkGame || (PhaseCode != 0 && PhaseCode != 1) || before > 0 || integer <= 0 || nation == own) return;
  int32_t& announced = announcedTurn[nation][entry];
  if (announced == TurnKey()) return;
  announced = TurnKey();
  if (NetworkHost) {
    // The other clients hear of the main offensive too.
    const int32_t player = PlayerNation;
    PlayerNation = nation;
    SendOffensiveOrder(0, 0);
    PlayerNation = player;
  }
  if (!OrdersIsMajor(own) || RelationTable[nation][own] != 1) return;
  if (o.province < 0 || o.province >= kProvinceCount) return;
  ShowAnnouncement(MainOffensiveText(nation, o.province));
}

// A full row is more records than the two send buffers hold: a full main
// buffer goes out before the next record (after the writer's pause and a
// frame), main before overflow, so the records keep their order and the done
// record stays last.
void SendQueuedOrders(int32_t addressee) {
  NetWait(200);
  if (Hooks().renderFrame) {
    Hooks().renderFrame();
  } else {
    Sync();
  }
  (void)addressee;
  // A client's records go to its host, the host's to every machine (as the tick sends them).
  const int32_t player = NetworkHost ? 0 : NetSyncState.hostPlayer;
  const int32_t guaranteed = NetSyncState.guaranteedSend ? 1 : 0;
  NetOutputBufferState& b = NetOutputBuffer;
  if (MemblockExists(kMainBlock)) {
    if (b.mainUsed > 0) SendNetMemblock(player, kMainBlock, guaranteed);
    DeleteMemblock(kMainBlock);
  }
  if (MemblockExists(kOverflowBlock)) {
    if (b.overflowUsed > 0) SendNetMemblock(player, kOverflowBlock, guaranteed);
    DeleteMemblock(kOverflowBlock);
  }
  b = {};
}

void PutOrder(int32_t addressee, int32_t nation, int32_t part, int32_t entry, int32_t field, int32_t value) {
  if (MemblockExists(kMainBlock) && NetOutputBuffer.mainUsed + kLongRecord > kBufferLimit) SendQueuedOrders(addressee);
  SendNetRecord(addressee, kTypeNationOrders, nation, part, entry, field, value, 0.0f, "");
}

}  // namespace

OrderUploadHooks& OrderUploadHooksRecord() {
  static OrderUploadHooks hooks;
  return hooks;
}

const OrderField* NationOrderFields(int32_t& count) {
  count = static_cast<int32_t>(std::size(kFields));
  return kFields;
}

const OrderField* FindOrderField(int32_t part, int32_t field) {
  for (const OrderField& f : kFields)
    if (f.part == part && f.field == field) return &f;
  return nullptr;
}

int32_t OrderEntryCount(int32_t part) {
  switch (part) {
    case kOrderPartOffensive: return kOffensiveOrderCount;
    case kOrderPartMove: return kMoveOrderCount;
    case kOrderPartResearch: return kResearchOrderCount;
    case kOrderPartProduction: return kProductionOrderCount;
    case kOrderPartPolitics: return kPoliticsOrderCount;
    case kOrderPartDone: return 1;
    default: return 0;
  }
}

bool OrderEntrySent(const NationOrders& row, int32_t part, int32_t entry) {
  if (entry < 0 || entry >= OrderEntryCount(part)) return false;
  switch (part) {
    case kOrderPartOffensive: return row.offensives[entry].orderNumber > 0;
    case kOrderPartMove: return row.moves[entry].orderNumber > 0;
    case kOrderPartResearch: return row.research[entry].orderNumber > 0;
    case kOrderPartProduction: return row.production[entry].orderNumber > 0;
    case kOrderPartPolitics: return row.politics[entry].orderNumber > 0;
    default: return false;
  }
}

bool OrderValueFits(OrderValue kind, int32_t v) {
  switch (kind) {
    case OrderValue::Any:
    case OrderValue::Flag: return true;
    case OrderValue::Province: return OrdersIsIndex(v, kProvinceCount);
    case OrderValue::Side: return OrdersIsIndex(v, kSideCount);
    case OrderValue::Slot: return OrdersIsIndex(v, kSlotCount);
    case OrderValue::CarrierTarget: return OrdersIsIndex(v, kSlotCount) || v == kCarrierNotChosen;
    case OrderValue::City: return OrdersIsIndex(v, kCityCount);
    case OrderValue::ResearchClass: return OrdersIsIndex(v, kResearchClassCount);
    case OrderValue::UnitType: return OrdersIsIndex(v, kUnitTypeCount);
    case OrderValue::Nation: return OrdersIsIndex(v, kNationCount);
    // Whatever the city: some city (or none) gives a table row with it.
    case OrderValue::ResearchBuilding: return v > -kCityCount && v < kCityCount;
    case OrderValue::Units: return v >= 1 && v <= kOrderUnitLimit;
    case OrderValue::UnitCount: return v >= -1 && v <= kOrderUnitLimit;
    case OrderValue::Cost:
    case OrderValue::OrderNumber: return v >= 0;
    case OrderValue::ResearchLevel: return v >= 1 && v <= 4;
    case OrderValue::DiplomacyKind: return v >= -1 && v <= 2;
    case OrderValue::Strength: return v >= -1 && v <= 3;
  }
  return false;
}

std::string CheckNationOrderRecord(const DecodedRecord& r) {
  if (r.type != kTypeNationOrders) return {};
  if (r.kind != kKindInteger) return "an order value that is not an integer";
  if (!OrdersIsMajor(r.index)) return "orders of a nation that is no major nation";
  const int32_t entries = OrderEntryCount(r.sub1);
  if (entries == 0) return {};  // another part: the applier ignores it
  if (r.sub2 < 0 || r.sub2 >= entries) return "order entry " + std::to_string(r.sub2) + " out of range";
  if (r.sub1 == kOrderPartDone) return r.field == 1 ? std::string() : "done record with a field other than 1";
  const OrderField* f = FindOrderField(r.sub1, r.field);
  if (!f) return "order field " + std::to_string(r.field) + " does not travel";
  if (!OrderEntryBound(f->value) && !OrderValueFits(f->value, r.integer))
    return std::string(f->name) + " " + std::to_string(r.integer) + " out of range";
  return {};
}

void SendOffensiveOrder(int32_t offensive, int32_t addressee) {
  if (!NetworkGame) return;
  const int32_t nation = PlayerNation;
  if (!OrdersIsMajor(nation) || offensive < 0 || offensive >= kOffensiveOrderCount) return;
  if (!NetworkHost && nation != TurnNation) {
    // The host would refuse it and drop this machine.
    platform::ReportDataError("network orders", nation, "offensive " + std::to_string(offensive),
                              "a client sends only its own nation's orders: not sent");
    return;
  }
  NationOrders& row = NationOrderTable[nation];
  for (int32_t field = 1; field <= 3; ++field) {
    const OrderField* f = FindOrderField(kOrderPartOffensive, field);
    PutOrder(addressee, nation, kOrderPartOffensive, offensive, field, *f->integer(row, offensive));
  }
}

void UploadNationData() {
  if (!NetworkGame) return;
  const int32_t own = TurnNation;
  if (!OrdersIsMajor(own)) return;
  NetSyncStateRecord& sync = NetSyncState;
  const uint8_t run = sync.sendingRun;
  sync.guaranteedSend = 1;
  sync.sendingRun = 1;
  const int32_t host = sync.hostPlayer;
  NationOrders& row = NationOrderTable[own];

  const int32_t player = PlayerNation;
  PlayerNation = own;
  for (int32_t k = 0; k < kOffensiveOrderCount; ++k)
    if (OrderEntrySent(row, kOrderPartOffensive, k)) SendOffensiveOrder(k, host);
  PlayerNation = player;

  for (int32_t part : {kOrderPartMove, kOrderPartResearch, kOrderPartProduction, kOrderPartPolitics}) {
    const int32_t entries = OrderEntryCount(part);
    for (int32_t e = 0; e < entries; ++e) {
      if (!OrderEntrySent(row, part, e)) continue;
      for (const OrderField& f : kFields) {
        if (f.part != part) continue;
        const int32_t value = f.integer ? *f.integer(row, e) : *f.flag(row, e);
        PutOrder(host, own, part, e, f.field, value);
      }
    }
  }
  PutOrder(host, own, kOrderPartDone, 0, 1, 0);
  sync.sendingRun = run;
}

void ApplyNationOrderRecord(int32_t nation, int32_t part, int32_t entry, int32_t field, int32_t integer, float real,
                            const char* text) {
  (void)real;
  (void)text;
  const NetSender& sender = CurrentNetSender();
  if (!OrdersIsMajor(nation)) return RefuseOrder(nation, part, entry, field, "no major nation");
  if (NetworkHost) {
    // A client speaks only for its own nation.
    if (sender.role != SenderRole::Client || sender.row != nation || nation == TurnNation)
      return RefuseOrder(nation, part, entry, field, "orders for another nation than the sender's");
    // Orders count only while they are being given: once the execution has
    // started a client could change them after seeing its results. In the
    // month end the execution is over; a client already in the next turn
    // sends that turn's orders.
    if (PhaseCode < 0 || (PhaseCode > kLastOrderPhase && PhaseCode != kMonthEndPhase))
      return RefuseOrder(nation, part, entry, field, "orders outside the order phases (phase " +
                                                         std::to_string(PhaseCode) + ")");
    // A finished row has been checked and waits for its order file.
    if (PlayerSlotTable[nation].orderFileDue)
      return RefuseOrder(nation, part, entry, field, "orders after the nation's done record");
  } else {
    if (sender.role != SenderRole::Host) return RefuseOrder(nation, part, entry, field, "orders not from the host");
    // The host's relay of this machine's own orders: this machine knows them better.
    if (nation == TurnNation) return;
  }
  const int32_t entries = OrderEntryCount(part);
  if (entries == 0) return;  // another part
  if (entry < 0 || entry >= entries) return RefuseOrder(nation, part, entry, field, "entry out of range");
  if (part == kOrderPartDone) {
    if (field != 1) return RefuseOrder(nation, part, entry, field, "done record with a field other than 1");
    if (NetworkHost && OrderUploadHooksRecord().checkSentOrders) OrderUploadHooksRecord().checkSentOrders(nation);
    PlayerSlotTable[nation].ready = 1;
    if (NetworkHost) PlayerSlotTable[nation].orderFileDue = 1;
    return;
  }
  const OrderField* f = FindOrderField(part, field);
  if (!f) return RefuseOrder(nation, part, entry, field, "the field does not travel");
  if (!OrderValueFits(f->value, integer))
    return RefuseOrder(nation, part, entry, field, std::string(f->name) + " " + std::to_string(integer) + " out of range");
  NationOrders& row = NationOrderTable[nation];
  if (part == kOrderPartResearch) {
    const ResearchOrder& r = row.research[entry];
    const bool fits = field == 1 ? ResearchPairFits(r.city, integer) : field == 4 ? ResearchPairFits(integer, r.building)
                                                                                  : true;
    if (!fits)
      return RefuseOrder(nation, part, entry, field,
                    "city and building name no city building (" + std::string(f->name) + " " +
                        std::to_string(integer) + ")");
  }
  if (f->flag) {
    *f->flag(row, entry) = integer == 1 ? 1 : 0;
    return;
  }
  if (part == kOrderPartOffensive && field == 3) return ApplyOffensiveFlag(nation, entry, integer);
  *f->integer(row, entry) = integer;
}

void ForgetOffensiveAnnouncements() {
  for (auto& nation : announcedTurn)
    for (int32_t& turn : nation) turn = 0;
}

std::string MainOffensiveText(int32_t nation, int32_t province) {
  std::string who, where;
  if (nation >= 0 && nation < kNationCount) {
    who = OrdersGerman() ? Name(NationTable[nation].empireName) : Name(NationTable[nation].empireNameEngl);
  }
  if (province >= 0 && province < kProvinceCount) {
    where = OrdersGerman() ? Name(ProvinceTable[province].name) : Name(ProvinceTable[province].nameEngl);
  }
  if (OrdersGerman()) return "ACHTUNG: HAUPTOFFENSIVE VON " + who + "ERFOLGT GEGEN " + where;
  return "ATTENTION: MAIN OFFENSIVE OF " + who + "WILL BE LAUNCHED ON " + where;
}

}  // namespace game::net
