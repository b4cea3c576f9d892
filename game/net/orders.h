#pragma once
// A nation's orders over the network. When a human player has finished his
// orders, his nation's row of NationOrderTable goes to the host as records of
// category 29 (one field a record); the host writes them into its own table
// and, once every player has finished, into the nations' order files. During
// the main offensive phase a nation's main offensive is sent at once, and the
// allies of that nation are told where it will strike.
//
// A record speaks for one nation only: the host takes a client's orders for
// the client's own nation, a client takes orders only from the host and never
// for its own nation. Each value is checked with the order file reader's
// rules as it arrives, so the order files the host writes for the remote
// nations hold nothing its reader would refuse.
#include <cstdint>
#include <functional>
#include <string>

#include "game/data/orders.h"
#include "game/net/net_records.h"

namespace game::net {

// ---- Parts of a row (the record's sub1) ----
constexpr int32_t kOrderPartOffensive = 0;
constexpr int32_t kOrderPartMove = 1;
constexpr int32_t kOrderPartResearch = 2;
constexpr int32_t kOrderPartProduction = 3;
constexpr int32_t kOrderPartPolitics = 4;
constexpr int32_t kOrderPartDone = 100;

constexpr int32_t kAnnouncementSound = 12;
constexpr int32_t kAnnouncementWait = 4000;  // ms
constexpr int32_t kAnnouncementStep = 100;   // the transport is serviced this often during the wait

// How a travelling value is checked (the order file reader's rules).
enum class OrderValue : uint8_t {
  Any,             // any integer
  Flag,            // byte: 1 when the value is 1, else 0
  Province,        // -1 or a province
  Side,            // -1 or a side
  Slot,            // -1 or a slot
  CarrierTarget,   // -1, a slot, or "not chosen yet" (-10000)
  City,            // -1 or a city; with a research order's building a CityBuildingTable row
  ResearchClass,   // -1 or a research class
  UnitType,        // -1 or a unit type
  Nation,          // -1 or a nation
  ResearchBuilding,  // with the order's city a CityBuildingTable row (when the city is set)
  Units,           // units of a move or a production order: 1 to a full stack (10)
  UnitCount,       // a unit transfer's units: -1 (not a transfer) to a full stack
  Cost,            // PP: 0 or more (the host works the real cost out itself)
  OrderNumber,     // 0 or more
  ResearchLevel,   // 1 small to 4 great
  DiplomacyKind,   // -1 or 0 none, 1 influence, 2 declaration of war
  Strength,        // influence strength -1 to 3
};

// The order phases: a client's orders reach the host only while it is in one
// of them (0 the turn's start to 14 orders complete) or in the month end (60),
// when a client may already give the next turn's; during the execution (50 to
// 59) they are refused.
constexpr int32_t kLastOrderPhase = 14;
constexpr int32_t kMonthEndPhase = 60;
// The most units a move or a production order names: a full stack.
constexpr int32_t kOrderUnitLimit = 10;

// One field that travels: its part, its number on the wire, the order field
// it fills and how its value is checked.
struct OrderField {
  int32_t part;
  int32_t field;
  const char* name;
  OrderValue value;
  int32_t* (*integer)(game::data::NationOrders& row, int32_t entry);  // null for a byte
  uint8_t* (*flag)(game::data::NationOrders& row, int32_t entry);     // null for an integer
};
// Every travelling field, part by part in the order they are sent.
const OrderField* NationOrderFields(int32_t& count);
// The field of a part's wire number; null when it does not travel.
const OrderField* FindOrderField(int32_t part, int32_t field);
// The entries of a part (3, 250, 2, 100, 50; 1 for the done record); 0 for another part.
int32_t OrderEntryCount(int32_t part);
// Is the entry in use, so that it is sent? (active flag, state, active field
// or twelfth integer above 0: the order number of each kind).
bool OrderEntrySent(const game::data::NationOrders& row, int32_t part, int32_t entry);
// Does one value fit its field by itself (the research pair is checked against the row)?
bool OrderValueFits(OrderValue kind, int32_t value);

// The checks of a category-29 record that need no table: kind 1, a nation,
// the entry and field of its part, the value. Empty when it passes, else the
// reason (the reader refuses the record).
std::string CheckNationOrderRecord(const DecodedRecord& record);

// What the announcement of a main offensive needs (empty members: the
// engine's own text, sound and frame).
struct OrderUploadHooks {
  // Draws the text centred on an opaque background, turns the background
  // transparent again and renders one frame.
  std::function<void(const std::string& text)> showAnnouncement;
  // Plays sound 12 unless it is playing (only where it exists).
  std::function<void()> playAnnouncementSound;
  // The host's check of a client's finished row, before it counts as ready:
  // works out every cost from the host's own tables and clears each entry
  // the order entry would not allow, with one report line each (empty: the
  // fields' own checks only).
  std::function<void(int32_t nation)> checkSentOrders;
};
OrderUploadHooks& OrderUploadHooksRecord();

// Sends the orders of this machine's nation (TurnNation) to the host as one
// guaranteed sending run: the active offensives, the moves, research,
// production and politics entries in use, then the done record.
void UploadNationData();
// Sends the three fields of one offensive (0-2) of PlayerNation to the
// addressee (0: every machine). A client sends only for its own nation.
void SendOffensiveOrder(int32_t offensive, int32_t addressee);
// The applier of category 29 (ApplyStateCategory's hook); the sender is the
// reader's current one. A refused record is reported and changes nothing.
// The host takes a client's records only in the order phases and only until
// the client's done record (then the row is checked and waits for its order
// file); a main offensive is announced and relayed once per offensive and turn.
void ApplyNationOrderRecord(int32_t nation, int32_t part, int32_t entry, int32_t field, int32_t integer, float real,
                            const char* text);
// Forgets which main offensives were announced this turn (a game left or started).
void ForgetOffensiveAnnouncements();
// The announcement's text in the game's language.
std::string MainOffensiveText(int32_t nation, int32_t province);

}  // namespace game::net
