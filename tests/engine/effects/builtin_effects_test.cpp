// The built-in effect files: each compiles on the device with the semantics
// the engine fills, and bump mapping lights a quad as base x (ambient + N.L).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
// Compiles the built-in effect texts from the source tree and checks them in two ways: what each
// one exposes to the engine, and what bump.fx draws compared with the same lighting worked out on
// the CPU. Load turns a file name into an effect; a test then picks a valid technique, sets values
// by parameter name and draws between BeginPass and EndPass, inside Begin and End. One device
// serves the whole suite, so what a test leaves set on it is still there for the next.
constexpr int kBuiltinSize = 16;

class BuiltinEffects : public ::testing::Test {
 protected:
  // RealDevice also fills window_. Its result is released into a raw pointer, which makes
  // TearDownTestSuite the owner that deletes the device, before the window it belongs to.
  static void SetUpTestSuite() { device_ = testsupport::RealDevice(kBuiltinSize, kBuiltinSize, window_).release(); }
  static void TearDownTestSuite() {
    delete device_;
    device_ = nullptr;
    window_.reset();
  }
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so a missing device is reported without being
    // dereferenced.
    if (!device_) GTEST_FAIL() << "no GL device";
    device_->SetRenderState(platform::RenderState::Lighting, 0u);
    device_->SetRenderState(platform::RenderState::CullMode, platform::Cull::None);
    device_->SetRenderState(platform::RenderState::ZEnable, 0u);
  }
  // A text that cannot be read is reported here with its message and gives null. A null from
  // Effect::Create is passed on, so callers must check the result.
  std::unique_ptr<Effect> Load(const std::string& name) {
    std::string error;
    std::ifstream in(testsupport::SourceFolder() + "/engine/effects/builtin/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = ReadEffectText(text, name, nullptr, &error);
    EXPECT_TRUE(file) << error;
    if (!file) return nullptr;
    EffectOptions o;
    o.compiler = ProcessCompiler();
    return Effect::Create(*device_, std::move(*file), o, &error);
  }
  static platform::Device* device_;
  static std::unique_ptr<platform::Window> window_;
};
platform::Device* BuiltinEffects::device_ = nullptr;
std::unique_ptr<platform::Window> BuiltinEffects::window_;

TEST_F(BuiltinEffects, EachCompilesWithTheSemanticsTheEngineFills) {
  struct Row {
    const char* file;
    std::vector<Semantic> semantics;
    std::vector<uint8_t> inputs;  // usages the vertex shader reads
    size_t textures;
  };
  // The inputs are Direct3D's usage numbers: 0 position, 3 normal, 5 texture coordinate, 6
  // tangent, 7 binormal. Only bump.fx needs the last three, and the quad in the next test supplies
  // all five.
  const Row rows[] = {
      {"bump.fx", {Semantic::WorldViewProjection, Semantic::LightDirectionInverse}, {0, 3, 6, 7, 5}, 2},
      {"cartoon.fx", {Semantic::WorldViewProjection, Semantic::WorldInverse, Semantic::LightDirectionInverse, Semantic::CameraPosition}, {0, 3}, 2},
      {"rainbow.fx", {Semantic::WorldViewProjection, Semantic::WorldInverse, Semantic::CameraPosition}, {0, 3}, 2},
  };
  for (const Row& row : rows) {
    auto effect = Load(row.file);
    ASSERT_NE(effect, nullptr) << row.file;
    // The search starts from handle 0, and 0 as the result means that no technique is valid on
    // this device.
    const Handle technique = effect->FindNextValidTechnique(0);
    ASSERT_NE(technique, 0u) << row.file << ": " << effect->Messages();
    SemanticSlots slots;
    ScanSemantics(*effect, slots);
    for (Semantic s : row.semantics) EXPECT_NE(slots[s], 0u) << row.file << " " << static_cast<int>(s);
    std::vector<uint8_t> usages;
    for (const InputSemantic& i : effect->PassInputs(effect->GetPass(technique, 0))) usages.push_back(i.usage);
    // Both lists are sorted because the order of the inputs does not matter. A missing, extra or
    // repeated usage still makes them differ.
    std::sort(usages.begin(), usages.end());
    std::vector<uint8_t> want = row.inputs;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(usages, want) << row.file;
    // Texture parameters name a file, so that they take the mesh's stages.
    size_t textures = 0;
    for (const Parameter& p : effect->File().parameters)
      if (p.type == ParameterType::Texture) {
        ++textures;
        // Stops the test before element 0 of an empty list is read; the file name has to be the
        // first annotation.
        ASSERT_FALSE(p.annotations.empty()) << row.file << " " << p.name;
        EXPECT_EQ(p.annotations[0].name, "file");
      }
    EXPECT_EQ(textures, row.textures) << row.file;
  }
}

TEST_F(BuiltinEffects, BumpMappingLightsAsTheFormulaSays) {
  auto effect = Load("bump.fx");
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->SetTechnique(effect->FindNextValidTechnique(0))) << effect->Messages();
  // With a single texel the texture coordinates have no influence, so every pixel of the quad
  // samples exactly this colour.
  auto onePixel = [&](uint32_t argb) {
    auto t = device_->CreateTexture(1, 1, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
    platform::LockedRect lr;
    EXPECT_EQ(t->LockRect(0, lr, nullptr, 0), Result::Ok);
    std::memcpy(lr.bits, &argb, 4);
    t->UnlockRect(0);
    return t;
  };
  const uint32_t baseColour = 0xFF806040u;
  auto base = onePixel(baseColour);
  effect->SetTexture(effect->GetParameterByName("BaseTexture"), base.get());
  // With the identity the quad's corners at -1 and 1 are already clip coordinates, so it fills the
  // target.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  effect->SetMatrix(effect->GetParameterByName("WorldViewProjection"), identity);
  // The light travels along d; the surface sees -d.
  const float d[4] = {-0.6f, 0, -0.8f, 0};
  effect->SetVector(effect->GetParameterByName("LightDirection"), d);

  struct Vertex {
    float x, y, z, nx, ny, nz, tx, ty, tz, bx, by, bz, u, v;
  };
  // Tangent, binormal and normal are the x, y and z axes, so the light has the same components in
  // the tangent frame as in the world.
  const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0},
                          {1, 1, 0.5f, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 0},
                          {-1, -1, 0.5f, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1},
                          {1, -1, 0.5f, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1}};
  using platform::DeclType;
  using platform::DeclUsage;
  // Offsets follow Vertex: four groups of three floats at 0, 12, 24 and 36, then two floats at 48,
  // which makes 56 bytes a vertex.
  const platform::VertexElement elements[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                              {0, 12, DeclType::Float3, 0, DeclUsage::Normal, 0},
                                              {0, 24, DeclType::Float3, 0, DeclUsage::Tangent, 0},
                                              {0, 36, DeclType::Float3, 0, DeclUsage::Binormal, 0},
                                              {0, 48, DeclType::Float2, 0, DeclUsage::TexCoord, 0}};
  auto declaration = device_->CreateVertexDeclaration(elements, 5);
  ASSERT_NE(declaration, nullptr);

  // A flat normal map, then one tilted by 30 degrees about y.
  struct Map {
    const char* what;
    uint8_t r, g, b;
  };
  // A byte decodes as b / 255 * 2 - 1. The tilted map's 191 and 238 give 0.498 and 0.867, the sine
  // and cosine of 30 degrees, so N.L rises from about 0.80 for the flat map to 0.498 * 0.6 + 0.867
  // * 0.8 = 0.99.
  const Map maps[] = {{"flat", 128, 128, 255}, {"tilted 30 degrees", 191, 128, 238}};
  for (const Map& m : maps) {
    auto normal = onePixel(0xFF000000u | m.r << 16 | m.g << 8 | m.b);
    effect->SetTexture(effect->GetParameterByName("NormalTexture"), normal.get());
    uint32_t passes = 0;
    ASSERT_TRUE(effect->Begin(&passes));
    ASSERT_TRUE(effect->BeginPass(0));
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
    device_->SetVertexDeclaration(declaration.get());
    ASSERT_EQ(device_->DrawPrimitiveUP(platform::PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)), Result::Ok);
    effect->EndPass();
    effect->End();
    // Element 8 * 16 + 8 = 136 is pixel (8, 8), well inside the quad.
    const uint32_t got = device_->ReadPixels(device_->GetBackBuffer())[kBuiltinSize / 2 * kBuiltinSize + kBuiltinSize / 2];
    // The CPU: N from the map's bytes, L = -d (already in the quad's tangent frame).
    float n[3] = {m.r / 255.0f * 2 - 1, m.g / 255.0f * 2 - 1, m.b / 255.0f * 2 - 1};
    const float dot = std::clamp(n[0] * 0.6f + n[1] * 0 + n[2] * 0.8f, 0.0f, 1.0f);
    for (int shift : {16, 8, 0}) {
      const float b = ((baseColour >> shift) & 0xFF) / 255.0f;
      // The ambient share is 0.2. For red, 0x80 / 255 = 0.502, so the flat map gives 0.502 * 1.002
      // = 0.503 and the tilted one 0.502 * 1.192 = 0.598.
      const float want = std::min(1.0f, b * (0.2f + dot));
      EXPECT_NEAR(((got >> shift) & 0xFF) / 255.0f, want, 2.0f / 255 + 1e-4f) << m.what << " channel " << shift;
    }
  }
  // Choosing an FVF replaces the vertex declaration, which is freed when this test returns while
  // the shared device lives on.
  device_->SetFVF(platform::fvf::kXyz);
}

}  // namespace
}  // namespace engine::effects
