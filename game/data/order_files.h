#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Order files (one per major nation and turn) and the hand-over from order
// entry to the execution of the turn.
namespace game::data {

// "saves\orders\w" + nation + last two digits of TurnYear + TurnMonth with a
// leading "0" below 10 + ScenarioIndex + ".ord".
std::string OrderFilePath(int32_t nation);

// Writes the version (1, 4, 0, build 38) and the nation's order block. The
// old file is replaced only when the new one is complete; false (reported)
// when the write failed or the nation is not a major.
bool WriteOrderFile(int32_t nation);
// Reads the nation's order file of the current turn into its row. False and
// the row unchanged when the file is missing, of a refused version, short or
// out of range (the last two are reported).
bool ReadOrderFile(int32_t nation);
// ReadOrderFile over an order file's bytes; the label names the file in reports.
bool ReadOrderBytes(const std::vector<uint8_t>& bytes, int32_t nation, const std::string& label);

// What the hand-over needs from the strategic map and the front end. Missing
// members do nothing (the information box then sits at 0, 0).
struct TurnHandOverServices {
  std::function<void(int32_t& x, int32_t& y)> infoBoxOrigin;
  // Pointer hidden, sound 10, the order screens' pictures deleted, loading screen drawn.
  std::function<void()> leaveOrderEntry;
  std::function<void()> buildPhaseTitleText;
  // Queues one remote-call record with its ten values for the addressee (0 all peers).
  std::function<void(int32_t addressee, int32_t actionType, const float (&values)[10])> sendGameAction;
  // ---- The network hand-over ----
  // Queues the host's start message (control record 1004, value 0) for every peer.
  std::function<void()> sendStartExecution;
  // One engine frame, a wait that keeps the window and the transport going, the network tick.
  std::function<void()> renderFrame;
  std::function<void(int32_t ms)> wait;
  std::function<void()> netTick;
  // The peers' time stamps start afresh (ResetPeerTimeStamps).
  std::function<void()> resetPeerTimeStamps;
  // Keeps the connections answered while the turn's savegame and order files load (on), and ends it (off).
  std::function<void(bool on)> holdNetLink;
};
void SetTurnHandOverServices(TurnHandOverServices services);
const TurnHandOverServices& CurrentTurnHandOverServices();

// Ends a single-player order entry when the point lies on the finish button
// of the information box (origin + 125..275 across, + 345..375 down, ends
// included). A network host ends it once every other nation with a player
// is ready: it writes their order files, sends its start message three times
// and starts the execution. A network client starts nothing here (the
// host's start message does).
void EndOrderEntry(int32_t x, int32_t y);
// Reloads the turn from the temporary savegame, clears every row, reads the
// order files of the nations that give orders (in a network game on the host
// only) and starts phase 50. In a network game the nations without a network
// player become computer nations and the peers' time stamps start afresh; a
// client already at phase 50 does nothing (the start message comes three times).
void StartTurnExecution();

// Remote calls for the peers of a network game; nothing outside one.
void SendGameAction(int32_t addressee, int32_t actionType, float a1, float a2, float a3, float a4, float a5, float a6,
                    float a7, float a8);
void SendGameActionEx(int32_t addressee, int32_t actionType, float a1, float a2, float a3, float a4, float a5,
                      float a6, float a7, float a8, float a9, float a10);

// Empty hooks of the turn cycle: at the start of the execution and at the end of a month.
void ExecutionStartHook(int32_t a, int32_t b, int32_t c);
void MonthEndHook();

}  // namespace game::data
