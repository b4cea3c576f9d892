#pragma once
// The pump of a network game: the reader on every call, the send of the
// queued records at most every 100 ms with a keep-alive, the peer check every
// 5 s, and the host's slow-down while the clients report a high latency. A
// silent or misbehaving client is dropped (the computer plays its nation);
// a silent or misbehaving host ends the game on the client.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace game::net {

// One line of the yellow box, `offset` pixels below the screen's centre.
struct NetBoxLine {
  int32_t offset;
  std::string text;
};

// What the tick needs from the other parts of the game (empty: nothing,
// unless a member says otherwise).
struct TickHooks {
  // A client's month end on the stop-reading byte: run once per byte (the
  // tick clears the byte after it), never from a tick inside it.
  std::function<void()> endMonth;
  std::function<void(int32_t own)> sendCombatantPositions;
  std::function<void()> leaveGameToMenu;
  std::function<void()> resetTextStyle;
  // Draws the yellow box with its lines, plays sound 11 unless it plays, one frame (empty: the engine's 2D commands).
  std::function<void(const std::vector<NetBoxLine>& lines)> showBox;
  // Draws the latency break's text and renders one frame (empty: the engine's 2D commands).
  std::function<void(const std::string& text)> showLatencyBreak;
};
TickHooks& TickHooksRecord();

void RunNetTick();
// 0 when this machine has left the game because its host was lost, else 1.
int32_t CheckNetPeers(int32_t clock);
// Shows for 5 s that the player of that major nation has left.
void ShowLostPlayerBox(int32_t nation);
// Last heard = now; first heard, peer clock and peer first clock = 0, so the
// next message and keep-alive of each machine start a fresh base.
void ResetPeerTimeStamps();

// The lost-player path: 1018 to all, the box, the player removed from the
// session, the row freed, the computer plays the nation.
void DropLostPlayer(int32_t row, const std::string& reason);
// The lost-host path: the lost-game box for 10 s, then the game is left.
void LeaveLostGame(const std::string& reason);

// The lines of the boxes in the language of the game.
std::vector<NetBoxLine> LostGameLines();
std::vector<NetBoxLine> LostPlayerLines(int32_t nation);
std::string LatencyBreakText();

// The tick's time stamps (tests and a game's start).
void ResetNetTick();

// Waits ms ms by the clock in short steps (kBreakServiceStep), servicing the
// transport between them as the link keeper does (answering connections,
// passing the clients' messages on and queueing what arrives for the reader),
// so that the other machines do not find this one gone meanwhile.
void WaitServingTransport(int32_t ms);

// The host takes a client's latency report (a row of PlayerSlotTable) as a
// request for a break, not a command: it raises the latency at most to one
// break's worth, and counts one report per client in each window of
// kBreakWindowReports of the clients' report intervals; the others change
// nothing.
void TakeLatencyReport(int32_t row, int32_t latency, int32_t clock);
// The most a report raises the latency to: one break of at most 10 s.
constexpr int32_t kLatencyBreakCeiling = 100000;
// A client may cause one break in this many of its report intervals (60 s
// outside a battle), so that one client cannot keep the host still.
constexpr int32_t kBreakWindowReports = 4;
// A break waits in steps this long, servicing the transport between them,
// until the clock says it is over.
constexpr int32_t kBreakServiceStep = 20;

constexpr int32_t kSendInterval = 100;
constexpr int32_t kPeerCheckInterval = 5000;
constexpr int32_t kKeepAliveInterval = 15000;
constexpr int32_t kSilenceLimit = 120000;

}  // namespace game::net
