// 2D drawing on the real device (SDL offscreen): pixels read back against
// Direct3D 9's rules and the colour rules of the 2D commands.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/commands/draw2d.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/draw2d/draw2d.h"
#include "platform/device.h"
#include "platform/window.h"

namespace {

// Draws with the 2D commands on an offscreen device and compares the pixels read back with
// expected colours. The fixture builds a window, a device and a link table, then starts the draw2d
// module; the tests call the global commands or the entries that FillEntries put in the table.
// Core data carries the shared state: CurrentSurface, CurrentBitmap and the display size decide
// the target and its limits, so the fixture sets them before drawing and drops the pointers before
// the device dies. Results come back by two paths: Pixels reads the whole back buffer from the
// device, Point asks the module for one pixel.
constexpr int kSize = 64;
// At file scope because GetDirect3DDevice is given a lambda without captures, which can reach a
// global but not a member of the fixture.
platform::Device* g_device = nullptr;

class Draw2dTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(platform::Backend::Real);
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    platform::WindowDesc desc;
    desc.width = desc.height = kSize;
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    platform::PresentParams p;
    p.backBufferWidth = p.backBufferHeight = kSize;
    device_ = platform::CreateDevice(window_.get(), p);
    ASSERT_NE(device_, nullptr);
    // The tests need real pixels, so a null device ends the setup here.
    ASSERT_FALSE(device_->IsNull());
    g_device = device_.get();
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    links_.display.GetDirect3DDevice = [] { return g_device; };
    core_->CurrentSurface = device_->GetBackBuffer();
    core_->CurrentBitmap = 0;
    core_->DisplayWidth = core_->DisplayHeight = kSize;
    engine::draw2d::FillEntries(links_);
    ASSERT_EQ(engine::draw2d::Constructor(), 1);
    engine::draw2d::SetErrorHandler(engine::core::ErrorState());
    engine::draw2d::PassCoreData(core_);
    // Opaque black is the background that the tests expect, as 0xFF000000, wherever nothing was
    // drawn.
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000, 1, 0);
  }
  void TearDown() override {
    // The module shuts down while the device and window still exist. The borrowed pointers go
    // next, and the owners last, the device before its window.
    engine::draw2d::Destructor();
    core_->Links = nullptr;
    core_->CurrentSurface = nullptr;
    g_device = nullptr;
    device_.reset();
    window_.reset();
  }
  std::vector<uint32_t> Pixels() { return device_->ReadPixels(device_->GetBackBuffer()); }
  // Rows follow each other without padding: pixel (5, 7) is element 7 * 64 + 5 = 453. There is no
  // range check, so x and y must lie in 0 to 63.
  uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * kSize + x]; }

  // A 16-bit back buffer, as a full-screen 16-bit mode has.
  void UseSixteenBits() {
    // Starting from the present parameters keeps the size, so that only the format changes.
    platform::PresentParams p = device_->Params();
    p.backBufferFormat = platform::Format::R5G6B5;
    ASSERT_EQ(device_->Reset(p), platform::Result::Ok);
    // A reset can replace the back buffer, so the surface is fetched again before the module is
    // refreshed and anything is drawn.
    core_->CurrentSurface = device_->GetBackBuffer();
    engine::draw2d::RefreshD3D(0);
    engine::draw2d::RefreshD3D(1);
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000, 1, 0);
  }

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::Device> device_;
  engine::core::CoreData* core_ = nullptr;
  // Core data points at this member, which lives only as long as one test's fixture; TearDown
  // therefore nulls Links.
  engine::core::ModuleLinkTable links_;
};

// Only the low byte of each channel counts: 300 - 256 = 44 = 0x2C, -1 becomes 255 and 256 becomes
// 0, without spilling into the neighbouring channel. Alpha comes out as 255, and the RgbR, RgbG
// and RgbB checks show that an alpha of 0x80 does not disturb the channels read back.
TEST(Draw2dColours, PackingTakesEachChannelModulo256) {
  struct Case { int32_t r, g, b; uint32_t want; } cases[] = {
      {300, 0, 0, 0xFF2C0000}, {255, 255, 255, 0xFFFFFFFF}, {0, 0, 0, 0xFF000000},
      {-1, 256, 1, 0xFFFF0001}, {18, 52, 86, 0xFF123456},
  };
  for (const auto& c : cases) EXPECT_EQ(RGB(c.r, c.g, c.b), c.want) << c.r << "," << c.g << "," << c.b;
  EXPECT_EQ(RgbR(0x80123456), 0x12);
  EXPECT_EQ(RgbG(0x80123456), 0x34);
  EXPECT_EQ(RgbB(0x80123456), 0x56);
}

TEST_F(Draw2dTest, BoxesCoverLeftTopInclusiveRightBottomExclusive) {
  SetInk(0xFFFF0000, 0xFF000000);
  // Covers columns 10 to 29 and rows 20 to 24, so the pixels tested are two opposite corners and
  // the first ones beyond the right, bottom and left edges.
  DrawBox(10, 20, 30, 25);
  auto px = Pixels();
  EXPECT_EQ(At(px, 10, 20), 0xFFFF0000u);
  EXPECT_EQ(At(px, 29, 24), 0xFFFF0000u);
  EXPECT_EQ(At(px, 30, 24), 0xFF000000u);
  EXPECT_EQ(At(px, 29, 25), 0xFF000000u);
  EXPECT_EQ(At(px, 9, 20), 0xFF000000u);
  // The core's entry draws the box in the colour it is given.
  links_.draw2d.DrawBox(0, 0, 2, 2, 0xFF00FF00);
  EXPECT_EQ(Point(1, 1), 0xFF00FF00u);
  EXPECT_EQ(Point(2, 2), 0xFF000000u);
}

// A batch of boxes paints exactly what the same boxes cleared one by one
// paint, whatever states the last draw left (a clear ignores them), and leaves
// those states as it found them.
TEST_F(Draw2dTest, BoxBatchPaintsWhatSingleBoxesPaint) {
  using platform::RenderState;
  using platform::TextureStageState;
  const BoxColour boxes[] = {
      {4, 4, 20, 12, 0xFFFF0000},    {10, 8, 30, 30, 0xFF00FF00},  // the later box over the earlier
      {-5, 40, 8, 70, 0xFF0000FF},   {50, 2, 50, 9, 0xFFFFFFFF},   // beyond the target; empty
      {33, 33, 36, 36, 0x80808080},  {60, 60, 64, 64, 0xFF123456},
  };
  struct Case {
    const char* what;
    std::vector<std::pair<RenderState, uint32_t>> states;
    platform::Viewport viewport{0, 0, kSize, kSize, 0, 1};
    // Switches the device to 16 bits for the rest of the test, so a row that sets this has to come
    // after the 32-bit ones.
    bool sixteenBits = false;
  } cases[] = {
      {"plain", {}},
      {"blending and alpha test",
       {{RenderState::AlphaBlendEnable, 1u}, {RenderState::SrcBlend, 2u /* one */}, {RenderState::DestBlend, 2u},
        {RenderState::AlphaTestEnable, 1u}, {RenderState::AlphaFunc, 1u /* never */}}},
      {"write mask, scissor, fog, culling",
       {{RenderState::ColorWriteEnable, 1u}, {RenderState::ScissorTestEnable, 1u}, {RenderState::FogEnable, 1u},
        {RenderState::FogColor, 0xFF00FFFFu}, {RenderState::CullMode, 2u}, {RenderState::FillMode, 2u}}},
      {"a smaller viewport", {}, {8, 8, 40, 40, 0, 1}},
      {"sixteen bits", {{RenderState::DitherEnable, 1u}}, {0, 0, kSize, kSize, 0, 1}, true},
  };
  // The states of a row are not undone afterwards. The alpha test that never passes, for example,
  // is still set when the write mask row runs, so the order of the rows is part of what is tested.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sixteenBits) UseSixteenBits();
    // Runs before both pictures, so that the single boxes and the batch start from the same
    // background and the same states.
    auto prepare = [&] {
      // Direct3D clears only inside the viewport, so the full one is needed before the background
      // is filled; the row's own viewport follows at the end.
      device_->SetViewport(platform::Viewport{0, 0, kSize, kSize, 0, 1});
      device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF202020, 1, 0);
      // One pixel only: with the scissor test on, a batch that obeyed it would lose nearly all its
      // boxes.
      device_->SetScissorRect(platform::Rect{0, 0, 1, 1});
      for (const auto& [state, value] : c.states) device_->SetRenderState(state, value);
      // Stage 0 now yields the texture factor. A batch drawn through it without setting the stage
      // up would miss the boxes' colours, and one that did not put it back would fail the check of
      // ColorArg1 below.
      device_->SetTextureStageState(0, TextureStageState::ColorOp, platform::TextureOp::SelectArg1);
      device_->SetTextureStageState(0, TextureStageState::ColorArg1, platform::ta::kTFactor);
      device_->SetViewport(c.viewport);
    };
    prepare();
    for (const BoxColour& b : boxes) engine::draw2d::DrawBoxColour(b.x1, b.y1, b.x2, b.y2, b.colour);
    // The picture from single boxes is the reference; the batch must match it in every pixel, with
    // no tolerance.
    const std::vector<uint32_t> one = Pixels();
    prepare();
    DrawBoxes(boxes, std::size(boxes));
    EXPECT_EQ(Pixels(), one);
    for (const auto& [state, value] : c.states)
      EXPECT_EQ(device_->GetRenderState(state), value) << static_cast<uint32_t>(state);
    EXPECT_EQ(device_->GetTextureStageState(0, TextureStageState::ColorArg1), platform::ta::kTFactor);
    EXPECT_EQ(device_->GetViewport(), c.viewport);
  }
  // A few pixels by the rules: the green box over the red one, nothing
  // outside the target, the last pixel of the target reached.
  UseSixteenBits();
  DrawBoxes(boxes, std::size(boxes));
  // (12, 10) lies in both the red box (columns 4 to 19, rows 4 to 11) and the green one (columns
  // 10 to 29, rows 8 to 29), while (8, 8) lies in the red one alone.
  EXPECT_EQ(Point(12, 10), 0xFF00FF00u);
  EXPECT_EQ(Point(8, 8), 0xFFFF0000u);
  // Both pixels belong to the last box, so comparing them with each other avoids spelling out how
  // 0x123456 is rounded to 16 bits.
  EXPECT_EQ(Point(63, 63) & 0xFFFFFFu, Point(60, 60) & 0xFFFFFFu);
  DrawBoxes(nullptr, 3);  // nothing to draw
  DrawBoxes(boxes, 0);
}

TEST_F(Draw2dTest, LinesDrawTheFirstPixelAndNotTheLast) {
  SetInk(0xFFFFFFFF, 0);
  // The second row runs from right to left: 15 is drawn and 5 is not, so the pixel left out
  // belongs to the second point given, not to the right or lower end.
  struct Case { int x1, y1, x2, y2; std::vector<std::pair<int, int>> on, off; } cases[] = {
      {5, 5, 15, 5, {{5, 5}, {10, 5}, {14, 5}}, {{15, 5}, {4, 5}, {10, 4}, {10, 6}}},
      {15, 8, 5, 8, {{15, 8}, {6, 8}}, {{5, 8}, {16, 8}}},
      {20, 10, 20, 20, {{20, 10}, {20, 19}}, {{20, 20}, {21, 15}}},
      {30, 30, 40, 40, {{30, 30}, {35, 35}, {39, 39}}, {{40, 40}, {31, 30}}},
  };
  for (const auto& c : cases) {
    // Without a fresh background, pixels of an earlier line could fail the checks of pixels that
    // must stay black.
    device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000, 1, 0);
    DrawLine(c.x1, c.y1, c.x2, c.y2);
    auto px = Pixels();
    for (auto [x, y] : c.on) EXPECT_EQ(At(px, x, y), 0xFFFFFFFFu) << c.x1 << "," << c.y1 << " at " << x << "," << y;
    for (auto [x, y] : c.off) EXPECT_EQ(At(px, x, y), 0xFF000000u) << c.x1 << "," << c.y1 << " at " << x << "," << y;
  }
}

TEST_F(Draw2dTest, GradientBoxCoversItsRectangleWithTheCornerColours) {
  // With four equal corners the colour is the same everywhere, so this call tests coverage alone.
  DrawGradientBox(10, 10, 20, 20, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00);
  auto px = Pixels();
  EXPECT_EQ(At(px, 10, 10), 0xFF00FF00u);
  EXPECT_EQ(At(px, 19, 19), 0xFF00FF00u);
  EXPECT_EQ(At(px, 20, 15), 0xFF000000u);
  EXPECT_EQ(At(px, 15, 20), 0xFF000000u);
  EXPECT_EQ(At(px, 9, 15), 0xFF000000u);
  // Corners: colour 1 bottom-left, 2 top-left, 3 bottom-right, 4 top-right;
  // the centre has their average.
  device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000, 1, 0);
  // Two triangles sharing a diagonal would give the centre the mean of only two corners: red and
  // white make (255, 128, 128), blue and green (0, 128, 128). The grey expected at (20, 20) needs
  // all four.
  DrawGradientBox(0, 0, 40, 40, 0xFF0000FF, 0xFFFF0000, 0xFFFFFFFF, 0xFF00FF00);
  px = Pixels();
  // Compares red, green and blue, not alpha. Across 40 pixels a channel changes by up to 255 / 40,
  // about 6.4 a pixel on each axis, so a corner pixel one step off both ways differs by about 13,
  // within the 16 allowed.
  auto near = [](uint32_t got, uint32_t want, int tol) {
    for (int s : {0, 8, 16})
      if (std::abs(static_cast<int>((got >> s) & 255) - static_cast<int>((want >> s) & 255)) > tol) return false;
    return true;
  };
  EXPECT_TRUE(near(At(px, 0, 0), 0xFFFF0000, 16)) << std::hex << At(px, 0, 0);
  EXPECT_TRUE(near(At(px, 39, 0), 0xFF00FF00, 16)) << std::hex << At(px, 39, 0);
  EXPECT_TRUE(near(At(px, 0, 39), 0xFF0000FF, 16)) << std::hex << At(px, 0, 39);
  EXPECT_TRUE(near(At(px, 39, 39), 0xFFFFFFFF, 16)) << std::hex << At(px, 39, 39);
  // (255+0+255+0)/4 rounded = 128 red, (0+255+255+0) green, (255+0+255+0) blue.
  EXPECT_TRUE(near(At(px, 20, 20), 0xFF808080, 4)) << std::hex << At(px, 20, 20);
  // Half-transparent corners blend over what is there.
  device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF0000FF, 1, 0);
  // The weight is 0x80 / 255 = 0.502: red becomes 255 * 0.502 = 128 = 0x80, and the blue behind
  // keeps 255 * 0.498 = 127 = 0x7F.
  DrawGradientBox(0, 0, 8, 8, 0x80FF0000, 0x80FF0000, 0x80FF0000, 0x80FF0000);
  EXPECT_TRUE(near(Point(4, 4), 0xFF80007F, 2)) << std::hex << Point(4, 4);
}

TEST_F(Draw2dTest, CirclesFollowTheMidpointSteps) {
  SetInk(0xFFFFFFFF, 0);
  DrawCircle(20, 20, 0);
  EXPECT_EQ(Point(20, 20), 0xFFFFFFFFu);  // radius 0: the centre
  EXPECT_EQ(Point(21, 20), 0xFF000000u);
  // The distance from the centre does not predict these pixels: (2, 3) is 3.6 away and drawn, (2,
  // 2) is 2.8 away and clear.
  DrawCircle(40, 40, 3);
  // Radius 3: (0, 3), (1, 3), (2, 3) and their mirrors; (2, 2) stays clear.
  for (auto [dx, dy] : std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 0}, {3, 1}, {3, 2}, {-2, -3}, {-3, 1}})
    EXPECT_EQ(Point(40 + dx, 40 + dy), 0xFFFFFFFFu) << dx << "," << dy;
  for (auto [dx, dy] : std::vector<std::pair<int, int>>{{2, 2}, {0, 0}, {0, 4}, {-2, -2}})
    EXPECT_EQ(Point(40 + dx, 40 + dy), 0xFF000000u) << dx << "," << dy;
}

TEST_F(Draw2dTest, EllipsesReachTheirRadii) {
  SetInk(0xFFFFFFFF, 0);
  // The radii are horizontal, then vertical, and the tips belong to the figure: 32 + 10 = 42 and
  // 32 + 5 = 37 are drawn, 43 and 38 are not. The clear centre shows that only the outline is
  // drawn.
  DrawEllipse(32, 32, 10, 5);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{32, 37}, {32, 27}, {42, 32}, {22, 32}})
    EXPECT_EQ(Point(x, y), 0xFFFFFFFFu) << x << "," << y;
  EXPECT_EQ(Point(32, 32), 0xFF000000u);
  EXPECT_EQ(Point(43, 32), 0xFF000000u);
  EXPECT_EQ(Point(32, 38), 0xFF000000u);
}

TEST_F(Draw2dTest, DrawingOutsideTheTargetDrawsNothing) {
  SetInk(0xFFFFFFFF, 0);
  auto before = Pixels();
  DrawDot(-1, 0);
  DrawDot(0, -1);
  DrawDot(kSize, 0);  // x = DisplayWidth on the screen
  DrawDot(0, kSize);
  // The extreme values here and below would overflow 32-bit sums such as centre plus radius.
  DrawDotColour(INT32_MAX, INT32_MIN, 0xFFFFFFFF);
  DrawBox(-10, -10, -1, -1);
  DrawBox(100, 100, 200, 200);
  DrawLine(-100, -50, -10, -60);
  DrawGradientBox(200, 200, 300, 300, 1, 2, 3, 4);
  DrawCircle(-500, -500, 3);
  DrawEllipse(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  CopyArea(0, 0, 10, 10, 100, 100);
  CopyArea(0, 0, 10, 10, -5, 0);
  CopyArea(60, 60, 10, 10, 0, 0);  // the destination leaves the target
  LockPixels();  // figures far away while the whole target is locked
  DrawCircle(INT32_MAX, 0, 3);
  DrawEllipse(0, INT32_MIN, 4, 4);
  UnlockPixels();
  EXPECT_EQ(Pixels(), before);
  // Outside the target Point gives 0, alpha included, which differs from a black pixel's
  // 0xFF000000.
  EXPECT_EQ(Point(1000, 1000), 0u);
  EXPECT_EQ(Point(-1, 3), 0u);
  // Only the part inside is drawn.
  DrawCircle(0, 0, 5);
  EXPECT_EQ(Point(5, 0), 0xFFFFFFFFu);
  // On the screen, pixels beyond the display's size are not written even
  // when the surface is larger.
  core_->DisplayWidth = 32;
  DrawDot(40, 1);
  EXPECT_EQ(Point(40, 1), 0u);
  core_->CurrentBitmap = 1;  // a bitmap: the surface's size is the limit
  DrawDot(40, 1);
  EXPECT_EQ(Point(40, 1), 0xFFFFFFFFu);
  core_->CurrentBitmap = 0;
}

TEST_F(Draw2dTest, SixteenBitTargetsStoreR5G6B5AndReadBackByTheScaleRule) {
  UseSixteenBits();
  // Storing drops the low bits: 0x80 gives 128 / 8 = 16 for red and blue and 128 / 4 = 32 for
  // green, packed as 16 << 11 | 32 << 5 | 16 = 0x8410.
  struct Case { uint32_t colour, want; uint16_t stored; } cases[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF},   // 31 x 8.3 and 63 x 4.1 are limited to 255
      {0xFFFF0000, 0xFFFF0000, 0xF800},
      {0xFF808080, 0xFF848384, 0x8410},   // 16 x 8.3 = 132.8, 32 x 4.1 = 131.2: truncated
      {0x00000000, 0xFF000000, 0x0000},   // alpha reads 255
  };
  for (const auto& c : cases) {
    DrawDotColour(3, 4, c.colour);
    EXPECT_EQ(Point(3, 4), c.want) << std::hex << c.colour;
    LockPixels();
    auto* base = reinterpret_cast<uint8_t*>(GetPixelsPointer());
    uint16_t v;
    // Pixel (3, 4) starts four rows of pitch bytes down and three 2-byte pixels in. Reading the
    // raw memory checks the stored value apart from the conversion that Point does.
    std::memcpy(&v, base + 4 * GetPixelsPitch() + 3 * 2, 2);
    EXPECT_EQ(v, c.stored) << std::hex << c.colour;
    UnlockPixels();
  }
}

TEST_F(Draw2dTest, PixelLockGivesRowsOfPitchBytes) {
  EXPECT_EQ(GetPixelsPointer(), 0);
  LockPixels();
  auto* base = reinterpret_cast<uint8_t*>(GetPixelsPointer());
  ASSERT_NE(base, nullptr);
  int32_t pitch = GetPixelsPitch();
  // A row holds at least 64 * 4 = 256 bytes but may be padded, so rows are stepped by the pitch
  // and not by the width.
  EXPECT_GE(pitch, kSize * 4);
  uint32_t colour = 0xFF123456;
  std::memcpy(base + 7 * pitch + 5 * 4, &colour, 4);  // pixel (5, 7)
  // Dots and reads go through the same lock while it is held.
  DrawDotColour(6, 7, 0xFF654321);
  EXPECT_EQ(Point(5, 7), 0xFF123456u);
  uint32_t written;
  std::memcpy(&written, base + 7 * pitch + 6 * 4, 4);
  EXPECT_EQ(written, 0xFF654321u);
  UnlockPixels();
  EXPECT_EQ(GetPixelsPointer(), 0);
  // Read from the device after the unlock, which shows that both the direct write and the dot
  // reached the surface.
  auto px = Pixels();
  EXPECT_EQ(At(px, 5, 7), 0xFF123456u);
  EXPECT_EQ(At(px, 6, 7), 0xFF654321u);
}

TEST_F(Draw2dTest, DotsAfterTheFirstReadNoWholeSurface) {
  DrawBox(0, 0, 4, 4);  // the GPU changed the target
  // The box leaves the newest pixels with the GPU, so the first dot costs one readback. The twenty
  // dots and two reads after it must add none.
  uint64_t reads = device_->Stats().readbacks;
  DrawDotColour(1, 1, 0xFFFF00FF);
  EXPECT_EQ(device_->Stats().readbacks, reads + 1);
  for (int i = 0; i < 20; ++i) DrawDotColour(i, 2, 0xFF00FFFF);
  EXPECT_EQ(Point(1, 1), 0xFFFF00FFu);
  EXPECT_EQ(Point(19, 2), 0xFF00FFFFu);
  EXPECT_EQ(device_->Stats().readbacks, reads + 1);
}

TEST_F(Draw2dTest, CopyAreaScrollsOverlappingRectangles) {
  // One colour per row.
  for (int y = 0; y < kSize; ++y) {
    // Green holds y * 4, at most 252, and blue holds y, so each row has a colour of its own: row
    // 30 is 0xFF00781E.
    SetInk(0xFF000000u | static_cast<uint32_t>(y * 4) << 8 | static_cast<uint32_t>(y), 0);
    DrawBox(0, y, kSize, y + 1);
  }
  auto before = Pixels();
  // The arguments are destination x and y, width, height, then source x and y. Rows 4 to 63 move
  // to 0 to 59, so source and destination overlap.
  CopyArea(0, 0, kSize, kSize - 4, 0, 4);  // up by four rows
  auto after = Pixels();
  for (int y : {0, 1, 30, 59}) EXPECT_EQ(At(after, 10, y), At(before, 10, y + 4)) << y;
  // The last four rows are outside the destination and keep their colours.
  for (int y : {60, 63}) EXPECT_EQ(At(after, 10, y), At(before, 10, y)) << y;
  // Down again by the core's entry form: (dx, dy, left, top, right, bottom).
  links_.draw2d.CopyArea(0, 4, 0, 0, kSize, kSize - 4);
  auto back = Pixels();
  for (int y : {4, 30, 63}) EXPECT_EQ(At(back, 3, y), At(after, 3, y - 4)) << y;
  // A source running off the target is cut at its edge.
  CopyArea(0, 0, 1000, 1000, 32, 32);
  // From (32, 32) only 64 - 32 = 32 pixels are left each way, so (31, 31) is the last pixel copied
  // and comes from (63, 63).
  EXPECT_EQ(Point(0, 0), At(back, 32, 32));
  EXPECT_EQ(Point(31, 31), At(back, 63, 63));
}

TEST_F(Draw2dTest, ClearScreenFillsTheTargetAndHomesTheTextCursor) {
  // Starting away from zero shows that ClearScreen itself homes the cursor.
  core_->TextCursorX = 10;
  core_->TextCursorY = 20;
  ClearScreen(0xFF0A0B0C);
  EXPECT_EQ(core_->TextCursorX, 0);
  EXPECT_EQ(core_->TextCursorY, 0);
  auto px = Pixels();
  EXPECT_EQ(At(px, 0, 0), 0xFF0A0B0Cu);
  EXPECT_EQ(At(px, 63, 63), 0xFF0A0B0Cu);
}

// A plain TEST, so the fixture's SetUp does not run and the link table gets no device function.
// The commands must return quietly, and even after LockPixels the pointer stays 0.
TEST(Draw2dWithoutDevice, CommandsDoNothing) {
  engine::core::ModuleLinkTable links;
  engine::core::GetCoreData()->Links = &links;
  engine::draw2d::Constructor();
  engine::draw2d::PassCoreData(engine::core::GetCoreData());
  DrawLine(0, 0, 10, 10);
  DrawBox(0, 0, 10, 10);
  DrawDot(1, 1);
  DrawCircle(5, 5, 3);
  CopyArea(0, 0, 1, 1, 2, 2);
  LockPixels();
  EXPECT_EQ(GetPixelsPointer(), 0);
  EXPECT_EQ(Point(1, 1), 0u);
  engine::draw2d::Destructor();
  // The table is a local variable, so core data must let go of it before the test returns.
  engine::core::GetCoreData()->Links = nullptr;
}

}  // namespace
