// Smoke, fire, rain and snow emitters, and the battle fog.
#include "engine/commands/core.h"
#include "engine/commands/particles.h"
#include "engine/particles/emitter.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

namespace ep = engine::particles;

// Each test starts with object 5000, a box 20 high at (100, 0, 100), and with image 80 loaded,
// which the smoke calls take as their second argument.
class Effects : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    MakeObjectBox(5000, 10, 20, 10);
    PositionObject(5000, 100, 0, 100);
    // A fixed index makes the smoke emitter numbers predictable: object 5000 gets emitter 6000,
    // and 5001 would get 6001.
    gm::Hooks().lastCombatantIndex = [] { return 1000; };
    GetImage(80, 0, 0, 4, 4, 0);
  }
  void TearDown() override {
    // Tests leave different emitters behind, so each number is checked before it is deleted; the
    // base teardown runs last.
    for (int32_t e : {25, 26, 5000, 6000})
      if (ParticlesExist(e)) DeleteParticles(e);
    if (ObjectExist(5000)) DeleteObject(5000);
    SceneTest::TearDown();
  }
};

TEST_F(Effects, FogDistances) {
  // The expected distances fit strength x 7.68 without the fraction: 65 x 7.68 = 499.2 gives 499.
  const std::pair<float, int32_t> cases[] = {{50, 384}, {65, 499}, {40, 307}, {30, 230}, {0, 0}};
  for (auto [strength, distance] : cases) EXPECT_EQ(gm::BattleFogDistance(strength), distance) << strength;
  // The colour comes once as a single packed value with -1 for the other two, then as three
  // separate values; only the error state is checked.
  gm::SetBattleFog(static_cast<int32_t>(0xFF808080u), -1, -1, 50);
  gm::SetBattleFog(120, 130, 140, 65);
  EXPECT_EQ(engine::core::ErrorState()->code, 0);
}

TEST_F(Effects, ObjectSmokeStrengthAndHeight) {
  std::memset(gd::UnitTypeTable, 0, sizeof gd::UnitTypeTable);
  gd::UnitTypeTable[0].categoryCode = 1;  // infantry
  gd::UnitTypeTable[1].categoryCode = 3;  // a tank
  gd::UnitTypeTable[2].categoryCode = 7;  // a ship
  // A zero radius would let the size check below pass with a size of 0, so the test stops here in
  // that case.
  const float radius = gm::Hooks().scaledRadius(5000);
  ASSERT_GT(radius, 0.0f);

  gm::MakeObjectSmoke(5000, 80, 49, 1, 2, 3, 1);
  ASSERT_TRUE(ParticlesExist(6000));  // numbered object + LastCombatantIndex
  const ep::ParticleEmitter* e = ep::FindEmitterRecord(6000);
  EXPECT_EQ(e->chunk, 7u);  // the frequency: the root of 49
  EXPECT_FLOAT_EQ(e->size, radius * 0.49f);
  EXPECT_EQ(e->life, 15);
  EXPECT_FLOAT_EQ(GetParticlesPositionX(6000), 101.0f);
  EXPECT_FLOAT_EQ(GetParticlesPositionY(6000), 2.0f + 10.0f);  // raised by half the tank's height
  EXPECT_FLOAT_EQ(GetParticlesPositionZ(6000), 103.0f);

  for (int32_t type : {0, 2}) {  // infantry and ships smoke at their feet
    // Emitter 6000 still exists from the tank's call, so a repeated call must also bring its
    // height down from 12 to 2.
    gm::MakeObjectSmoke(5000, 80, 49, 1, 2, 3, type);
    EXPECT_FLOAT_EQ(GetParticlesPositionY(6000), 2.0f) << type;
  }
  // Without this, the emitter left from the loop would hide whether strength 0 makes one.
  DeleteParticles(6000);
  gm::MakeObjectSmoke(5000, 80, 0, 0, 0, 0, 1);
  EXPECT_FALSE(ParticlesExist(6000));
  gm::MakeObjectSmoke(5001, 80, 50, 0, 0, 0, 1);  // no such object
  EXPECT_FALSE(ParticlesExist(6001));
}

TEST_F(Effects, MuzzleSmoke) {
  gm::MakeMuzzleSmoke(5000, 80, 0, 0, 0, 0);
  EXPECT_FALSE(ParticlesExist(5000));
  gm::MakeMuzzleSmoke(0, 80, 5, 0, 0, 0);
  EXPECT_FALSE(ParticlesExist(0));
  // Muzzle smoke takes the object's own number, with no offset added.
  gm::MakeMuzzleSmoke(5000, 80, 5, 0, 0, 0);
  ASSERT_TRUE(ParticlesExist(5000));
  EXPECT_EQ(ep::FindEmitterRecord(5000)->life, 30);
  gm::MakeMuzzleSmoke(5000, 80, 5, 0, 0, 0);  // made again
  EXPECT_TRUE(ParticlesExist(5000));
}

TEST_F(Effects, SnowAndBattleArea) {
  const float turn = gm::SnowTurn;
  gm::StepSnowEmitter();  // no emitter 26: nothing, not even the turn
  EXPECT_EQ(gm::SnowTurn, turn);

  gm::MakeSnowEmitter(100);
  ASSERT_TRUE(ParticlesExist(26));
  EXPECT_TRUE(ImageExists(76));
  const ep::ParticleEmitter* e = ep::FindEmitterRecord(26);
  EXPECT_FLOAT_EQ(e->gravity, 90.0f);
  EXPECT_FLOAT_EQ(e->spread, 801.0f);
  EXPECT_EQ(e->life, 300);
  EXPECT_EQ(e->emissions, 1);

  // The snow's flicker does not draw from the game's generator.
  SeedRandom(1234);
  // The first draw after the seed is the reference: after reseeding, five snow steps must leave
  // that same draw next.
  const int32_t expected = RandomInteger(1000);
  SeedRandom(1234);
  for (int i = 0; i < 5; ++i) gm::StepSnowEmitter();
  EXPECT_EQ(RandomInteger(1000), expected);
  // Five steps of 0.1 each, measured from the starting turn because SnowTurn is a global that
  // keeps its value.
  EXPECT_NEAR(gm::SnowTurn, turn + 0.5f, 1e-4f);

  gm::MapAreaBounds[1] = gm::MapAreaRecord{29042, 0, 100, 0, 100, 5, 0, 0, 0, 0};
  gm::MapAreaBounds[3] = gm::MapAreaRecord{29044, 200, 300, 200, 300, 5, 0, 0, 0, 0};
  // The fixture's teardown does not cover object 12, so the test deletes it itself.
  MakeObjectBox(12, 10, 10, 10);
  gm::MakeBattleAreaEmitter(2);
  EXPECT_TRUE(ParticlesExist(25));
  EXPECT_TRUE(ImageExists(75));
  gm::MakeBattleAreaEmitter(1);  // made again
  EXPECT_TRUE(ParticlesExist(25));
  DeleteObject(12);
}

}  // namespace
}  // namespace scenetest
