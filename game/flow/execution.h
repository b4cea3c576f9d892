#pragma once
#include <cstdint>
#include <initializer_list>

// Carrying out a turn once every nation has entered its orders: one step of
// the running phase per strategic frame, from the start of the execution
// (PhaseCode 50) to the end of the month (60).
namespace game::flow {

// ---- Scalars of the execution (besides game::data::OrderExecutionState) ------
extern int32_t ContactScanProvince;     // next province scanned for armies in contact (phase 51)
extern int32_t SeaBattleScanProvince;   // scan position of the sea-battle choice (phase 52)
extern int32_t MovePass;                // 0-3, pass of the movement phase
extern int32_t MoveScanIndex;           // 0-249, move index examined in pass 1
extern int32_t LastMoveTarget;          // target of the last move, -1 none
extern int32_t OffensiveCostPaid;       // PP of the offensive being fought
extern int32_t PickedMoveNation;        // the record PickNextMove chose, -1 none
extern int32_t PickedMoveIndex;

// ---- Network bytes the execution sets (read by the network code) ------------
// The bytes of game::data::NetSyncState under the flow's names: what the flow
// sets here is what the tick, the reader and the writer read.
extern uint8_t& BattlePreparing;   // a battle is being prepared; silence does not count
extern uint8_t& NetSendingRun;     // a sending run of the host is under way
extern uint8_t& NetStopReading;    // the network stops reading records
extern uint8_t& NetGuaranteedSend; // records go out guaranteed

// Remote calls of the host to its clients.
constexpr int32_t kRemoteMove = 114;
constexpr int32_t kRemoteMonthlyIncome = 123;
constexpr int32_t kRemoteStartExecution = 124;
constexpr int32_t kControlPlayerFinished = 1016;
constexpr int32_t kAllPlayers = -1;  // addressee of a record for every peer

// A record of the type with up to ten values to every peer (nothing without
// a network).
void SendToAll(int32_t type, std::initializer_list<float> values);

// The execution's scalars and OrderExecutionState back to "no battle".
void ResetExecutionState();

// One step of the phase in PhaseCode; any value outside 50-60 does nothing.
void RunExecutionPhase();
// Phase 50: the state for the execution is prepared, then PhaseCode 51.
void BeginOrderExecution();

// True when this machine runs the game's rules: the host of a network game,
// or any machine when no network game runs.
bool RunsTheRules();

}  // namespace game::flow
