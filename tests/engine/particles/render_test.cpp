// Emitters drawn on the real device (SDL offscreen), pixels read back.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/commands/particles.h"
#include "platform/image/image_file.h"
#include "platform/math/math.h"
#include "tests/engine/particles/fixture.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace particletest {
namespace {

namespace pm = platform::math;

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

class ParticleRender : public ParticleTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
    // Looking from (0, 2, -10) at (0, 2, 0).
    platform::DeviceMatrix view, projection;
    pm::Mat4 v = pm::MatrixLookAtLH({0, 2, -10}, {0, 2, 0}, {0, 1, 0});
    pm::Mat4 p = pm::MatrixPerspectiveFovLH(0.7853982f, float(kWidth) / float(kHeight), 0.5f, 100.0f);
    std::memcpy(view.m, v.m, sizeof view.m);
    std::memcpy(projection.m, p.m, sizeof projection.m);
    device_->SetTransform(platform::TransformState::View, view);
    device_->SetTransform(platform::TransformState::Projection, projection);
    device_->SetViewport(platform::Viewport{0, 0, kWidth, kHeight, 0, 1});
  }
  void Clear(uint32_t colour) { device_->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, colour, 1.0f, 0); }
  // Passes without looking, then one drawn on a cleared picture.
  std::vector<uint32_t> DrawAfter(int passes, uint32_t backdrop) {
    device_->BeginScene();
    for (int i = 0; i < passes; ++i) Pass();
    Clear(backdrop);
    Pass();
    device_->EndScene();
    return device_->ReadPixels(device_->GetBackBuffer());
  }
};

TEST_F(ParticleRender, FountainWithSparks) {
  MakeImage(1, 0xFFFFFFFFu);
  platform::SeedRandom(2024);
  MakeParticles(1, 1, 256, 3.0f);
  ColorParticles(1, 255, 160, 40);
  SetParticleGravity(1, 4);
  SetParticleSpread(1, 3);
  ep::SetParticleBlendMode(1, 2);  // additive
  std::vector<uint32_t> px = DrawAfter(120, 0xFF101820u);
  ASSERT_EQ(Error(), 0);
  // Sparks exist at the floor and the fountain rises above it.
  int sparks = 0;
  for (ep::EmitterParticle* p : Live(1)) sparks += p->spark;
  EXPECT_GT(sparks, 0);
  int lit = 0;
  for (uint32_t c : px) lit += Channel(c, 16) > 0x60 ? 1 : 0;
  EXPECT_GT(lit, 20);
  testsupport::CompareWithReference(px, kWidth, kHeight, "particles_fountain", 4);
}

TEST_F(ParticleRender, Snowstorm) {
  MakeImage(1, 0xFFFFFFFFu);
  platform::SeedRandom(7);
  MakeFallingParticles(1, 1, 3000, 0, 4, 0, 12, 8, 2);
  std::vector<uint32_t> px = DrawAfter(10, 0xFF203040u);
  ASSERT_EQ(Error(), 0);
  int white = 0;
  for (uint32_t c : px) white += Channel(c, 0) > 0xC0 && Channel(c, 16) > 0xC0 ? 1 : 0;
  EXPECT_GT(white, 50);
  testsupport::CompareWithReference(px, kWidth, kHeight, "particles_snowstorm", 4);
}

// One resting particle drawn as its two trail points at one spot: each point
// blends over the last with the source colour and the inverse source colour.
TEST_F(ParticleRender, RestingParticleBlendsAsTheFormulaSays) {
  MakeParticles(1, 0, 16, 6.0f);
  ColorParticles(1, 128, 64, 255);
  SetParticleSpeed(1, 0);
  SetParticleGravity(1, 0);
  SetParticleFloor(1, 0);
  SetParticleEmissions(1, 1);
  ep::SetParticleBlendMode(1, 0);
  ep::SimulateEmitter(*E(1));
  SetParticleEmissions(1, 0);
  ep::EmitterParticle* p = Live(1).at(0);
  p->startVX = p->startVY = p->startVZ = p->vx = p->vy = p->vz = 0;
  PositionParticles(1, 0, 2, 0);
  const uint32_t backdrop = 0xFF404040u;
  device_->SetRenderState(platform::RenderState::FogColor, 0x00806040u);
  std::vector<uint32_t> px = DrawAfter(0, backdrop);
  uint32_t got = px[(kHeight / 2) * kWidth + kWidth / 2];
  for (int shift : {16, 8, 0}) {
    float src = static_cast<float>(Channel(0xFF8040FFu, shift)) / 255.0f;
    float dst = static_cast<float>(Channel(backdrop, shift)) / 255.0f;
    for (int point = 0; point < 2; ++point) dst = src + dst * (1.0f - src);
    EXPECT_NEAR(static_cast<float>(Channel(got, shift)), dst * 255.0f, 2.5f) << std::hex << got;
  }
  // Away from the particle the backdrop stays.
  EXPECT_EQ(px[2 * kWidth + 2], backdrop);
  // After the pass: fog colour back, depth writes on, blending off.
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::FogColor), 0x00806040u);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::ZWriteEnable), 1u);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::AlphaBlendEnable), 0u);
}

}  // namespace
}  // namespace particletest
