#pragma once
// The network game's records: fixed-size records packed one after another
// into an engine memory block and sent as one memory-block message. The
// writer queues records in memory block 1 (main) and 2 (overflow); block 3 is
// scratch while a buffer grows; block 4 holds the message being read. The
// reader checks every record's length, values and sender before a handler
// sees it: a client speaks only for its own nation, everything else comes
// from the host. The handlers of the other network parts are reached through
// RecordHooks.
#include <cstdint>
#include <functional>
#include <string>

namespace game::net {

// ---- Wire format ----
constexpr int32_t kShortRecord = 13;  // head, index, sub1, sub2, field, kind, value
constexpr int32_t kLongRecord = 65;   // engine command, remote call, or a text
constexpr int32_t kTextLimit = 55;    // characters written
constexpr int32_t kTextRead = 54;     // characters read (offsets 9 to 62)
constexpr int32_t kKindInteger = 1, kKindReal = 2, kKindText = 3;
constexpr int32_t kTypeKeepAlive = 97, kTypeReserved = 98, kTypeLatency = 99, kTypeEngineCommand = 100;
constexpr int32_t kTypeFirstRemoteCall = 101, kTypeLastRemoteCall = 999;
constexpr int32_t kTypeFirstControl = 1000, kTypeFirstBattle = 2000;
constexpr int32_t kTypeNationOrders = 29;

// ---- Buffers ----
constexpr int32_t kMainBlock = 1, kOverflowBlock = 2, kScratchBlock = 3, kReadBlock = 4;
constexpr int32_t kBufferStep = 1950;  // 30 long records
constexpr int32_t kBufferLimit = 5850; // 90 long records
struct NetOutputBufferState {
  int32_t mainUsed, mainSize;
  int32_t overflowUsed, overflowSize;
};
extern NetOutputBufferState NetOutputBuffer;

// ---- Record types ----
enum class RecordLength : uint8_t {
  End,       // type 0: the message is done
  Unused,    // never sent: the rest of the message is refused
  ByKind,    // 13 bytes, 65 with a text
  Short,     // 13 bytes, kind 1 only
  Long,      // 65 bytes
};
enum class RecordSenders : uint8_t {
  Anyone,       // keep-alives, also from a sender with no row
  Known,        // the host or a client with a row
  HostOnly,
  OwnNation,    // the host, or a client for its own nation (the type's rule says where the nation is)
  OwnCombatant, // the host, or a client for a combatant it owns
};
enum class RecordHandler : uint8_t {
  None, StateCategory, KeepAlive, Skip, Latency, EngineCommand, RemoteCall, Control, Battle,
};
struct RecordTypeRule {
  int32_t first, last;
  RecordLength length;
  RecordSenders senders;
  RecordHandler handler;
  const char* name;
};
// The rule of a type (types above 65535 cannot be on the wire).
const RecordTypeRule& FindRecordRule(int32_t type);

// One record taken apart: the values of the short layout, or the floats of a
// long one.
struct DecodedRecord {
  int32_t type = 0, index = 0, sub1 = 0, sub2 = 0, field = 0, kind = 0;
  int32_t integer = 0;
  float real = 0.0f;
  char text[kTextRead + 1] = {};
  int32_t object = 0, command = 0;  // engine command
  float values[10] = {};            // engine command (8) or remote call (10)
  int32_t length = 0;
};

// Who sent the message being read.
enum class SenderRole : uint8_t { Host, Client, Unknown };
struct NetSender {
  int32_t number = 0;      // the engine's player number
  int32_t platformId = 0;  // 0: not listed
  int32_t row = -1;        // PlayerSlotTable row with that platform id; -1 none
  SenderRole role = SenderRole::Unknown;
};

// ---- Handlers of the other network parts (empty: the record is ignored) ----
struct RecordHooks {
  std::function<void(int32_t category, int32_t index, int32_t sub1, int32_t sub2, int32_t field, int32_t integer,
                     float real, const char* text)>
      applyStateCategory;
  std::function<void(int32_t type, int32_t field, int32_t kind, int32_t integer, float real, const char* text,
                     int32_t senderRow)>
      applyControlRecord;
  std::function<void(int32_t type, int32_t combatant, int32_t code, int32_t integer, float real, const char* text)>
      applyBattleRecord;
  std::function<void(int32_t block, int32_t position)> applyEngineCommand;
  std::function<void(int32_t block, int32_t position)> dispatchRemoteCall;
  // The platform id of the player owning a combatant of the running battle (empty or -1: none).
  std::function<int32_t(int32_t combatant)> combatantOwner;
  // A first-person battle runs (GameState 3 and BattleModeActive). Empty: GameState 3 alone.
  std::function<bool()> battleModeActive;
  // The host's month end draws the loading screen again while a flush waits (empty: nothing).
  std::function<void()> showLoadingScreen;
  // One frame while a flush waits (empty: Sync).
  std::function<void()> renderFrame;
  // The blocking waits of the network code (empty: WaitMilliseconds, which pumps the window).
  std::function<void(int32_t ms)> wait;
  // A client that sent records it may not send, or malformed ones (empty: the
  // lost-player path, DropLostPlayer).
  std::function<void(int32_t row, const std::string& reason)> dropPeer;
  // The host sent records it may not send, or malformed ones (empty: the
  // lost-game path, LeaveLostGame).
  std::function<void(const std::string& reason)> leaveHost;
  // A height map of the host's battlefield, arrived as an image message and
  // taken into `image`, for module slot `slot` (the received counter's last
  // digit): the battlefield checks it and stores it; false when refused.
  // Empty: refused, nothing is stored.
  std::function<bool(int32_t slot, int32_t image)> storeHeightMap;
};
RecordHooks& Hooks();

// ---- Writing ----
// Queues one record of the short layout when a network game runs. A non-empty
// text gives kind 3 (no value), a real of exactly 0.0 kind 1 with the
// integer, anything else kind 2 with the real times 1000, truncated.
void SendNetRecord(int32_t addressee, int32_t type, int32_t index, int32_t sub1, int32_t sub2, int32_t field,
                   int32_t integer, float real, const char* text);
// Queues one engine command (type 100) when a network game runs. The sound
// routines' codes 25-31 (new number in `object`, template in argument 1) go
// out as 200-206 (template in `object`, new number in argument 1).
void SendNetEngineCommand(int32_t addressee, int32_t command, int32_t object, const float values[8]);
// Chooses the buffer and writes one record in the layout of its type: 100
// engine command, 101-999 remote call (ten floats), else the short layout.
void PackNetRecord(int32_t addressee, int32_t type, int32_t index, int32_t sub1, int32_t sub2, int32_t field,
                   int32_t integer, float real, const char* text, int32_t command, int32_t object,
                   const float values[10]);
// Drops both buffers (a game left or started).
void ClearNetBuffers();

// ---- Reading ----
// Reads the waiting messages and applies their records. 1 when it took a
// message or a client's reader is paused, 0 when nothing was waiting (or the
// reader is already running further up the stack). While the stop-reading
// byte is set only the month end's wait (monthEndWait) reads on.
int32_t ReadNetRecords(int32_t clock, bool monthEndWait = false);
// Decodes one record of the short layout at the position of the block, checks
// its sender and calls its handler. The position of the next record, or -1
// when the record is refused (reported; nothing applied).
int32_t DecodeNetRecord(int32_t type, int32_t block, int32_t position);
// Takes one record apart without applying it: the error text, empty when the
// record is sound. `available` is the number of bytes from the record on.
std::string TakeRecordApart(const uint8_t* bytes, int32_t available, DecodedRecord& out);
// May this sender send this record? Empty when yes, else the reason.
std::string CheckRecordSender(const NetSender& sender, const DecodedRecord& record);
// Reads the message in memory block 4 from the read position as sent by this
// sender (the walk of ReadNetRecords; the fuzz target's entry). 1 when the
// reader stopped inside the message, 0 when the message is done.
int32_t WalkNetMessage(const NetSender& sender, int32_t clock);
// The sender of the message being read.
const NetSender& CurrentNetSender();
// Reports a record refused from the sender of the message being read (a line
// in the data log). A refusal costs a count; lines are limited per sender,
// kRefusalLinesPerMessage a message and kRefusalLinesPerMinute a minute, and
// the refusals held back are told in one line at the message's end (or the
// minute's). A message with more refused records than a message can hold
// ends there and its sender leaves the game as a broken peer.
void ReportRefusedRecord(const std::string& file, int32_t row, const std::string& key, const std::string& text);
// Tells the refusals held back in a minute that has ended (the reader does
// this on every call).
void ReportDueRefusalCounts(int32_t clock);
// Maps an engine player number to its platform id and row (lists the
// session's players when the number is not known yet).
NetSender IdentifyNetSender(int32_t number);
// Forgets the player numbers seen (a player joined or left), and their
// refusal counts.
void RefreshNetSenders();
// A step that runs once the reader has returned (the reader stops after the
// record whose handler asked for it).
void RunAfterReading(std::function<void()> step);
// Waits through the wait hook.
void NetWait(int32_t ms);
// The last call of the reader returned at once because a client's reader is paused.
bool NetReaderPaused();
// A move's units are on their way on the map (its frames end it with
// FinishUnitMove, which ends a replayed move's pause of the reader).
bool ReplayedMoveRunning();
// The clock of the last message from the host (a client's host without a row).
int32_t LastHostHeard();
void NoteHostHeard(int32_t clock);
// The height maps received so far (the battle's start sets it back to 0).
int32_t HeightMapCounter();
void ResetHeightMapCounter();

// Keep-alive and latency handling (the reader's types 97 and 99).
void ApplyKeepAlive(int32_t row, float value);
void ApplyLatencyReport(int32_t block, int32_t position, int32_t clock);
// A client's report of its measured latency to the host, when it is due.
void SendLatencyReportWhenDue(int32_t clock);

constexpr int32_t kLatencyCeiling = 120000;  // a report's value is kept up to this
// A client reports a high latency at most this often, in a battle and outside.
constexpr int32_t kLatencyReportIntervalBattle = 3000;
constexpr int32_t kLatencyReportInterval = 15000;
constexpr int32_t kPauseCeiling = 30000;  // a pause until cleared ends after this
// Refusal lines of one sender in the data log.
constexpr int32_t kRefusalLinesPerMessage = 8;
constexpr int32_t kRefusalLinesPerMinute = 32;
constexpr int32_t kRefusalMinute = 60000;
// The most records one message holds as this game's writer sends them.
constexpr int32_t kMostRecordsInAMessage = kBufferLimit / kShortRecord;

}  // namespace game::net
