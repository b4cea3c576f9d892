// A month's execution in the real program as a player meets it: bin/valtoria
// on the offscreen display with the GL device at 1024 x 768 x 32, the sample
// scenario from the main menu (seed 1939, first-person battles off), every
// order phase ended at once and every box answered by a frame script, until
// the first month has been carried out. The program writes the frames at
// which its phase changes (VALTORIA_PHASE_LOG); this benchmark stamps each
// line as it appears and prints, for the execution (phase 50 until the new
// month) and for each of its phases:
//   wall_s       the wall time it took on this machine (the frame script
//                lets the program draw as fast as it can: no frame waits)
//   frames       the frames drawn
//   frame_ms     the average frame on this machine
//   paced_s      the time a player waits for it at the frame limiter's pace
//                (16 frames a second on the map), the program's own clock
// The wall time of a player is the larger of paced_s and wall_s.
//
//   bench_month_wall_time                 one run
//   VALTORIA_MONTH_WALL_LIMIT=1800        seconds before a run is given up
#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/temp_folder.h"
#include "tests/app/program_process.h"
#include "valtoria_program.h"

namespace {

using Clock = std::chrono::steady_clock;

// The settings file of a player who chose 1024 x 768 x 32, English and no
// first-person battles: longs and floats of 4 bytes, texts ended by CR LF.
void WriteSettings(const std::string& home) {
  const std::filesystem::path folder = std::filesystem::path(home) / "valtoria/files/Valtoria/datas";
  std::filesystem::create_directories(folder);
  std::string bytes;
  auto put = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFFu);
  };
  auto putFloat = [&put](float f) {
    uint32_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    put(raw);
  };
  put(1024);  // width
  put(768);   // height
  put(32);    // depth
  put(90);    // sound volume
  put(12);    // battle speed
  putFloat(50.0f);  // camera speed
  putFloat(40.0f);  // unit move speed
  put(50);          // computer strength
  put(0);           // English
  bytes += "player@localhost\r\nPLAYER\r\n";
  put(100);  // map mouse delay
  put(1);    // first-person battles off
  std::ofstream(folder / "settings.set", std::ios::binary) << bytes;
}

std::string Click(int frame, int x, int y) {
  const std::string f = std::to_string(frame);
  return f + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" + f + " down left\n" +
         std::to_string(frame + 2) + " up left\n";
}

// The main menu's SINGLE PLAYER, the sample scenario and its start, then
// every 80 frames: a box's START or READY, the HUD's finish button, the
// phase-end box's YES and a battle box's CALCULATE, where they stand at
// 1024 x 768. A click that meets no box falls on the map, where it orders
// nothing.
std::string Script(int lastFrame) {
  std::string s = Click(60, 512, 154) + Click(80, 256, 253) + Click(100, 256, 504);
  for (int f = 410; f + 60 < lastFrame; f += 80)
    s += Click(f, 510, 548) + Click(f + 20, 51, 683) + Click(f + 40, 510, 522) + Click(f + 60, 510, 560);
  return s + std::to_string(lastFrame) + " quit\n";
}

struct PhaseLine {
  uint32_t frame = 0, clockMs = 0;
  int32_t phase = 0;
  Clock::time_point seen;
};

// Reads the lines added to the log since the last call.
void ReadNewLines(const std::string& path, std::streamoff& offset, std::vector<PhaseLine>& lines) {
  std::ifstream in(path);
  if (!in) return;
  in.seekg(offset);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a line still being written
    offset = in.tellg();
    std::istringstream fields(line);
    PhaseLine p;
    if (fields >> p.frame >> p.clockMs >> p.phase) {
      p.seen = Clock::now();
      lines.push_back(p);
    }
  }
}

void BM_MonthWallTime(benchmark::State& state) {
  const std::string base = benchsupport::MakeOwnTempFolder("month-wall");
  if (base.empty()) return state.SkipWithError("no temporary folder");
  const char* limitText = std::getenv("VALTORIA_MONTH_WALL_LIMIT");
  const int limit = limitText && std::atoi(limitText) > 0 ? std::atoi(limitText) : 1800;
  for (auto _ : state) {
    const std::string home = base + "/home", config = base + "/config", log = base + "/phases.txt";
    std::filesystem::remove_all(home);
    std::filesystem::remove(log);
    std::filesystem::create_directories(config);
    WriteSettings(home);
    const std::string script = base + "/script.txt";
    std::ofstream(script) << Script(200000);
    apptest::ChildProcess program;
    const std::vector<std::string> env = apptest::ProgramEnvironment(
        {"XDG_DATA_HOME=" + home, "XDG_CONFIG_HOME=" + config, "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
         "SDL_AUDIODRIVER=dummy", "VALTORIA_FRAME_SCRIPT=" + script, "VALTORIA_SHOT_FOLDER=" + base,
         "VALTORIA_PHASE_LOG=" + log, "VALTORIA_DRAW_EVERY"});
    if (!program.Start(VALTORIA_PROGRAM, {}, env, base)) return state.SkipWithError("the program did not start");

    std::vector<PhaseLine> lines;
    std::streamoff offset = 0;
    size_t start = 0, end = 0;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(limit);
    while (Clock::now() < giveUp && !program.WaitForExit(0)) {
      ReadNewLines(log, offset, lines);
      for (size_t i = 0; i < lines.size() && !end; ++i) {
        if (!start && lines[i].phase >= 50) start = i + 1;
        if (start && i + 1 > start && lines[i].phase < 50) end = i + 1;
      }
      if (end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    program.Signal(SIGTERM);
    program.WaitForExit(30);
    if (!start || !end) {
      state.SkipWithError("the month's execution did not begin and end within the limit");
      return;
    }
    const PhaseLine& first = lines[start - 1];
    const PhaseLine& last = lines[end - 1];
    auto report = [&](const std::string& name, const PhaseLine& a, const PhaseLine& b) {
      const double wall = std::chrono::duration<double>(b.seen - a.seen).count();
      const double frames = b.frame - a.frame;
      state.counters[name + "wall_s"] = wall;
      state.counters[name + "frames"] = frames;
      state.counters[name + "frame_ms"] = frames > 0 ? wall * 1000.0 / frames : 0.0;
      state.counters[name + "paced_s"] = (b.clockMs - a.clockMs) / 1000.0;
    };
    report("", first, last);
    // Each phase from its first frame to the next phase's.
    std::map<int32_t, std::pair<uint32_t, uint32_t>> perPhase;  // frames, clock ms
    for (size_t i = start - 1; i + 1 < end; ++i) {
      auto& [frames, ms] = perPhase[lines[i].phase];
      frames += lines[i + 1].frame - lines[i].frame;
      ms += lines[i + 1].clockMs - lines[i].clockMs;
    }
    for (const auto& [phase, totals] : perPhase) {
      const std::string name = "phase" + std::to_string(phase) + "_";
      state.counters[name + "frames"] = totals.first;
      state.counters[name + "paced_s"] = totals.second / 1000.0;
    }
  }
}
BENCHMARK(BM_MonthWallTime)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
