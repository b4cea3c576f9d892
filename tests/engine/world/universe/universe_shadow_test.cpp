// Universe shadow lights and the effect technique switch.
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>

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
    std::strncpy(m->effectFileName, file, sizeof m->effectFileName - 1);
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
