#pragma once
// The meeting of the machines of a whole network game before its start. It
// fills the same tables the host and client lobbies fill: PlayerSlotTable
// (each played nation's row with its machine's engine player number and
// platform id), the nations' player control (1 for a played nation, 0 for the
// computer's), NetSyncState.hostPlayer, this machine's own nation
// (TurnNation, PlayerNation, LocalNation), NetworkGame and NetworkHost. Today
// the host opens the session and each client joins it under the player name
// "nation <n>"; once every expected player is listed each machine fills the
// tables from the session's player list. Meet is the one place to switch to
// RunHostLobby / RunClientLobby.
#include <cstdint>
#include <string>
#include <vector>

namespace meeting {

struct Plan {
  bool host = false;
  int32_t ownNation = 0;
  int32_t hostNation = 0;
  std::vector<int32_t> clientNations;
};

// The player name a machine of that nation joins under; -1 from a name that is none.
std::string PlayerName(int32_t nation);
int32_t NationOfPlayerName(const std::string& name);

// Opens or joins the session on 127.0.0.1 (the port in VALTORIA_NET_PORT),
// waits until every machine of the plan is in it, then fills the tables.
// False when the machines did not meet within 60 s.
bool Meet(const Plan& plan);

// A client that joins like any other, waits for the "go" file in its folder,
// then sends the crafted record of `kind` to the host and stays until it is
// dropped (or 30 s). The process's exit code.
int RunRogue(const Plan& plan, const std::string& folder, const std::string& kind);

// The crafted records a rogue can send.
std::vector<std::string> RogueCases();

}  // namespace meeting
