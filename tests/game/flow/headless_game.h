#pragma once
// A whole game played headless as the program plays it: the engine started
// with every module on the null device, a fake clock that only the frame
// limiter and the game's own waits move, a fresh user folder, the program's
// wiring (app::WireGame), its main routine's set-up and title (the settings
// file read as a player left it), the new game screen's START with every
// nation a computer nation, and then the program's state loop one pass a
// frame. The strategic frame does the rest as it does in ./play.sh: the HUD
// steps the turn only while the map takes input (OrderWindowFlag), the
// computer-only run ends every order phase and confirms every box after its
// three seconds, the orders-complete box writes the computer nations' order
// files and hands the turn over, and the battles, moves and reports run on
// the map. Used by the whole-game tests and the turn benchmarks.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/services.h"

namespace headless {

struct Options {
  int32_t seed = 1;
  // The scenario's end moved to this many months after its start (0 keeps
  // it): the scenario file is copied into the overlay with the new date.
  int32_t endAfterMonths = 0;
  // A month that takes more frames than this stalls.
  int64_t stepsPerMonth = 200000;
  // Frames in which nothing the turn shows changes before the run counts
  // as frozen (a box nobody closes, a stepper that never runs again).
  int64_t frozenFrames = 20000;
  // Milliseconds the fake clock moves at every frame on top of what the
  // frame limiter and the game's waits move it (a benchmark lets every
  // battle pause pass at once).
  uint32_t frameMs = 0;
  // The settings file's battle speed (0-100) a player chose; below 0 the
  // file the program writes on its first start (its defaults).
  int32_t battleSpeed = -1;
  // Frames drawn: every Nth (1: all; 0: none, as nobody looks at a headless
  // run). The others run the same but the device draws none of them, as a
  // scripted run of the program skips the frames nobody looks at
  // (VALTORIA_DRAW_EVERY).
  int32_t drawEvery = 0;
  // The tables' invariants checked after every phase of the execution (a
  // benchmark timing the game's own month leaves the harness's checks out).
  bool checkPhases = true;
};

// A computer-only game as the program plays it from its main menu: its
// frame limiter's pace, the settings its first start writes; one frame in
// eight drawn (the game runs the same on the others). The whole-game
// benchmark plays these.
Options ProgramGameOptions(int32_t seed);

// What the run saw: the battles begun in phases 51, 52 and 53, the boxes
// opened (by WindowMode) and the provinces that changed hands.
struct Tally {
  int64_t battles[3] = {0, 0, 0};
  int64_t researchReports = 0;
  int64_t conquests = 0;
  std::map<int32_t, int64_t> boxes;
};

class Game {
 public:
  Game() = default;
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  // Starts the engine (null device), wires the program, runs its title and
  // starts a new computer-only game of scenario 0. False with `failure` set
  // when it cannot.
  bool Start(const Options& options);
  // Plays frames from the current month into the next month's order entry.
  // False on a stall, a freeze, a broken invariant or the game's end
  // (ended() then true, not a failure).
  bool PlayMonth();
  // Plays frames from the execution (PhaseCode 50 or more) to the next
  // order entry, as PlayMonth runs it (for tables set up by hand: the map is
  // first left as the hand-over to the execution leaves it).
  bool RunExecution();
  // After the game's end: frames of the program's state loop as they come
  // (the end-of-game screen, then the main menu) until `done` holds, at most
  // `limit` of them; false when it never held.
  bool PlayAfterTheEnd(const std::function<bool()>& done, int64_t limit);
  // The main menu's way into a new computer-only game of scenario 0 once
  // more, in the running program (after the end of the last one); a seed
  // above 0 is the one the program then plays with (as VALTORIA_SEED would
  // give it), else the last game's.
  bool StartAnotherGame(int32_t seed = 0);
  // Plays frames until `done` holds (at most stepsPerMonth of them).
  bool PlayUntil(const std::function<bool()>& done) { return RunUntil(done, options_.stepsPerMonth); }
  void Stop();

  bool ended() const { return ended_; }
  const std::string& failure() const { return failure_; }
  int64_t steps() const { return steps_; }
  const Tally& tally() const { return tally_; }
  // Checked after every phase; "" when every invariant holds.
  static std::string CheckInvariants();
  // Called in each frame before the program's pass while the box of that
  // WindowMode is open: what a player does there (tests). Without one the
  // program answers its boxes itself, as a computer-only game does.
  std::map<int32_t, std::function<void()>> boxHandlers;
  // Called after every phase of the execution with the phase just left.
  std::function<void(int32_t phase)> afterPhase;

 private:
  // One pass of the program's state loop; false when the run has to stop.
  bool Step();
  // The new game screen's START with every nation left to the computer.
  bool BeginComputerOnlyGame();
  bool RunUntil(const std::function<bool()>& done, int64_t limit);
  void Observe();
  void Fail(const std::string& what);

  platform::FakeClock clock_;
  Options options_;
  bool started_ = false;
  bool ended_ = false;
  std::string failure_;
  int64_t steps_ = 0;
  int32_t state_ = 1;
  int32_t phase_ = 0;
  Tally tally_;
  // The scenario file as it was before its end was moved: put back when the
  // game stops, so that the next game of the process plays the shipped end.
  std::vector<uint8_t> scenarioBeforeMove_;
  bool scenarioMoved_ = false;
  // The last frame's turn state, to see battles begin and the run freeze.
  int32_t lastSubState_ = 0;
  int32_t lastWindowMode_ = 0;
  uint64_t lastKey_ = 0;
  int64_t sameKeyFrames_ = 0;
  int32_t holders_[160] = {};
};

}  // namespace headless
