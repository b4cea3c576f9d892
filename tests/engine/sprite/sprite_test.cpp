/*
 * Drives the sprite and image modules through their calls and checks the records and error codes
 * they keep, the corners of the quads, and what reaches the device. A fixture creates a device,
 * hands it to both modules through a link table and the shared core data, and takes everything
 * apart again in the opposite direction. Tests of counts and geometry run on a null device and
 * compare draw statistics before and after; tests of colours need a real one and read the back
 * buffer. Sprites are placed and changed first, which alters their records, and are drawn by a
 * later pass over all of them or by a paste that draws at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/sprite.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/sprite/sprite.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "platform/skipped_frames.h"
#include "platform/window.h"
#include "tests/engine/image/image_fixture.h"

namespace {

namespace pimg = platform::image;

// The link table takes a plain function pointer, which can't carry the fixture along, so the
// current device is reached through this global. Start sets it and TearDown clears it.
platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }

// The sprite and image modules on a device handed out by a stand-in display module.
class SpriteTest : public ::testing::Test {
 protected:
  // Takes over the device and wires the modules to it. The order matters: the link table is filled
  // before the core data points to it, and the sprite module is constructed and given its error
  // state before it receives the core data.
  void Start(std::unique_ptr<platform::Device> device) {
    platform::fs::ResetFolders();
    device_ = std::move(device);
    ASSERT_NE(device_, nullptr);
    g_device = device_.get();
    links_.display.GetDirect3DDevice = &CurrentDevice;
    engine::image::FillEntries(links_);
    engine::sprite::FillEntries(links_);
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    core_->CurrentSurface = device_->GetBackBuffer();
    image_fixture::StartImageLibrary(core_);
    engine::sprite::Constructor();
    engine::sprite::SetErrorHandler(engine::core::ErrorState());
    engine::sprite::PassCoreData(core_);
  }
  // Tests that place sprites at or beyond the edge count on the default 200 x 150.
  void StartNull(uint32_t width = 200, uint32_t height = 150) {
    platform::PresentParams params;
    params.backBufferWidth = width;
    params.backBufferHeight = height;
    Start(platform::CreateNullDevice(params));
  }
  // The real backend under the offscreen video driver; false when this machine has no GL.
  bool StartReal(uint32_t width, uint32_t height) {
    // Chosen before the window and the device are created, since neither call below is told which
    // backend to use.
    platform::SetBackend(platform::Backend::Real);
    platform::WindowDesc desc;
    desc.width = static_cast<int32_t>(width);
    desc.height = static_cast<int32_t>(height);
    window_ = platform::CreateWindow(desc);
    if (!window_) return false;
    platform::PresentParams params;
    params.backBufferWidth = width;
    params.backBufferHeight = height;
    std::unique_ptr<platform::Device> device = platform::CreateDevice(window_.get(), params);
    // A null device draws no pixels to read back, so getting one counts as having no real device.
    if (!device || device->IsNull()) return false;
    Start(std::move(device));
    return true;
  }
  // The modules go first, while the device behind their textures still exists, and the device goes
  // before the window it was created on. This also runs after StartReal has returned false, when
  // no module was started.
  void TearDown() override {
    engine::sprite::Destructor();
    engine::image::Destructor();
    // Still null when Start was not reached. The core data isn't owned by the fixture, so its
    // pointers to the link table and the back buffer are cleared before both disappear.
    if (core_) {
      core_->Links = nullptr;
      core_->CurrentSurface = nullptr;
    }
    g_device = nullptr;
    device_.reset();
    window_.reset();
  }
  // Image `image`: a w x h picture of one colour, loaded as a single-level image.
  static void MakeImage(int32_t image, uint32_t w, uint32_t h, uint32_t colour) {
    // The cast makes the product a size_t, so it can't wrap at 32 bits. The module is given the
    // length in bytes, four per pixel.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, colour);
    engine::image::SetImageData(image, static_cast<int32_t>(w), static_cast<int32_t>(h), 32,
                                reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  }
  int32_t Code() const { return engine::core::ErrorState()->code; }
  // Called before an error is provoked, so that a code left by an earlier step can't pass for the
  // expected one.
  void ClearCode() { engine::core::ErrorState()->code = 0; }
  // A running total since the device was created; tests compare differences, not the number
  // itself.
  uint64_t Draws() { return device_->Stats().drawCalls; }

  // Declared before the device, so that even without TearDown the members are destroyed device
  // first, window second.
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::Device> device_;
  engine::core::ModuleLinkTable links_;
  engine::core::CoreData* core_ = nullptr;
};

// Lower priorities are drawn first and so end up underneath; ties go by image number, then opaque
// before transparent, then sprite number. Priority 0 gives 11 (opaque), 9, 10; priority 1 gives 3
// (image 3) before 2 (image 7); priority 2 gives 1.
TEST_F(SpriteTest, DrawOrderFollowsPriorityImageTransparencyAndNumber) {
  StartNull();
  for (int32_t image : {3, 5, 7}) MakeImage(image, 8, 8, 0xFFFFFFFFu);
  struct Case {
    int32_t sprite, priority, image, transparency;
  };
  const std::vector<Case> sprites = {
      {1, 2, 5, 1}, {2, 1, 7, 1}, {3, 1, 3, 1},
      // Equal priority and image: opaque before transparent, then lower numbers.
      {10, 0, 5, 1}, {11, 0, 5, 0}, {9, 0, 5, 1},
  };
  for (const Case& c : sprites) {
    PlaceSprite(c.sprite, 20, 20, c.image);
    SetSpritePriority(c.sprite, c.priority);
    SetSpriteTransparency(c.sprite, 0, c.transparency);
  }
  // A refused setter would leave a sprite with default values and make the order below
  // meaningless.
  ASSERT_EQ(Code(), 0);
  engine::sprite::DrawAllSprites();
  EXPECT_EQ(engine::sprite::LastDrawOrder(), (std::vector<int32_t>{11, 9, 10, 3, 2, 1}));
}

TEST_F(SpriteTest, RunsOfOneTextureAndStateGoOutAsOneDraw) {
  StartNull(640, 480);
  MakeImage(1, 4, 4, 0xFFFFFFFFu);
  MakeImage(2, 4, 4, 0xFFFFFFFFu);
  // Odd numbers get image 2, even ones image 1, so drawing in number order would change texture at
  // every sprite. Positions end at 599 and 399, which keeps each 4 x 4 sprite inside 640 x 480 and
  // none is dropped.
  for (int32_t s = 1; s <= 2000; ++s) PlaceSprite(s, static_cast<float>(s % 600), static_cast<float>(s % 400), s % 2 + 1);
  uint64_t before = Draws();
  uint64_t primitives = device_->Stats().primitives;
  engine::sprite::DrawAllSprites();
  EXPECT_EQ(Draws() - before, 2u);  // the sort puts each image's sprites together
  // Two triangles per sprite: 2000 * 2.
  EXPECT_EQ(device_->Stats().primitives - primitives, 4000u);
  // The pass must leave the device as later drawing expects it: no texture bound, blending off,
  // depth test on.
  EXPECT_EQ(device_->GetTexture(0), nullptr);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::ZEnable), 1u);
}

TEST_F(SpriteTest, SpritesOffTheScreenOrHiddenCostNoDraw) {
  StartNull();
  MakeImage(1, 10, 10, 0xFFFFFFFFu);
  PlaceSprite(1, 500, 20, 1);
  PlaceSprite(2, -11, 20, 1);  // right edge at -1.5
  PlaceSprite(3, 50, 50, 1);
  HideSprite(3);
  uint64_t before = Draws();
  engine::sprite::DrawAllSprites();
  // One sprite is right of the 200-pixel screen, one left of it and one hidden, so the pass has
  // nothing to send.
  EXPECT_EQ(Draws(), before);
  EXPECT_TRUE(engine::sprite::LastDrawOrder().empty());
  PlaceSprite(4, 52, 52, 1);
  EXPECT_EQ(engine::sprite::SpriteCollision(4, 3), 1);  // hidden sprites still collide
  PlaceSprite(1, 199, 149, 1);  // one corner pixel inside
  engine::sprite::DrawAllSprites();
  // Sprites 1 and 4 are both visible now, but they share image and state and go out in one draw.
  EXPECT_EQ(Draws(), before + 1);
}

// SpriteHit reports the start of an overlap, SpriteCollision its presence. With 0 as the second
// number they look for any partner and return its number. Sprites 1 (10 to 20) and 2 (15 to 25)
// overlap: the first hit query returns 2, the next 0, while the collision query still says 2.
TEST_F(SpriteTest, HitReportsAnOverlapOnce) {
  StartNull();
  MakeImage(1, 10, 10, 0xFFFFFFFFu);
  PlaceSprite(1, 10, 10, 1);
  PlaceSprite(2, 15, 15, 1);
  PlaceSprite(3, 100, 100, 1);
  EXPECT_EQ(engine::sprite::SpriteHit(1, 0), 2);
  EXPECT_EQ(engine::sprite::SpriteHit(1, 0), 0);
  EXPECT_EQ(engine::sprite::SpriteCollision(1, 0), 2);
  PlaceSprite(2, 50, 50, 1);
  // Asked while the two are apart, this gives 0; when they meet again the overlap counts as new
  // and is reported once more.
  EXPECT_EQ(engine::sprite::SpriteHit(1, 0), 0);
  PlaceSprite(2, 12, 12, 1);
  EXPECT_EQ(engine::sprite::SpriteHit(1, 0), 2);
  EXPECT_EQ(engine::sprite::SpriteCollision(1, 3), 0);
  // A partner that was never placed gives 0, not an error value.
  EXPECT_EQ(engine::sprite::SpriteCollision(1, 99), 0);
}

// The first sprite switches the backdrop on (mode 2) and deleting the last one switches it off. An
// explicit setting overrides this at any time: a backdrop argument of 0 turns it off, 2 turns it
// on again.
TEST_F(SpriteTest, BackdropModeFollowsTheFirstAndLastSprite) {
  StartNull();
  MakeImage(1, 4, 4, 0xFFFFFFFFu);
  EXPECT_EQ(engine::sprite::BackdropMode(), 0);
  PlaceSprite(1, 0, 0, 1);
  EXPECT_EQ(engine::sprite::BackdropMode(), 2);
  // Mode 2 clears the back buffer to the backdrop colour after the present.
  engine::sprite::RestoreBackdrop();
  EXPECT_EQ(device_->ReadPixels(device_->GetBackBuffer())[0], 0xFF000080u);
  SetSpriteTransparency(1, 0, 1);
  EXPECT_EQ(engine::sprite::BackdropMode(), 0);
  engine::sprite::SetSprite(1, 2, 1);
  EXPECT_EQ(engine::sprite::BackdropMode(), 2);
  DeleteSprite(1);
  EXPECT_EQ(engine::sprite::BackdropMode(), 0);
  PlaceSprite(2, 0, 0, 1);
  // After an explicit setting and the deletion of the last sprite, a newly placed one no longer
  // switches the backdrop on.
  EXPECT_EQ(engine::sprite::BackdropMode(), 0);
}

TEST_F(SpriteTest, QuadCornersFollowPositionOffsetScaleAndRotation) {
  StartNull();
  MakeImage(1, 10, 20, 0xFFFFFFFFu);
  PlaceSprite(1, 100.7f, 100, 1);
  engine::sprite::Vertex q[4];
  ASSERT_TRUE(engine::sprite::SpriteQuad(1, q));
  // The position loses its fraction, 100.7 to 100, and then half a pixel, which lines texels up
  // with pixel centres. Rounding to the nearest whole number would give 100.5 here.
  EXPECT_FLOAT_EQ(q[0].x, 99.5f);
  // Corner 3 lies diagonally opposite corner 0: 99.5 + 10 across and 99.5 + 20 down.
  EXPECT_FLOAT_EQ(q[3].x, 109.5f);
  EXPECT_FLOAT_EQ(q[3].y, 119.5f);
  RotateSprite(1, 90);
  ASSERT_TRUE(engine::sprite::SpriteQuad(1, q));
  // Turning changes which corner is leftmost or topmost, so the extent is checked rather than
  // single corners.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const auto& v : q) {
    minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
  }
  // The quad turns about the position (100, 100), and the half pixel turns with it. Heights from
  // -0.5 to 19.5 now run leftwards, giving x from 100 - 19.5 = 80.5 to 100.5; widths from -0.5 to
  // 9.5 run down, giving y from 99.5 to 109.5.
  EXPECT_NEAR(minX, 80.5f, 1e-4);
  EXPECT_NEAR(maxX, 100.5f, 1e-4);
  EXPECT_NEAR(minY, 99.5f, 1e-4);
  EXPECT_NEAR(maxY, 109.5f, 1e-4);
  // Moving keeps the angle; 90 degrees moves right.
  engine::sprite::MoveSprite(1, 10);
  EXPECT_EQ(SpriteX(1), 110);
  EXPECT_EQ(SpriteY(1), 100);
  PositionSprite(1, 30, 40);
  EXPECT_FLOAT_EQ(engine::sprite::SpriteAngle(1), 90.0f);
  EXPECT_EQ(SpriteX(1), 30);
  RotateSprite(1, 0);
  OffsetSprite(1, 5, 10);
  StretchSprite(1, 200, 50);
  ASSERT_TRUE(engine::sprite::SpriteQuad(1, q));
  // The offset is scaled with the sprite: 5 at 200 percent moves it 10 left, 10 at 50 percent
  // moves it 5 up. The 10 x 20 image becomes 20 wide and 10 high.
  EXPECT_FLOAT_EQ(q[0].x, 30 - 10 - 0.5f);
  EXPECT_FLOAT_EQ(q[0].y, 40 - 5 - 0.5f);
  EXPECT_FLOAT_EQ(q[3].x, 30 - 10 - 0.5f + 20);
  EXPECT_EQ(SpriteWidth(1), 20);
  EXPECT_EQ(SpriteHeight(1), 10);
}

TEST_F(SpriteTest, ValueChecksKeepTheOldValues) {
  StartNull();
  MakeImage(1, 10, 10, 0xFFFFFFFFu);
  PlaceSprite(1, 0, 0, 1);
  struct Case {
    std::string what;
    // Lambdas that capture nothing convert to plain function pointers, so the sprite numbers are
    // written into each case.
    void (*apply)();
    int32_t code;
  };
  // Several values lie just past a limit: alpha 256, vertex 4 of 0 to 3. Number 0 is refused as a
  // number (301), while 77 is a possible number with no sprite behind it (302).
  const std::vector<Case> cases = {
      {"alpha 256", [] { SetSpriteAlpha(1, 256); }, 314},
      {"alpha -1", [] { SetSpriteAlpha(1, -1); }, 314},
      {"diffuse -1", [] { SetSpriteDiffuse(1, -1, 0, 0); }, 315},
      {"scale", [] { ScaleSprite(1, 250001); }, 311},
      {"size", [] { SizeSprite(1, -1, 5); }, 312},
      {"vertex", [] { engine::sprite::SetSpriteTextureCoordinates(1, 4, 0, 0); }, 317},
      {"backdrop", [] { engine::sprite::SetSprite(1, 3, 0); }, 303},
      {"transparency", [] { SetSpriteTransparency(1, 0, 3); }, 304},
      {"number", [] { ShowSprite(0); }, 301},
      {"missing", [] { ShowSprite(77); }, 302},
      {"image", [] { PlaceSprite(5, 0, 0, 99); }, 501},
      {"clone", [] { CloneSprite(1, 1); }, 321},
  };
  for (const Case& c : cases) {
    ClearCode();
    c.apply();
    EXPECT_EQ(Code(), c.code) << c.what;
  }
  EXPECT_EQ(SpriteAlpha(1), 255);
  EXPECT_EQ(engine::sprite::SpriteRed(1), 255);
  EXPECT_EQ(SpriteWidth(1), 10);
  // Placing with an image that doesn't exist must not leave a half-made sprite 5 behind.
  EXPECT_EQ(SpriteExists(5), 0);
  EXPECT_EQ(SpriteX(77), -1);
  // A size of 0 is accepted, unlike -1 above, and the scale that follows from it is 0 percent.
  SizeSprite(1, 0, 0);
  EXPECT_EQ(SpriteWidth(1), 0);
  EXPECT_EQ(SpriteScaleX(1), 0);
}

TEST_F(SpriteTest, PasteDrawsAHiddenSpriteOnceAndLeavesIt) {
  StartNull();
  MakeImage(1, 10, 10, 0xFFFFFFFFu);
  PlaceSprite(1, 20, 30, 1);
  HideSprite(1);
  uint64_t before = Draws();
  // Pasting draws at once at the given place, without DrawAllSprites and regardless of the sprite
  // being hidden.
  PasteSprite(1, 100, 100);
  EXPECT_EQ(Draws(), before + 1);
  EXPECT_EQ(SpriteVisible(1), 0);
  engine::sprite::Vertex q[4];
  ASSERT_TRUE(engine::sprite::SpriteQuad(1, q));
  // The corner is back at 20 - 0.5; the quad made for 100, 100 must not stay in the record.
  EXPECT_FLOAT_EQ(q[0].x, 19.5f);
  engine::image::PasteImage(1, 5, 5, 1);
  EXPECT_EQ(Draws(), before + 2);
}

// A frame nobody looks at: sprites, pasted sprites and pasted images drawn
// into the screen go nowhere (the records stay as they are for the next
// drawn frame), but a paste into another render target (a picture composed
// in such a frame) is drawn all the same.
TEST_F(SpriteTest, AFrameNobodyLooksAtDrawsOnlyIntoOtherTargets) {
  StartNull();
  MakeImage(1, 10, 10, 0xFFFFFFFFu);
  PlaceSprite(1, 20, 30, 1);
  ASSERT_TRUE(platform::SetDrawingSkipped(device_.get(), true));
  const uint64_t before = Draws();
  engine::sprite::DrawAllSprites();
  PasteSprite(1, 100, 100);
  engine::image::PasteImage(1, 5, 5, 1);
  // None of the three calls may reach the device while the back buffer is the target.
  EXPECT_EQ(Draws(), before);
  EXPECT_TRUE(engine::sprite::LastDrawOrder().empty());
  engine::sprite::Vertex q[4];
  ASSERT_TRUE(engine::sprite::SpriteQuad(1, q));
  EXPECT_FLOAT_EQ(q[0].x, 19.5f);  // where it stands, not where it would have been pasted
  std::unique_ptr<platform::Surface> picture =
      device_->CreateRenderTarget(64, 64, platform::Format::A8R8G8B8, false);
  ASSERT_NE(picture, nullptr);
  // Drawing is still skipped here; the different target alone lets the next paste through.
  ASSERT_EQ(device_->SetRenderTarget(0, picture.get()), platform::Result::Ok);
  engine::image::PasteImage(1, 5, 5, 1);
  EXPECT_EQ(Draws(), before + 1);
  // Bound again before the picture is freed at the end of the test, so the device isn't left with
  // a target that no longer exists.
  ASSERT_EQ(device_->SetRenderTarget(0, device_->GetBackBuffer()), platform::Result::Ok);
  ASSERT_TRUE(platform::SetDrawingSkipped(device_.get(), false));
  engine::sprite::DrawAllSprites();
  EXPECT_EQ(Draws(), before + 2);
  // The record outlived the skipped pass: the sprite is drawn without being placed again.
  EXPECT_EQ(engine::sprite::LastDrawOrder(), std::vector<int32_t>{1});
}

// A sprite placed again as it stands keeps its corners; placed back after
// its quad went elsewhere (a paste, a move, a new offset) it stands right again.
TEST_F(SpriteTest, PlacingASpriteAgainLeavesItWhereItsValuesPutIt) {
  StartNull();
  MakeImage(1, 10, 20, 0xFFFFFFFFu);
  PlaceSprite(1, 50, 60, 1);
  engine::sprite::Vertex q[4];
  // Fills the q outside it by reference, so after the loop q still holds all corners from the last
  // step.
  auto corner = [&] {
    EXPECT_TRUE(engine::sprite::SpriteQuad(1, q));
    return std::pair<float, float>{q[0].x, q[0].y};
  };
  // (49.5, 59.5): the position less half a pixel.
  const std::pair<float, float> placed = corner();
  struct Step {
    const char* what;
    void (*act)();
    std::pair<float, float> expected;
  };
  // The steps run one after another on the same sprite, so each "back" step undoes the one before
  // it and their order can't be changed. An offset of 5, 10 moves the corner from 49.5, 59.5 to
  // 44.5, 49.5.
  const std::vector<Step> steps = {
      {"placed again", [] { PositionSprite(1, 50, 60); }, placed},
      {"turned by nothing", [] { RotateSprite(1, 0); }, placed},
      {"pasted elsewhere", [] { PasteSprite(1, 5, 5); }, placed},
      {"moved", [] { PositionSprite(1, 70, 80); }, {69.5f, 79.5f}},
      {"moved back", [] { PositionSprite(1, 50, 60); }, placed},
      {"offset", [] { OffsetSprite(1, 5, 10); }, {44.5f, 49.5f}},
      {"offset back", [] { OffsetSprite(1, 0, 0); }, placed},
      {"stretched", [] { StretchSprite(1, 200, 100); }, placed},
  };
  for (const Step& step : steps) {
    step.act();
    // Compared exactly, which works because halves have an exact float value.
    EXPECT_EQ(corner(), step.expected) << step.what;
  }
  EXPECT_FLOAT_EQ(q[3].x, 49.5f + 20.0f);  // the stretch widened it
}

// Sprite numbers of the whole range are found, replaced and deleted alike,
// below and above the numbers looked up by index.
TEST_F(SpriteTest, NumbersOfTheWholeRangeAreFoundAndDeleted) {
  StartNull();
  MakeImage(1, 4, 4, 0xFFFFFFFFu);
  // The values sit on both sides of 65535 and reach up to 22000000, so lookup by index and the
  // other way are both used.
  for (const int32_t sprite : {1, 63, 65535, 65536, 22000000}) {
    PlaceSprite(sprite, 10, 10, 1);
    EXPECT_EQ(SpriteExists(sprite), 1) << sprite;
    PlaceSprite(sprite, 12, 14, 1);  // the same record, moved
    EXPECT_EQ(SpriteX(sprite), 12) << sprite;
    // Cloning to the next number crosses the border as well, 65535 to 65536. The highest number
    // has its clone put at 3 instead of one above itself.
    CloneSprite(sprite, sprite == 22000000 ? 3 : sprite + 1);
    DeleteSprite(sprite);
    EXPECT_EQ(SpriteExists(sprite), 0) << sprite;
    // The clone has a record of its own and outlives the sprite it was made from.
    EXPECT_EQ(SpriteExists(sprite == 22000000 ? 3 : sprite + 1), 1) << sprite;
  }
  ClearCode();
  // Deleted in its pass and not made again by a later clone, so it must be reported as missing.
  HideSprite(65535);
  EXPECT_EQ(Code(), 302);
}

TEST_F(SpriteTest, SheetFramesPickTheirCell) {
  StartNull();
  pimg::Picture sheet;
  sheet.width = 64;
  sheet.height = 32;
  sheet.pixels.assign(64 * 32, 0xFF808080u);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("sheet.png", pimg::Encode(pimg::SaveFormat::Png, sheet)));
  engine::sprite::CreateAnimatedSprite(1, "sheet.png", 4, 2, 20);
  ASSERT_EQ(Code(), 0);
  // Four columns and two rows cut the 64 x 32 sheet into cells of 16 x 16; the sprite takes the
  // size of a cell, not of the sheet.
  EXPECT_EQ(SpriteWidth(1), 16);
  EXPECT_EQ(SpriteHeight(1), 16);
  EXPECT_EQ(engine::sprite::SpriteFrame(1), 1);
  // Frames count from 1, row by row: frame 6 has index 5, so column 5 % 4 = 1 and row 5 / 4 = 1.
  // That gives u from 1/4 to 2/4 and v from 1/2 to 1.
  engine::sprite::SetSpriteFrame(1, 6);  // column 1, row 1
  engine::sprite::Vertex q[4];
  ASSERT_TRUE(engine::sprite::SpriteQuad(1, q));
  EXPECT_FLOAT_EQ(q[0].u, 0.25f);
  EXPECT_FLOAT_EQ(q[1].u, 0.5f);
  EXPECT_FLOAT_EQ(q[0].v, 0.5f);
  EXPECT_FLOAT_EQ(q[3].v, 1.0f);
  EXPECT_EQ(engine::sprite::SpriteFrame(1), 6);
  engine::sprite::MirrorSprite(1);
  ASSERT_TRUE(engine::sprite::SpriteQuad(1, q));
  // Mirroring swaps the left and right texture edges and leaves the corners where they are.
  EXPECT_FLOAT_EQ(q[0].u, 0.5f);
  ClearCode();
  // Sprite 1 exists already and isn't replaced, unlike with PlaceSprite; the code is the one for
  // cloning a sprite onto itself.
  engine::sprite::CreateAnimatedSprite(1, "sheet.png", 4, 2, 21);
  EXPECT_EQ(Code(), 321);
  engine::sprite::CreateAnimatedSprite(2, "sheet.png", 0, 2, 21);
  EXPECT_EQ(Code(), 318);
}

TEST_F(SpriteTest, DrawnPixelsShowTheOrderTheDeviceReceived) {
  if (!StartReal(64, 32)) GTEST_FAIL() << "no OpenGL device here";
  platform::Device& d = *device_;
  MakeImage(5, 16, 16, 0xFFFF0000u);
  MakeImage(7, 16, 16, 0xFF00FF00u);
  MakeImage(3, 16, 16, 0xFF0000FFu);
  // Staircase: each sprite overlaps the next, so every pair's overlap shows which came last.
  PlaceSprite(1, 0, 0, 5);
  SetSpritePriority(1, 2);
  PlaceSprite(2, 8, 0, 7);
  SetSpritePriority(2, 1);
  PlaceSprite(3, 16, 0, 3);
  // Same priority as sprite 2, so the image number decides: 3 is drawn before 7, and sprite 2 ends
  // up on top.
  SetSpritePriority(3, 1);
  PlaceSprite(4, 60, 40, 5);  // off the screen
  d.Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
  d.BeginScene();
  engine::sprite::DrawAllSprites();
  d.EndScene();
  std::vector<uint32_t> px = d.ReadPixels(d.GetBackBuffer());
  ASSERT_EQ(px.size(), 64u * 32u);
  // Drops the alpha byte, since only the colour is compared.
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 64 + x] & 0xFFFFFFu; };
  // Sprite 1 covers x 0 to 15, sprite 2 covers 8 to 23 and sprite 3 covers 16 to 31, so x = 12 and
  // x = 20 fall into the two overlaps.
  EXPECT_EQ(at(4, 4), 0xFF0000u);    // sprite 1 alone
  EXPECT_EQ(at(12, 4), 0xFF0000u);   // 1 (priority 2) over 2
  EXPECT_EQ(at(20, 4), 0x00FF00u);   // 2 (image 7) over 3 (image 3)
  EXPECT_EQ(at(28, 4), 0x0000FFu);   // 3 alone
  EXPECT_EQ(at(40, 4), 0u);
  EXPECT_EQ(at(4, 20), 0u);
  // Half alpha blends with what is below.
  SetSpriteAlpha(3, 128);
  // Cleared first, so the blue blends with black and not with its own earlier drawing: 255 * 128 /
  // 255 is about 128.
  d.Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
  engine::sprite::DrawAllSprites();
  px = d.ReadPixels(d.GetBackBuffer());
  EXPECT_NEAR(static_cast<int>(at(28, 4) & 0xFF), 128, 2);
}

TEST_F(SpriteTest, PastedColourKeyedPictureShowsTheBackgroundThroughItsKey) {
  if (!StartReal(32, 16)) GTEST_FAIL() << "no OpenGL device here";
  platform::Device& d = *device_;
  // Left half magenta (the key), right half yellow.
  pimg::Picture picture;
  picture.width = 8;
  picture.height = 4;
  // All rows are alike, so the order in which the file stores them can't affect the result.
  for (uint32_t i = 0; i < 32; ++i) picture.pixels.push_back(i % 8 < 4 ? 0xFFFF00FFu : 0xFFFFFF00u);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("keyed.bmp", pimg::Encode(pimg::SaveFormat::Bmp, picture)));
  // Set before the load below, so that the key is in place when the picture becomes an image.
  engine::image::SetImageColorKey(255, 0, 255);
  engine::image::LoadImageEx("keyed.bmp", 1, 1);
  ASSERT_EQ(Code(), 0);
  d.Clear(0, nullptr, platform::clear::kTarget, 0xFF0000FFu, 1.0f, 0);
  engine::image::PasteImage(1, 2, 2, 1);
  std::vector<uint32_t> px = d.ReadPixels(d.GetBackBuffer());
  ASSERT_EQ(px.size(), 32u * 16u);
  // Pasted at 2, 2, the magenta half lands on x 2 to 5 and the yellow half on 6 to 9. In row 3, x
  // = 3 is keyed, 8 is yellow and 12 lies past the picture.
  EXPECT_EQ(px[3 * 32 + 3] & 0xFFFFFF, 0x0000FFu);  // the key lets the blue through
  EXPECT_EQ(px[3 * 32 + 8] & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(px[3 * 32 + 12] & 0xFFFFFF, 0x0000FFu);  // beyond the picture

  // A grab of the drawn screen carries the same pixels back into an image.
  engine::image::GetImage(2, 0, 0, 16, 8, 3);
  ASSERT_EQ(Code(), 0);
  std::vector<uint32_t> grabbed(16 * 8);
  platform::Texture* t = engine::image::GetImageTexture(2);
  ASSERT_NE(t, nullptr);
  platform::LockedRect locked;
  ASSERT_EQ(t->LockRect(0, locked, nullptr, platform::lock::kReadOnly), platform::Result::Ok);
  // Rows are stepped by the pitch the lock reports, which may be larger than 16 * 4 bytes.
  const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + 3 * locked.pitch;
  uint32_t yellow, blue;
  std::memcpy(&yellow, row + 8 * 4, 4);
  std::memcpy(&blue, row + 3 * 4, 4);
  // Unlocked before the checks; both pixels have been copied out by then.
  t->UnlockRect(0);
  EXPECT_EQ(yellow & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(blue & 0xFFFFFF, 0x0000FFu);
}

TEST_F(SpriteTest, DeviceRefreshFreesSpritesAndImages) {
  StartNull();
  MakeImage(1, 4, 4, 0xFFFFFFFFu);
  PlaceSprite(1, 0, 0, 1);
  // Overwritten so that the check further down proves the refresh puts the default colour back.
  core_->BackdropColour = 0;
  // 0 lets go of everything and 1 sets up again. Sprites refer to images, so they are freed first
  // on the way down and come second on the way up.
  engine::sprite::RefreshD3D(0);
  engine::image::RefreshD3D(0);
  EXPECT_EQ(SpriteExists(1), 0);
  EXPECT_FALSE(engine::image::ImageLoaded(1));
  engine::image::RefreshD3D(1);
  engine::sprite::RefreshD3D(1);
  EXPECT_EQ(core_->BackdropColour, 0xFF000080u);
  // Both numbers can be used again after the refresh, just as on a fresh start.
  MakeImage(1, 4, 4, 0xFFFFFFFFu);
  PlaceSprite(1, 0, 0, 1);
  EXPECT_EQ(SpriteExists(1), 1);
}

TEST_F(SpriteTest, DxtTextureFromADdsFileDrawsItsColours) {
  if (!StartReal(16, 16)) GTEST_FAIL() << "no OpenGL device here";
  platform::Device& d = *device_;
  pimg::Picture picture;
  picture.width = picture.height = 8;
  // The colour changes at x = 4, the edge of the 4 x 4 blocks that DXT compresses. Each block
  // holds a single colour, so the pixels can be compared exactly in spite of the lossy format.
  for (uint32_t i = 0; i < 64; ++i) picture.pixels.push_back(i % 8 < 4 ? 0xFFFF0000u : 0xFF00FF00u);
  for (int32_t compression : {1, 3, 5}) {
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("blocks.dds", pimg::Encode(pimg::SaveFormat::Dds, picture, compression)));
    // File name and image number stay the same in each pass, so every load has to replace the
    // image from the one before.
    engine::image::LoadImage("blocks.dds", 1);
    ASSERT_EQ(Code(), 0) << compression;
    d.Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
    engine::image::PasteImage(1, 0, 0, 0);
    std::vector<uint32_t> px = d.ReadPixels(d.GetBackBuffer());
    ASSERT_EQ(px.size(), 256u);
    EXPECT_EQ(px[2 * 16 + 1] & 0xFFFFFF, 0xFF0000u) << compression;
    EXPECT_EQ(px[2 * 16 + 6] & 0xFFFFFF, 0x00FF00u) << compression;
    // The 8 x 8 picture ends before x = 12, y = 12, where the black of the clear must remain.
    EXPECT_EQ(px[12 * 16 + 12] & 0xFFFFFF, 0u) << compression;
  }
}

}  // namespace
