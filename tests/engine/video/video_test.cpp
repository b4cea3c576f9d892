/*
 * Checks how decoded video frames become texture pixels and how the numbered animation commands
 * behave around that. The first tests call the copy functions on plain byte buffers; the later
 * ones go through the fixture, which connects the module's error state and core data and takes its
 * hooks away afterwards. No real decoder or graphics device is needed: an open step supplies a
 * playback that writes to a shared log, and a texture link hands out textures that are just
 * memory. The module keeps these hooks between calls, so a test sets them before it loads a video
 * or makes a renderer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "engine/commands/video.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/video/video.h"
#include "platform/fs.h"

namespace {

namespace vid = engine::video;
using vid::LockedLevel;
using vid::TextureFormat;

int32_t ErrorCode() { return engine::core::ErrorState()->code; }

// A 2 x 2 frame, bottom-up, blue-green-red, rows padded to 8 bytes.
//   picture:  red   green
//             blue  grey (200, 100, 50)
const std::vector<uint8_t> kFrame2x2 = {
    255, 0,   0, /* blue */ 50, 100, 200, /* grey (b, g, r) */ 0, 0,  // bottom row, padding
    0,   0, 255, /* red  */ 0,  255, 0,   /* green */           0, 0,  // top row, padding
};

// Copies the four bytes out, which avoids reading a byte buffer through a pointer of another type.
// On a little-endian machine the stored order blue, green, red, alpha reads as 0xAARRGGBB.
uint32_t Argb(const std::vector<uint8_t>& bits, int pitch, int x, int y) {
  uint32_t v;
  std::memcpy(&v, bits.data() + y * pitch + x * 4, 4);
  return v;
}
uint16_t Word(const std::vector<uint8_t>& bits, int pitch, int x, int y) {
  uint16_t v;
  std::memcpy(&v, bits.data() + y * pitch + x * 2, 2);
  return v;
}

TEST(VideoFrameCopy, BottomUpBgrBecomesTexturePixels) {
  std::vector<uint8_t> argb(2 * 8, 0);
  LockedLevel level{argb.data(), 8, 2, 2, TextureFormat::kA8R8G8B8};
  ASSERT_TRUE(vid::CopyFrame(kFrame2x2.data(), kFrame2x2.size(), 2, 2, 8, level));
  // The frame stores its bottom row first, so the top left pixel comes from byte 8 of the data.
  // Without the flip, blue would appear here.
  EXPECT_EQ(Argb(argb, 8, 0, 0), 0xFFFF0000u);  // red, top left
  EXPECT_EQ(Argb(argb, 8, 1, 0), 0xFF00FF00u);  // green
  EXPECT_EQ(Argb(argb, 8, 0, 1), 0xFF0000FFu);  // blue
  EXPECT_EQ(Argb(argb, 8, 1, 1), 0xFFC86432u);  // grey

  std::vector<uint8_t> words(2 * 4, 0);
  LockedLevel level16{words.data(), 4, 2, 2, TextureFormat::kA1R5G5B5};
  ASSERT_TRUE(vid::CopyFrame(kFrame2x2.data(), kFrame2x2.size(), 2, 2, 8, level16));
  EXPECT_EQ(Word(words, 4, 0, 0), 0xFC00);
  EXPECT_EQ(Word(words, 4, 1, 0), 0x83E0);
  EXPECT_EQ(Word(words, 4, 0, 1), 0x801F);
  // The low three bits of each channel are lost: 200 becomes 25, 100 becomes 12 and 50 becomes 6.
  // The 0x8000 is the alpha bit, which is set for each pixel.
  EXPECT_EQ(Word(words, 4, 1, 1), 0x8000 + 25 * 1024 + 12 * 32 + 6);
}

TEST(VideoFrameCopy, SizesAndRefusals) {
  // A 4 x 2 video sampled into a 2 x 1 level takes columns 0 and 2 of the top row.
  const std::vector<uint8_t> frame4x2 = {
      0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4,  // bottom row: red 1..4
      0, 0, 5, 0, 0, 6, 0, 0, 7, 0, 0, 8,  // top row: red 5..8
  };
  std::vector<uint8_t> small(8, 0);
  // Two source columns fall on each target column, and one of them is taken without averaging: red
  // 5 and 7, not 5.5 and 7.5.
  ASSERT_TRUE(vid::CopyFrame(frame4x2.data(), frame4x2.size(), 4, 2, 12,
                             LockedLevel{small.data(), 8, 2, 1, TextureFormat::kA8R8G8B8}));
  EXPECT_EQ(Argb(small, 8, 0, 0), 0xFF050000u);
  EXPECT_EQ(Argb(small, 8, 1, 0), 0xFF070000u);

  // A smaller video fills the level's corner and leaves the rest.
  std::vector<uint8_t> large(4 * 16, 0xAB);
  // The 0xAB fill marks pixels that were not written. The frame is not stretched to the 4 x 4
  // level: its last pixel lands at (1, 1), and column 2 and row 2 keep the fill.
  ASSERT_TRUE(vid::CopyFrame(kFrame2x2.data(), kFrame2x2.size(), 2, 2, 8,
                             LockedLevel{large.data(), 16, 4, 4, TextureFormat::kA8R8G8B8}));
  EXPECT_EQ(Argb(large, 16, 1, 1), 0xFFC86432u);
  EXPECT_EQ(Argb(large, 16, 2, 0), 0xABABABABu);
  EXPECT_EQ(Argb(large, 16, 0, 2), 0xABABABABu);

  struct Case {
    const char* what;
    size_t bytes;
    int pitch;
    TextureFormat format;
  };
  // The first two cases fail on the pixel format alone. The other two have a good format but bad
  // sizes: two rows of 8 bytes need 16 and only 15 are given, and a row of two pixels needs 6
  // bytes, more than a pitch of 5.
  const Case refused[] = {
      {"R5G6B5 target", kFrame2x2.size(), 8, TextureFormat::kR5G6B5},
      {"X8R8G8B8 target", kFrame2x2.size(), 8, TextureFormat::kX8R8G8B8},
      {"frame shorter than its rows", kFrame2x2.size() - 1, 8, TextureFormat::kA8R8G8B8},
      {"pitch below a row", kFrame2x2.size(), 5, TextureFormat::kA8R8G8B8},
  };
  for (const Case& c : refused) {
    // The fill must survive in full: a refused copy may not have written a first row before it
    // noticed the problem.
    std::vector<uint8_t> bits(16, 0x11);
    EXPECT_FALSE(vid::CopyFrame(kFrame2x2.data(), c.bytes, 2, 2, c.pitch, LockedLevel{bits.data(), 8, 2, 2, c.format}))
        << c.what;
    EXPECT_EQ(bits, std::vector<uint8_t>(16, 0x11)) << c.what;
  }
}

TEST(VideoFrameCopy, VideoTextureScalesIntoAnImageRectangle) {
  // 2 x 2 A8R8G8B8 video texture: red, green / blue, white.
  std::vector<uint8_t> src = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  LockedLevel source{src.data(), 8, 2, 2, TextureFormat::kA8R8G8B8};
  std::vector<uint8_t> dst(4 * 8, 0);
  // Each source pixel covers a 2 x 2 block of the 4 x 4 rectangle, so (0, 0) and (1, 1) are both
  // red and (2, 0) is already green.
  ASSERT_TRUE(vid::CopyToImage(source, 2, 2, LockedLevel{dst.data(), 8, 4, 4, TextureFormat::kA1R5G5B5},
                               vid::Rect{0, 0, 4, 4}));
  // 255 / 8.3 is 30: full channels come out at 30.
  EXPECT_EQ(Word(dst, 8, 0, 0), 0x8000 + 30 * 1024);
  EXPECT_EQ(Word(dst, 8, 1, 1), 0x8000 + 30 * 1024);
  EXPECT_EQ(Word(dst, 8, 2, 0), 0x8000 + 30 * 32);
  EXPECT_EQ(Word(dst, 8, 0, 3), 0x8000 + 30);
  // White with 30 in place of 31 in each channel: one step less in blue (1), green (32) and red
  // (1024), with the alpha bit kept.
  EXPECT_EQ(Word(dst, 8, 3, 3), 0xFFFF - 1 - 32 - 1024);

  // A rectangle hanging off the image is clipped.
  std::vector<uint8_t> dst32(2 * 8, 0);
  // The rectangle is 4 x 4 but only its first pixel lies on the image. That pixel shows the
  // video's top left, so clipping cuts the picture off and does not squeeze it into the visible
  // part.
  ASSERT_TRUE(vid::CopyToImage(source, 2, 2, LockedLevel{dst32.data(), 8, 2, 2, TextureFormat::kA8R8G8B8},
                               vid::Rect{1, 1, 5, 5}));
  EXPECT_EQ(Argb(dst32, 8, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(Argb(dst32, 8, 0, 0), 0u);
}

class VideoTest : public ::testing::Test {
 protected:
  // The error handler and the core data are passed in before Constructor, so the module is
  // connected when it starts.
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::ErrorState()->code = 0;
    vid::SetErrorHandler(engine::core::ErrorState());
    vid::PassCoreData(engine::core::GetCoreData());
    vid::Constructor();
  }
  // The open step and the texture link would otherwise stay set, and a later test such as
  // NoFileOpens depends on having no open step.
  void TearDown() override {
    vid::Destructor();
    vid::SetOpenStep(nullptr);
    vid::SetTextureLink({});
  }
};

// Without an open step a load fails the same way whether the file exists or not, and the slot
// stays empty. Stopping the empty slot then gives 2004, not the 2001 of a number out of range.
TEST_F(VideoTest, NoFileOpens) {
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("intro.avi", {'R', 'I', 'F', 'F'}));
  for (const char* file : {"intro.avi", "missing.mpg"}) {
    engine::core::ErrorState()->code = 0;
    LoadAnimation(file, 1);
    EXPECT_EQ(ErrorCode(), 2002) << file;
    EXPECT_EQ(AnimationExists(1), 0);
  }
  StopAnimation(1);
  EXPECT_EQ(ErrorCode(), 2004);
}

TEST_F(VideoTest, NumbersOutsideTheSlots) {
  struct Case {
    const char* what;
    void (*call)(int32_t);
  };
  // The lambdas give commands with different parameters one shape. The number is checked before
  // anything else that could fail: the load gives 2001 here and not the 2002 of a file that does
  // not open.
  const Case cases[] = {
      {"load", [](int32_t a) { LoadAnimation("intro.avi", a); }},
      {"delete", [](int32_t a) { DeleteAnimation(a); }},
      {"exists", [](int32_t a) { AnimationExists(a); }},
      {"playing", [](int32_t a) { AnimationPlaying(a); }},
      {"stop", [](int32_t a) { StopAnimation(a); }},
      {"volume", [](int32_t a) { SetAnimationVolume(a, 50); }},
      {"play", [](int32_t a) { PlayAnimation(a, 0, 0, 0, 0, 0); }},
      {"to image", [](int32_t a) { PlayAnimationToImage(a, 1, 0, 0, 0, 0); }},
  };
  for (int32_t a : {0, 33, -1}) {
    for (const Case& c : cases) {
      engine::core::ErrorState()->code = 0;
      c.call(a);
      EXPECT_EQ(ErrorCode(), 2001) << c.what << " " << a;
    }
  }
}

// An open step for the rest of the library: a 320 x 240 video whose
// controls record what they were told.
struct FakeLog {
  // Starts at 1 because the test expects 0, -10000 and -5000. With a start of 0, a volume call
  // that never arrived would look like the full level.
  int32_t volume = 1;
  int runs = 0, stops = 0, rewinds = 0;
  bool completePending = false;
};
// The module owns the playback object, so the test follows it through this log. Being global it
// outlives a test, and the test that uses it resets it first.
FakeLog g_log;

class FakePlayback : public vid::Playback {
 public:
  bool Run() override { return ++g_log.runs; }
  bool Stop() override { return ++g_log.stops; }
  bool Pause() override { return true; }
  // Counts only jumps to exactly 0, so a seek elsewhere would not pass for a rewind.
  void SetPosition(double seconds) override { g_log.rewinds += seconds == 0.0; }
  void SetRate(double) override {}
  void SetVolume(int32_t level) override { g_log.volume = level; }
  // Reading the event also clears it, so one pending end is seen by one Update and does not come
  // back at the next.
  bool TakeCompletionEvent() override {
    bool done = g_log.completePending;
    g_log.completePending = false;
    return done;
  }
};

// Opens any name as a 320 x 240 video. The playback is handed over in the result, whose holder
// then owns it.
bool FakeOpen(const char*, vid::OpenedVideo* out) {
  out->playback = std::make_unique<FakePlayback>();
  out->width = 320;
  out->height = 240;
  return true;
}

TEST_F(VideoTest, AnOpenVideoPlaysInItsRectangle) {
  g_log = {};
  vid::SetOpenStep(&FakeOpen);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("intro.avi", {'x'}));
  LoadAnimation("intro.avi", 3);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(AnimationExists(3), 1);
  EXPECT_EQ(AnimationVolume(3), 100);

  PlayAnimation(3, 0, 10, 20, 0, 0);  // right and bottom 0: the video's own size
  EXPECT_EQ(AnimationPlaying(3), 1);
  EXPECT_EQ(vid::AnimationPositionX(3), 10);
  EXPECT_EQ(vid::AnimationPositionY(3), 20);
  EXPECT_EQ(vid::AnimationWidth(3), 320);
  EXPECT_EQ(vid::AnimationHeight(3), 240);

  // 100 is full volume and each step below it takes off 100: (50 - 100) * 100 = -5000. The level
  // is held between -10000 and 0, so 150 gives 0 and -5 gives -10000. AnimationVolume still
  // reports the number as it was set, outside the range or not.
  const int32_t volumes[][2] = {{150, 0}, {-5, -10000}, {50, -5000}};
  for (const auto& v : volumes) {
    SetAnimationVolume(3, v[0]);
    EXPECT_EQ(g_log.volume, v[1]) << v[0];
    EXPECT_EQ(AnimationVolume(3), v[0]);
  }

  // The end of a video played once clears playing at the next pass.
  g_log.completePending = true;
  vid::Update();
  EXPECT_EQ(AnimationPlaying(3), 0);
  // A looping video rewinds instead.
  LoopAnimation(3);
  // Taken after LoopAnimation, which may rewind by itself, so that only the rewind made by the
  // update is counted.
  int rewinds = g_log.rewinds;
  g_log.completePending = true;
  vid::Update();
  EXPECT_EQ(AnimationPlaying(3), 1);
  EXPECT_EQ(g_log.rewinds, rewinds + 1);
  EXPECT_EQ(vid::AnimationPositionX(3), 10);  // the remembered rectangle

  StopAnimation(3);
  EXPECT_EQ(AnimationPlaying(3), 0);
  EXPECT_EQ(vid::AnimationLooping(3), 0);
  // The slot is valid here, so the call gets as far as the image number, and image 0 raises 501.
  PlayAnimationToImage(3, 0, 0, 0, 64, 64);
  EXPECT_EQ(ErrorCode(), 501);
  DeleteAnimation(3);
  EXPECT_EQ(AnimationExists(3), 0);
  // Only a lower limit, so the module may stop the playback more often than the test strictly
  // needs.
  EXPECT_GE(g_log.stops, 2);
}

// Textures for the renderer: 4 x 4 (power-of-two) A8R8G8B8 levels in memory.
struct FakeTexture {
  std::vector<uint8_t> bits = std::vector<uint8_t>(4 * 16, 0);
};

TEST_F(VideoTest, RendererKeepsTheNewestFrameForTheTexture) {
  vid::TextureLink link;
  // The link passes textures as untyped pointers, so ReleaseTexture has to cast back to the type
  // created here before deleting. The requested size is ignored: the texture is 4 x 4 whatever is
  // asked for.
  link.CreateTexture = [](int32_t, int32_t) -> void* { return new FakeTexture(); };
  link.ReleaseTexture = [](void* t) { delete static_cast<FakeTexture*>(t); };
  link.LockLevel0 = [](void* t, bool, LockedLevel* out) {
    *out = LockedLevel{static_cast<FakeTexture*>(t)->bits.data(), 16, 4, 4, TextureFormat::kA8R8G8B8};
    return true;
  };
  link.UnlockLevel0 = [](void*) {};
  vid::SetTextureLink(link);

  // A local of the test, so it is destroyed before TearDown removes the texture link.
  vid::TextureRenderer renderer;
  ASSERT_TRUE(renderer.SetMediaType(2, -2));  // a negative height counts as positive
  // The 2 x 2 video fills only a corner of the 4 x 4 texture, and the scales say how much of it to
  // draw: 2 / 4 = 0.5 each way.
  EXPECT_FLOAT_EQ(renderer.UScale(), 0.5f);
  EXPECT_FLOAT_EQ(renderer.VScale(), 0.5f);
  auto* texture = static_cast<FakeTexture*>(renderer.Texture());
  EXPECT_TRUE(renderer.CopyToTexture());  // before the first frame: nothing
  EXPECT_EQ(Argb(texture->bits, 16, 0, 0), 0u);

  // A sample one byte short of two 8-byte rows is refused.
  EXPECT_FALSE(renderer.RenderSample(kFrame2x2.data(), kFrame2x2.size() - 1));
  ASSERT_TRUE(renderer.RenderSample(kFrame2x2.data(), kFrame2x2.size()));
  // While frozen, the copy reports success but leaves the texture alone. The frame is kept and
  // reaches the texture with the first copy after the thaw, without a new sample.
  vid::Freeze();
  EXPECT_TRUE(renderer.CopyToTexture());
  EXPECT_EQ(Argb(texture->bits, 16, 0, 0), 0u);
  vid::Constructor();  // thaws
  ASSERT_TRUE(renderer.CopyToTexture());
  EXPECT_EQ(Argb(texture->bits, 16, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Argb(texture->bits, 16, 1, 1), 0xFFC86432u);
}

}  // namespace
