// The device on the real backend (OpenGL under SDL's offscreen driver) and on
// the null backend. Pictures are read back and compared with what Direct3D 9
// draws: pixel centres at integer coordinates, clockwise front faces, depth
// 0..1, ARGB colours, texture v from the top.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/device_common.h"
#include "platform/skipped_frames.h"
#include "platform/window.h"

using namespace platform;

namespace {

struct TLVertex {  // pre-transformed, with a colour
  float x, y, z, rhw;
  uint32_t colour;
};
constexpr uint32_t kTLFvf = fvf::kXyzRhw | fvf::kDiffuse;

struct TLTexVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
constexpr uint32_t kTLTexFvf = fvf::kXyzRhw | fvf::kDiffuse | fvf::Tex(1);

struct LVertex {  // transformed, with a colour
  float x, y, z;
  uint32_t colour;
};
constexpr uint32_t kLFvf = fvf::kXyz | fvf::kDiffuse;

constexpr int kSize = 64;

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }

void ExpectColourNear(uint32_t got, uint32_t want, int tolerance, const char* where) {
  for (int s : {0, 8, 16, 24})
    EXPECT_NEAR(Channel(got, s), Channel(want, s), tolerance)
        << where << ": got " << std::hex << got << " want " << want;
}

// Four 32 x 32 quads that fill the 64 x 64 target in red, green, blue and
// white, four vertices each (for an orthographic projection of 64 x 64).
constexpr uint32_t kQuadColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
constexpr int kQuadCentres[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
void FourQuads(LVertex (&quads)[16]) {
  const float corners[4][2] = {{-32, 32}, {0, 32}, {-32, 0}, {0, 0}};
  for (int q = 0; q < 4; ++q) {
    const float x = corners[q][0], y = corners[q][1];
    quads[q * 4 + 0] = {x, y, 0.5f, kQuadColours[q]};
    quads[q * 4 + 1] = {x + 32, y, 0.5f, kQuadColours[q]};
    quads[q * 4 + 2] = {x, y - 32, 0.5f, kQuadColours[q]};
    quads[q * 4 + 3] = {x + 32, y - 32, 0.5f, kQuadColours[q]};
  }
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Real);
    WindowDesc desc;
    desc.title = "device";
    desc.width = kSize;
    desc.height = kSize;
    window_ = CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    params_.backBufferWidth = kSize;
    params_.backBufferHeight = kSize;
    Result r;
    device_ = CreateDevice(window_.get(), params_, &r);
    ASSERT_NE(device_, nullptr);
    ASSERT_FALSE(device_->IsNull());
    // Plain 2D drawing: no lighting, no culling surprises unless a test asks.
    device_->SetRenderState(RenderState::Lighting, 0u);
  }
  void TearDown() override {
    device_.reset();
    window_.reset();
  }

  uint32_t Pixel(int x, int y) {
    auto pixels = device_->ReadPixels(device_->GetBackBuffer());
    return pixels.at(static_cast<size_t>(y) * kSize + x);
  }
  std::vector<uint32_t> Pixels() { return device_->ReadPixels(device_->GetBackBuffer()); }

  void Clear(uint32_t colour) { device_->Clear(0, nullptr, clear::kTarget | clear::kZBuffer, colour, 1.0f, 0); }
  // A 2 x 2 texture: red and green on the top row, blue and white below.
  std::unique_ptr<Texture> FourTexelTexture() {
    auto tex = device_->CreateTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed);
    LockedRect lr;
    if (!tex || tex->LockRect(0, lr, nullptr, 0) != Result::Ok) return nullptr;
    auto* row0 = static_cast<uint32_t*>(lr.bits);
    auto* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + lr.pitch);
    row0[0] = 0xFFFF0000; row0[1] = 0xFF00FF00;
    row1[0] = 0xFF0000FF; row1[1] = 0xFFFFFFFF;
    tex->UnlockRect(0);
    return tex;
  }

  void DrawTLQuad(float x1, float y1, float x2, float y2, uint32_t colour, float z = 0) {
    TLVertex v[4] = {{x1, y1, z, 1, colour}, {x2, y1, z, 1, colour}, {x1, y2, z, 1, colour}, {x2, y2, z, 1, colour}};
    device_->SetFVF(kTLFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TLVertex)), Result::Ok);
  }

  // A vertex and an index buffer holding the given data, set on the device
  // with the layout kLFvf.
  void UploadQuads(const LVertex* quads, uint32_t quadBytes, const uint16_t* indices, uint32_t indexBytes,
                   std::unique_ptr<VertexBuffer>* vb, std::unique_ptr<IndexBuffer>* ib) {
    *vb = device_->CreateVertexBuffer(quadBytes, 0, kLFvf, Pool::Managed);
    *ib = device_->CreateIndexBuffer(indexBytes, 0, Format::Index16, Pool::Managed);
    ASSERT_NE(*vb, nullptr);
    ASSERT_NE(*ib, nullptr);
    void* p = nullptr;
    ASSERT_EQ((*vb)->Lock(0, 0, &p, 0), Result::Ok);
    std::memcpy(p, quads, quadBytes);
    (*vb)->Unlock();
    ASSERT_EQ((*ib)->Lock(0, 0, &p, 0), Result::Ok);
    std::memcpy(p, indices, indexBytes);
    (*ib)->Unlock();
    device_->SetFVF(kLFvf);
    device_->SetIndices(ib->get());
  }

  std::unique_ptr<Window> window_;
  std::unique_ptr<Device> device_;
  PresentParams params_;
};

TEST_F(DeviceTest, ClearReadsBackAndSurvivesPresent) {
  Clear(0xFF336699);
  EXPECT_EQ(Pixel(0, 0), 0xFF336699u);
  EXPECT_EQ(Pixel(63, 63), 0xFF336699u);
  ASSERT_EQ(device_->Present(), Result::Ok);
  ASSERT_EQ(device_->Present(), Result::Ok);
  // The back buffer keeps its content after a present, as the Direct3D device's copy swap does.
  EXPECT_EQ(Pixel(31, 17), 0xFF336699u);
}

// A frame nobody looks at: its clears, draws and present are counted but
// leave the back buffer as it was; the next drawn frame draws again.
TEST_F(DeviceTest, SkippedFramesLeaveTheBackBufferAsItWas) {
  Clear(0xFF336699);
  ASSERT_TRUE(SetDrawingSkipped(device_.get(), true));
  EXPECT_TRUE(DrawingSkipped(device_.get()));
  const DeviceStats before = device_->Stats();
  Clear(0xFF000000);
  DrawTLQuad(8, 8, 40, 40, 0xFFFF0000);
  ASSERT_EQ(device_->Present(), Result::Ok);
  EXPECT_EQ(device_->Stats().clears, before.clears + 1);
  EXPECT_EQ(device_->Stats().drawCalls, before.drawCalls + 1);
  EXPECT_EQ(device_->Stats().presents, before.presents + 1);
  EXPECT_EQ(Pixel(0, 0), 0xFF336699u);
  EXPECT_EQ(Pixel(20, 20), 0xFF336699u);
  // A refused draw is refused as always.
  device_->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleList, 0, 1), Result::InvalidCall);

  ASSERT_TRUE(SetDrawingSkipped(device_.get(), false));
  EXPECT_FALSE(DrawingSkipped(device_.get()));
  Clear(0xFF000000);
  DrawTLQuad(8, 8, 40, 40, 0xFFFF0000);
  EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(Pixel(20, 20), 0xFFFF0000u);
}

// A picture composed off screen in a skipped frame (a badge pasted together
// in a render target and kept as an image) is drawn all the same: later
// frames show it, and nothing of it reaches the back buffer.
TEST_F(DeviceTest, SkippedFramesStillDrawIntoOtherRenderTargets) {
  Clear(0xFF336699);
  auto tex = device_->CreateTexture(16, 8, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default);
  ASSERT_NE(tex, nullptr);
  Surface* back = device_->GetRenderTarget(0);
  ASSERT_TRUE(SetDrawingSkipped(device_.get(), true));
  ASSERT_EQ(device_->SetRenderTarget(0, tex->SurfaceLevel(0)), Result::Ok);
  device_->Clear(0, nullptr, clear::kTarget, 0xFF112233, 1, 0);
  DrawTLQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFF00);
  const std::vector<uint32_t> px = device_->ReadPixels(tex->SurfaceLevel(0));
  ASSERT_EQ(px.size(), 16u * 8u);
  EXPECT_EQ(px[0], 0xFFFFFF00u);
  EXPECT_EQ(px[7 * 16 + 15], 0xFF112233u);
  ASSERT_EQ(device_->SetRenderTarget(0, back), Result::Ok);
  DrawTLQuad(8, 8, 40, 40, 0xFFFF0000);
  EXPECT_EQ(Pixel(20, 20), 0xFF336699u);
  ASSERT_TRUE(SetDrawingSkipped(device_.get(), false));
}

TEST_F(DeviceTest, ClearRectanglesCoverLeftTopInclusiveRightBottomExclusive) {
  Clear(0xFF000000);
  Rect r{10, 20, 30, 25};
  ASSERT_EQ(device_->Clear(1, &r, clear::kTarget, 0xFFFF0000, 1, 0), Result::Ok);
  struct Case { int x, y; uint32_t want; } cases[] = {
      {10, 20, 0xFFFF0000}, {29, 24, 0xFFFF0000}, {30, 24, 0xFF000000}, {29, 25, 0xFF000000},
      {9, 20, 0xFF000000},  {10, 19, 0xFF000000},
  };
  auto px = Pixels();
  for (const auto& c : cases) EXPECT_EQ(px[c.y * kSize + c.x], c.want) << c.x << "," << c.y;
  // A clear without rectangles covers the viewport only.
  Viewport vp{8, 8, 4, 4, 0, 1};
  ASSERT_EQ(device_->SetViewport(vp), Result::Ok);
  Clear(0xFF00FF00);
  px = Pixels();
  EXPECT_EQ(px[8 * kSize + 8], 0xFF00FF00u);
  EXPECT_EQ(px[11 * kSize + 11], 0xFF00FF00u);
  EXPECT_EQ(px[12 * kSize + 12], 0xFF000000u);
}

TEST_F(DeviceTest, PretransformedQuadAtHalfPixelOffsetsCoversExactPixels) {
  Clear(0xFF000000);
  device_->SetRenderState(RenderState::CullMode, Cull::None);
  DrawTLQuad(9.5f, 4.5f, 19.5f, 8.5f, 0xFFFFFFFF);  // pixels 10..19 x 5..8
  auto px = Pixels();
  struct Case { int x, y; bool in; } cases[] = {
      {10, 5, true}, {19, 8, true}, {9, 5, false}, {20, 5, false}, {10, 4, false}, {10, 9, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(px[c.y * kSize + c.x], c.in ? 0xFFFFFFFFu : 0xFF000000u) << c.x << "," << c.y;
}

TEST_F(DeviceTest, TriangleEdgesFollowTheTopLeftRule) {
  Clear(0xFF000000);
  // Clockwise on screen; edges pass through pixel centres (integer coordinates).
  TLVertex v[3] = {{0, 0, 0, 1, 0xFFFFFFFF}, {10, 0, 0, 1, 0xFFFFFFFF}, {0, 10, 0, 1, 0xFFFFFFFF}};
  device_->SetFVF(kTLFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(TLVertex)), Result::Ok);
  auto px = Pixels();
  struct Case { int x, y; bool in; } cases[] = {
      {0, 0, true},    // on the top and left edges: drawn
      {9, 0, true},    // top edge
      {0, 9, true},    // left edge
      {4, 5, true},    // inside
      {5, 5, false},   // on the bottom-right edge: not drawn
      {10, 0, false},  // the right vertex
  };
  for (const auto& c : cases)
    EXPECT_EQ(px[c.y * kSize + c.x] == 0xFFFFFFFFu, c.in) << c.x << "," << c.y;
}

TEST_F(DeviceTest, CullModesUseDirect3DWinding) {
  TLVertex clockwise[3] = {{10, 10, 0, 1, 0xFFFF0000}, {30, 10, 0, 1, 0xFFFF0000}, {10, 30, 0, 1, 0xFFFF0000}};
  TLVertex counter[3] = {{10, 10, 0, 1, 0xFFFF0000}, {10, 30, 0, 1, 0xFFFF0000}, {30, 10, 0, 1, 0xFFFF0000}};
  struct Case { Cull cull; bool clockwiseDrawn, counterDrawn; } cases[] = {
      {Cull::CCW, true, false}, {Cull::CW, false, true}, {Cull::None, true, true},
  };
  device_->SetFVF(kTLFvf);
  for (const auto& c : cases) {
    device_->SetRenderState(RenderState::CullMode, c.cull);
    Clear(0xFF000000);
    device_->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, clockwise, sizeof(TLVertex));
    EXPECT_EQ(Pixel(14, 14) == 0xFFFF0000u, c.clockwiseDrawn) << static_cast<int>(c.cull);
    Clear(0xFF000000);
    device_->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, counter, sizeof(TLVertex));
    EXPECT_EQ(Pixel(14, 14) == 0xFFFF0000u, c.counterDrawn) << static_cast<int>(c.cull);
  }
}

// Row-vector matrices as the engine builds them.
DeviceMatrix Translation(float x, float y, float z) {
  DeviceMatrix m;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

DeviceMatrix PerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
  DeviceMatrix m;
  float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
  m.m[0][0] = xs;
  m.m[1][1] = ys;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1;
  m.m[3][2] = -zn * zf / (zf - zn);
  m.m[3][3] = 0;
  return m;
}

DeviceMatrix OrthoLH(float w, float h, float zn, float zf) {
  DeviceMatrix m;
  m.m[0][0] = 2 / w;
  m.m[1][1] = 2 / h;
  m.m[2][2] = 1 / (zf - zn);
  m.m[3][2] = zn / (zn - zf);
  return m;
}

TEST_F(DeviceTest, TransformedTriangleLandsWhereDirect3DPutsIt) {
  Clear(0xFF000000);
  device_->SetRenderState(RenderState::CullMode, Cull::CCW);
  // View identity, world moves the triangle 4 units forward; the camera looks along +z.
  device_->SetTransform(TransformState::World, Translation(0, 0, 4));
  device_->SetTransform(TransformState::View, DeviceMatrix{});
  DeviceMatrix proj = PerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 100.0f);
  device_->SetTransform(TransformState::Projection, proj);
  // Clockwise seen from the camera (x right, y up): top, right, left.
  LVertex v[3] = {{0, 2, 0, 0xFF00FF00}, {2, -2, 0, 0xFF00FF00}, {-2, -2, 0, 0xFF00FF00}};
  device_->SetFVF(kLFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(LVertex)), Result::Ok);
  // On the CPU: clip = p * world * proj; screen = ((x/w + 1) / 2 * W, (1 - y/w) / 2 * H).
  auto screen = [&](float x, float y, float z) {
    float wz = z + 4;
    float cx = x * proj.m[0][0], cy = y * proj.m[1][1], cw = wz;
    return std::pair<float, float>{(cx / cw + 1) / 2 * kSize, (1 - cy / cw) / 2 * kSize};
  };
  auto top = screen(0, 2, 0);     // (32, 16)
  auto right = screen(2, -2, 0);  // (48, 48)
  EXPECT_FLOAT_EQ(top.first, 32);
  EXPECT_FLOAT_EQ(top.second, 16);
  EXPECT_FLOAT_EQ(right.first, 48);
  auto px = Pixels();
  EXPECT_EQ(px[40 * kSize + 32], 0xFF00FF00u);  // inside
  EXPECT_EQ(px[47 * kSize + 47], 0xFF00FF00u);  // near the right corner, inside
  EXPECT_EQ(px[15 * kSize + 32], 0xFF000000u);  // above the apex
  EXPECT_EQ(px[48 * kSize + 32], 0xFF000000u);  // the bottom edge (y = 48) is not drawn
  EXPECT_EQ(px[47 * kSize + 32], 0xFF00FF00u);
}

TEST_F(DeviceTest, TransformedGeometryUsesDirect3DPixelCentres) {
  Clear(0xFF000000);
  device_->SetRenderState(RenderState::CullMode, Cull::None);
  device_->SetTransform(TransformState::Projection, OrthoLH(64, 64, 0, 1));
  // x from -15.5 to 0.5 in a 64-unit ortho view: screen x 16.5 .. 32.5.
  LVertex v[4] = {{-15.5f, 10, 0.5f, 0xFFFFFFFF}, {0.5f, 10, 0.5f, 0xFFFFFFFF},
                  {-15.5f, -10, 0.5f, 0xFFFFFFFF}, {0.5f, -10, 0.5f, 0xFFFFFFFF}};
  device_->SetFVF(kLFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LVertex)), Result::Ok);
  auto px = Pixels();
  // Direct3D 9 samples at integer x: the first pixel whose centre is inside is 17, the last 32.
  EXPECT_EQ(px[32 * kSize + 16], 0xFF000000u);
  EXPECT_EQ(px[32 * kSize + 17], 0xFFFFFFFFu);
  EXPECT_EQ(px[32 * kSize + 32], 0xFFFFFFFFu);
  EXPECT_EQ(px[32 * kSize + 33], 0xFF000000u);
}

TEST_F(DeviceTest, DepthTestKeepsTheNearerSurface) {
  device_->SetRenderState(RenderState::ZEnable, 1u);
  device_->SetRenderState(RenderState::ZFunc, Cmp::LessEqual);
  Clear(0xFF000000);
  DrawTLQuad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFF0000, 0.3f);
  DrawTLQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF00FF00, 0.6f);  // behind the red one
  DrawTLQuad(15.5f, 15.5f, 47.5f, 47.5f, 0xFF0000FF, 0.1f);  // in front of both
  auto px = Pixels();
  EXPECT_EQ(px[5 * kSize + 5], 0xFFFF0000u);
  EXPECT_EQ(px[50 * kSize + 50], 0xFF00FF00u);
  EXPECT_EQ(px[20 * kSize + 20], 0xFF0000FFu);
  // With writes off, a nearer surface draws but leaves the depth as it was.
  device_->SetRenderState(RenderState::ZWriteEnable, 0u);
  DrawTLQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF, 0.0f);
  device_->SetRenderState(RenderState::ZWriteEnable, 1u);
  DrawTLQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFF808080, 0.2f);
  EXPECT_EQ(Pixel(3, 3), 0xFF808080u);
}

TEST_F(DeviceTest, AlphaBlendingMatchesTheBlendFormula) {
  struct Case { Blend src, dst; uint32_t dest, source; } cases[] = {
      {Blend::SrcAlpha, Blend::InvSrcAlpha, 0xFF204080, 0x80FF8000},
      {Blend::One, Blend::One, 0xFF204080, 0xFF102030},
      {Blend::DestColor, Blend::Zero, 0xFF808080, 0xFFFF4020},
      {Blend::SrcAlpha, Blend::One, 0xFF000000, 0x40FFFFFF},
  };
  device_->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  for (const auto& c : cases) {
    device_->SetRenderState(RenderState::SrcBlend, c.src);
    device_->SetRenderState(RenderState::DestBlend, c.dst);
    Clear(c.dest);
    DrawTLQuad(-0.5f, -0.5f, 15.5f, 15.5f, c.source);
    float sa = Channel(c.source, 24) / 255.0f;
    auto factor = [&](Blend b, int ch) -> float {
      switch (b) {
        case Blend::SrcAlpha: return sa;
        case Blend::InvSrcAlpha: return 1 - sa;
        case Blend::One: return 1;
        case Blend::Zero: return 0;
        case Blend::DestColor: return Channel(c.dest, ch) / 255.0f;
        default: return 0;
      }
    };
    uint32_t want = 0xFF000000;
    for (int ch : {0, 8, 16}) {
      float v = Channel(c.source, ch) * factor(c.src, ch) + Channel(c.dest, ch) * factor(c.dst, ch);
      want |= static_cast<uint32_t>(std::min(255.0f, std::round(v))) << ch;
    }
    uint32_t got = Pixel(8, 8) | 0xFF000000u;
    ExpectColourNear(got, want, 1, "blend");
  }
}

TEST_F(DeviceTest, StateCacheSendsAnUnchangedStateOnce) {
  auto& stats = device_->Stats();
  uint64_t before = stats.glStateCalls;
  device_->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  uint64_t first = stats.glStateCalls - before;
  EXPECT_GT(first, 0u);
  device_->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  EXPECT_EQ(stats.glStateCalls - before, first);
  device_->SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Linear);
  uint64_t afterSampler = stats.glStateCalls;
  device_->SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Linear);
  device_->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);  // the default
  device_->SetTransform(TransformState::View, DeviceMatrix{});
  EXPECT_EQ(stats.glStateCalls, afterSampler);
  // A repeated draw from the same stream sets no array again.
  Clear(0xFF000000);
  auto vb = device_->CreateVertexBuffer(4 * sizeof(LVertex), usage::kWriteOnly, kLFvf, Pool::Managed);
  ASSERT_NE(vb, nullptr);
  device_->SetFVF(kLFvf);
  device_->SetStreamSource(0, vb.get(), 0, sizeof(LVertex));
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  uint64_t afterDraw = stats.glStateCalls;
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  EXPECT_EQ(stats.glStateCalls, afterDraw);
}

// The count of stage-state changes moves with each stage or sampler state
// that takes a new value, and with nothing else.
TEST_F(DeviceTest, StageStateCountMovesOnlyWhenAStageOrSamplerStateChanges) {
  const uint64_t start = device_->StageStateChanges();
  ASSERT_NE(start, Device::kUntrackedStageStates);
  device_->SetTextureStageState(0, TextureStageState::ColorOp, device_->GetTextureStageState(0, TextureStageState::ColorOp));
  device_->SetSamplerState(1, SamplerState::MagFilter, device_->GetSamplerState(1, SamplerState::MagFilter));
  device_->SetRenderState(RenderState::AlphaBlendEnable, device_->GetRenderState(RenderState::AlphaBlendEnable) ^ 1u);
  device_->SetTexture(0, nullptr);
  EXPECT_EQ(device_->StageStateChanges(), start);
  device_->SetTextureStageState(1, TextureStageState::ColorArg1, device_->GetTextureStageState(1, TextureStageState::ColorArg1) ^ 1u);
  const uint64_t afterStage = device_->StageStateChanges();
  EXPECT_NE(afterStage, start);
  device_->SetSamplerState(2, SamplerState::AddressU, device_->GetSamplerState(2, SamplerState::AddressU) == 1 ? 2u : 1u);
  EXPECT_NE(device_->StageStateChanges(), afterStage);
}

TEST_F(DeviceTest, BufferDrawsMatchUserPointerDraws) {
  device_->SetRenderState(RenderState::CullMode, Cull::None);
  device_->SetTransform(TransformState::Projection, OrthoLH(64, 64, 0, 1));
  LVertex quad[4] = {{-32, 32, 0.5f, 0xFF0000FF}, {0, 32, 0.5f, 0xFF0000FF}, {-32, 0, 0.5f, 0xFF0000FF},
                     {0, 0, 0.5f, 0xFF0000FF}};
  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  auto vb = device_->CreateVertexBuffer(sizeof quad, 0, kLFvf, Pool::Managed);
  auto ib = device_->CreateIndexBuffer(sizeof indices, 0, Format::Index16, Pool::Managed);
  ASSERT_NE(vb, nullptr);
  ASSERT_NE(ib, nullptr);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), Result::Ok);
  std::memcpy(p, quad, sizeof quad);
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), Result::Ok);
  std::memcpy(p, indices, sizeof indices);
  ib->Unlock();

  Clear(0xFF000000);
  device_->SetFVF(kLFvf);
  device_->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, indices, Format::Index16, quad, sizeof(LVertex));
  auto viaPointer = Pixels();
  Clear(0xFF000000);
  device_->SetStreamSource(0, vb.get(), 0, sizeof(LVertex));
  device_->SetIndices(ib.get());
  ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), Result::Ok);
  auto viaBuffer = Pixels();
  EXPECT_EQ(viaPointer, viaBuffer);
  EXPECT_EQ(viaBuffer[10 * kSize + 10], 0xFF0000FFu);
  EXPECT_EQ(viaBuffer[40 * kSize + 40], 0xFF000000u);
}

// Quads of one buffer drawn at their own vertices, by start vertex, stream
// offset or base vertex: each lands where its vertices say, and after the first
// draw the others send no GL state (the arrays stay set up).
TEST_F(DeviceTest, DrawsAtOtherVerticesOfOneBufferLandRightAndKeepTheArrays) {
  device_->SetRenderState(RenderState::CullMode, Cull::None);
  device_->SetTransform(TransformState::Projection, OrthoLH(64, 64, 0, 1));
  LVertex quads[16];
  FourQuads(quads);
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  std::unique_ptr<VertexBuffer> vb;
  std::unique_ptr<IndexBuffer> ib;
  UploadQuads(quads, sizeof quads, indices, sizeof indices, &vb, &ib);
  if (HasFatalFailure()) return;

  enum class How { StartVertex, StreamOffset, BaseVertex, IndexedStreamOffset };
  const struct {
    How how;
    const char* name;
  } cases[] = {{How::StartVertex, "start vertex"},
               {How::StreamOffset, "stream offset"},
               {How::BaseVertex, "base vertex"},
               {How::IndexedStreamOffset, "indexed, stream offset"}};
  for (const auto& c : cases) {
    Clear(0xFF000000);
    uint64_t afterFirst = 0;
    for (uint32_t q = 0; q < 4; ++q) {
      const uint32_t offset = q * 4 * sizeof(LVertex);
      const bool byOffset = c.how == How::StreamOffset || c.how == How::IndexedStreamOffset;
      device_->SetStreamSource(0, vb.get(), byOffset ? offset : 0, sizeof(LVertex));
      Result r = Result::Ok;
      switch (c.how) {
        case How::StartVertex: r = device_->DrawPrimitive(PrimitiveType::TriangleStrip, q * 4, 2); break;
        case How::StreamOffset: r = device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2); break;
        case How::BaseVertex:
          r = device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, static_cast<int32_t>(q * 4), 0, 4, 0, 2);
          break;
        case How::IndexedStreamOffset: r = device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2); break;
      }
      ASSERT_EQ(r, Result::Ok) << c.name << " quad " << q;
      if (q == 0) afterFirst = device_->Stats().glStateCalls;
    }
    EXPECT_EQ(device_->Stats().glStateCalls, afterFirst) << c.name;
    const auto px = Pixels();
    for (int q = 0; q < 4; ++q) {
      EXPECT_EQ(px[static_cast<size_t>(kQuadCentres[q][1]) * kSize + kQuadCentres[q][0]], kQuadColours[q])
          << c.name << " quad " << q;
    }
  }
}

// Indexed runs of one buffer pair, each with its own base vertex and indices:
// one device call draws what a draw per run draws, a run left out stays
// undrawn, and a run the device would refuse is left out while the others are
// drawn (the call then reports the refusal).
TEST_F(DeviceTest, IndexedRunsDrawWhatTheirOwnDrawsWouldInOneCall) {
  device_->SetRenderState(RenderState::CullMode, Cull::None);
  device_->SetTransform(TransformState::Projection, OrthoLH(64, 64, 0, 1));
  LVertex quads[16];
  FourQuads(quads);
  uint16_t indices[24];
  for (int q = 0; q < 4; ++q) {
    // Each quad's indices count from its own first vertex.
    const uint16_t own[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(indices + q * 6, own, sizeof own);
  }
  std::unique_ptr<VertexBuffer> vb;
  std::unique_ptr<IndexBuffer> ib;
  UploadQuads(quads, sizeof quads, indices, sizeof indices, &vb, &ib);
  if (HasFatalFailure()) return;
  device_->SetStreamSource(0, vb.get(), 0, sizeof(LVertex));
  auto run = [](uint32_t q) { return IndexedRun{static_cast<int32_t>(q * 4), 0, 4, q * 6, 2}; };

  // Quads 0, 1 and 3 one draw each, then as one call of runs.
  Clear(0xFF000000);
  for (uint32_t q : {0u, 1u, 3u}) {
    const IndexedRun r = run(q);
    ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, r.baseVertex, r.minIndex, r.numVertices,
                                            r.startIndex, r.count),
              Result::Ok);
  }
  const auto separate = Pixels();
  Clear(0xFF000000);
  const IndexedRun three[3] = {run(0), run(1), run(3)};
  const DeviceStats before = device_->Stats();
  ASSERT_EQ(device_->DrawIndexedRuns(PrimitiveType::TriangleList, three, 3), Result::Ok);
  EXPECT_EQ(device_->Stats().drawCalls - before.drawCalls, 1u);
  EXPECT_EQ(device_->Stats().primitives - before.primitives, 6u);
  const auto together = Pixels();
  EXPECT_EQ(together, separate);
  for (int q = 0; q < 4; ++q) {
    const uint32_t want = q == 2 ? 0xFF000000u : kQuadColours[q];
    EXPECT_EQ(together[static_cast<size_t>(kQuadCentres[q][1]) * kSize + kQuadCentres[q][0]], want) << "quad " << q;
  }

  // A run past the indices is refused on its own; the runs around it are drawn.
  Clear(0xFF000000);
  IndexedRun withBad[3] = {run(0), run(2), run(3)};
  withBad[1].startIndex = 1000;
  EXPECT_EQ(device_->DrawIndexedRuns(PrimitiveType::TriangleList, withBad, 3), Result::InvalidCall);
  const auto partly = Pixels();
  for (int q = 0; q < 4; ++q) {
    const uint32_t want = q == 0 || q == 3 ? kQuadColours[q] : 0xFF000000u;
    EXPECT_EQ(partly[static_cast<size_t>(kQuadCentres[q][1]) * kSize + kQuadCentres[q][0]], want) << "quad " << q;
  }
  EXPECT_EQ(device_->DrawIndexedRuns(PrimitiveType::TriangleList, nullptr, 2), Result::InvalidCall);
  EXPECT_EQ(device_->DrawIndexedRuns(PrimitiveType::TriangleList, nullptr, 0), Result::Ok);
}

// Layouts with and without colours and texture coordinates in turn: a part
// the vertices lack takes Direct3D's default (white diffuse), also right after
// a draw whose array gave that part, and texture coordinates come from the
// layout drawn now.
TEST_F(DeviceTest, EachLayoutDrawsWithItsOwnPartsAfterAnother) {
  struct PVertex {
    float x, y, z;
  };
  struct TVertex {
    float x, y, z, u, v;
  };
  struct CTVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  constexpr uint32_t kPFvf = fvf::kXyz, kTFvf = fvf::kXyz | fvf::Tex(1), kCTFvf = fvf::kXyz | fvf::kDiffuse | fvf::Tex(1);
  device_->SetRenderState(RenderState::CullMode, Cull::None);
  device_->SetRenderState(RenderState::Lighting, 0u);
  device_->SetTransform(TransformState::Projection, OrthoLH(64, 64, 0, 1));
  // A 2 x 1 texture: blue on the left, yellow on the right.
  auto tex = device_->CreateTexture(2, 1, 1, 0, Format::A8R8G8B8, Pool::Managed);
  ASSERT_NE(tex, nullptr);
  LockedRect lr;
  ASSERT_EQ(tex->LockRect(0, lr, nullptr, 0), Result::Ok);
  const uint32_t texels[2] = {0xFF0000FFu, 0xFFFFFF00u};
  std::memcpy(lr.bits, texels, sizeof texels);
  tex->UnlockRect(0);

  enum class Kind { Coloured, Plain, Textured, ColouredTextured };
  const struct Step {
    const char* name;
    Kind kind;
    uint32_t colour;  // of a layout with colours
    float u;          // of a textured layout: 0.25 the left texel, 0.75 the right
    uint32_t want;
  } steps[] = {
      {"red vertices", Kind::Coloured, 0xFFFF0000u, 0, 0xFFFF0000u},
      {"no colour after red", Kind::Plain, 0, 0, 0xFFFFFFFFu},
      {"green vertices", Kind::Coloured, 0xFF00FF00u, 0, 0xFF00FF00u},
      {"no colour again", Kind::Plain, 0, 0, 0xFFFFFFFFu},
      {"left texel, no colour", Kind::Textured, 0, 0.25f, 0xFF0000FFu},
      {"right texel, no colour", Kind::Textured, 0, 0.75f, 0xFFFFFF00u},
      {"right texel, red", Kind::ColouredTextured, 0xFFFF0000u, 0.75f, 0xFFFF0000u},
      {"left texel after red", Kind::Textured, 0, 0.25f, 0xFF0000FFu},
      {"grey vertices", Kind::Coloured, 0xFF808080u, 0, 0xFF808080u},
      {"left texel, grey", Kind::ColouredTextured, 0xFF808080u, 0.25f, 0xFF000080u},
      {"no colour, no texture", Kind::Plain, 0, 0, 0xFFFFFFFFu},
  };
  const float xs[4] = {-32, 32, -32, 32}, ys[4] = {32, 32, -32, -32};
  for (const Step& step : steps) {
    Clear(0xFF000000);
    const bool textured = step.kind == Kind::Textured || step.kind == Kind::ColouredTextured;
    device_->SetTexture(0, textured ? tex.get() : nullptr);
    Result r = Result::Ok;
    switch (step.kind) {
      case Kind::Coloured: {
        LVertex v[4];
        for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.5f, step.colour};
        device_->SetFVF(kLFvf);
        r = device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LVertex));
        break;
      }
      case Kind::Plain: {
        PVertex v[4];
        for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.5f};
        device_->SetFVF(kPFvf);
        r = device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(PVertex));
        break;
      }
      case Kind::Textured: {
        TVertex v[4];
        for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.5f, step.u, 0.5f};
        device_->SetFVF(kTFvf);
        r = device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TVertex));
        break;
      }
      case Kind::ColouredTextured: {
        CTVertex v[4];
        for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.5f, step.colour, step.u, 0.5f};
        device_->SetFVF(kCTFvf);
        r = device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(CTVertex));
        break;
      }
    }
    ASSERT_EQ(r, Result::Ok) << step.name;
    ExpectColourNear(Pixel(32, 32), step.want, 1, step.name);
  }
}

TEST_F(DeviceTest, DrawsThatWouldReadPastTheirBuffersAreRefused) {
  auto vb = device_->CreateVertexBuffer(3 * sizeof(LVertex), 0, kLFvf, Pool::Managed);
  auto ib = device_->CreateIndexBuffer(6, 0, Format::Index16, Pool::Managed);
  device_->SetFVF(kLFvf);
  device_->SetStreamSource(0, vb.get(), 0, sizeof(LVertex));
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleList, 0, 2), Result::InvalidCall);
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleList, 1, 1), Result::InvalidCall);
  void* p = nullptr;
  ib->Lock(0, 0, &p, 0);
  uint16_t bad[3] = {0, 1, 7};  // vertex 7 is not in the buffer
  std::memcpy(p, bad, sizeof bad);
  ib->Unlock();
  device_->SetIndices(ib.get());
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 3, 0, 1), Result::InvalidCall);
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 3, 2, 1), Result::InvalidCall);
  LVertex v[3] = {};
  uint16_t outside[3] = {0, 1, 3};
  EXPECT_EQ(device_->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 3, 1, outside, Format::Index16, v,
                                            sizeof(LVertex)),
            Result::InvalidCall);
  EXPECT_EQ(device_->Stats().drawCalls, 0u);
}

// Index buffers written a span at a time, as dynamic geometry is: every draw
// after each write is checked against what the buffer holds then, whether
// the write brought in an index outside the vertices or took one away.
TEST_F(DeviceTest, IndexWritesInSpansKeepEveryDrawChecked) {
  auto vb = device_->CreateVertexBuffer(3 * sizeof(LVertex), 0, kLFvf, Pool::Managed);
  device_->SetFVF(kLFvf);
  device_->SetStreamSource(0, vb.get(), 0, sizeof(LVertex));
  for (Format format : {Format::Index16, Format::Index32}) {
    const uint32_t size = format == Format::Index32 ? 4 : 2;
    auto ib = device_->CreateIndexBuffer(9 * size, usage::kDynamic | usage::kWriteOnly, format, Pool::Default);
    ASSERT_NE(ib, nullptr);
    device_->SetIndices(ib.get());
    // Writes indices from index `first` on, at a byte offset that may fall
    // inside an index (the lock rounds nothing: the span is the bytes).
    auto write = [&](uint32_t first, std::initializer_list<uint32_t> values, uint32_t flags) {
      void* p = nullptr;
      ASSERT_EQ(ib->Lock(first * size, static_cast<uint32_t>(values.size()) * size, &p, flags), Result::Ok);
      uint32_t i = 0;
      for (uint32_t v : values) {
        if (size == 4) static_cast<uint32_t*>(p)[i++] = v;
        else static_cast<uint16_t*>(p)[i++] = static_cast<uint16_t>(v);
      }
      ASSERT_EQ(ib->Unlock(), Result::Ok);
    };
    auto draw = [&](uint32_t triangle) {
      return device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 3, triangle * 3, 1);
    };
    write(0, {0, 1, 2, 2, 1, 0, 0, 0, 0}, lock::kDiscard);
    EXPECT_EQ(draw(0), Result::Ok);
    EXPECT_EQ(draw(2), Result::Ok);
    write(3, {0, 1, 7}, lock::kNoOverwrite);  // vertex 7 is not in the buffer
    EXPECT_EQ(draw(0), Result::Ok);
    EXPECT_EQ(draw(1), Result::InvalidCall);
    write(5, {2}, lock::kNoOverwrite);  // the outside index is gone again
    EXPECT_EQ(draw(1), Result::Ok);
    write(8, {3}, lock::kNoOverwrite);
    EXPECT_EQ(draw(1), Result::Ok);
    EXPECT_EQ(draw(2), Result::InvalidCall);
    // A write through a read-only lock changes no bound.
    void* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, lock::kReadOnly), Result::Ok);
    ASSERT_EQ(ib->Unlock(), Result::Ok);
    EXPECT_EQ(draw(2), Result::InvalidCall);
    write(0, {1, 2, 0, 0, 1, 2, 2, 1, 0}, lock::kDiscard);
    EXPECT_EQ(draw(2), Result::Ok);
    // Against a smaller vertex range, a base vertex moves every index.
    EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 1, 0, 3, 0, 1), Result::InvalidCall);
    EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, -1, 0, 3, 0, 1), Result::InvalidCall);
  }
}

TEST_F(DeviceTest, TexturesSampleWithVFromTheTop) {
  auto tex = FourTexelTexture();
  ASSERT_NE(tex, nullptr);
  Clear(0xFF000000);
  device_->SetTexture(0, tex.get());
  TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0}, {31.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                      {-0.5f, 31.5f, 0, 1, 0xFFFFFFFF, 0, 1}, {31.5f, 31.5f, 0, 1, 0xFFFFFFFF, 1, 1}};
  device_->SetFVF(kTLTexFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TLTexVertex)), Result::Ok);
  auto px = Pixels();
  EXPECT_EQ(px[4 * kSize + 4], 0xFFFF0000u);
  EXPECT_EQ(px[4 * kSize + 27], 0xFF00FF00u);
  EXPECT_EQ(px[27 * kSize + 4], 0xFF0000FFu);
  EXPECT_EQ(px[27 * kSize + 27], 0xFFFFFFFFu);
  // Modulate (stage 0's default) with the vertex colour.
  for (auto& vert : v) vert.colour = 0xFF808080;
  device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TLTexVertex));
  ExpectColourNear(Pixel(27, 27), 0xFF808080, 1, "modulate");
}

// One buffer drawn again and again while stage 0 names another coordinate
// set between the draws: each draw samples with the set named at its time.
TEST_F(DeviceTest, EachDrawTakesTheCoordinateSetItsStageNames) {
  auto tex = FourTexelTexture();
  ASSERT_NE(tex, nullptr);
  struct TwoSetVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u0, v0, u1, v1;
  };
  constexpr uint32_t kTwoSetFvf = fvf::kXyzRhw | fvf::kDiffuse | fvf::Tex(2);
  // Set 0 names the red texel's centre everywhere, set 1 the white one's.
  const TwoSetVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0.25f, 0.25f, 0.75f, 0.75f},
                                {31.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0.25f, 0.25f, 0.75f, 0.75f},
                                {-0.5f, 31.5f, 0, 1, 0xFFFFFFFF, 0.25f, 0.25f, 0.75f, 0.75f},
                                {31.5f, 31.5f, 0, 1, 0xFFFFFFFF, 0.25f, 0.25f, 0.75f, 0.75f}};
  auto vb = device_->CreateVertexBuffer(sizeof quad, 0, kTwoSetFvf, Pool::Managed);
  ASSERT_NE(vb, nullptr);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), Result::Ok);
  std::memcpy(p, quad, sizeof quad);
  vb->Unlock();
  device_->SetFVF(kTwoSetFvf);
  device_->SetTexture(0, tex.get());
  device_->SetStreamSource(0, vb.get(), 0, sizeof(TwoSetVertex));
  for (uint32_t set : {0u, 1u, 1u, 0u}) {
    Clear(0xFF000000);
    device_->SetTextureStageState(0, TextureStageState::TexCoordIndex, set);
    ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), Result::Ok);
    EXPECT_EQ(Pixel(16, 16), set == 0 ? 0xFFFF0000u : 0xFFFFFFFFu) << "set " << set;
  }
  device_->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
  device_->SetTexture(0, nullptr);
}

TEST_F(DeviceTest, TextureFormatsUploadTheirBytes) {
  struct Case { Format format; uint8_t bytes[4]; uint32_t want; } cases[] = {
      {Format::X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0xFF102030},  // alpha ignored
      {Format::R5G6B5, {0x00, 0xF8}, 0xFFFF0000},
      {Format::A1R5G5B5, {0xE0, 0x83}, 0xFF00FF00},
      {Format::A4R4G4B4, {0x0F, 0xF0}, 0xFF0000FF},
      {Format::L8, {0x80}, 0xFF808080},
  };
  device_->SetFVF(kTLTexFvf);
  for (const auto& c : cases) {
    auto tex = device_->CreateTexture(1, 1, 1, 0, c.format, Pool::Managed);
    ASSERT_NE(tex, nullptr);
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, lr, nullptr, 0), Result::Ok);
    std::memcpy(lr.bits, c.bytes, FormatBytes(c.format));
    tex->UnlockRect(0);
    device_->SetTexture(0, tex.get());
    Clear(0xFF000000);
    TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0}, {7.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                        {-0.5f, 7.5f, 0, 1, 0xFFFFFFFF, 0, 1}, {7.5f, 7.5f, 0, 1, 0xFFFFFFFF, 1, 1}};
    device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TLTexVertex));
    EXPECT_EQ(Pixel(3, 3), c.want) << static_cast<int>(c.format);
    device_->SetTexture(0, nullptr);
  }
}

TEST_F(DeviceTest, CompressedTexturesUploadTheirBlocks) {
  // One 4 x 4 DXT1 block: colour 0 = red (R5G6B5 0xF800), colour 1 = blue
  // (0x001F), then 2 bits per texel (rows top first).
  struct Case { uint8_t indices; uint32_t want; } cases[] = {{0x00, 0xFFFF0000}, {0x55, 0xFF0000FF}};
  device_->SetFVF(kTLTexFvf);
  for (const auto& c : cases) {
    auto tex = device_->CreateTexture(4, 4, 1, 0, Format::DXT1, Pool::Managed);
    ASSERT_NE(tex, nullptr);
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, lr, nullptr, 0), Result::Ok);
    EXPECT_EQ(lr.pitch, 8);  // one row of blocks
    uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, c.indices, c.indices, c.indices, c.indices};
    std::memcpy(lr.bits, block, 8);
    tex->UnlockRect(0);
    device_->SetTexture(0, tex.get());
    Clear(0xFF000000);
    TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0}, {7.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                        {-0.5f, 7.5f, 0, 1, 0xFFFFFFFF, 0, 1}, {7.5f, 7.5f, 0, 1, 0xFFFFFFFF, 1, 1}};
    device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TLTexVertex));
    EXPECT_EQ(Pixel(3, 3), c.want) << std::hex << int(c.indices);
    device_->SetTexture(0, nullptr);
  }
}

// Bytes written into a buffer (which may go to GL's copy alone) draw, read
// back and survive later locks of parts of the buffer as locked bytes do.
TEST_F(DeviceTest, WrittenVerticesDrawAndStayUnderLaterLocks) {
  device_->SetRenderState(RenderState::CullMode, Cull::None);
  device_->SetTransform(TransformState::Projection, OrthoLH(64, 64, 0, 1));
  auto quad = [](float x, float y, uint32_t colour, LVertex* out) {
    out[0] = {x, y, 0.5f, colour};
    out[1] = {x + 32, y, 0.5f, colour};
    out[2] = {x, y - 32, 0.5f, colour};
    out[3] = {x + 32, y - 32, 0.5f, colour};
  };
  LVertex left[4], right[4];
  quad(-32, 32, 0xFF0000FF, left);   // top left
  quad(0, 0, 0xFF00FF00, right);     // bottom right
  auto vb = device_->CreateVertexBuffer(8 * sizeof(LVertex), usage::kWriteOnly, kLFvf, Pool::Default);
  ASSERT_NE(vb, nullptr);
  ASSERT_EQ(vb->Write(0, sizeof left, left), Result::Ok);
  ASSERT_EQ(vb->Write(sizeof left, sizeof right, right), Result::Ok);
  auto draw = [&] {
    Clear(0xFF000000);
    device_->SetFVF(kLFvf);
    device_->SetStreamSource(0, vb.get(), 0, sizeof(LVertex));
    ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), Result::Ok);
    ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), Result::Ok);
  };
  draw();
  EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);
  EXPECT_EQ(Pixel(50, 50), 0xFF00FF00u);
  EXPECT_EQ(Pixel(50, 10), 0xFF000000u);

  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, lock::kReadOnly), Result::Ok);
  EXPECT_EQ(std::memcmp(p, left, sizeof left), 0);
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(p) + sizeof left, right, sizeof right), 0);
  // Refused while locked and beyond the end; nothing changes.
  EXPECT_EQ(vb->Write(0, sizeof left, right), Result::InvalidCall);
  vb->Unlock();
  EXPECT_EQ(vb->Write(sizeof left + 1, sizeof right, right), Result::InvalidCall);
  EXPECT_EQ(vb->Write(0, 4, nullptr), Result::InvalidCall);

  // The left quad written again in red, then one colour of the right quad
  // changed through a lock of that vertex alone: the rest of the right quad
  // keeps its vertices.
  quad(-32, 32, 0xFFFF0000, left);
  ASSERT_EQ(vb->Write(0, sizeof left, left), Result::Ok);
  ASSERT_EQ(vb->Lock(static_cast<uint32_t>(sizeof left + 3 * sizeof(LVertex)), sizeof(LVertex), &p, 0), Result::Ok);
  static_cast<LVertex*>(p)->colour = 0xFFFFFFFF;
  vb->Unlock();
  draw();
  EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(Pixel(34, 34) & 0xFF00FF00u, 0xFF00FF00u);  // by the right quad's first vertex: green
  EXPECT_GT((Pixel(60, 60) >> 16) & 0xFF, 0x80u) << std::hex << Pixel(60, 60);  // by its last: near white

  // Pre-transformed vertices are read by the device itself.
  TLVertex tl[4] = {{0, 0, 0, 1, 0xFFFFFF00}, {16, 0, 0, 1, 0xFFFFFF00}, {0, 16, 0, 1, 0xFFFFFF00},
                    {16, 16, 0, 1, 0xFFFFFF00}};
  auto tlb = device_->CreateVertexBuffer(sizeof tl, usage::kWriteOnly, kTLFvf, Pool::Default);
  ASSERT_NE(tlb, nullptr);
  ASSERT_EQ(tlb->Write(0, sizeof tl, tl), Result::Ok);
  Clear(0xFF000000);
  device_->SetFVF(kTLFvf);
  device_->SetStreamSource(0, tlb.get(), 0, sizeof(TLVertex));
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), Result::Ok);
  EXPECT_EQ(Pixel(8, 8), 0xFFFFFF00u);
  EXPECT_EQ(Pixel(20, 20), 0xFF000000u);

  // A buffer that outlives its device keeps what was written last.
  ASSERT_EQ(vb->Write(0, sizeof right, right), Result::Ok);
  device_->SetStreamSource(0, nullptr, 0, 0);
  device_.reset();
  ASSERT_EQ(vb->Lock(0, 0, &p, lock::kReadOnly), Result::Ok);
  EXPECT_EQ(std::memcmp(p, right, sizeof right), 0);
  vb->Unlock();
}

TEST_F(DeviceTest, ResourcesMayOutliveTheirDevice) {
  auto tex = device_->CreateTexture(4, 4, 0, 0, Format::A8R8G8B8, Pool::Managed);
  auto vb = device_->CreateVertexBuffer(64, 0, kLFvf, Pool::Managed);
  auto ib = device_->CreateIndexBuffer(12, 0, Format::Index16, Pool::Managed);
  auto rt = device_->CreateRenderTarget(8, 8, Format::X8R8G8B8, true);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->LevelCount(), 3u);  // 4x4, 2x2, 1x1
  device_->SetTexture(0, tex.get());
  device_->SetStreamSource(0, vb.get(), 0, sizeof(LVertex));
  device_->SetIndices(ib.get());
  device_->SetRenderTarget(0, rt.get());
  device_.reset();  // a module that missed the release step keeps its resources
  tex.reset();
  vb.reset();
  ib.reset();
  rt.reset();
}

TEST_F(DeviceTest, RenderTargetTexturesAndSurfacesReadBack) {
  auto tex = device_->CreateTexture(16, 8, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default);
  ASSERT_NE(tex, nullptr);
  Surface* back = device_->GetRenderTarget(0);
  ASSERT_EQ(device_->SetRenderTarget(0, tex->SurfaceLevel(0)), Result::Ok);
  EXPECT_EQ(device_->GetViewport().width, 16u);
  device_->Clear(0, nullptr, clear::kTarget, 0xFF112233, 1, 0);
  DrawTLQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFF00);
  auto px = device_->ReadPixels(tex->SurfaceLevel(0));
  ASSERT_EQ(px.size(), 16u * 8u);
  EXPECT_EQ(px[0], 0xFFFFFF00u);
  EXPECT_EQ(px[7 * 16 + 15], 0xFF112233u);
  // An area reads the same pixels as the whole surface; an area not inside it reads nothing.
  auto area = device_->ReadPixels(tex->SurfaceLevel(0), Rect{2, 1, 6, 8});
  ASSERT_EQ(area.size(), 4u * 7u);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(area[y * 4 + x], px[(y + 1) * 16 + x + 2]) << x << "," << y;
  for (Rect bad : {Rect{0, 0, 17, 8}, Rect{-1, 0, 4, 4}, Rect{3, 3, 3, 5}, Rect{0, 4, 16, 2}})
    EXPECT_TRUE(device_->ReadPixels(tex->SurfaceLevel(0), bad).empty());
  // Read into the caller's rows, 6 pixels apart: the same pixels, the rest of
  // each row as it was; rows shorter than the area or an area not inside
  // the surface write nothing.
  const uint32_t untouched = 0xDEADBEEFu;
  std::vector<uint32_t> rows(6 * 7, untouched);
  ASSERT_TRUE(device_->ReadPixelsInto(tex->SurfaceLevel(0), Rect{2, 1, 6, 8}, rows.data(), 6));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(rows[y * 6 + x], x < 4 ? area[y * 4 + x] : untouched) << x << "," << y;
  std::vector<uint32_t> spare(6 * 8, untouched);
  EXPECT_FALSE(device_->ReadPixelsInto(tex->SurfaceLevel(0), Rect{2, 1, 6, 8}, spare.data(), 3));
  for (Rect bad : {Rect{0, 0, 17, 8}, Rect{-1, 0, 4, 4}, Rect{3, 3, 3, 5}})
    EXPECT_FALSE(device_->ReadPixelsInto(tex->SurfaceLevel(0), bad, spare.data(), 6));
  EXPECT_EQ(spare, std::vector<uint32_t>(6 * 8, untouched));
  ASSERT_EQ(device_->SetRenderTarget(0, back), Result::Ok);
  // Read-back into a plain surface.
  auto plain = device_->CreateOffscreenPlainSurface(16, 8, Format::A8R8G8B8);
  ASSERT_EQ(device_->GetRenderTargetData(tex->SurfaceLevel(0), plain.get()), Result::Ok);
  LockedRect lr;
  ASSERT_EQ(plain->Lock(lr, nullptr, lock::kReadOnly), Result::Ok);
  EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[0], 0xFFFFFF00u);
  plain->Unlock();
  // The render target drawn as a texture.
  Clear(0xFF000000);
  device_->SetTexture(0, tex.get());
  TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0}, {15.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                      {-0.5f, 7.5f, 0, 1, 0xFFFFFFFF, 0, 1}, {15.5f, 7.5f, 0, 1, 0xFFFFFFFF, 1, 1}};
  device_->SetFVF(kTLTexFvf);
  device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(TLTexVertex));
  EXPECT_EQ(Pixel(1, 1), 0xFFFFFF00u);
  EXPECT_EQ(Pixel(12, 6), 0xFF112233u);
}

TEST_F(DeviceTest, LockedBackBufferWritesReachTheTarget) {
  Clear(0xFF000000);
  LockedRect lr;
  Rect r{5, 6, 7, 8};
  ASSERT_EQ(device_->GetBackBuffer()->Lock(lr, &r, 0), Result::Ok);
  static_cast<uint32_t*>(lr.bits)[0] = 0xFFABCDEF;  // pixel (5, 6)
  device_->GetBackBuffer()->Unlock();
  uint64_t readsBefore = device_->Stats().readbacks;
  EXPECT_EQ(Pixel(5, 6), 0xFFABCDEFu);
  // The CPU copy was still good: reading again needs no GPU read.
  EXPECT_EQ(device_->Stats().readbacks, readsBefore);
  // After a draw the pixel comes from the GPU again.
  DrawTLQuad(4.5f, 5.5f, 5.5f, 6.5f, 0xFF010203);
  EXPECT_EQ(Pixel(5, 6), 0xFF010203u);
}

TEST_F(DeviceTest, SixteenBitBackBufferStoresR5G6B5) {
  PresentParams p = params_;
  p.backBufferFormat = Format::R5G6B5;
  ASSERT_EQ(device_->Reset(p), Result::Ok);
  EXPECT_EQ(device_->GetBackBuffer()->Desc().format, Format::R5G6B5);
  device_->Clear(0, nullptr, clear::kTarget, 0xFFFF0000, 1, 0);
  LockedRect lr;
  ASSERT_EQ(device_->GetBackBuffer()->Lock(lr, nullptr, lock::kReadOnly), Result::Ok);
  uint16_t v;
  std::memcpy(&v, lr.bits, 2);
  EXPECT_EQ(v, 0xF800);
  device_->GetBackBuffer()->Unlock();
}

TEST_F(DeviceTest, LostDeviceRefusesPresentsUntilReset) {
  device_->SimulateLost(false);
  EXPECT_EQ(device_->Present(), Result::DeviceLost);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::DeviceLost);
  EXPECT_EQ(device_->Reset(params_), Result::DeviceLost);
  device_->SimulateLost(true);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::DeviceNotReset);
  device_->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  PresentParams p = params_;
  p.backBufferWidth = 32;
  ASSERT_EQ(device_->Reset(p), Result::Ok);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::Ok);
  EXPECT_EQ(device_->GetBackBuffer()->Desc().width, 32u);
  EXPECT_EQ(device_->GetRenderState(RenderState::AlphaBlendEnable), 0u);  // states back to defaults
  EXPECT_EQ(device_->Present(), Result::Ok);
}

TEST_F(DeviceTest, CapabilityRecordDecidesTextureSizes) {
  EXPECT_NE(device_->CreateTexture(10, 6, 1, 0, Format::A8R8G8B8, Pool::Managed), nullptr);
  Caps caps = device_->GetCaps();
  caps.powerOfTwoTextures = true;
  device_->SetCaps(caps);
  EXPECT_EQ(device_->CreateTexture(10, 6, 1, 0, Format::A8R8G8B8, Pool::Managed), nullptr);
  EXPECT_NE(device_->CreateTexture(16, 8, 1, 0, Format::A8R8G8B8, Pool::Managed), nullptr);
}

// A software rasterizer bins every frame into memory it takes anew and frees
// once the frame is drawn. After a device is made, what a frame freed stays
// with the process: the next frame does not fault each page in again.
TEST_F(DeviceTest, MemoryAFrameFreesIsKeptForTheNext) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps a heap of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator keeps a heap of its own";
#endif
#endif
  // 24 MB in blocks of the rasterizer's size, written, freed from the last.
  constexpr size_t kBlock = 64 << 10, kBlocks = 384;
  std::vector<char*> blocks(kBlocks);
  auto frame = [&] {
    for (char*& b : blocks) {
      b = static_cast<char*>(std::malloc(kBlock));
      ASSERT_NE(b, nullptr);
      std::memset(b, 1, kBlock);
    }
    long sum = 0;
    for (char* b : blocks) sum += b[kBlock - 1];
    EXPECT_EQ(sum, static_cast<long>(kBlocks));
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) std::free(*b);
  };
  frame();
  rusage before{}, after{};
  ASSERT_EQ(getrusage(RUSAGE_THREAD, &before), 0);
  frame();
  ASSERT_EQ(getrusage(RUSAGE_THREAD, &after), 0);
  const long pages = static_cast<long>(kBlocks * kBlock / 4096);
  EXPECT_LT(after.ru_minflt - before.ru_minflt, pages / 10) << "of " << pages << " pages";
}

// A transform equal to the one held (element by element, as floats compare)
// is not set again; any other is, whichever element differs.
// The product of two matrices holds, bit for bit, the sums worked out one
// element at a time (0, then each term in turn), for plain values and for
// signed zeros, tiny and huge values, infinities and NaNs alike.
TEST(DeviceMatrices, ProductHoldsTheSumsOfEachElementInTurn) {
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, -3e38f, 3e38f, 0.1f, -7.25f,
                            std::numeric_limits<float>::infinity(), std::nanf("")};
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 200; ++round) {
    DeviceMatrix a, b;
    for (int i = 0; i < 16; ++i) {
      // Most rounds plain values; every fourth mixes the special ones in.
      const bool special = round % 4 == 3 && next() % 3 == 0;
      a.m[i / 4][i % 4] = special ? specials[next() % std::size(specials)] : (static_cast<float>(next()) - 16384.0f) / 977.0f;
      b.m[i / 4][i % 4] = special ? specials[next() % std::size(specials)] : (static_cast<float>(next()) - 16384.0f) / 613.0f;
    }
    const DeviceMatrix product = Multiply(a, b);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        volatile float sum = 0;
        for (int k = 0; k < 4; ++k) sum = sum + a.m[i][k] * b.m[k][j];
        const float want = sum;
        uint32_t got = 0, expected = 0;
        std::memcpy(&got, &product.m[i][j], 4);
        std::memcpy(&expected, &want, 4);
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(product.m[i][j])) << round << " " << i << j;
        else EXPECT_EQ(got, expected) << round << " " << i << j;
      }
  }
}

TEST(NullDevice, SetsATransformOnlyWhenAnElementDiffers) {
  PresentParams p;
  p.backBufferWidth = 8;
  p.backBufferHeight = 4;
  auto device = CreateNullDevice(p);
  ASSERT_NE(device, nullptr);
  DeviceMatrix held;
  for (int i = 0; i < 16; ++i) held.m[i / 4][i % 4] = static_cast<float>(i) * 0.5f;
  held.m[1][1] = 0.0f;
  for (TransformState state : {TransformState::World, TransformState::View, TransformState::Texture0}) {
    SCOPED_TRACE(static_cast<int>(state));
    ASSERT_EQ(device->SetTransform(state, held), Result::Ok);
    // -0 equals 0: the held +0 stays.
    DeviceMatrix negativeZero = held;
    negativeZero.m[1][1] = -0.0f;
    ASSERT_EQ(device->SetTransform(state, negativeZero), Result::Ok);
    EXPECT_FALSE(std::signbit(device->GetTransform(state).m[1][1]));
    // One element off, in each row and column: the new matrix is held.
    for (int i = 0; i < 16; ++i) {
      DeviceMatrix changed = held;
      changed.m[i / 4][i % 4] += 1.0f;
      ASSERT_EQ(device->SetTransform(state, changed), Result::Ok);
      EXPECT_EQ(device->GetTransform(state), changed) << "element " << i;
      ASSERT_EQ(device->SetTransform(state, held), Result::Ok);
      EXPECT_EQ(device->GetTransform(state), held) << "element " << i;
    }
    // A NaN never equals what is held, so the matrix with it is taken.
    DeviceMatrix withNaN = held;
    withNaN.m[3][2] = std::nanf("");
    ASSERT_EQ(device->SetTransform(state, withNaN), Result::Ok);
    EXPECT_TRUE(std::isnan(device->GetTransform(state).m[3][2]));
    ASSERT_EQ(device->SetTransform(state, held), Result::Ok);
    EXPECT_EQ(device->GetTransform(state), held);
  }
}

TEST(NullDevice, KeepsStateCountsDrawsAndClearsItsCopy) {
  PresentParams p;
  p.backBufferWidth = 8;
  p.backBufferHeight = 4;
  auto device = CreateNullDevice(p);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->IsNull());
  device->Clear(0, nullptr, clear::kTarget, 0xFF102030, 1, 0);
  auto px = device->ReadPixels(device->GetBackBuffer());
  ASSERT_EQ(px.size(), 32u);
  EXPECT_EQ(px[31], 0xFF102030u);
  device->SetRenderState(RenderState::FogEnable, 1u);
  EXPECT_EQ(device->GetRenderState(RenderState::FogEnable), 1u);
  EXPECT_EQ(device->GetRenderState(RenderState::CullMode), static_cast<uint32_t>(Cull::CCW));
  EXPECT_EQ(device->GetTextureStageState(1, TextureStageState::ColorOp), static_cast<uint32_t>(TextureOp::Disable));
  TLVertex v[3] = {};
  device->SetFVF(kTLFvf);
  EXPECT_EQ(device->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(TLVertex)), Result::Ok);
  EXPECT_EQ(device->Stats().drawCalls, 1u);
  EXPECT_EQ(device->Stats().primitives, 1u);
  // Written bytes are its copy's.
  auto vb = device->CreateVertexBuffer(sizeof v, 0, kTLFvf, Pool::Managed);
  ASSERT_NE(vb, nullptr);
  v[1].colour = 0xFF123456;
  ASSERT_EQ(vb->Write(0, sizeof v, v), Result::Ok);
  void* bytes = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &bytes, lock::kReadOnly), Result::Ok);
  EXPECT_EQ(std::memcmp(bytes, v, sizeof v), 0);
  vb->Unlock();
}

// Streams and indices take only live buffers of their own device: one of
// another device, a destroyed one (its memory is not read) or an object that
// is no vertex buffer of ours is refused; a set buffer that is destroyed
// leaves the device without one.
TEST(NullDevice, StreamsTakeOnlyLiveBuffersOfTheirOwnDevice) {
  PresentParams p;
  p.backBufferWidth = 8;
  p.backBufferHeight = 8;
  auto device = CreateNullDevice(p);
  auto other = CreateNullDevice(p);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(other, nullptr);
  const uint16_t indices[3] = {0, 1, 2};
  auto make = [&](Device& d, std::unique_ptr<VertexBuffer>* vb, std::unique_ptr<IndexBuffer>* ib) {
    *vb = d.CreateVertexBuffer(3 * sizeof(TLVertex), 0, kTLFvf, Pool::Managed);
    *ib = d.CreateIndexBuffer(sizeof indices, 0, Format::Index16, Pool::Managed);
    ASSERT_NE(*vb, nullptr);
    ASSERT_NE(*ib, nullptr);
    void* at = nullptr;
    ASSERT_EQ((*ib)->Lock(0, 0, &at, 0), Result::Ok);
    std::memcpy(at, indices, sizeof indices);
    ASSERT_EQ((*ib)->Unlock(), Result::Ok);
  };
  std::unique_ptr<VertexBuffer> vb, otherVb, goneVb;
  std::unique_ptr<IndexBuffer> ib, otherIb, goneIb;
  make(*device, &vb, &ib);
  make(*other, &otherVb, &otherIb);
  make(*device, &goneVb, &goneIb);
  VertexBuffer* gone = goneVb.get();
  IndexBuffer* goneIndices = goneIb.get();
  goneVb.reset();
  goneIb.reset();
  device->SetFVF(kTLFvf);
  // A buffer of another kind: an index buffer's object handed in as vertices.
  auto* notVertices = reinterpret_cast<VertexBuffer*>(ib.get());
  struct Case {
    const char* what;
    VertexBuffer* vertices;
    IndexBuffer* indices;
    bool taken;
  } cases[] = {
      {"its own", vb.get(), ib.get(), true},
      {"another device's vertices", otherVb.get(), ib.get(), false},
      {"another device's indices", vb.get(), otherIb.get(), false},
      {"destroyed vertices", gone, ib.get(), false},
      {"destroyed indices", vb.get(), goneIndices, false},
      {"an index buffer as vertices", notVertices, ib.get(), false},
  };
  for (const Case& c : cases) {
    // Start from the device's own pair, then set the case's.
    ASSERT_EQ(device->SetStreamSource(0, vb.get(), 0, sizeof(TLVertex)), Result::Ok) << c.what;
    ASSERT_EQ(device->SetIndices(ib.get()), Result::Ok) << c.what;
    const Result streams = device->SetStreamSource(0, c.vertices, 0, sizeof(TLVertex));
    const Result indicesSet = device->SetIndices(c.indices);
    EXPECT_EQ(streams == Result::Ok && indicesSet == Result::Ok, c.taken) << c.what;
    if (!c.taken) continue;
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 3, 0, 1), Result::Ok) << c.what;
  }
  // A destroyed buffer that was set leaves the device with none.
  ASSERT_EQ(device->SetStreamSource(0, vb.get(), 0, sizeof(TLVertex)), Result::Ok);
  ASSERT_EQ(device->SetIndices(ib.get()), Result::Ok);
  vb.reset();
  EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 3, 0, 1), Result::InvalidCall);
}

// The null device's clear writes the colour's bytes in the target's own
// format into its copy: every pixel inside the rectangle (cut to the
// viewport) exactly as one pixel encoded alone, every byte outside untouched.
TEST(NullDevice, ClearFillsRectanglesInEveryTargetFormat) {
  struct Case {
    Format format;
    uint32_t colour;
    Rect rect;
    Viewport viewport;
  } cases[] = {
      {Format::X8R8G8B8, 0xFF102030, {1, 1, 6, 3}, {0, 0, 9, 5, 0, 1}},
      {Format::A8R8G8B8, 0x80FEDCBA, {0, 0, 9, 5}, {0, 0, 9, 5, 0, 1}},
      {Format::R5G6B5, 0xFFFF8040, {2, 0, 9, 4}, {0, 0, 9, 5, 0, 1}},
      {Format::A1R5G5B5, 0x7F00FF00, {3, 1, 4, 2}, {0, 0, 9, 5, 0, 1}},
      {Format::X1R5G5B5, 0xFF0000FF, {-4, -4, 20, 20}, {2, 1, 5, 3, 0, 1}},  // cut to the viewport
      {Format::A4R4G4B4, 0xC0A0B0F0, {1, 2, 8, 5}, {0, 0, 9, 5, 0, 1}},
      {Format::L8, 0xFF808080, {0, 1, 9, 2}, {0, 0, 9, 5, 0, 1}},
      {Format::A8, 0x5A000000, {4, 0, 5, 5}, {0, 0, 9, 5, 0, 1}},
  };
  constexpr uint32_t kWidth = 9, kHeight = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    PresentParams p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    auto device = CreateNullDevice(p);
    ASSERT_NE(device, nullptr);
    auto target = device->CreateRenderTarget(kWidth, kHeight, c.format, true);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(device->SetRenderTarget(0, target.get()), Result::Ok);
    // A background whose bytes differ from the cleared colour's in every format.
    ASSERT_EQ(device->Clear(0, nullptr, clear::kTarget, 0x00000000, 1, 0), Result::Ok);
    ASSERT_EQ(device->SetViewport(c.viewport), Result::Ok);
    ASSERT_EQ(device->Clear(1, &c.rect, clear::kTarget, c.colour, 1, 0), Result::Ok);
    const int bytes = FormatBits(c.format) / 8;
    uint8_t pixel[4] = {}, background[4] = {};
    EncodePixel(c.format, c.colour, pixel);
    EncodePixel(c.format, 0x00000000, background);
    LockedRect lr;
    ASSERT_EQ(target->Lock(lr, nullptr, lock::kReadOnly), Result::Ok);
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
        const bool inside = x >= std::max<int>(c.rect.left, c.viewport.x) &&
                            x < std::min<int>(c.rect.right, c.viewport.x + c.viewport.width) &&
                            y >= std::max<int>(c.rect.top, c.viewport.y) &&
                            y < std::min<int>(c.rect.bottom, c.viewport.y + c.viewport.height);
        const uint8_t* at = static_cast<const uint8_t*>(lr.bits) + y * lr.pitch + x * bytes;
        EXPECT_EQ(std::memcmp(at, inside ? pixel : background, bytes), 0) << x << "," << y;
      }
    target->Unlock();
  }
}

// An indexed draw is refused exactly when one of the indices it reads,
// moved by the base vertex, falls outside the vertex buffer: after every
// rewrite of the index buffer, with 16- and 32-bit indices, and with bad
// indices outside the range drawn.
TEST(NullDevice, IndexedDrawsCheckTheIndicesAfterEveryRewrite) {
  PresentParams p;
  p.backBufferWidth = 8;
  p.backBufferHeight = 8;
  auto device = CreateNullDevice(p);
  ASSERT_NE(device, nullptr);
  auto vb = device->CreateVertexBuffer(4 * sizeof(LVertex), 0, kLFvf, Pool::Managed);  // vertices 0..3
  ASSERT_NE(vb, nullptr);
  device->SetFVF(kLFvf);
  ASSERT_EQ(device->SetStreamSource(0, vb.get(), 0, sizeof(LVertex)), Result::Ok);
  struct Draw {
    int32_t baseVertex;
    uint32_t startIndex;
    Result want;
  };
  struct Case {
    const char* what;
    std::vector<uint32_t> indices;  // six, two triangles
    std::vector<Draw> draws;        // one triangle each
  } cases[] = {
      {"all inside", {0, 1, 2, 1, 2, 3}, {{0, 0, Result::Ok}, {0, 3, Result::Ok}, {1, 0, Result::Ok}, {1, 3, Result::InvalidCall}}},
      {"a bad index in the second triangle", {0, 1, 2, 1, 2, 9}, {{0, 0, Result::Ok}, {0, 3, Result::InvalidCall}}},
      {"rewritten good again", {3, 2, 1, 0, 1, 2}, {{0, 3, Result::Ok}, {-1, 3, Result::InvalidCall}, {0, 0, Result::Ok}}},
      {"a base vertex below the first vertex", {1, 1, 1, 2, 2, 2}, {{-1, 0, Result::Ok}, {-2, 0, Result::InvalidCall}, {-2, 3, Result::Ok}}},
      {"the largest index", {0, 0, 0, 0, 0, 65535}, {{0, 0, Result::Ok}, {0, 3, Result::InvalidCall}}},
  };
  for (Format format : {Format::Index16, Format::Index32}) {
    const uint32_t size = format == Format::Index32 ? 4 : 2;
    auto ib = device->CreateIndexBuffer(6 * size, 0, format, Pool::Managed);
    ASSERT_NE(ib, nullptr);
    ASSERT_EQ(device->SetIndices(ib.get()), Result::Ok);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (size == 4 ? " (32-bit)" : " (16-bit)"));
      // Each case rewrites the buffer the draws before it checked.
      void* bits = nullptr;
      ASSERT_EQ(ib->Lock(0, 0, &bits, 0), Result::Ok);
      for (size_t i = 0; i < c.indices.size(); ++i) {
        const uint16_t half = static_cast<uint16_t>(c.indices[i]);
        std::memcpy(static_cast<uint8_t*>(bits) + i * size, size == 4 ? static_cast<const void*>(&c.indices[i]) : &half, size);
      }
      ASSERT_EQ(ib->Unlock(), Result::Ok);
      for (const Draw& d : c.draws)
        EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, d.baseVertex, 0, 4, d.startIndex, 1), d.want)
            << "base " << d.baseVertex << " from index " << d.startIndex;
    }
    // One index rewritten through a lock of its own bytes only.
    void* bits = nullptr;
    ASSERT_EQ(ib->Lock(size, size, &bits, 0), Result::Ok);
    const uint32_t bad = 4;
    const uint16_t badHalf = 4;
    std::memcpy(bits, size == 4 ? static_cast<const void*>(&bad) : &badHalf, size);
    ASSERT_EQ(ib->Unlock(), Result::Ok);
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 1), Result::InvalidCall);
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, -1, 0, 4, 0, 1), Result::InvalidCall);
    device->SetIndices(nullptr);
  }
}

TEST(VertexFormats, LayoutsFollowTheCodeBits) {
  struct Case { uint32_t fvf; int32_t stride, diffuse, tex0, tex1; } cases[] = {
      {fvf::kXyzRhw | fvf::kDiffuse, 20, 16, -1, -1},
      {fvf::kXyz | fvf::kNormal | fvf::Tex(1), 32, -1, 24, -1},
      {fvf::kXyz | fvf::kNormal | fvf::kDiffuse | fvf::Tex(2), 44, 24, 28, 36},
      {fvf::kXyz | fvf::Tex(2) | fvf::TexCoordSize3(0) | fvf::TexCoordSize1(1), 28, -1, 12, 24},
      {fvf::kXyzB2 | fvf::kNormal, 32, -1, -1, -1},
  };
  for (const auto& c : cases) {
    VertexLayout l = LayoutOf(c.fvf);
    EXPECT_EQ(l.stride, c.stride) << std::hex << c.fvf;
    EXPECT_EQ(l.diffuse, c.diffuse) << std::hex << c.fvf;
    EXPECT_EQ(l.tex[0], c.tex0) << std::hex << c.fvf;
    EXPECT_EQ(l.tex[1], c.tex1) << std::hex << c.fvf;
  }
  EXPECT_EQ(FormatBits(Format::R5G6B5), 16);
  EXPECT_EQ(FormatBits(Format::X8R8G8B8), 32);
  EXPECT_EQ(FormatBits(Format::R8G8B8), 24);
}

}  // namespace
