// One machine of a whole network game on 127.0.0.1: the program's engine on
// the null backends, wired as the program wires it, the sample scenario, and
// the frames of the strategic map driven as the HUD drives them. The game's
// clock runs at four times real speed (the transport keeps real time). Every
// process ends by itself within its limit.
//
//   net_game_player host <folder> <seconds> <own nation> <client nations> [options]
//   net_game_player client <folder> <seconds> <own nation> <host nation> <client nations> [options]
//   net_game_player rogue <folder> <seconds> <own nation> <host nation> <client nations> <case>
//   net_game_player lobby-host <folder> <seconds> <own nation> <client nations>
//   net_game_player lobby-client <folder> <seconds> <own nation> <ports>
//
// <client nations> is a comma list of the nations the clients play, each
// client joining under the player name "nation <n>"; the machines meet in the
// game's lobbies, which start the sample scenario. Options of a client:
// "hold" waits for the test's "go" file before it finishes its orders,
// "research" gives a production and a research order the order entry allows; of the host and of a client:
// "air-attacks=<province>" orders every air stack of the player's nation to
// attack that province (in the first month); "to-the-end=<months>" plays the
// game to its end, the scenario's end moved that many months after its start. Once its month is over the host stays
// until the test's "leave" file comes (the clients have ended their month
// too), then leaves first; a client stays until its host has left. A rogue joins like any client, waits for
// its "go" file and sends the crafted record of its case (see RogueCases).
// A lobby host holds its lobby open until its "go" file comes; a lobby
// client searches the sessions on the comma list of ports, joins the first
// it finds and lists the others in its session rows.
// What each process leaves in its folder is named in loopback_game.h; with
// VALTORIA_MOVE_TRACE set it also writes its move trace there.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/game_wiring.h"
#include "app/modules.h"
#include "engine/commands/core.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/commands/object3d.h"
#include "engine/commands/system.h"
#include "engine/core/core.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/menu_layout.h"
#include "game/data/net_tables.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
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
#include "game/flow/month_end.h"
#include "game/flow/production.h"
#include "game/flow/research.h"
#include "game/flow/start_game.h"
#include "game/flow/strategic_frame.h"
#include "game/map/frontend/victory.h"
#include "game/net/control_records.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/orders.h"
#include "game/net/remote_calls.h"
#include "game/units/battle.h"
#include "game/units/unit_services.h"
#include "loopback_game.h"
#include "meeting.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window.h"
#include "tests/game/flow/scenario_end.h"

namespace {

namespace gd = game::data;
namespace gf = game::flow;
namespace gn = game::net;
namespace gu = game::units;
using loopback::AppendText;
using loopback::WriteText;

// The game's clock: faster than the real clock by loopback::kGameSpeed,
// its waits that much shorter.
// While the players meet in the lobbies it runs at real speed, as the
// session's joins and the lobbies' silence limits wait on it.
class FastClock : public platform::Clock {
 public:
  uint32_t Milliseconds() override {
    const int64_t real = loopback::RealMilliseconds();
    return static_cast<uint32_t>(base_ + (real - realBase_) * rate_);
  }
  void Sleep(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t{ms} * 1000 / rate_));
  }
  void SetRate(int64_t rate) {
    base_ = Milliseconds();
    realBase_ = loopback::RealMilliseconds();
    rate_ = rate;
  }

 private:
  int64_t base_ = 1000;
  int64_t realBase_ = loopback::RealMilliseconds();
  int64_t rate_ = 1;
};

constexpr int32_t kFinishX = 200;  // the order entry's finish button (box origin 0, 0)
constexpr int32_t kFinishY = 360;

FastClock gameClock;
std::string folder;
// With "to-the-end=<months>" the scenario ends that many months after its
// start (moved in this process's own copy of the data) and the game is
// played month by month to its end.
int32_t endAfterMonths = 0;
// Where the game stands, for the events file: "meeting", "month" (from the
// start of the game to the end of its first month), "after the month".
const char* stage = "meeting";
int32_t firstMonth = 0, firstYear = 0;
// The nation this machine's player leads (-1 before the game starts).
int32_t ownNation = -1;

// The stage now: the month is over as soon as the date has moved on (the
// others may leave while this machine still ends its month).
std::string Stage() {
  // A game played to its end is over only when the game is.
  if (endAfterMonths > 0) return stage;
  if (std::string(stage) == "month" && (gd::TurnMonth != firstMonth || gd::TurnYear != firstYear))
    return "after the month";
  return stage;
}

std::string In(const char* name) { return folder + "/" + name; }

bool Exists(const std::string& path) {
  struct stat s{};
  return stat(path.c_str(), &s) == 0;
}

[[noreturn]] void End(const std::string& how, int code) {
  WriteText(In(loopback::kDone), how + "\n");
  std::fflush(nullptr);
  _exit(code);
}

void WriteExecutionEnd();

// The move trace (VALTORIA_MOVE_TRACE set): the stacks of a province, one
// "<side>/<slot>:n<nation> t<type> u<units> f<free> tp<target> tn<target
// count> c<carried by> a<active> o<free for orders> m<marker> v<model>" a
// stack ("!" after an object this machine does not have).
bool Tracing() {
  static const bool trace = std::getenv("VALTORIA_MOVE_TRACE") != nullptr;
  return trace;
}

std::string ProvinceStacks(int32_t p) {
  if (p < 0 || p >= gd::kProvinceCount) return "-";
  auto object = [](int32_t o) { return std::to_string(o) + (o > 0 && ObjectExist(o) ? "" : "!"); };
  std::string out = std::to_string(p) + " [";
  for (int32_t side = 0; side < gd::kSideCount; ++side)
    for (int32_t k = 0; k < gd::kSlotCount; ++k) {
      const gd::UnitSlot& s = gd::UnitSlotTable[p][side][k];
      if (s.numbers <= 0) continue;
      out += " " + std::to_string(side) + "/" + std::to_string(k) + ":n" + std::to_string(s.nation) + " t" +
             std::to_string(s.unitType) + " u" + std::to_string(s.numbers) + " f" + std::to_string(s.freeNumbers) +
             " tp" + std::to_string(s.targetProv) + " tn" + std::to_string(s.targetNumbers) + " c" +
             std::to_string(s.carriedBy) + " a" + std::to_string(s.active) + " o" + std::to_string(s.freeForOrders) +
             " m" + object(s.markerObject) + " v" + object(s.unitObject);
    }
  return out + " ]";
}

// Every stack of the map in the trace, headed "<when> <month> ms <real ms>".
void TraceAllStacks(const std::string& when) {
  if (!Tracing()) return;
  std::string all;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    const std::string line = ProvinceStacks(p);
    if (line.find(':') != std::string::npos) all += line + "\n";
  }
  AppendText(In(loopback::kMoveTrace), when + " " + std::to_string(gd::TurnMonth) + " ms " +
                                           std::to_string(loopback::RealMilliseconds()) + "\n" + all);
}

// A move in the moves file (see loopback_game.h).
void NoteMove(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target) {
  AppendText(In(loopback::kMoves), std::to_string(gd::TurnMonth) + " " + std::to_string(gd::TurnYear) + " | " +
                                       std::to_string(nation) + " " + std::to_string(province) + " " +
                                       std::to_string(side) + " " + std::to_string(slot) + " " +
                                       std::to_string(count) + " -> " + std::to_string(target));
}

// The host's move calls (101 a battle's, 114 the movement phase's) as it
// queues them, whichever module sends them.
void NoteMoveCall(int32_t type, const float* v) {
  if (!gd::NetworkHost || v == nullptr) return;
  auto i = [v](int n) { return static_cast<int32_t>(v[n]); };
  if (type == gn::kRemoteBattleMove) NoteMove(i(0), i(1), i(2), i(3), i(4), i(5));
  if (type == gn::kRemotePhaseMove) NoteMove(i(0), i(4), i(5), i(6), i(7), i(1));
}

// The stack mover, traced; `replay`: a client's replay of the host's move
// call, whose started moves go to the moves file.
template <typename Mover>
Mover TracedMover(Mover mover, bool replay) {
  return [mover, replay](int32_t a, int32_t p, int32_t s, int32_t k, int32_t n, int32_t t, int32_t ts, int32_t tk,
                         int32_t r, int32_t keep) -> int32_t {
    const std::string before = Tracing() ? " | before " + ProvinceStacks(p) + " " + ProvinceStacks(t) : "";
    const int32_t moved = mover ? mover(a, p, s, k, n, t, ts, tk, r, keep) : 0;
    if (moved && replay && !gd::NetworkHost) NoteMove(a, p, s, k, n, t);
    if (!Tracing()) return moved;
    const gd::SelectionStateRecord& sel = gd::SelectionState;
    const std::string where = std::to_string(sel.dialogProvince) + " " + std::to_string(sel.dialogCity) + " " +
                              std::to_string(sel.dialogBuilding);
    AppendText(In(loopback::kMoveTrace),
               std::to_string(gd::TurnMonth) + " " + std::to_string(gd::TurnYear) + " | " + std::to_string(a) + " " +
                   std::to_string(p) + " " + std::to_string(s) + " " + std::to_string(k) + " " + std::to_string(n) +
                   " to " + std::to_string(t) + " " + std::to_string(ts) + " " + std::to_string(tk) + " phase " +
                   std::to_string(gd::PhaseCode) + " ms " + std::to_string(loopback::RealMilliseconds()) +
                   (moved ? " started -> " + where : " refused") + before);
    return moved;
  };
}

// Members the program does not wire yet, filled with the subsystems that exist.
void FillWhatExists() {
  gf::UnitEntries u = gf::Units();
  // The moves made and replayed, and the host's move calls as it sends them.
  u.moveStackAlongPath = TracedMover(u.moveStackAlongPath, false);
  gn::RemoteHooks().moveStackAlongPath = TracedMover(gn::RemoteHooks().moveStackAlongPath, true);
  gf::NetEntries net = gf::Net();
  net.packNetRecord = [pack = net.packNetRecord](int32_t addressee, int32_t type, const char* text,
                                                 const float values[10]) {
    NoteMoveCall(type, values);
    if (pack) pack(addressee, type, text, values);
  };
  gf::SetNetEntries(std::move(net));
  gd::TurnHandOverServices handOver = gd::CurrentTurnHandOverServices();
  handOver.sendGameAction = [send = handOver.sendGameAction](int32_t addressee, int32_t type,
                                                             const float (&values)[10]) {
    NoteMoveCall(type, values);
    if (send) send(addressee, type, values);
  };
  gd::SetTurnHandOverServices(std::move(handOver));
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
  // A client's month end on the host's stop-reading byte.
  if (!gn::TickHooksRecord().endMonth) gn::TickHooksRecord().endMonth = gf::EndMonth;
  // The stacks as the execution left them, as the month end begins.
  gf::TurnEntries t = gf::Turn();
  t.monthEndHook = WriteExecutionEnd;
  gf::SetTurnEntries(std::move(t));
}

bool StartEngine() {
  platform::fs::ResetFolders();
  platform::SetBackend(platform::Backend::Null);
  platform::SetClock(&gameClock);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  return engine::core::StartEngine(links);
}

void LoadData() {
  app::WireGame();
  FillWhatExists();
  gf::InitGameStartup();
  if (endAfterMonths > 0) {
    std::vector<uint8_t> before;
    if (!headless::MoveScenarioEnd(endAfterMonths, before)) End("the scenario's end could not be moved", 2);
  }
  gd::XmlMode = gd::kXmlModeData;
  gd::LoadUniversalData(1);
  gd::XmlMode = gd::kXmlModeMenu;
  gd::AssignUnitCategories();
  gd::LoadMenuLayout();
  if (gf::Map().initColourTable) gf::Map().initColourTable();
  if (gf::Map().loadSharedImages) gf::Map().loadSharedImages();
  if (gf::Map().loadMenuGraphics) gf::Map().loadMenuGraphics();
  gd::GameState = 1;
  gd::FrontEndState = 0;
  gd::VictoryResult = 0;
}

// The battle box that is open now: "<phase> <province>" once as it opens.
void NoteBattleBox() {
  static bool open = false;
  const bool box = gd::WindowMode >= gf::kLandBattleWindowMode && gd::WindowMode <= gf::kLandBattleWindowMode + 2;
  if (box && !open)
    AppendText(In(loopback::kBattleBoxes), std::to_string(gd::PhaseCode) + " " +
                                                std::to_string(gd::OrderExecutionState.battleProvince));
  open = box;
}

// The stacks as the month's execution has left them, before the month end
// takes them over: one line a stack with units.
void WriteExecutionEnd() {
  if (Exists(In(loopback::kExecutionEnd))) return;
  std::string out;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (int32_t side = 0; side < gd::kSideCount; ++side)
      for (int32_t k = 0; k < gd::kSlotCount; ++k) {
        const gd::UnitSlot& s = gd::UnitSlotTable[p][side][k];
        if (s.numbers <= 0) continue;
        out += std::to_string(p) + " " + std::to_string(side) + " " + std::to_string(k) + " | nation " +
               std::to_string(s.nation) + " type " + std::to_string(s.unitType) + " units " +
               std::to_string(s.numbers) + " hits " + std::to_string(s.damage) + "\n";
      }
  WriteText(In(loopback::kExecutionEnd), out);
}

// One frame of the strategic map: the tick, a box confirmed as a player
// would, the animation, the province events and (on the host) the execution.
void Frame() {
  gd::FrameTime = TimerMilliseconds();
  gn::RunNetTick();
  NoteBattleBox();
  // The land, sea and air battle boxes (their modes follow each other),
  // answered as the program's click dispatcher answers a player's click: for
  // the machine's own nation, which counts only when it fights the battle
  // (the host refuses a client's answer for another nation, and the player
  // who sent it).
  if (gd::WindowMode >= gf::kLandBattleWindowMode && gd::WindowMode <= gf::kLandBattleWindowMode + 2) {
    const gd::OrderExecutionRecord& e = gd::OrderExecutionState;
    if (e.BattleSubState == 0 && e.battleProvince >= 0) gf::HandleBattleBoxClick(kFinishX, kFinishY, ownNation);
  }
  if (gd::SelectionState.animationState > 0) {
    gf::StepMapAnimation();
  } else if (gd::EventStep > 0) {
    gf::StepProvinceEvents(gd::FrameTime);
  } else if (gd::PhaseCode >= 50 && (!gd::NetworkGame || gd::NetworkHost)) {
    gf::RunExecutionPhase();
  }
  platform::SleepMilliseconds(10);
}

// A neighbour province of `province` reached by a link in use; -1 none.
int32_t Neighbour(int32_t province) {
  for (const gd::PathRecord& link : gd::PathTable[province])
    if (link.distance >= 1 && link.province >= 0 && link.province < gd::kProvinceCount && link.province != province)
      return link.province;
  return -1;
}

bool AirStack(const gd::UnitSlot& s, int32_t nation) {
  if (s.nation != nation || s.numbers <= 0 || s.carriedBy != -1 || s.unitType < 0 || s.unitType >= gd::kUnitTypeCount)
    return false;
  const int32_t code = gd::UnitTypeTable[s.unitType].categoryCode;
  return code == 3 || code == 4;  // fighters and bombers
}

// Attack orders (the air phase's) of every air stack of the nation on the
// province; from the order row's second entry on.
// A move of `count` units of the stack in slot `slot` of `from`'s first side to
// side `toSide` of `to`, carried by no one.
gd::MoveOrder StackMove(int32_t from, int32_t slot, int32_t to, int32_t toSide, int32_t count, int32_t orderNumber,
                        int32_t phase) {
  gd::MoveOrder m{};
  m.fromProvince = from;
  m.fromSide = 0;
  m.fromSlot = slot;
  m.fromCarrierSlot = -1;
  m.toProvince = to;
  m.toSide = toSide;
  m.toSlot = -1;
  m.toCarrierSlot = -1;
  m.count = count;
  m.orderNumber = orderNumber;
  m.phase = phase;
  return m;
}

void OrderAirAttacks(int32_t nation, int32_t target, gd::NationOrders& row) {
  if (target < 0 || target >= gd::kProvinceCount) return;
  int32_t next = 1;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (int32_t k = 0; k < gd::kSlotCount && next < gd::kMoveOrderCount; ++k) {
      const gd::UnitSlot& s = gd::UnitSlotTable[p][0][k];
      if (!AirStack(s, nation)) continue;
      gd::MoveOrder& m = row.moves[next];
      m = StackMove(p, k, target, 1, s.numbers, ++next, 7);
      m.moveDone = 1;  // an attack order
    }
}

// The orders a player gives: one move of its first land stack to a
// neighbour, the attacks of its air stacks on `airTarget` (-1: none), and one
// production order; with `research` that order and one research order are
// ones the order entry allows.
void EnterOrders(int32_t nation, bool research, int32_t airTarget) {
  gd::NationOrders& row = gd::NationOrderTable[nation];
  bool moved = false;
  for (int32_t p = 0; p < gd::kProvinceCount && !moved; ++p) {
    if (gd::ProvinceTable[p].control != nation || gd::ProvinceTable[p].terrain == 0) continue;
    const int32_t target = Neighbour(p);
    if (target < 0) continue;
    for (int32_t k = 0; k < gd::kSlotCount && !moved; ++k) {
      const gd::UnitSlot& s = gd::UnitSlotTable[p][0][k];
      if (s.nation != nation || s.numbers <= 0 || s.carriedBy != -1) continue;
      gd::MoveOrder& m = row.moves[0];
      m = StackMove(p, k, target, 0, 1, 1, 1);
      moved = true;
    }
  }
  OrderAirAttacks(nation, airTarget, row);
  if (!research) {
    // The armies of the battle games stay as their tests know them: the
    // production order of the first city, which the order entry would not
    // allow (a client's is refused by the host, a host's buys nothing there).
    for (int32_t c = 0; c < gd::kCityCount; ++c) {
      if (gd::CityTable[c].control != nation || gd::CityTable[c].nameEngl[0] == 0 || gd::CityTable[c].nameEngl[1] == 0)
        continue;
      row.production[0] = {c, 0, 1, 1, 10, 2};
      break;
    }
    return;
  }
  // Orders the order entry allows, in the order of its phases and each paid
  // at once from the stock as the windows pay it: the smallest level offered
  // (below half of the PP at hand) in the first class that shows an item
  // ahead, at the first research centre the map's click reaches; then one
  // unit of the cheapest type a factory the map's click reaches lists and
  // takes (its price within what is left and the factory's free capacity).
  int32_t stock = gd::StockTable[nation].pp;
  for (int32_t c = 0; c < gd::kCityCount && row.research[0].orderNumber <= 0; ++c) {
    if (!gf::ResearchCentreSelectable(nation, c)) continue;
    for (int32_t cls = 0; cls < gd::kResearchClassCount; ++cls) {
      int32_t months = 0;
      if (gf::NextResearchItem(nation, cls, months) <= 0) continue;
      int32_t costs[4] = {};
      gf::ResearchLevelCosts(gf::ComputeResearchCost(nation, cls), costs);
      if (!gf::ResearchLevelOffered(costs[0], stock)) continue;
      row.research[0] = {c, 0, cls, 1, costs[0], 2};
      stock -= costs[0];
      break;
    }
  }
  for (int32_t c = 0; c < gd::kCityCount; ++c) {
    for (int32_t t = 0; t < gd::kUnitTypeCount; ++t) {
      int32_t cost = 0;
      if (!gf::CheckProductionOrder(nation, c, 0, t, 1, cost).empty()) continue;
      if (gf::RefuseUnits(gf::FactoryLoadOf(c), t, 1, stock) != gf::UnitRefusal::kNone) continue;
      if (row.production[0].orderNumber <= 0 || cost < row.production[0].costPP)
        row.production[0] = {c, 0, t, 1, cost, 3};
    }
  }
}

// The finish button of a player's order entry: its own order file, then on
// a client the upload to the host, on the host the computer nations' files.
void FinishOrders(int32_t nation) {
  gd::WriteOrderFile(nation);
  WriteText(In(loopback::kOwnOrders), "");
  const std::vector<uint8_t> own = [&] {
    std::vector<uint8_t> bytes;
    platform::fs::ReadWholeFile(gd::OrderFilePath(nation), bytes);
    return bytes;
  }();
  WriteText(In(loopback::kOwnOrders), std::string(own.begin(), own.end()));
  gd::NationAdminTable[nation].lastOrderNumber = gd::OrderCounter;
  if (!gd::NetworkHost) {
    gn::UploadNationData();
  } else {
    for (int32_t n = 0; n < gd::kMajorCount; ++n)
      if (gd::NationTable[n].playerControl == 0 && gd::PlayableNationTable[gd::ScenarioIndex][n] >= 1)
        gd::WriteOrderFile(n);
  }
  WriteText(In(loopback::kFinishedMark), "");
}

std::vector<int32_t> Nations(const std::string& list) {
  std::vector<int32_t> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
  return out;
}

// Ends the process after `seconds` of real time whatever it does.
void Watchdog(int seconds) {
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    End("timed out", 3);
  }).detach();
}

void WaitForGo() {
  while (!Exists(In(loopback::kGoSignal))) {
    gn::RunNetTick();
    platform::SleepMilliseconds(10);
  }
}

// The host's order files of this month, copied beside the marks.
void CopyOrderFiles() {
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    std::vector<uint8_t> bytes;
    if (platform::fs::IsFile(gd::OrderFilePath(n)) && platform::fs::ReadWholeFile(gd::OrderFilePath(n), bytes))
      WriteText(In(("w" + std::to_string(n) + ".ord").c_str()), std::string(bytes.begin(), bytes.end()));
  }
}

// The game's end as this machine saw it: "<result> <front-end state>
// <month> <year>" once the game is over.
void WriteGameEnd() {
  WriteText(In(loopback::kGameEnd), std::to_string(gd::VictoryResult) + " " + std::to_string(gd::FrontEndState) +
                                        " " + std::to_string(gd::TurnMonth) + " " + std::to_string(gd::TurnYear) +
                                        "\n");
}

bool GameOver() { return gd::VictoryResult != 0 || gd::FrontEndState > 0; }

int PlayGame(const meeting::Plan& plan, const std::set<std::string>& options) {
  // The lobbies have started the game.
  firstMonth = gd::TurnMonth;
  firstYear = gd::TurnYear;
  stage = "month";
  gn::ResetPeerTimeStamps();
  gn::ResetNetTick();
  const int32_t own = plan.ownNation;
  ownNation = own;
  WriteText(In(loopback::kEntryMark), std::to_string(loopback::RealMilliseconds()) + "\n");
  int32_t airTarget = -1;
  for (const std::string& option : options)
    if (option.rfind("air-attacks=", 0) == 0) airTarget = std::atoi(option.c_str() + 12);
  for (int32_t played = 0;; ++played) {
    const int32_t month = gd::TurnMonth, year = gd::TurnYear;
    AppendText(In(loopback::kMonths), std::to_string(month) + " " + std::to_string(year));
    TraceAllStacks("orders");
    EnterOrders(own, played == 0 && options.count("research") != 0, played == 0 ? airTarget : -1);
    if (played == 0 && options.count("hold")) WaitForGo();
    FinishOrders(own);
    TraceAllStacks("finished");
    // The order entry ends on the host once every player is ready; a client
    // waits for the host's start message.
    bool executing = false;
    while (gd::NetworkGame && (gd::TurnMonth == month && gd::TurnYear == year) && !GameOver()) {
      if (gd::PhaseCode < 50 && gd::NetworkHost) gd::EndOrderEntry(kFinishX, kFinishY);
      if (!executing && gd::PhaseCode >= 50) {
        executing = true;
        if (gd::NetworkHost) CopyOrderFiles();
        TraceAllStacks("execution");
        WriteText(In(loopback::kExecutionMark),
                  std::to_string(gd::TurnMonth) + " " + std::to_string(gd::TurnYear) + "\n");
      }
      Frame();
    }
    // A host that leaves right after the result may end the session before
    // this loop sees the result: the game is over all the same.
    if (!gd::NetworkGame && !GameOver()) End("left the game", 1);
    std::vector<uint8_t> save;
    if (!platform::fs::ReadWholeFile(gd::kTemporarySaveGame, save)) End("no temporary savegame", 1);
    WriteText(In(loopback::kMonthSave), std::string(save.begin(), save.end()));
    WriteText(In(loopback::MonthSaveOf(played).c_str()), std::string(save.begin(), save.end()));
    if (GameOver()) WriteGameEnd();
    if (endAfterMonths <= 0 || GameOver()) break;
    // A month that ends as the game does is over on every machine together.
    if (played > endAfterMonths + 1) End("the game did not end", 1);
  }
  if (endAfterMonths > 0) {
    // The end-of-game screen's O.K.: each machine leaves the game for the
    // main menu by itself (the host tells the clients it has ended), as a
    // player does who has seen the result.
    stage = "left";
    gn::LeaveGameToMenu();
    if (gd::NetworkGame || NetSessionActive()) End("still in the game after leaving it", 1);
    return 0;
  }
  stage = "after the month";
  // The host stays until the test has seen every client end its month, then
  // leaves first; a client stays until its host has left (the lost host
  // ends the process). The watchdog bounds both.
  const bool host = gd::NetworkHost != 0;
  while (!host || !Exists(In(loopback::kLeaveSignal))) {
    gn::RunNetTick();
    platform::SleepMilliseconds(10);
  }
  return 0;
}

// The machines of a lobby test: the engine and the scenario's data, the
// lobby run until its work is done.
int RunLobby(const std::string& role, meeting::Plan& plan, const std::string& list) {
  const std::string data = folder + "/data", config = folder + "/config";
  mkdir(data.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (!StartEngine()) End("the engine did not start", 2);
  std::signal(SIGTERM, SIG_DFL);
  LoadData();
  if (role == "lobby-host") {
    plan.host = true;
    plan.opened = [] { WriteText(In(loopback::kOpenMark), ""); };
    plan.hostNation = plan.ownNation;
    plan.clientNations = Nations(list);
    meeting::UseLoopbackSearches();
    const bool held = meeting::HoldHostLobby(plan, [] { return Exists(In(loopback::kGoSignal)); });
    End(held ? "ok" : "the session did not open", held ? 0 : 2);
  }
  std::vector<uint16_t> ports;
  for (int32_t port : Nations(list)) ports.push_back(static_cast<uint16_t>(port));
  meeting::UseLoopbackSearchesOn(ports);
  const bool listed = meeting::ListLobbySessions(In(loopback::kSessionRows), ports.size() - 1, 240000);
  End(listed ? "ok" : "the other sessions were not listed", listed ? 0 : 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string role = argv[1];
  folder = argv[2];
  const int seconds = std::atoi(argv[3]);
  Watchdog(seconds);
  meeting::Plan plan;
  plan.ownNation = std::atoi(argv[4]);
  if (role == "lobby-host" || role == "lobby-client") return RunLobby(role, plan, argv[5]);
  int next = 5;
  if (role == "host") {
    plan.host = true;
    plan.hostNation = plan.ownNation;
  } else {
    plan.hostNation = std::atoi(argv[next++]);
  }
  if (next >= argc) return 2;
  plan.clientNations = Nations(argv[next++]);
  std::set<std::string> options;
  for (int i = next; i < argc; ++i) options.insert(argv[i]);
  for (const std::string& option : options)
    if (option.rfind("to-the-end=", 0) == 0) endAfterMonths = std::atoi(option.c_str() + 11);

  const std::string data = folder + "/data", config = folder + "/config";
  mkdir(data.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  platform::SetDataErrorCapture([](const platform::DataError& e) {
    AppendText(In(loopback::kLog), e.file + " | " + std::to_string(e.row) + " | " + e.key + " | " + e.text);
  });
  if (!StartEngine()) End("the engine did not start", 2);
  // The test ends a process by a signal (the window system's start took it over).
  std::signal(SIGTERM, SIG_DFL);
  if (role == "rogue") End(meeting::RunRogue(plan, folder, options.empty() ? "" : *options.begin()) == 0 ? "ok" : "failed", 0);
  LoadData();
  gn::TickHooksRecord().showBox = [](const std::vector<gn::NetBoxLine>& lines) {
    AppendText(In(loopback::kEvents), Stage() + " | box | " + lines[0].text + " | " +
                                          (lines.size() > 3 ? lines[3].text : "") + " | " +
                                          std::to_string(loopback::RealMilliseconds()));
  };
  gn::TickHooksRecord().leaveGameToMenu = [] {
    AppendText(In(loopback::kEvents), Stage() + " | lost host");
    // Once the month is over the host may go first.
    if (Stage() == "after the month") End("ok", 0);
    End("lost the host", 1);
  };
  gn::Hooks().dropPeer = [](int32_t row, const std::string& why) {
    AppendText(In(loopback::kEvents), Stage() + " | dropped | " + std::to_string(row) + " | " +
                                          std::to_string(loopback::RealMilliseconds()) + " | " + why);
    gn::DropLostPlayer(row, why);
  };
  // The game's clock speeds up as the lobby starts the game.
  plan.starting = [host = plan.host] {
    if (host) WriteText(In(loopback::kStartMark), std::to_string(loopback::RealMilliseconds()) + "\n");
    gameClock.SetRate(loopback::kGameSpeed);
    gf::ResetExecutionState();
  };
  if (!meeting::Meet(plan)) End("the players did not meet", 2);
  PlayGame(plan, options);
  if (NetSessionActive()) LeaveNetSession();
  End("ok", 0);
}
