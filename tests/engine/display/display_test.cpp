// The display module: mode setting and its error codes, the refresh broadcast,
// device loss, the mode list and the window layout. The device is the real
// one under SDL's offscreen driver unless a test asks for the null backend
// (the window-state model, which needs no window manager).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/commands/display.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/display/display.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window.h"
#include "platform/window_null.h"

namespace display = engine::display;
using engine::core::CoreData;
using engine::core::ModuleLinkTable;

namespace {

// Filled by the RECORDER functions, which capture nothing and so need a global to write to. SetUp
// empties it before each test.
std::vector<std::string> g_calls;

// Brings up the display module alone, without StartEngine. The set-up is in Start and not in SetUp
// because each test picks its own backend, and some must do work first, such as installing a clock
// or naming an ini file.
class DisplayTest : public ::testing::Test {
 protected:
  // Follows the order of the engine's start-up: constructor, core data phase 0, error handler,
  // window. The backend is chosen before the window is created, and the error state is connected
  // and zeroed before the display module gets to run.
  void Start(platform::Backend backend) {
    platform::SetBackend(backend);
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::ErrorState()->code = 0;
    core_ = engine::core::GetCoreData();
    // The core data points at the fixture's own table, so functions a test puts into links_ later
    // are the ones a refresh reaches.
    core_->Links = &links_;
    platform::WindowDesc desc;
    desc.title = "Valtoria";
    desc.width = 640;
    desc.height = 480;
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    core_->WindowHandle = window_.get();
    core_->WindowWidth = core_->DisplayWidth = 640;
    core_->WindowHeight = core_->DisplayHeight = 480;
    core_->WindowMode = 1;
    display::FillEntries(links_);
    ASSERT_EQ(display::Constructor(), 1);
    display::PassCoreDataPhase(core_, 0);
    display::SetErrorHandler(engine::core::ErrorState());
    display::OverrideHWND(window_.get());
  }
  void SetUp() override { g_calls.clear(); }
  // The display is shut down while its window still exists. CoreData outlives the fixture, so its
  // pointers to the table and the window are cleared before those go. This can run twice for one
  // test, since the ini test also calls it by hand, and a test may have called the Destructor
  // already.
  void TearDown() override {
    display::Destructor();
    core_->Links = nullptr;
    core_->WindowHandle = nullptr;
    window_.reset();
  }
  int32_t Code() const { return engine::core::ErrorState()->code; }

  CoreData* core_ = nullptr;
  ModuleLinkTable links_;
  std::unique_ptr<platform::Window> window_;
};

TEST_F(DisplayTest, ModeSetErrorsRaiseTheirCodes) {
  Start(platform::Backend::Null);
  // Each row spoils one setting and leaves the rest valid, so the code can be traced to it. The
  // size 5000 x 5000 appears twice because a missing mode has its own code per depth: 1505 at 16
  // bits and 1507 at 32.
  struct Case { int32_t w, h, depth, windowed, vp, lockable, code; } cases[] = {
      {0, 600, 16, 1, 0, 1, 1501},    {800, -1, 16, 1, 0, 1, 1501},  {800, 600, 24, 1, 0, 1, 1514},
      {800, 600, 8, 1, 0, 1, 1502},   {800, 600, 16, 2, 0, 1, 1503}, {5000, 5000, 16, 1, 0, 1, 1505},
      {5000, 5000, 32, 1, 0, 1, 1507}, {800, 600, 16, 1, 7, 1, 1508}, {800, 600, 16, 1, 0, 2, 1509},
  };
  for (const auto& c : cases) {
    // A raised code stays until it is replaced, so without this a row that raised nothing could
    // pass on the code of the row before.
    engine::core::ErrorState()->code = 0;
    EXPECT_FALSE(display::SetDisplayModeInternal(c.w, c.h, c.depth, c.windowed, c.vp, c.lockable));
    EXPECT_EQ(Code(), c.code) << c.w << "x" << c.h << "x" << c.depth;
  }
  EXPECT_EQ(display::GetDirect3DDevice(), nullptr);  // no mode set succeeded
  // Without the constructor's adapter table there is nothing to set up.
  display::Destructor();
  engine::core::ErrorState()->code = 0;
  EXPECT_FALSE(display::SetDisplayModeInternal(800, 600, 16, 1, 0, 1));
  EXPECT_EQ(Code(), 1510);
}

TEST_F(DisplayTest, WindowedSixteenBitModeUsesTheDesktopFormat) {
  Start(platform::Backend::Real);
  ASSERT_EQ(links_.display.SetDisplayMode(800, 600, 16, 1), 1);
  EXPECT_EQ(Code(), 0);
  platform::Device* device = display::GetDirect3DDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->IsNull());
  auto desc = device->GetBackBuffer()->Desc();
  EXPECT_EQ(desc.width, 800u);
  EXPECT_EQ(desc.height, 600u);
  EXPECT_EQ(desc.format, platform::Format::X8R8G8B8);
  // The depth asked for is still reported, although the windowed back buffer has the desktop's
  // 32-bit format.
  EXPECT_EQ(ScreenDepth(), 16);
  EXPECT_TRUE(display::SceneOpen());
  // Full screen draws into a 16-bit back buffer.
  SetFullScreenMode();
  EXPECT_EQ(Code(), 0);
  ASSERT_NE(display::GetDirect3DDevice(), nullptr);
  EXPECT_EQ(display::GetDirect3DDevice()->GetBackBuffer()->Desc().format, platform::Format::R5G6B5);
  EXPECT_EQ(core_->WindowMode, 3);
}

TEST_F(DisplayTest, ClearReadsBackAndSurvivesPresent) {
  Start(platform::Backend::Real);
  ASSERT_EQ(links_.display.SetDisplayMode(640, 480, 0, 1), 1);
  EXPECT_EQ(core_->DisplayDepth, 32);  // depth 0: the desktop's
  // Phase 1 places the back buffer in CoreData, also as the current surface, so it can only follow
  // a successful mode set.
  display::PassCoreDataPhase(core_, 1);
  ASSERT_NE(core_->BackBuffer, nullptr);
  EXPECT_EQ(core_->CurrentSurface, core_->BackBuffer);
  // 300 % 256 is 44, or 0x2C; with 128 = 0x80, 7 = 0x07 and full alpha the pixel reads 0xFF2C8007.
  // Three different parts would expose swapped channels.
  links_.display.Clear(300 % 256, 128, 7);
  links_.display.EndScene();
  links_.display.Present();
  links_.display.BeginScene();
  auto px = display::GetDirect3DDevice()->ReadPixels(core_->BackBuffer);
  ASSERT_EQ(px.size(), 640u * 480u);
  EXPECT_EQ(px[0], 0xFF2C8007u);
  // The last pixel of the last row; together with the first one it shows that the clear reached
  // both ends of the buffer.
  EXPECT_EQ(px[479 * 640 + 639], 0xFF2C8007u);
}

TEST_F(DisplayTest, ALargerModeStandsInForAMissingOne) {
  Start(platform::Backend::Null);
  display::SetModesForTesting({{640, 480, 60, platform::Format::R5G6B5}, {1024, 768, 60, platform::Format::R5G6B5},
                               {800, 600, 60, platform::Format::X8R8G8B8}});
  // 800 x 600 is in the list only in a 32-bit format, so at 16 bits the larger 1024 x 768 is used.
  // The difference is chosen less requested: 1024 - 800 = 224 and 768 - 600 = 168.
  ASSERT_TRUE(display::SetDisplayModeInternal(800, 600, 16, 1, 64, 1));
  int32_t dw, dh;
  display::ChosenModeDifference(dw, dh);
  EXPECT_EQ(dw, 224);
  EXPECT_EQ(dh, 168);
  EXPECT_EQ(display::GetDirect3DDevice()->GetBackBuffer()->Desc().width, 1024u);
  // The exact mode leaves no difference.
  ASSERT_TRUE(display::SetDisplayModeInternal(640, 480, 16, 1, 64, 1));
  display::ChosenModeDifference(dw, dh);
  EXPECT_EQ(dw, 0);
  EXPECT_EQ(dh, 0);
}

TEST_F(DisplayTest, SecondModeSetRetitlesTheWindow) {
  Start(platform::Backend::Null);
  ASSERT_EQ(links_.display.SetDisplayMode(640, 480, 0, 1), 1);
  EXPECT_EQ(window_->Title(), "Valtoria");
  // The first mode set kept the title given at creation; the second replaces it.
  ASSERT_EQ(links_.display.SetDisplayMode(800, 600, 16, 1), 1);
  EXPECT_EQ(window_->Title(), "EMBEDME");
}

// Builds a refresh function that logs the module name, the mode (0 releases, 1 re-creates) and
// whether CoreData has a back buffer at that moment. "text0-" means that text released with the
// back buffer already gone, "text1+" that it re-created with the new one in place.
#define RECORDER(name)                                                          \
  [](int32_t mode) {                                                            \
    g_calls.push_back(std::string(name) + std::to_string(mode) +                \
                      (engine::core::GetCoreData()->BackBuffer ? "+" : "-"));   \
  }

TEST_F(DisplayTest, ModeChangeReleasesAndRecreatesModulesInOrder) {
  Start(platform::Backend::Real);
  links_.text.RefreshD3D = RECORDER("text");
  links_.draw2d.RefreshD3D = RECORDER("draw2d");
  links_.sprite.RefreshD3D = RECORDER("sprite");
  links_.image.RefreshD3D = RECORDER("image");
  links_.input.RefreshD3D = RECORDER("input");
  links_.system.RefreshD3D = RECORDER("system");
  links_.memblock.RefreshD3D = RECORDER("memblock");
  links_.bitmap.RefreshD3D = RECORDER("bitmap");
  links_.video.RefreshD3D = RECORDER("video");
  links_.multiplayer.RefreshD3D = RECORDER("multiplayer");
  links_.object3d.RefreshD3D = RECORDER("object3d");
  links_.camera.RefreshD3D = RECORDER("camera");
  links_.gridterrain.RefreshD3D = RECORDER("gridterrain");
  links_.light.RefreshD3D = RECORDER("light");
  links_.particles.RefreshD3D = RECORDER("particles");
  links_.vectors.RefreshD3D = RECORDER("vectors");
  links_.sound.RefreshD3D = RECORDER("sound");
  links_.music.RefreshD3D = RECORDER("music");
  ASSERT_EQ(links_.display.SetDisplayMode(640, 480, 0, 1), 1);
  // Gives CoreData a back buffer before the change. Without one to begin with, the "-" in the
  // release entries would not prove that the display had dropped it.
  display::PassCoreDataPhase(core_, 1);
  // Forgets whatever the first mode set logged, so only the change below is compared.
  g_calls.clear();
  SetDisplayMode(800, 600, 16);
  EXPECT_EQ(Code(), 0);
  const char* order[] = {"text", "draw2d", "sprite", "image", "input", "system", "memblock", "bitmap", "video",
                         "multiplayer", "object3d", "camera", "gridterrain", "light", "particles", "vectors",
                         "sound", "music"};
  std::vector<std::string> want;
  // The display drops its surfaces before the others release, takes the new ones before they re-create.
  for (const char* m : order) want.push_back(std::string(m) + "0-");
  for (const char* m : order) want.push_back(std::string(m) + "1+");
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(core_->DisplayWidth, 800);
  EXPECT_EQ(core_->WindowHeight, 600);
  EXPECT_EQ(core_->BackBuffer, display::GetDirect3DDevice()->GetBackBuffer());
  // A failed mode change releases but does not re-create.
  g_calls.clear();
  // Depth 24 is refused with 1514, but the modules have released by then: 18 entries, one for each
  // module, instead of 36.
  SetDisplayMode(800, 600, 24);
  EXPECT_EQ(Code(), 1514);
  EXPECT_EQ(g_calls.size(), std::size(order));
}

TEST_F(DisplayTest, LostDeviceWaitsThenResetsEveryModule) {
  Start(platform::Backend::Null);
  links_.sprite.RefreshD3D = RECORDER("sprite");
  ASSERT_EQ(links_.display.SetDisplayMode(640, 480, 32, 1), 1);
  platform::Device* device = display::GetDirect3DDevice();
  // The argument tells whether the lost device may be reset yet; false keeps it lost.
  device->SimulateLost(false);
  links_.display.Present();  // lost, not yet resettable: nothing happens
  EXPECT_TRUE(g_calls.empty());
  uint64_t presents = device->Stats().presents;
  links_.display.Present();
  EXPECT_EQ(device->Stats().presents, presents);  // still no present reaches the window
  device->SimulateLost(true);
  // One Present now does the whole recovery: release, reset, re-create. The "+" shows that the new
  // back buffer is in CoreData before sprite re-creates.
  links_.display.Present();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sprite0-", "sprite1+"}));
  EXPECT_EQ(display::GetDirect3DDevice()->TestCooperativeLevel(), platform::Result::Ok);
}

TEST_F(DisplayTest, ModeQueriesAndListsFollowTheAdapterList) {
  Start(platform::Backend::Null);
  // Six entries make three rows. The refresh rates 60 and 75 fall together at 32 bits, 60 and 85
  // at 16 bits, and the P8 entry is dropped. Rows keep the order in which each size and depth
  // first appears.
  display::SetModesForTesting({{800, 600, 60, platform::Format::X8R8G8B8}, {800, 600, 75, platform::Format::X8R8G8B8},
                               {1024, 768, 60, platform::Format::X8R8G8B8}, {800, 600, 60, platform::Format::R5G6B5},
                               {800, 600, 85, platform::Format::R5G6B5}, {320, 200, 60, platform::Format::P8}});
  EXPECT_EQ(CheckDisplayMode(800, 600, 16), 1);
  EXPECT_EQ(CheckDisplayMode(800, 600, 32), 1);
  EXPECT_EQ(CheckDisplayMode(800, 600, 24), 0);
  EXPECT_EQ(CheckDisplayMode(1024, 768, 16), 0);
  ListDisplayModes();
  const auto& list = core_->Checklist;
  ASSERT_EQ(list.count, 3);  // 800x600 once per depth; 8-bit modes left out
  EXPECT_TRUE(list.valid);
  EXPECT_STREQ(list.rows[0].text, "800x600x32");
  EXPECT_STREQ(list.rows[1].text, "1024x768x32");
  EXPECT_STREQ(list.rows[2].text, "800x600x16");
  EXPECT_EQ(list.rows[2].a, 800);
  EXPECT_EQ(list.rows[2].b, 600);
  EXPECT_EQ(list.rows[2].c, 16);
  // The standard list: every size at 16 and 32 bits on a headless driver.
  display::Constructor();
  EXPECT_EQ(CheckDisplayMode(1920, 1080, 16), 1);
  EXPECT_EQ(CheckDisplayMode(1366, 768, 32), 1);
  EXPECT_EQ(DisplayModeCount(), 8);
  EXPECT_EQ(AdapterCount(), 1);
}

TEST_F(DisplayTest, ScreenFpsCountsScenesOverASecond) {
  // Installed before Start, so that the display takes its starting time from this clock and the
  // sums below are exact.
  platform::FakeClock clock(5000);
  platform::SetClock(&clock);
  Start(platform::Backend::Null);
  ASSERT_EQ(links_.display.SetDisplayMode(640, 480, 32, 1), 1);
  for (int i = 0; i < 30; ++i) {
    links_.display.EndScene();
    links_.display.BeginScene();
    // The rate stays 0 until more than a second has been measured; the loop covers only 30 x 20 =
    // 600 ms.
    EXPECT_EQ(ScreenFps(), 0);
    EXPECT_EQ(ScreenFps(), 0);  // a second call in the same scene counts nothing
    clock.Advance(20);
  }
  clock.Advance(500);  // 1.1 s after the start: 30 frames
  // 600 ms in the loop and 500 here make 1.1 s, and 30 / 1.1 = 27.27 is cut to 27.
  EXPECT_EQ(ScreenFps(), static_cast<int32_t>(30 / 1.1f));
  // The clock is a local variable, so it must be taken out before it goes out of scope; TearDown
  // still runs after that.
  platform::SetClock(nullptr);
}

TEST_F(DisplayTest, WindowLayoutDrivesTheWindowState) {
  Start(platform::Backend::Null);
  auto* w = static_cast<platform::NullWindow*>(window_.get());
  SetWindowLayout(0, 0, 0);  // what the game sets: a plain pop-up
  EXPECT_FALSE(w->HasCaption());
  EXPECT_FALSE(w->HasBorder());
  EXPECT_EQ(display::WindowStyle(), static_cast<int32_t>(0x80000000u));
  SetWindowLayout(0, 1, 0);
  EXPECT_TRUE(w->HasCaption());
  // Compared with the plain pop-up, turning on the second argument adds 0x00C00000 to the style.
  // The cast is needed because the style is returned as a signed number.
  EXPECT_EQ(display::WindowStyle(), static_cast<int32_t>(0x80C00000u));
  MaximizeWindow();
  EXPECT_EQ(w->State(), platform::WindowState::Maximized);
  RestoreWindow();
  EXPECT_EQ(w->State(), platform::WindowState::Normal);
  MinimizeWindow();
  EXPECT_EQ(w->State(), platform::WindowState::Minimized);
  HideWindow();
  EXPECT_EQ(w->State(), platform::WindowState::Hidden);
  ShowWindow();
  EXPECT_NE(w->State(), platform::WindowState::Hidden);
  SetWindowPosition(30, 40);
  int32_t x, y;
  w->Position(x, y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  SetWindowSize(320, 200);
  int32_t cw, ch;
  w->ClientSize(cw, ch);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 200);
  SetWindowTitle("Front");
  EXPECT_EQ(w->Title(), "Front");
  EXPECT_EQ(WindowExists("Front"), 1);
  EXPECT_EQ(WindowExists("Other"), 0);
  WindowToBack();
  EXPECT_EQ(w->ZOrder(), -1);
  WindowToFront("__topmost__");  // nothing here
  EXPECT_EQ(w->ZOrder(), -1);
  WindowToFront();
  EXPECT_EQ(w->ZOrder(), 1);
  EXPECT_TRUE(w->HasFocus());
  // A parent window keeps the layout away from the window.
  core_->ParentWindow = 5;
  SetWindowPosition(1, 2);
  w->Position(x, y);
  EXPECT_EQ(x, 30);
  // CoreData is shared with later tests, and a parent window left set would keep their layout
  // calls from working.
  core_->ParentWindow = 0;
}

TEST_F(DisplayTest, GammaBackBufferLockAndSmallQueries) {
  Start(platform::Backend::Null);
  ASSERT_EQ(links_.display.SetDisplayMode(640, 480, 32, 1), 1);
  int32_t r, g, b;
  GetGamma(r, g, b);
  EXPECT_EQ(r, 255);
  SetGamma(100, 200, 300);
  GetGamma(r, g, b);
  EXPECT_EQ(r, 100);
  // Gamma values are stored as given: 300 is not cut to 255.
  EXPECT_EQ(b, 300);
  // The pointer, pitch and depth queries answer -1 unless the back buffer is locked, as seen here
  // and again after the unlock.
  EXPECT_EQ(GetBackBufferPtr(), -1);
  EXPECT_EQ(GetBackBufferPitch(), -1);
  LockBackBuffer();
  EXPECT_NE(GetBackBufferPtr(), -1);
  // Four bytes per pixel at 32 bits make 2560 bytes per row.
  EXPECT_EQ(GetBackBufferPitch(), 640 * 4);
  EXPECT_EQ(GetBackBufferWidth(), 640);
  EXPECT_EQ(GetBackBufferHeight(), 480);
  EXPECT_EQ(GetBackBufferDepth(), 32);
  UnlockBackBuffer();
  EXPECT_EQ(GetBackBufferDepth(), -1);
  core_->WindowActivated = 1;
  EXPECT_EQ(WindowActivated(), 1);
  // Reading the flag clears it, so one activation is reported once.
  EXPECT_EQ(WindowActivated(), 0);
  EXPECT_EQ(IsHardwareDevice(), 0);  // the null device
  EXPECT_EQ(SetDebugMode(1), 1);
  EXPECT_EQ(ScreenType(), 0);
  // ScreenType answers 0 and raises 116 as well.
  EXPECT_EQ(Code(), 116);
  SetCullMode(2);
  EXPECT_EQ(display::GetDirect3DDevice()->GetRenderState(platform::RenderState::CullMode), 2u);
}

}  // namespace

namespace {

TEST_F(DisplayTest, ExternalWindowSettingsAreReadOnlyWhenTheHostNamesThem) {
  platform::fs::ResetFolders();
  auto write = [](const char* path, const std::string& text) {
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()))) << path;
  };
  // Covers the reader's tolerance in one file: a comment line, the same key in another section,
  // blanks and other letter case in section and key names, and quotes and blanks around a value.
  write("tool\\editor.ini",
        "; the level editor's window\r\n[Other]\r\nMain Window=Wrong section\r\n"
        "[ external ]\r\n  main window = \"Level Editor\"  \r\nChild Window=Viewport\r\n");
  write("tool\\long.ini", "[External]\nMain Window=" + std::string(300, 'M') + "\n");
  write("tool\\bare.ini", "[External]\nChild Window=Only a child\n");
  // "x.ex" without its last four characters is empty and would lead to exactly this file. It
  // exists so that the case fails if the length check is lost.
  write(".ini", "[External]\nMain Window=Read from a name too short\n");
  struct Case { const char* ini; std::string main, child; };
  // The ini name is the given name with its last four characters replaced, so tool\editor.exe
  // leads to tool\editor.ini. The 300 M's become 259, which leaves one place of the 260 for the
  // terminator.
  const Case cases[] = {
      {nullptr, "", ""},
      {"tool\\editor.exe", "Level Editor", "Viewport"},
      {"TOOL\\EDITOR.DLL", "Level Editor", "Viewport"},  // the last four characters, whatever they are
      {"tool\\long.exe", std::string(259, 'M'), ""},      // cut to the 260-character field
      {"tool\\bare.exe", "", "Only a child"},
      {"x.ex", "", ""},                                    // under five characters: nothing is read
      {"tool\\missing.exe", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "(none)");
    // Has to be set before Start, because the display reads the ini file while it is being set up.
    engine::core::GetCoreData()->IniFileName = c.ini;
    Start(platform::Backend::Null);
    EXPECT_EQ(display::ExternalMainWindow(), c.main);
    EXPECT_EQ(display::ExternalChildWindow(), c.child);
    // No other program's window can be matched here: the engine keeps its own.
    EXPECT_EQ(display::ExternalWindowFlag(), 0);
    EXPECT_EQ(core_->WindowHandle, window_.get());
    // Ends this round so that the next Start begins afresh. The test framework calls TearDown once
    // more after the last round.
    TearDown();
  }
  // TearDown does not touch this name, so it is cleared here to keep later tests from reading an
  // ini file.
  engine::core::GetCoreData()->IniFileName = nullptr;
}

}  // namespace
