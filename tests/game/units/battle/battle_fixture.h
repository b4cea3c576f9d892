#pragma once
// Battle tests: the stack fixture's real plates and models (boxes) plus
// recording members for the battle's hooks, and unit types by class.
#include <string>
#include <vector>

#include "game/data/flow_values.h"
#include "game/data/learning.h"
#include "game/data/settings.h"
#include "game/units/battle.h"
#include "tests/game/units/stacks/stack_fixture.h"

namespace unittest {

using namespace game::units;

class BattleTest : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    std::memset(&UnitTypeRatingTable, 0, sizeof UnitTypeRatingTable);
    std::memset(&ModelTable, 0, sizeof ModelTable);
    std::memset(&NationAdminTable, 0, sizeof NationAdminTable);
    for (int32_t n = 0; n < kNationCount; ++n) {
      SideTable[n].member = n % 2 == 0 ? 1 : 2;
      NationTable[n].playerControl = 1;
    }
    GameSettings.battleSpeed = 0;
    SideSwitchPause = 0;
    GameState = 1;
    NetworkGame = 0;
    NetworkHost = 0;
    EventStep = 0;
    FrameTime = 100000;
    BattleStepTime = 0;
    LandBattlePhase = 1;
    RoundsInLandPhase = 0;
    LandRoundCount = 0;
    StrategicTargetPresent = 0;
    SeaLandingBattle = 0;
    ClearBattleAnimation();
    PhaseCode = kLandBattle;
    Hook();
  }

  void Hook() {
    UnitServices s = CurrentUnitServices();
    s.playObjectSound = [this](int32_t object, int32_t sound, int32_t volume, uint8_t loop) {
      sounds.push_back({object, sound, loop, volume});
    };
    s.makeObjectSmoke = [this](int32_t object, int32_t image, int32_t strength, int32_t) {
      smokes.push_back({object, image, strength});
    };
    s.reportBattleHit = [this](int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                               int32_t g) { hitReports.push_back({kind, a, b, c, d, e, f, g}); };
    s.objectSize = [this](int32_t) { return Point3{2.0f, plateHeight, 3.0f}; };
    game::units::SetUnitServices(s);
  }

  // A unit type of a class and target kind, with attack values all `attack`.
  static UnitTypeRecord& Kind(int32_t row, int32_t unitClass, const char* target, int32_t attack = 10,
                              int32_t durability = 10, const char* movement = "Foot", const char* category = "Infantry") {
    UnitTypeRecord& t = Type(row, movement, 4, category);
    t.unitClass = unitClass;
    CopyField(t.targetTyp, target);
    t.softAttack = t.hardAttack = t.navalAttack = t.navalSubAttack = t.airAttack = attack;
    t.softDefence = t.hardDefence = t.navalDefence = t.navalSubDefence = t.airDefence = attack / 2;
    t.durability = durability;
    t.speed = 4;
    t.tspWeight = 1;
    return t;
  }

  // A battle in province p between nation a (side 1) and d (side 0), at war.
  void Battle(int32_t p, int32_t terrain, int32_t a, int32_t d) {
    ProvinceAt(p, terrain, d, 0.0f, 0.0f);
    War(a, d);
    OrderExecutionState.attackerNation = a;
    OrderExecutionState.defenderNation = d;
    OrderExecutionState.battleProvince = p;
    OrderExecutionState.firingSide = 0;
    OrderExecutionState.targetSide = 1;
  }

  // Steps the battle until it ends, each step one frame of 10 s later.
  int RunToEnd(int32_t p, int limit = 20000) {
    int steps = 0;
    while (OrderExecutionState.BattleSubState == 2 && steps < limit) {
      FrameTime += 10000;
      RunBattleStep(p);
      ++steps;
    }
    return steps;
  }

  float plateHeight = 1.0f;
  std::vector<std::vector<int32_t>> sounds;
  std::vector<std::vector<int32_t>> smokes;
  std::vector<std::vector<int32_t>> hitReports;
};

}  // namespace unittest
