// The network tick, the peer check and the boxes of lost players and games.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/commands/sound.h"
#include "engine/commands/system.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/control_records.h"
#include "game/net/link_keeper.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/records_internal.h"
#include "platform/data_error.h"

namespace game::net {

using namespace game::data;

namespace {

constexpr int32_t kLostSound = 11;

struct TickState {
  int32_t lastSendPass = 0;
  int32_t lastPeerCheck = 0;
  std::set<int32_t> left;  // engine numbers of players that left, until their row is dropped
  // Per row: the clock of the latency report last taken, when one was.
  bool reportTaken[kPlayerSlotCount] = {};
  int32_t reportClock[kPlayerSlotCount] = {};
};
TickState& T() {
  static TickState state;
  return state;
}

// Set while the tick runs a client's month end (kept apart from the tick's
// time stamps, which the month end may reset).
bool monthEndRunning = false;

bool German() { return Language == 1; }

void DrawNetBox(const std::vector<NetBoxLine>& lines) {
  const int32_t cx = ScreenWidth() / 2;
  const int32_t cy = ScreenHeight() / 2;
  SetInk(RGB(255, 255, 0), RGB(255, 250, 250));
  ::DrawBox(cx - 200, cy - 100, cx + 200, cy + 100);
  SetInk(RGB(212, 61, 26), RGB(255, 250, 250));
  SetTextTransparent();
  for (const NetBoxLine& line : lines) DrawCenteredText(cx, cy + line.offset, line.text.c_str());
  if (SoundExists(kLostSound) && !SoundPlaying(kLostSound)) PlaySound(kLostSound);
  Sync();
}

void ShowBox(const std::vector<NetBoxLine>& lines) {
  if (TickHooksRecord().showBox) {
    TickHooksRecord().showBox(lines);
  } else {
    DrawNetBox(lines);
  }
}

// The host's break for a high latency: the text, then the wait.
void LatencyBreak(int32_t wait) {
  if (TickHooksRecord().showLatencyBreak) {
    TickHooksRecord().showLatencyBreak(LatencyBreakText());
  } else {
    SetTextOpaque();
    DrawCenteredText(ScreenWidth() / 2, ScreenHeight() / 2, LatencyBreakText().c_str());
    Sync();
  }
  WaitServingTransport(wait);
}

void ResetTextStyle() {
  if (TickHooksRecord().resetTextStyle) TickHooksRecord().resetTextStyle();
}

PlayerSlotRecord* OwnRow() {
  if (TurnNation < 0 || TurnNation >= kPlayerSlotCount) return nullptr;
  return &PlayerSlotTable[TurnNation];
}

// The host's row on a client: the row with the host's platform id.
PlayerSlotRecord* HostRow() {
  for (int32_t row = 0; row < kPlayerSlotCount; ++row) {
    if (row != TurnNation && PlayerSlotTable[row].platformId == 1) return &PlayerSlotTable[row];
  }
  return nullptr;
}

void QueueKeepAlive(int32_t addressee, int32_t clock) {
  SendNetRecord(addressee, kTypeKeepAlive, 0, 0, 0, 0, clock, 0.0f, "");
}

void Send(int32_t player, int32_t guaranteed, int32_t clock, int32_t keepAliveAddressee) {
  QueueKeepAlive(keepAliveAddressee, clock);
  SendNetMemblock(player, kMainBlock, guaranteed);
  if (PlayerSlotRecord* own = OwnRow()) own->lastHeard = clock;
  if (MemblockExists(kMainBlock)) DeleteMemblock(kMainBlock);
  NetOutputBuffer.mainUsed = NetOutputBuffer.mainSize = 0;
}

// With nothing queued only a keep-alive is due, every 15 s; true when the pass ends here.
bool KeepAliveOnly(int32_t addressee, int32_t clock) {
  if (MemblockExists(kMainBlock)) return false;
  PlayerSlotRecord* own = OwnRow();
  if (own && clock - own->lastHeard >= kKeepAliveInterval) {
    QueueKeepAlive(addressee, clock);
    own->lastHeard = clock;
  }
  return true;
}

}  // namespace

void WaitServingTransport(int32_t ms) {
  // The clock bounds the wait: a step that takes longer than asked (a busy
  // window, a slow transport) does not lengthen it. The steps asked for bound
  // it too, should the clock stand still or go back.
  const int64_t start = TimerMilliseconds();
  int64_t asked = 0;
  for (int64_t waited = 0; waited < ms && asked < ms; waited = int64_t{TimerMilliseconds()} - start) {
    const int32_t step = static_cast<int32_t>(std::min<int64_t>(kBreakServiceStep, ms - std::max(waited, asked)));
    NetWait(step);
    asked += step;
    std::lock_guard<std::mutex> lock(NetLinkMutex());
    NetHostMigrated();  // services the transport; the game reads no such event
  }
}

TickHooks& TickHooksRecord() {
  static TickHooks hooks;
  return hooks;
}

std::vector<NetBoxLine> LostGameLines() {
  if (German()) {
    return {{-50, "NETZWERK-SPIEL VERLOREN !!!"},
            {0, "Es besteht wom\xF6glich ein Verbindungsproblem zum Server."},
            {25, "Das Spiel wird nun beendet."}};
  }
  return {{-50, "NETWORK GAME LOST !!!"},
          {0, "There is a possible connection problem with the host."},
          {25, "The game will be quit now."}};
}

std::vector<NetBoxLine> LostPlayerLines(int32_t nation) {
  std::string name;
  if (nation >= 0 && nation < kNationCount) {
    const NationRecord& n = NationTable[nation];
    name = German() ? std::string(n.empireName, strnlen(n.empireName, sizeof n.empireName))
                    : std::string(n.empireNameEngl, strnlen(n.empireNameEngl, sizeof n.empireNameEngl));
  }
  if (German()) {
    return {{-50, "MITSPIELER VERLOREN !!!"},
            {-20, "Es besteht wom\xF6glich ein Verbindungsproblem."},
            {0, "Spieler von"},
            {20, name},
            {40, "hat Spiel verlassen."}};
  }
  return {{-50, "LOST PLAYER !!!"},
          {-20, "There is a possible connection problem."},
          {0, "Player from "},
          {20, name},
          {40, "has left the game."}};
}

std::string LatencyBreakText() {
  return German() ? "NETZWERK \xDC" "BERLASTET ODER EIN CLIENT ZU LANGSAM - KURZE PAUSE !"
                  : "NETWORK LATENCY CRITICAL OR A CLIENT TO SLOW - SHORT BREAK !";
}

void ShowLostPlayerBox(int32_t nation) {
  ShowBox(LostPlayerLines(nation));
  // The players still in the game keep their connections while the box
  // stands: a host that drops one player must not lose the others by it.
  WaitServingTransport(5000);
  ResetTextStyle();
}

void ResetPeerTimeStamps() {
  const int32_t now = TimerMilliseconds();
  for (PlayerSlotRecord& row : PlayerSlotTable) {
    row.lastHeard = now;
    row.firstHeard = 0;
    row.peerClock = 0;
    row.peerFirstClock = 0;
  }
  NoteHostHeard(now);
}

void ResetNetTick() {
  T() = {};
  T().lastSendPass = T().lastPeerCheck = TimerMilliseconds();
}

void TakeLatencyReport(int32_t row, int32_t latency, int32_t clock) {
  if (row < 0 || row >= kPlayerSlotCount) return;
  TickState& t = T();
  const int32_t interval = BattleRunning() ? kLatencyReportIntervalBattle : kLatencyReportInterval;
  if (t.reportTaken[row] && static_cast<int64_t>(clock) - t.reportClock[row] < int64_t{kBreakWindowReports} * interval)
    return;
  t.reportTaken[row] = true;
  t.reportClock[row] = clock;
  MaxLatency = std::min(std::max(MaxLatency, latency), kLatencyBreakCeiling);
}

namespace {

// The row's player is no longer one of the session's: its row keeps no player.
void ForgetPlayer(PlayerSlotRecord& slot) {
  if (slot.playerNumber > 0 && NetSessionActive()) RemoveNetPlayer(slot.playerNumber);
  T().left.erase(slot.playerNumber);
  slot.platformId = 0;
  slot.playerNumber = 0;
}

// The game's result is on this machine's screen: the game is over.
bool GameIsOver() { return FrontEndState == kFrontEndGameOver; }

}  // namespace

void DropLostPlayer(int32_t row, const std::string& reason) {
  if (row < 0 || row >= kPlayerSlotCount) return;
  PlayerSlotRecord& slot = PlayerSlotTable[row];
  platform::ReportDataError("network", row, "lost player", reason);
  NetSyncState.guaranteedSend = 1;
  const uint8_t run = NetSyncState.sendingRun;
  NetSyncState.sendingRun = 1;
  SendNetRecord(0, 1018, 0, 0, 0, 1, row, 0.0f, "");
  NetSyncState.sendingRun = run;
  ShowLostPlayerBox(row);
  ForgetPlayer(slot);
  // A nation in the game goes to the computer; one the scenario leaves out (-1) stays out.
  if (row < kNationCount && NationTable[row].playerControl > 0) NationTable[row].playerControl = 0;
  RefreshNetSenders();
}

void LeaveLostGame(const std::string& reason) {
  platform::ReportDataError("network", TurnNation, "lost game", reason);
  ShowBox(LostGameLines());
  NetWait(10000);
  ResetTextStyle();
  if (TickHooksRecord().leaveGameToMenu) TickHooksRecord().leaveGameToMenu();
}

int32_t CheckNetPeers(int32_t clock) {
  if (!NetworkHost) {
    PlayerSlotRecord* host = HostRow();
    // While a replayed move's units are on their way the reader holds the
    // host's messages unread: the host is not silent, it waits in the queue.
    // A connection really gone is the transport's to tell (the session lost).
    if (NetSyncState.battlePreparing || ReplayedMoveRunning()) {
      if (host) host->lastHeard = clock;
      NoteHostHeard(clock);
    }
    const int32_t last = host ? host->lastHeard : LastHostHeard();
    const bool lost = NetSessionLost() != 0;
    if (lost || clock - last > kSilenceLimit) {
      LeaveLostGame(lost ? "the session was lost" : "nothing heard from the host for 120 s");
      return 0;
    }
    return 1;
  }
  TickState& t = T();
  std::set<int32_t> listed;
  if (NetSessionActive()) {
    ListNetPlayers();
    const int32_t count = ChecklistQuantity();
    for (int32_t i = 1; i <= count; ++i) listed.insert(ChecklistValueB(i));
    for (int32_t number = NetPlayerLeft(); number != 0; number = NetPlayerLeft()) t.left.insert(number);
  }
  for (int32_t row = 0; row < kPlayerSlotCount; ++row) {
    PlayerSlotRecord& slot = PlayerSlotTable[row];
    if (slot.platformId <= 0 || row == TurnNation) continue;
    bool present = listed.count(slot.platformId) != 0;
    std::string reason = present ? "" : "not in the session";
    if (t.left.count(slot.playerNumber) != 0) {
      present = false;
      reason = "left the session";
    }
    if (slot.platformId != NetSyncState.hostPlayer) {
      if (NetSyncState.battlePreparing) slot.lastHeard = clock;
      if (clock - slot.lastHeard > kSilenceLimit) {
        present = false;
        reason = "nothing heard for 120 s";
      }
    }
    if (!present) {
      // A player who leaves once the game is over has seen its result (the
      // end-of-game screen's O.K. leaves the session): no lost player, and
      // nothing to tell the others.
      if (GameIsOver()) {
        ForgetPlayer(slot);
        RefreshNetSenders();
      } else {
        DropLostPlayer(row, reason);
      }
      return 1;
    }
  }
  return 1;
}

void RunNetTick() {
  if (!NetworkGame) return;
  if (!NetworkHost && NetSyncState.stopReading && TickHooksRecord().endMonth && !monthEndRunning) {
    // The month end waits for the host's upload and runs the tick from its
    // waits: those ticks must not start the month end again.
    struct Running {
      Running() { monthEndRunning = true; }
      ~Running() { monthEndRunning = false; }
    } running;
    TickHooksRecord().endMonth();
    // The month end clears the byte: one end-of-month call, one month end.
    NetSyncState.stopReading = 0;
  }
  const int32_t clock = TimerMilliseconds();
  const int32_t result = ReadNetRecords(clock);
  const bool foundNothing = result == 0 || NetReaderPaused();
  TickState& t = T();
  if (clock - t.lastSendPass < kSendInterval) return;
  t.lastSendPass = clock;
  if (foundNothing && clock - t.lastPeerCheck > kPeerCheckInterval) {
    t.lastPeerCheck = clock;
    if (CheckNetPeers(clock) == 0) return;
  }
  const bool battle = BattleRunning();
  if (PhaseCode >= 1 && PhaseCode <= 60 && !battle) NetSyncState.guaranteedSend = 1;
  const int32_t guaranteed = battle ? NetSyncState.guaranteedSend : 1;
  if (NetworkHost || battle) {
    if (battle) {
      if (MaxLatency > 1000) {
        MaxLatency = std::min(MaxLatency, 2000) - 100;
        return;
      }
    } else if (MaxLatency > 90000) {
      if (PhaseCode >= 50 || NetSyncState.guaranteedSend) {
        const int32_t wait = std::min(MaxLatency - 80000, 10000);
        LatencyBreak(wait);
        MaxLatency -= wait + 100;
        return;
      }
      MaxLatency = 0;
    }
    if (battle) {
      if (TickHooksRecord().sendCombatantPositions) TickHooksRecord().sendCombatantPositions(1);
    } else if (KeepAliveOnly(0, clock)) {
      return;
    }
    Send(0, guaranteed, clock, 0);
    return;
  }
  if (KeepAliveOnly(1, clock)) return;
  Send(NetSyncState.hostPlayer, 1, clock, 1);
}

}  // namespace game::net
