#pragma once
// The battle on the started engine (null device): the combatants' flat
// fixture field, a test clock, and battle services that record what the
// battle asks of the game around it instead of saving, loading or drawing
// the world map.
#include <string>
#include <vector>

#include "engine/commands/particles.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/shots/player.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/net_tables.h"
#include "platform/services.h"
#include "tests/game/battle3d/combatants/combatant_fixture.h"

namespace battletest {

namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace sh = game::battle3d::shots;
namespace cb = combtest::cb;
namespace gd = combtest::gd;

class BattleTest : public combtest::CombatantTest {
 protected:
  void SetUp() override {
    CombatantTest::SetUp();
    bt::ClearBattleScene();  // what an earlier test's battle left
    platform::SetClock(&clock);
    std::memset(&gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    gd::NetSyncState = {};
    gd::GameState = bt::kBattleGameState;
    gd::TurnNation = combtest::kAttacker;
    gd::PlayerNation = combtest::kAttacker;
    for (int32_t n = 0; n < gd::kNationCount; ++n) gd::NationTable[n].playerControl = -1;
    log.clear();
    bt::BattleServices s;
    s.writeTemporarySave = [this] {
      log.push_back("save");
      return true;
    };
    s.reloadTemporarySave = [this] {
      log.push_back("reload");
      // The temporary savegame holds the state from before the battle; the
      // loader applies the battle state file after it.
      gd::OrderExecutionState.battleResult = -1;
      bt::ReadBattleState(gd::OrderExecutionState.battleProvince);
    };
    s.resetMapScene = [this] { log.push_back("reset scene"); };
    s.buildBattlefield = [this](int32_t province) {
      log.push_back("field " + std::to_string(province));
      BuildFlatField();
    };
    s.setUpProvinceBattle = [this](int32_t p) { log.push_back("statistics " + std::to_string(p)); };
    s.endProvinceBattle = [this](int32_t p, int32_t side, int32_t flag) {
      log.push_back("end " + std::to_string(p) + " " + std::to_string(side) + " " + std::to_string(flag));
    };
    s.beginProvinceBattle = [this](int32_t p) { log.push_back("automatic " + std::to_string(p)); };
    s.networkTick = [this] { ++ticks; };
    s.deleteTerrain = [this](int32_t terrain) { deletedTerrains.push_back(terrain); };
    s.queueControl = [this](int32_t control, int32_t field, float value, int32_t) {
      controls.push_back({control, field, value});
    };
    bt::SetBattleServices(std::move(s));
    bt::ConnectBattleModules();
    bt::BattleStartSignal() = 0;
    bt::BattleModeActive() = 0;
    bt::BattleEndRequested() = 0;
    bt::BattleFrameCounter() = 0;
    bt::CancelBoxState() = 0;
    cb::BattleView.cancelBoxOpened = 0;
    ticks = 0;
    controls.clear();
    deletedTerrains.clear();
  }

  void TearDown() override {
    bt::SetBattleServices({});
    sh::SetShotHooks({});
    sh::SetPlayerHooks({});
    game::battle3d::Services() = game::battle3d::FieldServices{};
    platform::SetClock(nullptr);
    CombatantTest::TearDown();
  }

  // Three flat modules of 256 x 256 from x = 0, their capture points at the
  // fixture's places: 0 the attacker's, 1 and 2 the defender's.
  static void BuildFlatField() {
    bf::ResetBattleField();
    for (int32_t k = 0; k < bf::kBattleModules; ++k)
      bf::BattleModuleTable[k] = bf::BattleModuleRow{9000 + k, 256.0f * k, 256.0f * (k + 1), 0.0f, 256.0f, 0.0f};
    for (int32_t p = 0; p < bf::kCapturePoints; ++p) {
      bf::CapturePointTable[p] = bf::CapturePoint{};
      bf::CapturePointTable[p].x = 100.0f + 250.0f * p;
      bf::CapturePointTable[p].z = 128.0f;
      bf::CapturePointTable[p].owner = p == 0 ? combtest::kAttacker : combtest::kDefender;
      bf::CapturePointTable[p].countdown = 30;
    }
    bf::SetUpBattleGrid();
    bf::ClearPathStore();
    for (auto& column : bf::BattleCellGrid)
      for (auto& cell : column) cell = bf::BattleCell{};
    bf::BuildBattleCellCosts();
  }

  void Seconds(double s) { clock.Set(static_cast<uint32_t>(s * 1000.0)); }

  struct Control {
    int32_t control, field;
    float value;
  };
  platform::FakeClock clock{100000};
  std::vector<std::string> log;
  std::vector<Control> controls;
  int ticks = 0;
  std::vector<int32_t> deletedTerrains;
};

}  // namespace battletest
