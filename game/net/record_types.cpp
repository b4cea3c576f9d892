// The one table of record types: each type's length rule, who may send it
// and its handler; the rules that tie a client's record to its own nation.
#include <cmath>
#include <cstring>
#include <string>

#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/net/net_records.h"
#include "game/net/orders.h"
#include "game/net/records_internal.h"

namespace game::net {

using namespace game::data;

namespace {

// The ranges include both ends, stand in ascending order and leave no gap from 0 to 65535, so a
// type read from a record's two type bytes matches one row. To give a type inside a range its own
// rule, split that range as 1000 to 1006, 1007 and 1008 are split; a row that overlapped an
// earlier one would never be found, because the first match wins.
constexpr RecordTypeRule kRules[] = {
    {0, 0, RecordLength::End, RecordSenders::Anyone, RecordHandler::None, "end of message"},
    {1, 28, RecordLength::ByKind, RecordSenders::HostOnly, RecordHandler::StateCategory, "state"},
    {29, 29, RecordLength::ByKind, RecordSenders::OwnNation, RecordHandler::StateCategory, "nation orders"},
    {30, 50, RecordLength::ByKind, RecordSenders::HostOnly, RecordHandler::StateCategory, "state"},
    {51, 96, RecordLength::Unused, RecordSenders::HostOnly, RecordHandler::None, "unused"},
    {97, 97, RecordLength::Short, RecordSenders::Anyone, RecordHandler::KeepAlive, "keep-alive"},
    {98, 98, RecordLength::Long, RecordSenders::HostOnly, RecordHandler::Skip, "reserved"},
    {99, 99, RecordLength::Short, RecordSenders::Known, RecordHandler::Latency, "latency report"},
    {100, 100, RecordLength::Long, RecordSenders::HostOnly, RecordHandler::EngineCommand, "engine command"},
    {101, 102, RecordLength::Long, RecordSenders::HostOnly, RecordHandler::RemoteCall, "remote call"},
    {103, 103, RecordLength::Long, RecordSenders::Known, RecordHandler::RemoteCall, "battle-box answer"},
    {104, 999, RecordLength::Long, RecordSenders::HostOnly, RecordHandler::RemoteCall, "remote call"},
    {1000, 1006, RecordLength::ByKind, RecordSenders::HostOnly, RecordHandler::Control, "control"},
    {1007, 1007, RecordLength::ByKind, RecordSenders::OwnNation, RecordHandler::Control, "saved game"},
    {1008, 1008, RecordLength::ByKind, RecordSenders::HostOnly, RecordHandler::Control, "control"},
    {1009, 1009, RecordLength::ByKind, RecordSenders::OwnNation, RecordHandler::Control, "ready"},
    {1010, 1012, RecordLength::ByKind, RecordSenders::HostOnly, RecordHandler::Control, "control"},
    {1013, 1013, RecordLength::ByKind, RecordSenders::OwnCombatant, RecordHandler::Control, "combatant died"},
    {1014, 1015, RecordLength::ByKind, RecordSenders::HostOnly, RecordHandler::Control, "control"},
    {1016, 1016, RecordLength::ByKind, RecordSenders::OwnNation, RecordHandler::Control, "orders finished"},
    {1017, 1999, RecordLength::ByKind, RecordSenders::HostOnly, RecordHandler::Control, "control"},
    {2000, 65535, RecordLength::ByKind, RecordSenders::OwnCombatant, RecordHandler::Battle, "battle"},
};
// A type taken from a record cannot exceed 65535, so this rule answers callers that pass a number
// of their own, negative ones included. Its Unused length makes such a type unreadable.
constexpr RecordTypeRule kBeyond = {65536, INT32_MAX, RecordLength::Unused, RecordSenders::HostOnly,
                                    RecordHandler::None, "unknown"};

// Values start at odd offsets such as 3 and 9, so the four bytes are copied out; reading through a
// float pointer there would be a misaligned access.
float FloatAt(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// A float that becomes an integer: finite and inside the 32-bit range.
bool IntegerFloat(float f) { return std::isfinite(f) && f > -2147483648.0f && f < 2147483648.0f; }

// The nation a client's record speaks for, or -1 when the record names none
// it may send (the parts of a run after its nation carry no nation).
bool NamesOwnNation(const DecodedRecord& r, int32_t nation, bool& partOfRun) {
  // Cleared first, so the flag is defined on each path, including the ones that refuse.
  partOfRun = false;
  switch (r.type) {
    case kTypeNationOrders:
      return r.index == nation;
    case 1007:  // field 1 the nation, field 2 its save counter
      if (r.kind != kKindInteger) return false;
      // Field 2 carries a counter and no nation, so there is nothing to compare and it passes from
      // any client that has a row. Field 1 must hold the sender's own nation.
      if (r.field == 2) {
        partOfRun = true;
        return true;
      }
      return r.field == 1 && r.integer == nation;
    case 1009:
      return r.kind == kKindInteger && r.integer == nation;
    case 1016:
      return r.kind == kKindInteger && r.field == 1 && r.integer == nation;
    // A type marked OwnNation in the table also needs a case here, or each record of it from a
    // client is refused.
    default:
      return false;
  }
}

}  // namespace

// Hands out a reference into constant tables, so callers may keep it. The search is linear, and an
// unmatched type still gets a usable rule.
const RecordTypeRule& FindRecordRule(int32_t type) {
  for (const RecordTypeRule& rule : kRules) {
    if (type >= rule.first && type <= rule.last) return rule;
  }
  return kBeyond;
}

// An empty string means success and anything else is the reason for the refusal. The result is
// reset first, so no field of an earlier record survives. The type is low byte first: bytes 239
// and 3 give 239 + 3 * 256 = 1007.
std::string TakeRecordApart(const uint8_t* bytes, int32_t available, DecodedRecord& out) {
  out = DecodedRecord{};
  if (available < 3) return "record cut short";
  out.type = bytes[1] | (bytes[2] << 8);
  const RecordTypeRule& rule = FindRecordRule(out.type);
  switch (rule.length) {
    // The length stays 0, so a loop that steps by it would stand still; WalkMessageRecords tests
    // for this rule and ends the message before it steps.
    case RecordLength::End:
      out.length = 0;
      return {};
    case RecordLength::Unused:
      return "unknown record type";
    case RecordLength::Long:
      if (available < kLongRecord) return "record cut short";
      out.length = kLongRecord;
      // An engine command has an object word at 3, a command byte at 5 and eight floats from 6 on;
      // a remote call has ten floats from 3 on. The reserved type reads no values at all.
      if (rule.handler == RecordHandler::EngineCommand) {
        out.object = bytes[3] | (bytes[4] << 8);
        out.command = bytes[5];
        for (int i = 0; i < 8; ++i) out.values[i] = FloatAt(bytes + 6 + 4 * i);
      } else if (rule.handler == RecordHandler::RemoteCall) {
        for (int i = 0; i < 10; ++i) out.values[i] = FloatAt(bytes + 3 + 4 * i);
      }
      // Converting a float that is not finite or does not fit 32 bits is undefined in C++, so the
      // whole record is turned away before a handler can convert one.
      for (float v : out.values) {
        if (!IntegerFloat(v)) return "value not a number or out of range";
      }
      return {};
    case RecordLength::Short:
    case RecordLength::ByKind:
      break;
  }
  if (available < kShortRecord) return "record cut short";
  out.index = bytes[3] | (bytes[4] << 8);
  out.sub1 = bytes[5];
  out.sub2 = bytes[6];
  out.field = bytes[7];
  out.kind = bytes[8];
  out.length = kShortRecord;
  // Handlers of the short types take the integer without looking at the kind, so the kind is
  // settled here.
  if (rule.length == RecordLength::Short && out.kind != kKindInteger) return "record of a kind its type never has";
  // The kind decides the length: a text makes the record long, so the bytes available are measured
  // again before the copy.
  if (out.kind == kKindText) {
    if (available < kLongRecord) return "record cut short";
    out.length = kLongRecord;
    std::memcpy(out.text, bytes + 9, kTextRead);
    // The copied bytes need not contain an end mark, so one is put behind them.
    out.text[kTextRead] = 0;
    return CheckNationOrderRecord(out);
  }
  const float value = FloatAt(bytes + 9);
  if (out.kind == kKindInteger) {
    if (!IntegerFloat(value)) return "value not a number or out of range";
    // The fraction is cut off towards zero: 2.9 becomes 2 and -2.9 becomes -2.
    out.integer = static_cast<int32_t>(value);
  } else if (out.kind == kKindReal) {
    if (!std::isfinite(value)) return "value not a number";
    // Reals travel in thousandths: 1500 arrives as 1.5.
    out.real = value * 0.001f;
  }
  // A nation's orders carry entries, fields and values of fixed ranges.
  return CheckNationOrderRecord(out);
}

// The order of the tests matters. Types open to anyone pass even from a sender without a slot,
// then unknown senders are refused, then the host may send every type. The switch below therefore
// judges clients only.
std::string CheckRecordSender(const NetSender& sender, const DecodedRecord& record) {
  const RecordTypeRule& rule = FindRecordRule(record.type);
  if (rule.senders == RecordSenders::Anyone) return {};
  if (sender.role == SenderRole::Unknown) return "sender has no player slot";
  if (sender.role == SenderRole::Host) return {};
  switch (rule.senders) {
    case RecordSenders::Anyone:
    case RecordSenders::Known:
      return {};
    case RecordSenders::HostOnly:
      return "only the host sends " + std::string(rule.name) + " records";
    case RecordSenders::OwnNation: {
      if (record.type == 103) return {};
      bool partOfRun = false;
      if (NamesOwnNation(record, sender.row, partOfRun)) return {};
      return "a client speaks only for its own nation";
    }
    case RecordSenders::OwnCombatant: {
      // A death record names its combatant in the integer, the battle records from 2000 on in the
      // index.
      const int32_t combatant = record.type == 1013 ? record.integer : record.index;
      if (record.type == 1013 && record.kind != kKindInteger) return "a combatant record without a combatant";
      const auto& owner = Hooks().combatantOwner;
      const int32_t id = owner ? owner(combatant) : -1;
      // Without the owner hook the id is -1 and the record is refused. Asking for an id above 0
      // keeps two unset ids of 0 from counting as a match.
      if (id > 0 && id == sender.platformId) return {};
      return "a client speaks only for its own combatants";
    }
  }
  return "refused";
}

// Without a battle-mode hook, GameState 3 alone counts as a running battle.
bool BattleRunning() {
  if (GameState != 3) return false;
  const auto& active = Hooks().battleModeActive;
  return active ? active() : true;
}

}  // namespace game::net
