// Further fixed-function states against Direct3D 9's formulas computed on the
// CPU: point and spot lights, specular, material sources, normal scaling,
// point sprites, fill modes and colour-keyed surface copies. Each row draws a
// small scene offscreen and compares read-back pixels within 2/255.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/device.h"
#include "platform/window.h"

using namespace platform;

namespace device_conformance_test {

constexpr int kSize = 32;

struct LitColourVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
};
constexpr uint32_t kLitColourFvf = fvf::kXyz | fvf::kNormal | fvf::kDiffuse;

int Ch(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }

bool Near(uint32_t got, uint32_t want, int tolerance = 2) {
  for (int s : {0, 8, 16})
    if (std::abs(Ch(got, s) - Ch(want, s)) > tolerance) return false;
  return true;
}

uint32_t Pack(float r, float g, float b) {
  auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

DeviceMatrix PerspectiveLH(float zn, float zf) {
  DeviceMatrix m;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1;
  m.m[3][2] = -zn * zf / (zf - zn);
  m.m[3][3] = 0;
  return m;
}

// The four corners of the quad used by the lighting rows: centred on the view
// axis at depth 4, facing the camera, so every corner gets the same light and
// the centre pixel shows that per-vertex colour.
constexpr float kHalf = 2, kDepth = 4;

class DeviceConformance : public ::testing::Test {
 protected:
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
    device_->SetRenderState(RenderState::CullMode, Cull::None);
    device_->SetTransform(TransformState::Projection, PerspectiveLH(1, 100));
  }

  void Clear(uint32_t c = 0xFF000000) {
    device_->Clear(0, nullptr, clear::kTarget | clear::kZBuffer | clear::kStencil, c, 1.0f, 0);
  }
  std::vector<uint32_t> Pixels() { return device_->ReadPixels(device_->GetBackBuffer()); }
  uint32_t At(int x, int y) { return Pixels()[y * kSize + x]; }
  uint32_t Centre() { return At(kSize / 2, kSize / 2); }

  void LitQuad(uint32_t colour = 0xFFFFFFFF, float normalLength = 1) {
    float n = -normalLength;
    LitColourVertex v[4] = {{-kHalf, kHalf, kDepth, 0, 0, n, colour},
                            {kHalf, kHalf, kDepth, 0, 0, n, colour},
                            {-kHalf, -kHalf, kDepth, 0, 0, n, colour},
                            {kHalf, -kHalf, kDepth, 0, 0, n, colour}};
    device_->SetFVF(kLitColourFvf);
    Clear();
    ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitColourVertex)), Result::Ok);
  }

  void WhiteMaterial() {
    Material m;
    m.diffuse = {1, 1, 1, 1};
    device_->SetMaterial(m);
    device_->SetRenderState(RenderState::Lighting, 1u);
    device_->SetRenderState(RenderState::Ambient, 0u);
    device_->SetRenderState(RenderState::DiffuseMaterialSource, MaterialSource::Material);
  }

  std::unique_ptr<Window> window_;
  std::unique_ptr<Device> device_;
};

// Distance and N.L of a corner to a light at the eye, as Direct3D computes them.
float CornerDistance() { return std::sqrt(2 * kHalf * kHalf + kDepth * kDepth); }
float CornerNdotL() { return kDepth / CornerDistance(); }

TEST_F(DeviceConformance, PointLightAttenuatesWithDistance) {
  WhiteMaterial();
  struct Row {
    float a0, a1, a2;
  } rows[] = {{1, 0, 0}, {0, 0.5f, 0}, {0.5f, 0, 0.05f}, {0.2f, 0.1f, 0.02f}, {0, 0, 0}};
  for (const Row& r : rows) {
    Light l;
    l.type = LightType::Point;
    l.diffuse = {1, 0.5f, 0.25f, 1};
    l.position = {0, 0, 0};
    l.range = 100;
    l.attenuation0 = r.a0, l.attenuation1 = r.a1, l.attenuation2 = r.a2;
    device_->SetLight(0, l);
    device_->LightEnable(0, true);
    LitQuad();
    float d = CornerDistance();
    // All three zero: Direct3D treats it as no attenuation.
    float sum = r.a0 + r.a1 * d + r.a2 * d * d;
    float att = sum == 0 ? 1 : std::min(1.0f, 1 / sum);
    float k = att * CornerNdotL();
    uint32_t want = Pack(k, 0.5f * k, 0.25f * k);
    EXPECT_TRUE(Near(Centre(), want)) << r.a0 << " " << r.a1 << " " << r.a2 << ": " << std::hex << Centre() << " want "
                                      << want;
  }
}

TEST_F(DeviceConformance, PointLightStopsAtItsRange) {
  WhiteMaterial();
  Material m;
  m.diffuse = m.ambient = {1, 1, 1, 1};
  device_->SetMaterial(m);
  float d = CornerDistance();
  for (float range : {d + 0.1f, d - 0.1f, 0.0f}) {
    Light l;
    l.type = LightType::Point;
    l.diffuse = {1, 1, 1, 1};
    l.ambient = {0.1f, 0.1f, 0.1f, 1};
    l.range = range;
    l.attenuation0 = 1;
    device_->SetLight(0, l);
    device_->LightEnable(0, true);
    LitQuad();
    // Beyond the range the light gives nothing, its ambient part included.
    float k = range > d ? CornerNdotL() + 0.1f : 0;
    EXPECT_TRUE(Near(Centre(), Pack(k, k, k))) << range << ": " << std::hex << Centre();
  }
}

TEST_F(DeviceConformance, SpotLightFallsOffBetweenThetaAndPhi) {
  WhiteMaterial();
  float off = std::atan(std::sqrt(2.0f) * kHalf / kDepth);
  for (float falloff : {1.0f, 2.0f, 0.5f}) {
    Light l;
    l.type = LightType::Spot;
    l.diffuse = {1, 1, 1, 1};
    l.direction = {0, 0, 1};
    l.range = 100;
    l.attenuation0 = 1;
    l.falloff = falloff;
    l.theta = 2 * off - 0.3f;
    l.phi = 2 * off + 0.5f;
    device_->SetLight(0, l);
    device_->LightEnable(0, true);
    LitQuad();
    float rho = std::cos(off), ct = std::cos(l.theta / 2), cp = std::cos(l.phi / 2);
    float k = std::pow((rho - cp) / (ct - cp), falloff) * CornerNdotL();
    EXPECT_TRUE(Near(Centre(), Pack(k, k, k))) << falloff << ": " << std::hex << Centre() << " want " << Pack(k, k, k);
  }
}

// Lights of every kind in any of the eight slots add up, whichever set was
// on for the draw before: directional lights along +z light the quad fully,
// point lights at the eye by N.L over their attenuation, a point light
// whose range ends before the quad not at all.
TEST_F(DeviceConformance, LightsInAnySlotsAddUpWhateverWasOnBefore) {
  WhiteMaterial();
  struct On {
    uint32_t slot;
    LightType type;
    float r, g, b;
    float a0, range;
  };
  struct Row {
    std::vector<On> lights;
    float r, g, b;  // the colour when N.L and attenuation are 1
    float pointR, pointG, pointB;  // what point lights add per unit of N.L
  };
  const float d = CornerDistance();
  const Row rows[] = {
      {{{0, LightType::Directional, 0.2f, 0, 0, 1, 100}, {3, LightType::Point, 0, 0.5f, 0, 1, 100}}, 0.2f, 0, 0, 0, 0.5f, 0},
      {{{1, LightType::Point, 0, 0, 0.6f, 1, 100}, {5, LightType::Point, 0.3f, 0, 0, 2, 100}}, 0, 0, 0, 0.15f, 0, 0.6f},
      {{{0, LightType::Directional, 0.5f, 0.5f, 0.5f, 1, 100}}, 0.5f, 0.5f, 0.5f, 0, 0, 0},
      {{{7, LightType::Point, 1, 1, 1, 1, d - 0.1f}, {2, LightType::Directional, 0, 0, 0.4f, 1, 100}}, 0, 0, 0.4f, 0, 0, 0},
      {{{6, LightType::Spot, 0, 0.25f, 0, 1, 100}, {4, LightType::Directional, 0.1f, 0, 0, 1, 100}}, 0.1f, 0, 0, 0, 0.25f, 0},
      {{{3, LightType::Point, 0, 0.5f, 0, 1, 100}}, 0, 0, 0, 0, 0.5f, 0},
  };
  int index = 0;
  for (const Row& row : rows) {
    for (uint32_t i = 0; i < 8; ++i) device_->LightEnable(i, false);
    for (const On& on : row.lights) {
      Light l;
      l.type = on.type;
      l.diffuse = {on.r, on.g, on.b, 1};
      l.direction = {0, 0, 1};
      l.range = on.range;
      l.attenuation0 = on.a0;
      l.theta = l.phi = 3.0f;  // the spot's cone holds the whole quad
      device_->SetLight(on.slot, l);
      device_->LightEnable(on.slot, true);
    }
    LitQuad();
    const float k = CornerNdotL();
    const uint32_t want = Pack(row.r + k * row.pointR, row.g + k * row.pointG, row.b + k * row.pointB);
    EXPECT_TRUE(Near(Centre(), want)) << "row " << index << ": " << std::hex << Centre() << " want " << want;
    ++index;
  }
}

// Draws lit by point lights keep the other vertex states: fog, clip planes
// and texture coordinates through the texture matrix.
TEST_F(DeviceConformance, PointLitDrawsKeepFogClipPlanesAndTextureMatrices) {
  WhiteMaterial();
  Light l;
  l.type = LightType::Point;
  l.diffuse = {1, 1, 1, 1};
  l.range = 100;
  l.attenuation0 = 1;
  device_->SetLight(0, l);
  device_->LightEnable(0, true);
  float lit = CornerNdotL();

  device_->SetRenderState(RenderState::FogEnable, 1u);
  device_->SetRenderState(RenderState::FogColor, 0xFF0000FFu);
  device_->SetRenderState(RenderState::FogVertexMode, FogMode::Linear);
  device_->SetRenderState(RenderState::FogStart, FloatBits(2.0f));
  device_->SetRenderState(RenderState::FogEnd, FloatBits(6.0f));
  LitQuad();
  float f = (6.0f - kDepth) / (6.0f - 2.0f);
  uint32_t want = Pack(f * lit, f * lit, f * lit + (1 - f));
  EXPECT_TRUE(Near(Centre(), want)) << std::hex << Centre() << " want " << want;
  device_->SetRenderState(RenderState::FogEnable, 0u);

  const float plane[4] = {1, 0, 0, 0};  // keeps x >= 0: the right half
  device_->SetClipPlane(0, plane);
  device_->SetRenderState(RenderState::ClipPlaneEnable, 1u);
  LitQuad();
  EXPECT_EQ(At(12, 16) & 0xFFFFFF, 0u);
  EXPECT_TRUE(Near(At(20, 16), Pack(lit, lit, lit))) << std::hex << At(20, 16);
  device_->SetRenderState(RenderState::ClipPlaneEnable, 0u);

  // A texture matrix moving u by half a texture: the 2 x 1 texture's right texel at u = 0.
  struct V {
    float x, y, z, nx, ny, nz, u, v;
  } q[4] = {{-kHalf, kHalf, kDepth, 0, 0, -1, 0.25f, 0.5f}, {kHalf, kHalf, kDepth, 0, 0, -1, 0.25f, 0.5f},
            {-kHalf, -kHalf, kDepth, 0, 0, -1, 0.25f, 0.5f}, {kHalf, -kHalf, kDepth, 0, 0, -1, 0.25f, 0.5f}};
  auto t = device_->CreateTexture(2, 1, 1, 0, Format::A8R8G8B8, Pool::Managed);
  ASSERT_NE(t, nullptr);
  LockedRect lr;
  ASSERT_EQ(t->LockRect(0, lr, nullptr, 0), Result::Ok);
  const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};
  std::memcpy(lr.bits, texels, 8);
  t->UnlockRect(0);
  device_->SetTexture(0, t.get());
  device_->SetSamplerState(0, SamplerState::MinFilter, TextureFilter::Point);
  device_->SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Point);
  device_->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  device_->SetTextureStageState(0, TextureStageState::ColorArg1, ta::kTexture);
  device_->SetTextureStageState(0, TextureStageState::ColorArg2, ta::kDiffuse);
  device_->SetTextureStageState(0, TextureStageState::TextureTransformFlags, TextureTransformFlags::Count2);
  DeviceMatrix shift;
  shift.m[2][0] = 0.5f;  // two-element coordinates: the third row translates
  device_->SetTransform(TransformState::Texture0, shift);
  device_->SetFVF(fvf::kXyz | fvf::kNormal | fvf::Tex(1));
  Clear();
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(V)), Result::Ok);
  EXPECT_TRUE(Near(Centre(), Pack(0, lit, 0))) << std::hex << Centre();
}

TEST_F(DeviceConformance, SpotLightIsFullInsideThetaAndDarkOutsidePhi) {
  WhiteMaterial();
  // The corners sit this far off the spot's axis.
  float off = std::atan(std::sqrt(2.0f) * kHalf / kDepth);
  struct Row {
    float theta, phi;
    bool lit;
  } rows[] = {{2 * off + 0.2f, 2 * off + 0.4f, true}, {2 * off - 0.4f, 2 * off - 0.2f, false}, {0.1f, 0.2f, false}};
  for (const Row& r : rows) {
    Light l;
    l.type = LightType::Spot;
    l.diffuse = {1, 1, 1, 1};
    l.position = {0, 0, 0};
    l.direction = {0, 0, 1};
    l.range = 100;
    l.attenuation0 = 1;
    l.falloff = 1;
    l.theta = r.theta, l.phi = r.phi;
    device_->SetLight(0, l);
    device_->LightEnable(0, true);
    LitQuad();
    float k = r.lit ? CornerNdotL() : 0;
    EXPECT_TRUE(Near(Centre(), Pack(k, k, k))) << r.theta << " " << r.phi << ": " << std::hex << Centre();
  }
}

TEST_F(DeviceConformance, SpecularFollowsThePowerAndTheSwitch) {
  Material m;
  m.specular = {1, 1, 1, 1};
  device_->SetRenderState(RenderState::Lighting, 1u);
  device_->SetRenderState(RenderState::Ambient, 0u);
  device_->SetRenderState(RenderState::LocalViewer, 0u);
  device_->SetRenderState(RenderState::DiffuseMaterialSource, MaterialSource::Material);
  // A directional light tilted 60 degrees: the half vector is 30 degrees off the normal.
  float angle = 1.0471976f;
  Light l;
  l.type = LightType::Directional;
  l.specular = {1, 0.5f, 1, 1};
  l.direction = {std::sin(angle), 0, std::cos(angle)};
  device_->SetLight(0, l);
  device_->LightEnable(0, true);
  float ndoth = std::cos(angle / 2);
  for (float power : {1.0f, 4.0f, 20.0f}) {
    m.power = power;
    device_->SetMaterial(m);
    device_->SetRenderState(RenderState::SpecularEnable, 1u);
    LitQuad();
    float s = std::pow(ndoth, power);
    EXPECT_TRUE(Near(Centre(), Pack(s, 0.5f * s, s))) << power << ": " << std::hex << Centre();
    device_->SetRenderState(RenderState::SpecularEnable, 0u);
    LitQuad();
    EXPECT_TRUE(Near(Centre(), Pack(0, 0, 0))) << power << ": " << std::hex << Centre();
  }
}

// A black specular colour leaves the specular part out; a material that
// brings the colour back while specular stays on brings the highlight back,
// added after the texture stages (which here give black), under the
// fixed-function lights as under the point-light programs.
TEST_F(DeviceConformance, SpecularComesBackWithItsMaterialColour) {
  device_->SetRenderState(RenderState::TextureFactor, 0xFF000000u);
  device_->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  device_->SetTextureStageState(0, TextureStageState::ColorArg1, ta::kTFactor);
  device_->SetRenderState(RenderState::Lighting, 1u);
  device_->SetRenderState(RenderState::Ambient, 0u);
  device_->SetRenderState(RenderState::LocalViewer, 1u);
  device_->SetRenderState(RenderState::DiffuseMaterialSource, MaterialSource::Material);
  device_->SetRenderState(RenderState::SpecularEnable, 1u);
  for (LightType type : {LightType::Directional, LightType::Point}) {
    Light l;
    l.type = type;
    l.specular = {1, 0.5f, 1, 1};
    l.direction = {0.5f, 0, 0.866f};
    l.position = {-2, 0, 0};
    l.range = 100;
    l.attenuation0 = 1;
    device_->SetLight(0, l);
    device_->LightEnable(0, true);
    Material shiny, dull;
    shiny.specular = {1, 1, 1, 1};
    shiny.power = 4;
    dull.power = 4;
    device_->SetMaterial(shiny);
    LitQuad();
    const uint32_t highlight = Centre();
    EXPECT_GT(highlight & 0xFF, 0x20u) << static_cast<int>(type) << ": " << std::hex << highlight;
    device_->SetMaterial(dull);
    LitQuad();
    EXPECT_TRUE(Near(Centre(), Pack(0, 0, 0))) << static_cast<int>(type) << ": " << std::hex << Centre();
    device_->SetMaterial(shiny);
    LitQuad();
    EXPECT_EQ(Centre(), highlight) << static_cast<int>(type);
  }
}

TEST_F(DeviceConformance, MaterialColoursComeFromTheirSources) {
  Material m;
  m.diffuse = {0, 0, 1, 1};
  m.ambient = {0, 1, 0, 1};
  m.emissive = {0, 0, 0, 1};
  device_->SetMaterial(m);
  device_->SetRenderState(RenderState::Lighting, 1u);
  device_->SetRenderState(RenderState::Ambient, 0xFF404040u);
  Light l;
  l.type = LightType::Directional;
  l.diffuse = {1, 1, 1, 1};
  l.direction = {0, 0, 1};
  device_->SetLight(0, l);
  device_->LightEnable(0, true);
  const uint32_t vertex = 0xFFFF0000;  // red
  float amb = 0x40 / 255.0f;
  struct Row {
    MaterialSource diffuse, ambient, emissive;
    bool colourVertex;
    uint32_t want;
  } rows[] = {
      // Material only: blue diffuse plus green ambient.
      {MaterialSource::Material, MaterialSource::Material, MaterialSource::Material, true, Pack(0, amb, 1)},
      // Vertex colour as diffuse.
      {MaterialSource::Color1, MaterialSource::Material, MaterialSource::Material, true, Pack(1, amb, 0)},
      // Vertex colour as ambient.
      {MaterialSource::Material, MaterialSource::Color1, MaterialSource::Material, true, Pack(amb, 0, 1)},
      // Both.
      {MaterialSource::Color1, MaterialSource::Color1, MaterialSource::Material, true, Pack(1, 0, 0)},
      // Vertex colour as emissive: added in full.
      {MaterialSource::Material, MaterialSource::Material, MaterialSource::Color1, true, Pack(1, amb, 1)},
      // Sources are ignored while vertex colours are off.
      {MaterialSource::Color1, MaterialSource::Color1, MaterialSource::Material, false, Pack(0, amb, 1)},
  };
  for (const Row& r : rows) {
    device_->SetRenderState(RenderState::DiffuseMaterialSource, r.diffuse);
    device_->SetRenderState(RenderState::AmbientMaterialSource, r.ambient);
    device_->SetRenderState(RenderState::EmissiveMaterialSource, r.emissive);
    device_->SetRenderState(RenderState::ColorVertex, r.colourVertex ? 1u : 0u);
    LitQuad(vertex);
    EXPECT_TRUE(Near(Centre(), r.want)) << static_cast<int>(r.diffuse) << static_cast<int>(r.ambient)
                                        << static_cast<int>(r.emissive) << r.colourVertex << ": " << std::hex
                                        << Centre() << " want " << r.want;
  }
}

TEST_F(DeviceConformance, NormalsAreNormalisedOnlyWhenAsked) {
  WhiteMaterial();
  float angle = 1.0471976f;  // N.L = 0.5 for a unit normal
  Light l;
  l.type = LightType::Directional;
  l.diffuse = {1, 1, 1, 1};
  l.direction = {std::sin(angle), 0, std::cos(angle)};
  device_->SetLight(0, l);
  device_->LightEnable(0, true);
  device_->SetRenderState(RenderState::NormalizeNormals, 1u);
  LitQuad(0xFFFFFFFF, 1.5f);
  EXPECT_TRUE(Near(Centre(), Pack(0.5f, 0.5f, 0.5f))) << std::hex << Centre();
  // Unnormalised, a normal of length 1.5 gives 0.75.
  device_->SetRenderState(RenderState::NormalizeNormals, 0u);
  LitQuad(0xFFFFFFFF, 1.5f);
  EXPECT_TRUE(Near(Centre(), Pack(0.75f, 0.75f, 0.75f))) << std::hex << Centre();
}

// Width in pixels of the lit run through the middle row.
int LitWidth(const std::vector<uint32_t>& px) {
  int n = 0;
  for (int x = 0; x < kSize; ++x) n += (px[(kSize / 2) * kSize + x] & 0xFFFFFF) != 0;
  return n;
}

TEST_F(DeviceConformance, PointSizeFollowsTheScaleRule) {
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  device_->SetRenderState(RenderState::Lighting, 0u);
  device_->SetFVF(fvf::kXyz | fvf::kDiffuse);
  device_->SetRenderState(RenderState::PointSizeMin, FloatBits(1));
  device_->SetRenderState(RenderState::PointSizeMax, FloatBits(64));
  struct Row {
    float size;
    bool scale;
    float a, b, c, depth, min, max;
  } rows[] = {
      {6, false, 0, 0, 0, 4, 1, 64},      // plain pixel size
      {0.25f, true, 0, 1, 0, 4, 1, 64},   // H * size * sqrt(1 / d) = 32 * 0.25 / 2
      {0.5f, true, 1, 0, 0.25f, 2, 1, 64},  // 32 * 0.5 * sqrt(1 / (1 + 1)) ~ 11.3
      {0.5f, true, 1, 0, 0, 4, 1, 8},     // clamped to the maximum
      {0.01f, true, 1, 0, 0, 4, 4, 64},   // raised to the minimum
  };
  for (const Row& r : rows) {
    device_->SetRenderState(RenderState::PointSize, FloatBits(r.size));
    device_->SetRenderState(RenderState::PointScaleEnable, r.scale ? 1u : 0u);
    device_->SetRenderState(RenderState::PointScaleA, FloatBits(r.a));
    device_->SetRenderState(RenderState::PointScaleB, FloatBits(r.b));
    device_->SetRenderState(RenderState::PointScaleC, FloatBits(r.c));
    device_->SetRenderState(RenderState::PointSizeMin, FloatBits(r.min));
    device_->SetRenderState(RenderState::PointSizeMax, FloatBits(r.max));
    V v{0, 0, r.depth, 0xFFFFFFFF};
    Clear();
    ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::PointList, 1, &v, sizeof(V)), Result::Ok);
    float want = r.size;
    if (r.scale) want = kSize * r.size * std::sqrt(1 / (r.a + r.b * r.depth + r.c * r.depth * r.depth));
    want = std::clamp(want, r.min, r.max);
    EXPECT_NEAR(LitWidth(Pixels()), want, 1.0) << r.size << " " << r.scale << " " << r.depth;
  }
}

TEST_F(DeviceConformance, PointSpritesSpanTheWholeTexture) {
  struct V {
    float x, y, z;
  } v{0, 0, 4};
  // 2 x 2 texture: red, green on top; blue, white below.
  auto t = device_->CreateTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed);
  ASSERT_NE(t, nullptr);
  LockedRect lr;
  ASSERT_EQ(t->LockRect(0, lr, nullptr, 0), Result::Ok);
  const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, texels + 2 * y, 8);
  t->UnlockRect(0);
  device_->SetTexture(0, t.get());
  device_->SetSamplerState(0, SamplerState::MinFilter, TextureFilter::Point);
  device_->SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Point);
  device_->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  device_->SetTextureStageState(0, TextureStageState::ColorArg1, ta::kTexture);
  device_->SetRenderState(RenderState::Lighting, 0u);
  device_->SetRenderState(RenderState::PointSpriteEnable, 1u);
  device_->SetRenderState(RenderState::PointSize, FloatBits(16));
  device_->SetFVF(fvf::kXyz);
  Clear();
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::PointList, 1, &v, sizeof(V)), Result::Ok);
  // The sprite covers pixels 8..23; u runs left to right, v top to bottom.
  EXPECT_EQ(At(11, 11) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(At(20, 11) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(At(11, 20) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(At(20, 20) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(DeviceConformance, FillModesDrawPointsEdgesOrAreas) {
  struct V {
    float x, y, z, rhw;
    uint32_t colour;
  } v[4] = {{4, 4, 0.5f, 1, 0xFFFFFFFF}, {27, 4, 0.5f, 1, 0xFFFFFFFF}, {4, 27, 0.5f, 1, 0xFFFFFFFF},
            {27, 27, 0.5f, 1, 0xFFFFFFFF}};
  device_->SetRenderState(RenderState::Lighting, 0u);
  device_->SetFVF(fvf::kXyzRhw | fvf::kDiffuse);
  struct Row {
    Fill fill;
    bool corner, edge, centre;
  } rows[] = {{Fill::Point, true, false, false}, {Fill::Wireframe, true, true, false}, {Fill::Solid, true, true, true}};
  for (const Row& r : rows) {
    device_->SetRenderState(RenderState::FillMode, r.fill);
    Clear();
    ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(V)), Result::Ok);
    auto px = Pixels();
    auto lit = [&](int x, int y) { return (px[y * kSize + x] & 0xFFFFFF) != 0; };
    EXPECT_EQ(lit(4, 4), r.corner) << static_cast<int>(r.fill);
    EXPECT_EQ(lit(15, 4), r.edge) << static_cast<int>(r.fill);
    EXPECT_EQ(lit(10, 20), r.centre) << static_cast<int>(r.fill);
  }
}

TEST_F(DeviceConformance, ColourKeyedCopySkipsKeyPixels) {
  const uint32_t key = 0xFFFF00FF;
  auto source = device_->CreateTexture(4, 4, 1, 0, Format::X8R8G8B8, Pool::Managed);
  auto dest = device_->CreateTexture(4, 4, 1, 0, Format::X8R8G8B8, Pool::Managed);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(dest, nullptr);
  auto fill = [](Texture& t, auto pixel) {
    LockedRect lr;
    ASSERT_EQ(t.LockRect(0, lr, nullptr, 0), Result::Ok);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint32_t c = pixel(x, y);
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
      }
    t.UnlockRect(0);
  };
  // Source: key on the left half (alpha differs: still the key), yellow on the right.
  fill(*source, [&](int x, int) { return x < 2 ? (key & 0x00FFFFFF) : 0xFFFFFF00u; });
  fill(*dest, [](int, int) { return 0xFF0000FFu; });
  Surface* s = source->SurfaceLevel(0);
  Surface* d = dest->SurfaceLevel(0);
  Rect part{0, 1, 4, 3};
  ASSERT_EQ(device_->CopySurfaceColorKey(s, &part, d, 0, 0, key), Result::Ok);
  auto px = device_->ReadPixels(d);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint32_t want = (y < 2 && x >= 2) ? 0xFFFFFF00u : 0xFF0000FFu;
      EXPECT_EQ(px[y * 4 + x] | 0xFF000000u, want) << x << "," << y;
    }
  // The GPU copy follows: draw the destination over the target and sample it.
  struct V {
    float x, y, z, rhw, u, v;
  } q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {kSize - 0.5f, -0.5f, 0.5f, 1, 1, 0},
            {-0.5f, kSize - 0.5f, 0.5f, 1, 0, 1}, {kSize - 0.5f, kSize - 0.5f, 0.5f, 1, 1, 1}};
  device_->SetRenderState(RenderState::Lighting, 0u);
  device_->SetTexture(0, dest.get());
  device_->SetSamplerState(0, SamplerState::MinFilter, TextureFilter::Point);
  device_->SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Point);
  device_->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  device_->SetTextureStageState(0, TextureStageState::ColorArg1, ta::kTexture);
  device_->SetFVF(fvf::kXyzRhw | fvf::Tex(1));
  Clear();
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(V)), Result::Ok);
  EXPECT_EQ(At(4, 4) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(At(28, 4) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(At(28, 28) & 0xFFFFFF, 0x0000FFu);

  // Refused: rectangles leaving a surface (including a far-off point), other formats, the same surface.
  Rect outside{2, 2, 6, 4};
  EXPECT_EQ(device_->CopySurfaceColorKey(s, &outside, d, 0, 0, key), Result::InvalidCall);
  EXPECT_EQ(device_->CopySurfaceColorKey(s, nullptr, d, 1, 0, key), Result::InvalidCall);
  EXPECT_EQ(device_->CopySurfaceColorKey(s, nullptr, d, 0x7FFFFFFF, 0, key), Result::InvalidCall);
  EXPECT_EQ(device_->CopySurfaceColorKey(s, nullptr, d, -1, 0, key), Result::InvalidCall);
  EXPECT_EQ(device_->CopySurfaceColorKey(s, nullptr, s, 0, 0, key), Result::InvalidCall);
  auto other = device_->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed);
  EXPECT_EQ(device_->CopySurfaceColorKey(s, nullptr, other->SurfaceLevel(0), 0, 0, key), Result::InvalidCall);
}

}  // namespace device_conformance_test

namespace device_conformance_test {

// Draws from the caller's memory: plain and indexed, many of them and large
// enough to go round the device's upload stream more than once, with the caller
// rewriting its array after every call. Each draw adds its own colour to every
// pixel; the sums show that every draw ran once, in full, with the vertices it
// was given at its call.
TEST_F(DeviceConformance, UserPointerDrawsKeepTheirVerticesThroughManyDraws) {
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  device_->SetTransform(TransformState::Projection, DeviceMatrix{});
  device_->SetRenderState(RenderState::Lighting, 0u);
  device_->SetRenderState(RenderState::ZEnable, 0u);
  device_->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  device_->SetRenderState(RenderState::SrcBlend, Blend::One);
  device_->SetRenderState(RenderState::DestBlend, Blend::One);
  device_->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  device_->SetTextureStageState(0, TextureStageState::ColorArg1, ta::kDiffuse);
  device_->SetFVF(fvf::kXyz | fvf::kDiffuse);
  Clear();
  // A screen-filling quad as two triangles, then degenerate triangles that only
  // make the draw large (about 190 KB a draw, 12 MB in all).
  constexpr uint32_t kTriangles = 4000;
  std::vector<V> vertices(kTriangles * 3);
  std::vector<uint16_t> indices(kTriangles * 3);
  const V corners[6] = {{-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0},
                        {-1, -1, 0.5f, 0}, {1, 1, 0.5f, 0}, {1, -1, 0.5f, 0}};
  constexpr int kDraws = 64;
  int red = 0, green = 0, blue = 0;
  for (int k = 0; k < kDraws; ++k) {
    const uint32_t r = static_cast<uint32_t>(k % 2), g = static_cast<uint32_t>(k % 3 == 0), b = 1u + k % 3;
    const uint32_t colour = 0xFF000000u | r << 16 | g << 8 | b;
    for (size_t i = 0; i < vertices.size(); ++i) {
      vertices[i] = i < 6 ? corners[i] : V{0, 0, 0.5f, 0};
      vertices[i].colour = colour;
      indices[i] = static_cast<uint16_t>(i < 6 ? 5 - i : i);  // the quad's triangles reversed: culling is off
    }
    if (k % 2 == 0) {
      ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleList, kTriangles, vertices.data(), sizeof(V)),
                Result::Ok);
    } else {
      ASSERT_EQ(device_->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, static_cast<uint32_t>(vertices.size()),
                                                kTriangles, indices.data(), Format::Index16, vertices.data(),
                                                sizeof(V)),
                Result::Ok);
    }
    // The caller's memory changes at once: a draw still in flight must not see it.
    for (V& v : vertices) v.colour = 0xFFFFFFFFu;
    red += static_cast<int>(r), green += static_cast<int>(g), blue += static_cast<int>(b);
  }
  const std::vector<uint32_t> pixels = Pixels();
  for (uint32_t p : {pixels[0], pixels[kSize * kSize / 2 + kSize / 2], pixels.back()}) {
    EXPECT_EQ(Ch(p, 16), red) << std::hex << p;
    EXPECT_EQ(Ch(p, 8), green) << std::hex << p;
    EXPECT_EQ(Ch(p, 0), blue) << std::hex << p;
  }
}

}  // namespace device_conformance_test
