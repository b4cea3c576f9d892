// One network message read by the records' reader from arbitrary bytes. The
// first byte chooses who sent it (0 a client of this host, 1 the host of this
// client, 2 a machine without a row), the second the sender's nation; the rest
// is the message in memory block 4. The walk must end, never read outside the
// block, and never let a refused sender's record through.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/commands/memblock.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "platform/data_error.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

int32_t gSenderRole = 0;
int32_t gSenderRow = -1;

void CheckAllowed(int32_t type) {
  // A client's records reach a handler only when they speak for its nation.
  if (gSenderRole == 2 && type != 97) __builtin_trap();
}

bool Start() {
  static engine::core::ModuleLinkTable links;
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  engine::memblock::FillEntries(links);
  engine::memblock::SetErrorHandler(engine::core::ErrorState());
  engine::memblock::PassCoreData(core);
  engine::memblock::Constructor();
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  gn::RecordHooks& h = gn::Hooks();
  h.applyStateCategory = [](int32_t category, int32_t index, int32_t, int32_t, int32_t, int32_t, float, const char* text) {
    CheckAllowed(category);
    if (gSenderRole == 0 && (category != 29 || index != gSenderRow)) __builtin_trap();
    if (std::strlen(text) > static_cast<size_t>(gn::kTextRead)) __builtin_trap();
  };
  h.applyControlRecord = [](int32_t type, int32_t, int32_t, int32_t, float, const char* text, int32_t) {
    CheckAllowed(type);
    if (gSenderRole == 0 && type != 1007 && type != 1009 && type != 1016 && type != 1013) __builtin_trap();
    if (std::strlen(text) > static_cast<size_t>(gn::kTextRead)) __builtin_trap();
  };
  h.applyBattleRecord = [](int32_t type, int32_t, int32_t, int32_t, float, const char*) { CheckAllowed(type); };
  h.applyEngineCommand = [](int32_t block, int32_t position) {
    CheckAllowed(100);
    if (gSenderRole == 0) __builtin_trap();
    if (position + gn::kLongRecord > MemblockSize(block)) __builtin_trap();
  };
  h.dispatchRemoteCall = [](int32_t block, int32_t position) {
    const int32_t type = MemblockWord(block, position + 1);
    CheckAllowed(type);
    if (gSenderRole == 0 && type != 103) __builtin_trap();
    if (position + gn::kLongRecord > MemblockSize(block)) __builtin_trap();
    // Some calls pause the reader, some stop it for the month end.
    if (type == 110) {
      gd::SelectionState.replayBusy = 1;
      gd::RemoteStepPauseStart = -1;
    }
    if (type == 123) gd::NetSyncState.stopReading = 1;
  };
  h.combatantOwner = [](int32_t combatant) { return combatant % 3 == 0 ? 2 : 5; };
  h.dropPeer = [](int32_t, const std::string&) {};
  h.leaveHost = [](const std::string&) {};
  h.wait = [](int32_t) {};
  h.renderFrame = [] {};
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  (void)started;
  if (size < 2 || size > (1u << 16)) return 0;
  std::memset(gd::PlayerSlotTable, 0, sizeof(gd::PlayerSlotTable));
  gd::NetSyncState = {};
  gd::SelectionState = {};
  gd::MaxLatency = 0;
  gd::TurnNation = 0;
  gSenderRole = data[0] % 3;
  const int32_t nation = data[1] % 10 == 0 ? 1 : data[1] % 10;
  gn::NetSender sender;
  sender.number = 2;
  if (gSenderRole == 1) {
    gd::NetworkHost = 0;
    gd::TurnNation = nation;
    gd::PlayerSlotTable[0].platformId = 1;
    sender.platformId = 1;
    sender.row = 0;
    sender.role = gn::SenderRole::Host;
  } else {
    gd::NetworkHost = 1;
    gd::PlayerSlotTable[0].platformId = 1;
    sender.platformId = 2;
    if (gSenderRole == 0) {
      gd::PlayerSlotTable[nation].platformId = 2;
      sender.row = nation;
      sender.role = gn::SenderRole::Client;
    }
  }
  gSenderRow = sender.row;
  const int32_t length = static_cast<int32_t>(size - 2);
  if (MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
  MakeMemblock(gn::kReadBlock, length > 0 ? length : 1);
  if (length > 0) std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), data + 2, size - 2);
  // Every stop leaves the walk further on: the message ends within one pass per record.
  int32_t passes = 0;
  int32_t clock = 1000;
  while (gn::WalkNetMessage(sender, clock) == 1) {
    if (++passes > length / gn::kShortRecord + 1) __builtin_trap();
    gd::SelectionState.replayBusy = 0;
    gd::NetSyncState.stopReading = 0;
    clock += 100;
  }
  gd::NetSyncState.readPosition = 0;
  gn::ClearNetBuffers();
  return 0;
}
