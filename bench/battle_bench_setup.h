#pragma once
// What the battle benchmarks share: the started engine with the battle wired
// to a flat field of three modules, and its unit types.
#include <cstring>

#include "app/modules.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/services.h"
#include "platform/window.h"

namespace battlebench {

namespace gd = game::data;
namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace cb = game::battle3d::combatants;

constexpr int32_t kProvince = 3;
constexpr int32_t kFirstUnit = 1000;

// A flat field of three modules and three capture points.
inline void FlatField(int32_t) {
  bf::ResetBattleField();
  for (int32_t k = 0; k < bf::kBattleModules; ++k)
    bf::BattleModuleTable[k] = bf::BattleModuleRow{9000 + k, 256.0f * k, 256.0f * (k + 1), 0.0f, 256.0f, 0.0f};
  for (int32_t p = 0; p < bf::kCapturePoints; ++p) {
    bf::CapturePointTable[p] = bf::CapturePoint{};
    bf::CapturePointTable[p].x = 100.0f + 250.0f * p;
    bf::CapturePointTable[p].z = 128.0f;
    bf::CapturePointTable[p].owner = p == 0 ? 1 : 0;
  }
  bf::SetUpBattleGrid();
  bf::ClearPathStore();
  bf::BuildBattleCellCosts();
}

// The started engine (null device) with the battle wired to a flat field and
// `types` unit types: rifles, guns, more rifles, a tank and (with 5) an aircraft.
inline bool ReadyBattleEngine(int32_t types) {
  static bool ready = [types] {
    platform::SetBackend(platform::Backend::Null);
    static engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    if (!engine::core::StartEngine(links)) return false;
    QC_Start();
    gd::ObjectNumberRanges[gd::kRangeUnits] = kFirstUnit;
    gd::ObjectNumberRanges[gd::kRangeScenery] = 5000;
    gd::ObjectNumberRanges[gd::kRangeFree] = 8000;
    gd::ObjectNumberRanges[gd::kRangeCounter] = 8000;
    for (int32_t n = 0; n < gd::kNationCount; ++n) {
      gd::SideTable[n].tendency = n % 2 == 0 ? -100 : 100;
      gd::NationTable[n].playerControl = n < 2 ? 0 : -1;
    }
    gd::OrderExecutionState.attackerNation = 1;
    gd::OrderExecutionState.defenderNation = 0;
    gd::OrderExecutionState.battleProvince = kProvince;
    gd::ProvinceTable[kProvince].markerObject = 1;
    gd::ProvinceTable[kProvince].terrain = 1;
    gd::AverageWeaponValues = {100.0f, 8.0f, 0.5f};
    const int32_t classes[5] = {1, 9, 11, 21, 30};
    for (int32_t t = 0; t < types && t < 5; ++t) {
      gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
      u.unitClass = classes[t];
      u.movementCode = t == 3 ? 4 : t == 4 ? 5 : 0;
      std::strcpy(u.movementTyp, t == 3 ? "Mech" : t == 4 ? "Air" : "Foot");
      std::strcpy(u.targetTyp, t == 3 ? "Hard" : t == 4 ? "Air" : "Soft");
      u.speed = 30;
      u.durability = 50;
      u.movementPoints = 1;
      u.softAttack = u.hardAttack = 4;
    }
    cb::CombatantHooks h;
    h.createUnitObject = [](int32_t object, int32_t, int32_t, int32_t, float x, float y, float z, float heading,
                            float) {
      MakeObjectBox(object, 1.0f, 2.0f, 1.0f);
      PositionObject(object, x, y, z);
      RotateObject(object, 0.0f, heading, 0.0f);
      QC_SetupObject(object, 0, 2);
      QC_EnableObject(object);
    };
    cb::SetCombatantHooks(h);
    bt::BattleServices s;
    s.writeTemporarySave = [] { return true; };
    s.reloadTemporarySave = [] {};
    s.buildBattlefield = FlatField;
    s.endProvinceBattle = [](int32_t, int32_t, int32_t) {};
    s.beginProvinceBattle = [](int32_t) {};
    bt::SetBattleServices(s);
    bt::ConnectBattleModules();
    return true;
  }();
  return ready;
}

// A started battle with `count` combatants, both sides mixed, unit types
// 0 .. rows - 1 in each side's slots; the last `aircraft` are fighters (slot
// 4, 60 up) and, with `playerFirst`, the first is the player's.
inline void StartMixedBattle(int32_t rows, int32_t count, int32_t aircraft, bool playerFirst) {
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t k = 0; k < rows; ++k) {
      gd::UnitSlot& u = gd::UnitSlotTable[kProvince][s][k];
      u.nation = s == 0 ? 0 : 1;
      u.unitType = k;
      u.numbers = 100;
    }
  SeedRandom(3);
  bt::StartBattle(kProvince, 1, 0, 0);
  for (int32_t i = 0; i <= cb::LastCombatantIndex; ++i) cb::RemoveCombatant(i);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t side = i % 2;
    const float x = 20.0f + static_cast<float>(RandomInteger(720));
    const float z = 20.0f + static_cast<float>(RandomInteger(210));
    const int32_t slot = i >= count - aircraft ? 4 : i % 4;
    const float y = slot == 4 ? 60.0f : 0.0f;
    cb::SpawnCombatant(side, kProvince, side, slot, playerFirst && i == 0 ? 1 : 0, -1, i, 1, x, y, z);
  }
  bt::RunBattleFrame();
}

}  // namespace battlebench
