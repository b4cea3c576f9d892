#include "tests/game/flow/headless_game.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/game_wiring.h"
#include "engine/commands/core.h"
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
#include "game/map/frontend/victory.h"
#include "game/units/battle.h"
#include "game/units/unit_services.h"
#include "platform/fs.h"
#include "tests/support/game_engine.h"

namespace headless {

namespace gd = game::data;
namespace gf = game::flow;
namespace gu = game::units;

namespace {

// The finish button of the order entry's information box (origin 0, 0).
constexpr int32_t kFinishX = 200;
constexpr int32_t kFinishY = 360;

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

std::string Describe() {
  char text[256];
  std::snprintf(text, sizeof text, "%02d/%d PhaseCode %d BattleSubState %d battleProvince %d WindowMode %d EventStep %d",
                static_cast<int>(gd::TurnMonth), static_cast<int>(gd::TurnYear), static_cast<int>(gd::PhaseCode),
                static_cast<int>(gd::OrderExecutionState.BattleSubState),
                static_cast<int>(gd::OrderExecutionState.battleProvince), static_cast<int>(gd::WindowMode),
                static_cast<int>(gd::EventStep));
  return text;
}

// Members the program does not wire yet, filled with the subsystems that
// exist (the battle engine, the victory check).
// What the program wires itself stays as it is.
void FillWhatExists() {
  gf::UnitEntries u = gf::Units();
  if (!u.runBattleStep) u.runBattleStep = gu::RunBattleStep;
  if (!u.beginProvinceBattle) u.beginProvinceBattle = gu::BeginProvinceBattle;
  if (!u.cleanUpBattleProvince) u.cleanUpBattleProvince = gu::CleanUpBattleProvince;
  if (!u.focusCameraOnBattle) u.focusCameraOnBattle = gu::FocusCameraOnBattle;
  if (!u.isCarrierBased)
    u.isCarrierBased = [](int32_t p, int32_t s, int32_t k) -> int32_t { return gu::IsCarrierBased(p, s, k) ? 1 : 0; };
  gf::SetUnitEntries(std::move(u));

  gf::MapEntries m = gf::Map();
  if (!m.checkVictory) m.checkVictory = game::map::CheckVictory;
  gf::SetMapEntries(std::move(m));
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
  gd::LastBattleStepTime = 0;
}

}  // namespace

Game::~Game() { Stop(); }

bool MoveScenarioEnd(int32_t months) {
  const std::string file = "Valtoria\\datas\\valtoria.xml";
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(file, bytes)) return false;
  std::string text(bytes.begin(), bytes.end());
  auto attribute = [&](const std::string& key) -> size_t {
    const size_t at = text.find(key + "=\"");
    return at == std::string::npos ? at : at + key.size() + 2;
  };
  const size_t startMonth = attribute("turnMonth"), startYear = attribute("turnYear");
  const size_t endMonth = attribute("endTurnMonth"), endYear = attribute("endTurnYear");
  if (startMonth == std::string::npos || startYear == std::string::npos || endMonth == std::string::npos ||
      endYear == std::string::npos)
    return false;
  const int32_t month0 = std::atoi(text.c_str() + startMonth), year0 = std::atoi(text.c_str() + startYear);
  const int32_t total = (year0 * 12 + month0 - 1) + months;
  auto replace = [&](size_t at, int32_t value) {
    const size_t end = text.find('"', at);
    text.replace(at, end - at, std::to_string(value));
  };
  replace(endYear, total / 12);  // the later attribute first: the earlier positions stay
  replace(attribute("endTurnMonth"), total % 12 + 1);
  return platform::fs::ReplaceWriteBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

bool Game::Start(const Options& options) {
  Stop();
  options_ = options;
  ended_ = false;
  failure_.clear();
  platform::fs::ResetFolders();
  if (!testsupport::StartGameEngine(clock_, false)) {
    failure_ = "the engine did not start";
    return false;
  }
  started_ = true;
  ClearGameTables();
  app::WireGame();
  FillWhatExists();
  gf::InitGameStartup();
  if (options.endAfterMonths > 0 && !MoveScenarioEnd(options.endAfterMonths)) {
    failure_ = "the scenario's end could not be moved";
    return false;
  }
  SeedRandom(options.seed);
  // As the title does before it reads the data: the scene reset frees the
  // limb rows that the models' "polHit" and "limbDes" keys take.
  if (gf::Map().resetMapScene) gf::Map().resetMapScene(0);
  gd::XmlMode = gd::kXmlModeData;
  gd::LoadUniversalData(1);
  gd::XmlMode = gd::kXmlModeMenu;
  gd::AssignUnitCategories();
  gd::LoadMenuLayout();
  // As the program starts: the shared pictures and the menu graphics, which
  // cut the nations' flags out of their sheet and give each nation its flag
  // image (the scenario names sheet cells, whose numbers are the map's own
  // pictures: markers textured with them lost their texture when the map
  // changed its season).
  if (gf::Map().initColourTable) gf::Map().initColourTable();
  if (gf::Map().loadSharedImages) gf::Map().loadSharedImages();
  if (gf::Map().loadMenuGraphics) gf::Map().loadMenuGraphics();
  gd::GameState = 1;
  gd::FrontEndState = 0;
  gd::VictoryResult = 0;

  // The new game screen with no human nation: every nation a computer nation.
  for (int32_t n = 0; n < gd::kNationCount; ++n) gd::NationTable[n].playerControl = 0;
  gd::PlayerNation = -1;
  gd::ComputerOnlyGame = 1;
  gd::SinglePlayerGame = 1;
  gd::NetworkHost = gd::NetworkGame = gd::MailGame = gd::LobbyFlag = 0;
  gd::LocalNation = gd::PlayerNation;
  gd::ScenarioIndex = 0;
  gd::SaveCounter = gd::GameId = 0;
  const gd::ScenarioRecord& row = gd::ScenarioTable[0];
  gd::TurnDay = row.turnDay;
  gd::TurnMonth = row.turnMonth;
  gd::TurnYear = row.turnYear;
  gd::ProductionOneTurn = row.productionOneTurn;
  gf::ResetProvinceEvents();
  gf::ResetExecutionState();
  auto field = [](const char* text, size_t n) { return std::string(text, strnlen(text, n)); };
  gf::StartGame(0, field(row.datafile, sizeof row.datafile).c_str(),
                field(row.datafileprov, sizeof row.datafileprov).c_str(), field(row.folder, sizeof row.folder).c_str(),
                field(row.map1file, sizeof row.map1file).c_str(), field(row.map2file, sizeof row.map2file).c_str(), 0,
                0);
  const std::string broken = CheckInvariants();
  if (!broken.empty()) {
    Fail("after the start: " + broken);
    return false;
  }
  boxHandlers[gf::kLandBattleWindowMode] = [] {
    const gd::OrderExecutionRecord& e = gd::OrderExecutionState;
    if (e.BattleSubState == 0 && e.battleProvince >= 0) gf::HandleBattleBoxClick(kFinishX, kFinishY, e.attackerNation);
  };
  return true;
}

void Game::Fail(const std::string& what) {
  failure_ = what + " [" + Describe() + "]";
}

bool Game::Step() {
  clock_.Advance(options_.frameMs);
  gd::FrameTime = TimerMilliseconds();
  ++steps_;
  auto box = boxHandlers.find(gd::WindowMode);
  if (box != boxHandlers.end() && box->second) box->second();
  // As on the map: a running move or attack animation goes on, and the turn
  // waits for it.
  if (gd::SelectionState.animationState > 0) {
    gf::StepMapAnimation();
    return true;
  }
  if (gd::EventStep > 0) {
    gf::StepProvinceEvents(gd::FrameTime);
  } else if (gd::PhaseCode >= 50) {
    gf::RunExecutionPhase();
  }
  return true;
}

bool Game::PlayMonth() {
  if (!started_ || ended_ || !failure_.empty()) return false;
  const int32_t month = gd::TurnMonth, year = gd::TurnYear;
  if (gd::PhaseCode < 50) gd::EndOrderEntry(kFinishX, kFinishY);
  if (gd::PhaseCode != 50) {
    Fail("the finish button did not start the execution");
    return false;
  }
  if (!RunExecution()) return false;
  if (gd::TurnMonth == month && gd::TurnYear == year) {
    Fail("the month did not end");
    return false;
  }
  return true;
}

bool Game::RunExecution() {
  int32_t phase = gd::PhaseCode;
  const int64_t first = steps_;
  while (gd::PhaseCode >= 50 || gd::EventStep > 0) {
    if (steps_ - first > options_.stepsPerMonth) {
      Fail("stalled after " + std::to_string(steps_ - first) + " steps");
      return false;
    }
    Step();
    if (gd::VictoryResult != 0 || gd::FrontEndState > 0) {
      ended_ = true;
      return false;
    }
    if (gd::PhaseCode != phase) {
      if (afterPhase) afterPhase(phase);
      const std::string broken = options_.checkPhases ? CheckInvariants() : std::string();
      if (!broken.empty()) {
        Fail("after phase " + std::to_string(phase) + ": " + broken);
        return false;
      }
      phase = gd::PhaseCode;
    }
  }
  return true;
}

void Game::Stop() {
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
  std::set<int32_t> objects;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    const gd::ProvinceRecord& prov = gd::ProvinceTable[p];
    if (!InRange(prov.control, -1, gd::kNationCount - 1))
      return "province " + std::to_string(p) + " held by " + std::to_string(prov.control);
    for (int32_t s = 0; s < gd::kSideCount; ++s)
      for (int32_t k = 0; k < gd::kSlotCount; ++k) {
        const gd::UnitSlot& u = gd::UnitSlotTable[p][s][k];
        if (u.numbers <= 0) continue;
        const std::string where = "slot " + std::to_string(p) + "/" + std::to_string(s) + "/" + std::to_string(k);
        if (!InRange(u.nation, 0, gd::kNationCount - 1)) return where + " of nation " + std::to_string(u.nation);
        if (!InRange(u.unitType, 0, gd::kUnitTypeCount - 1)) return where + " of type " + std::to_string(u.unitType);
        if (!InRange(u.carriedBy, -1, gd::kSlotCount - 1) && u.carriedBy != -30000 && u.carriedBy != -30001)
          return where + " carried by " + std::to_string(u.carriedBy);
        for (int32_t object : {u.markerObject, u.unitObject, u.secondMarkerObject}) {
          if (object <= 0) continue;
          if (!objects.insert(object).second) return where + " shares object " + std::to_string(object);
        }
      }
  }
  for (int32_t n = 0; n < gd::kNationCount; ++n)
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
    for (const gd::MoveOrder& m : o.moves)
      if (m.count > 0 && (!InRange(m.fromProvince, 0, gd::kProvinceCount - 1) ||
                          !InRange(m.toProvince, 0, gd::kProvinceCount - 1) ||
                          !InRange(m.fromSide, 0, 1) || !InRange(m.fromSlot, 0, gd::kSlotCount - 1)))
        return "move of nation " + std::to_string(n) + " out of range";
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
