// Another machine for the network tests: the engine's core and multiplayer
// module without a display, driven by its arguments and by what it is sent.
//   net_peer host <name> <max players> <kind>
//   net_peer join <name>
// The session port and the other settings come from VALTORIA_NET_*; it binds
// what VALTORIA_NET_LISTEN names (the tests: 127.0.0.1); the tests stop it,
// and it ends by itself after 300 seconds at the latest (a limit only a
// fault reaches).
//
// Texts it is sent: "quit" leaves; "wait <ms>" waits in the engine's own wait
// and then answers "back"; "all <text>" sends the text to everyone; "players"
// answers the player list; any other text comes back as "echo:<text>".
// Integers, floats and memory blocks come back to their sender unchanged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/net.h"
#include "platform/services.h"

namespace {

engine::core::ModuleLinkTable links;
constexpr uint32_t kLimitMs = 300000;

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

std::string PlayerList() {
  ListNetPlayers();
  const auto& list = engine::core::GetCoreData()->Checklist;
  std::string out;
  for (int i = 0; i < list.count; ++i) {
    const auto& r = list.rows[i];
    out += std::string(r.text) + ":" + std::to_string(r.a) + ":" + std::to_string(r.b) + ":" + std::to_string(r.c) +
           ":" + std::to_string(r.d) + ";";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  Start();
  const std::string role = argv[1];
  const char* name = argv[2];
  const uint32_t start = platform::Milliseconds();
  auto elapsed = [&] { return platform::Milliseconds() - start; };
  if (role == "host") {
    if (argc < 5) return 64;
    HostNetSession("Battle", name, std::atoi(argv[3]), std::atoi(argv[4]));
  } else {
    const char* port = std::getenv("VALTORIA_NET_PORT");
    const std::string address = std::string("127.0.0.1:") + (port != nullptr ? port : "24750");
    ChooseNetConnection(1, address.c_str());
    while (NetSessionActive() == 0 && elapsed() < kLimitMs) JoinNetSession(1, name);
  }
  if (NetSessionActive() == 0) return 2;
  while (elapsed() < kLimitMs) {
    ReceiveNetMessage();
    if (NetMessageWaiting() == 0) {
      if (NetSessionLost() != 0) return 3;
      NetPlayerJoined();
      NetPlayerLeft();
      platform::SleepMilliseconds(1);
      continue;
    }
    const int32_t from = NetMessageSender();
    switch (NetMessageKind()) {
      case 1: SendNetInteger(CurrentNetInteger(), from); break;
      case 2: SendNetFloat(CurrentNetFloat(), from); break;
      case 3: {
        const std::string text = CurrentNetString();
        if (text == "quit") {
          LeaveNetSession();
          return 0;
        } else if (text.rfind("wait ", 0) == 0) {
          engine::core::WaitMilliseconds(std::atoi(text.c_str() + 5));
          SendNetString("back", from);
        } else if (text.rfind("all ", 0) == 0) {
          SendNetString(text.c_str() + 4, 0);
        } else if (text == "players") {
          SendNetString(PlayerList().c_str(), from);
        } else {
          SendNetString(("echo:" + text).c_str(), from);
        }
        break;
      }
      case 4:
        NetMessageToMemblock(1);
        SendNetMemblock(from, 1, 1);
        break;
      default: break;
    }
  }
  LeaveNetSession();
  return 0;
}
