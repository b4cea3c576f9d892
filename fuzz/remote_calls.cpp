// Remote calls and engine commands from arbitrary bytes, through the records'
// reader, on the whole engine (null device). The first byte chooses who sent
// the message (0 a client of this host, 1 the host of this client, 2 a
// machine without a row), the second the state of the battle box (bit 0 open)
// and the client's nation; the rest is the message. No rule may be called
// with an index outside its table, a client may only answer a battle box for
// its own nation, and no engine command may touch the world-map terrain.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/modules.h"
#include "engine/commands/memblock.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/remote_calls.h"
#include "platform/data_error.h"
#include "platform/device.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

// Runs each input as one message in a small network game. Start brings the engine up once and
// installs hooks that stand in for the game's rules; most of them check the arguments they get
// instead of carrying the rule out. Each input then resets the shared network and battle state,
// picks the sender, copies the message into the read memblock and walks it until the reader asks
// for no further pass. The hooks see only their arguments and the globals, so gRole must be set
// before the walk starts.
platform::FakeClock fuzzClock{1000};
constexpr int32_t kTerrain = 29041;
int32_t gRole = 0;
int32_t gRow = -1;

bool In(int32_t v, int32_t first, int32_t last) { return v >= first && v <= last; }
void Need(bool ok) {
  if (!ok) __builtin_trap();
}
void Stack(int32_t province, int32_t side, int32_t slot) {
  Need(In(province, 0, gd::kProvinceCount - 1) && In(side, 0, gd::kSideCount - 1) && In(slot, 0, gd::kSlotCount - 1));
}
// Ends the run unless the sender is the host. Hooks that begin with this must be out of reach for
// a client and for a machine without a row.
void FromHost() { Need(gRole == 1); }

bool Start() {
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  platform::SetBackend(platform::Backend::Null);
  fuzzClock.SetStepPerRead(1);  // the engine's start waits on the clock
  platform::SetClock(&fuzzClock);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) return false;
  // Time stands still from here on, so what an input does cannot depend on how often the clock is
  // read.
  fuzzClock.SetStepPerRead(0);
  gn::RecordHooks& h = gn::Hooks();
  h.dispatchRemoteCall = gn::DispatchRemoteCall;
  h.applyEngineCommand = gn::ApplyEngineCommand;
  h.dropPeer = [](int32_t, const std::string&) {};
  h.leaveHost = [](const std::string&) {};
  h.wait = [](int32_t) {};
  h.renderFrame = [] {};
  gn::RemoteCallHooks r;
  r.moveStackAlongPath = [](int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t, int32_t target,
                            int32_t carrierSide, int32_t carrierSlot, int32_t, int32_t) {
    FromHost();
    Need(In(nation, 0, gd::kNationCount - 1) && In(target, 0, gd::kProvinceCount - 1));
    // Both carrier values may be -1 as well as an index, unlike the moving stack checked next,
    // which must name a real table cell.
    Need(In(carrierSide, -1, 1) && In(carrierSlot, -1, gd::kSlotCount - 1));
    Stack(province, side, slot);
    // Gives both answers across provinces: 7 returns 1 and 8 returns 0.
    return static_cast<int32_t>(province & 1);
  };
  r.changeProvinceOwner = [](int32_t province, int32_t holder, int32_t) {
    FromHost();
    Need(In(province, 0, gd::kProvinceCount - 1) && In(holder, -1, gd::kNationCount - 1));
  };
  r.applyBattleLosses = [](int32_t province, int32_t fs, int32_t fk, int32_t ts, int32_t tk, int32_t, int32_t,
                           int32_t, int32_t leftOver) {
    FromHost();
    Stack(province, fs, fk);
    Stack(province, ts, tk);
    Need(leftOver >= 0);
  };
  r.strikeCityBuilding = [](int32_t, int32_t province, int32_t side, int32_t slot, int32_t city, int32_t, int32_t kind,
                            int32_t) {
    FromHost();
    Stack(province, side, slot);
    Need(In(city, 0, gd::kCityCount - 1) && In(kind, 0, gd::kBuildingTypeCount - 1));
  };
  r.joinSide = [](int32_t nation, int32_t side, int32_t) {
    FromHost();
    Need(In(nation, 0, gd::kNationCount - 1) && In(side, -1, 2));
    return nation % 3 == 0 ? nation : -1;
  };
  r.transferUnits = [](int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t, int32_t) {
    FromHost();
    Stack(province, side, slot);
    Need(In(nation, 0, gd::kNationCount - 1));
  };
  r.transferProvince = [](int32_t city, int32_t) {
    FromHost();
    Need(In(city, 0, gd::kCityCount - 1));
    return 1;
  };
  r.buyUnits = [](int32_t nation, int32_t, int32_t, int32_t city, int32_t type, int32_t, int32_t) {
    FromHost();
    Need(In(nation, 0, gd::kNationCount - 1) && In(city, 0, gd::kCityCount - 1) &&
         In(type, 0, gd::kUnitTypeCount - 1));
  };
  r.startPendingBattle = [](int32_t choice) {
    // A sender other than the host passes only with choice 1, 2 or 3; from the host any value is
    // let through.
    Need(In(choice, 1, 3) || gRole == 1);
    gd::OrderExecutionState.BattleSubState = 2;
  };
  r.cleanUpBattleProvince = [](int32_t province) {
    FromHost();
    Need(In(province, 0, gd::kProvinceCount - 1));
  };
  r.fitUnitObjectOnMap = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t province, int32_t,
                            int32_t) { Need(In(province, 0, gd::kProvinceCount - 1)); };
  r.payMaintenance = [] { FromHost(); };
  r.loadReportPicture = [](const std::string&) {};
  gn::RemoteHooks() = r;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size < 2 || size > (1u << 14)) return 0;
  std::memset(gd::PlayerSlotTable, 0, sizeof(gd::PlayerSlotTable));
  gd::NetSyncState = {};
  gd::SelectionState = {};
  gd::RemoteStepPauseStart = 0;
  gd::OrderExecutionState = {};
  gd::GameState = 1;
  gd::NetworkGame = 1;
  gd::MapCameraId = 0;
  const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9100, kTerrain};
  std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
  // Commands from an earlier input may have deleted these objects, so missing ones are made again.
  // The terrain must stand before the walk for the check at the end to mean anything.
  for (int32_t object : {900, 901, kTerrain})
    if (ObjectExist(object) != 1) MakeObjectCube(object, 10);
  gRole = data[0] % 3;
  // Yields 1 to 9, leaving 0 for the host's nation. A second byte of 7 opens the battle box
  // through bit 0 and gives 7 >> 1 = 3, so nation 4.
  const int32_t nation = 1 + (data[1] >> 1) % 9;
  gd::NationTable[nation].playerControl = 1;
  gd::NationTable[0].playerControl = 1;
  if (data[1] & 1) {
    gd::OrderExecutionState.attackerNation = 0;
    gd::OrderExecutionState.defenderNation = nation;
    gd::OrderExecutionState.battleProvince = 11;
    gd::WindowMode = 10001;
  } else {
    gd::WindowMode = 0;
  }
  gn::NetSender sender;
  sender.number = 2;
  if (gRole == 1) {
    gd::NetworkHost = 0;
    gd::TurnNation = nation;
    sender.platformId = 1;
    sender.row = 0;
    sender.role = gn::SenderRole::Host;
  } else {
    gd::NetworkHost = 1;
    gd::TurnNation = 0;
    sender.platformId = 2;
    // Role 2 gets no table row and keeps the sender's default row and role, which makes it the
    // machine without a row.
    if (gRole == 0) {
      gd::PlayerSlotTable[nation].platformId = 2;
      sender.row = nation;
      sender.role = gn::SenderRole::Client;
    }
  }
  gRow = sender.row;
  const int32_t length = static_cast<int32_t>(size - 2);
  if (MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
  MakeMemblock(gn::kReadBlock, length > 0 ? length : 1);
  if (length > 0) std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), data + 2, size - 2);
  int32_t passes = 0;
  while (gn::WalkNetMessage(sender, 1000 + passes) == 1) {
    // A message of this length holds at most length / kShortRecord records of that size, and one
    // more pass is allowed. A reader that kept returning 1 without moving on would otherwise loop
    // for ever.
    if (++passes > length / gn::kShortRecord + 1) __builtin_trap();
    // Clears what a handler may have set to hold up reading, so the rest of the message is walked
    // too. The window mode of 10001 set above for an open battle box therefore lasts for the first
    // pass only.
    gd::SelectionState.replayBusy = 0;
    gd::NetSyncState.stopReading = 0;
    gd::WindowMode = 0;
  }
  // A client's answer sets only its own nation's choice; the terrain stays.
  if (gRole == 0 && gd::OrderExecutionState.attackerChoice != 0) __builtin_trap();
  if (ObjectExist(kTerrain) != 1) __builtin_trap();
  gd::NetSyncState.readPosition = 0;
  gn::ClearNetBuffers();
  return 0;
}
