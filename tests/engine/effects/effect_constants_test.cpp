// The values the engine gives an effect by semantic, and the patch for old
// assembly effects.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects/effect_constants.h"
#include "platform/fs.h"
#include "platform/math/math.h"
#include "tests/support/offscreen_device.h"

namespace engine::effects {
namespace {

// SemanticOfName ignores letter case and maps both spellings of a row to one semantic. Register
// works on the slots by name: a handle fills one, 0 asks whether one is filled, and a last
// argument of true clears by handle.
TEST(EffectConstants, NamesShareTheirSlots) {
  struct Row {
    const char* a;
    const char* b;
  };
  const Row shared[] = {{"worldviewprojection", "WorldViewProjection"}, {"WorldInverse", "worldit"},
                        {"ViewInverse", "viewit"},                    {"WorldViewInverse", "worldviewit"},
                        {"UIDirectional", "directionalight"},         {"UIPosition", "spotlight"},
                        {"pointlight", "UIPOSITION"},                 {"cameraposition", "EyePosition"}};
  for (const Row& r : shared) {
    // The assert comes first because two failed lookups would both be empty and compare equal, so
    // the next line would pass on unknown names.
    ASSERT_TRUE(SemanticOfName(r.a)) << r.a;
    EXPECT_EQ(SemanticOfName(r.a), SemanticOfName(r.b)) << r.a << " " << r.b;
  }
  EXPECT_NE(SemanticOfName("World"), SemanticOfName("WorldTranspose"));
  EXPECT_FALSE(SemanticOfName("xfile"));
  EXPECT_FALSE(SemanticOfName("banana"));

  SemanticSlots slots;
  EXPECT_TRUE(slots.Register("worldit", 7, false));
  EXPECT_EQ(slots[Semantic::WorldInverse], 7u);
  // The handle 0 leaves the slot as it is: WorldInverse still holds 7, so the answer is true, and
  // the clear further down can still find that 7.
  EXPECT_TRUE(slots.Register("WorldInverse", 0, false));  // without a handle: is it set?
  EXPECT_FALSE(slots.Register("view", 0, false));
  EXPECT_FALSE(slots.Register("banana", 3, false));
  EXPECT_TRUE(slots.Register("XFile", 3, false));
  // Clearing finds the handle wherever it is.
  EXPECT_TRUE(slots.Register("anything", 7, true));
  EXPECT_EQ(slots[Semantic::WorldInverse], 0u);
  EXPECT_FALSE(slots.Register("anything", 7, true));
  EXPECT_TRUE(slots.Register("xfile", 7, true));
}

// Light and Direction carry no semantic; their annotations tie them to a light slot, one through
// the annotation's name and the other through its string value.
const char* kParameters = R"(
float4x4 Wvp : WorldViewProjection;
float4x4 WorldInv : worldit;
float4x4 ViewProj : VIEWPROJECTION;
float4 Light < bool UIPosition = true; >;
float4 Direction < string Object = "UIDirectional"; >;
float4 Eye : CameraPosition;
float Time : TIME;
float SinTime : SINTIME;
float Radius : MeshRadius;
float Alpha : AlphaOverride = 0.25;
float4x4 Palette[2] : BoneMatrixPalette;
technique T { pass { CullMode = None; } }
)";

// Row 3 holds the offset, as row vectors need. The other elements stay as DeviceMatrix constructs
// them, so this is a pure translation only while that default is the identity.
platform::DeviceMatrix Translation(float x, float y, float z) {
  platform::DeviceMatrix m;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

TEST(EffectConstants, EveryDrawGetsItsMatricesLightsClockAndBones) {
  auto device = testsupport::NullDevice(8, 8);
  std::string error;
  auto file = ReadEffectText(kParameters, "constants.fx", nullptr, &error);
  ASSERT_TRUE(file) << error;
  auto effect = Effect::Create(*device, std::move(*file), {}, &error);
  ASSERT_NE(effect, nullptr);
  SemanticSlots slots;
  ScanSemantics(*effect, slots);

  ConstantInputs in;
  in.world = Translation(1, 2, 3);
  // World maps x to 2x + 1, so its inverse maps x to 0.5x - 0.5. That gives the 0.5 at element 0
  // and the -0.5 at element 12, row 3 column 0, checked below.
  in.world.m[0][0] = 2;
  in.view = Translation(0, 0, 5);
  in.projection.m[2][3] = 1, in.projection.m[3][3] = 0, in.projection.m[3][2] = -0.5f;
  in.haveLight = true;
  in.light0.type = platform::LightType::Directional;
  in.light0.direction = {0, -1, 0};
  in.timeMilliseconds = 1500;
  in.meshRadius = 4.5f;
  in.bones = {Translation(1, 0, 0), Translation(0, 1, 0), Translation(0, 0, 1)};

  using platform::math::Mat4;
  auto mat = [](const platform::DeviceMatrix& d) {
    Mat4 m;
    std::copy(&d.m[0][0], &d.m[0][0] + 16, &m.m[0][0]);
    return m;
  };
  const Mat4 wvp = platform::math::MatrixMultiply(platform::math::MatrixMultiply(mat(in.world), mat(in.view)), mat(in.projection));
  for (bool transpose : {false, true}) {
    slots.transpose = transpose;
    UploadEffectConstants(*effect, slots, in);
    float got[16];
    ASSERT_TRUE(effect->GetFloats(effect->GetParameterByName("Wvp"), got, 16));
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[r * 4 + c], transpose ? wvp.m[c][r] : wvp.m[r][c], 1e-5f) << transpose << r << c;
  }
  // The loop ends with transpose on. It has to be off again here, because the inverse's x offset
  // sits at element 12 in the untransposed layout.
  slots.transpose = false;
  UploadEffectConstants(*effect, slots, in);
  float inverse[16];
  ASSERT_TRUE(effect->GetFloats(effect->GetParameterByName("WorldInv"), inverse, 16));
  EXPECT_NEAR(inverse[0], 0.5f, 1e-6f);
  EXPECT_NEAR(inverse[12], -0.5f, 1e-6f);

  struct VectorRow {
    const char* name;
    float want[4];
  };
  // The light's position comes from its direction: (0, -1, 0) reversed and scaled by 1000 is (0,
  // 1000, 0). The view shifts z by 5, so the eye sits at z = -5.
  const VectorRow vectors[] = {
      {"Light", {0, 1000, 0, 1}},
      {"Direction", {0, -1, 0, 0}},
      {"Eye", {0, 0, -5, 1}},
  };
  for (const VectorRow& row : vectors) {
    float got[4];
    ASSERT_TRUE(effect->GetFloats(effect->GetParameterByName(row.name), got, 4));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], row.want[i], 1e-5f) << row.name << " " << i;
  }
  struct ScalarRow {
    const char* name;
    float want;
  };
  const ScalarRow scalars[] = {
      {"Time", 1.5f}, {"SinTime", std::sin(1.5f)}, {"Radius", 4.5f}, {"Alpha", 0.25f}};
  for (const ScalarRow& row : scalars) {
    float got = 0;
    ASSERT_TRUE(effect->GetFloats(effect->GetParameterByName(row.name), &got, 1));
    EXPECT_NEAR(got, row.want, 1e-6f) << row.name;
  }
  // The alpha factor only while it is on.
  in.alphaFactorOn = true;
  // The top byte is the alpha: 0x80 is 128, so 128 / 255, about 0.502, replaces the initial 0.25.
  in.alphaFactor = 0x80FFFFFFu;
  UploadEffectConstants(*effect, slots, in);
  float alpha = 0;
  effect->GetFloats(effect->GetParameterByName("Alpha"), &alpha, 1);
  EXPECT_NEAR(alpha, 128.0f / 255, 1e-6f);
  // Three bones into a palette of two: two go up, transposed.
  float palette[32];
  // slots.transpose is false here, yet the bones still arrive transposed. Bone 0's x offset moves
  // from element 12 to element 3; bone 1's y offset moves from element 13 to 7 of the second
  // matrix, 23 overall.
  ASSERT_TRUE(effect->GetFloats(effect->GetParameterByName("Palette"), palette, 32));
  EXPECT_EQ(palette[3], 1.0f);       // bone 0's x translation, transposed
  EXPECT_EQ(palette[16 + 7], 1.0f);  // bone 1's y translation, transposed
}

TEST(EffectConstants, PatchingOldAssemblyGrowsAsItNeeds) {
  const std::string decl = " dcl_position v0 dcl_normal v3 dcl_color v6 dcl_texcoord v7";
  struct Row {
    const char* what;
    std::string text, want;
  };
  // A match on vs. takes up to six characters as the version and puts the declarations behind
  // them. In vs.vs.vs. the first match takes vs.vs., swallowing the second, so two insertions come
  // out, not three. A Target loses its first two letters to the slashes, which keeps the text's
  // length.
  const Row rows[] = {
      {"a version gets the declarations", "vs.1.1\nmov oPos, v0", "vs.1.1" + decl + "\nmov oPos, v0"},
      {"declared text stays", "vs.1.1\ndcl_position v0\n", "vs.1.1\ndcl_position v0\n"},
      {"every vs. grows", "vs.vs.vs.", "vs.vs." + decl + "vs." + decl},
      {"a version at the end copies what exists", "x vs.1", "x vs.1" + decl},
      {"targets become comments", "Target[0] = x;", "//rget[0] = x;"},
  };
  for (const Row& r : rows) EXPECT_EQ(PatchShaderText(r.text), r.want) << r.what;

  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("patch/old.fx", {'v', 's', '.', '1', '.', '1'}));
  // The target must not exist before this call, since the same call is refused once new.fx is
  // there.
  EXPECT_TRUE(PatchShaderFile("patch/old.fx", "patch/new.fx"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::fs::ReadWholeFile("patch/new.fx", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "vs.1.1" + decl);
  // An existing target is refused and kept.
  EXPECT_FALSE(PatchShaderFile("patch/old.fx", "patch/new.fx"));
  EXPECT_FALSE(PatchShaderFile("patch/none.fx", "patch/other.fx"));
}

}  // namespace
}  // namespace engine::effects
