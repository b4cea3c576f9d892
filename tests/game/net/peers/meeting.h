#pragma once
// The meeting of the machines of a whole network game before its start,
// through the game's own lobbies: the host chooses the sample scenario, the
// number of players and its nation and opens its lobby session; each client
// joins it, asks for its nation, and every side runs its lobby passes every
// 500 ms until the host has given every nation; then the host starts the
// game with its start text and each client starts on it. The lobbies fill
// PlayerSlotTable, the nations' player control, NetSyncState.hostPlayer, the
// own nation and the network values, and start the scenario.
//
// The lobby's search asks the local networks; in these processes every
// search is sent to 127.0.0.1 instead (UseLoopbackSearches), so no datagram
// leaves the machine.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace meeting {

struct Plan {
  bool host = false;
  int32_t ownNation = 0;
  int32_t hostNation = 0;
  std::vector<int32_t> clientNations;
  // Called on each machine just before its lobby starts the game.
  std::function<void()> starting;
  // Called on the host once its lobby's session is open.
  std::function<void()> opened;
};

// Every transport the engine's network module makes from now on sends its
// searches to 127.0.0.1 (the port in VALTORIA_NET_PORT) instead of the local
// networks' broadcast address.
void UseLoopbackSearches();

// Every transport the engine's network module makes from now on sends its
// searches to each of these ports on 127.0.0.1, as a search on a local
// network reaches every machine on it (the machines of one test each hold
// their session on a port of their own).
void UseLoopbackSearchesOn(const std::vector<uint16_t>& ports);

// A host lobby of the sample scenario for `plan.clientNations.size() + 1`
// players with the host's nation taken, open and running its passes until
// `stop` answers true. False when the session could not be opened.
bool HoldHostLobby(const Plan& plan, const std::function<bool()>& stop);

// A client lobby that joins the first session its search finds, then runs
// its passes and its session search as its frames do, and after each
// renewed list writes the five session rows as drawn (one a line) to
// `rowsFile`. True once the host's settings have come and `others` more
// sessions stand in the rows below them, within `ms` of the clock.
bool ListLobbySessions(const std::string& rowsFile, size_t others, int32_t ms);

// The player name a machine of that nation joins under; -1 from a name that is none.
std::string PlayerName(int32_t nation);
int32_t NationOfPlayerName(const std::string& name);

// Meets through the lobbies (the host's session on the port in
// VALTORIA_NET_PORT) and starts the sample scenario's new game there. False
// when the machines did not meet and start within 240 s.
bool Meet(const Plan& plan);

// A client that joins the session through the engine module and asks the
// host for its nation in the lobby's words (without the client lobby or the
// game's data), follows the host's start, waits for the "go" file in its folder,
// then sends the crafted record of `kind` to the host and stays until it is
// dropped (or 240 s). The process's exit code.
int RunRogue(const Plan& plan, const std::string& folder, const std::string& kind);

// The crafted records a rogue can send.
std::vector<std::string> RogueCases();

}  // namespace meeting
