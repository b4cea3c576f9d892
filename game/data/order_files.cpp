/*
 * Stores one nation's orders per turn as a file and carries the game from order entry into
 * execution. EndOrderEntry decides whether entry may end, and on a network host goes through
 * EndNetworkOrderEntry; both ways lead to StartTurnExecution. That function reloads the turn and
 * clears every order row before it reads the files, so orders that are to be carried out must be
 * on disk by then. Work outside the tables goes through handOverServices, whose members are tested
 * before each call.
 */
#include "game/data/order_files.h"

#include <vector>

#include "game/data/binary_io.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/net_tables.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::data {

namespace {

TurnHandOverServices handOverServices;

}  // namespace

void SetTurnHandOverServices(TurnHandOverServices s) { handOverServices = std::move(s); }
const TurnHandOverServices& CurrentTurnHandOverServices() { return handOverServices; }

// Example: nation 2, TurnYear 1942, TurnMonth 3 and ScenarioIndex 1 give "42" and "03", hence
// saves\orders\w242031.ord. Writer and reader both build the name here, so the turn globals must
// be the same at both times.
std::string OrderFilePath(int32_t nation) {
  std::string year = std::to_string(TurnYear);
  if (year.size() > 2) year = year.substr(year.size() - 2);
  std::string month = (TurnMonth < 10 ? "0" : "") + std::to_string(TurnMonth);
  return "saves\\orders\\w" + std::to_string(nation) + year + month + std::to_string(ScenarioIndex) + ".ord";
}

bool WriteOrderFile(int32_t nation) {
  if (nation < 0 || nation >= kMajorCount) return false;
  ByteWriter out;
  // The version goes first so that ReadOrderBytes can refuse a file before it decodes the order
  // block.
  for (int32_t v : {kVersionMajor, kVersionMinor, kVersionPatch, kVersionBuild}) out.Long(v);
  WriteNationOrders(out, nation);
  std::string path = OrderFilePath(nation);
  if (!platform::fs::ReplaceWriteBytes(path, out.bytes())) {
    platform::ReportDataError(path, 0, "", "cannot write the order file; the previous one is kept");
    return false;
  }
  return true;
}

bool ReadOrderFile(int32_t nation) {
  if (nation < 0 || nation >= kMajorCount) return false;
  std::string path = OrderFilePath(nation);
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(path, bytes)) return false;  // a regular file only
  return ReadOrderBytes(bytes, nation, path);
}

bool ReadOrderBytes(const std::vector<uint8_t>& bytes, int32_t nation, const std::string& label) {
  if (nation < 0 || nation >= kMajorCount) return false;
  ByteReader in(bytes);
  int32_t major = 0, minor = 0, patch = 0, build = 4;
  in.Long(major);
  in.Long(minor);
  in.Long(patch);
  if (in.ok() && (major >= 1 || minor >= 0 || patch >= 2)) in.Long(build);
  if (!in.ok()) {
    platform::ReportDataError(label, 0, "", "order file ends early; the nation gives no orders");
    return false;
  }
  if (!VersionAccepted(major, minor, patch) || !BuildAccepted(build)) return false;
  // ReadNationOrders changes the table only on success. If the reader is still ok after a failure,
  // the block was complete and a range check refused it; that picks the message.
  if (!ReadNationOrders(in, nation, build)) {
    platform::ReportDataError(label, 0, "",
                              in.ok() ? "order file holds a value outside the tables; the nation gives no orders"
                                      : "order file ends early; the nation gives no orders");
    return false;
  }
  return true;
}

namespace {

// The host's end of the order entry: nothing until every other nation with a
// player has reported itself ready.
void EndNetworkOrderEntry() {
  // One unready player ends the call before any file is written or message sent, so it can simply
  // be repeated later.
  for (int32_t nation = 0; nation < kPlayerSlotCount; ++nation) {
    if (nation == TurnNation) continue;
    if (PlayerSlotTable[nation].playerNumber > 0 && !PlayerSlotTable[nation].ready) return;
  }
  for (int32_t nation = 0; nation < kPlayerSlotCount && nation < kMajorCount; ++nation) {
    if (nation == TurnNation || PlayerSlotTable[nation].playerNumber <= 0) continue;
    WriteOrderFile(nation);
    PlayerSlotTable[nation].orderFileDue = 0;
  }
  NetSyncState.guaranteedSend = 1;
  NetSyncState.sendingRun = 1;
  // Each round asks for a 200 ms wait, 600 ms in all, and runs a network tick so that the queued
  // message can leave before the load begins.
  for (int i = 0; i < 3; ++i) {
    if (handOverServices.sendStartExecution) handOverServices.sendStartExecution();
    if (handOverServices.renderFrame) handOverServices.renderFrame();
    if (handOverServices.wait) handOverServices.wait(200);
    if (handOverServices.netTick) handOverServices.netTick();
  }
  NetSyncState.sendingRun = 0;
  StartTurnExecution();
}

}  // namespace

void EndOrderEntry(int32_t x, int32_t y) {
  if (NetworkGame == 1) {
    // A client waits for the host's start message.
    if (NetworkHost) EndNetworkOrderEntry();
    return;
  }
  int32_t originX = 0, originY = 0;
  if (handOverServices.infoBoxOrigin) handOverServices.infoBoxOrigin(originX, originY);
  // With the box origin at (100, 50) the button covers x 225 to 375 and y 395 to 425.
  if (x >= originX + 125 && x <= originX + 275 && y >= originY + 345 && y <= originY + 375) StartTurnExecution();
}

void StartTurnExecution() {
  // Read once before LoadGame, so the later steps keep to the mode in force at entry.
  const bool network = NetworkGame == 1;
  if (network && !NetworkHost && PhaseCode == 50) return;
  if (handOverServices.leaveOrderEntry) handOverServices.leaveOrderEntry();
  // The other machines must not take this one's load for a lost connection.
  if (network && handOverServices.holdNetLink) handOverServices.holdNetLink(true);
  LoadGame(0, 1, 1, 0, 1, 0, 1);
  // Must stand between the load and the reads: a nation whose file is missing or refused then
  // keeps an empty row, while a later reset would wipe the orders just read.
  ResetAllOrders();
  // A client follows the host's execution and reads no order files.
  if (!network || NetworkHost) {
    for (int32_t nation = 0; nation < kMajorCount; ++nation)
      if (NationTable[nation].playerControl >= 0) ReadOrderFile(nation);
  }
  // Also called outside a network game, where no hold was started, so the handler must accept an
  // unmatched off.
  if (handOverServices.holdNetLink) handOverServices.holdNetLink(false);
  if (network && !ComputerOnlyGame) {
    // The value 0 still passes the >= 0 test used for the order files, but RevertHumanOrders no
    // longer counts the nation as human.
    for (int32_t nation = 0; nation < kMajorCount && nation < kPlayerSlotCount; ++nation)
      if (NationTable[nation].playerControl >= 0 && PlayerSlotTable[nation].playerNumber <= 0)
        NationTable[nation].playerControl = 0;
  }
  WindowMode = 0;
  OrderWindowFlag = 1;
  // This value makes a client return at the top when the start message arrives again.
  PhaseCode = 50;
  if (handOverServices.buildPhaseTitleText) handOverServices.buildPhaseTitleText();
  OrderExecutionState.attackerNation = -1;
  OrderExecutionState.defenderNation = 1;
  OrderExecutionState.battleProvince = -1;
  OrderExecutionState.BattleSubState = 0;
  if (network && handOverServices.resetPeerTimeStamps) handOverServices.resetPeerTimeStamps();
}

void SendGameAction(int32_t addressee, int32_t actionType, float a1, float a2, float a3, float a4, float a5, float a6,
                    float a7, float a8) {
  // The two extra values go out as 0, so the handler gets ten values from either function.
  SendGameActionEx(addressee, actionType, a1, a2, a3, a4, a5, a6, a7, a8, 0.0f, 0.0f);
}

void SendGameActionEx(int32_t addressee, int32_t actionType, float a1, float a2, float a3, float a4, float a5,
                      float a6, float a7, float a8, float a9, float a10) {
  if (NetworkGame != 1 || !handOverServices.sendGameAction) return;
  const float values[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
  handOverServices.sendGameAction(addressee, actionType, values);
}

void ExecutionStartHook(int32_t, int32_t, int32_t) {}
void MonthEndHook() {}

}  // namespace game::data
