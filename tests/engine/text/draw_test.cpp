#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/text.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/text/text.h"
#include "engine/text/text_module.h"
#include "platform/device.h"
#include "platform/window.h"

namespace {

platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }

// The text library on a device handed out by a stand-in display library.
class DrawTest : public ::testing::Test {
 protected:
  void Start(std::unique_ptr<platform::Device> device) {
    device_ = std::move(device);
    ASSERT_NE(device_, nullptr);
    g_device = device_.get();
    links_.display.GetDirect3DDevice = &CurrentDevice;
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    core_->InkForeground = 0xFFFFFFFF;
    core_->InkBackground = 0;
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::text::Constructor();
    engine::text::SetErrorHandler(engine::core::ErrorState());
    engine::text::PassCoreData(core_);
  }
  void TearDown() override {
    engine::text::Destructor();  // releases the textures before their device goes
    core_->Links = nullptr;
    g_device = nullptr;
    device_.reset();
    window_.reset();
  }

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::Device> device_;
  engine::core::ModuleLinkTable links_;
  engine::core::CoreData* core_ = nullptr;
};

TEST_F(DrawTest, BatchesOfFiftyCharactersAndStatesPutBack) {
  platform::PresentParams params;
  Start(platform::CreateNullDevice(params));
  platform::Device& d = *device_;
  d.SetRenderState(platform::RenderState::ZEnable, 1u);
  d.SetRenderState(platform::RenderState::AlphaBlendEnable, 0u);
  d.SetRenderState(platform::RenderState::CullMode, platform::Cull::None);
  d.SetTextureStageState(1, platform::TextureStageState::ColorOp, platform::TextureOp::Modulate);
  d.SetFVF(platform::fvf::kXyz);

  struct Case {
    std::string text;
    uint64_t draws, primitives;
  };
  const std::vector<Case> cases = {
      {std::string(60, 'x'), 2, 120},  // 100 and 20 triangles
      {std::string(50, 'x'), 1, 100},
      {"a\tb\nc", 1, 6},
      {"\t\n", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    platform::DeviceStats before = d.Stats();
    DrawTextAt(3, 4, c.text.c_str());
    EXPECT_EQ(d.Stats().drawCalls - before.drawCalls, c.draws) << c.text;
    EXPECT_EQ(d.Stats().primitives - before.primitives, c.primitives) << c.text;
  }
  platform::DeviceStats before = d.Stats();
  DrawCenteredText(10, 10, "");
  DrawTextAt(10, 10, nullptr);
  EXPECT_EQ(d.Stats().drawCalls, before.drawCalls);

  EXPECT_EQ(d.GetRenderState(platform::RenderState::ZEnable), 1u);
  EXPECT_EQ(d.GetRenderState(platform::RenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(d.GetRenderState(platform::RenderState::CullMode), static_cast<uint32_t>(platform::Cull::None));
  EXPECT_EQ(d.GetTextureStageState(1, platform::TextureStageState::ColorOp),
            static_cast<uint32_t>(platform::TextureOp::Modulate));
  EXPECT_EQ(d.GetFVF(), platform::fvf::kXyz);
  EXPECT_EQ(d.GetTexture(0), nullptr);
}

TEST_F(DrawTest, DeviceResetStartsOverWithTheDefaultFont) {
  platform::PresentParams params;
  Start(platform::CreateNullDevice(params));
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
  uint64_t draws = device_->Stats().drawCalls;
  DrawTextAt(0, 0, "still drawn");
  EXPECT_EQ(device_->Stats().drawCalls, draws + 1);
}

TEST_F(DrawTest, AtlasRespectsTheDeviceTextureLimit) {
  platform::PresentParams params;
  auto device = platform::CreateNullDevice(params);
  platform::Caps caps = device->GetCaps();
  caps.maxTextureWidth = caps.maxTextureHeight = 512;
  device->SetCaps(caps);
  Start(std::move(device));
  SetTextFont("Arial");
  SetTextSize(90);
  const engine::text::FontAtlas& atlas = *engine::text::Module().atlas;
  EXPECT_EQ(atlas.width, 512);
  EXPECT_LT(atlas.scale, 1.0f);
  // Drawn at the asked size all the same: advances and cells are unscaled.
  EXPECT_NEAR(TextHeight("A"), 90, 3);
}

TEST_F(DrawTest, DrawnPixelsMatchTheAtlas) {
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
  if (!device || device->IsNull()) GTEST_SKIP() << "no OpenGL device here";
  Start(std::move(device));
  platform::Device& d = *device_;

  SetTextFont("Arial");
  SetTextSize(24);
  d.BeginScene();
  d.Clear(0, nullptr, platform::clear::kTarget, 0xFF000000, 1.0f, 0);
  DrawTextAt(6, 5, "\xdf\xfc" "A");
  d.EndScene();
  std::vector<uint32_t> pixels = d.ReadPixels(d.GetBackBuffer());
  ASSERT_EQ(pixels.size(), 160u * 64u);

  // Each character's cell lands texel for texel at its pen position.
  const engine::text::FontAtlas& atlas = *engine::text::Module().atlas;
  int32_t penX = 6;
  int lit = 0;
  for (unsigned char c : std::string("\xdf\xfc" "A")) {
    const engine::text::GlyphRect& r = atlas.rects[c - 32];
    int32_t cellX = static_cast<int32_t>(std::lround(r.uLeft * atlas.width));
    int32_t cellY = static_cast<int32_t>(std::lround(r.vTop * atlas.height));
    int32_t cellW = static_cast<int32_t>(std::lround((r.uRight - r.uLeft) * atlas.width));
    int32_t cellH = static_cast<int32_t>(std::lround((r.vBottom - r.vTop) * atlas.height));
    for (int32_t y = 0; y < cellH; ++y) {
      for (int32_t x = 0; x < cellW; ++x) {
        uint32_t alpha = atlas.texels[static_cast<size_t>(cellY + y) * atlas.width + cellX + x] >> 12;
        if (alpha == 0) continue;  // neighbours' cells may overlap blank parts
        // White blended over black by the texel's coverage.
        uint32_t pixel = pixels[static_cast<size_t>(5 + y) * 160 + penX + x];
        ASSERT_NEAR(static_cast<int>(pixel & 0xFF), static_cast<int>(alpha * 17), 4)
            << "code " << int(c) << " at " << x << "," << y;
        lit += alpha == 15;
      }
    }
    penX += TextWidth(std::string(1, static_cast<char>(c)).c_str());
  }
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
  if (!device || device->IsNull()) GTEST_SKIP() << "no OpenGL device here";
  Start(std::move(device));
  platform::Device& d = *device_;
  SetTextFont("Arial");
  SetTextSize(24);
  SetTextOpaque();
  core_->InkForeground = 0xFFFFFFFF;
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
