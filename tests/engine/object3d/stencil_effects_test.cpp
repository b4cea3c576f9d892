// The screen quad's and the shadow volumes' effect files: each compiles with
// the semantics the engine fills, the quad goes straight to clip space with
// its picture the right way round, and a volume moves as the processor's
// extrusion moves it (by the mesh radius where its normal faces the light,
// else by 0.2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "engine/effects/effect.h"
#include "engine/effects/effect_constants.h"
#include "engine/effects/hlsl_compiler.h"
#include "tests/support/offscreen_device.h"
#include "tests/support/test_helpers.h"

namespace engine::effects {
namespace {

using platform::Result;
constexpr int kSize = 32;

class StencilEffects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { device_ = testsupport::RealDevice(kSize, kSize, window_).release(); }
  static void TearDownTestSuite() {
    delete device_;
    device_ = nullptr;
    window_.reset();
  }
  void SetUp() override {
    if (!device_) GTEST_FAIL() << "no GL device";
    device_->SetRenderState(platform::RenderState::Lighting, 0u);
    device_->SetRenderState(platform::RenderState::CullMode, platform::Cull::None);
    device_->SetRenderState(platform::RenderState::ZEnable, 0u);
  }
  std::unique_ptr<Effect> Load(const std::string& name) {
    std::string error;
    std::ifstream in(testsupport::SourceFolder() + "/data/files/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty()) << name;
    auto file = ReadEffectText(text, name, nullptr, &error);
    EXPECT_TRUE(file) << error;
    if (!file) return nullptr;
    EffectOptions o;
    o.compiler = ProcessCompiler();
    return Effect::Create(*device_, std::move(*file), o, &error);
  }
  // Rows of the back buffer that hold any black pixel, top first.
  static std::pair<int, int> BlackRows() {
    const std::vector<uint32_t> px = device_->ReadPixels(device_->GetBackBuffer());
    int top = -1, bottom = -1;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if ((px[static_cast<size_t>(y * kSize + x)] & 0xFFFFFFu) == 0) {
          if (top < 0) top = y;
          bottom = y;
        }
      }
    }
    return {top, bottom};
  }
  static platform::Device* device_;
  static std::unique_ptr<platform::Window> window_;
};
platform::Device* StencilEffects::device_ = nullptr;
std::unique_ptr<platform::Window> StencilEffects::window_;

TEST_F(StencilEffects, EachCompilesWithTheSemanticsTheEngineFills) {
  struct Row {
    const char* file;
    std::vector<Semantic> semantics;
    std::vector<std::pair<uint8_t, uint8_t>> inputs;  // usage, index
  };
  const Row rows[] = {
      {"quad.fx", {}, {{0, 0}, {5, 0}}},
      {"stencilshadow.fx",
       {Semantic::WorldViewProjection, Semantic::WorldInverse, Semantic::LightPosition, Semantic::MeshRadius},
       {{0, 0}, {3, 0}}},
      {"stencilshadowbone.fx",
       {Semantic::WorldViewProjection, Semantic::WorldInverse, Semantic::LightPosition, Semantic::MeshRadius,
        Semantic::BonePalette},
       {{0, 0}, {3, 0}, {5, 1}, {5, 2}}},
  };
  for (const Row& row : rows) {
    auto effect = Load(row.file);
    ASSERT_NE(effect, nullptr) << row.file;
    const Handle technique = effect->FindNextValidTechnique(0);
    ASSERT_NE(technique, 0u) << row.file << ": " << effect->Messages();
    SemanticSlots slots;
    ScanSemantics(*effect, slots);
    for (Semantic s : row.semantics) EXPECT_NE(slots[s], 0u) << row.file << " " << static_cast<int>(s);
    std::vector<std::pair<uint8_t, uint8_t>> inputs;
    for (const InputSemantic& i : effect->PassInputs(effect->GetPass(technique, 0))) inputs.emplace_back(i.usage, i.index);
    std::sort(inputs.begin(), inputs.end());
    std::vector<std::pair<uint8_t, uint8_t>> want = row.inputs;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(inputs, want) << row.file;
  }
}

TEST_F(StencilEffects, QuadFillsTheScreenWithItsPictureTheRightWayRound) {
  auto effect = Load("quad.fx");
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->SetTechnique(effect->FindNextValidTechnique(0))) << effect->Messages();
  // An 8 x 1 picture: red on the left half, green on the right.
  auto texture = device_->CreateTexture(8, 1, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
  platform::LockedRect lr;
  ASSERT_EQ(texture->LockRect(0, lr, nullptr, 0), Result::Ok);
  const uint32_t texels[8] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                              0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
  std::memcpy(lr.bits, texels, sizeof texels);
  texture->UnlockRect(0);
  effect->SetTexture(effect->GetParameterByName("QuadTexture"), texture.get());
  // The plane of half size 1 as the mesh builder makes it (u runs right to left).
  struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
  };
  const Vertex plane[6] = {{-1, 1, 0, 0, 0, 1, 1, 0},  {1, 1, 0, 0, 0, 1, 0, 0},  {-1, -1, 0, 0, 0, 1, 1, 1},
                           {1, 1, 0, 0, 0, 1, 0, 0},   {1, -1, 0, 0, 0, 1, 0, 1}, {-1, -1, 0, 0, 0, 1, 1, 1}};
  device_->Clear(0, nullptr, platform::clear::kTarget, 0xFFFFFFFFu, 1.0f, 0);
  uint32_t passes = 0;
  ASSERT_TRUE(effect->Begin(&passes));
  ASSERT_TRUE(effect->BeginPass(0));
  device_->SetFVF(platform::fvf::kXyz | platform::fvf::kNormal | platform::fvf::Tex(1));
  ASSERT_EQ(device_->DrawPrimitiveUP(platform::PrimitiveType::TriangleList, 2, plane, sizeof(Vertex)), Result::Ok);
  effect->EndPass();
  effect->End();
  const std::vector<uint32_t> px = device_->ReadPixels(device_->GetBackBuffer());
  // The whole screen, top to bottom: red at the left, green at the right.
  for (int y : {0, kSize / 2, kSize - 1}) {
    EXPECT_EQ(px[static_cast<size_t>(y * kSize + 3)] & 0xFFFFFFu, 0xFF0000u) << y;
    EXPECT_EQ(px[static_cast<size_t>(y * kSize + kSize - 4)] & 0xFFFFFFu, 0x00FF00u) << y;
  }
}

TEST_F(StencilEffects, ShadowVolumeMovesAsTheProcessorExtrusion) {
  auto effect = Load("stencilshadow.fx");
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->SetTechnique(effect->FindNextValidTechnique(0))) << effect->Messages();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  effect->SetMatrix(effect->GetParameterByName("WorldViewProjection"), identity);
  effect->SetMatrix(effect->GetParameterByName("WorldInverse"), identity);
  const float light[4] = {0, 100, 0, 1};  // straight up: l = (0, 1, 0)
  effect->SetVector(effect->GetParameterByName("LightPosition"), light);
  effect->SetFloat(effect->GetParameterByName("meshradius"), 0.5f);
  struct Vertex {
    float x, y, z, nx, ny, nz;
  };
  // A small square from y -0.25 to 0.25 (rows 12 to 19 of 32), its normal
  // towards the light or away from it.
  struct Case {
    float ny;
    float move;
  } cases[] = {{1, 0.5f}, {-1, 0.2f}, {0, 0.2f}};
  for (const Case& c : cases) {
    const Vertex square[4] = {{-0.25f, 0.25f, 0.5f, 0, c.ny, 0}, {0.25f, 0.25f, 0.5f, 0, c.ny, 0},
                              {-0.25f, -0.25f, 0.5f, 0, c.ny, 0}, {0.25f, -0.25f, 0.5f, 0, c.ny, 0}};
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFFFFFFFFu, 1.0f, 0);
    uint32_t passes = 0;
    ASSERT_TRUE(effect->Begin(&passes));
    ASSERT_TRUE(effect->BeginPass(0));
    device_->SetFVF(platform::fvf::kXyz | platform::fvf::kNormal);
    ASSERT_EQ(device_->DrawPrimitiveUP(platform::PrimitiveType::TriangleStrip, 2, square, sizeof(Vertex)), Result::Ok);
    effect->EndPass();
    effect->End();
    // Clip y runs up, rows down: a move of m lowers the square by m x 16 rows.
    const auto [top, bottom] = BlackRows();
    EXPECT_NEAR(top - 12, c.move * 16.0f, 1.0f) << c.ny;
    EXPECT_NEAR(bottom - 19, c.move * 16.0f, 1.0f) << c.ny;
  }
  device_->SetFVF(platform::fvf::kXyz);
}

}  // namespace
}  // namespace engine::effects
