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
};
void SetTurnHandOverServices(TurnHandOverServices services);

// Ends a single-player order entry when the point lies on the finish button
// of the information box (origin + 125..275 across, + 345..375 down, ends
// included). In a network game it does nothing here.
void EndOrderEntry(int32_t x, int32_t y);
// Reloads the turn from the temporary savegame, clears every row, reads the
// order files of the nations that give orders and starts phase 50.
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
