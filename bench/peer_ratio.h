#pragma once
// The engine's ratio to a peer, printed on the peer's row: the engine's row
// keeps what it measured under a name, and the peer's row of the same name,
// run after it in the same process, prints "engine_ratio" (the median of the
// engine row's repetitions over the peer's time, so that the peer's median
// row holds about the ratio of the two medians; the library's shorter runs
// that size a row are left out) and, where both measured memory,
// "engine_memory_ratio". Below 1 the engine is ahead. A peer row whose
// engine row did not run (a filter) prints no ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace peerratio {

struct Measured {
  double ms = 0;  // mean time of one frame, operation or round
  double mb = 0;  // memory added, where measured
};

// Every run of each engine row, with its iteration count.
struct Run {
  benchmark::IterationCount iterations = 0;
  Measured measured;
};
inline std::map<std::string, std::vector<Run>>& EngineRows() {
  static std::map<std::string, std::vector<Run>> rows;
  return rows;
}

inline void KeepEngine(const benchmark::State& state, const std::string& row, const Measured& m) {
  EngineRows()[row].push_back({state.iterations(), m});
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void PrintRatio(benchmark::State& state, const std::string& row, const Measured& peer) {
  auto found = EngineRows().find(row);
  if (found == EngineRows().end() || found->second.empty()) return;
  // The repetitions ran with the most iterations; the sizing runs with fewer.
  benchmark::IterationCount most = 0;
  for (const Run& r : found->second) most = std::max(most, r.iterations);
  std::vector<double> ms, mb;
  for (const Run& r : found->second) {
    if (r.iterations != most) continue;
    ms.push_back(r.measured.ms);
    mb.push_back(r.measured.mb);
  }
  if (peer.ms > 0) state.counters["engine_ratio"] = Median(ms) / peer.ms;
  if (peer.mb > 0) state.counters["engine_memory_ratio"] = Median(mb) / peer.mb;
}

inline double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Runs `body` once per iteration of the state; the mean wall time of one in
// milliseconds.
template <class F>
double MeanMilliseconds(benchmark::State& state, F body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const auto n = static_cast<double>(state.iterations());
  return n > 0 ? Milliseconds(std::chrono::steady_clock::now() - start) / n : 0.0;
}

}  // namespace peerratio
