// Universe shadow lights and the effect technique switch.
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>

#include "engine/core/core_data.h"
#include "engine/world/universe/shadows.h"
#include "tests/engine/world/universe/universe_fixture.h"

namespace unitest {
namespace {

using UniverseShadowTest = UniverseTest;

TEST_F(UniverseShadowTest, LightsOneTo256BuildTheirVolumesOnceCastersExist) {
  ThreeRooms();
  ASSERT_EQ(w::BuildUniverse(), 1);
  for (int32_t n : {0, 257, -1}) EXPECT_FALSE(w::SetUniverseShadowLight(n, 0, 90, 0, 500, 1)) << n;
  EXPECT_TRUE(U()->shadowLights.empty());

  ASSERT_TRUE(w::SetUniverseShadowLight(1, 0, 90, 0, 500, 1));
  ASSERT_EQ(U()->shadowLights.size(), 2u);
  EXPECT_TRUE(U()->shadowLights[1].shadowMeshes.empty());  // no casters yet

  const int32_t pillar = Box(-10, 0, -10, 10, 60, 10, 0);
  w::AddUniverseShadowCaster(o3::ObjectInSlot(pillar)->meshes[0], platform::math::MatrixIdentity());
  ASSERT_TRUE(w::SetUniverseShadowLight(1, 0, 90, 0, 500, 1));
  ASSERT_EQ(U()->shadowLights[1].shadowMeshes.size(), 1u);
  o3::MeshRecord* volume = U()->shadowLights[1].shadowMeshes[0];
  // Moving the light keeps the volume; light 256 grows the list.
  ASSERT_TRUE(w::SetUniverseShadowLight(1, 30, 90, 0, 500, 1));
  EXPECT_EQ(U()->shadowLights[1].shadowMeshes[0], volume);
  ASSERT_TRUE(w::SetUniverseShadowLight(256, 30, 90, 0, 500, 0));
  EXPECT_EQ(U()->shadowLights.size(), 257u);
  EXPECT_TRUE(U()->shadowLights[256].shadowMeshes.empty());
  w::RenderUniverseShadows();
}

// A caster counts as an object casting shadows does: the core's count rises, and the
// camera passes become one shadow pass each.
TEST_F(UniverseShadowTest, CastersRaiseTheCoreCountAndTurnOnTheShadowPass) {
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->PassCount = 2;
  const int32_t before = core->ShadowCasterCount;
  // Shadow mode 2 casts with the mesh itself; mode 0 casts nothing.
  const int32_t pillar = next_++;
  o3::MakeObjectBox(pillar, 20, 60, 20);
  o3::PositionObject(pillar, 0, 30, 0);
  ASSERT_EQ(w::AddObjectToUniverse(pillar, 0, 0, 2, 0), 1);
  Box(40, 0, 40, 60, 20, 60, 0);
  EXPECT_EQ(U()->shadowCasters.size(), 1u);
  EXPECT_EQ(core->ShadowCasterCount, before + 1);
  EXPECT_EQ(core->StencilMode, 1);
  EXPECT_EQ(core->PassCount, 1);
  w::AddUniverseShadowCaster(o3::ObjectInSlot(pillar)->meshes[0], platform::math::MatrixIdentity());
  EXPECT_EQ(core->ShadowCasterCount, before + 2);
  w::AddUniverseShadowCaster(nullptr, platform::math::MatrixIdentity());  // no mesh: nothing
  EXPECT_EQ(core->ShadowCasterCount, before + 2);
  core->ShadowCasterCount = before;
}

// The object module's draw step runs the universe's shadow step on the first pass of a
// shadow frame: the lights' volumes reach the device with the stencil on.
TEST_F(UniverseShadowTest, TheDrawStepDrawsTheLightsVolumesOnlyInShadowPassZero) {
  ThreeRooms();
  const int32_t pillar = next_++;
  o3::MakeObjectBox(pillar, 20, 60, 20);
  o3::PositionObject(pillar, 0, 30, 0);
  ASSERT_EQ(w::AddObjectToUniverse(pillar, 0, 0, 2, 0), 1);
  ASSERT_EQ(w::BuildUniverse(), 1);
  ASSERT_TRUE(w::SetUniverseShadowLight(1, 30, 90, 10, 500, 1));
  ASSERT_EQ(U()->shadowLights[1].shadowMeshes.size(), 1u);
  const uint32_t volumeTriangles = static_cast<uint32_t>(U()->shadowLights[1].shadowMeshes[0]->drawPrimitiveCount);
  ASSERT_GT(volumeTriangles, 0u);
  cam::PositionCamera(0, -90, 60, 50);
  cam::PointCamera(0, 100, 30, 0);
  auto volumeDraws = [&] {
    int n = 0;
    for (const auto& d : recorder_->draws) n += d.count == volumeTriangles && d.zEnable == 1;
    return n;
  };
  struct Case {
    const char* what;
    int32_t stencilMode, passCount;
    bool drawn;
  };
  const Case cases[] = {{"shadow frame, one pass", 1, 1, true},
                        {"shadow frame, two passes: only the first", 1, 2, true},
                        {"reflection frame", 2, 2, false},
                        {"no stencil use", 0, 1, false}};
  for (const Case& c : cases) {
    core_->StencilMode = c.stencilMode;
    core_->PassCount = c.passCount;
    RenderFrame();
    // The volume goes into the stencil once per frame: its back faces, then its front faces.
    const int drawn = volumeDraws();
    if (c.drawn) {
      EXPECT_EQ(drawn, 2) << c.what;
      EXPECT_FALSE(recorder_->Values(platform::RenderState::StencilEnable).empty()) << c.what;
    } else {
      EXPECT_EQ(drawn, 0) << c.what;
    }
  }
  core_->PassCount = 1;
}

struct TechniqueLog {
  static inline std::vector<std::pair<int32_t, std::string>> calls;
  static int32_t Find(const char* file) {
    if (strcasecmp(file, "one.fx") == 0) return 1;
    if (strcasecmp(file, "two.fx") == 0) return 2;
    return 0;
  }
  static bool Set(int32_t effect, const char* technique) {
    calls.emplace_back(effect, technique);
    return true;
  }
};

TEST_F(UniverseShadowTest, TechniqueSwitchesEffectsOneAndTwoButNotAnUnknownOne) {
  for (const char* file : {"ONE.fx", "two.fx", "three.fx", ""}) {
    auto* m = new o3::MeshRecord;
    m->effectFileName = file;
    U()->universeMeshes.push_back(m);
  }
  TechniqueLog::calls.clear();
  w::SetUniverseTechnique("bright");  // no table yet: nothing
  EXPECT_TRUE(TechniqueLog::calls.empty());
  w::SetUniverseEffectTable({&TechniqueLog::Find, &TechniqueLog::Set});
  w::SetUniverseTechnique("bright");
  w::SetUniverseEffectTable({});
  const std::vector<std::pair<int32_t, std::string>> expected = {{1, "bright"}, {2, "bright"}};
  EXPECT_EQ(TechniqueLog::calls, expected);
}

}  // namespace
}  // namespace unitest
