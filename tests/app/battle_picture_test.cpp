// The battlefield as the player sees it when he chooses first-person play:
// the sample scenario on the offscreen display, the program's wiring, a
// battle started in a province of the sample map, and the picture of the
// three joined terrain modules under the battle's sky and fog, seen from
// above the field's near edge, outside its border wall, against a reference picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/game_wiring.h"
#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/object3d/queries.h"
#include "engine/object3d/render_queue.h"
#include "engine/sprite/sprite.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/shots/player.h"
#include "game/battle3d/shots/shots.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/field/world_objects.h"
#include "game/battle3d/hud/battle_hud.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/loading_screen.h"
#include "tests/game/map/map_fixture.h"
#include "tests/support/reference_picture.h"

namespace {

namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace gd = game::data;
namespace cb = game::battle3d::combatants;
namespace sh = game::battle3d::shots;

class BattlePicture : public maptest::MapFixture {
 protected:
  void TearDown() override {
    if (wired_) app::UnwireGame();
    MapFixture::TearDown();
  }
  bool wired_ = false;

  // The sample scenario on the offscreen display, wired as the program is,
  // with a battle in an open province: the player's army of `playerType`
  // attacks an army of foot soldiers. The province; -1 when none fits.
  int32_t StartPlayersBattle(bool tankForThePlayer, uint32_t seed) {
    LoadScenario();
    ProgramObjectRanges();
    AutoCamOff();  // as the program's start leaves it: new objects do not move the camera
    FindTypes();
    const int32_t playerType = tankForThePlayer ? tank : foot;
    if (playerType < 0) return -1;
    app::WireGame();
    wired_ = true;
    QC_Start();
    bt::Services().writeTemporarySave = [] { return true; };
    int32_t province = -1;
    for (int32_t p = 0; p < gd::kProvinceCount && province < 0; ++p)
      if (gd::ProvinceTable[p].control >= 0 && gd::ProvinceTable[p].control < gd::kMajorCount &&
          gd::ProvinceTable[p].terrain == 1)
        province = p;
    if (province < 0 || foot < 0) return -1;
    gd::ProvinceTable[province].weather = 0;
    for (gd::NationRecord& n : gd::NationTable) n.playerControl = -1;
    const int32_t defender = gd::ProvinceTable[province].control;
    const int32_t attacker = (defender + 1) % gd::kMajorCount;
    for (int32_t side = 0; side < 2; ++side) {
      for (gd::UnitSlot& s : gd::UnitSlotTable[province][side]) s = gd::UnitSlot{};
      gd::UnitSlot& s = gd::UnitSlotTable[province][side][0];
      s.nation = side == 0 ? defender : attacker;
      s.unitType = side == 0 ? foot : playerType;
      s.numbers = s.startNumbers = s.freeNumbers = 12;
      s.carriedBy = -1;
      s.targetProv = -1;
    }
    gd::NationTable[attacker].playerControl = 1;
    gd::OrderExecutionState.battleProvince = province;
    gd::OrderExecutionState.attackerNation = attacker;
    gd::OrderExecutionState.defenderNation = defender;
    gd::OrderExecutionState.battleResult = -1;
    for (int32_t k = 0; k < gd::kExtraTerrainCount; ++k) gd::ExtraTerrainNumbers[k] = 29042 + k;
    SeedRandom(seed);
    bt::StartBattle(province, attacker, defender, 0);
    return province;
  }

  // The object number ranges as the program's start sets them: the battle's
  // combatants and their 1,280 shot objects stand between the units' first
  // number and the scenery range, clear of the model masters below.
  static void ProgramObjectRanges() {
    gd::ObjectNumberRanges[gd::kRangeUnits] = 870;
    gd::ObjectNumberRanges[gd::kRangeScenery] = 870 + 7690;
    gd::ObjectNumberRanges[gd::kRangeMarkers] = 8560 + 311;
    gd::ObjectNumberRanges[gd::kRangeFree] = 8871 + 170;
    gd::ObjectNumberRanges[gd::kRangeTerrain] = 9041 + 20000;
    int32_t& counter = gd::ObjectNumberRanges[gd::kRangeCounter];
    counter = std::max(counter, gd::ObjectNumberRanges[gd::kRangeFree]);
  }

  // The scenario's first foot soldier and first tracked vehicle with a turret.
  void FindTypes() {
    for (int32_t t = 0; t < gd::kUnitTypeCount; ++t) {
      const gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
      if (u.CostsPP <= 0 || u.model < 0 || u.model >= gd::kModelCount) continue;
      if (foot < 0 && u.unitClass < 10 && u.movementCode == 0) foot = t;
      if (tank < 0 && u.unitClass >= 20 && u.unitClass < 30 && u.movementCode == 4 &&
          gd::ModelTable[u.model].limbTurret[0] != '\0')
        tank = t;
    }
  }

  // The player's view turned toward the nearest other combatant (of the other
  // side only, when asked), pitched down onto it from the eye.
  static void LookAtNearestCombatant(bool enemyOnly = false) {
    const int32_t own = cb::OwnCombatantIndex;
    if (own < 0) return;
    float best = 1e9f;
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
      const cb::CombatantRecord& c = cb::CombatantTable[i];
      if (i == own || c.object <= 0 || !ObjectExist(c.object) || c.health <= 0) continue;
      if (enemyOnly && c.side == cb::CombatantTable[own].side) continue;
      const float dx = ObjectPositionX(c.object) - CameraPositionX(), dz = ObjectPositionZ(c.object) - CameraPositionZ();
      const float dy = CameraPositionY() - ObjectPositionY(c.object) - 0.5f * ObjectSizeYEx(c.object, 1);
      const float d = std::sqrt(dx * dx + dz * dz);
      if (d >= best) continue;
      best = d;
      float yaw = std::atan2(dx, dz) * 57.29578f;
      if (yaw < 0.0f) yaw += 360.0f;
      float pitch = std::min(60.0f, std::atan2(dy, std::max(d, 1.0f)) * 57.29578f);
      if (pitch < 0.0f) pitch += 360.0f;
      RotateCamera(pitch, yaw, 0.0f);
      cb::BattleView.viewYaw = yaw;
      cb::BattleView.viewPitch = pitch;
    }
  }

  int32_t foot = -1, tank = -1;
};

TEST_F(BattlePicture, TheBattlefieldOfAProvinceFromAbove) {
  StartEngine(true, 800, 600);
  if (IsSkipped()) return;
  LoadScenario();
  ProgramObjectRanges();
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
  const std::vector<uint32_t> field = Screenshot();
  testsupport::CompareWithReference(field, 800, 600, "battle_field_start", 12, 100);

  // The terrains are drawn ahead of the scene, the ground plane and the sky
  // after them: the ground plane still closes every edge of the field. Down
  // these columns, from above the field's far edge across its near edge to
  // the bottom, no pixel shows the sky (blue) through a gap between them.
  for (const bf::BattleModuleRow& row : bf::BattleModuleTable) {
    const std::vector<engine::object3d::ObjectRecord*>& first = engine::object3d::Queue().FirstList();
    EXPECT_NE(std::find(first.begin(), first.end(), engine::object3d::GetObjectRecord(row.terrain)), first.end())
        << "terrain " << row.terrain << " is not drawn first";
  }
  for (int x : {5, 150, 400, 650, 795}) {
    for (int y = 200; y < 600; ++y) {
      const uint32_t argb = field[static_cast<size_t>(y) * 800 + x];
      const int r = static_cast<int>((argb >> 16) & 0xFFu), g = static_cast<int>((argb >> 8) & 0xFFu),
                b = static_cast<int>(argb & 0xFFu);
      EXPECT_FALSE(b > g + 10 && b > r + 30) << "sky at " << x << "," << y;
    }
  }

  // Each house in view wears its red roof. Houses are small in this picture:
  // roofs drawn in the chimney's grey once passed the comparison above.
  auto roofTile = [](uint32_t argb) {
    const int r = static_cast<int>((argb >> 16) & 0xFFu), g = static_cast<int>((argb >> 8) & 0xFFu),
              b = static_cast<int>(argb & 0xFFu);
    return r >= 60 && 2 * r > 3 * g && 2 * r > 3 * b;
  };
  auto headquarters = [](int32_t object) {
    for (const bf::CapturePoint& point : bf::CapturePointTable)
      if (point.object == object) return true;
    return false;
  };
  int32_t inView = 0, roofed = 0;
  for (int32_t house : bf::BattleBuildingObjects()) {
    if (ObjectExist(house) != 1 || ObjectInScreen(house) != 1 || headquarters(house)) continue;
    ++inView;
    // The roof stands over the house's foot, a few pixels above it from here.
    const int32_t footX = ObjectScreenX(house), footY = ObjectScreenY(house);
    int32_t tiles = 0;
    for (int32_t y = std::max(0, footY - 15); y <= std::min(599, footY + 15); ++y)
      for (int32_t x = std::max(0, footX - 15); x <= std::min(799, footX + 15); ++x)
        tiles += roofTile(field[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)]) ? 1 : 0;
    if (tiles >= 8) ++roofed;
  }
  EXPECT_GT(inView, 10);
  EXPECT_GE(roofed * 10, inView * 9) << roofed << " of " << inView << " houses in view show a red roof";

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

TEST_F(BattlePicture, TheBattleFromThePlayersEyes) {
  StartEngine(true, 800, 600);
  if (IsSkipped()) return;
  const int32_t province = StartPlayersBattle(false, 21);
  ASSERT_GE(province, 0);
  ASSERT_EQ(gd::GameState, bt::kBattleGameState);
  const int32_t own = cb::OwnCombatantIndex;
  ASSERT_GE(own, 0) << "the player got no soldier";
  // The battle runs a few seconds: the soldiers of both sides move out.
  for (int32_t frame = 0; frame < 64; ++frame) bt::RunBattleFrame();
  LookAtNearestCombatant();
  bt::RunBattleFrame();
  // The 3D scene goes to the back buffer at the sync; what the frame pastes
  // (the crosshair) goes over it until the next one: the player's control
  // once more, with nothing pressed, pastes it as the frame does.
  Sync();
  sh::PlayerControl();
  const std::vector<uint32_t> view = Screenshot();
  testsupport::CompareWithReference(view, 800, 600, "battle_player_view", 12, 100);
  // The crosshair's red frame stands in the middle of the screen.
  for (const auto& [x, y] : {std::pair{388, 300}, std::pair{411, 300}, std::pair{400, 288}}) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    const uint32_t p = view[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)];
    EXPECT_GT((p >> 16) & 255, 150u);
    EXPECT_LT((p >> 8) & 255, 80u);
  }

  // A shot: the left button alone; the rifle recoils, the muzzle flashes.
  sh::PlayerHooksRecord().mouseClick = [] { return 1; };
  bt::RunBattleFrame();
  Sync();
  sh::PlayerControl();  // the button still down: reloading, nothing more is fired
  sh::PlayerHooksRecord().mouseClick = nullptr;
  testsupport::CompareWithReference(Screenshot(), 800, 600, "battle_player_shot", 12, 100);

  // Hit: the screen flashes.
  cb::CombatantTable[own].pendingDamage = 1;
  cb::CombatantTable[own].hitFlag = 1;
  Sync();
  sh::PlayerHitFlash();
  testsupport::CompareWithReference(Screenshot(), 800, 600, "battle_player_hit_flash", 12, 100);

  // Killed: the death picture and text once 480 frames have passed, in both languages.
  for (int32_t language : {0, 1}) {
    SCOPED_TRACE(language);
    gd::Language = language;
    cb::CombatantTable[own].deathFrames = 0;
    cb::CombatantTable[own].health = 0;
    for (int32_t frame = 0; frame < 480; ++frame) sh::DeathScreen(own);
    Sync();
    sh::DeathScreen(own);
    testsupport::CompareWithReference(Screenshot(), 800, 600,
                                      language ? "battle_death_screen_de" : "battle_death_screen_en", 12, 100);
  }
  gd::Language = 0;
}

// The battle makes its radar arrow and the capture points' flags between
// the screens of its loading series: they stay shown when the series ends
// (the loading screen hides the sprites only when a series begins), and are
// still there after the first frames of the battle. Checked as sprite state:
// small sprites pass a picture's tolerance.
TEST_F(BattlePicture, TheRadarArrowAndCapturePointsOutlastTheLoadingScreens) {
  StartEngine(true, 800, 600);
  if (IsSkipped()) return;
  // The map's compass, which the battle takes over as its radar arrow.
  constexpr int32_t kCompassImage = 990;
  GetImage(kCompassImage, 0, 0, 16, 16, 1);
  PlaceSprite(bf::kArrowSprite, 700.0f, 550.0f, kCompassImage);
  ASSERT_GE(StartPlayersBattle(false, 24), 0);
  ASSERT_FALSE(game::flow::LoadingScreenUp());
  std::vector<int32_t> radar = {bf::kArrowSprite};
  for (int32_t point = 0; point < bf::kCapturePoints; ++point) radar.push_back(bf::kFirstPointSprite + point);
  for (int frames : {0, 8}) {
    for (int32_t frame = 0; frame < frames; ++frame) bt::RunBattleFrame();
    for (int32_t sprite : radar) {
      SCOPED_TRACE(testing::Message() << "sprite " << sprite << " after " << frames << " battle frames");
      ASSERT_EQ(SpriteExists(sprite), 1);
      EXPECT_EQ(SpriteVisible(sprite), 1);
    }
  }
}

// The tank's view: its hull and turret sprites stand over the screen.
TEST_F(BattlePicture, TheTankFromItsCommandersHatch) {
  StartEngine(true, 800, 600);
  if (IsSkipped()) return;
  const int32_t province = StartPlayersBattle(true, 22);
  ASSERT_GE(tank, 0) << "the sample has no tank with a turret";
  ASSERT_GE(province, 0);
  const int32_t own = cb::OwnCombatantIndex;
  ASSERT_GE(own, 0) << "the player got no tank";
  EXPECT_EQ(cb::CombatantTable[own].unitType, tank);
  for (int32_t frame = 0; frame < 64; ++frame) bt::RunBattleFrame();
  for (int32_t sprite : {sh::kHullSprite, sh::kTurretSprite}) {
    SCOPED_TRACE(sprite);
    ASSERT_TRUE(SpriteExists(sprite));
    EXPECT_TRUE(SpriteVisible(sprite));
    EXPECT_GT(SpriteImage(sprite), 0);
  }
  // The view over the gun toward the nearest enemy, the two pictures at the
  // bottom right.
  LookAtNearestCombatant(true);
  bt::RunBattleFrame();
  Sync();
  sh::PlayerControl();
  engine::sprite::DrawAllSprites();  // the turret picture, placed by the frame, as the next sync draws it
  testsupport::CompareWithReference(Screenshot(), 800, 600, "battle_tank_view", 12, 100);
}

// A volley over the field: every tracer row fired by the soldiers of both
// sides in waves, a frame apart, seen from behind and above them: the
// tracers' glow over the terrain and the soldiers, drawn in order with the
// other blended things.
TEST_F(BattlePicture, AVolleyOfTracersOverTheField) {
  StartEngine(true, 800, 600);
  if (IsSkipped()) return;
  const int32_t province = StartPlayersBattle(false, 4);
  ASSERT_GE(province, 0);
  ASSERT_EQ(gd::GameState, bt::kBattleGameState);
  for (int32_t frame = 0; frame < 32; ++frame) bt::RunBattleFrame();
  std::vector<int32_t> shooters;
  float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f;
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
    const cb::CombatantRecord& c = cb::CombatantTable[i];
    if (c.object <= 0 || c.health <= 0) continue;
    shooters.push_back(i);
    sumX += ObjectPositionX(c.object);
    sumY += ObjectPositionY(c.object);
    sumZ += ObjectPositionZ(c.object);
  }
  ASSERT_GE(shooters.size(), 2u);
  for (int32_t k = 0; k <= sh::LastTracerIndex; ++k) {
    const int32_t shooter = shooters[static_cast<size_t>(k) % shooters.size()];
    cb::CombatantRecord& c = cb::CombatantTable[shooter];
    c.shotSpeed = 4;
    c.range = 400;
    c.spread = 40.0f;
    sh::NextTracerIndex = k;
    sh::FireShot(shooter, 1, 0);
    if (k % 150 == 149) bt::RunBattleFrame();
  }
  int32_t flying = 0;
  for (int32_t k = 0; k <= sh::LastTracerIndex; ++k) flying += sh::ShotTable[k].life > 0 ? 1 : 0;
  EXPECT_GT(flying, 600);
  const float n = static_cast<float>(shooters.size());
  PositionCamera(sumX / n + 10.0f, sumY / n + 12.0f, sumZ / n - 30.0f);
  PointCamera(sumX / n, sumY / n, sumZ / n);
  Sync();
  Sync();
  testsupport::CompareWithReference(Screenshot(), 800, 600, "battle_tracers", 12, 100);
}

}  // namespace

