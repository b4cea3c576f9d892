// HLSL effects through the compile program: the transform keeps its
// row-vector meaning, results are cached, and a compile program that
// crashes, hangs or talks nonsense is only a compile error.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/effects/effect.h"
#include "engine/effects/hlsl_compiler.h"
#include "platform/fs.h"
#include "tests/support/offscreen_device.h"
#include "valtoria_compiler_double.h"

namespace engine::effects {
namespace {

using platform::Result;

// Builds effects from HLSL text through Make, which hands compilation to ProcessCompiler, and
// judges them by pixels, by the count of compile program starts or by the effect's messages.
// Shaders are compiled when a technique is validated, so the tests call ValidateTechnique before
// they look at counts or messages. One device and one window serve the whole suite, and SetUp
// resets just three render states. Transforms and cache entries therefore outlive the test that
// made them.
constexpr int kHlslSize = 32;

// The vector stands on the left of mul, so the matrix is applied as a row-vector transform. Colour
// takes its value from the initialiser: 1, 0.5 and 0.25 arrive as about 255, 128 and 64. The cache
// test replaces the digits 0.25, so they must stay in this text.
const char* kQuadEffect = R"(float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Colour = {1, 0.5, 0.25, 1};
struct VsOut { float4 pos : POSITION; };
VsOut MainVS(float4 pos : POSITION) {
  VsOut o;
  o.pos = mul(pos, WorldViewProj);
  return o;
}
float4 MainPS() : COLOR { return Colour; }
technique T {
  pass P {
    VertexShader = compile vs_2_0 MainVS();
    PixelShader = compile ps_2_0 MainPS();
  }
}
)";

class HlslDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { device_ = testsupport::RealDevice(kHlslSize, kHlslSize, window_).release(); }
  static void TearDownTestSuite() {
    // The device goes before the window it was created with.
    delete device_;
    device_ = nullptr;
    window_.reset();
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the bodies may use device_
    // without a check.
    if (!device_) GTEST_FAIL() << "no GL device";
    // The quad has neither normals nor colours. With lighting on, the fixed-function path would
    // have nothing to light it by.
    device_->SetRenderState(platform::RenderState::Lighting, 0u);
    device_->SetRenderState(platform::RenderState::CullMode, platform::Cull::None);
    device_->SetRenderState(platform::RenderState::ZEnable, 0u);
  }

  // Gives null when the text cannot be read. A shader that does not compile still yields an
  // effect, and the failure shows in ValidateTechnique. The name hlsl.fx is the one that the
  // compile errors quote.
  std::unique_ptr<Effect> Make(const char* text, const CompileProgramOptions& options = {}) {
    std::string error;
    auto file = ReadEffectText(text, "hlsl.fx", nullptr, &error);
    EXPECT_TRUE(file) << error;
    if (!file) return nullptr;
    EffectOptions o;
    o.compiler = ProcessCompiler(options);
    return Effect::Create(*device_, std::move(*file), o, &error);
  }

  // Draws with whatever transforms or shaders are current, so the same call serves both paths. The
  // black clear lets a pixel with non-zero colour bits count as covered.
  std::vector<uint32_t> DrawQuad() {
    struct Vertex {
      float x, y, z;
    };
    // Strip order: top left, top right, bottom left, bottom right.
    const Vertex quad[4] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
    device_->SetFVF(platform::fvf::kXyz);
    EXPECT_EQ(device_->DrawPrimitiveUP(platform::PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)), Result::Ok);
    return device_->ReadPixels(device_->GetBackBuffer());
  }

  static platform::Device* device_;
  static std::unique_ptr<platform::Window> window_;
};
platform::Device* HlslDraw::device_ = nullptr;
std::unique_ptr<platform::Window> HlslDraw::window_;

// A turned, moved and projected quad: a transposed matrix would land elsewhere.
void Transforms(platform::DeviceMatrix& world, platform::DeviceMatrix& view, platform::DeviceMatrix& projection) {
  const float a = 0.5f, c = std::cos(a), s = std::sin(a);
  world = {};
  // Rows hold the images of the axes. With cos 0.5 = 0.878 and sin 0.5 = 0.479 the upper corner is
  // 0.527, 0.288 / -0.192, 0.351, which is not symmetric.
  world.m[0][0] = c * 0.6f, world.m[0][1] = s * 0.6f, world.m[1][0] = -s * 0.4f, world.m[1][1] = c * 0.4f;
  // Row-vector matrices keep the translation in the last row.
  world.m[3][0] = 0.3f, world.m[3][1] = -0.2f, world.m[3][2] = 0.2f;
  view = {};
  // Only the shift is set, so {} has to supply the identity for the rest. The quad ends at view
  // depth 0.2 + 2.0 = 2.2.
  view.m[3][2] = 2.0f;
  // Left-handed perspective, 60 degrees, depth 0.5 .. 10.
  projection = {};
  // 0.5236 is half of 60 degrees in radians, which gives a yScale of about 1.732.
  const float yScale = 1.0f / std::tan(0.5236f), zf = 10, zn = 0.5f;
  projection.m[0][0] = yScale, projection.m[1][1] = yScale;
  projection.m[2][2] = zf / (zf - zn), projection.m[2][3] = 1, projection.m[3][2] = -zn * zf / (zf - zn);
  // With m[2][3] = 1 and this zero, w becomes the view depth. Depth 2.2 then maps to (2.2 * 1.0526
  // - 0.5263) / 2.2, about 0.81.
  projection.m[3][3] = 0;
}

TEST_F(HlslDraw, MulKeepsRowVectorsAndMatchesTheFixedFunctionPixels) {
  auto effect = Make(kQuadEffect);
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->ValidateTechnique(effect->GetTechnique(0))) << effect->Messages();
  platform::DeviceMatrix world, view, projection;
  Transforms(world, view, projection);

  // The fixed-function path's pixels.
  device_->SetTransform(platform::TransformState::World, world);
  device_->SetTransform(platform::TransformState::View, view);
  device_->SetTransform(platform::TransformState::Projection, projection);
  const std::vector<uint32_t> fixed = DrawQuad();

  // Row vectors meet the matrices from left to right: world, view, projection.
  const platform::DeviceMatrix wvp = platform::Multiply(platform::Multiply(world, view), projection);
  // The effect declares this semantic in capitals, so the lookup has to ignore case.
  ASSERT_TRUE(effect->SetMatrix(effect->GetParameterBySemantic("WorldViewProjection"), &wvp.m[0][0]));
  ASSERT_TRUE(effect->SetTechnique(effect->FindNextValidTechnique(0)));
  uint32_t passes = 0;
  ASSERT_TRUE(effect->Begin(&passes));
  // The pass's shaders are in force from here to EndPass, so the draw must lie between the two.
  ASSERT_TRUE(effect->BeginPass(0));
  const std::vector<uint32_t> shaded = DrawQuad();
  effect->EndPass();
  effect->End();

  ASSERT_EQ(fixed.size(), shaded.size());
  size_t covered = 0, differ = 0;
  for (size_t i = 0; i < fixed.size(); ++i) {
    // The mask leaves alpha out, since the clear colour has full alpha too.
    const bool a = (fixed[i] & 0xFFFFFF) != 0, b = (shaded[i] & 0xFFFFFF) != 0;
    covered += a;
    differ += a != b;
    if (b) {
      EXPECT_NEAR(static_cast<int>((shaded[i] >> 8) & 0xFF), 128, 2);
      EXPECT_NEAR(static_cast<int>(shaded[i] & 0xFF), 64, 2);
    }
  }
  // Two empty images would also agree, so the quad must cover something. It must not fill the
  // target either; about 15 percent is expected.
  EXPECT_GT(covered, 50u);
  EXPECT_LT(covered, fixed.size() / 2);
  EXPECT_EQ(differ, 0u);
  // The colour parameter reaches the pixel shader; changes follow CommitChanges.
  const float blue[4] = {0, 0, 1, 1};
  // Set between End and the next Begin, so BeginPass takes up the value without a CommitChanges
  // call.
  effect->SetVector(effect->GetParameterByName("Colour"), blue);
  effect->Begin(&passes);
  effect->BeginPass(0);
  const std::vector<uint32_t> again = DrawQuad();
  effect->EndPass();
  effect->End();
  for (size_t i = 0; i < again.size(); ++i)
    if ((again[i] & 0xFFFFFF) != 0) {
      EXPECT_EQ(again[i] & 0xFFFFFF, 0x0000FFu);
    }
}

TEST_F(HlslDraw, ASecondCompileIsCachedAndABadEntryIsMadeAgain) {
  // A text of its own, so that no earlier test's entries answer.
  std::string text = kQuadEffect;
  text.replace(text.find("0.25"), 4, "0.125");
  // The counter runs on across tests, so only differences from this start mean anything.
  const uint64_t first = CompileProgramStarts();
  auto a = Make(text.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->ValidateTechnique(a->GetTechnique(0))) << a->Messages();
  EXPECT_EQ(CompileProgramStarts(), first + 2);  // a vertex and a pixel entry

  auto b = Make(text.c_str());
  ASSERT_TRUE(b->ValidateTechnique(b->GetTechnique(0)));
  EXPECT_EQ(CompileProgramStarts(), first + 2);

  // Altered entries (a flipped byte, a cut file, a length that lies) are compiled again.
  auto host = platform::fs::ResolveInOverlay("cache/effects");
  ASSERT_TRUE(host);
  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
  };
  // The empty case stays last. Entries left by other tests are damaged too but not remade here,
  // and taking 7 bytes from an emptied one would wrap its size.
  const Damage damages[] = {
      {"flipped byte", [](std::string& s) { s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x20); }},
      {"cut", [](std::string& s) { s.resize(s.size() - 7); }},
      {"lying length", [](std::string& s) { s[12] = static_cast<char>(0xFF), s[13] = static_cast<char>(0xFF); }},
      {"empty", [](std::string& s) { s.clear(); }},
  };
  for (const Damage& d : damages) {
    for (const auto& entry : std::filesystem::directory_iterator(*host)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      d.apply(bytes);
      // The temporary stream closes at the end of this statement, so the damage is on disk before
      // the next compile.
      std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << bytes;
    }
    const uint64_t before = CompileProgramStarts();
    auto c = Make(text.c_str());
    EXPECT_TRUE(c->ValidateTechnique(c->GetTechnique(0))) << d.what << ": " << c->Messages();
    // Two more starts show that both entries were refused and neither was served.
    EXPECT_EQ(CompileProgramStarts(), before + 2) << d.what;
  }
}

TEST_F(HlslDraw, CompileErrorsNameTheirFileAndLine) {
  auto effect = Make(R"(float4 Colour;
float4 MainPS() : COLOR {
  return Colour * undefinedThing;
}
technique T { pass { PixelShader = compile ps_2_0 MainPS(); } }
)");
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(effect->ValidateTechnique(effect->GetTechnique(0)));
  EXPECT_NE(effect->Messages().find("hlsl.fx(3): error X3000:"), std::string::npos) << effect->Messages();
}

TEST_F(HlslDraw, AMisbehavingCompileProgramIsACompileError) {
  struct Row {
    const char* mode;
    const char* message;
  };
  const Row rows[] = {
      {"abort", "signal 6"},
      {"hang", "took too long"},
      {"garbage", "bad reply"},
      {"flood", "too long"},
  };
  for (const Row& row : rows) {
    CompileProgramOptions options;
    options.program = VALTORIA_COMPILER_DOUBLE;
    options.arguments = {row.mode};
    options.wallMilliseconds = 1000;
    // Other tests compile this same text, and a cached result would answer before the program ran.
    options.useCache = false;
    auto effect = Make(kQuadEffect, options);
    ASSERT_NE(effect, nullptr) << row.mode;
    EXPECT_FALSE(effect->ValidateTechnique(effect->GetTechnique(0))) << row.mode;
    EXPECT_NE(effect->Messages().find("hlsl.fx(1): error X3501:"), std::string::npos) << effect->Messages();
    EXPECT_NE(effect->Messages().find(row.message), std::string::npos) << row.mode << ": " << effect->Messages();
  }
  // The game goes on: a good program still compiles.
  auto effect = Make(kQuadEffect);
  EXPECT_TRUE(effect->ValidateTechnique(effect->GetTechnique(0))) << effect->Messages();
}

}  // namespace
}  // namespace engine::effects
