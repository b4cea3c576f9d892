#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/bitmap/bitmap.h"
#include "engine/commands/bitmap.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "platform/window.h"

namespace {

namespace pimg = platform::image;

platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }

class BitmapTest : public ::testing::Test {
 protected:
  void Start(std::unique_ptr<platform::Device> device) {
    platform::fs::ResetFolders();
    device_ = std::move(device);
    ASSERT_NE(device_, nullptr);
    g_device = device_.get();
    links_.display.GetDirect3DDevice = &CurrentDevice;
    engine::memblock::FillEntries(links_);
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    core_->BackBuffer = device_->GetBackBuffer();
    core_->DepthSurface = device_->GetDepthStencilSurface();
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::ErrorState()->code = 0;
    engine::bitmap::Constructor();
    engine::bitmap::SetErrorHandler(engine::core::ErrorState());
    engine::bitmap::PassCoreData(core_);
    engine::memblock::Constructor();
    engine::memblock::PassCoreData(core_);
  }
  void SetUp() override {
    platform::PresentParams params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 48;
    Start(platform::CreateNullDevice(params));
  }
  void TearDown() override {
    engine::bitmap::Destructor();
    engine::memblock::Destructor();
    core_->Links = nullptr;
    core_->BackBuffer = core_->DepthSurface = core_->CurrentSurface = nullptr;
    g_device = nullptr;
    device_.reset();
    window_.reset();
  }
  int32_t Code() const { return engine::core::ErrorState()->code; }
  void ClearCode() { engine::core::ErrorState()->code = 0; }
  // The current bitmap's pixels (RGB only), row by row.
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> p = device_->ReadPixels(core_->CurrentSurface);
    for (uint32_t& v : p) v &= 0xFFFFFF;
    return p;
  }
  // Fills a rectangle of the current bitmap with a colour.
  void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    platform::Rect r{left, top, right, bottom};
    device_->Clear(1, &r, platform::clear::kTarget, colour, 1.0f, 0);
  }

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::Device> device_;
  engine::core::ModuleLinkTable links_;
  engine::core::CoreData* core_ = nullptr;
};

TEST_F(BitmapTest, CreateReplacesWithABlackBitmapAndBecomesCurrent) {
  CreateBitmap(1, 8, 4);
  Fill(0, 0, 8, 4, 0xFFFFFFFFu);
  CreateBitmap(1, 6, 5);
  EXPECT_EQ(GetCurrentBitmap(), 1);
  EXPECT_EQ(BitmapWidth(1), 6);
  EXPECT_EQ(BitmapHeight(1), 5);
  EXPECT_EQ(BitmapDepth(1), 32);
  EXPECT_EQ(Pixels(), std::vector<uint32_t>(30, 0u));
  // Drawing goes back to the screen after SetCurrentBitmap(0).
  SetCurrentBitmap(0);
  Fill(0, 0, 2, 2, 0xFF00FF00u);
  EXPECT_EQ(Pixels()[0], 0x00FF00u);
  SetCurrentBitmap(1);
  EXPECT_EQ(Pixels()[0], 0u);
  EXPECT_EQ(BitmapExists(0), 1);
  DeleteBitmap(1);
  EXPECT_EQ(GetCurrentBitmap(), 0);
  EXPECT_EQ(BitmapExists(1), 0);
}

TEST_F(BitmapTest, NumbersAndMissingBitmapsRaiseTheirCodes) {
  struct Case {
    void (*apply)();
    int32_t code;
  };
  const std::vector<Case> cases = {
      {[] { CreateBitmap(0, 4, 4); }, 1001},  {[] { CreateBitmap(22000001, 4, 4); }, 1001},
      {[] { SetCurrentBitmap(-1); }, 1001},   {[] { SetCurrentBitmap(3); }, 1002},
      {[] { BitmapWidth(3); }, 1002},         {[] { CopyBitmap(0, 3); }, 1002},
      {[] { DeleteBitmap(3); }, 1002},        {[] { LoadBitmap("absent.png", 2); }, 1003},
      {[] { RotateBitmap(0, 90); }, 116},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    ClearCode();
    cases[i].apply();
    EXPECT_EQ(Code(), cases[i].code) << i;
  }
  EXPECT_EQ(BitmapWidth(0), 64);
}

TEST_F(BitmapTest, CopyBetweenSizesCopiesTheOverlap) {
  CreateBitmap(1, 10, 5);
  Fill(0, 0, 10, 5, 0xFF0000FFu);
  Fill(5, 0, 10, 5, 0xFFFF0000u);
  CreateBitmap(2, 6, 8);
  CopyBitmap(1, 2);
  std::vector<uint32_t> p = Pixels();
  ASSERT_EQ(p.size(), 48u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t expected = y >= 5 ? 0u : x < 5 ? 0x0000FFu : 0xFF0000u;
      EXPECT_EQ(p[y * 6 + x], expected) << x << "," << y;
    }
  // Stretching a 2 x 1 area onto 4 x 2 samples the nearest pixels.
  CopyBitmapArea(1, 4, 0, 6, 1, 2, 0, 0, 4, 2);
  p = Pixels();
  EXPECT_EQ((std::vector<uint32_t>(p.begin(), p.begin() + 4)), (std::vector<uint32_t>{0xFF, 0xFF, 0xFF0000, 0xFF0000}));
  EXPECT_EQ(p[6 + 3], 0xFF0000u);
  // Rectangles reaching outside either bitmap are cut, not written past the end.
  CopyBitmapArea(1, 0, 0, 10, 5, 2, 3, 6, 13, 11);
  EXPECT_EQ(Pixels()[7 * 6 + 3], 0x0000FFu);
}

TEST_F(BitmapTest, LoadIntoAnExistingBitmapKeepsItsSize) {
  pimg::Picture picture;
  picture.width = 16;
  picture.height = 12;
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 16; ++x) picture.pixels.push_back(0xFF000000u | x << 16 | y);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("picture.png", pimg::Encode(pimg::SaveFormat::Png, picture)));
  CreateBitmap(4, 8, 6);
  LoadBitmap("picture.png", 4);
  ASSERT_EQ(Code(), 0);
  EXPECT_EQ(BitmapWidth(4), 8);
  std::vector<uint32_t> p = Pixels();
  EXPECT_EQ(p[5 * 8 + 7], 0x070005u);
  LoadBitmap("picture.png", 5);
  EXPECT_EQ(BitmapWidth(5), 16);
  EXPECT_EQ(GetCurrentBitmap(), 5);
  EXPECT_EQ(Pixels()[11 * 16 + 15], 0x0F000Bu);
}

TEST_F(BitmapTest, MirrorFlipFadeAndBlurAgainstReadBackPixels) {
  CreateBitmap(1, 4, 3);
  Fill(0, 0, 1, 1, 0xFFFF0000u);  // top-left red
  Fill(3, 2, 4, 3, 0xFF00FF00u);  // bottom-right green
  MirrorBitmap(1);
  std::vector<uint32_t> p = Pixels();
  EXPECT_EQ(p[3], 0xFF0000u);
  EXPECT_EQ(p[2 * 4 + 0], 0x00FF00u);
  EXPECT_EQ(BitmapMirrored(1), 1);
  MirrorBitmap(1);
  EXPECT_EQ(BitmapMirrored(1), 0);
  EXPECT_EQ(Pixels()[0], 0xFF0000u);
  FlipBitmap(1);
  p = Pixels();
  EXPECT_EQ(p[2 * 4 + 0], 0xFF0000u);
  EXPECT_EQ(p[3], 0x00FF00u);
  EXPECT_EQ(BitmapFlipped(1), 1);

  CreateBitmap(2, 3, 3);
  Fill(0, 0, 3, 3, 0xFFFFFFFFu);
  FadeBitmap(2, 150);  // above 100: nothing
  EXPECT_EQ(Pixels()[4], 0xFFFFFFu);
  FadeBitmap(2, 50);
  EXPECT_EQ(Pixels()[4], 0x7F7F7Fu);

  // Level 3 averages the 3 x 3 box around each pixel: one white pixel in the
  // middle of 5 x 5 gives 255 / 9 to itself and its eight neighbours.
  CreateBitmap(3, 5, 5);
  Fill(2, 2, 3, 3, 0xFFFFFFFFu);
  BlurBitmap(3, 1);
  EXPECT_EQ(Pixels()[12], 0xFFFFFFu);
  BlurBitmap(3, 3);
  p = Pixels();
  EXPECT_EQ(p[12], 0x1C1C1Cu);      // 255 / 9
  EXPECT_EQ(p[1 * 5 + 1], 0x1C1C1Cu);
  EXPECT_EQ(p[0], 0u);
  Fill(0, 0, 1, 1, 0xFFFFFFFFu);
  // Level 2 reaches from -1 to 0: (1, 1) averages itself, (0, 0), (1, 0) and
  // (0, 1); the corner's box is cut to the corner alone.
  BlurBitmap(3, 2);
  p = Pixels();
  EXPECT_EQ(p[1 * 5 + 1], (0xFF + 0 + 0 + 0x1C) / 4 * 0x010101u);
  EXPECT_EQ(p[0], 0xFFFFFFu);
}

TEST_F(BitmapTest, MemoryBlocksCarryBitmapPixels) {
  CreateBitmap(1, 2, 2);
  Fill(1, 0, 2, 1, 0xFF123456u);
  BitmapToMemblock(1, 3);
  ASSERT_EQ(Code(), 0);
  EXPECT_EQ(engine::memblock::MemblockSize(3), 28);
  const uint8_t* block = reinterpret_cast<const uint8_t*>(engine::memblock::GetMemblockPtr(3));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[4], 2);
  EXPECT_EQ(block[8], 32);
  EXPECT_EQ(block[12 + 4], 0x56);
  MemblockToBitmap(3, 7);
  EXPECT_EQ(BitmapWidth(7), 2);
  SetCurrentBitmap(7);
  EXPECT_EQ(Pixels()[1], 0x123456u);
  BitmapToMemblock(9, 3);
  EXPECT_EQ(Code(), 1002);
}

TEST_F(BitmapTest, DrawnByTheGpuThenMirrored) {
  TearDown();
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = 32;
  desc.height = 32;
  window_ = platform::CreateWindow(desc);
  ASSERT_NE(window_, nullptr);
  platform::PresentParams params;
  params.backBufferWidth = 32;
  params.backBufferHeight = 32;
  std::unique_ptr<platform::Device> device = platform::CreateDevice(window_.get(), params);
  if (!device || device->IsNull()) GTEST_FAIL() << "no OpenGL device here";
  Start(std::move(device));
  CreateBitmap(1, 8, 4);
  Fill(0, 0, 2, 4, 0xFF0000FFu);
  MirrorBitmap(1);
  std::vector<uint32_t> p = Pixels();
  ASSERT_EQ(p.size(), 32u);
  EXPECT_EQ(p[0], 0u);
  EXPECT_EQ(p[7], 0x0000FFu);
  EXPECT_EQ(p[3 * 8 + 6], 0x0000FFu);
  CopyBitmap(1, 0);
  SetCurrentBitmap(0);
  EXPECT_EQ(Pixels()[7], 0x0000FFu);
}

}  // namespace
