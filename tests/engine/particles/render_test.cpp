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
#include "tests/support/test_helpers.h"

namespace particletest {
namespace {

namespace pm = platform::math;

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

// Compares the back buffer with tests/reference/<name>.png (each channel within
// `tolerance`); VALTORIA_UPDATE_REFERENCES=1 writes the picture instead.
void CompareWithReference(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, const char* name,
                          uint32_t tolerance) {
  std::string path = testsupport::SourceFolder() + "/tests/reference/" + name + ".png";
  const char* update = std::getenv("VALTORIA_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    platform::image::Picture picture{width, height, pixels};
    std::vector<uint8_t> bytes = platform::image::Encode(platform::image::SaveFormat::Png, picture);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<platform::image::Picture> decoded = platform::image::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded.has_value()) << path;
  ASSERT_EQ(decoded->width, width);
  ASSERT_EQ(decoded->height, height);
  size_t off = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      int diff = static_cast<int>(Channel(pixels[i], shift)) - static_cast<int>(Channel(decoded->pixels[i], shift));
      if (std::abs(diff) > static_cast<int>(tolerance)) {
        ++off;
        break;
      }
    }
  }
  // A few pixels along sprite edges may round differently on another rasteriser.
  EXPECT_LE(off, pixels.size() / 200) << off << " pixels differ from " << path;
}

class ParticleRender : public ParticleTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_SKIP() << "no GL device";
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
  CompareWithReference(px, kWidth, kHeight, "particles_fountain", 4);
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
  CompareWithReference(px, kWidth, kHeight, "particles_snowstorm", 4);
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
