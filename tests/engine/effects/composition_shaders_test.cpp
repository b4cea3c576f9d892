// The stereo composition's shaders against their formulas.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/effects/composition_shaders.h"
#include "engine/effects/shader_asm.h"
#include "tests/support/offscreen_device.h"

namespace engine::effects {
namespace {

using platform::Result;
using Vec4 = std::array<float, 4>;  // r g b a
// Runs the pixel shaders that combine two pictures and compares each with the same formula
// computed on the CPU. A row binds two one-pixel textures to stages 0 and 1; Draw assembles the
// shaders into GLSL, and DrawWith links them, covers the target with a quad and returns one pixel.
// The device is shared by the suite, so the program and the textures are unbound after use.
constexpr int kCompositionSize = 4;

// Reorders the packed bytes to r, g, b, a: 0x80C04020 becomes (0.753, 0.251, 0.125, 0.502).
Vec4 Unpack(uint32_t argb) {
  return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f};
}

class Composition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { device_ = testsupport::RealDevice(kCompositionSize, kCompositionSize, window_).release(); }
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

  // One texel, so the sample does not depend on the coordinates. The caller owns the texture and
  // has to keep it until the draw is done.
  std::unique_ptr<platform::Texture> Pixel(uint32_t argb) {
    auto t = device_->CreateTexture(1, 1, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
    platform::LockedRect lr;
    EXPECT_EQ(t->LockRect(0, lr, nullptr, 0), Result::Ok);
    std::memcpy(lr.bits, &argb, 4);
    t->UnlockRect(0);
    return t;
  }

  // Returns 0 when the program does not link, after recording the failure with its log.
  uint32_t DrawWith(const std::string& vertex, const std::string& pixel) {
    std::string log;
    auto program = device_->CreateShaderProgram(vertex, pixel, &log);
    EXPECT_NE(program, nullptr) << log;
    if (!program) return 0;
    // Points sampler s0 at unit 0 and s1 at unit 1. GLSL samplers start at unit 0, so without this
    // both would read the first picture.
    for (int32_t s = 0; s < 2; ++s) program->SetInts(("s" + std::to_string(s)).c_str(), &s, 1);
    device_->SetShaderProgram(program.get());
    struct Vertex {
      float x, y, z, u, v;
    };
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
    device_->SetFVF(platform::fvf::kXyz | platform::fvf::Tex(1));
    device_->DrawPrimitiveUP(platform::PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex));
    // The program is freed on return, so the device must not keep it.
    device_->SetShaderProgram(nullptr);
    // Element 4 + 1 = 5 is pixel (1, 1), away from the target's edge.
    return device_->ReadPixels(device_->GetBackBuffer())[kCompositionSize + 1];
  }

  // The output as four floats (the back buffer keeps no alpha: a second draw shows it).
  Vec4 Draw(CompositionOutput output) {
    std::string error;
    auto vs = AssembleShader("vs_2_0\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\n", "pass.vsh", 1, {}, &error);
    auto ps = AssembleShader(CompositionShaderText(output), "composition.psh", 1, {}, &error);
    EXPECT_TRUE(vs && ps) << error;
    if (!vs || !ps) return {};
    std::string alpha = ps->glsl;
    // The extra line goes before the last closing brace, so it runs at the end of the shader,
    // provided that main comes last in the text. It copies alpha into every channel, and the
    // second draw then reads it from red.
    alpha.insert(alpha.rfind('}'), "gl_FragColor = vec4(gl_FragColor.a);\n");
    const Vec4 colour = Unpack(DrawWith(vs->glsl, ps->glsl));
    return {colour[0], colour[1], colour[2], Unpack(DrawWith(vs->glsl, alpha))[0]};
  }

  static platform::Device* device_;
  static std::unique_ptr<platform::Window> window_;
};
platform::Device* Composition::device_ = nullptr;
std::unique_ptr<platform::Window> Composition::window_;

TEST_F(Composition, EveryModeFollowsItsFormula) {
  struct Row {
    const char* what;
    CompositionOutput output;
    uint32_t stage0, stage1;
    std::function<Vec4(const Vec4&, const Vec4&)> want;
  };
  // The second picture's part of the total brightness. For the colours below that is 256 / (288 +
  // 256) = 0.47; two black pictures would divide by zero and get 0.5 instead, and a black first
  // picture gives 1.
  auto share = [](const Vec4& a, const Vec4& b) {
    const float b0 = a[0] + a[1] + a[2], b1 = b[0] + b[1] + b[2];
    const float s = b0 + b1 < 1e-10f ? 0.5f : b1 / (b0 + b1);
    return Vec4{s, s, s, s};
  };
  // The two colours differ in every channel, alpha included, so a value taken from the wrong
  // picture shows. Mode 1, for example, must give 0xC0 red, 0x60 green, 0x90 blue and alpha 0x80.
  const Row rows[] = {
      {"mode 1", CompositionOutput::RedAlphaLeftGreenBlueRight, 0x80C04020u, 0xFF106090u,
       [](const Vec4& a, const Vec4& b) { return Vec4{a[0], b[1], b[2], a[3]}; }},
      {"mode 2 average", CompositionOutput::Average, 0x80C04020u, 0xFF106090u,
       [](const Vec4& a, const Vec4& b) {
         return Vec4{(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f, (a[3] + b[3]) * 0.5f};
       }},
      {"mode 2 share", CompositionOutput::Share, 0x80C04020u, 0xFF106090u, share},
      {"mode 2 share of two black pictures", CompositionOutput::Share, 0xFF000000u, 0xFF000000u, share},
      {"mode 2 share of one black picture", CompositionOutput::Share, 0xFF000000u, 0xFF203040u, share},
      {"mode 3 alpha as grey", CompositionOutput::AlphaAsGrey, 0x80C04020u, 0xFF106090u,
       [](const Vec4& a, const Vec4&) { return Vec4{a[3], a[3], a[3], a[3]}; }},
  };
  for (const Row& row : rows) {
    auto t0 = Pixel(row.stage0), t1 = Pixel(row.stage1);
    device_->SetTexture(0, t0.get());
    device_->SetTexture(1, t1.get());
    const Vec4 got = Draw(row.output);
    const Vec4 want = row.want(Unpack(row.stage0), Unpack(row.stage1));
    // Allows two steps of an 8-bit channel for rounding in the textures and the target.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 2.0f / 255 + 1e-4f) << row.what << " channel " << i;
  }
  device_->SetTexture(0, nullptr);
  device_->SetTexture(1, nullptr);
}

}  // namespace
}  // namespace engine::effects
