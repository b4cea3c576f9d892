/*
 * Checks the text library by drawing with it and then looking at draw counts, captured vertices,
 * device states and pixels. The fixture's Start hands a device to the library through a link
 * table, and TearDown takes both apart again in the opposite order. Tests that count or record
 * calls run on a null device, optionally wrapped in a recorder, while tests that read pixels need
 * a window and a real backend. The library keeps its font, style, ink and position in module-wide
 * state, so a test sets what it needs after Start and before it draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/commands/text.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/text/text.h"
#include "engine/text/text_module.h"
#include "platform/device.h"
#include "platform/image/image_file.h"
#include "platform/math/math.h"
#include "platform/skipped_frames.h"
#include "platform/window.h"
#include "tests/support/recording_device.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace {

// The link table takes a plain function pointer without a context argument, so the fixture's
// device has to be reachable from a global. It is set in Start and cleared in TearDown.
platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }

// The text library on a device handed out by a stand-in display library.
class DrawTest : public ::testing::Test {
 protected:
  // The order matters: the device, the link table and the inks are in place before the library is
  // constructed and given the core data, so it can find its device from then on. The fixture owns
  // the device from here, and callers keep only a reference.
  void Start(std::unique_ptr<platform::Device> device) {
    device_ = std::move(device);
    ASSERT_NE(device_, nullptr);
    g_device = device_.get();
    links_.display.GetDirect3DDevice = &CurrentDevice;
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    // White ink at full alpha lets the pixel tests read glyph coverage straight from the colour
    // values.
    core_->InkForeground = 0xFFFFFFFF;
    core_->InkBackground = 0;
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::text::Constructor();
    engine::text::SetErrorHandler(engine::core::ErrorState());
    engine::text::PassCoreData(core_);
  }
  void TearDown() override {
    engine::text::Destructor();  // releases the textures before their device goes
    // The core data is not owned here and the link table is a member of the fixture, so the
    // pointer must not stay behind once the test object is gone.
    core_->Links = nullptr;
    g_device = nullptr;
    device_.reset();
    // The window goes last because a real device was created on it.
    window_.reset();
  }

  // Declared ahead of device_, so implicit destruction, which runs in reverse order, also ends the
  // device before its window. It stays null in tests on the null device.
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::Device> device_;
  engine::core::ModuleLinkTable links_;
  engine::core::CoreData* core_ = nullptr;
};

// Device states are set once here, text is drawn many times, and the same states are read back at
// the end, so a single draw that fails to restore one of them shows up.
TEST_F(DrawTest, BatchesOfFiftyCharactersAndStatesPutBack) {
  platform::PresentParams params;
  Start(platform::CreateNullDevice(params));
  platform::Device& d = *device_;
  d.SetRenderState(platform::RenderState::ZEnable, 1u);
  d.SetRenderState(platform::RenderState::AlphaBlendEnable, 0u);
  d.SetRenderState(platform::RenderState::CullMode, platform::Cull::None);
  d.SetTextureStageState(1, platform::TextureStageState::ColorOp, platform::TextureOp::Modulate);
  d.SetFVF(platform::fvf::kXyz);

  // Expected growth of the device's counters for one call, not totals.
  struct Case {
    std::string text;
    uint64_t draws, primitives;
  };
  // Each visible character is a quad of two triangles and a batch holds 50 characters. Sixty
  // characters therefore take two draws, 50 * 2 = 100 and 10 * 2 = 20 triangles. Tab and line feed
  // make no quad, so "a\tb\nc" counts three characters and 6 triangles, and a text of control
  // codes alone makes no draw call.
  const std::vector<Case> cases = {
      {std::string(60, 'x'), 2, 120},  // 100 and 20 triangles
      {std::string(50, 'x'), 1, 100},
      {"a\tb\nc", 1, 6},
      {"\t\n", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    // The counters run on for the life of the device, so every case takes its own snapshot and
    // compares differences.
    platform::DeviceStats before = d.Stats();
    DrawTextAt(3, 4, c.text.c_str());
    EXPECT_EQ(d.Stats().drawCalls - before.drawCalls, c.draws) << c.text;
    EXPECT_EQ(d.Stats().primitives - before.primitives, c.primitives) << c.text;
  }
  platform::DeviceStats before = d.Stats();
  // Empty and null text must both return without a draw call.
  DrawCenteredText(10, 10, "");
  DrawTextAt(10, 10, nullptr);
  EXPECT_EQ(d.Stats().drawCalls, before.drawCalls);

  EXPECT_EQ(d.GetRenderState(platform::RenderState::ZEnable), 1u);
  EXPECT_EQ(d.GetRenderState(platform::RenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(d.GetRenderState(platform::RenderState::CullMode), static_cast<uint32_t>(platform::Cull::None));
  EXPECT_EQ(d.GetTextureStageState(1, platform::TextureStageState::ColorOp),
            static_cast<uint32_t>(platform::TextureOp::Modulate));
  EXPECT_EQ(d.GetFVF(), platform::fvf::kXyz);
  // No texture was bound before the text was drawn, so stage 0 must be empty again and not still
  // hold the font atlas.
  EXPECT_EQ(d.GetTexture(0), nullptr);
}

// A frame nobody looks at sends no text for the screen; text drawn into a
// picture of its own (another render target) is drawn all the same.
TEST_F(DrawTest, SkippedFramesDrawTextOnlyIntoOtherRenderTargets) {
  platform::PresentParams params;
  Start(platform::CreateNullDevice(params));
  platform::Device& d = *device_;
  // Skipping stays on until the end of the test body, so the draw into the texture below happens
  // while screen drawing is still suppressed.
  ASSERT_TRUE(platform::SetDrawingSkipped(&d, true));
  platform::DeviceStats before = d.Stats();
  DrawTextAt(3, 4, "skipped");
  DrawCenteredText(30, 4, "skipped");
  EXPECT_EQ(d.Stats().drawCalls, before.drawCalls);

  auto target = d.CreateTexture(64, 32, 1, platform::usage::kRenderTarget, platform::Format::A8R8G8B8,
                                platform::Pool::Default);
  ASSERT_NE(target, nullptr);
  // Kept so that the screen can be made the target again; the last check depends on drawing to it.
  platform::Surface* back = d.GetRenderTarget(0);
  ASSERT_EQ(d.SetRenderTarget(0, target->SurfaceLevel(0)), platform::Result::Ok);
  before = d.Stats();
  DrawTextAt(0, 0, "badge");
  EXPECT_EQ(d.Stats().drawCalls - before.drawCalls, 1u);
  ASSERT_EQ(d.SetRenderTarget(0, back), platform::Result::Ok);

  // With skipping off and the original target bound, the same kind of call counts again, which
  // shows that the earlier silence came from the skip flag.
  ASSERT_TRUE(platform::SetDrawingSkipped(&d, false));
  before = d.Stats();
  DrawTextAt(3, 4, "drawn");
  EXPECT_EQ(d.Stats().drawCalls - before.drawCalls, 1u);
}

// A reset is the pair RefreshD3D(0), RefreshD3D(1). It drops the caller's font settings as well as
// the device objects, so code that draws after a reset has to choose its font again.
TEST_F(DrawTest, DeviceResetStartsOverWithTheDefaultFont) {
  platform::PresentParams params;
  Start(platform::CreateNullDevice(params));
  // Font, size, style and background type are all moved away from the values expected after the
  // reset, otherwise the checks would pass without anything having been reset.
  SetTextFont("Arial");
  SetTextSize(30);
  SetTextBold();
  SetTextOpaque();
  engine::text::RefreshD3D(0);
  engine::text::RefreshD3D(1);
  EXPECT_STREQ(GetTextFont(), "fixedsys");
  EXPECT_EQ(GetTextSize(), 12);
  EXPECT_EQ(GetTextStyle(), 0);
  EXPECT_EQ(GetTextBackgroundType(), 0);
  // One further draw call proves that the library can draw again after the reset, not only that
  // its settings were put back.
  uint64_t draws = device_->Stats().drawCalls;
  DrawTextAt(0, 0, "still drawn");
  EXPECT_EQ(device_->Stats().drawCalls, draws + 1);
}

TEST_F(DrawTest, AtlasRespectsTheDeviceTextureLimit) {
  platform::PresentParams params;
  auto device = platform::CreateNullDevice(params);
  platform::Caps caps = device->GetCaps();
  // Lowered before Start, so the library never sees this device with its larger limit.
  caps.maxTextureWidth = caps.maxTextureHeight = 512;
  device->SetCaps(caps);
  Start(std::move(device));
  SetTextFont("Arial");
  SetTextSize(90);
  const engine::text::FontAtlas& atlas = *engine::text::Module().atlas;
  EXPECT_EQ(atlas.width, 512);
  // A scale below 1 means the glyphs were shrunk to fit: at size 90 the character set does not fit
  // the 512 limit at full size.
  EXPECT_LT(atlas.scale, 1.0f);
  // Drawn at the asked size all the same: advances and cells are unscaled.
  EXPECT_NEAR(TextHeight("A"), 90, 3);
}

TEST_F(DrawTest, DrawnPixelsMatchTheAtlas) {
  // The backend has to be chosen before the window and the device are created.
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = 160;
  desc.height = 64;
  window_ = platform::CreateWindow(desc);
  ASSERT_NE(window_, nullptr);
  platform::PresentParams params;
  params.backBufferWidth = 160;
  params.backBufferHeight = 64;
  std::unique_ptr<platform::Device> device = platform::CreateDevice(window_.get(), params);
  // A null device has no picture to check, so the test fails here instead of comparing meaningless
  // pixels.
  if (!device || device->IsNull()) GTEST_FAIL() << "no OpenGL device here";
  Start(std::move(device));
  platform::Device& d = *device_;

  SetTextFont("Arial");
  SetTextSize(24);
  d.BeginScene();
  d.Clear(0, nullptr, platform::clear::kTarget, 0xFF000000, 1.0f, 0);
  // The literal is split because a hex escape takes every hex digit that follows: "\xfcA" would be
  // read as one escape. Codes above 127 also cover the upper part of the glyph table.
  DrawTextAt(6, 5, "\xdf\xfc" "A");
  d.EndScene();
  std::vector<uint32_t> pixels = d.ReadPixels(d.GetBackBuffer());
  ASSERT_EQ(pixels.size(), 160u * 64u);

  // Each character's cell lands texel for texel at its pen position.
  const engine::text::FontAtlas& atlas = *engine::text::Module().atlas;
  int32_t penX = 6;
  int lit = 0;
  // Unsigned, because 0xDF as a signed char would be negative and index before the table.
  for (unsigned char c : std::string("\xdf\xfc" "A")) {
    // The table starts at code 32, so 'A' (65) is entry 33 and 0xDF (223) is entry 191.
    const engine::text::GlyphRect& r = atlas.rects[c - 32];
    // The rectangles are stored as fractions of the atlas; multiplying by its size gives texels,
    // and rounding removes the float error so that the cell starts on a whole texel.
    int32_t cellX = static_cast<int32_t>(std::lround(r.uLeft * atlas.width));
    int32_t cellY = static_cast<int32_t>(std::lround(r.vTop * atlas.height));
    int32_t cellW = static_cast<int32_t>(std::lround((r.uRight - r.uLeft) * atlas.width));
    int32_t cellH = static_cast<int32_t>(std::lround((r.vBottom - r.vTop) * atlas.height));
    for (int32_t y = 0; y < cellH; ++y) {
      for (int32_t x = 0; x < cellW; ++x) {
        // The top four bits of a texel are its coverage, 0 to 15.
        uint32_t alpha = atlas.Texels()[static_cast<size_t>(cellY + y) * atlas.width + cellX + x] >> 12;
        if (alpha == 0) continue;  // neighbours' cells may overlap blank parts
        // White blended over black by the texel's coverage.
        uint32_t pixel = pixels[static_cast<size_t>(5 + y) * 160 + penX + x];
        // Times 17 stretches four bits to eight: 15 becomes 255 and 8 becomes 136. White over
        // black gives equal channels, so the lowest byte is enough, and the margin of 4 absorbs
        // rounding in the blend.
        ASSERT_NEAR(static_cast<int>(pixel & 0xFF), static_cast<int>(alpha * 17), 4)
            << "code " << int(c) << " at " << x << "," << y;
        lit += alpha == 15;
      }
    }
    // The pen moves by the advance, not by the cell width. Cells are wider than the advance, which
    // is why neighbours overlap.
    penX += TextWidth(std::string(1, static_cast<char>(c)).c_str());
  }
  // Guards against an empty atlas, where every texel would be passed over and the loop would
  // succeed without comparing anything.
  EXPECT_GT(lit, 60);
  // Nothing is drawn outside the text's cells.
  for (int32_t y = 40; y < 64; ++y)
    for (int32_t x = 0; x < 160; ++x) ASSERT_EQ(pixels[static_cast<size_t>(y) * 160 + x] & 0xFFFFFF, 0u);
}

}  // namespace

namespace {

TEST_F(DrawTest, OpaqueTextSitsOnABoxOfTheBackground) {
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = 64;
  desc.height = 64;
  window_ = platform::CreateWindow(desc);
  ASSERT_NE(window_, nullptr);
  platform::PresentParams params;
  params.backBufferWidth = 64;
  params.backBufferHeight = 64;
  std::unique_ptr<platform::Device> device = platform::CreateDevice(window_.get(), params);
  if (!device || device->IsNull()) GTEST_FAIL() << "no OpenGL device here";
  Start(std::move(device));
  platform::Device& d = *device_;
  SetTextFont("Arial");
  SetTextSize(24);
  SetTextOpaque();
  core_->InkForeground = 0xFFFFFFFF;
  // Opaque blue, which differs from both the white ink and the black clear colour, so the three
  // kinds of pixel can be told apart.
  core_->InkBackground = 0xFF0000FF;
  d.BeginScene();
  d.Clear(0, nullptr, platform::clear::kTarget, 0xFF000000, 1.0f, 0);
  DrawTextAt(4, 4, "-");
  d.EndScene();
  std::vector<uint32_t> pixels = d.ReadPixels(d.GetBackBuffer());
  ASSERT_EQ(pixels.size(), 64u * 64u);
  // The top-left of the cell is background, the dash is ink, outside is untouched.
  EXPECT_EQ(pixels[4 * 64 + 4] & 0xFFFFFF, 0x0000FFu);
  bool sawInk = false;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 4; x < 4 + TextWidth("-"); ++x) sawInk |= (pixels[y * 64 + x] & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_TRUE(sawInk);
  EXPECT_EQ(pixels[60 * 64 + 60] & 0xFFFFFF, 0u);
}

}  // namespace

namespace {

// Records what each draw call sent: the corners in the stream (read back at
// the time of the call, the buffer is refilled for the next one) and the
// states it was drawn with.
class VertexRecorder : public testsupport::RecordingDevice {
 public:
  // One draw call as the device saw it. The corners stay empty if the vertices are not of the 3D
  // text layout or the buffer can't be locked.
  struct Drawn {
    uint32_t triangles = 0, stride = 0, fvf = 0, cull = 0, zEnable = 0;
    platform::DeviceMatrix world;
    std::vector<engine::text::Text3DVertex> corners;
  };
  using testsupport::RecordingDevice::RecordingDevice;
  std::vector<Drawn> drawn;

  platform::Result SetStreamSource(uint32_t index, platform::VertexBuffer* buffer, uint32_t offset,
                                   uint32_t stride) override {
    // DrawPrimitive is not told the stride, so it is remembered from here.
    stride_ = stride;
    return testsupport::RecordingDevice::SetStreamSource(index, buffer, offset, stride);
  }
  // Takes its snapshot before passing the call on, while the states set for this draw are still in
  // force; the library puts the caller's states back afterwards.
  platform::Result DrawPrimitive(platform::PrimitiveType type, uint32_t startVertex, uint32_t count) override {
    Drawn d;
    d.triangles = count;
    d.stride = stride_;
    d.fvf = GetFVF();
    d.cull = GetRenderState(platform::RenderState::CullMode);
    d.zEnable = GetRenderState(platform::RenderState::ZEnable);
    d.world = GetTransform(platform::TransformState::World);
    void* data = nullptr;
    // The stride tells 3D text from other vertex layouts, whose bytes must not be read as
    // Text3DVertex.
    if (stream && stride_ == sizeof(engine::text::Text3DVertex) &&
        stream->Lock(0, 0, &data, platform::lock::kReadOnly) == platform::Result::Ok) {
      // Three corners per triangle, copied from the start of the buffer, so a full batch of 100
      // triangles gives 300 corners.
      d.corners.resize(count * 3);
      std::memcpy(d.corners.data(), data, d.corners.size() * sizeof(engine::text::Text3DVertex));
      stream->Unlock();
    }
    drawn.push_back(d);
    return testsupport::RecordingDevice::DrawPrimitive(type, startVertex, count);
  }

 private:
  uint32_t stride_ = 0;
};

// Copies the elements in their stored order, without transposing; both types must lay out the
// matrix in the same way.
platform::DeviceMatrix ToDevice(const platform::math::Mat4& m) {
  platform::DeviceMatrix d;
  std::memcpy(d.m, m.m, sizeof d.m);
  return d;
}

class Text3DTest : public DrawTest {
 protected:
  VertexRecorder& Recorder() { return *recorder_; }
  void StartRecording() {
    platform::PresentParams params;
    auto recorder = std::make_unique<VertexRecorder>(platform::CreateNullDevice(params));
    // Ownership moves to the fixture in the next call, so this plain pointer is kept for access to
    // the recordings. It is valid until TearDown releases the device.
    recorder_ = recorder.get();
    Start(std::move(recorder));
  }
  VertexRecorder* recorder_ = nullptr;
};

TEST_F(Text3DTest, QuadsLieInTheXYPlaneAtATenthOfTheirPixels) {
  StartRecording();
  SetTextFont("Arial");
  SetTextSize(20);
  // Sizes from the font's own measures: a cell is its advance plus one
  // texel of edge wide, its height plus one tall.
  const float cellW = static_cast<float>(TextWidth("x") + 1) / 10.0f;
  const float cellH = static_cast<float>(TextHeight("x") + 1) / 10.0f;
  const float advance = static_cast<float>(TextWidth("x")) / 10.0f;
  ASSERT_EQ(TextHeight("x"), 20);

  DrawText3D(std::string(60, 'x').c_str());
  std::vector<VertexRecorder::Drawn>& drawn = Recorder().drawn;
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].triangles, 100u);
  EXPECT_EQ(drawn[1].triangles, 20u);
  for (const VertexRecorder::Drawn& d : drawn) {
    // Eight floats per vertex: three for position, three for the normal and two for the texture
    // coordinates.
    EXPECT_EQ(d.stride, 32u);
    EXPECT_EQ(d.fvf, platform::fvf::kXyz | platform::fvf::kNormal | platform::fvf::Tex(1));
    EXPECT_EQ(d.cull, static_cast<uint32_t>(platform::Cull::None));
    EXPECT_EQ(d.zEnable, 0u);
    EXPECT_EQ(d.world, platform::DeviceMatrix::Identity()) << "text stands at the origin";
    for (const engine::text::Text3DVertex& v : d.corners) {
      ASSERT_EQ(v.z, 0.0f);
      ASSERT_EQ(v.nx, 0.0f);
      ASSERT_EQ(v.ny, 0.0f);
      ASSERT_EQ(v.nz, -1.0f);
    }
  }
  // Character k of the second batch (50 + k) spans [(50 + k) advances, + cellW] x [-cellH, 0].
  for (int batch = 0; batch < 2; ++batch) {
    for (size_t k = 0; k < drawn[batch].corners.size() / 6; ++k) {
      const engine::text::Text3DVertex* q = &drawn[batch].corners[k * 6];
      // The position carries on across batches: the first character of the second batch starts at
      // 50 advances, not at 0.
      float left = static_cast<float>(batch * 50 + static_cast<int>(k)) * advance;
      SCOPED_TRACE("character " + std::to_string(batch * 50 + k));
      // Bottom-left, top-left, bottom-right, then top-right, bottom-right, top-left.
      const float want[6][2] = {{left, -cellH}, {left, 0}, {left + cellW, -cellH},
                                {left + cellW, 0}, {left + cellW, -cellH}, {left, 0}};
      for (int c = 0; c < 6; ++c) {
        // The tolerance grows with the distance from the origin, since float error does too; y
        // stays within one line and needs no such allowance.
        ASSERT_NEAR(q[c].x, want[c][0], 1e-4f * (1.0f + std::fabs(want[c][0]))) << "corner " << c;
        ASSERT_NEAR(q[c].y, want[c][1], 1e-5f) << "corner " << c;
      }
      // Corners 1 and 3 are top-left and top-right, so u must grow to the right; otherwise the
      // glyph would be mirrored.
      EXPECT_LT(q[1].u, q[3].u);
      EXPECT_LT(q[1].v, q[0].v) << "the top of the glyph is the top of the quad";
    }
  }

  // A line feed starts the next line one cell lower at x = 0; other control codes draw nothing.
  struct Case {
    const char* text;
    size_t triangles;
    float lastLeft, lastTop;  // of the last character's quad
  };
  // A tab neither draws nor moves the pen, so the second x in "x\tx" sits one advance in. Two line
  // feeds add up even with no characters between them, giving -2 * cellH.
  const std::vector<Case> cases = {
      {"xx\nx", 6, 0.0f, -cellH},
      {"x\tx", 4, advance, 0.0f},
      {"\n\nx", 2, 0.0f, -2 * cellH},
  };
  for (const Case& c : cases) {
    drawn.clear();
    DrawText3D(c.text);
    ASSERT_EQ(drawn.size(), 1u) << c.text;
    EXPECT_EQ(drawn[0].triangles, c.triangles) << c.text;
    // Five from the end is corner 1, the top-left, of the last six. With 6 triangles there are 18
    // corners, and index 13 is 12 + 1.
    const engine::text::Text3DVertex& topLeft = drawn[0].corners[drawn[0].corners.size() - 5];
    EXPECT_NEAR(topLeft.x, c.lastLeft, 1e-5f) << c.text;
    EXPECT_NEAR(topLeft.y, c.lastTop, 1e-5f) << c.text;
  }
  drawn.clear();
  DrawText3D("");
  DrawText3D(nullptr);
  DrawText3D("\n\t");
  EXPECT_TRUE(drawn.empty());

  // The positional record's matrix is the world transform of the draw.
  platform::math::Mat4 moved = platform::math::MatrixTranslation(3.0f, -2.0f, 7.0f);
  // Callers place 3D text through this module-wide record; the earlier draws saw the identity
  // because that is its starting value.
  std::memcpy(engine::text::Module().position.matrix, moved.m, sizeof moved.m);
  DrawText3D("x");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].world, ToDevice(moved));
}

TEST_F(Text3DTest, PositionRecordHeader) {
  engine::core::PositionRecord record;
  // The fill pattern makes sure that the values checked below were written by InitRecordHeader and
  // weren't there by chance.
  std::memset(&record, 0x5A, sizeof record);
  // The field behind the header must keep its 42, which shows that the initialiser writes no
  // further than the header when the record is part of a larger one.
  struct Embedding {
    engine::core::PositionRecord header;
    float after = 42.0f;
  } embedded;
  embedded.header = record;
  engine::core::InitRecordHeader(embedded.header);
  const engine::core::PositionRecord& h = embedded.header;
  // The initialiser leaves an all-zero matrix, not an identity. Whoever uses such a record as a
  // transform must fill in the matrix first, as the text library does for its own.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(h.matrix[r][c], 0.0f);
  const float look[3] = {0, 0, 1}, up[3] = {0, 1, 0}, right[3] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(h.look[i], look[i]);
    EXPECT_EQ(h.up[i], up[i]);
    EXPECT_EQ(h.right[i], right[i]);
  }
  EXPECT_EQ(h.flag, 0);
  EXPECT_EQ(embedded.after, 42.0f);

  // The text library's own record starts at the origin, also after a device reset.
  StartRecording();
  for (int pass = 0; pass < 2; ++pass) {
    const engine::core::PositionRecord& own = engine::text::Module().position;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(own.matrix[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
    EXPECT_EQ(own.look[2], 1.0f);
    // Spoils the record at the end of a pass, so the second pass succeeds only if the reset
    // rebuilt it.
    engine::text::Module().position.matrix[0][0] = 5.0f;
    engine::text::RefreshD3D(0);
    engine::text::RefreshD3D(1);
  }
}

TEST_F(Text3DTest, DeviceStatesAfterTheCallEqualThoseBefore) {
  StartRecording();
  platform::Device& d = *device_;
  using platform::RenderState;
  using platform::SamplerState;
  using platform::TextureStageState;
  // Values unlike the ones text drawing uses.
  const std::vector<std::pair<RenderState, uint32_t>> renderStates = {
      {RenderState::ZEnable, 1u},
      {RenderState::AlphaBlendEnable, 0u},
      {RenderState::SrcBlend, static_cast<uint32_t>(platform::Blend::One)},
      {RenderState::DestBlend, static_cast<uint32_t>(platform::Blend::Zero)},
      {RenderState::CullMode, static_cast<uint32_t>(platform::Cull::CW)},
      {RenderState::FillMode, static_cast<uint32_t>(platform::Fill::Wireframe)},
      {RenderState::FogEnable, 1u},
      {RenderState::StencilEnable, 1u},
  };
  for (auto [state, value] : renderStates) d.SetRenderState(state, value);
  d.SetTextureStageState(0, TextureStageState::ColorOp, platform::TextureOp::SelectArg1);
  d.SetTextureStageState(1, TextureStageState::ColorOp, platform::TextureOp::Modulate);
  d.SetSamplerState(0, SamplerState::MinFilter, platform::TextureFilter::Point);
  d.SetSamplerState(0, SamplerState::MagFilter, platform::TextureFilter::Point);
  d.SetFVF(platform::fvf::kXyz | platform::fvf::kDiffuse);
  // A rotated world matrix differs from the identity, so the checks can tell which of the two a
  // draw used.
  platform::DeviceMatrix world = ToDevice(platform::math::MatrixRotationY(0.5f));
  d.SetTransform(platform::TransformState::World, world);

  std::string sixty(60, 'q');
  // Both ways of drawing must leave the device as they found it. Sixty characters force two
  // batches, so restoring is tested after a split draw as well.
  for (int call = 0; call < 2; ++call) {
    Recorder().drawn.clear();
    if (call == 0) DrawText3D(sixty.c_str()); else DrawTextAt(1, 1, sixty.c_str());
    ASSERT_EQ(Recorder().drawn.size(), 2u);
    // 3D text replaces the world transform with its own record's matrix for the draw, while flat
    // text leaves the caller's in place.
    EXPECT_EQ(Recorder().drawn[0].world, call == 0 ? platform::DeviceMatrix::Identity() : world);
    for (auto [state, value] : renderStates)
      EXPECT_EQ(d.GetRenderState(state), value) << "call " << call << " state " << static_cast<uint32_t>(state);
    EXPECT_EQ(d.GetTextureStageState(0, TextureStageState::ColorOp),
              static_cast<uint32_t>(platform::TextureOp::SelectArg1));
    EXPECT_EQ(d.GetTextureStageState(1, TextureStageState::ColorOp),
              static_cast<uint32_t>(platform::TextureOp::Modulate));
    EXPECT_EQ(d.GetSamplerState(0, SamplerState::MinFilter), static_cast<uint32_t>(platform::TextureFilter::Point));
    EXPECT_EQ(d.GetSamplerState(0, SamplerState::MagFilter), static_cast<uint32_t>(platform::TextureFilter::Point));
    EXPECT_EQ(d.GetFVF(), platform::fvf::kXyz | platform::fvf::kDiffuse);
    EXPECT_EQ(d.GetTexture(0), nullptr);
    EXPECT_EQ(d.GetTransform(platform::TransformState::World), world);
  }
}

TEST_F(Text3DTest, DrawnThroughACameraLitFromThePlayersSide) {
  constexpr uint32_t kWidth = 160, kHeight = 96;
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = kWidth;
  desc.height = kHeight;
  window_ = platform::CreateWindow(desc);
  ASSERT_NE(window_, nullptr);
  platform::PresentParams params;
  params.backBufferWidth = kWidth;
  params.backBufferHeight = kHeight;
  std::unique_ptr<platform::Device> device = platform::CreateDevice(window_.get(), params);
  if (!device || device->IsNull()) GTEST_FAIL() << "no OpenGL device here";
  Start(std::move(device));
  platform::Device& d = *device_;
  namespace pm = platform::math;

  SetTextFont("Arial");
  SetTextSize(24);
  // A camera in front of the text (on its -z side), looking slightly down
  // and from the right, so the two lines recede in perspective.
  pm::Mat4 view = pm::MatrixLookAtLH({7.0f, 0.5f, -5.0f}, {4.2f, -1.6f, 0.0f}, {0.0f, 1.0f, 0.0f});
  // The aspect ratio is that of the back buffer, 160 / 96, so that glyphs are not stretched.
  pm::Mat4 projection = pm::MatrixPerspectiveFovLH(1.0f, static_cast<float>(kWidth) / kHeight, 1.0f, 100.0f);
  d.SetTransform(platform::TransformState::View, ToDevice(view));
  d.SetTransform(platform::TransformState::Projection, ToDevice(projection));
  // Lit by a white light shining along +z: only a face whose normal points
  // back at the camera (-z) receives it.
  platform::Light light;
  light.type = platform::LightType::Directional;
  light.diffuse = {1, 1, 1, 1};
  light.direction = {0, 0, 1};
  d.SetLight(0, light);
  d.LightEnable(0, true);
  platform::Material material;
  material.diffuse = {1, 1, 1, 1};
  d.SetMaterial(material);
  d.SetRenderState(platform::RenderState::Lighting, 1u);

  // A program left bound by the caller does not draw the text (it would
  // paint it red) and is bound again afterwards.
  std::string log;
  std::unique_ptr<platform::ShaderProgram> red =
      d.CreateShaderProgram("", "#version 130\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n", &log);
  ASSERT_NE(red, nullptr) << log;
  d.SetShaderProgram(red.get());

  d.BeginScene();
  // The clear colour is neither black nor white, so unlit glyphs, lit glyphs and untouched
  // background all look different.
  d.Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF202840, 1.0f, 0);
  DrawText3D("Valtoria\n1939");
  d.EndScene();
  EXPECT_EQ(d.GetShaderProgram(), red.get());
  // Unbound while the program still exists; red is destroyed at the end of this function, before
  // TearDown releases the device.
  d.SetShaderProgram(nullptr);
  std::vector<uint32_t> pixels = d.ReadPixels(d.GetBackBuffer());
  ASSERT_EQ(pixels.size(), kWidth * kHeight);

  // Where the quads land, from their corners through the camera on the CPU.
  std::vector<engine::text::Text3DVertex> corners = engine::text::LayoutText3D("Valtoria\n1939");
  // View comes first, then projection. No world matrix is needed because the position record is
  // still the identity.
  pm::Mat4 viewProjection = pm::MatrixMultiply(view, projection);
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (const engine::text::Text3DVertex& v : corners) {
    pm::Vec3 clip = pm::Vec3TransformCoord({v.x, v.y, v.z}, viewProjection);
    // Maps -1..1 to pixels and turns y over, since rows count downwards: the centre (0, 0) lands
    // on (80, 48).
    float sx = (clip.x + 1.0f) * 0.5f * kWidth, sy = (1.0f - clip.y) * 0.5f * kHeight;
    minX = std::min(minX, sx), maxX = std::max(maxX, sx);
    minY = std::min(minY, sy), maxY = std::max(maxY, sy);
  }
  // The whole text must lie within the picture, otherwise the inside and outside checks below
  // would miss the part that is cut off.
  ASSERT_GT(minX, 0.0f);
  ASSERT_LT(maxX, static_cast<float>(kWidth));
  ASSERT_GT(minY, 0.0f);
  ASSERT_LT(maxY, static_cast<float>(kHeight));
  int bright = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint32_t p = pixels[y * kWidth + x] & 0xFFFFFF;
      // The box is widened by a pixel on each side, because edges that fall between pixels may
      // colour the neighbouring one.
      bool inside = x + 1 >= minX && x <= maxX + 1 && y + 1 >= minY && y <= maxY + 1;
      if (!inside) { ASSERT_EQ(p, 0x202840u) << "outside the text at " << x << "," << y; }
      // All three channels must be nearly full, so neither the background nor a red glyph from the
      // caller's program is counted.
      bright += (p >> 16) >= 0xF0 && ((p >> 8) & 0xFF) >= 0xF0 && (p & 0xFF) >= 0xF0;
    }
  }
  // Facing the light, the white glyphs are lit in full where they cover
  // whole pixels; facing away they would be black.
  EXPECT_GT(bright, 50);
  testsupport::CompareWithReference(pixels, kWidth, kHeight, "text3d_camera", 3);
}

}  // namespace
