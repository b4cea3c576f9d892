// The effect runtime on the GL device: technique choice by the capability
// record, pass states that hold during a pass and go back after End,
// parameters that reach the shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/effects/effect.h"
#include "tests/support/offscreen_device.h"

namespace engine::effects {
namespace {

using platform::RenderState;
using platform::Result;

constexpr int kEffectSize = 8;

const char* kEffect = R"(
float4 Tint = {0.5, 0.25, 1.0, 1.0};
float4x4 Rows;
texture Tex;
technique Shader3 {
  pass { PixelShader = asm { ps_3_0
    mov oC0, c0 }; }
}
technique Shader2x < string Note = "beyond 2.0"; > {
  pass { PixelShader = asm { ps_2_x
    mov oC0, c0 }; }
}
technique Main {
  pass P0 < int Order = 3; > {
    VertexShader = asm { vs_2_0
      dcl_position v0
      mov oPos, v0
      mov oD0, c0 };
    PixelShader = asm { ps_2_0
      dcl v0
      mov oC0, v0 };
    VertexShaderConstant[0] = <Tint>;
    CullMode = None;
    ZEnable = false;
    FogStart = 2.5;
    SrcBlend = SrcAlpha;
    AddressU[1] = Clamp;
    ColorOp[2] = Add;
    Texture[3] = <Tex>;
    LightEnable[1] = true;
    MaterialPower = 7;
    PixelShaderConstant[223] = {1, 2, 3, 4};
  }
}
)";

// One device serves the whole suite, held in statics, so what a test changes on it would reach the
// next one. The capability record, which the technique test overwrites, is saved in SetUp and put
// back in TearDown.
class EffectDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { device_ = testsupport::RealDevice(kEffectSize, kEffectSize, window_).release(); }
  static void TearDownTestSuite() {
    // The device goes before the window it was created with, and both statics end empty.
    delete device_;
    device_ = nullptr;
    window_.reset();
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use device_
    // without checking it.
    if (!device_) GTEST_FAIL() << "no GL device";
    caps_ = device_->GetCaps();
  }
  void TearDown() override {
    if (device_) device_->SetCaps(caps_);
  }

  std::unique_ptr<Effect> Make(const char* text) {
    std::string error;
    auto file = ReadEffectText(text, "runtime.fx", nullptr, &error);
    // An EXPECT, because the fatal macros cannot stand in a function that returns a value; the
    // next line does the leaving. Callers must check for null.
    EXPECT_TRUE(file) << error;
    if (!file) return nullptr;
    return Effect::Create(*device_, std::move(*file), {}, &error);
  }

  // Draws with the shaders of the open pass. Main's vertex shader copies positions unchanged, so
  // corners from -1 to 1 cover the target. Black is cleared first so that an earlier draw can't
  // stand in for a missing one.
  uint32_t DrawQuad() {
    struct Vertex {
      float x, y, z;
    };
    const Vertex quad[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
    device_->SetFVF(platform::fvf::kXyz);
    EXPECT_EQ(device_->DrawPrimitiveUP(platform::PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)), Result::Ok);
    // The centre pixel: row 4, column 4 of 8 x 8, index 4 * 8 + 4 = 36.
    return device_->ReadPixels(device_->GetBackBuffer())[kEffectSize / 2 * kEffectSize + kEffectSize / 2];
  }

  static platform::Device* device_;
  static std::unique_ptr<platform::Window> window_;
  platform::Caps caps_;
};
platform::Device* EffectDraw::device_ = nullptr;
std::unique_ptr<platform::Window> EffectDraw::window_;

// The shifts 0, 8 and 16 cover blue, green and red; alpha is left out. A difference of 2 per
// channel is allowed because a value such as 0.25 * 255 = 63.75 has to be rounded to a byte.
bool Near(uint32_t got, uint32_t want) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((got >> s) & 0xFF) - static_cast<int>((want >> s) & 0xFF)) > 2) return false;
  return true;
}

// An effect with a refused technique is still created: the error goes to Messages, the technique
// stays invalid and the search passes over it, even with a 3.0 record.
TEST_F(EffectDraw, TheNextValidTechniqueFitsTheCapabilityRecord) {
  auto effect = Make(kEffect);
  ASSERT_NE(effect, nullptr);
  // Shader model 3 assembly is refused with its file and line.
  EXPECT_NE(effect->Messages().find("runtime.fx(6): error X5002"), std::string::npos) << effect->Messages();
  EXPECT_FALSE(effect->ValidateTechnique(effect->GetTechnique(0)));

  struct Row {
    uint32_t vs, ps;
    Handle want;
  };
  const Row rows[] = {
      {0x0300, 0x0300, effect->GetTechnique(1)},  // 2.x fits a 3.0 device
      {0x0200, 0x0200, effect->GetTechnique(2)},  // a 2.0 device skips to the 2.0 technique
      {0x0101, 0x0104, 0},                        // nothing fits a 1.x device
  };
  for (const Row& row : rows) {
    // Starts from the saved record each time, so a row changes the two shader versions and nothing
    // else. The effect is not created again; the search follows the record now set.
    platform::Caps caps = caps_;
    caps.vertexShaderVersion = row.vs;
    caps.pixelShaderVersion = row.ps;
    device_->SetCaps(caps);
    EXPECT_EQ(effect->FindNextValidTechnique(0), row.want) << std::hex << row.ps;
  }
  // The search goes on behind the given technique, and Main is the last one. The lookups below go
  // by name or index and work although the last row's record, still set here, fits no technique.
  EXPECT_EQ(effect->FindNextValidTechnique(effect->GetTechnique(2)), 0u);
  EXPECT_EQ(effect->GetTechniqueByName("Main"), effect->GetTechnique(2));
  ASSERT_NE(effect->GetAnnotationByName(effect->GetTechnique(1), "Note"), nullptr);
  EXPECT_EQ(effect->GetAnnotationByName(effect->GetTechnique(1), "Note")->value.text, "beyond 2.0");
  const Annotation* order = effect->GetAnnotationByName(effect->GetPass(effect->GetTechnique(2), 0), "Order");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->value.numbers, std::vector<float>{3});
  const std::vector<InputSemantic> position{{0, 0, 0}};
  EXPECT_EQ(effect->PassInputs(effect->GetPass(effect->GetTechnique(2), 0)), position);
}

// The steps have a fixed order: SetTechnique, Begin, BeginPass, draw, EndPass, End. The device
// itself is read while the pass is open and again after End, so both the applying and the
// restoring are seen.
TEST_F(EffectDraw, PassStatesHoldDuringThePassAndGoBackAfterEnd) {
  auto effect = Make(kEffect);
  ASSERT_NE(effect, nullptr);
  auto texture = device_->CreateTexture(1, 1, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
  ASSERT_TRUE(effect->SetTexture(effect->GetParameterByName("Tex"), texture.get()));

  // The states before.
  device_->SetRenderState(RenderState::CullMode, platform::Cull::CCW);
  // Each state starts with a value other than the one the pass sets, otherwise neither check could
  // tell a change. Cull, for one, goes from 3 to 1 and back to 3.
  device_->SetRenderState(RenderState::ZEnable, 1u);
  device_->SetRenderState(RenderState::FogStart, platform::FloatBits(0.0f));
  device_->SetRenderState(RenderState::SrcBlend, platform::Blend::One);
  device_->SetSamplerState(1, platform::SamplerState::AddressU, platform::TextureAddress::Wrap);
  device_->SetTextureStageState(2, platform::TextureStageState::ColorOp, platform::TextureOp::Disable);
  device_->SetTexture(3, nullptr);
  device_->LightEnable(1, false);
  platform::Material material;
  material.power = 1;
  device_->SetMaterial(material);
  const float before[4] = {9, 8, 7, 6};
  device_->SetVertexShaderConstantF(0, before, 1);
  device_->SetPixelShaderConstantF(223, before, 1);

  ASSERT_TRUE(effect->SetTechnique(effect->GetTechniqueByName("Main")));
  uint32_t passes = 0;
  ASSERT_TRUE(effect->Begin(&passes));
  EXPECT_EQ(passes, 1u);
  ASSERT_TRUE(effect->BeginPass(0));
  struct During {
    const char* what;
    uint32_t got, want;
  };
  float constant[4] = {};
  device_->GetPixelShaderConstantF(223, constant, 1);
  // The expected values are the platform's numbers for the names in the pass, such as 5 for
  // SrcAlpha and 7 for Add. Floats are compared by their bits, so one table of uint32_t serves
  // them too.
  const During during[] = {
      {"cull", device_->GetRenderState(RenderState::CullMode), 1},
      {"z", device_->GetRenderState(RenderState::ZEnable), 0},
      {"fog start", device_->GetRenderState(RenderState::FogStart), platform::FloatBits(2.5f)},
      {"source blend", device_->GetRenderState(RenderState::SrcBlend), 5},
      {"address", device_->GetSamplerState(1, platform::SamplerState::AddressU), 3},
      {"colour op", device_->GetTextureStageState(2, platform::TextureStageState::ColorOp), 7},
      {"light", device_->LightEnabled(1) ? 1u : 0u, 1},
      {"material power", platform::FloatBits(device_->GetMaterial().power), platform::FloatBits(7)},
      {"last pixel register", platform::FloatBits(constant[3]), platform::FloatBits(4)},
  };
  for (const During& d : during) EXPECT_EQ(d.got, d.want) << d.what;
  EXPECT_EQ(device_->GetTexture(3), texture.get());
  EXPECT_NE(device_->GetShaderProgram(), nullptr);
  // The parameter reaches the shader through its register.
  EXPECT_TRUE(Near(DrawQuad(), 0xFF8040FFu)) << std::hex << DrawQuad();
  const float green[4] = {0, 1, 0, 1};
  ASSERT_TRUE(effect->SetVector(effect->GetParameterByName("Tint"), green));
  // The pass is still open, so CommitChanges has to bring the new Tint to c0 without another
  // BeginPass.
  ASSERT_TRUE(effect->CommitChanges());
  EXPECT_TRUE(Near(DrawQuad(), 0xFF00FF00u)) << std::hex << DrawQuad();
  ASSERT_TRUE(effect->EndPass());

  std::vector<TouchedState> touched;
  ASSERT_TRUE(effect->End(&touched));
  const During after[] = {
      {"cull", device_->GetRenderState(RenderState::CullMode), 3},
      {"z", device_->GetRenderState(RenderState::ZEnable), 1},
      {"fog start", device_->GetRenderState(RenderState::FogStart), platform::FloatBits(0.0f)},
      {"source blend", device_->GetRenderState(RenderState::SrcBlend), 2},
      {"address", device_->GetSamplerState(1, platform::SamplerState::AddressU), 1},
      {"colour op", device_->GetTextureStageState(2, platform::TextureStageState::ColorOp), 1},
      {"light", device_->LightEnabled(1) ? 1u : 0u, 0},
      {"material power", platform::FloatBits(device_->GetMaterial().power), platform::FloatBits(1)},
  };
  for (const During& d : after) EXPECT_EQ(d.got, d.want) << d.what;
  EXPECT_EQ(device_->GetTexture(3), nullptr);
  EXPECT_EQ(device_->GetShaderProgram(), nullptr);
  float back[4] = {};
  device_->GetVertexShaderConstantF(0, back, 1);
  EXPECT_EQ(back[0], 9);
  device_->GetPixelShaderConstantF(223, back, 1);
  EXPECT_EQ(back[3], 6);
  // The touched list names every state the technique set.
  for (const TouchedState& s : {TouchedState{StateKind::Render, 22, 0}, TouchedState{StateKind::Sampler, 1, 1},
                                TouchedState{StateKind::Stage, 1, 2}, TouchedState{StateKind::Texture, 0, 3},
                                TouchedState{StateKind::VertexShader, 0, 0}})
    EXPECT_NE(std::find(touched.begin(), touched.end(), s), touched.end()) << static_cast<int>(s.kind) << " " << s.code;
  // The protocol refuses steps out of order.
  EXPECT_FALSE(effect->BeginPass(0));
  // The End above closed the sequence, so without a new Begin both calls fail.
  EXPECT_FALSE(effect->End());
}

// Values are written and read through handles, which come from a name, a semantic or an index. A
// handle of 0 stands for nothing found, and SetFloat refuses it.
TEST_F(EffectDraw, ParametersGetAndSetByNameSemanticAndHandle) {
  auto effect = Make(R"(
    float Scale : SCALE = 2;
    float4 Colour : DIFFUSE = 0.5;
    float3x2 Small;
    float4x4 Bones[2] : BONES;
    int Count = 3;
    bool On = true;
    string Name = "first";
    texture Tex;
    technique T { pass { CullMode = CW; } }
  )");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetParameterBySemantic("diffuse"), effect->GetParameterByName("Colour"));
  EXPECT_EQ(effect->GetParameter(0), effect->GetParameterByName("Scale"));
  EXPECT_EQ(effect->GetParameterByName("Missing"), 0u);
  float f[4] = {};
  ASSERT_TRUE(effect->GetFloats(effect->GetParameterByName("Colour"), f, 4));
  EXPECT_EQ(f[3], 0.5f);  // one initial value fills the vector
  int32_t count = 0;
  ASSERT_TRUE(effect->GetInt(effect->GetParameterByName("Count"), count));
  EXPECT_EQ(count, 3);
  bool on = false;
  ASSERT_TRUE(effect->GetBool(effect->GetParameterByName("On"), on));
  EXPECT_TRUE(on);
  std::string name;
  ASSERT_TRUE(effect->SetString(effect->GetParameterByName("Name"), "second"));
  ASSERT_TRUE(effect->GetString(effect->GetParameterByName("Name"), name));
  EXPECT_EQ(name, "second");
  // A matrix keeps its own rows and columns of the 4 x 4 it is given.
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Small has 3 rows and 2 columns, so it takes the first two numbers of the first three rows: 1,
  // 2, 5, 6, 9, 10. The transposed setter swaps row and column while reading, which gives 1, 5, 2,
  // 6, 3, 7.
  ASSERT_TRUE(effect->SetMatrix(effect->GetParameterByName("Small"), m));
  float small[6] = {};
  ASSERT_TRUE(effect->GetFloats(effect->GetParameterByName("Small"), small, 6));
  EXPECT_EQ(std::vector<float>(small, small + 6), (std::vector<float>{1, 2, 5, 6, 9, 10}));
  ASSERT_TRUE(effect->SetMatrixTranspose(effect->GetParameterByName("Small"), m));
  ASSERT_TRUE(effect->GetFloats(effect->GetParameterByName("Small"), small, 6));
  EXPECT_EQ(std::vector<float>(small, small + 6), (std::vector<float>{1, 5, 2, 6, 3, 7}));
  float two[32] = {};
  two[16] = 42;
  EXPECT_TRUE(effect->SetMatrixArray(effect->GetParameterByName("Bones"), two, 2));
  // Bones has two elements and the source array holds 32 floats, so a count of 3 has to be refused
  // before the data is read.
  EXPECT_FALSE(effect->SetMatrixArray(effect->GetParameterByName("Bones"), two, 3));
  // Wrong classes and sizes are refused, and the value stays.
  struct Refused {
    const char* what;
    bool result;
  };
  const float many[20] = {};
  // The calls run while this table is built, and the loop then looks at their results.
  const Refused refused[] = {
      {"floats past the value", effect->SetFloats(effect->GetParameterByName("Scale"), many, 2)},
      {"string into a float", effect->SetString(effect->GetParameterByName("Scale"), "x")},
      {"texture into a float", effect->SetTexture(effect->GetParameterByName("Scale"), nullptr)},
      {"matrix into a vector", effect->SetMatrix(effect->GetParameterByName("Colour"), m)},
      {"float into a texture", effect->SetFloat(effect->GetParameterByName("Tex"), 1)},
      {"no handle", effect->SetFloat(0, 1)},
      {"a technique handle", effect->SetFloat(effect->GetTechnique(0), 1)},
  };
  for (const Refused& r : refused) EXPECT_FALSE(r.result) << r.what;
  // Three of the refused calls aimed at Scale, so its initial 2 must still be there.
  ASSERT_TRUE(effect->GetFloats(effect->GetParameterByName("Scale"), f, 1));
  EXPECT_EQ(f[0], 2);
}

}  // namespace
}  // namespace engine::effects
