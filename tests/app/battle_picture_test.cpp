// The battlefield as the player sees it when he chooses first-person play:
// the sample scenario on the offscreen display, the program's wiring, a
// battle started in a province of the sample map, and the picture of the
// three joined terrain modules under the battle's sky and fog, seen from
// above the field's near edge, outside its border wall, against a reference picture.
#include <gtest/gtest.h>

#include "app/game_wiring.h"
#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/field_services.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "tests/game/map/map_fixture.h"
#include "tests/support/reference_picture.h"

namespace {

namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace gd = game::data;

class BattlePicture : public maptest::MapFixture {
 protected:
  void TearDown() override {
    if (wired_) app::UnwireGame();
    MapFixture::TearDown();
  }
  bool wired_ = false;
};

TEST_F(BattlePicture, TheBattlefieldOfAProvinceFromAbove) {
  StartEngine(true, 800, 600);
  if (IsSkipped()) return;
  LoadScenario();
  app::WireGame();
  wired_ = true;
  QC_Start();
  bt::Services().writeTemporarySave = [] { return true; };  // no game to save around this battle
  int32_t province = -1;
  for (int32_t p = 0; p < gd::kProvinceCount && province < 0; ++p)
    if (gd::ProvinceTable[p].control >= 0 && gd::ProvinceTable[p].control < gd::kMajorCount &&
        gd::ProvinceTable[p].terrain == 1)
      province = p;
  ASSERT_GE(province, 0);
  gd::ProvinceTable[province].weather = 0;
  for (gd::NationRecord& n : gd::NationTable) n.playerControl = -1;
  gd::OrderExecutionState.battleProvince = province;
  // The terrain numbers after the world map's, as the program's start sets them.
  for (int32_t k = 0; k < gd::kExtraTerrainCount; ++k) gd::ExtraTerrainNumbers[k] = 29042 + k;
  SeedRandom(21);
  bt::StartBattle(province, 1, 0, 0);
  ASSERT_EQ(gd::GameState, bt::kBattleGameState);
  for (int32_t k = 0; k < bf::kBattleModules; ++k)
    ASSERT_TRUE(ObjectExist(bf::BattleModuleTable[k].terrain)) << k;

  const float midX = 0.5f * (bf::BattleMinX() + bf::BattleMaxX());
  const float midZ = 0.5f * (bf::BattleMinZ() + bf::BattleMaxZ());
  PositionCamera(midX, bf::BattleModuleTable[1].y + 180.0f, bf::BattleMinZ() - 150.0f);
  PointCamera(midX, bf::BattleModuleTable[1].y, midZ);
  Sync();
  Sync();
  testsupport::CompareWithReference(Screenshot(), 800, 600, "battle_field_start", 12, 100);

  // The cancel box over the field after the first Escape, in both languages.
  for (int32_t language : {0, 1}) {
    SCOPED_TRACE(language);
    gd::Language = language;
    bt::CancelBoxState() = 0;
    ASSERT_EQ(bt::HandleCancelKey(), 0);
    Sync();
    bt::DrawCancelBox();
    EXPECT_EQ(bt::CancelBoxState(), 1);
    testsupport::CompareWithReference(Screenshot(), 800, 600, language ? "battle_cancel_box_de" : "battle_cancel_box_en",
                                      12, 100);
  }
  gd::Language = 0;
}

}  // namespace
