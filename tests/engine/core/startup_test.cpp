/*
 * Runs StartEngine on a link table whose functions append their names to g_log, so the start-up
 * order can be compared as a list of strings. The module number is a template argument, which
 * gives each module its own functions and picks its name from kNames. Two globals let a test make
 * the display constructor fail or raise an error while the display receives its core data. The
 * remaining tests start the engine the same way and check error codes, the stored error text and
 * the quit flag.
 */
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {
using namespace engine::core;

std::vector<std::string> g_log;
int32_t g_displayResult = 1;
int32_t g_raiseInDisplayPass = 0;

// The position is the module number used by Fill<N> in RecordingTable, so both must change
// together. It is not the start-up order: sprite is 3 and image is 4, yet image starts first.
const char* const kNames[] = {"display", "draw2d", "text",  "sprite", "image",    "input",  "system", "sound",
                              "music",   "file",   "ftp",   "memblock", "video",  "bitmap", "multiplayer",
                              "camera",  "light",  "gridterrain", "object3d", "world", "vectors", "particles"};

// Only module 0, the display, takes its result from g_displayResult; the others report success.
template <int N>
int32_t Ctor() {
  g_log.push_back(std::string(kNames[N]) + ".Constructor");
  return N == 0 ? g_displayResult : 1;
}
template <int N>
void SetErr(ErrorHandlerState* state) {
  EXPECT_EQ(state, ErrorState());
  g_log.push_back(std::string(kNames[N]) + ".SetErrorHandler");
}
template <int N>
void Pass(CoreData* core) {
  EXPECT_EQ(core, GetCoreData());
  g_log.push_back(std::string(kNames[N]) + ".PassCoreData");
}

template <int N>
void Fill(ModuleEntries& e) {
  e.Constructor = &Ctor<N>;
  e.SetErrorHandler = &SetErr<N>;
  e.PassCoreData = &Pass<N>;
}

// The display gets the core data twice, as phase 0 before its mode is set and as phase 1 after.
// The error is raised in phase 0 only, which is before the other modules are constructed.
void DisplayPhase(CoreData*, int32_t phase) {
  g_log.push_back("display.PassCoreData(" + std::to_string(phase) + ")");
  if (phase == 0 && g_raiseInDisplayPass) RaiseRunTimeError(g_raiseInDisplayPass);
}
void DisplayOverride(platform::Window* window) {
  EXPECT_NE(window, nullptr);
  g_log.push_back("display.OverrideHWND");
}
int32_t DisplayMode(int32_t w, int32_t h, int32_t, int32_t windowed) {
  g_log.push_back("display.SetDisplayMode(" + std::to_string(w) + "," + std::to_string(h) + "," +
                  std::to_string(windowed) + ")");
  return 1;
}
void ImageLinkSprites() { g_log.push_back("image.LinkSprites"); }
// Logs the sum of the three colour parts, so the key 0, 0, 0 appears as "(0)" in the expected
// list.
void ImageColorKey(int32_t r, int32_t g, int32_t b) {
  g_log.push_back("image.SetImageColorKey(" + std::to_string(r + g + b) + ")");
}

ModuleLinkTable RecordingTable() {
  ModuleLinkTable t;
  Fill<0>(t.display);
  // Fill<0> has just set the plain entry. It is emptied so that the display is reached through the
  // phased one alone.
  t.display.PassCoreData = nullptr;
  t.display.PassCoreDataPhase = &DisplayPhase;
  t.display.OverrideHWND = &DisplayOverride;
  t.display.SetDisplayMode = &DisplayMode;
  Fill<1>(t.draw2d);
  Fill<2>(t.text);
  Fill<3>(t.sprite);
  Fill<4>(t.image);
  t.image.LinkSprites = &ImageLinkSprites;
  t.image.SetImageColorKey = &ImageColorKey;
  Fill<5>(t.input);
  Fill<6>(t.system);
  Fill<7>(t.sound);
  Fill<8>(t.music);
  Fill<9>(t.file);
  Fill<10>(t.ftp);
  Fill<11>(t.memblock);
  Fill<12>(t.video);
  Fill<13>(t.bitmap);
  Fill<14>(t.multiplayer);
  Fill<15>(t.camera);
  Fill<16>(t.light);
  Fill<17>(t.gridterrain);
  Fill<18>(t.object3d);
  Fill<19>(t.world);
  Fill<20>(t.vectors);
  Fill<21>(t.particles);
  return t;
}

class StartupTest : public EngineTest {
 protected:
  // The log and the two switches are globals that outlive the fixture object, so each test has to
  // put them back.
  void SetUp() override {
    EngineTest::SetUp();
    g_log.clear();
    g_displayResult = 1;
    g_raiseInDisplayPass = 0;
  }
};

std::vector<std::string> Standard(const char* module) {
  return {std::string(module) + ".Constructor", std::string(module) + ".SetErrorHandler",
          std::string(module) + ".PassCoreData"};
}

TEST_F(StartupTest, ModulesStartInTheFixedOrder) {
  ASSERT_TRUE(StartEngine(RecordingTable()));
  std::vector<std::string> expected = {"display.Constructor", "display.PassCoreData(0)", "display.SetErrorHandler",
                                       "display.OverrideHWND", "display.SetDisplayMode(640,480,1)",
                                       "display.PassCoreData(1)"};
  auto append = [&](const std::vector<std::string>& more) { expected.insert(expected.end(), more.begin(), more.end()); };
  append(Standard("draw2d"));
  append(Standard("text"));
  // Image differs from the standard three calls: it links the sprites straight after its
  // constructor, before sprite itself has started, and gets its colour key last.
  append({"image.Constructor", "image.LinkSprites", "image.SetErrorHandler", "image.PassCoreData",
          "image.SetImageColorKey(0)"});
  for (const char* m : {"sprite", "input", "system", "sound", "music", "file", "ftp", "memblock", "video", "bitmap",
                        "multiplayer", "camera", "light", "gridterrain", "object3d", "world", "vectors", "particles"})
    append(Standard(m));
  EXPECT_EQ(g_log, expected);

  CoreData* core = GetCoreData();
  EXPECT_TRUE(DisplayRunning());
  EXPECT_TRUE(SyncActive());
  EXPECT_EQ(core->WindowWidth, 640);
  EXPECT_EQ(core->WindowHeight, 480);
  EXPECT_EQ(core->DisplayDepth, 32);
  EXPECT_EQ(core->WindowMode, 1);
  EXPECT_EQ(core->InkForeground, 0xFFFFFFFFu);
  EXPECT_EQ(core->PassCount, 1);
  EXPECT_EQ(core->EscapeQuits, 1);
  EXPECT_EQ(core->MouseState, 1);
  EXPECT_NE(core->AllocString, nullptr);
  EXPECT_NE(core->ResolveMediaPath, nullptr);
  EXPECT_EQ(core->ModuleStarted[kFlagParticles], 1);
  EXPECT_EQ(core->ModuleStarted[kFlagSound], 1);
  EXPECT_EQ(core->ModuleStarted[kFlagCsgPlugin], 0);
  // The start-up ran frames for 100 ms of the clock.
  EXPECT_GE(clock_.Now(), 1100u);
}

// A display constructor returning 0 stops everything: the log ends after that one call, and the
// null AllocString shows that the services were not yet put into CoreData.
TEST_F(StartupTest, AFailingDisplayEndsStartUp) {
  g_displayResult = 0;
  EXPECT_FALSE(StartEngine(RecordingTable()));
  EXPECT_EQ(g_log, (std::vector<std::string>{"display.Constructor"}));
  EXPECT_EQ(GetCoreData()->AllocString, nullptr);
}

// Here the constructor succeeds, but the code raised in phase 0 is enough to make StartEngine fail
// before draw2d starts. The code stays readable afterwards.
TEST_F(StartupTest, AnErrorBeforeTheServicesEndsStartUp) {
  g_raiseInDisplayPass = 1501;
  EXPECT_FALSE(StartEngine(RecordingTable()));
  EXPECT_EQ(GetCoreData()->ModuleStarted[kFlagDraw2d], 0);
  EXPECT_EQ(GetRunTimeErrorState()->code, 1501);
}

TEST_F(StartupTest, NoDisplayModuleMeansNoStart) {
  ModuleLinkTable empty;
  EXPECT_FALSE(StartEngine(empty));
}

// Sync and SetSyncRate must leave a raised code alone; only the next raise replaces it, 7006 by
// 501.
TEST_F(StartupTest, AnErrorCodeSurvivesLaterCommands) {
  ASSERT_TRUE(StartEngine(RecordingTable()));
  RaiseRunTimeError(7006);
  Sync();
  SetSyncRate(10);
  EXPECT_EQ(GetRunTimeErrorState()->code, 7006);
  RaiseRunTimeError(501);
  EXPECT_EQ(GetRunTimeErrorState()->code, 501);
}

TEST_F(StartupTest, RaiseWithTextStoresTheTextOnlyBehindASetBaseFolder) {
  ASSERT_TRUE(StartEngine(RecordingTable()));
  CoreData* core = GetCoreData();
  RaiseRunTimeErrorText(8001, "missing.png");
  EXPECT_EQ(core->BaseFolder[0], '\0');
  // With an empty base folder the text would land at index 1, just behind the terminator, so this
  // byte shows that nothing was written.
  EXPECT_EQ(core->BaseFolder[1], '\0');
  std::snprintf(core->BaseFolder, sizeof core->BaseFolder, "base");
  RaiseRunTimeErrorText(8002, "missing.png");
  // "base" fills indexes 0 to 3 and its terminator index 4, so the text starts at 5.
  EXPECT_STREQ(core->BaseFolder + 5, "missing.png");
  EXPECT_EQ(GetRunTimeErrorState()->code, 8002);
}

TEST_F(StartupTest, QuitFlagEndsTheLoopAndKeepsPostingQuit) {
  ASSERT_TRUE(StartEngine(RecordingTable()));
  EXPECT_TRUE(CheckEngineRunning());
  platform::Event close;
  close.type = platform::EventType::Close;
  platform::PushEvent(close);
  EXPECT_EQ(PumpMessages(), 1);  // the close posts a quit message, which the pump sees
  EXPECT_FALSE(CheckEngineRunning());
  EXPECT_FALSE(CheckEngineRunning());
  // No new event was pushed, yet the pump still reports the quit.
  EXPECT_EQ(PumpMessages(), 1);
}

}  // namespace
