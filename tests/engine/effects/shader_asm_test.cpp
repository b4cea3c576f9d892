// The shader assembler: each instruction and modifier drawn offscreen gives
// the value the CPU computes; broken shaders name their file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/effects/shader_asm.h"
#include "tests/support/offscreen_device.h"
#include "tests/support/test_helpers.h"

namespace engine::effects {
namespace {

using platform::Result;
using Vec4 = std::array<float, 4>;

// Assembles small vertex and pixel shaders, draws them over an 8 x 8 target and compares one pixel
// with the same sum done in C++. Draw does the assembling and calls DrawProgram twice, the second
// time to make alpha visible; ExpectNear then compares the four floats. The tables pair shader
// text with a function of kConstants, which SetUp loads into both constant files before a test.
// The remaining tests need no device and look at the assembler's results: error text, GLSL,
// versions and input lists.
constexpr int kSize = 8;

// The constants every row reads (c0 .. c5, also in the vertex file).
const Vec4 kConstants[] = {
    {0.2f, 0.5f, 0.7f, 0.9f},   {0.6f, 0.3f, 0.1f, 0.4f},    {0.25f, 0.75f, 0.5f, 0.125f},
    {2.0f, 4.0f, 8.0f, 1.6f},   {-1.0f, -2.0f, 0.5f, -0.5f}, {1.25f, 2.5f, -0.25f, 3.75f},
};

// Applies f to the four components separately, as a component-wise instruction does.
Vec4 Map(const Vec4& a, const std::function<float(float)>& f) { return {f(a[0]), f(a[1]), f(a[2]), f(a[3])}; }
Vec4 Zip(const Vec4& a, const Vec4& b, const std::function<float(float, float)>& f) {
  return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
// Stands for a scalar result, which the shader copies into the four components.
Vec4 All(float v) { return {v, v, v, v}; }
// Leaves w out, as dp3 and the m3x* instructions do. For c0 and c1 this is 0.12 + 0.15 + 0.07 =
// 0.34.
float Dot3(const Vec4& a, const Vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Dot4(const Vec4& a, const Vec4& b) { return Dot3(a, b) + a[3] * b[3]; }

// Holds one device and window for the suite. Constants above c5 that a test sets stay in the
// device afterwards, so a test must load those it reads.
class ShaderAsmDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    device_ = testsupport::RealDevice(kSize, kSize, window_).release();
  }
  static void TearDownTestSuite() {
    // The device is deleted while its window still exists.
    delete device_;
    device_ = nullptr;
    window_.reset();
  }
  void SetUp() override {
    // Ends the test here, so the bodies need not check device_.
    if (!device_) GTEST_FAIL() << "no GL device";
    device_->SetRenderState(platform::RenderState::Lighting, 0u);
    device_->SetRenderState(platform::RenderState::CullMode, platform::Cull::None);
    device_->SetRenderState(platform::RenderState::ZEnable, 0u);
    // Six is the number of entries in kConstants. Both stages get the same values, so a row may
    // name c0 to c5 in either kind of shader.
    for (int i = 0; i < 6; ++i) {
      device_->SetVertexShaderConstantF(static_cast<uint32_t>(i), kConstants[i].data(), 1);
      device_->SetPixelShaderConstantF(static_cast<uint32_t>(i), kConstants[i].data(), 1);
    }
  }

  // Draws a quad over the whole target with the two shaders and reads the
  // pixel at three quarters across, half down, as four floats.
  Vec4 Draw(const std::string& vertex, const std::string& pixel, const AssembleOptions& options = {}) {
    std::string error;
    auto vs = AssembleShader(vertex, "row.vsh", 1, options, &error);
    EXPECT_TRUE(vs) << error;
    auto ps = AssembleShader(pixel, "row.psh", 1, options, &error);
    EXPECT_TRUE(ps) << error;
    // EXPECT does not stop the function, so a failed assembly returns zeros here instead of
    // dereferencing an empty result.
    if (!vs || !ps) return {};
    // The back buffer keeps no alpha: a second draw shows it in red.
    std::string alphaPixel = ps->glsl;
    // The last closing brace ends main, so the added line runs after the shader's own colour
    // write. This needs a shader with a single colour output, since several outputs go to
    // gl_FragData.
    alphaPixel.insert(alphaPixel.rfind('}'), "gl_FragColor = vec4(gl_FragColor.a);\n");
    const uint32_t colour = DrawProgram(vs->glsl, ps->glsl, ps->samplers);
    const uint32_t alpha = DrawProgram(vs->glsl, alphaPixel, ps->samplers);
    // Pixels are read as 0xAARRGGBB. Red, green and blue come from the first draw, and alpha comes
    // from the red byte of the second.
    return {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
            ((alpha >> 16) & 0xFF) / 255.0f};
  }

  // Links the two GLSL texts, draws once and returns the raw pixel, or 0 when the program cannot
  // be made.
  uint32_t DrawProgram(const std::string& vertex, const std::string& pixel, uint16_t samplers) {
    std::string log;
    auto program = device_->CreateShaderProgram(vertex, pixel, &log);
    EXPECT_NE(program, nullptr) << log << "\n" << vertex << "\n" << pixel;
    if (!program) return 0;
    const auto* ps = &samplers;
    for (int s = 0; s < 16; ++s) {
      const int32_t unit = s;
      // Bit s of the mask says that the shader uses sampler s. Its uniform is named s0, s1 and so
      // on, and is tied to the texture unit of the same number.
      if (*ps & (1u << s)) program->SetInts(("s" + std::to_string(s)).c_str(), &unit, 1);
    }
    device_->SetShaderProgram(program.get());
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
    struct Vertex {
      float x, y, z, u, v;
    };
    // The vertex shaders here copy v0 to oPos, so these are clip-space positions, with z at 0.5
    // inside the depth range. Texture v runs downwards, from 0 at the top to 1 at the bottom.
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    device_->SetFVF(platform::fvf::kXyz | platform::fvf::Tex(1));
    EXPECT_EQ(device_->DrawPrimitiveUP(platform::PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)), Result::Ok);
    // The program dies when this function returns, so the shared device must let go of it first.
    device_->SetShaderProgram(nullptr);
    // Row 4, column 6: 4 * 8 + 6 = 38. The pixel's centre gives the texture coordinate (6.5 / 8,
    // 4.5 / 8) = (0.8125, 0.5625), on which the texture rows rely.
    return device_->ReadPixels(device_->GetBackBuffer())[kSize / 2 * kSize + kSize * 3 / 4];
  }

  // The target stores values from 0 to 1, so the wanted value is clamped first. A row whose sum is
  // 1.44 expects 1, and one of -0.4 expects 0.
  static void ExpectNear(const Vec4& got, const Vec4& want, const std::string& what) {
    for (int i = 0; i < 4; ++i) {
      const float w = std::clamp(want[static_cast<size_t>(i)], 0.0f, 1.0f);
      // Two steps of an 8-bit channel, about 0.008, allow for rounding in the target and on the
      // GPU.
      EXPECT_NEAR(got[static_cast<size_t>(i)], w, 2.0f / 255 + 1e-4f) << what << " component " << i;
    }
  }

  static platform::Device* device_;
  static std::unique_ptr<platform::Window> window_;
};
platform::Device* ShaderAsmDraw::device_ = nullptr;
std::unique_ptr<platform::Window> ShaderAsmDraw::window_;

// Hands position and texture coordinate on unchanged, for rows that test the pixel stage.
const char* kPassVertex = "vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\nmov oPos, v0\nmov oT0, v1\n";
// Shows the interpolated colour, for rows that test the vertex stage. The four vertices write the
// same colour, so interpolation does not alter it.
const char* kPassPixel = "ps_2_0\ndcl v0\nmov oC0, v0\n";

struct Row {
  const char* what;
  const char* code;  // the body (pixel rows write r0 and end with mov oC0, r0)
  // Receives kConstants, so c[3][1] is the register component c3.y.
  std::function<Vec4(const Vec4* c)> want;
};

// The ps_2_0 rows leave their result in r0, and the loop adds the version line and the move to
// oC0. Source _abs is drawn apart because it needs another version line.
TEST_F(ShaderAsmDraw, PixelInstructionsMatchTheCpu) {
  // Rows that write part of r0 fill it first, so that components outside the mask are checked as
  // well. The inputs reach the edge cases: frc of c5.z = -0.25 gives 0.75, since floor goes down
  // to -1. cmp on c4 = (-1, -2, 0.5, -0.5) takes c0 in z alone, where the source is not negative.
  // A swizzle shorter than four letters repeats its last one, so .zx reads z, x, x, x.
  const Row rows[] = {
      {"mov", "mov r0, c0", [](const Vec4* c) { return c[0]; }},
      {"add", "add r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return a + b; }); }},
      {"sub", "sub r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return a - b; }); }},
      {"mul", "mul r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return a * b; }); }},
      {"mad", "mad r0, c0, c1, c2",
       [](const Vec4* c) { return Vec4{c[0][0] * c[1][0] + c[2][0], c[0][1] * c[1][1] + c[2][1], c[0][2] * c[1][2] + c[2][2], c[0][3] * c[1][3] + c[2][3]}; }},
      {"dp3", "dp3 r0, c0, c1", [](const Vec4* c) { return All(Dot3(c[0], c[1])); }},
      {"dp4", "dp4 r0, c1, c2", [](const Vec4* c) { return All(Dot4(c[1], c[2])); }},
      {"rcp", "rcp r0, c3.y", [](const Vec4* c) { return All(1 / c[3][1]); }},
      {"rsq", "rsq r0, c3.y", [](const Vec4* c) { return All(1 / std::sqrt(c[3][1])); }},
      {"min", "min r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return std::min(a, b); }); }},
      {"max", "max r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return std::max(a, b); }); }},
      {"exp", "exp r0, c4.x", [](const Vec4* c) { return All(std::exp2(c[4][0])); }},
      {"log", "log r0, c3.x", [](const Vec4* c) { return All(std::log2(c[3][0])); }},
      {"frc", "frc r0, c5", [](const Vec4* c) { return Map(c[5], [](float a) { return a - std::floor(a); }); }},
      {"abs", "abs r0, c4", [](const Vec4* c) { return Map(c[4], [](float a) { return std::fabs(a); }); }},
      {"nrm", "nrm r0, c3",
       [](const Vec4* c) { return Map(c[3], [&](float a) { return a / std::sqrt(Dot3(c[3], c[3])); }); }},
      {"pow", "pow r0, c0.y, c4.z", [](const Vec4* c) { return All(std::pow(c[0][1], c[4][2])); }},
      {"crs", "mov r0, c2\ncrs r0.xyz, c1, c0",
       [](const Vec4* c) {
         // crs takes c1 first and c0 second; swapping them would turn the signs round.
         const Vec4 a = c[1], b = c[0];
         // Gives 0.16, -0.4 and 0.24, the middle one clamped to 0 in the comparison. w keeps c2.w
         // = 0.125, because the instruction writes xyz.
         return Vec4{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], c[2][3]};
       }},
      {"lrp", "lrp r0, c2, c0, c1",
       [](const Vec4* c) { return Vec4{c[2][0] * (c[0][0] - c[1][0]) + c[1][0], c[2][1] * (c[0][1] - c[1][1]) + c[1][1], c[2][2] * (c[0][2] - c[1][2]) + c[1][2], c[2][3] * (c[0][3] - c[1][3]) + c[1][3]}; }},
      {"cmp", "cmp r0, c4, c0, c1",
       [](const Vec4* c) { return Vec4{c[1][0], c[1][1], c[0][2], c[1][3]}; }},
      {"dp2add", "dp2add r0, c0, c1, c2.x", [](const Vec4* c) { return All(c[0][0] * c[1][0] + c[0][1] * c[1][1] + c[2][0]); }},
      {"sincos", "mov r0, c2\nsincos r0.xy, c4.z", [](const Vec4* c) { return Vec4{std::cos(c[4][2]), std::sin(c[4][2]), c[2][2], c[2][3]}; }},
      {"m3x3", "mov r0, c2\nm3x3 r0.xyz, c2, c0", [](const Vec4* c) { return Vec4{Dot3(c[2], c[0]), Dot3(c[2], c[1]), Dot3(c[2], c[2]), c[2][3]}; }},
      {"m4x4", "m4x4 r0, c2, c0", [](const Vec4* c) { return Vec4{Dot4(c[2], c[0]), Dot4(c[2], c[1]), Dot4(c[2], c[2]), Dot4(c[2], c[3])}; }},
      {"_sat", "add_sat r0, c3, c4", [](const Vec4* c) { return Zip(c[3], c[4], [](float a, float b) { return std::clamp(a + b, 0.0f, 1.0f); }); }},
      {"negate", "add r0, -c4, c1", [](const Vec4* c) { return Zip(c[4], c[1], [](float a, float b) { return -a + b; }); }},
      {"swizzle", "mov r0, c0.wzyx", [](const Vec4* c) { return Vec4{c[0][3], c[0][2], c[0][1], c[0][0]}; }},
      {"replicate", "mov r0, c0.y", [](const Vec4* c) { return All(c[0][1]); }},
      {"short swizzle", "mov r0, c0.zx", [](const Vec4* c) { return Vec4{c[0][2], c[0][0], c[0][0], c[0][0]}; }},
      {"write mask", "mov r0, c1\nmov r0.xz, c0", [](const Vec4* c) { return Vec4{c[0][0], c[1][1], c[0][2], c[1][3]}; }},
      {"colour letters", "mov r0, c1\nmov r0.ga, c0.abgr", [](const Vec4* c) { return Vec4{c[1][0], c[0][2], c[1][2], c[0][0]}; }},
      {"def", "def c7, 0.1, 0.2, 0.3, 0.4\nmov r0, c7", [](const Vec4*) { return Vec4{0.1f, 0.2f, 0.3f, 0.4f}; }},
  };
  for (const Row& row : rows) {
    const std::string pixel = std::string("ps_2_0\n") + row.code + "\nmov oC0, r0\n";
    ExpectNear(Draw(kPassVertex, pixel), row.want(kConstants), row.what);
  }
  // Source abs needs 2.x.
  ExpectNear(Draw(kPassVertex, "ps_2_x\nmov r0, c4_abs\nmov oC0, r0\n"),
             Map(kConstants[4], [](float a) { return std::fabs(a); }), "_abs");
}

// In the 1.x versions r0 itself is the output colour, so the rows have no final move. Each row
// runs as ps.1.1 and as ps_1_4, which also covers both ways of writing the version.
TEST_F(ShaderAsmDraw, OldPixelShadersKeepTheirModifiersAndCoIssue) {
  // _bias subtracts 0.5 and _bx2 doubles and subtracts 1, so c2.x = 0.25 becomes -0.25 and -0.5.
  // In the _bx2 row x is then -0.5 * 0.2 + 0.6 = 0.5. cnd compares r0.a = 0.9 with 0.5 and so
  // takes c1. In the co-issue row alpha must be the old r0.r, c2.x = 0.25; reading after the first
  // write would give c0.x = 0.2, well outside the tolerance.
  const Row rows[] = {
      {"ps_1_1 mov", "mov r0, c0", [](const Vec4* c) { return c[0]; }},
      {"_x2", "mul_x2 r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return 2 * a * b; }); }},
      {"_x4", "mul_x4 r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return 4 * a * b; }); }},
      {"_d2", "add_d2 r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return (a + b) / 2; }); }},
      {"complement", "mov r0, 1-c0", [](const Vec4* c) { return Map(c[0], [](float a) { return 1 - a; }); }},
      {"_bias", "mov r0, c2_bias", [](const Vec4* c) { return Map(c[2], [](float a) { return a - 0.5f; }); }},
      {"_bx2", "mad r0, c2_bx2, c0, c1",
       [](const Vec4* c) { return Vec4{(2 * c[2][0] - 1) * c[0][0] + c[1][0], (2 * c[2][1] - 1) * c[0][1] + c[1][1], (2 * c[2][2] - 1) * c[0][2] + c[1][2], (2 * c[2][3] - 1) * c[0][3] + c[1][3]}; }},
      {"cnd", "mov r0, c0\ncnd r0, r0.a, c1, c2", [](const Vec4* c) { return c[1]; }},
      {"lrp", "lrp r0, c2, c0, c1",
       [](const Vec4* c) { return Vec4{c[2][0] * (c[0][0] - c[1][0]) + c[1][0], c[2][1] * (c[0][1] - c[1][1]) + c[1][1], c[2][2] * (c[0][2] - c[1][2]) + c[1][2], c[2][3] * (c[0][3] - c[1][3]) + c[1][3]}; }},
      {"dp3 with the results clamped", "dp3 r0, c3, c3", [](const Vec4*) { return All(1); }},
      // Co-issued instructions read their sources before either writes.
      {"co-issue", "mov r0, c2\nmov r0.rgb, c0\n+mov r0.a, r0.r", [](const Vec4* c) { return Vec4{c[0][0], c[0][1], c[0][2], c[2][0]}; }},
  };
  for (const Row& row : rows) {
    for (const char* version : {"ps.1.1", "ps_1_4"}) {
      // The row's body follows the version line directly, so definitions and instructions stand
      // where the assembler expects them.
      const std::string pixel = std::string(version) + "\n" + row.code + "\n";
      ExpectNear(Draw(kPassVertex, pixel), row.want(kConstants), std::string(row.what) + " in " + version);
    }
  }
}

TEST_F(ShaderAsmDraw, VertexInstructionsAndAddressingMatchTheCpu) {
  // c255 is the last register of the vertex file, where an index that is too high must end up.
  const float far[4] = {0.3f, 0.6f, 0.9f, 1.0f};
  device_->SetVertexShaderConstantF(255, far, 1);
  // Address values for the rows: x tests rounding, y lies far above the file, z below it, and w is
  // a plain index of 2.
  const float index[4] = {1.6f, 1000.0f, -5.0f, 2.0f};
  device_->SetVertexShaderConstantF(10, index, 1);
  // The relative rows follow from c10: -5 + 2 = -3 is clamped to c0, 1000 is clamped to c255, and
  // 2 + 18 reaches the c20 set by def. The rep row starts from -c4.z, adds c2 three times and adds
  // c4.z back, leaving 3 * c2. The loop row runs twice with aL = 1 and then 2, which sums c1 and
  // c2. expp of 1.25 gives 2 for the whole part, 0.25 for the fraction and 2.378 for the full
  // power. logp of 1.6 gives exponent 0 and mantissa 1.6.
  const Row rows[] = {
      {"slt", "slt r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return a < b ? 1.0f : 0.0f; }); }},
      {"sge", "sge r0, c0, c1", [](const Vec4* c) { return Zip(c[0], c[1], [](float a, float b) { return a >= b ? 1.0f : 0.0f; }); }},
      {"lit", "mov r1, c2\nmov r1.w, c3.y\nlit r0, r1",
       [](const Vec4* c) { return Vec4{1, c[2][0], std::pow(c[2][1], c[3][1]), 1}; }},
      {"dst", "dst r0, c0, c1", [](const Vec4* c) { return Vec4{1, c[0][1] * c[1][1], c[0][2], c[1][3]}; }},
      {"expp", "expp r0, c5.x", [](const Vec4* c) { return Vec4{2, c[5][0] - 1, std::exp2(c[5][0]), 1}; }},
      {"logp", "logp r0, c3.w", [](const Vec4* c) { return Vec4{0, c[3][3], std::log2(c[3][3]), 1}; }},
      {"m4x3", "mov r0, c2\nm4x3 r0.xyz, c2, c0", [](const Vec4* c) { return Vec4{Dot4(c[2], c[0]), Dot4(c[2], c[1]), Dot4(c[2], c[2]), c[2][3]}; }},
      {"m3x2", "mov r0, c2\nm3x2 r0.xy, c2, c0", [](const Vec4* c) { return Vec4{Dot3(c[2], c[0]), Dot3(c[2], c[1]), c[2][2], c[2][3]}; }},
      // mova rounds: 1.6 -> 2, so c[a0.x] is c2.
      {"mova and a relative read", "mova a0.x, c10.x\nmov r0, c[a0.x]", [](const Vec4* c) { return c[2]; }},
      {"relative with an offset", "mova a0.x, c10.w\nmov r0, c1[a0.x]", [](const Vec4* c) { return c[3]; }},
      // Reads past the file are clamped to its ends.
      {"clamped high", "mova a0.x, c10.y\nmov r0, c[a0.x + 0]", [&](const Vec4*) { return Vec4{far[0], far[1], far[2], far[3]}; }},
      {"clamped low", "mova a0.x, c10.z\nmov r0, c[a0.x + 2]", [](const Vec4* c) { return c[0]; }},
      {"def seen by a relative read", "def c20, 0.5, 0.25, 0.125, 1\nmova a0.x, c10.w\nmov r0, c[a0.x + 18]",
       [](const Vec4*) { return Vec4{0.5f, 0.25f, 0.125f, 1}; }},
      {"rep", "defi i0, 3, 0, 0, 0\nmov r0, c4.z\nmov r0, -r0\nrep i0\nadd r0, r0, c2\nendrep\nadd r0, r0, c4.z",
       [](const Vec4* c) { return Map(c[2], [](float a) { return 3 * a; }); }},
      {"loop with aL", "defi i1, 2, 1, 1, 0\nmov r0, c4.z\nsub r0, r0, r0\nloop aL, i1\nadd r0, r0, c[aL]\nendloop",
       [](const Vec4* c) { return Zip(c[1], c[2], [](float a, float b) { return a + b; }); }},
      {"if and else", "defb b0, false\nif b0\nmov r0, c1\nelse\nmov r0, c0\nendif", [](const Vec4* c) { return c[0]; }},
      {"if_gt", "mov r0, c1\nif_gt c0.w, c1.w\nmov r0, c2\nendif", [](const Vec4* c) { return c[2]; }},
  };
  for (const Row& row : rows) {
    // The position is written before the row's code, so a row is free to use the temporaries and
    // the address register. The result leaves through oD0 and kPassPixel.
    const std::string vertex = std::string("vs_2_0\ndcl_position v0\nmov oPos, v0\n") + row.code + "\nmov oD0, r0\n";
    ExpectNear(Draw(vertex, kPassPixel), row.want(kConstants), row.what);
  }
  // vs_1_1 floors into a0 and, without declarations, reads v0 as the position.
  ExpectNear(Draw("vs.1.1\nmov oPos, v0\nmov a0.x, c10.x\nmov oD0, c[a0.x + 1]\n", kPassPixel), kConstants[2],
             "vs_1_1 mov a0");
}

// One small texture on two stages is enough: the coordinate sets give different texels, so reading
// the wrong set shows as the wrong colour.
TEST_F(ShaderAsmDraw, TextureInstructionsSampleTheirStages) {
  // A 2 x 1 texture: red on the left, blue on the right.
  auto texture = device_->CreateTexture(2, 1, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
  ASSERT_NE(texture, nullptr);
  platform::LockedRect lr;
  ASSERT_EQ(texture->LockRect(0, lr, nullptr, 0), Result::Ok);
  // The texels are 0xAARRGGBB. The texture is one row high, so a single copy does without the
  // pitch.
  const uint32_t texels[2] = {0xFFFF0000u, 0xFF0000FFu};
  std::memcpy(lr.bits, texels, sizeof texels);
  texture->UnlockRect(0);
  device_->SetTexture(0, texture.get());
  device_->SetTexture(1, texture.get());
  // Point filtering returns one pure texel; linear filtering could mix red and blue.
  device_->SetSamplerState(0, platform::SamplerState::MinFilter, platform::TextureFilter::Point);
  device_->SetSamplerState(0, platform::SamplerState::MagFilter, platform::TextureFilter::Point);
  device_->SetSamplerState(1, platform::SamplerState::MinFilter, platform::TextureFilter::Point);
  device_->SetSamplerState(1, platform::SamplerState::MagFilter, platform::TextureFilter::Point);
  // The pixel read has the texture coordinate (0.8125, 0.5625): the blue texel.
  const Vec4 blue{0, 0, 1, 1}, red{1, 0, 0, 1};
  // oT0 carries the quad's own coordinate and oT1 the constant c6, so t1 has the same value at
  // each pixel.
  const std::string uvVertex = "vs_1_1\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\nmov oT1, c6\n";
  // u = 0.25 falls in the left, red texel. w is 1, so the division of texldp leaves the coordinate
  // as it is.
  const float left[4] = {0.25f, 0.5f, 0, 1};
  device_->SetVertexShaderConstantF(6, left, 1);
  struct TextureRow {
    const char* what;
    const char* pixel;
    Vec4 want;
  };
  // texreg2ar looks up stage 1 with the alpha and red of t0, here (1, 0.8125). A u of 1 has to
  // wrap round to the left texel, which is why red is expected. The row where texkill keeps the
  // pixel has a third coordinate of exactly 0, so zero does not count as negative. The texcrd row
  // writes rgb alone and takes alpha from c0.a = 0.9.
  const TextureRow rows[] = {
      {"texld", "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0", blue},
      {"texld on stage 1", "ps_2_0\ndcl t1\ndcl_2d s1\ntexld r0, t1, s1\nmov oC0, r0", red},
      {"texldp", "ps_2_0\ndcl t1\ndcl_2d s0\ntexldp r0, t1, s0\nmov oC0, r0", red},
      {"tex", "ps_1_1\ntex t0\nmov r0, t0", blue},
      {"texcoord", "ps_1_1\ntexcoord t1\nmov r0, t1", Vec4{0.25f, 0.5f, 0, 1}},
      {"ps_1_4 texld", "ps_1_4\ntexld r1, t1\nmov r0, r1", red},
      {"ps_1_4 texcrd", "ps_1_4\ntexcrd r0.rgb, t1\nmov r0.a, c0.a", Vec4{0.25f, 0.5f, 0, 0.9f}},
      {"texkill keeps", "ps_1_1\ntexkill t1\nmov r0, c0", kConstants[0]},
      {"texreg2ar", "ps_1_1\ntexcoord t0\ntexreg2ar t1, t0\nmov r0, t1", red},
  };
  for (const TextureRow& row : rows) ExpectNear(Draw(uvVertex, row.pixel), row.want, row.what);
  // texkill drops the pixel when a coordinate is below zero.
  const float negative[4] = {0.25f, -0.5f, 0, 1};
  // A single negative component, y, is enough to drop the pixel. Both draws of Draw then show the
  // black clear colour, so alpha reads as 0 too.
  device_->SetVertexShaderConstantF(6, negative, 1);
  ExpectNear(Draw(uvVertex, "ps_1_1\ntexkill t1\nmov r0, c0"), Vec4{0, 0, 0, 0}, "texkill drops");
  // The shared device outlives this texture, so both stages are emptied before it is released.
  device_->SetTexture(0, nullptr);
  device_->SetTexture(1, nullptr);
}

// Broken shaders: one message with the file and the line of the fault.
TEST(ShaderAsm, BrokenShadersNameFileAndLine) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;
  };
  // Faults that show only when the text is over name the line after the last one: a rep without
  // its end in a three-line shader is reported at 13, and a missing colour output in a two-line
  // one at 12. An open comment is reported where it starts. The register rows use the first number
  // past the limit: c256 for vs_2_0, c32 for ps_2_0 and r2 for ps_1_1.
  const Case cases[] = {
      {"no version", "mov r0, c0\n", "s.vsh(10): error X5001"},
      {"shader model 3", "vs_3_0\nmov oPos, v0\n", "s.vsh(10): error X5002"},
      {"unknown instruction", "vs_2_0\nfrob r0, c0\n", "s.vsh(11): error X5008"},
      {"constant past the device", "vs_2_0\nmov oPos, c256\n", "s.vsh(11): error X5006"},
      {"constant past ps_2_0", "ps_2_0\nmov oC0, c32\n", "s.vsh(11): error X5006"},
      {"temporary past ps_1_1", "ps_1_1\nmov r2, c0\n", "s.vsh(11): error X5006"},
      {"relative past the file", "vs_2_0\nmov r0, c[a0.x + 300]\n", "s.vsh(11): error X5006"},
      {"too few operands", "vs_2_0\nadd r0, c0\n", "s.vsh(11): error X5005"},
      {"bad mask", "vs_2_0\nmov r0.yx, c0\n", "s.vsh(11): error X5005"},
      {"bad swizzle", "vs_2_0\nmov r0, c0.q\n", "s.vsh(11): error X5005"},
      {"instruction of a later version", "vs_1_1\nnrm r0, c0\n", "s.vsh(11): error X5005"},
      {"ps_1_1 modifier in 2.0", "ps_2_0\nmul_x2 r0, c0, c1\nmov oC0, r0\n", "s.vsh(11): error X5005"},
      {"co-issue in 2.0", "ps_2_0\nmov r0, c0\n+mov r0.a, c1\n", "s.vsh(12): error X5005"},
      {"endrep without rep", "vs_2_0\nendrep\n", "s.vsh(11): error X5005"},
      {"rep without end", "vs_2_0\ndefi i0, 1, 0, 0, 0\nrep i0\n", "s.vsh(13): error X5004"},
      {"undefined i register", "vs_2_0\nrep i3\nendrep\n", "s.vsh(11): error X5007"},
      {"defi out of range", "vs_2_0\ndefi i0, 1000, 0, 0, 0\n", "s.vsh(11): error X5005"},
      {"def with a word", "vs_2_0\ndef c0, 1, two, 3, 4\n", "s.vsh(11): error X5005"},
      {"sampler without dcl", "ps_2_0\ntexld r0, t0, s0\nmov oC0, r0\n", "s.vsh(13): error X5009"},
      {"no colour written", "ps_2_0\nmov r0, c0\n", "s.vsh(12): error X5010"},
      {"predicate", "vs_2_x\nmov p0, c0\n", "s.vsh(11): error X5005"},
      {"output read", "vs_2_0\nmov r0, oPos\n", "s.vsh(11): error X5005"},
      {"huge register number", "vs_2_0\nmov r0, c99999999999\n", "s.vsh(11): error X5005"},
      {"unknown dcl use", "vs_2_0\ndcl_wobble v0\n", "s.vsh(11): error X5005"},
      {"open comment", "vs_2_0\n/* forever\n", "s.vsh(11): error X5000"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(AssembleShader(c.text, "s.vsh", 10, {}, &error)) << c.what;
    // rfind with position 0 can match only at the start, so the message must begin with the file,
    // line and code.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.what << ": " << error;
  }
  // The device's smaller file bounds the shader's.
  AssembleOptions small;
  // c100 fits a file of 256 registers, so it is this limit of 96 that makes the shader fail.
  small.vertexConstants = 96;
  std::string error;
  EXPECT_FALSE(AssembleShader("vs_1_1\nmov oPos, c100\n", "s.vsh", 1, small, &error));
  EXPECT_NE(error.find("X5006"), std::string::npos) << error;
}

TEST(ShaderAsm, VersionsAndInputSemantics) {
  struct Version {
    const char* text;
    bool valid;
    ShaderStage stage;
    // Major version in the high byte, minor in the low one: 2.0 is 0x0200, and 2.x counts as
    // 0x0201.
    uint32_t version;
  };
  // Either separator and either case is accepted, but the two separators may not be mixed, as in
  // vs_2.0. Parsing is wider than assembling: ps_3_0 is a valid version here, while AssembleShader
  // refuses vs_3_0.
  const Version versions[] = {
      {"vs_1_1", true, ShaderStage::Vertex, 0x0101}, {"vs.1.1", true, ShaderStage::Vertex, 0x0101},
      {"vs_2_x", true, ShaderStage::Vertex, 0x0201}, {"ps_1_4", true, ShaderStage::Pixel, 0x0104},
      {"PS.2.0", true, ShaderStage::Pixel, 0x0200},  {"ps_3_0", true, ShaderStage::Pixel, 0x0300},
      {"vs_1_2", false, ShaderStage::Vertex, 0},     {"ps_1_5", false, ShaderStage::Pixel, 0},
      {"vs_2.0", false, ShaderStage::Vertex, 0},     {"xs_1_1", false, ShaderStage::Vertex, 0},
  };
  for (const Version& v : versions) {
    auto got = ParseShaderVersion(v.text);
    EXPECT_EQ(got.has_value(), v.valid) << v.text;
    // For an invalid version there is no stage or number to compare; the row's values are fillers.
    if (got && v.valid) {
      EXPECT_EQ(got->first, v.stage) << v.text;
      EXPECT_EQ(got->second, v.version) << v.text;
    }
  }
  std::string error;
  // Declared uses, in the order declared, only those read.
  auto declared = AssembleShader("vs_2_0\ndcl_position v0\ndcl_normal v1\ndcl_tangent v2\ndcl_texcoord3 v4\n"
                                 "mov oPos, v0\nadd r0, v1, v2\nmov oT0, v4\nmov oD0, r0\n",
                                 "a.vsh", 1, {}, &error);
  ASSERT_TRUE(declared) << error;
  // The three numbers are usage, usage index and register. dcl_texcoord3 v4 becomes {5, 3, 4}, and
  // dcl_tangent v2 becomes {6, 0, 2}.
  const std::vector<InputSemantic> want{{0, 0, 0}, {3, 0, 1}, {6, 0, 2}, {5, 3, 4}};
  EXPECT_EQ(declared->inputs, want);
  // The GLSL input is named after the usage and its index, 3, and not after register v4.
  EXPECT_NE(declared->glsl.find("in vec4 vTexCoord3;"), std::string::npos);
  // Several colour outputs go to their render targets.
  auto targets = AssembleShader("ps_2_0\nmov oC0, c0\nmov oC1, c1\n", "m.psh", 1, {}, &error);
  ASSERT_TRUE(targets) << error;
  EXPECT_NE(targets->glsl.find("gl_FragData[1] = oC1;"), std::string::npos);
  // GLSL does not let a shader write both gl_FragColor and gl_FragData, so the single-output form
  // must be absent.
  EXPECT_EQ(targets->glsl.find("gl_FragColor"), std::string::npos);
  // Writing oC1 does not make up for a missing oC0.
  EXPECT_FALSE(AssembleShader("ps_2_0\nmov oC1, c1\n", "m.psh", 1, {}, &error));
  EXPECT_NE(error.find("X5010"), std::string::npos);
  // Without declarations: v0 position, v3 normal, v6 colour, v7 texture coordinates.
  auto bare = AssembleShader("vs.1.1\nmov oPos, v0\nmov oD0, v6\nmov oT0, v7\nmov oT1, v3\n", "b.vsh", 1, {}, &error);
  ASSERT_TRUE(bare) << error;
  // The list runs by register, v0, v3, v6, v7, although the shader reads v3 last.
  const std::vector<InputSemantic> fixed{{0, 0, 0}, {3, 0, 3}, {10, 0, 6}, {5, 0, 7}};
  EXPECT_EQ(bare->inputs, fixed);
  // The declarations an old effect's patch adds share the version's line.
  auto patched = AssembleShader("vs.1.1 dcl_position v0 dcl_normal v3 dcl_color v6 dcl_texcoord v7\n"
                                "mov oPos, v0\nmov oD0, v6\n",
                                "p.vsh", 1, {}, &error);
  ASSERT_TRUE(patched) << error;
  // v3 and v7 are declared but not read, so they do not become inputs.
  const std::vector<InputSemantic> patchedWant{{0, 0, 0}, {10, 0, 6}};
  EXPECT_EQ(patched->inputs, patchedWant);
}

// The samples must fail with an error and not crash. The message has to begin with the sample's
// own name and an opening bracket, where the line number follows.
TEST(ShaderAsm, MalformedSamplesFailCleanly) {
  const std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/shader_asm";
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = entry.path().filename().string();
    std::string error;
    EXPECT_FALSE(AssembleShader(text, name, 1, {}, &error)) << name;
    EXPECT_EQ(error.rfind(name + "(", 0), 0u) << name << ": " << error;
    ++seen;
  }
  // Keeps an empty folder from passing as a success.
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace engine::effects
