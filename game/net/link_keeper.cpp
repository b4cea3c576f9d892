#include "game/net/link_keeper.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/commands/net.h"
#include "game/data/running_game.h"

namespace game::net {

namespace {

constexpr auto kServiceStep = std::chrono::milliseconds(20);

struct Keeper {
  std::thread thread;
  std::atomic<bool> stop{false};
};
Keeper& K() {
  static Keeper keeper;
  return keeper;
}

}  // namespace

void HoldNetLink(bool on) {
  Keeper& k = K();
  if (on) {
    if (k.thread.joinable() || !game::data::NetworkGame || !NetSessionActive()) return;
    k.stop = false;
    k.thread = std::thread([&k] {
      while (!k.stop) {
        // Services the transport and queues what arrived; of the module's
        // events it takes only "this machine became the host", which the
        // game does not read.
        {
          std::lock_guard<std::mutex> lock(NetLinkMutex());
          NetHostMigrated();
        }
        std::this_thread::sleep_for(kServiceStep);
      }
    });
    return;
  }
  if (!k.thread.joinable()) return;
  k.stop = true;
  k.thread.join();
}

bool NetLinkHeld() { return K().thread.joinable(); }

std::mutex& NetLinkMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace game::net
