// The province battle on the whole engine (SDL offscreen, 640 x 480): an
// aircraft stack and a tank stack, each a plate (a box of height 4) with a
// model (a flat box) seated on it. The dodge animation moves plate and model down by 1.5 x
// the plate's height for the aircraft and by 0.5 x for the ground unit, then
// back; a hit puts the world-map scene's smoke on the target's model, and the
// round's clean-up takes it away.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/core/core.h"
#include "engine/particles/emitter.h"
#include "game/data/flow_values.h"
#include "game/data/settings.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scene_hooks.h"
#include "game/units/battle.h"
#include "game/units/unit_services.h"
#include "platform/device.h"
#include "tests/game/units/movement/unit_fixture.h"
#include "tests/support/game_engine.h"
#include "tests/support/reference_picture.h"

namespace unittest {
namespace {

namespace gm = game::map;
namespace gu = game::units;
namespace gd = game::data;

constexpr int32_t P = 20;
constexpr int32_t kGround = 1, kAircraft = 2;
constexpr int32_t kWidth = 640, kHeight = 480;
// Plates 870/871 (ground, aircraft) and their models 872/873, as unit objects are numbered on the map.
constexpr int32_t kGroundPlate = 870, kAirPlate = 871, kGroundModel = 872, kAirModel = 873;
constexpr float kGroundY = 2.0f, kAirY = 16.0f;
constexpr float kSeat = 2.5f;  // the model's centre above its plate's
// The llvmpipe picture is the same on every run; 6 levels and one pixel in 200
// allow for another rasteriser's rounding along the edges.
constexpr int kTolerance = 6;

class BattlePicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = testsupport::StartGameEngine(clock_, true);
    if (started_) SetDisplayMode(kWidth, kHeight, 32);
  }
  static void TearDownTestSuite() {
    if (started_) engine::core::ShutdownEngine();
    platform::SetClock(nullptr);
  }

  void SetUp() override {
    if (!started_) GTEST_FAIL() << "no offscreen display here";
    ASSERT_EQ(ScreenWidth(), kWidth);
    ClearUnitTables();
    AutoCamOff();
    PositionCamera(0, 0.0f, 14.0f, -30.0f);
    PointCamera(0, 0.0f, 9.0f, 0.0f);
    ColorBackdrop(0, 0x00304860u);
    Province(P, kLand, 0);
    MakeObjectBox(ProvinceTable[P].markerObject, 1, 1, 1);
    HideObject(ProvinceTable[P].markerObject);
    War(0, 1);
    for (int32_t n = 0; n < 2; ++n) SideTable[n].member = n + 1, NationTable[n].playerControl = 1;
    OrderExecutionState.attackerNation = 1;
    OrderExecutionState.defenderNation = 0;
    PhaseCode = gu::kLandBattle;
    GameSettings.battleSpeed = 0;
    SideSwitchPause = 0;
    GameState = 1;
    FrameTime = 100000;

    UnitTypeRecord& ground = Type(kGround, "Mech", 4, "Tank");
    ground.unitClass = 20;
    UnitTypeRecord& air = Type(kAircraft, "Air", 8, "Fighter");
    air.unitClass = 30;
    for (UnitTypeRecord* t : {&ground, &air}) {
      CopyField(t->targetTyp, t == &air ? "Air" : "Hard");
      t->hardAttack = t->airAttack = 40;
      t->durability = 4;
      t->dodge = 100;
      t->speed = 4;
    }
    Stand(kGroundPlate, kGroundModel, -10.0f, kGroundY, 0x00208020u, false);
    Stand(kAirPlate, kAirModel, 10.0f, kAirY, 0x00C04020u, true);
    UnitSlot& a = Stack(P, 0, 0, 0, kGround, 5);
    a.markerObject = kGroundPlate, a.unitObject = kGroundModel;
    UnitSlot& b = Stack(P, 1, 0, 1, kAircraft, 4);
    b.markerObject = kAirPlate, b.unitObject = kAirModel;

    // The members the program fills from the world-map scene.
    gu::UnitServices s;
    s.objectSize = [](int32_t object) {
      const auto size = gm::SceneObjectHooks().objectSize;
      return gu::Point3{size(object, 0, true), size(object, 1, true), size(object, 2, true)};
    };
    s.makeObjectSmoke = [](int32_t object, int32_t image, int32_t strength, int32_t unitType) {
      gm::MakeObjectSmoke(object, image, strength, 0.0f, 0.0f, 0.0f, unitType);
    };
    gu::SetUnitServices(s);
    gu::ClearBattleAnimation();
    gu::BeginProvinceBattle(P);
  }

  void TearDown() override {
    if (!started_) return;
    for (int32_t o : {kGroundPlate, kAirPlate, kGroundModel, kAirModel, ProvinceTable[P].markerObject})
      if (ObjectExist(o)) DeleteObject(o);
    for (int32_t e : {kGroundModel, kAirModel})
      if (ParticlesExist(e)) DeleteParticles(e);
    gu::SetUnitServices({});
  }

  // A plate of height 4 with its model standing on it: a hull for the ground
  // unit, a wing for the aircraft.
  static void Stand(int32_t plate, int32_t model, float x, float y, uint32_t colour, bool aircraft) {
    MakeObjectBox(plate, 9.0f, 4.0f, 6.0f);
    PositionObject(plate, x, y, 0.0f);
    ColorObject(plate, 0x00D0C8A0u);
    MakeObjectBox(model, aircraft ? 10.0f : 6.0f, 1.0f, aircraft ? 3.0f : 4.0f);
    PositionObject(model, x, y + kSeat, 0.0f);
    ColorObject(model, colour);
  }

  static std::vector<uint32_t> Picture(int frames = 1) {
    for (int i = 0; i < frames; ++i) Sync();
    platform::Device* device = GetDirect3DDevice();
    return device->ReadPixels(device->GetBackBuffer());
  }

  // The target of a shot dodges (its type's dodge is 100).
  void Dodge(int32_t firingSide, int32_t targetSide) {
    gu::ShotStage() = 1;
    gu::FireStep(P, firingSide, 0, targetSide, 0);
    ASSERT_EQ(gu::DodgeMarker(), gu::kDodged);
    ASSERT_EQ(gd::SelectionState.animationState, 2);
  }

  static inline platform::FakeClock clock_{1000};
  static inline bool started_ = false;
};

TEST_F(BattlePicture, DodgeOfPlateAndModel) {
  testsupport::CompareWithReference(Picture(), kWidth, kHeight, "battle_dodge_before", kTolerance);

  // The aircraft (plate height 4) sinks by 6 in one frame, model with plate.
  Dodge(0, 1);
  EXPECT_FLOAT_EQ(gd::SelectionState.animationValue, 6.0f);
  EXPECT_EQ(gu::StepAttackAnimation(), 1);
  EXPECT_FLOAT_EQ(ObjectPositionY(kAirPlate), kAirY - 6.0f);
  EXPECT_FLOAT_EQ(ObjectPositionY(kAirModel), kAirY + kSeat - 6.0f);
  EXPECT_EQ(SelectionState.replayBusy, 1);
  testsupport::CompareWithReference(Picture(), kWidth, kHeight, "battle_dodge_aircraft_lowest", kTolerance);
  EXPECT_EQ(gu::StepAttackAnimation(), 0);  // back up: the dodge is over
  EXPECT_FLOAT_EQ(ObjectPositionY(kAirPlate), kAirY);
  EXPECT_EQ(SelectionState.replayBusy, 0);

  // The ground unit sinks by 2.
  Dodge(1, 0);
  EXPECT_FLOAT_EQ(gd::SelectionState.animationValue, 2.0f);
  gu::StepAttackAnimation();
  EXPECT_FLOAT_EQ(ObjectPositionY(kGroundPlate), kGroundY - 2.0f);
  EXPECT_FLOAT_EQ(ObjectPositionY(kGroundModel), kGroundY + kSeat - 2.0f);
  testsupport::CompareWithReference(Picture(), kWidth, kHeight, "battle_dodge_ground_lowest", kTolerance);
  gu::StepAttackAnimation();
  EXPECT_FLOAT_EQ(ObjectPositionY(kGroundPlate), kGroundY);

  // Back where they stood, the picture is the first one again.
  testsupport::CompareWithReference(Picture(), kWidth, kHeight, "battle_dodge_before", kTolerance);
}

TEST_F(BattlePicture, HitSmokeUntilTheRoundIsCleanedUp) {
  // Image 68, the default smoke picture, as a small orange square.
  DrawGradientBox(0, 0, 4, 4, 0xFFFF9020u, 0xFFFF9020u, 0xFFFFC040u, 0xFFFFC040u);
  GetImage(68, 0, 0, 4, 4, 0);
  const std::vector<uint32_t> before = Picture();
  UnitTypeTable[kGround].dodge = 0;
  SeedRandom(31);
  OrderExecutionState.firingSide = 1;
  OrderExecutionState.targetSide = 0;
  gu::ShotStage() = 1;
  for (int stage = 0; stage < 3; ++stage) gu::FireStep(P, 1, 0, 0, 0);  // dodge test, fire, hit
  ASSERT_EQ(gu::ShotStage(), 4);
  ASSERT_GT(gu::DefenderLosses(), 0) << "the shot destroyed a unit";
  ASSERT_LT(gu::DefenderLosses(), 5);
  ASSERT_TRUE(ParticlesExist(kGroundModel)) << "the smoke emitter is numbered like the model";
  EXPECT_FLOAT_EQ(GetParticlesPositionX(kGroundModel), -10.0f);
  // A tank smokes half its height above its centre; a kill makes the full cloud.
  EXPECT_FLOAT_EQ(GetParticlesPositionY(kGroundModel), kGroundY + kSeat + 0.5f);
  EXPECT_FLOAT_EQ(engine::particles::FindEmitterRecord(kGroundModel)->size, gm::Hooks().scaledRadius(kGroundModel));

  const std::vector<uint32_t> smoke = Picture(40);
  // Orange smoke where the backdrop and the unit were.
  int orange = 0;
  for (size_t i = 0; i < smoke.size(); ++i) {
    const uint32_t c = smoke[i];
    const int r = (c >> 16) & 0xFF, b = c & 0xFF;
    orange += smoke[i] != before[i] && r > 200 && r > b + 60;
  }
  EXPECT_GT(orange, 40);
  // Point sprites of 2-4 pixels may round differently: one pixel in 100 may differ.
  testsupport::CompareWithReference(smoke, kWidth, kHeight, "battle_hit_smoke", kTolerance, 100);

  // The round's clean-up deletes the emitter with the engine's particle commands.
  gu::CleanUpBattleProvince(P);
  EXPECT_FALSE(ParticlesExist(kGroundModel));
  const std::vector<uint32_t> after = Picture();
  size_t differ = 0;
  for (size_t i = 0; i < after.size(); ++i) differ += after[i] != before[i];
  EXPECT_LE(differ, after.size() / 200);
}

}  // namespace
}  // namespace unittest
