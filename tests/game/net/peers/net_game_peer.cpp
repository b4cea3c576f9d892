// The other machine of the network game's tests over ENet on 127.0.0.1: the
// engine's memory-block and network modules and the game's records and tick,
// no display. It runs until the test writes its stop file (the result file's
// name with ".stop"), and ends by itself after the given seconds at the
// latest (a limit only a fault reaches).
//   net_game_peer join <seconds> <result file> [box]   a client of nation 3
//   net_game_peer host <seconds> <result file>         the host, nation 0
//   net_game_peer upload <seconds> <result file>       the host of the sample
//     scenario: once a client has joined, its month-end upload
// A client queues a record every 200 ms, so keep-alives go with each send;
// with "box" it first shows the 5-s lost-player box in the engine's own wait.
// The result file gets one line for each thing that happens, as it happens:
//   "box <first line>"       a box was shown
//   "left"                   the game was left for the menu (the process ends)
//   "link lost"              a client's session ended (its transport lost the host)
//   "keep-alive <n>"         a client heard the host's n-th keep-alive (the first three)
//   "quiet"                  a client heard no record of the host for three
//                            times the transport's time-out while its link held
//   "back"                   after "quiet", a record of the host came again
//   "heard <peer clock> latency <measured> over <span>"  as it ends: the peer's
//                            last clock, the measured latency, and the span
//                            of its own clock over which it heard the peer
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/net.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/net.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"
#include "sample_scenario.h"
#include "synced_tables.h"
#include "platform/services.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

engine::core::ModuleLinkTable links;
std::string resultFile;

void Start() {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  engine::memblock::FillEntries(links);
  engine::memblock::SetErrorHandler(engine::core::ErrorState());
  engine::memblock::PassCoreData(core);
  engine::memblock::Constructor();
  engine::net::FillEntries(links);
  engine::net::SetErrorHandler(engine::core::ErrorState());
  engine::net::PassCoreData(core);
  engine::net::Constructor();
}

void Write(const std::string& line) {
  std::ofstream out(resultFile, std::ios::app);
  out << line << "\n";
}

bool StopRequested() {
  struct stat s{};
  return stat((resultFile + ".stop").c_str(), &s) == 0;
}

void Slot(int row, int32_t number, int32_t id) {
  gd::PlayerSlotTable[row] = {};
  gd::PlayerSlotTable[row].playerNumber = number;
  gd::PlayerSlotTable[row].platformId = id;
  gd::NationTable[row].playerControl = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string role = argv[1];
  const int seconds = std::atoi(argv[2]);
  resultFile = argv[3];
  const bool box = argc > 4 && std::string(argv[4]) == "box";
  Start();
  gn::TickHooksRecord().showBox = [](const std::vector<gn::NetBoxLine>& lines) { Write("box " + lines[0].text); };
  gn::TickHooksRecord().leaveGameToMenu = [] {
    Write("left");
    std::exit(0);
  };
  gd::NetworkGame = 1;
  gd::PhaseCode = 50;
  const bool upload = role == "upload";
  game::data::RecordingMapScene scene;
  if (upload) {
    if (!unittest::LoadSampleScenario(scene)) {
      Write("no sample scenario");
      return 2;
    }
    platform::SetDataErrorCapture(nullptr);
    nettest::PlayAMonthOnTheHost();
  }
  bool uploaded = false;
  if (role == "host" || upload) {
    HostNetSession("Game", "Host", 4, 2);
    gd::NetworkHost = 1;
    gd::TurnNation = 0;
    gd::NetSyncState.hostPlayer = 1;
    Slot(0, 1, 1);
  } else {
    const char* port = std::getenv("VALTORIA_NET_PORT");
    const std::string address = std::string("127.0.0.1:") + (port != nullptr ? port : "24750");
    ChooseNetConnection(1, address.c_str());
    const int32_t joinStart = TimerMilliseconds();
    while (NetSessionActive() == 0 && TimerMilliseconds() - joinStart < seconds * 1000) JoinNetSession(1, "Client");
    if (NetSessionActive() == 0) return 2;
    gd::NetworkHost = 0;
    gd::TurnNation = 3;
    gd::NetSyncState.hostPlayer = engine::net::NetPlayerIndex(1);
    Slot(0, 1, 1);
    Slot(3, 2, 2);
  }
  gn::ResetPeerTimeStamps();
  gn::ResetNetTick();
  if (box) gn::ShowLostPlayerBox(5);
  const char* timeout = std::getenv("VALTORIA_NET_TIMEOUT_MS");
  const int32_t quietLimit = 3 * (timeout != nullptr ? std::atoi(timeout) : 5000);
  const int32_t start = TimerMilliseconds();
  int32_t lastQueued = start;
  int32_t keepAlives = 0, lastPeerClock = 0, quietSince = 0;
  bool linkLost = false, quiet = false, back = false;
  const bool client = role == "join";
  const int32_t firstHeard = TimerMilliseconds();
  int32_t lastHeardPeer = firstHeard;
  while (TimerMilliseconds() - start < seconds * 1000 && !StopRequested()) {
    if (!client) {
      // A joining client takes row 3.
      if (NetPlayerJoined() != 0) {
        Slot(3, 2, 2);
        gd::PlayerSlotTable[3].lastHeard = TimerMilliseconds();
        gn::RefreshNetSenders();
        if (upload && !uploaded) {
          gn::UploadGameState();
          uploaded = true;
        }
      }
    } else if (TimerMilliseconds() - lastQueued >= 200) {
      gn::SendNetRecord(1, 1016, 0, 0, 0, 1, 3, 0.0f, "");
      lastQueued = TimerMilliseconds();
    }
    gn::RunNetTick();
    const int row = client ? 0 : 3;
    const gd::PlayerSlotRecord& peer = gd::PlayerSlotTable[row];
    if (peer.peerClock != lastPeerClock) {
      lastPeerClock = peer.peerClock;
      lastHeardPeer = TimerMilliseconds();
      if (client && ++keepAlives <= 3) Write("keep-alive " + std::to_string(keepAlives));
    }
    if (client && !linkLost && NetSessionActive() == 0) {
      linkLost = true;
      Write("link lost");
    }
    if (client && !linkLost) {
      // The host's records: the reader notes the time of each in its row.
      if (!quiet && TimerMilliseconds() - peer.lastHeard >= quietLimit) {
        quiet = true;
        quietSince = peer.lastHeard;
        Write("quiet");
      } else if (quiet && !back && peer.lastHeard != quietSince) {
        back = true;
        Write("back");
      }
    }
    platform::SleepMilliseconds(5);
  }
  const int row = client ? 0 : 3;
  Write("heard " + std::to_string(gd::PlayerSlotTable[row].peerClock) + " latency " +
        std::to_string(gd::NetSyncState.measuredLatency) + " over " + std::to_string(lastHeardPeer - firstHeard));
  if (NetSessionActive()) LeaveNetSession();
  return 0;
}
