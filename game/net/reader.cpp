// The reader: takes the waiting messages apart record by record. Each record
// is checked whole (length, kind, values, sender) before its handler runs; a
// refused record ends its message, and its sender is dropped. The handlers'
// own refusals cost a count, and a line only while the sender's budget lasts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/commands/file.h"
#include "engine/commands/image.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/commands/net.h"
#include "engine/commands/system.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/records_internal.h"
#include "platform/data_error.h"

namespace game::net {

using namespace game::data;

namespace {

constexpr int32_t kMessageMemblock = 4;
constexpr int32_t kMessageImage = 5;
constexpr int32_t kHeightMapImage = 100;

// The refusals of one sender in the current minute.
struct RefusalBudget {
  int32_t minuteStart = 0;
  int32_t lines = 0;  // lines written in this minute
  int64_t held = 0;   // refusals not written in this minute
};

struct ReaderState {
  bool reading = false;
  int32_t clock = 0;                       // of the reader's current call
  std::unordered_map<int32_t, RefusalBudget> budgets;  // by engine player number
  int32_t messageRefused = 0;              // refusals in the message being read
  int32_t messageLines = 0;                // of them written
  int64_t messageHeld = 0;                 // of them not written
  bool messageBroken = false;              // more refusals than a message can hold: it ends
  bool walking = false;                    // inside the walk of a message
  bool tellingCounts = false;              // writing a line about the counts
  NetSender sender;                        // of the message in block 4
  std::unordered_map<int32_t, NetSender> senders;  // by engine player number
  std::vector<std::function<void()>> afterReading;
  bool stopAfterRecord = false;            // a handler asked for a step after the reader
  int32_t pauseSeenAt = -1;                // clock when a pause until cleared was first seen
  int32_t heightMaps = 0;
  bool paused = false;      // the last call returned at once: a client's reader is paused
  int32_t hostHeard = 0;    // clock of the last message from the host
};
ReaderState& R() {
  static ReaderState state;
  return state;
}

RecordHooks& ReaderHookRecord() {
  static RecordHooks hooks;
  return hooks;
}

std::string DescribeSender(const NetSender& s) {
  return "network player " + std::to_string(s.number) + " (id " + std::to_string(s.platformId) + ")";
}

// The sender leaves the game once the reader is done (a client is dropped,
// a host is left).
void DropRefusingSender(const NetSender& sender, const std::string& why) {
  if (sender.role == SenderRole::Client && sender.row >= 0) {
    const int32_t row = sender.row;
    RunAfterReading([row, why] {
      RecordHooks& h = ReaderHookRecord();
      if (h.dropPeer) {
        h.dropPeer(row, why);
      } else {
        DropLostPlayer(row, why);
      }
    });
  } else if (sender.role == SenderRole::Host) {
    RunAfterReading([why] {
      if (ReaderHookRecord().leaveHost) {
        ReaderHookRecord().leaveHost(why);
      } else {
        LeaveLostGame(why);
      }
    });
  }
}

// A line of the reader's own about the counts: past every budget.
void WriteCountLine(const std::string& file, int32_t row, const std::string& text) {
  ReaderState& r = R();
  const bool telling = r.tellingCounts;
  r.tellingCounts = true;
  platform::ReportDataError(file, row, "refused records", text);
  r.tellingCounts = telling;
}

// One line for the refusals of a sender that were counted, not written.
void TellHeldRefusals(int32_t number, int64_t held) {
  if (held <= 0) return;
  WriteCountLine("network player " + std::to_string(number), -1,
                 std::to_string(held) + " more refused records, not logged one by one");
}

// The budget of a sender, its minute begun again when a minute has passed
// (a clock that went back begins it too). A minute that held refusals back
// ends with one line that counts them.
RefusalBudget& RefusalBudgetOf(int32_t number, int32_t clock) {
  ReaderState& r = R();
  auto it = r.budgets.find(number);
  if (it == r.budgets.end()) {
    // Players come and go: budgets with nothing to tell are forgotten.
    if (r.budgets.size() >= 64) {
      for (auto k = r.budgets.begin(); k != r.budgets.end();) k = k->second.held == 0 ? r.budgets.erase(k) : ++k;
    }
    it = r.budgets.emplace(number, RefusalBudget{clock, 0, 0}).first;
  }
  RefusalBudget& b = it->second;
  const int64_t since = int64_t{clock} - b.minuteStart;
  if (since >= kRefusalMinute || since < 0) {
    TellHeldRefusals(number, b.held);
    b = RefusalBudget{clock, b.held > 0 ? 1 : 0, 0};
  }
  return b;
}

// May the sender of the message being read have one more line in the data
// log? Counted either way. A line about the whole message only needs the
// minute's budget.
bool AdmitRefusalLine(bool wholeMessage = false) {
  ReaderState& r = R();
  RefusalBudget& b = RefusalBudgetOf(r.sender.number, r.clock);
  const bool inMessage = r.walking;
  if (b.lines < kRefusalLinesPerMinute &&
      (!inMessage || wholeMessage || r.messageLines < kRefusalLinesPerMessage)) {
    ++b.lines;
    if (inMessage) ++r.messageLines;
    return true;
  }
  if (inMessage) {
    ++r.messageHeld;
  } else {
    ++b.held;
  }
  return false;
}

// A refusal line of the sender of the message being read. While a message is
// walked every line passes the gate below; outside, the budget is asked here.
void LogRefusalLine(const std::string& file, int32_t row, const std::string& key, const std::string& text) {
  if (R().walking || AdmitRefusalLine()) platform::ReportDataError(file, row, key, text);
}

// A new message: its counts begin at 0.
void BeginRefusalCount() {
  ReaderState& r = R();
  r.messageRefused = 0;
  r.messageLines = 0;
  r.messageHeld = 0;
  r.messageBroken = false;
}

// The message is done: the refusals it held back are told in one line, or,
// when the minute's lines are used up, left to the minute's line.
void EndRefusalCount() {
  ReaderState& r = R();
  if (r.messageHeld > 0) {
    RefusalBudget& b = RefusalBudgetOf(r.sender.number, r.clock);
    if (b.lines < kRefusalLinesPerMinute) {
      ++b.lines;
      WriteCountLine(DescribeSender(r.sender), r.sender.row,
                     std::to_string(r.messageHeld) + " more lines of this message, not logged one by one");
    } else {
      b.held += r.messageHeld;
    }
  }
  BeginRefusalCount();
}

// Reports a refused record; the rest of the message is not applied and the
// sender leaves the game (a client is dropped, a host is left).
void RefuseRecord(const NetSender& sender, int32_t type, const std::string& reason) {
  LogRefusalLine(DescribeSender(sender), sender.row, "type " + std::to_string(type), reason);
  DropRefusingSender(sender, "record type " + std::to_string(type) + ": " + reason);
}

void ListSenders() {
  ReaderState& r = R();
  r.senders.clear();
  ListNetPlayers();
  const int32_t count = ChecklistQuantity();
  for (int32_t i = 1; i <= count; ++i) {
    NetSender s;
    s.number = ChecklistValueA(i);
    s.platformId = ChecklistValueB(i);
    if (s.number <= 0) continue;
    s.role = ChecklistValueD(i) == 1 ? SenderRole::Host : SenderRole::Unknown;
    r.senders[s.number] = s;
  }
}

int32_t RowOfPlatformId(int32_t id) {
  if (id <= 0) return -1;
  for (int32_t row = 0; row < kPlayerSlotCount; ++row) {
    if (row == TurnNation) continue;
    if (PlayerSlotTable[row].platformId == id) return row;
  }
  return -1;
}

// The host's height map for the next module slot: the battlefield checks its
// size and values before anything is stored. Only the host sends them; an
// image from anyone else is ignored. The counter counts every image of the
// host, so a refused one does not shift the slots of those behind it.
void TakeHeightMap(const NetSender& sender) {
  if (NetworkHost || sender.role != SenderRole::Host) return;
  if (ImageExists(kHeightMapImage)) DeleteImage(kHeightMapImage);
  NetMessageToImage(kHeightMapImage);
  const int32_t slot = R().heightMaps % 10;
  ++R().heightMaps;
  const bool stored = Hooks().storeHeightMap && Hooks().storeHeightMap(slot, kHeightMapImage);
  if (!stored)
    LogRefusalLine(DescribeSender(sender), sender.row, "height map " + std::to_string(slot),
                   "refused: not a height map of the battlefield's modules; nothing stored");
}

bool ClientPaused() {
  return SelectionState.replayBusy != 0 || SelectionState.animationState == 2 || WindowMode == 101;
}

void RunDeferred() {
  ReaderState& r = R();
  std::vector<std::function<void()>> steps;
  steps.swap(r.afterReading);
  for (auto& step : steps) step();
}

}  // namespace

RecordHooks& Hooks() { return ReaderHookRecord(); }

void RunAfterReading(std::function<void()> step) {
  ReaderState& r = R();
  r.afterReading.push_back(std::move(step));
  if (r.reading) {
    r.stopAfterRecord = true;
  } else {
    RunDeferred();
  }
}

int32_t HeightMapCounter() { return R().heightMaps; }
void ResetHeightMapCounter() { R().heightMaps = 0; }
bool NetReaderPaused() { return R().paused; }
bool ReplayedMoveRunning() {
  const SelectionStateRecord& sel = SelectionState;
  return sel.animationState == 1 && sel.moveMarkerObject > 0 && sel.animationValue > 0.0f;
}
int32_t LastHostHeard() { return R().hostHeard; }
void NoteHostHeard(int32_t clock) { R().hostHeard = clock; }

const NetSender& CurrentNetSender() { return R().sender; }

void RefreshNetSenders() {
  ReaderState& r = R();
  r.senders.clear();
  // A player number may come back for another player: the counts of the
  // players seen so far are told and forgotten.
  for (auto& [number, budget] : r.budgets) TellHeldRefusals(number, budget.held);
  r.budgets.clear();
}

NetSender IdentifyNetSender(int32_t number) {
  ReaderState& r = R();
  auto it = r.senders.find(number);
  if (it == r.senders.end()) {
    ListSenders();
    it = r.senders.find(number);
  }
  NetSender s;
  s.number = number;
  if (it != r.senders.end()) s = it->second;
  s.row = RowOfPlatformId(s.platformId);
  if (s.role != SenderRole::Host) s.role = s.row >= 0 ? SenderRole::Client : SenderRole::Unknown;
  return s;
}

void ApplyKeepAlive(int32_t row, float value) {
  if (row < 0 || row >= kPlayerSlotCount) return;
  PlayerSlotRecord& slot = PlayerSlotTable[row];
  const int32_t clock = static_cast<int32_t>(value);
  if (slot.peerFirstClock <= 0) slot.peerFirstClock = clock;
  slot.peerClock = clock;
  if (NetworkHost) return;
  const int64_t latency = (static_cast<int64_t>(slot.lastHeard) - slot.firstHeard) -
                          (static_cast<int64_t>(slot.peerClock) - slot.peerFirstClock);
  if (BattleRunning() || PhaseCode >= 50) {
    const int32_t held = static_cast<int32_t>(std::clamp<int64_t>(latency, INT32_MIN, INT32_MAX));
    NetSyncState.measuredLatency = std::max(NetSyncState.measuredLatency, held);
  }
}

void ApplyLatencyReport(int32_t block, int32_t position, int32_t clock) {
  const int32_t row = R().sender.row;
  if (!NetworkHost || row < 0 || !MemblockExists(block) || position + kShortRecord > MemblockSize(block)) return;
  const float value = MemblockFloat(block, position + 9);
  if (!std::isfinite(value)) return;
  const int32_t latency = static_cast<int32_t>(std::clamp(value, 0.0f, static_cast<float>(kLatencyCeiling)));
  PlayerSlotTable[row].reportedLatency = latency;
  TakeLatencyReport(row, latency, clock);
}

void SendLatencyReportWhenDue(int32_t clock) {
  NetSyncStateRecord& s = NetSyncState;
  const bool battle = BattleRunning();
  const int32_t since = clock - s.lastLatencyReport;
  const bool due = (s.measuredLatency >= 2000 && battle && since >= kLatencyReportIntervalBattle) ||
                   (s.measuredLatency >= 100000 && !battle && since >= kLatencyReportInterval);
  if (!due) return;
  PackNetRecord(1, kTypeLatency, 0, 0, 0, 0, s.measuredLatency, 0.0f, "", -1, -1, nullptr);
  s.lastLatencyReport = clock;
  s.measuredLatency = 0;
}

int32_t DecodeNetRecord(int32_t type, int32_t block, int32_t position) {
  if (!MemblockExists(block) || position < 0) return -1;
  const int32_t size = MemblockSize(block);
  const NetSender& sender = R().sender;
  if (position >= size) {
    RefuseRecord(sender, type, "record cut short");
    return -1;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(GetMemblockPtr(block)) + position;
  DecodedRecord d;
  std::string error = TakeRecordApart(bytes, size - position, d);
  if (error.empty() && d.type != type) error = "record type differs from the one asked for";
  if (error.empty()) error = CheckRecordSender(sender, d);
  if (!error.empty()) {
    RefuseRecord(sender, type, error);
    return -1;
  }
  RecordHooks& h = ReaderHookRecord();
  if (type < kTypeFirstControl) {
    if (h.applyStateCategory) h.applyStateCategory(type, d.index, d.sub1, d.sub2, d.field, d.integer, d.real, d.text);
  } else if (type >= kTypeFirstBattle) {
    if (h.applyBattleRecord) h.applyBattleRecord(type, d.index, d.field, d.integer, d.real, d.text);
  } else if (h.applyControlRecord) {
    h.applyControlRecord(type, d.field, d.kind, d.integer, d.real, d.text, sender.row);
  }
  return position + d.length;
}

void ReportRefusedRecord(const std::string& file, int32_t row, const std::string& key, const std::string& text) {
  ReaderState& r = R();
  LogRefusalLine(file, row, key, text);
  if (!r.walking || r.messageBroken || ++r.messageRefused <= kMostRecordsInAMessage) return;
  // No message the game sends holds this many records: the sender is broken
  // or hostile, and the rest of its message is not read.
  r.messageBroken = true;
  const std::string why = "more than " + std::to_string(kMostRecordsInAMessage) +
                          " refused records in one message: a broken peer, dropped";
  if (AdmitRefusalLine(true)) WriteCountLine(DescribeSender(r.sender), r.sender.row, why);
  DropRefusingSender(r.sender, why);
}

void ReportDueRefusalCounts(int32_t clock) {
  ReaderState& r = R();
  std::vector<int32_t> due;
  for (const auto& [number, budget] : r.budgets)
    if (budget.held > 0) due.push_back(number);
  for (const int32_t number : due) RefusalBudgetOf(number, clock);
}

namespace {

int32_t WalkMessageRecords(const NetSender& sender, int32_t clock) {
  ReaderState& r = R();
  int32_t position = NetSyncState.readPosition;
  for (;;) {
    if (!MemblockExists(kReadBlock)) return 0;
    const int32_t size = MemblockSize(kReadBlock);
    if (position >= size) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(GetMemblockPtr(kReadBlock)) + position;
    DecodedRecord d;
    std::string error = TakeRecordApart(bytes, size - position, d);
    if (error.empty()) error = CheckRecordSender(sender, d);
    if (!error.empty()) {
      RefuseRecord(sender, d.type, error);
      return 0;
    }
    const RecordHandler handler = FindRecordRule(d.type).handler;
    if (FindRecordRule(d.type).length == RecordLength::End) return 0;
    RecordHooks& h = ReaderHookRecord();
    int32_t next = position + d.length;
    switch (handler) {
      case RecordHandler::StateCategory:
      case RecordHandler::Control:
      case RecordHandler::Battle:
        next = DecodeNetRecord(d.type, kReadBlock, position);
        if (next < 0) return 0;
        break;
      case RecordHandler::KeepAlive:
        ApplyKeepAlive(sender.row, static_cast<float>(d.integer));
        break;
      case RecordHandler::Latency:
        ApplyLatencyReport(kReadBlock, position, clock);
        break;
      case RecordHandler::EngineCommand:
        if (h.applyEngineCommand) h.applyEngineCommand(kReadBlock, position);
        break;
      case RecordHandler::RemoteCall:
        if (h.dispatchRemoteCall) h.dispatchRemoteCall(kReadBlock, position);
        if (!MemblockExists(kReadBlock)) return 0;  // the call was refused: its message ends
        if (SelectionState.replayBusy && RemoteStepPauseStart < 0) r.pauseSeenAt = clock;
        if (NetSyncState.stopReading) {
          // The month end's wait reads on from here once the month end runs.
          NetSyncState.readPosition = next;
          return 1;
        }
        if (!NetworkHost && ClientPaused()) {
          NetSyncState.readPosition = next;
          return 1;
        }
        break;
      case RecordHandler::Skip:
      case RecordHandler::None:
        break;
    }
    position = next;
    if (r.messageBroken) return 0;
    if (r.stopAfterRecord) {
      NetSyncState.readPosition = position;
      return 1;
    }
  }
}

}  // namespace

int32_t WalkNetMessage(const NetSender& sender, int32_t clock) {
  ReaderState& r = R();
  r.sender = sender;
  r.clock = clock;
  if (NetSyncState.readPosition <= 0) BeginRefusalCount();
  const bool outer = !r.walking;
  r.walking = true;
  // Every line that the message causes, from whichever handler, counts
  // against its sender's budget.
  if (outer) platform::SetDataErrorGate([](const platform::DataError&) { return R().tellingCounts || AdmitRefusalLine(); });
  const int32_t result = WalkMessageRecords(sender, clock);
  if (outer) {
    platform::SetDataErrorGate(nullptr);
    r.walking = false;
  }
  if (result == 0) EndRefusalCount();
  return result;
}

int32_t ReadNetRecords(int32_t clock, bool monthEndWait) {
  ReaderState& r = R();
  if (r.reading) return 0;
  r.paused = false;
  if (NetSyncState.stopReading && !monthEndWait) return 0;
  r.paused = true;
  if (!NetworkHost) {
    if (SelectionState.replayBusy) {
      if (RemoteStepPauseStart < 0) {
        // A replayed move holds the pause for as long as its units are on
        // their way, however long that is: the next record may start another
        // move, which would leave this one's units standing where they are
        // now. The ceiling counts from the move's last frame.
        if (ReplayedMoveRunning()) r.pauseSeenAt = clock;
        if (r.pauseSeenAt < 0) r.pauseSeenAt = clock;
        if (clock - r.pauseSeenAt < kPauseCeiling) return 1;
        platform::ReportDataError("network", TurnNation, "pause", "a step's pause was never cleared: reading on");
      } else if (clock - RemoteStepPauseStart < SideSwitchPause || SelectionState.animationState == 2) {
        return 1;
      }
      SelectionState.replayBusy = 0;
      RemoteStepPauseStart = 0;
      r.pauseSeenAt = -1;
    }
    if (WindowMode == 101) return 1;
  }
  r.paused = false;
  r.reading = true;
  r.clock = clock;
  r.stopAfterRecord = false;
  ReportDueRefusalCounts(clock);
  int32_t result = 0;
  bool stopped = false;
  for (;;) {
    const bool continuing = NetSyncState.readPosition > 0;
    int32_t kind = kMessageMemblock;
    NetSender sender = r.sender;
    if (!continuing) {
      ReceiveNetMessage();
      if (NetMessageWaiting() == 0) break;
      result = 1;
      sender = IdentifyNetSender(NetMessageSender());
      if (sender.role == SenderRole::Host) r.hostHeard = clock;
      if (sender.row >= 0) {
        PlayerSlotRecord& slot = PlayerSlotTable[sender.row];
        slot.lastHeard = clock;
        if (slot.firstHeard <= 0) slot.firstHeard = clock;
      }
      kind = NetMessageKind();
    }
    if (continuing || kind == kMessageMemblock) {
      if (!continuing) NetMessageToMemblock(kReadBlock);
      result = 1;
      if (WalkNetMessage(sender, clock) == 1) {
        stopped = true;
        result = 1;
        break;
      }
      NetSyncState.readPosition = 0;
      continue;
    }
    if (kind == kMessageImage && GameState == 3) {
      r.sender = sender;
      TakeHeightMap(sender);
      continue;
    }
    break;  // any other message is consumed and ignored
  }
  if (!stopped) {
    if (MemblockExists(kReadBlock)) DeleteMemblock(kReadBlock);
    if (!NetworkHost) SendLatencyReportWhenDue(clock);
    NetSyncState.readPosition = 0;
    SelectionState.replayBusy = 0;
  }
  r.reading = false;
  r.stopAfterRecord = false;
  RunDeferred();
  return result;
}

}  // namespace game::net
