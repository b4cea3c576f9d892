// The time from the host's START in its lobby until every machine of a
// three-player network game stands in the sample scenario's first order
// entry: a host and two clients, each a net_game_player process on
// 127.0.0.1, meet in the lobbies; the host's START and each machine's entry
// are stamped on the system's monotonic clock. The game's own waits after the
// start run at the player program's ten times real speed (the transport and
// the loading keep real time). Each iteration is one whole game: processes
// started on a free port, the month played out, every process ended.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/net/transport.h"
#include "platform/services.h"
#include "platform/spawn.h"
#include "tests/game/net/peers/loopback_game.h"

namespace {

namespace fs = std::filesystem;
using namespace loopback;

constexpr int kProcessSeconds = 110;

int64_t Stamp(const std::string& path) {
  const std::string text = ReadText(path);
  return text.empty() ? -1 : std::atoll(text.c_str());
}

void BM_StartToFirstOrderEntry(benchmark::State& state) {
  const std::string root = fs::temp_directory_path().string() + "/bench_loopback_start_" + std::to_string(getpid());
  int game = 0;
  for (auto _ : state) {
    auto probe = platform::net::MakeEnetTransport();
    if (!probe->Open({platform::net::LoopbackHost(), 0}, {})) {
      state.SkipWithError("no free port on 127.0.0.1");
      break;
    }
    setenv("VALTORIA_NET_PORT", std::to_string(probe->LocalPort()).c_str(), 1);
    probe->Close();
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "300", 1);
    const std::string folder = root + "/" + std::to_string(++game);
    fs::create_directories(folder);
    struct Machine {
      std::string name;
      std::vector<std::string> arguments;
      int pid = -1;
    };
    std::vector<Machine> machines = {{"host", {"host", "0", "3,5"}},
                                     {"east", {"client", "3", "0", "3,5"}},
                                     {"west", {"client", "5", "0", "3,5"}}};
    for (Machine& m : machines) {
      const std::string own = folder + "/" + m.name;
      fs::create_directories(own);
      m.arguments.insert(m.arguments.begin() + 1, {own, std::to_string(kProcessSeconds)});
      m.pid = platform::spawn::Start(NET_GAME_PLAYER_PROGRAM, m.arguments, "");
    }
    auto in = [&](const Machine& m, const char* file) { return folder + "/" + m.name + "/" + file; };
    // Every machine in its order entry, or one of them ended without it.
    const int64_t limit = RealMilliseconds() + kProcessSeconds * 1000;
    bool entered = false;
    while (!entered && RealMilliseconds() < limit) {
      entered = std::all_of(machines.begin(), machines.end(), [&](const Machine& m) { return Stamp(in(m, kEntryMark)) > 0; });
      const bool gone = std::any_of(machines.begin(), machines.end(), [&](const Machine& m) {
        return !platform::spawn::Running(m.pid) && Stamp(in(m, kEntryMark)) <= 0;
      });
      if (gone) break;
      platform::SleepMilliseconds(10);
    }
    const int64_t start = Stamp(in(machines[0], kStartMark));
    int64_t last = 0;
    for (const Machine& m : machines) last = std::max(last, Stamp(in(m, kEntryMark)));
    // The game is played out so that every process ends by itself; a stuck one is ended.
    for (Machine& m : machines) {
      while (platform::spawn::Running(m.pid) && RealMilliseconds() < limit) platform::SleepMilliseconds(20);
      if (platform::spawn::Running(m.pid)) ::kill(m.pid, SIGKILL);
    }
    if (!entered || start <= 0) {
      state.SkipWithError("the machines did not reach their first order entry");
      break;
    }
    state.SetIterationTime(static_cast<double>(last - start) / 1000.0);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_StartToFirstOrderEntry)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
