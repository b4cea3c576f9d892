// Fixed-function states of the device against Direct3D 9's formulas computed
// on the CPU: texture-stage operations, alpha test, lighting, fog, stencil,
// clip planes and colour write masks. One small scene per row, pixels read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/device.h"
#include "platform/window.h"

using namespace platform;

namespace device_states_test {

// Width and height of the window and back buffer. The stencil and clip-plane tests use literal
// coordinates such as 15.5, 31.5 and At(24, 16) that assume 32, so changing this value means
// reworking them too.
constexpr int kSize = 32;

// Vertices go to the device as raw memory with sizeof as the stride, so the field order must match
// kTLTexFvf: position with rhw, then diffuse, then one texture coordinate pair.
struct TLTex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
constexpr uint32_t kTLTexFvf = fvf::kXyzRhw | fvf::kDiffuse | fvf::Tex(1);

// It carries no colour, so a lit draw with this layout has to take its diffuse colour from the
// material.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
};
constexpr uint32_t kLitFvf = fvf::kXyz | fvf::kNormal;

// Shifts 16, 8, 0 and 24 pick red, green, blue and alpha of an ARGB value. The result is a signed
// int so that Near can subtract two channels without wrapping.
int Ch(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }

// Alpha is left out of the comparison, so tests that use this check say nothing about the alpha
// written. The tolerance is in 8-bit steps per channel and absorbs rounding differences between
// the GPU and the CPU formula.
bool Near(uint32_t got, uint32_t want, int tolerance) {
  for (int s : {0, 8, 16})
    if (std::abs(Ch(got, s) - Ch(want, s)) > tolerance) return false;
  return true;
}

uint32_t Pack(float r, float g, float b) {
  auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// GoogleTest builds a new fixture for each test, so every test starts from a new device and states
// set in one cannot leak into the next. Within a test, states stay as set until changed, and
// several tests depend on that.
class DeviceStates : public ::testing::Test {
 protected:
  // The backend is chosen before the window and device are created. A failed assertion here makes
  // GoogleTest skip the test body, so the tests can use device_ without checking it.
  void SetUp() override {
    SetBackend(Backend::Real);
    WindowDesc desc;
    desc.width = desc.height = kSize;
    window_ = CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    PresentParams p;
    p.backBufferWidth = p.backBufferHeight = kSize;
    device_ = CreateDevice(window_.get(), p);
    ASSERT_NE(device_, nullptr);
    ASSERT_FALSE(device_->IsNull());
    // Direct3D 9 starts with lighting on and counter-clockwise culling. The fog and clip-plane
    // tests draw untransformed vertices without normals and need their vertex colour unlit; with
    // culling off, the winding of the quads does not matter.
    device_->SetRenderState(RenderState::Lighting, 0u);
    device_->SetRenderState(RenderState::CullMode, Cull::None);
  }

  // With a single texel, any texture coordinate and filter gives the same colour, so only the
  // stage arithmetic affects the result. One texel also means the row pitch can be ignored. The
  // caller owns the texture and keeps it alive while it is bound.
  std::unique_ptr<Texture> SolidTexture(uint32_t argb) {
    auto t = device_->CreateTexture(1, 1, 1, 0, Format::A8R8G8B8, Pool::Managed);
    LockedRect lr;
    t->LockRect(0, lr, nullptr, 0);
    std::memcpy(lr.bits, &argb, 4);
    t->UnlockRect(0);
    return t;
  }

  // A pre-transformed quad over the whole target.
  void Quad(uint32_t diffuse, float z = 0.5f) {
    // Direct3D 9 puts pixel centres at whole coordinates, so edges at -0.5 and 31.5 cover exactly
    // pixels 0 to 31. The corners run top left, top right, bottom left, bottom right, as a
    // two-triangle strip needs.
    TLTex v[4] = {{-0.5f, -0.5f, z, 1, diffuse, 0, 0}, {kSize - 0.5f, -0.5f, z, 1, diffuse, 1, 0},
                  {-0.5f, kSize - 0.5f, z, 1, diffuse, 0, 1}, {kSize - 0.5f, kSize - 0.5f, z, 1, diffuse, 1, 1}};
    device_->SetFVF(kTLTexFvf);
    // A fatal assertion in a helper returns only from the helper. If the draw fails, the test is
    // marked as failed but carries on with its pixel checks.
    ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TLTex)), Result::Ok);
  }

  // Reads back the whole target on each call and picks pixel (16, 16), index 16 * 32 + 16 = 528.
  // The rows are taken as tightly packed, kSize pixels apart.
  uint32_t Centre() { return device_->ReadPixels(device_->GetBackBuffer())[(kSize / 2) * kSize + kSize / 2]; }
  uint32_t At(int x, int y) { return device_->ReadPixels(device_->GetBackBuffer())[y * kSize + x]; }
  // Depth goes back to 1.0 and stencil to 0 along with the colour, so quads at depth 0.5 are in
  // front again and the stencil rows start from a known 0.
  void Clear(uint32_t c) {
    device_->Clear(0, nullptr, clear::kTarget | clear::kZBuffer | clear::kStencil, c, 1.0f, 0);
  }

  // Members are destroyed in reverse order of declaration, so the device goes before the window it
  // was created on. Keep this order.
  std::unique_ptr<Window> window_;
  std::unique_ptr<Device> device_;
};

TEST_F(DeviceStates, TextureStageOperationsMatchTheirFormulas) {
  // The three alphas differ (0xC0, 0x80, 0x40), as do the colour channels within each value, so an
  // operation that reads the wrong alpha source or swaps channels gives a visibly different
  // result.
  const uint32_t tex = 0xC0604020, diffuse = 0x80A0C0E0, factor = 0x40FF8000;
  auto f = [](uint32_t c, int s) { return Ch(c, s) / 255.0f; };
  using TO = TextureOp;
  // Each row pairs a stage setup with the same formula on the CPU, evaluated once per colour
  // channel. Subtract takes the diffuse colour first because texture minus diffuse would be
  // negative in each channel here and clamp to black, which would prove little.
  struct Row {
    const char* name;
    TO op;
    uint32_t arg1, arg2;
    // Takes the channel's shift and returns an unclamped value. Add gives 0x60 + 0xA0 = 256 for
    // red, which Pack limits to 255; modulate gives 96 * 160 / 255, about 60.
    std::function<float(int)> formula;  // per channel shift
  } rows[] = {
      {"select texture", TO::SelectArg1, ta::kTexture, ta::kDiffuse, [&](int s) { return f(tex, s); }},
      {"select diffuse", TO::SelectArg2, ta::kTexture, ta::kDiffuse, [&](int s) { return f(diffuse, s); }},
      {"modulate", TO::Modulate, ta::kTexture, ta::kDiffuse, [&](int s) { return f(tex, s) * f(diffuse, s); }},
      {"modulate 2x", TO::Modulate2x, ta::kTexture, ta::kDiffuse, [&](int s) { return 2 * f(tex, s) * f(diffuse, s); }},
      {"modulate 4x", TO::Modulate4x, ta::kTexture, ta::kDiffuse, [&](int s) { return 4 * f(tex, s) * f(diffuse, s); }},
      {"add", TO::Add, ta::kTexture, ta::kDiffuse, [&](int s) { return f(tex, s) + f(diffuse, s); }},
      {"add signed", TO::AddSigned, ta::kTexture, ta::kDiffuse, [&](int s) { return f(tex, s) + f(diffuse, s) - 0.5f; }},
      {"subtract", TO::Subtract, ta::kDiffuse, ta::kTexture, [&](int s) { return f(diffuse, s) - f(tex, s); }},
      {"texture factor", TO::SelectArg1, ta::kTFactor, ta::kDiffuse, [&](int s) { return f(factor, s); }},
      {"complement", TO::SelectArg1, ta::kTexture | ta::kComplement, ta::kDiffuse, [&](int s) { return 1 - f(tex, s); }},
      {"alpha replicate", TO::SelectArg1, ta::kTexture | ta::kAlphaReplicate, ta::kDiffuse, [&](int) { return f(tex, 24); }},
      {"blend diffuse alpha", TO::BlendDiffuseAlpha, ta::kTexture, ta::kTFactor,
       [&](int s) { return f(tex, s) * f(diffuse, 24) + f(factor, s) * (1 - f(diffuse, 24)); }},
      {"blend texture alpha", TO::BlendTextureAlpha, ta::kTFactor, ta::kDiffuse,
       [&](int s) { return f(factor, s) * f(tex, 24) + f(diffuse, s) * (1 - f(tex, 24)); }},
      {"add smooth", TO::AddSmooth, ta::kTexture, ta::kDiffuse,
       [&](int s) { return f(tex, s) + f(diffuse, s) - f(tex, s) * f(diffuse, s); }},
      {"modulate alpha add colour", TO::ModulateAlphaAddColor, ta::kTexture, ta::kDiffuse,
       [&](int s) { return f(tex, s) + f(tex, 24) * f(diffuse, s); }},
  };
  auto t = SolidTexture(tex);
  device_->SetTexture(0, t.get());
  device_->SetRenderState(RenderState::TextureFactor, factor);
  for (const auto& row : rows) {
    // Operation and both arguments are set for every row, since the stage keeps whatever the
    // previous row left.
    device_->SetTextureStageState(0, TextureStageState::ColorOp, row.op);
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, row.arg1);
    device_->SetTextureStageState(0, TextureStageState::ColorArg2, row.arg2);
    // Without the clear, a draw that produced nothing could pass on the pixels of the row before.
    Clear(0xFF000000);
    Quad(diffuse);
    uint32_t want = Pack(row.formula(16), row.formula(8), row.formula(0));
    EXPECT_TRUE(Near(Centre(), want, 2)) << row.name << ": got " << std::hex << Centre() << " want " << want;
  }
}

// One stage through a run of operations, switched off (disabled, or reading a
// texture it has not got) and on again between them: each draw follows the
// operation in force, whatever the unit held before.
TEST_F(DeviceStates, AStageSwitchedOffAndOnFollowsEachNewOperation) {
  const uint32_t tex = 0xFF604020, diffuse = 0xFFA0C0E0;
  auto f = [](uint32_t c, int s) { return Ch(c, s) / 255.0f; };
  using TO = TextureOp;
  // The order of the steps is part of the test. Modulate 4x gives red 241 and plain modulate 60,
  // so a scale left over from before the disabled step would show at once.
  struct Step {
    const char* name;
    TO op;
    uint32_t arg1, arg2;
    // False binds no texture. Add is then expected to give the diffuse colour alone, red 0xA0,
    // whereas with the texture red reaches 256 and clamps to 255.
    bool textured;
    std::function<float(int)> formula;
  } steps[] = {
      {"modulate 4x", TO::Modulate4x, ta::kTexture, ta::kDiffuse, true, [&](int s) { return 4 * f(tex, s) * f(diffuse, s); }},
      {"disabled", TO::Disable, ta::kTexture, ta::kDiffuse, true, [&](int s) { return f(diffuse, s); }},
      {"modulate after disabled", TO::Modulate, ta::kTexture, ta::kDiffuse, true,
       [&](int s) { return f(tex, s) * f(diffuse, s); }},
      {"add without a texture", TO::Add, ta::kTexture, ta::kDiffuse, false, [&](int s) { return f(diffuse, s); }},
      {"add with the texture back", TO::Add, ta::kTexture, ta::kDiffuse, true,
       [&](int s) { return f(tex, s) + f(diffuse, s); }},
      {"modulate 2x", TO::Modulate2x, ta::kTexture, ta::kDiffuse, true, [&](int s) { return 2 * f(tex, s) * f(diffuse, s); }},
      {"select diffuse", TO::SelectArg2, ta::kTexture, ta::kDiffuse, true, [&](int s) { return f(diffuse, s); }},
      {"subtract", TO::Subtract, ta::kDiffuse, ta::kTexture, true, [&](int s) { return f(diffuse, s) - f(tex, s); }},
      {"disabled again", TO::Disable, ta::kDiffuse, ta::kTexture, true, [&](int s) { return f(diffuse, s); }},
      {"select texture", TO::SelectArg1, ta::kTexture, ta::kDiffuse, true, [&](int s) { return f(tex, s); }},
  };
  auto t = SolidTexture(tex);
  for (const Step& step : steps) {
    // The binding changes before the operation, and nothing else is reset between steps, so any
    // state the device holds for the stage carries over into the next draw.
    device_->SetTexture(0, step.textured ? t.get() : nullptr);
    device_->SetTextureStageState(0, TextureStageState::ColorOp, step.op);
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, step.arg1);
    device_->SetTextureStageState(0, TextureStageState::ColorArg2, step.arg2);
    Clear(0xFF000000);
    Quad(diffuse);
    uint32_t want = Pack(step.formula(16), step.formula(8), step.formula(0));
    EXPECT_TRUE(Near(Centre(), want, 2)) << step.name << ": got " << std::hex << Centre() << " want " << want;
  }
}

TEST_F(DeviceStates, SecondStageWorksOnTheFirstStagesResult) {
  // Stage 0 keeps Direct3D's default of modulating texture with diffuse. The white quad makes that
  // the plain texture colour, so stage 1 receives 0x808080.
  auto t0 = SolidTexture(0xFF808080);
  auto t1 = SolidTexture(0xFF4080FF);
  device_->SetTexture(0, t0.get());
  device_->SetTexture(1, t1.get());
  device_->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Modulate);
  device_->SetTextureStageState(1, TextureStageState::ColorArg1, ta::kTexture);
  // Current is the output of the stage before. Taking diffuse instead would multiply by white and
  // lose stage 0's grey: the expected red is 0.502 * 0.251, about 32, rather than 64.
  device_->SetTextureStageState(1, TextureStageState::ColorArg2, ta::kCurrent);
  // By default a stage uses the coordinate set with its own number, which would be set 1 here, and
  // the vertices carry only set 0.
  device_->SetTextureStageState(1, TextureStageState::TexCoordIndex, 0u);  // the quad's one set
  Clear(0xFF000000);
  Quad(0xFFFFFFFF);
  EXPECT_TRUE(Near(Centre(), Pack(0.502f * 0.251f, 0.502f * 0.502f, 0.502f), 2)) << std::hex << Centre();
  // Disabling stage 1 ends the cascade there.
  device_->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
  // There is no clear in between; this quad has the same depth as the first and replaces it under
  // Direct3D's default less-or-equal depth test. Texture 1 stays bound, so only the disabled
  // operation keeps it out of the result.
  Quad(0xFFFFFFFF);
  EXPECT_TRUE(Near(Centre(), 0xFF808080, 1)) << std::hex << Centre();
}

TEST_F(DeviceStates, AlphaTestComparesWithTheReference) {
  // The test passes when alpha compares with ref in that order, so Greater draws 0x81 against
  // 0x80. Most rows sit on or one step from the reference, where strict and non-strict comparisons
  // part.
  struct Row { Cmp func; uint32_t ref, alpha; bool drawn; } rows[] = {
      {Cmp::Greater, 0x80, 0x81, true},  {Cmp::Greater, 0x80, 0x80, false}, {Cmp::GreaterEqual, 0x80, 0x80, true},
      {Cmp::Less, 0x80, 0x7F, true},     {Cmp::Less, 0x80, 0x80, false},    {Cmp::Never, 0x00, 0xFF, false},
  };
  device_->SetRenderState(RenderState::AlphaTestEnable, 1u);
  // The default alpha operation reads the texture, and none is bound here. Selecting diffuse makes
  // the vertex alpha the value that is tested.
  device_->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::SelectArg1);
  device_->SetTextureStageState(0, TextureStageState::AlphaArg1, ta::kDiffuse);
  for (const auto& r : rows) {
    device_->SetRenderState(RenderState::AlphaFunc, r.func);
    device_->SetRenderState(RenderState::AlphaRef, r.ref);
    Clear(0xFF000000);
    Quad(r.alpha << 24 | 0x00FFFFFF);
    // This compares the full 32 bits, so a drawn quad must read back with alpha 0xFF even though
    // its own alpha was, say, 0x81.
    EXPECT_EQ(Centre() == 0xFFFFFFFFu, r.drawn) << static_cast<int>(r.func) << " " << r.ref << " " << r.alpha;
  }
}

// Left-handed projection for row vectors: w becomes the view depth, z = zn maps to 0 and z = zf to
// 1. Only four entries are written; the x and y scales must be 1 from the default matrix, so a
// point lands at x / z and y / z on the -1..1 screen.
DeviceMatrix PerspectiveLH(float zn, float zf) {
  DeviceMatrix m;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1;
  m.m[3][2] = -zn * zf / (zf - zn);
  m.m[3][3] = 0;
  return m;
}

TEST_F(DeviceStates, DirectionalLightGivesLambertShading) {
  device_->SetRenderState(RenderState::Lighting, 1u);
  device_->SetTransform(TransformState::Projection, PerspectiveLH(1, 100));
  Material m;
  // White material colours leave the light and ambient values unchanged in the sum. At depth 4 the
  // quad's corners at 2 land at 0.5, so it covers the middle half of the screen, including the
  // pixel read back.
  m.diffuse = {1, 1, 1, 1};
  m.ambient = {1, 1, 1, 1};
  device_->SetMaterial(m);
  device_->SetRenderState(RenderState::Ambient, 0xFF202020u);
  // The quad faces the camera (normal towards -z); the light shines along +z tilted 60 degrees.
  float angle = 1.0471976f;
  Light l;
  l.type = LightType::Directional;
  l.diffuse = {1, 0.5f, 0, 1};
  // The direction is the way the light travels, so N.L is the dot product of the normal with its
  // negation: -(0, 0, -1) . (sin 60, 0, cos 60) = 0.5.
  l.direction = {std::sin(angle), 0, std::cos(angle)};
  device_->SetLight(0, l);
  device_->LightEnable(0, true);
  LitVertex v[4] = {{-2, 2, 4, 0, 0, -1}, {2, 2, 4, 0, 0, -1}, {-2, -2, 4, 0, 0, -1}, {2, -2, 4, 0, 0, -1}};
  device_->SetFVF(kLitFvf);
  Clear(0xFF000000);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex)), Result::Ok);
  // colour = ambient * material ambient + N.L * light diffuse * material diffuse; N.L = cos(60) = 0.5.
  float ambient = 0x20 / 255.0f, ndotl = 0.5f;
  // In 8-bit steps that is red 32 + 127.5, green 32 + 63.75 and blue 32. The different light
  // channels show that the light's colour is applied per channel.
  uint32_t want = Pack(ambient + ndotl * 1, ambient + ndotl * 0.5f, ambient);
  EXPECT_TRUE(Near(Centre(), want, 2)) << std::hex << Centre() << " want " << want;
  // Lit from behind: only the ambient part.
  l.direction = {0, 0, -1};
  // The light is handed over again after the change, while its enabled state from above still
  // holds. N.L is now -1 and must clamp to 0; a negative term would darken the ambient part.
  device_->SetLight(0, l);
  Clear(0xFF000000);
  device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex));
  EXPECT_TRUE(Near(Centre(), Pack(ambient, ambient, ambient), 2)) << std::hex << Centre();
}

// Materials changed between lit draws, some of them taking the diffuse colour
// from the vertices: each draw is lit with the material in force, also when
// the vertices stop feeding it and the material is the one set before.
TEST_F(DeviceStates, LitDrawsFollowEachMaterialAcrossVertexColourTracking) {
  // Same layout as LitVertex with a diffuse colour after the normal, the order in which Direct3D
  // expects these FVF fields.
  struct LitColourVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
  };
  constexpr uint32_t kLitColourFvf = fvf::kXyz | fvf::kNormal | fvf::kDiffuse;
  device_->SetRenderState(RenderState::Lighting, 1u);
  // With no ambient light and N.L = 1, the result is just diffuse plus emissive, so the expected
  // colours can be read straight from the material or the vertices.
  device_->SetRenderState(RenderState::Ambient, 0xFF000000u);
  device_->SetRenderState(RenderState::ColorVertex, 1u);
  // These two states stay on for the whole test. What switches the source is the vertex format:
  // Direct3D falls back to the material's diffuse when the vertices carry no colour.
  device_->SetRenderState(RenderState::DiffuseMaterialSource, MaterialSource::Color1);
  device_->SetTransform(TransformState::Projection, PerspectiveLH(1, 100));
  Light l;
  l.type = LightType::Directional;
  l.diffuse = {1, 1, 1, 1};
  l.direction = {0, 0, 1};  // straight at the quad: N.L = 1
  device_->SetLight(0, l);
  device_->LightEnable(0, true);
  const float xs[4] = {-2, 2, -2, 2}, ys[4] = {2, 2, -2, -2};
  auto material = [](ColorValue diffuse, ColorValue emissive) {
    Material m;
    m.diffuse = diffuse;
    m.emissive = emissive;
    return m;
  };
  const ColorValue none{0, 0, 0, 1}, red{1, 0, 0, 1}, green{0, 1, 0, 1};
  // Steps two to four set the same green material, yet the results go green, blue, green. A device
  // that skipped the unchanged material after a draw with vertex colours would stay blue in the
  // fourth.
  const struct Step {
    const char* name;
    Material material;
    bool vertexColour;  // the vertices carry a colour (blue) and colour vertex is on
    uint32_t want;
  } steps[] = {
      {"red material", material(red, none), false, 0xFFFF0000u},
      {"green material", material(green, none), false, 0xFF00FF00u},
      {"green material, blue vertices", material(green, none), true, 0xFF0000FFu},
      {"green material after the vertices", material(green, none), false, 0xFF00FF00u},
      {"red material, blue vertices", material(red, none), true, 0xFF0000FFu},
      {"red material, grey glow", material(red, {0.5f, 0.5f, 0.5f, 1}), false, Pack(1, 0.5f, 0.5f)},
      {"blue vertices, grey glow", material(red, {0.5f, 0.5f, 0.5f, 1}), true, Pack(0.5f, 0.5f, 1)},
      {"red material, no glow", material(red, none), false, 0xFFFF0000u},
  };
  for (const Step& step : steps) {
    // The material is set in the vertex-colour steps too. Its diffuse is then overridden, but its
    // emissive still counts: blue vertices with a 0.5 glow give 0.5, 0.5 and 1.5 clamped to 1.
    device_->SetMaterial(step.material);
    Clear(0xFF000000);
    if (step.vertexColour) {
      LitColourVertex v[4];
      for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 4, 0, 0, -1, 0xFF0000FFu};
      device_->SetFVF(kLitColourFvf);
      ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitColourVertex)), Result::Ok);
    } else {
      LitVertex v[4];
      for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 4, 0, 0, -1};
      device_->SetFVF(kLitFvf);
      ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex)), Result::Ok);
    }
    EXPECT_TRUE(Near(Centre(), step.want, 2)) << step.name << ": got " << std::hex << Centre() << " want " << step.want;
  }
}

TEST_F(DeviceStates, LinearFogBlendsByDistance) {
  // The four corners share depth 5, so they get the same fog factor and interpolation across the
  // quad cannot change it.
  struct V {
    float x, y, z;
    uint32_t colour;
  } v[4] = {{-2, 2, 5, 0xFFFF0000}, {2, 2, 5, 0xFFFF0000}, {-2, -2, 5, 0xFFFF0000}, {2, -2, 5, 0xFFFF0000}};
  device_->SetTransform(TransformState::Projection, PerspectiveLH(1, 100));
  device_->SetRenderState(RenderState::FogEnable, 1u);
  device_->SetRenderState(RenderState::FogColor, 0xFF0000FFu);
  device_->SetRenderState(RenderState::FogVertexMode, FogMode::Linear);
  // Render states hold 32-bit integers, so float values are passed as their bit pattern.
  // Converting 9.0f to the integer 9 would give a tiny fog distance.
  device_->SetRenderState(RenderState::FogStart, FloatBits(1.0f));
  device_->SetRenderState(RenderState::FogEnd, FloatBits(9.0f));
  device_->SetFVF(fvf::kXyz | fvf::kDiffuse);
  Clear(0xFF000000);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(V)), Result::Ok);
  // Linear fog is (end - depth) / (end - start) = 4 / 8 = 0.5, so half of the red remains and half
  // of the blue fog comes in.
  float f = (9.0f - 5.0f) / (9.0f - 1.0f);  // the object's share
  EXPECT_TRUE(Near(Centre(), Pack(f, 0, 1 - f), 2)) << std::hex << Centre();
}

TEST_F(DeviceStates, StencilMarksAndWrapsLikeDirect3D) {
  device_->SetRenderState(RenderState::StencilEnable, 1u);
  device_->SetRenderState(RenderState::StencilFunc, Cmp::Always);
  // Replace writes the reference value where the draw passes, so the half quad below leaves 1 in
  // the pixels it covers and the cleared 0 elsewhere.
  device_->SetRenderState(RenderState::StencilPass, StencilOp::Replace);
  device_->SetRenderState(RenderState::StencilRef, 1u);
  Clear(0xFF000000);
  // Mark the left half.
  TLTex half[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFF000000, 0, 0}, {15.5f, -0.5f, 0.5f, 1, 0xFF000000, 0, 0},
                   {-0.5f, 31.5f, 0.5f, 1, 0xFF000000, 0, 0}, {15.5f, 31.5f, 0.5f, 1, 0xFF000000, 0, 0}};
  device_->SetFVF(kTLTexFvf);
  // The half quad is black on black, so its only effect that matters later is in the stencil
  // buffer. Its edge at 15.5 covers columns 0 to 15, which leaves x = 4 marked and x = 24
  // unmarked.
  device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, half, sizeof(TLTex));
  device_->SetRenderState(RenderState::StencilFunc, Cmp::Equal);
  // Keep stops the testing quad from changing the marks it is compared with.
  device_->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
  Quad(0xFF00FF00);
  EXPECT_EQ(At(4, 16), 0xFF00FF00u);
  EXPECT_EQ(At(24, 16), 0xFF000000u);
  // Decrement with wrap from 0 gives 255; with saturation it stays 0.
  struct Row { StencilOp op; uint32_t ref; bool drawn; } rows[] = {
      {StencilOp::Decr, 255, true}, {StencilOp::DecrSat, 0, true}, {StencilOp::DecrSat, 255, false},
  };
  for (const auto& r : rows) {
    // Sets the stencil back to 0, the value the decrement starts from. The two triangles of a quad
    // share an edge without covering a pixel twice, so each pixel is decremented exactly once.
    Clear(0xFF000000);
    device_->SetRenderState(RenderState::StencilFunc, Cmp::Always);
    device_->SetRenderState(RenderState::StencilPass, r.op);
    Quad(0xFF000000);
    device_->SetRenderState(RenderState::StencilFunc, Cmp::Equal);
    device_->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
    // The reference matters only for this second pass; the first uses Always and an operation that
    // does not read it. The white quad then appears only where the stored value equals ref.
    device_->SetRenderState(RenderState::StencilRef, r.ref);
    Quad(0xFFFFFFFF);
    EXPECT_EQ(Centre() == 0xFFFFFFFFu, r.drawn) << static_cast<int>(r.op) << " " << r.ref;
  }
}

TEST_F(DeviceStates, ClipPlanesCutInWorldSpace) {
  // At depth 4 the quad spans the full width, and one world unit is 4 pixels wide. World x lands
  // near column 16 + 4 * (x - camera x).
  struct V {
    float x, y, z;
    uint32_t colour;
  } v[4] = {{-4, 2, 4, 0xFFFFFFFF}, {4, 2, 4, 0xFFFFFFFF}, {-4, -2, 4, 0xFFFFFFFF}, {4, -2, 4, 0xFFFFFFFF}};
  device_->SetTransform(TransformState::Projection, PerspectiveLH(1, 100));
  DeviceMatrix view;
  view.m[3][0] = -1;  // the camera one unit to the right: world x = 1 is the screen's centre
  device_->SetTransform(TransformState::View, view);
  // Direct3D keeps points where a*x + b*y + c*z + d is at least 0, here x - 1 >= 0.
  const float plane[4] = {1, 0, 0, -1};  // keeps world x >= 1
  device_->SetClipPlane(0, plane);
  // The state is a bit mask with one bit per plane; bit 0 turns on plane 0.
  device_->SetRenderState(RenderState::ClipPlaneEnable, 1u);
  device_->SetFVF(fvf::kXyz | fvf::kDiffuse);
  Clear(0xFF000000);
  device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(V));
  EXPECT_EQ(At(12, 16), 0xFF000000u);  // world x = 0: clipped
  EXPECT_EQ(At(20, 16), 0xFFFFFFFFu);  // world x = 2
  // The plane stays in world space when the view moves: camera at x = 3 puts
  // world x = 1 a quarter of the screen to the left of the centre.
  view.m[3][0] = -3;
  // The plane is deliberately not set again. Had it been fixed in view space under the first view,
  // it would now cut at the screen's centre and column 10 would be black; in world space the cut
  // is at 16 + 4 * (1 - 3) = 8.
  device_->SetTransform(TransformState::View, view);
  Clear(0xFF000000);
  device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(V));
  EXPECT_EQ(At(6, 16), 0xFF000000u);   // world x = 0.5
  EXPECT_EQ(At(10, 16), 0xFFFFFFFFu);  // world x = 1.5
}

TEST_F(DeviceStates, ColourWriteMaskKeepsTheMaskedChannels) {
  // Each colour channel gets a different value, so the read-back shows which ones a later draw
  // replaced.
  Clear(0xFF102030);
  device_->SetRenderState(RenderState::ColorWriteEnable, 0x4u);  // red only
  Quad(0xFFFFFFFF);
  EXPECT_EQ(Centre(), 0xFFFF2030u);
  // A clear writes every channel regardless.
  Clear(0xFF000000);
  EXPECT_EQ(Centre(), 0xFF000000u);
}

}  // namespace device_states_test
