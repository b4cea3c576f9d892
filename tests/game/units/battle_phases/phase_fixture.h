#pragma once
// Battle phase tests: the move fixture (real plates and models, a frame loop
// for moves) plus recording members for the battle phase hooks, a test double
// of the turn engine's ExecuteMovesIntoProvince that moves the ordered stacks
// through the real stack mover, and the remote actions a host sends.
#include <map>
#include <utility>
#include <vector>

#include "game/data/income.h"
#include "game/data/learning.h"
#include "game/data/order_files.h"
#include "game/data/settings.h"
#include "game/units/battle.h"
#include "game/units/battle_phases.h"
#include "tests/game/units/moves/move_fixture.h"

namespace unittest {

using namespace game::units;

class PhaseTest : public MoveTest {
 protected:
  void SetUp() override {
    MoveTest::SetUp();
    std::memset(&UnitTypeRatingTable, 0, sizeof UnitTypeRatingTable);
    std::memset(&ModelTable, 0, sizeof ModelTable);
    std::memset(&NationAdminTable, 0, sizeof NationAdminTable);
    std::memset(&AIProvinceWeightTable, 0, sizeof AIProvinceWeightTable);
    std::memset(&StockTable, 0, sizeof StockTable);
    std::memset(&ProductionQueue, 0, sizeof ProductionQueue);
    for (int32_t n = 0; n < kNationCount; ++n) {
      SideTable[n].member = n % 2 == 0 ? 1 : 2;
      SideTable[n].tendency = n % 2 == 0 ? -100 : 100;
      NationTable[n].playerControl = 0;
    }
    GameSettings.battleSpeed = 0;
    SideSwitchPause = 0;
    GameState = 1;
    NetworkGame = 0;
    NetworkHost = 0;
    SinglePlayerGame = 1;
    ComputerOnlyGame = 0;
    EventStep = 0;
    FrameTime = 100000;
    BattleStepTime = 0;
    StrategicTargetPresent = 0;
    SeaLandingBattle = 0;
    ClearBattleAnimation();
    ForgetPacedRetreat();
    WindowMode = 0;
    OrderWindowFlag = 1;
    AirAttackOrder = -1;
    SeaAttackOrder[0] = SeaAttackOrder[1] = -1;
    SeaEncounterCursor = 0;
    auto& e = OrderExecutionState;
    e.attackerNation = e.defenderNation = e.battleProvince = -1;
    e.battleResult = -1;
    e.resultMarker = -1;

    UnitServices s = CurrentUnitServices();
    s.makeObjectSmoke = [this](int32_t object, int32_t image, int32_t strength, int32_t) {
      smokes.push_back({object, image, strength});
    };
    s.changeProvinceOwner = [this](int32_t p, int32_t holder, uint8_t events) {
      ownerChanges.push_back({p, holder, events});
      ProvinceTable[p].control = holder;
    };
    SetUnitServices(s);

    BattlePhaseHooks h;
    h.executeMovesIntoProvince = [this](int32_t n, int32_t p) { return MoveOrderedStack(n, p); };
    h.estimateStrengthAtProvince = [this](int32_t n, int32_t p, int32_t kind, int32_t reach) {
      estimates.push_back({n, p, kind, reach});
      auto it = strength.find(p);
      return it == strength.end() ? 0 : it->second;
    };
    h.undimAllUnitObjects = [this] { ++undims; };
    h.setCameraToFollow = [this](int32_t camera, float x, float, float z, float angle, float distance, float height,
                                 float smoothing, int32_t collision) {
      follows.push_back({static_cast<float>(camera), x, z, angle, distance, height, smoothing,
                         static_cast<float>(collision)});
    };
    SetBattlePhaseHooks(h);

    game::data::TurnHandOverServices t;
    t.sendGameAction = [this](int32_t, int32_t type, const float (&v)[10]) {
      actions.push_back({static_cast<float>(type), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
      ninthValues.push_back(v[8]);
    };
    game::data::SetTurnHandOverServices(t);
  }

  void TearDown() override {
    SetBattlePhaseHooks({});
    game::data::SetTurnHandOverServices({});
    MoveTest::TearDown();
  }

  // The turn engine's mover as the tests need it: the first open attack order
  // of the nation into the province moves its stack and the move is played.
  int32_t MoveOrderedStack(int32_t n, int32_t p) {
    for (MoveOrder& m : NationOrderTable[n].moves) {
      if (m.orderNumber <= 0 || !m.moveDone || m.toProvince != p || m.count <= 0) continue;
      const int32_t count = m.count;
      m.orderNumber = 0;
      m.count = 0;
      movesTried.push_back({n, m.fromProvince, m.fromSlot});
      if (MoveStackAlongPath(n, m.fromProvince, m.fromSide, m.fromSlot, count, p, -1, -1, 0, 0)) {
        RunMove();
        return 1;
      }
    }
    return 0;
  }

  // An attack order of nation n's row: the stack (p, side, slot) against target.
  static MoveOrder& AttackOrder(int32_t n, int32_t index, int32_t p, int32_t side, int32_t slot, int32_t target,
                                int32_t count) {
    MoveOrder& m = NationOrderTable[n].moves[index];
    m = {};
    m.fromProvince = p;
    m.fromSide = side;
    m.fromSlot = slot;
    m.fromCarrierSlot = -1;
    m.toProvince = target;
    m.toSide = 1;
    m.toSlot = -1;
    m.toCarrierSlot = -1;
    m.count = count;
    m.moveDone = 1;
    m.orderNumber = ++OrderCounter;
    m.phase = 7;
    return m;
  }

  // The actions of a type the host sent.
  std::vector<std::vector<float>> Sent(int32_t type) const {
    std::vector<std::vector<float>> out;
    for (const auto& a : actions)
      if (static_cast<int32_t>(a[0]) == type) out.push_back(a);
    return out;
  }

  std::vector<std::vector<int32_t>> smokes;
  std::vector<std::vector<int32_t>> ownerChanges;
  std::vector<std::vector<int32_t>> estimates;
  std::vector<std::vector<int32_t>> movesTried;
  std::vector<std::vector<float>> follows;
  std::vector<std::vector<float>> actions;
  std::vector<float> ninthValues;  // value 9 of each action, in the same order
  std::map<int32_t, int32_t> strength;
  int undims = 0;
};

}  // namespace unittest
