#include "meeting.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/commands/system.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/control_records.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/orders.h"
#include "loopback_game.h"
#include "platform/services.h"

namespace meeting {

namespace gd = game::data;
namespace gn = game::net;

namespace {

struct Listed {
  int32_t number = 0;
  int32_t platformId = 0;
  bool host = false;
};

// The session's players by the nation their name gives.
std::map<int32_t, Listed> ListPlayers() {
  std::map<int32_t, Listed> out;
  if (!NetSessionActive()) return out;
  ListNetPlayers();
  const int32_t count = ChecklistQuantity();
  for (int32_t i = 1; i <= count; ++i) {
    const char* name = ChecklistString(i);
    const int32_t nation = NationOfPlayerName(name != nullptr ? name : "");
    if (nation < 0) continue;
    out[nation] = {ChecklistValueA(i), ChecklistValueB(i), ChecklistValueD(i) == 1};
  }
  return out;
}

bool Joined(const std::string& address, const std::string& name) {
  ChooseNetConnection(1, address.c_str());
  const int32_t start = TimerMilliseconds();
  while (NetSessionActive() == 0 && TimerMilliseconds() - start < 30000) {
    JoinNetSession(1, name.c_str());
    if (NetSessionActive() == 0) platform::SleepMilliseconds(100);
  }
  return NetSessionActive() != 0;
}

}  // namespace

std::string PlayerName(int32_t nation) { return "nation " + std::to_string(nation); }

int32_t NationOfPlayerName(const std::string& name) {
  if (name.rfind("nation ", 0) != 0 || name.size() < 8 || name.size() > 9) return -1;
  for (size_t i = 7; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return -1;
  const int32_t nation = std::atoi(name.c_str() + 7);
  return nation < gd::kMajorCount ? nation : -1;
}

bool Meet(const Plan& plan) {
  const char* port = std::getenv("VALTORIA_NET_PORT");
  const std::string address = std::string("127.0.0.1:") + (port != nullptr ? port : "24750");
  const int32_t players = 1 + static_cast<int32_t>(plan.clientNations.size());
  if (plan.host) {
    HostNetSession("Valtoria", PlayerName(plan.ownNation).c_str(), players, 2);
    if (NetSessionActive() == 0) return false;
  } else if (!Joined(address, PlayerName(plan.ownNation))) {
    return false;
  }
  // Every machine waits until the session lists every player of the plan.
  std::map<int32_t, Listed> listed;
  const int32_t start = TimerMilliseconds();
  for (;;) {
    listed = ListPlayers();
    bool all = listed.count(plan.hostNation) != 0 && listed[plan.hostNation].host;
    for (int32_t nation : plan.clientNations) all = all && listed.count(nation) != 0;
    if (all) break;
    if (TimerMilliseconds() - start > 60000) return false;
    while (NetPlayerJoined() != 0) {
    }
    // A client drains what the host already sends.
    if (!plan.host) {
      ReceiveNetMessage();
    }
    platform::SleepMilliseconds(20);
  }
  // The tables the lobbies fill.
  std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
  gd::NetSyncState = {};
  for (int32_t nation = 0; nation < gd::kNationCount; ++nation) gd::NationTable[nation].playerControl = 0;
  for (const auto& [nation, player] : listed) {
    gd::PlayerSlotRecord& row = gd::PlayerSlotTable[nation];
    row.playerNumber = player.number;
    row.platformId = player.platformId;
    row.lastHeard = TimerMilliseconds();
    gd::NationTable[nation].playerControl = 1;
    if (player.host) gd::NetSyncState.hostPlayer = player.number;
  }
  gd::NetworkGame = 1;
  gd::NetworkHost = plan.host ? 1 : 0;
  gd::TurnNation = gd::PlayerNation = gd::LocalNation = plan.ownNation;
  gn::RefreshNetSenders();
  gn::ResetPeerTimeStamps();
  gn::ResetNetTick();
  return true;
}

std::vector<std::string> RogueCases() {
  return {"orders-for-the-host", "orders-for-another-client", "move-from-province-200", "production-entry-100", "politics-field-13",
          "done-for-the-host",   "start-message",          "cut-short",            "unused-type"};
}

namespace {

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
    const int32_t used = gn::NetOutputBuffer.mainUsed;
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(GetMemblockPtr(gn::kMainBlock)),
                               reinterpret_cast<const uint8_t*>(GetMemblockPtr(gn::kMainBlock)) + used);
    gn::ClearNetBuffers();
    if (kind == "cut-short") {
      bytes.resize(5);
    } else {
      bytes[1] = 60;  // a type nobody sends
      bytes[2] = 0;
    }
    constexpr int32_t kBlock = 7;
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

int RunRogue(const Plan& plan, const std::string& folder, const std::string& kind) {
  gn::Hooks().leaveHost = [](const std::string&) {};
  gn::TickHooksRecord().showBox = [](const std::vector<gn::NetBoxLine>&) {};
  gn::TickHooksRecord().leaveGameToMenu = [] {};
  if (!Meet(plan)) return 2;
  gd::PhaseCode = 10;
  const std::string go = folder + "/" + loopback::kGoSignal;
  struct stat s{};
  while (stat(go.c_str(), &s) != 0) {
    gn::RunNetTick();
    platform::SleepMilliseconds(10);
  }
  SendCrafted(plan, kind);
  loopback::WriteText(folder + "/" + loopback::kFinishedMark, kind + "\n");
  // It stays until the host has dropped it.
  const int64_t until = loopback::RealMilliseconds() + 30000;
  while (NetSessionActive() && !NetSessionLost() && loopback::RealMilliseconds() < until) {
    gn::RunNetTick();
    platform::SleepMilliseconds(10);
  }
  return 0;
}

}  // namespace meeting
