#include "tests/game/flow/headless_game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_wiring.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/input.h"
#include "engine/core/core.h"
#include "game/data/calendar.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/menu_layout.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/flow/entries.h"
#include "game/flow/event_scripts.h"
#include "game/flow/execution.h"
#include "game/flow/flow.h"
#include "game/flow/land_battle.h"
#include "game/flow/start_game.h"
#include "game/flow/strategic_frame.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/victory.h"
#include "game/units/battle.h"
#include "game/units/unit_services.h"
#include "platform/fs.h"
#include "tests/game/flow/scenario_end.h"
#include "platform/skipped_frames.h"
#include "tests/support/game_engine.h"

namespace headless {

namespace gd = game::data;
namespace gf = game::flow;
namespace gu = game::units;

namespace {

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

std::string Describe() {
  char text[320];
  std::snprintf(text, sizeof text,
                "%02d/%d PhaseCode %d BattleSubState %d battleProvince %d WindowMode %d OrderWindowFlag %d "
                "EventStep %d animation %d",
                static_cast<int>(gd::TurnMonth), static_cast<int>(gd::TurnYear), static_cast<int>(gd::PhaseCode),
                static_cast<int>(gd::OrderExecutionState.BattleSubState),
                static_cast<int>(gd::OrderExecutionState.battleProvince), static_cast<int>(gd::WindowMode),
                static_cast<int>(gd::OrderWindowFlag), static_cast<int>(gd::EventStep),
                static_cast<int>(gd::SelectionState.animationState));
  return text;
}

// A fresh process's tables: what an earlier game in this process left goes.
void ClearGameTables() {
  std::memset(gd::ProvinceTable, 0, sizeof gd::ProvinceTable);
  std::memset(gd::UnitSlotTable, 0, sizeof gd::UnitSlotTable);
  std::memset(gd::PathTable, 0, sizeof gd::PathTable);
  std::memset(gd::CityTable, 0, sizeof gd::CityTable);
  std::memset(gd::CityBuildingTable, 0, sizeof gd::CityBuildingTable);
  std::memset(gd::ProvinceCityTable, 0, sizeof gd::ProvinceCityTable);
  std::memset(gd::ProductionQueue, 0, sizeof gd::ProductionQueue);
  std::memset(gd::StockTable, 0, sizeof gd::StockTable);
  std::memset(gd::ResearchClassTable, 0, sizeof gd::ResearchClassTable);
  std::memset(gd::SideTable, 0, sizeof gd::SideTable);
  std::memset(gd::RelationTable, 0, sizeof gd::RelationTable);
  std::memset(gd::NationTable, 0, sizeof gd::NationTable);
  std::memset(gd::NationAdminTable, 0, sizeof gd::NationAdminTable);
  std::memset(gd::PlayableNationTable, 0, sizeof gd::PlayableNationTable);
  std::memset(gd::ObjectiveCounterTable, 0, sizeof gd::ObjectiveCounterTable);
  std::memset(gd::ProvinceObjectTable, 0, sizeof gd::ProvinceObjectTable);
  gd::ResetAllOrders();
  gd::PhaseCode = 0;
  gd::EventStep = 0;
  gd::WindowMode = 0;
  gd::OrderWindowFlag = 0;
  gd::BattleStepTime = 0;
  gd::VictoryResult = 0;
  gd::SelectionState = {};
}

// The object numbers that the stacks name, each looked for among those met
// before: an open-addressed set in one block (a tree node a number cost
// more than the rest of the check). Room for every number the slots can
// name, so a look always ends at the number or at a free place. The block
// is kept from check to check: a place holds a number of this check only
// when its mark is this check's (no clearing of the block at every check).
class ObjectNumbers {
 public:
  ObjectNumbers() : places_(Places()) { ++places_.check; }
  // False when the number was already there.
  bool Insert(int32_t object) {
    uint32_t at = (static_cast<uint32_t>(object) * 2654435761u) >> (32 - kRoomBits);
    for (;; at = (at + 1) & (kRoom - 1)) {
      Place& place = places_.at[at];
      if (place.check != places_.check) {
        place = {object, places_.check};
        return true;
      }
      if (place.number == object) return false;
    }
  }

 private:
  static constexpr uint32_t kRoomBits = 14;
  static constexpr uint32_t kRoom = 1u << kRoomBits;  // above 3 numbers in each slot of every province
  static_assert(kRoom > 3u * gd::kProvinceCount * gd::kSideCount * gd::kSlotCount);
  struct Place {
    int32_t number;
    uint32_t check;  // the check that put the number here (0: none yet)
  };
  struct Block {
    Place at[kRoom] = {};
    uint32_t check = 0;
  };
  static Block& Places() {
    static thread_local Block block;
    return block;
  }
  Block& places_;
};

// One value after another into the hash, each as it is read (no table of
// them built first).
template <typename... Values>
uint64_t HashValues(Values... values) {
  uint64_t key = 1469598103934665603ull;
  ((key = (key ^ static_cast<uint64_t>(static_cast<int64_t>(values))) * 1099511628211ull), ...);
  return key;
}

// What the turn shows this frame: when none of it changes for long, the run is frozen.
uint64_t TurnKey() {
  const gd::OrderExecutionRecord& e = gd::OrderExecutionState;
  const gd::SelectionStateRecord& s = gd::SelectionState;
  return HashValues(gd::PhaseCode, gd::WindowMode, gd::OrderWindowFlag, gd::EventStep, gd::TurnMonth,
                    e.BattleSubState, e.battleProvince, e.battleRound, e.shotState, e.shotValue, e.firingSide,
                    e.firingSlot, e.targetSide, e.targetSlot, e.attackingSide, e.movesStarted, e.battleCounterA,
                    e.battleCounterC, s.animationState, static_cast<int64_t>(s.animationValue * 16.0f), gf::MovePass,
                    gf::MoveScanIndex, gf::ContactScanProvince, gf::SeaBattleScanProvince, gd::OrderCounter);
}

void UseSeed(int32_t seed) { setenv("VALTORIA_SEED", std::to_string(seed).c_str(), 1); }

}  // namespace

Options ProgramGameOptions(int32_t seed) {
  Options options;
  options.seed = seed;
  options.drawEvery = 8;
  return options;
}

Game::~Game() { Stop(); }

bool Game::Start(const Options& options) {
  Stop();
  options_ = options;
  ended_ = false;
  failure_.clear();
  steps_ = 0;
  tally_ = Tally{};
  if (!testsupport::StartGameEngine(clock_, false)) {
    failure_ = "the engine did not start";
    return false;
  }
  started_ = true;
  // The title and the game's start are drawn only when every frame is.
  platform::SetDrawingSkipped(GetDirect3DDevice(), options.drawEvery != 1);
  ClearGameTables();
  app::WireGame();
  // The working folder and the save folders, where the moved scenario end goes.
  gf::InitGameStartup();
  if (options.endAfterMonths > 0) {
    if (!MoveScenarioEnd(options.endAfterMonths, scenarioBeforeMove_)) {
      failure_ = "the scenario's end could not be moved";
      return false;
    }
    scenarioMoved_ = true;
  }
  // The program's main routine: its set-up, then the title, which reads the
  // settings file (a first start writes the defaults), the data and the
  // pictures. Its waits move the fake clock.
  gf::PrepareGameLoop();
  state_ = gf::RunLoopPass(gf::kStateFirstStart);
  if (options.battleSpeed >= 0) {
    // As the options screen stores a player's choice.
    gd::GameSettings.battleSpeed = options.battleSpeed;
    gd::SideSwitchPause = options.battleSpeed * 8000 / 100;
    gd::SaveSettings();
  }
  // The program's seed, as a scripted run fixes it (VALTORIA_SEED): the
  // start of every game seeds the generator with it.
  UseSeed(options.seed);
  SeedRandom(options.seed);
  // The pointer rests in the middle of the map (at an edge it would scroll
  // the camera in every frame, and the map takes no click then).
  PositionMouse(400, 300);
  return BeginComputerOnlyGame();
}

bool Game::StartAnotherGame(int32_t seed) {
  if (!started_) return false;
  if (seed > 0) {
    options_.seed = seed;
    UseSeed(seed);
  }
  ended_ = false;
  failure_.clear();
  return BeginComputerOnlyGame();
}

bool Game::BeginComputerOnlyGame() {
  // The new game screen with every nation left to the computer, START.
  for (int32_t n = 0; n < gd::kNationCount; ++n)
    if (gd::NationTable[n].playerControl > 0) gd::NationTable[n].playerControl = 0;
  gd::PlayerNation = -1;
  gd::ComputerOnlyGame = 1;
  gd::FrontEndState = game::map::kFrontEndNone;
  game::map::StartSinglePlayerGame(0);
  state_ = gd::GameState;
  phase_ = gd::PhaseCode;
  lastSubState_ = gd::OrderExecutionState.BattleSubState;
  lastWindowMode_ = gd::WindowMode;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) holders_[p] = gd::ProvinceTable[p].control;
  const std::string broken = CheckInvariants();
  if (!broken.empty()) {
    Fail("after the start: " + broken);
    return false;
  }
  return true;
}

void Game::Fail(const std::string& what) {
  failure_ = what + " [" + Describe() + "]";
}

void Game::Observe() {
  const gd::OrderExecutionRecord& e = gd::OrderExecutionState;
  if (e.BattleSubState == 2 && lastSubState_ != 2 && InRange(gd::PhaseCode, 51, 53))
    ++tally_.battles[gd::PhaseCode - 51];
  lastSubState_ = e.BattleSubState;
  if (gd::WindowMode != lastWindowMode_ && gd::WindowMode > 0) {
    ++tally_.boxes[gd::WindowMode];
    if (gd::WindowMode == 11001) ++tally_.researchReports;
  }
  lastWindowMode_ = gd::WindowMode;
  // Provinces change hands in few of the frames: all holders are compared at
  // once, in one straight run of loads (no loop to keep), and walked one by
  // one only in a frame where one of them changed.
  int32_t changed = 0;
#pragma GCC unroll 160
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) changed |= gd::ProvinceTable[p].control ^ holders_[p];
  if (changed == 0) return;
  const bool counted = gd::PhaseCode >= 50;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    if (gd::ProvinceTable[p].control == holders_[p]) continue;
    if (counted) ++tally_.conquests;
    holders_[p] = gd::ProvinceTable[p].control;
  }
}

bool Game::Step() {
  if (options_.frameMs > 0) clock_.Advance(options_.frameMs);
  ++steps_;
  platform::SetDrawingSkipped(GetDirect3DDevice(), options_.drawEvery <= 0 || steps_ % options_.drawEvery != 0);
  auto box = boxHandlers.find(gd::WindowMode);
  if (gd::OrderWindowFlag == 0 && box != boxHandlers.end() && box->second) box->second();
  state_ = gf::RunLoopPass(state_);
  Observe();
  // The victory check opens the end-of-game screen (FrontEndState 11) with
  // its result; the result itself stays until the next check.
  if (gd::FrontEndState > 0 || state_ == gf::kStateEnd) {
    ended_ = true;
    return false;
  }
  if (gd::PhaseCode != phase_) {
    const int32_t left = phase_;
    phase_ = gd::PhaseCode;
    if (left >= 50) {
      if (afterPhase) afterPhase(left);
      const std::string broken = options_.checkPhases ? CheckInvariants() : std::string();
      if (!broken.empty()) {
        Fail("after phase " + std::to_string(left) + ": " + broken);
        return false;
      }
    }
  }
  const uint64_t key = TurnKey();
  sameKeyFrames_ = key == lastKey_ ? sameKeyFrames_ + 1 : 0;
  lastKey_ = key;
  if (sameKeyFrames_ > options_.frozenFrames) {
    Fail("frozen for " + std::to_string(sameKeyFrames_) + " frames");
    return false;
  }
  return true;
}

bool Game::PlayAfterTheEnd(const std::function<bool()>& done, int64_t limit) {
  if (!started_) return false;
  for (int64_t i = 0; i < limit && !done(); ++i) {
    if (options_.frameMs > 0) clock_.Advance(options_.frameMs);
    ++steps_;
    state_ = gf::RunLoopPass(state_);
  }
  return done();
}

bool Game::RunUntil(const std::function<bool()>& done, int64_t limit) {
  if (!started_ || ended_ || !failure_.empty()) return false;
  const int64_t first = steps_;
  while (!done()) {
    if (steps_ - first > limit) {
      Fail("stalled after " + std::to_string(steps_ - first) + " frames");
      return false;
    }
    if (!Step()) return false;
  }
  return true;
}

bool Game::PlayMonth() {
  const int32_t month = gd::TurnMonth, year = gd::TurnYear;
  return RunUntil(
      [month, year] {
        return (gd::TurnMonth != month || gd::TurnYear != year) && gd::PhaseCode < 50 && gd::EventStep == 0;
      },
      options_.stepsPerMonth);
}

bool Game::RunExecution() {
  // An execution set up by hand starts as the hand-over leaves the map: no
  // box open, the map taking input, so that the HUD steps the execution.
  if (started_ && gd::PhaseCode >= 50) {
    gd::WindowMode = 0;
    gd::OrderWindowFlag = 1;
  }
  return RunUntil([] { return gd::PhaseCode < 50 && gd::EventStep == 0; }, options_.stepsPerMonth);
}

void Game::Stop() {
  if (scenarioMoved_) {
    platform::fs::ReplaceWriteBytes(kScenarioFile, scenarioBeforeMove_);
    scenarioMoved_ = false;
  }
  if (!started_) return;
  gf::ResetProvinceEvents();
  gf::SetEventScriptHooks({});
  app::UnwireGame();
  engine::core::ShutdownEngine();
  engine::core::ResetEngineForTests();
  platform::SetClock(nullptr);
  started_ = false;
}

std::string Game::CheckInvariants() {
  ObjectNumbers objects;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    const gd::ProvinceRecord& prov = gd::ProvinceTable[p];
    if (!InRange(prov.control, -1, gd::kNationCount - 1))
      return "province " + std::to_string(p) + " held by " + std::to_string(prov.control);
    for (int32_t s = 0; s < gd::kSideCount; ++s)
      for (int32_t k = 0; k < gd::kSlotCount; ++k) {
        const gd::UnitSlot& u = gd::UnitSlotTable[p][s][k];
        if (u.numbers <= 0) continue;
        auto where = [&] { return "slot " + std::to_string(p) + "/" + std::to_string(s) + "/" + std::to_string(k); };
        if (!InRange(u.nation, 0, gd::kNationCount - 1)) return where() + " of nation " + std::to_string(u.nation);
        if (!InRange(u.unitType, 0, gd::kUnitTypeCount - 1))
          return where() + " of type " + std::to_string(u.unitType);
        if (!InRange(u.carriedBy, -1, gd::kSlotCount - 1) && u.carriedBy != -30000 && u.carriedBy != -30001)
          return where() + " carried by " + std::to_string(u.carriedBy);
        for (int32_t object : {u.markerObject, u.unitObject, u.secondMarkerObject}) {
          if (object <= 0) continue;
          if (!objects.Insert(object)) return where() + " shares object " + std::to_string(object);
        }
      }
  }
  // A major's research orders are paid whatever its stock holds when they
  // are carried out, so a major's stock may go below zero; nothing else may.
  for (int32_t n = gd::kMajorCount; n < gd::kNationCount; ++n)
    if (gd::StockTable[n].pp < 0) return "nation " + std::to_string(n) + " has " + std::to_string(gd::StockTable[n].pp) + " PP";
  for (int32_t c = 0; c < gd::kCityCount; ++c)
    if (!InRange(gd::CityTable[c].control, -1, gd::kNationCount - 1))
      return "city " + std::to_string(c) + " held by " + std::to_string(gd::CityTable[c].control);
  for (int32_t i = 0; i < gd::kProductionQueueSize; ++i) {
    const gd::ProductionEntry& q = gd::ProductionQueue[i];
    if (q.numbers <= 0) continue;
    if (!InRange(q.nation, 0, gd::kNationCount - 1) || !InRange(q.unitType, 0, gd::kUnitTypeCount - 1) ||
        !InRange(q.city, -1, gd::kCityCount - 1))
      return "production entry " + std::to_string(i) + " out of range";
  }
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    const gd::NationOrders& o = gd::NationOrderTable[n];
    for (const gd::OffensiveOrder& f : o.offensives)
      if (f.orderNumber > 0 && !InRange(f.province, 0, gd::kProvinceCount - 1))
        return "offensive of nation " + std::to_string(n) + " on " + std::to_string(f.province);
    for (int32_t i = 0; i < gd::kMoveOrderCount; ++i) {
      const gd::MoveOrder& m = o.moves[i];
      if (m.count > 0 && (!InRange(m.fromProvince, 0, gd::kProvinceCount - 1) ||
                          !InRange(m.toProvince, 0, gd::kProvinceCount - 1) ||
                          !InRange(m.fromSide, 0, 1) || !InRange(m.fromSlot, 0, gd::kSlotCount - 1)))
        return "move " + std::to_string(i) + " of nation " + std::to_string(n) + " out of range: from " +
               std::to_string(m.fromProvince) + "/" + std::to_string(m.fromSide) + "/" + std::to_string(m.fromSlot) +
               " to " + std::to_string(m.toProvince) + " count " + std::to_string(m.count) + " order " +
               std::to_string(m.orderNumber) + " phase " + std::to_string(m.phase) + " done " +
               std::to_string(m.moveDone);
    }
    for (const gd::ProductionOrder& p : o.production)
      if (p.count > 0 && p.orderNumber > 0 &&
          (!InRange(p.city, 0, gd::kCityCount - 1) || !InRange(p.unitType, 0, gd::kUnitTypeCount - 1)))
        return "production order of nation " + std::to_string(n) + " out of range";
  }
  const bool orderEntry = InRange(gd::PhaseCode, 0, 20);
  if (!orderEntry && !InRange(gd::PhaseCode, 50, 60)) return "PhaseCode " + std::to_string(gd::PhaseCode);
  if (!InRange(gd::OrderExecutionState.BattleSubState, 0, 3))
    return "BattleSubState " + std::to_string(gd::OrderExecutionState.BattleSubState);
  return "";
}

}  // namespace headless
