#pragma once
// A whole game played headless: the sample scenario with every nation a
// computer nation, a fixed seed, the fake clock, the null backends and a
// fresh overlay, wired as the program wires it (app::WireGame) and driven as
// the strategic map's HUD drives it: the finish button of the order entry
// ends it (EndOrderEntry), then one dispatcher step or one province event
// step a frame, boxes confirmed through their click handlers. Whatever the
// program does not wire yet stays empty and does its neutral thing, so the
// run grows stronger as the computer player, the phases and the battles
// land. Used by the whole-game test and the turn benchmarks.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/services.h"

namespace headless {

struct Options {
  int32_t seed = 1;
  // The scenario's end moved to this many months after its start (0 keeps
  // it): the scenario file is copied into the overlay with the new date.
  int32_t endAfterMonths = 0;
  // A month that takes more dispatcher and event steps than this stalls.
  int64_t stepsPerMonth = 400000;
  // The fake clock's advance per frame.
  uint32_t frameMs = 100;
  // The tables' invariants checked after every phase of the execution (a
  // benchmark timing the game's own month leaves the harness's checks out).
  bool checkPhases = true;
};

class Game {
 public:
  Game() = default;
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  // Starts the engine (null device), wires the program and starts a new
  // computer-only game of scenario 0. False with `failure` set when it cannot.
  bool Start(const Options& options);
  // Plays the current month to the next order entry. False on a stall, a
  // broken invariant or the game's end (ended() then true, not a failure).
  bool PlayMonth();
  // The execution from PhaseCode 50 to the next order entry, as PlayMonth
  // runs it (for tables set up by hand).
  bool RunExecution();
  void Stop();

  bool ended() const { return ended_; }
  const std::string& failure() const { return failure_; }
  int64_t steps() const { return steps_; }
  // Checked after every phase; "" when every invariant holds.
  static std::string CheckInvariants();
  // A box of the HUD (by WindowMode) confirmed as a click of the player
  // would; the land battle box is known, others may be added.
  std::map<int32_t, std::function<void()>> boxHandlers;
  // Called after every phase with the phase just left (for tests).
  std::function<void(int32_t phase)> afterPhase;

 private:
  bool Step();
  void Fail(const std::string& what);

  platform::FakeClock clock_;
  Options options_;
  bool started_ = false;
  bool ended_ = false;
  std::string failure_;
  int64_t steps_ = 0;
};

// Shortened a scenario file's end date in the overlay: endTurnMonth/Year
// this many months after the start.
bool MoveScenarioEnd(int32_t months);

}  // namespace headless
