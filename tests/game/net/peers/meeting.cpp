/*
 * Test helpers that bring game processes on one machine into a shared network session and on to
 * the start of a game. Meet installs the loopback transport, sets the player name, then runs the
 * real host or client lobby until both sides know their nations. RunRogue takes another path: it
 * joins through the engine's net commands, fills the game tables itself, waits for a signal file
 * and then sends one record that does not fit its role. Nations travel inside player names, so
 * PlayerName and NationOfPlayerName must stay inverses. Waiting is done by polling loops that must
 * keep running lobby passes or net ticks.
 */
#include "meeting.h"

#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/commands/system.h"
#include "engine/net/net.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/net/control_records.h"
#include "game/net/lobby.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/orders.h"
#include "loopback_game.h"
#include "platform/net/transport.h"
#include "platform/services.h"
#include "tests/engine/net/forwarding_transport.h"

namespace meeting {

namespace gd = game::data;
namespace gn = game::net;
namespace en = engine::net;
namespace pn = platform::net;

namespace {

// One player from the engine's checklist, without the name, which ListPlayers turns into the map
// key.
struct Listed {
  int32_t number = 0;
  int32_t platformId = 0;
  bool host = false;
};

// The session's players by the nation their name gives.
std::map<int32_t, Listed> ListPlayers() {
  std::map<int32_t, Listed> out;
  if (!NetSessionActive()) return out;
  // Fills the checklist that the calls below read, so it has to come first. Checklist entries
  // count from 1.
  ListNetPlayers();
  const int32_t count = ChecklistQuantity();
  for (int32_t i = 1; i <= count; ++i) {
    // A null name becomes an empty one, which gives -1 and is skipped like any other name outside
    // the "nation N" form. If two players give the same nation, the later entry replaces the
    // earlier.
    const char* name = ChecklistString(i);
    const int32_t nation = NationOfPlayerName(name != nullptr ? name : "");
    if (nation < 0) continue;
    out[nation] = {ChecklistValueA(i), ChecklistValueB(i), ChecklistValueD(i) == 1};
  }
  return out;
}

// Ms of the meeting's clock (real time): only a fault takes this long, not
// a busy machine starting several processes at once.
constexpr int32_t kMeetingLimit = 240000;
// The value NetMessageKind gives for a text message; RogueMeet ignores other kinds while it waits
// for the start.
constexpr int32_t kStringMessage = 3;

// The engine's transport with every datagram to the broadcast address sent
// to 127.0.0.1 instead.
class LoopbackSearches : public nettest::ForwardingTransport {
 public:
  LoopbackSearches() : ForwardingTransport(pn::MakeEnetTransport()) {}
  bool SendDatagram(const pn::Address& to, const uint8_t* data, size_t size) override {
    pn::Address target = to;
    // Only broadcasts are redirected; a datagram for one known peer goes out with its address
    // untouched.
    if (target.host != pn::kBroadcastHost) return Inner().SendDatagram(target, data, size);
    target.host = pn::LoopbackHost();
    if (Ports().empty()) return Inner().SendDatagram(target, data, size);
    bool sent = false;
    for (uint16_t port : Ports()) {
      target.port = port;
      // The send stands before the ||, so a success on one port does not short-circuit the sends
      // to the rest. The result is true when at least one port took the datagram.
      sent = Inner().SendDatagram(target, data, size) || sent;
    }
    return sent;
  }
  // Where a search goes: every port listed, or the one it was sent to.
  static std::vector<uint16_t>& Ports() {
    // One list for the whole process, so ports set before the engine creates its transport still
    // apply, and a change reaches a transport already in use.
    static std::vector<uint16_t> ports;
    return ports;
  }
};

void SetPlayerName(const std::string& name) {
  // The whole field is zeroed and at most its size less one byte is copied, so a long name is cut
  // and the terminator always remains.
  std::memset(gd::GameSettings.playerName, 0, sizeof gd::GameSettings.playerName);
  std::memcpy(gd::GameSettings.playerName, name.data(), std::min(name.size(), sizeof gd::GameSettings.playerName - 1));
}

// The start of the game on this machine: the plan's hook, then the lobby's own.
void BeforeStart(const Plan& plan) {
  if (plan.starting) plan.starting();
}

// The host's lobby opened: its settings and nation, the session; false when
// the nation or the session is refused.
bool OpenHostLobby(const Plan& plan) {
  gn::ResetHostLobby();
  gn::HostLobbyState& h = gn::HostLobby();
  gn::HostSettings& s = h.settings;
  s.mode = 2;
  s.scenario = 0;
  // One place for the host and one for each client: two client nations give 3.
  s.maxPlayers = 1 + static_cast<int32_t>(plan.clientNations.size());
  s.gameId = 10000 + RandomInteger(25000);
  s.month = gd::ScenarioTable[0].turnMonth;
  s.year = gd::ScenarioTable[0].turnYear;
  // Old rows must go before the session opens: MeetAsHost takes a row with a player number and
  // platform id as a client that has arrived, so leftovers could start the game early.
  for (gd::PlayerSlotRecord& row : gd::PlayerSlotTable) row = {};
  for (gd::NationRecord& nation : gd::NationTable) nation.playerControl = 0;
  gn::ChooseHostNation(plan.ownNation);
  // The choice is read back from the settings, because a refusal shows only as a host nation other
  // than the one asked for.
  if (s.hostNation != plan.ownNation) return false;
  gn::OpenHostSession();
  if (!h.sessionOpen) return false;
  if (plan.opened) plan.opened();
  return true;
}

// The host's lobby: its settings and nation, the session, the passes until
// every client's nation is given, the start.
bool MeetAsHost(const Plan& plan) {
  if (!OpenHostLobby(plan)) return false;
  const int32_t start = TimerMilliseconds();
  // Set one interval back, so the first pass runs at once instead of after a full wait. The other
  // lobby loops do the same.
  int32_t last = start - gn::kLobbyPassInterval;
  for (;;) {
    const int32_t now = TimerMilliseconds();
    if (now - start > kMeetingLimit) return false;
    if (now - last >= gn::kLobbyPassInterval) {
      last = now;
      gn::RunHostLobbyPass(now);
      // Every listed client must have its row filled in the same pass. With no client nations this
      // stays true and the game starts after the first pass.
      bool all = true;
      for (int32_t nation : plan.clientNations) {
        const gd::PlayerSlotRecord& row = gd::PlayerSlotTable[nation];
        all = all && row.playerNumber > 0 && row.platformId > 0;
      }
      if (all) break;
    }
    // Joins are taken one per call until 0 comes back, so several clients arriving together are
    // all handled in one round.
    while (NetPlayerJoined() != 0) {
    }
    platform::SleepMilliseconds(20);
  }
  BeforeStart(plan);
  return gn::StartHostLobbyGame();
}

// A client's lobby forgotten and its session joined, tried again until `ms`
// have passed since `start` (the host may not have opened its session yet).
bool JoinLobbyWithin(int32_t start, int32_t ms) {
  // Time counts from the caller's start, not from this call, so joining and what follows share one
  // limit. The limit is tested after an attempt, which means at least one join is tried even when
  // the time is already up.
  gn::ForgetClientLobby();
  for (;;) {
    gn::JoinLobbySession();
    if (NetSessionActive() == 1) return true;
    if (TimerMilliseconds() - start > ms) return false;
    platform::SleepMilliseconds(200);
  }
}

// A client's lobby: the session joined, the passes until the host's settings
// come, the nation asked for, the passes until the host's start, the start.
bool MeetAsClient(const Plan& plan) {
  const int32_t start = TimerMilliseconds();
  if (!JoinLobbyWithin(start, kMeetingLimit)) return false;
  gn::ClientLobbyState& c = gn::ClientLobby();
  c.done = 0;
  int32_t last = TimerMilliseconds() - gn::kLobbyPassInterval;
  // Ends well only through the host's start; a lost session, a lobby marked done or the time limit
  // gives false.
  while (!c.startReceived) {
    const int32_t now = TimerMilliseconds();
    if (now - start > kMeetingLimit || c.lost || c.done) return false;
    if (now - last >= gn::kLobbyPassInterval) {
      last = now;
      gn::RunClientLobbyPass(now);
      // The nations are offered once the host's settings have come.
      if (!c.gameName.empty() && c.chosenNation != plan.ownNation && !c.accepted)
        gn::ChooseClientNation(plan.ownNation);
    }
    platform::SleepMilliseconds(20);
  }
  // The start can arrive while the nation is still not granted, so both the acceptance and the
  // nation are checked before the game begins.
  if (!c.accepted || c.chosenNation != plan.ownNation) return false;
  BeforeStart(plan);
  return gn::StartFromClientLobby();
}

}  // namespace

void UseLoopbackSearchesOn(const std::vector<uint16_t>& ports) {
  LoopbackSearches::Ports() = ports;
  UseLoopbackSearches();
}

// Keeps a lobby open without ever starting its game. The stop function is asked about every 20 ms
// and is the only way out once the lobby is open, so it must turn true at some point; false means
// the lobby could not be opened.
bool HoldHostLobby(const Plan& plan, const std::function<bool()>& stop) {
  if (!OpenHostLobby(plan)) return false;
  int32_t last = TimerMilliseconds() - gn::kLobbyPassInterval;
  while (!stop()) {
    const int32_t now = TimerMilliseconds();
    if (now - last >= gn::kLobbyPassInterval) {
      last = now;
      gn::RunHostLobbyPass(now);
    }
    while (NetPlayerJoined() != 0) {
    }
    en::ServiceNetTransport();
    platform::SleepMilliseconds(20);
  }
  return true;
}

// The ms limit covers both the join and the listing. True needs the joined game's name and at
// least the given number of other sessions in the same renewed list.
bool ListLobbySessions(const std::string& rowsFile, size_t others, int32_t ms) {
  const int32_t start = TimerMilliseconds();
  if (!JoinLobbyWithin(start, ms)) return false;
  gn::ClientLobbyState& c = gn::ClientLobby();
  c.done = 0;
  int32_t last = TimerMilliseconds() - gn::kLobbyPassInterval;
  while (TimerMilliseconds() - start <= ms && !c.lost && !c.done) {
    const int32_t now = TimerMilliseconds();
    // A frame of the lobby: the search's step, the pass every 500 ms.
    const bool renewed = gn::StepSessionSearch();
    if (now - last >= gn::kLobbyPassInterval) {
      last = now;
      gn::RunClientLobbyPass(now);
    }
    if (renewed) {
      std::string rows;
      size_t listed = 0;
      for (int32_t row = 1; row <= 5; ++row) {
        const std::string text = gn::SessionRowText(row);
        rows += text + "\n";
        // Row 1 is left out of the count and "---" marks an empty row. Rows of A, B, ---, ---, ---
        // give 1, enough when others is 1. The file gets all five rows before the check, so it
        // shows the last list even when the call fails.
        if (row > 1 && text != "---") ++listed;
      }
      loopback::WriteText(rowsFile, rows);
      if (!c.gameName.empty() && listed >= others) return true;
    }
    platform::SleepMilliseconds(20);
  }
  return false;
}

void UseLoopbackSearches() {
  // Has to be set before the engine creates its transport, since only transports made through the
  // factory redirect broadcasts. The unique_ptr hands ownership to the engine.
  en::SetTransportFactory([] { return std::unique_ptr<pn::Transport>(new LoopbackSearches()); });
}

std::string PlayerName(int32_t nation) { return "nation " + std::to_string(nation); }

// Accepts "nation " with one or two digits and gives -1 for anything else. "nation 3" has 8
// characters and gives 3, while "nation 123" has 10 and is refused. The digit check also rules out
// signs, and numbers from kMajorCount up are refused.
int32_t NationOfPlayerName(const std::string& name) {
  if (name.rfind("nation ", 0) != 0 || name.size() < 8 || name.size() > 9) return -1;
  for (size_t i = 7; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return -1;
  const int32_t nation = std::atoi(name.c_str() + 7);
  return nation < gd::kMajorCount ? nation : -1;
}

bool Meet(const Plan& plan) {
  UseLoopbackSearches();
  SetPlayerName(PlayerName(plan.ownNation));
  const bool met = plan.host ? MeetAsHost(plan) : MeetAsClient(plan);
  // A lobby start that reports success still counts only if it left the game marked as a network
  // game. The resets below come after it, so they work on the tables as the start left them.
  if (!met || gd::NetworkGame != 1) return false;
  gn::RefreshNetSenders();
  gn::ResetPeerTimeStamps();
  gn::ResetNetTick();
  return true;
}

namespace {

// The rogue's meeting: the session joined through the engine module, its
// nation asked for in the lobby's words every 500 ms until the host starts,
// then the tables filled from the session's player list as the client
// lobby would.
bool RogueMeet(const Plan& plan) {
  // The port comes from the environment when it is set, otherwise 24750 is used; the address is
  // always this machine.
  const char* port = std::getenv("VALTORIA_NET_PORT");
  const std::string address = std::string("127.0.0.1:") + (port != nullptr ? port : "24750");
  ChooseNetConnection(1, address.c_str());
  const int32_t start = TimerMilliseconds();
  while (NetSessionActive() == 0) {
    if (TimerMilliseconds() - start > kMeetingLimit) return false;
    JoinNetSession(1, PlayerName(plan.ownNation).c_str());
    if (NetSessionActive() == 0) platform::SleepMilliseconds(100);
  }
  // 0 means the host is not known yet; nothing is asked for until a pass finds its number.
  int32_t host = 0;
  int32_t last = TimerMilliseconds() - gn::kLobbyPassInterval;
  bool started = false;
  while (!started) {
    const int32_t now = TimerMilliseconds();
    if (now - start > kMeetingLimit || NetSessionActive() == 0) return false;
    if (now - last >= gn::kLobbyPassInterval) {
      last = now;
      const std::map<int32_t, Listed> listed = ListPlayers();
      if (auto it = listed.find(plan.hostNation); it != listed.end() && it->second.host) host = it->second.number;
      // ListPlayers drops names it cannot read, so the raw checklist is searched again for
      // whichever entry carries the host flag.
      if (host == 0) {
        ListNetPlayers();
        for (int32_t i = 1; i <= ChecklistQuantity(); ++i)
          if (ChecklistValueD(i) == 1) host = ChecklistValueA(i);
      }
      // Nation 3 sends "3*". It is repeated on each pass until the start, so a request that came
      // too early does not matter.
      if (host != 0) SendNetString((std::to_string(plan.ownNation) + "*").c_str(), host);
    }
    // Each round empties the queue. The receive sits in the loop's step as well, so continue still
    // moves on to the next message.
    for (ReceiveNetMessage(); NetMessageWaiting() == 1; ReceiveNetMessage()) {
      if (NetMessageKind() != kStringMessage || NetMessageSender() != host) continue;
      const char* text = CurrentNetString();
      if (text != nullptr && std::string(text) == gn::kGameStartingText) started = true;
    }
    platform::SleepMilliseconds(20);
  }
  const std::map<int32_t, Listed> listed = ListPlayers();
  // Everything is cleared before the list is applied, so a nation without a player ends with an
  // empty row and no player control. The sync state is wiped here too, which is why the host's
  // number is stored only afterwards.
  std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
  gd::NetSyncState = {};
  for (int32_t nation = 0; nation < gd::kNationCount; ++nation) gd::NationTable[nation].playerControl = 0;
  for (const auto& [nation, player] : listed) {
    gd::PlayerSlotRecord& row = gd::PlayerSlotTable[nation];
    row.playerNumber = player.number;
    row.platformId = player.platformId;
    row.lastHeard = TimerMilliseconds();
    gd::NationTable[nation].playerControl = 1;
  }
  gd::NetSyncState.hostPlayer = host;
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  gd::TurnNation = gd::PlayerNation = gd::LocalNation = plan.ownNation;
  gn::RefreshNetSenders();
  gn::ResetPeerTimeStamps();
  gn::ResetNetTick();
  return true;
}

}  // namespace

// Each name must match a branch of SendCrafted; an unknown one would send nothing of its own and
// merely run a tick.
std::vector<std::string> RogueCases() {
  return {"orders-for-the-host", "orders-for-another-client", "move-from-province-200", "production-entry-100", "politics-field-13",
          "done-for-the-host",   "start-message",          "cut-short",            "unused-type"};
}

namespace {

// Sends one record to the host, chosen by kind. Most kinds vary the nation, the part or a value of
// a well-formed record, which waits in the output buffer until the tick at the end. The
// orders-for-another-client kind needs a non-empty client list whose first nation is not this
// player's own.
void SendCrafted(const Plan& plan, const std::string& kind) {
  const int32_t host = gd::NetSyncState.hostPlayer;
  const int32_t own = plan.ownNation;
  gd::NetSyncState.guaranteedSend = 1;
  if (kind == "orders-for-the-host") {
    gn::SendNetRecord(host, gn::kTypeNationOrders, plan.hostNation, gn::kOrderPartMove, 0, 2, 1, 0.0f, "");
  } else if (kind == "orders-for-another-client") {
    gn::SendNetRecord(host, gn::kTypeNationOrders, plan.clientNations.front(), gn::kOrderPartProduction, 0, 3, 99,
                      0.0f, "");
  } else if (kind == "move-from-province-200") {
    gn::SendNetRecord(host, gn::kTypeNationOrders, own, gn::kOrderPartMove, 0, 3, 200, 0.0f, "");
  } else if (kind == "production-entry-100") {
    gn::SendNetRecord(host, gn::kTypeNationOrders, own, gn::kOrderPartProduction, 100, 1, 1, 0.0f, "");
  } else if (kind == "politics-field-13") {
    gn::SendNetRecord(host, gn::kTypeNationOrders, own, gn::kOrderPartPolitics, 0, 13, 1, 0.0f, "");
  } else if (kind == "done-for-the-host") {
    gn::SendNetRecord(host, gn::kTypeNationOrders, plan.hostNation, gn::kOrderPartDone, 0, 1, 0, 0.0f, "");
  } else if (kind == "start-message") {
    gn::SendNetRecord(host, gn::kControlStartExecution, 0, 0, 0, 1, 0, 0.0f, "");
  } else if (kind == "cut-short" || kind == "unused-type") {
    // A record's head and a few bytes: the rest of it never comes.
    gn::SendNetRecord(host, gn::kTypeNationOrders, own, gn::kOrderPartMove, 0, 2, 1, 0.0f, "");
    // The record just built lies in the main block, so its used bytes are copied out and the
    // buffers cleared; otherwise a later tick would send the intact record too.
    const int32_t used = gn::NetOutputBuffer.mainUsed;
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(GetMemblockPtr(gn::kMainBlock)),
                               reinterpret_cast<const uint8_t*>(GetMemblockPtr(gn::kMainBlock)) + used);
    gn::ClearNetBuffers();
    if (kind == "cut-short") {
      bytes.resize(5);
    } else {
      // Only these two bytes change, so the length stays that of the real record.
      bytes[1] = 60;  // a type nobody sends
      bytes[2] = 0;
    }
    constexpr int32_t kBlock = 7;
    // The block number may still be taken, and the new block must have exactly the size of the
    // bytes to send.
    if (MemblockExists(kBlock)) DeleteMemblock(kBlock);
    MakeMemblock(kBlock, static_cast<int32_t>(bytes.size()));
    std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(kBlock)), bytes.data(), bytes.size());
    SendNetMemblock(host, kBlock, 1);
    DeleteMemblock(kBlock);
    return;
  }
  gn::RunNetTick();
}

}  // namespace

// Returns 2 when the meeting fails and 0 otherwise. The hooks are emptied first, so being dropped
// by the host opens no box and leads to no menu, and the loops here decide when to end.
int RunRogue(const Plan& plan, const std::string& folder, const std::string& kind) {
  gn::Hooks().leaveHost = [](const std::string&) {};
  gn::TickHooksRecord().showBox = [](const std::vector<gn::NetBoxLine>&) {};
  gn::TickHooksRecord().leaveGameToMenu = [] {};
  UseLoopbackSearches();
  if (!RogueMeet(plan)) return 2;
  gd::PhaseCode = 10;
  const std::string go = folder + "/" + loopback::kGoSignal;
  struct stat s{};
  // Ticks go on while waiting for the signal file, so the session is still serviced until the test
  // says go.
  while (stat(go.c_str(), &s) != 0) {
    gn::RunNetTick();
    platform::SleepMilliseconds(10);
  }
  SendCrafted(plan, kind);
  // Written before the wait below, so the mark says that the record was handed over, not that the
  // host has reacted.
  loopback::WriteText(folder + "/" + loopback::kFinishedMark, kind + "\n");
  // It stays until the host has dropped it (the watchdog bounds the wait).
  const int64_t until = loopback::RealMilliseconds() + kMeetingLimit;
  // Ends when the session is inactive or lost, or after 240 seconds; the return value is 0 in each
  // case and does not tell them apart.
  while (NetSessionActive() && !NetSessionLost() && loopback::RealMilliseconds() < until) {
    gn::RunNetTick();
    platform::SleepMilliseconds(10);
  }
  return 0;
}

}  // namespace meeting
