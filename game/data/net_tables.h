#pragma once
#include <cstdint>

// The network game's tables: who plays each major nation from which machine,
// and the scalars that keep the machines in step. The machine's own nation is
// TurnNation (running_game.h); the latency that the host slows down for is
// MaxLatency, and the game's identity GameId and SaveCounter, all kept by the
// savegame. The reader's pause byte is SelectionState.replayBusy.
namespace game::data {

constexpr int kPlayerSlotCount = 10;

struct PlayerSlotRecord {
  int32_t playerNumber;     // the engine's player number of the machine; 0 or less: no player
  int32_t platformId;       // ListNetPlayers value B; the host is 1
  int32_t reportedLatency;  // milliseconds, the client's last report
  uint8_t ready;
  int32_t lastHeard;        // clock of the last message; own row: the last keep-alive sent
  int32_t firstHeard;       // clock of the first message
  int32_t peerClock;        // the sender's clock in its last keep-alive
  int32_t peerFirstClock;   // the sender's clock in its first keep-alive
  uint8_t finished;         // the player has finished his orders for the turn
  uint8_t orderFileDue;     // the host clears it after writing the nation's order file
};
extern PlayerSlotRecord PlayerSlotTable[kPlayerSlotCount];

struct NetSyncStateRecord {
  int32_t measuredLatency;    // a client's largest latency since its last report
  int32_t lastLatencyReport;  // clock of that report
  uint8_t sendingRun;         // 1 while a sender queues a long run (upload, control runs, saves)
  uint8_t guaranteedSend;     // send the buffers with guaranteed delivery
  uint8_t battlePreparing;    // 1 while a battle is prepared: silence does not count
  uint8_t stopReading;        // the month end's remote call ends the message being read
  uint8_t uploadFinished;     // the host's state upload has arrived
  int32_t hostPlayer;         // the engine player number under which the host is reached (host: 1)
  int32_t readPosition;       // where the reader goes on in memory block 4; 0: no message
  int32_t control1000Count;   // battle objects that the host has finished placing
};
extern NetSyncStateRecord NetSyncState;

// Start of the reader's pause (milliseconds; -1: until cleared). Its byte is
// SelectionState.replayBusy.
extern int32_t RemoteStepPauseStart;

// The player slots as the month end and the order entry use them. A player
// holds a row when its player id (playerNumber) is above 0.
// which 0: the ready byte, 1: the finished byte; nation: the row, -1 every
// row. Any other `which` or nation changes nothing.
void SetPlayerSlotByte(int32_t which, int32_t nation, uint8_t value);
// The number of rows (of ten) that a player holds.
int32_t CountNetworkPlayers();
// True when a network player holds the nation's row; false outside 0-9.
bool NetworkPlayerHolds(int32_t nation);

}  // namespace game::data
