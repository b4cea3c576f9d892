#pragma once
// The engine's ratio to a peer, printed on the peer's row: the engine's row
// keeps what it measured under a name, and the peer's row of the same name,
// run after it in the same process, prints "engine_ratio" (the engine's mean
// time over the peer's) and, where both measured memory,
// "engine_memory_ratio". Below 1 the engine is ahead. A peer row whose
// engine row did not run (a filter) prints no ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace peerratio {

struct Measured {
  double ms = 0;  // mean time of one frame, operation or round
  double mb = 0;  // memory added, where measured
};

inline std::map<std::string, Measured>& EngineRows() {
  static std::map<std::string, Measured> rows;
  return rows;
}

inline void KeepEngine(const std::string& row, const Measured& m) { EngineRows()[row] = m; }

inline void PrintRatio(benchmark::State& state, const std::string& row, const Measured& peer) {
  auto found = EngineRows().find(row);
  if (found == EngineRows().end()) return;
  if (peer.ms > 0) state.counters["engine_ratio"] = found->second.ms / peer.ms;
  if (peer.mb > 0) state.counters["engine_memory_ratio"] = found->second.mb / peer.mb;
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
