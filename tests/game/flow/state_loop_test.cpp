// The main routine: its set-up, the state loop's table of steps and frames,
// and the title state with its waits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/commands/core.h"
#include "flow_test_support.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/flow/flow.h"
#include "platform/fs.h"
#include "tests/game/data/data_test_support.h"

using namespace game::data;
using namespace game::flow;

namespace {

class StateLoopTest : public flowtest::FlowFixture {
 protected:
  // The front end answers each strategic pass with the next scripted state.
  void ScriptFrontEnd(std::vector<int32_t> results) {
    script_ = std::move(results);
    next_ = 0;
    MapEntries m;
    m.runFrontEnd = [this] {
      ++frontEndPasses;
      GameState = next_ < script_.size() ? script_[next_++] : 4;
    };
    SetMapEntries(m);
    FrontEndState = 1;
  }
  int frontEndPasses = 0;

 private:
  std::vector<int32_t> script_;
  size_t next_ = 0;
};

TEST_F(StateLoopTest, EachStatePresentsAFrameByTheLoopsRule) {
  struct Case {
    int32_t state;
    int32_t result;
    int frames;
  };
  const Case cases[] = {
      {1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 0}, {1, 5, 0}, {1, 6, 0},  // a switch to the gallery draws nothing
      {6, 6, 1}, {6, 1, 1}, {6, 4, 0}, {6, 2, 0}, {6, 5, 0},
      {2, 1, 1}, {2, 4, 1}, {2, 6, 1},
  };
  for (const Case& c : cases) {
    ScriptFrontEnd({c.result});
    syncs = 0;
    GameState = c.state;
    EXPECT_EQ(RunLoopPass(c.state), c.result) << c.state << " -> " << c.result;
    EXPECT_EQ(syncs, c.frames) << c.state << " -> " << c.result;
  }
}

TEST_F(StateLoopTest, TheBattleStateAlwaysPresentsAFrame) {
  for (int32_t result : {3, 1, 4}) {
    BattleEntries b;
    b.runBattleFrame = [result] { return result; };
    SetBattleEntries(b);
    syncs = 0;
    EXPECT_EQ(RunLoopPass(3), result);
    EXPECT_EQ(syncs, 1);
  }
  // Without a first-person battle the state goes back to the map.
  SetBattleEntries({});
  GameState = 3;
  EXPECT_EQ(RunLoopPass(3), 1);
  EXPECT_EQ(GameState, 1);
}

TEST_F(StateLoopTest, BackToMapRunsNoStepAndUnknownStatesGoOnAsTheMap) {
  ScriptFrontEnd({1});
  GameState = 7;
  EXPECT_EQ(RunLoopPass(7), 1);
  EXPECT_EQ(GameState, 1);
  EXPECT_EQ(frontEndPasses, 0);
  EXPECT_EQ(syncs, 0);

  datatest::ErrorCapture capture;
  for (int32_t state : {8, -1, 1000}) {
    GameState = state;
    EXPECT_EQ(RunLoopPass(state), 1) << state;
    EXPECT_EQ(GameState, 1);
  }
  EXPECT_EQ(capture.errors().size(), 3u);
  EXPECT_TRUE(capture.Mentions("GameState"));
  EXPECT_EQ(frontEndPasses, 0);
}

TEST_F(StateLoopTest, RunGameSetsUpTheDisplayInOrderBeforeTheLoop) {
  running = [] { return false; };  // the quit is there at the first pass
  RunGame();
  const std::vector<std::string> want = {"display 800x600x16", "escape off", "layout 0 0 0", "maximise",
                                         "autocam off", "backdrop off 0", "sync rate 32", "sync on",
                                         "collision start"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(syncs, 0);
}

TEST_F(StateLoopTest, AQuitEndsRunGameAtTheNextPass) {
  // Skip the title (state 0) by making the loop start inside a game: the
  // title runs once, then the map passes until the quit.
  ScriptFrontEnd({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  space = [] { return true; };
  int passes = 0;
  running = [&] { return ++passes <= 4; };
  RunGame();
  // Pass 1 the title, passes 2-4 the map; the fifth check ends the loop.
  EXPECT_EQ(frontEndPasses, 3);
  EXPECT_EQ(passes, 5);
}

TEST_F(StateLoopTest, TheEndStateEndsRunGame) {
  space = [] { return true; };
  ScriptFrontEnd({1, 6, 6, 4});
  int passes = 0;
  running = [&] { return ++passes < 100; };
  RunGame();
  EXPECT_EQ(frontEndPasses, 4);
  EXPECT_EQ(passes, 6);  // title, 1, 6, 6, 4, then the end state at the sixth
}

// ---- Title -------------------------------------------------------------------

class TitleTest : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    // What an earlier test of this process wrote (the settings file above all).
    std::filesystem::remove_all(platform::fs::OverlayFolder() + "/files");
    platform::fs::ResetFolders();
    MapEntries m;
    m.playMusicFile = [this](const char* file, int32_t music, int32_t) {
      log.push_back(std::string("music ") + file + " " + std::to_string(music));
    };
    m.loadScreenBackground = [this](const char* file, int32_t, int32_t, int32_t) {
      log.push_back(std::string("cover ") + file);
    };
    m.resetMapScene = [this](int32_t flag) { log.push_back("reset scene " + std::to_string(flag)); };
    m.initColourTable = [this] { log.push_back("colours"); };
    m.loadMenuGraphics = [this] { log.push_back("menu graphics"); };
    SetMapEntries(m);
  }
  bool Logged(const std::string& s) const {
    for (const auto& l : log)
      if (l == s) return true;
    return false;
  }
};

TEST_F(TitleTest, FirstStartWithoutSettingsOpensTheLanguageChoice) {
  space = [] { return true; };
  RunTitleScreen(0);
  EXPECT_EQ(FrontEndState, 14);
  EXPECT_EQ(GameState, 1);
  EXPECT_EQ(MatchedSaveSlot, -1);
  EXPECT_EQ(ProgramStage, 2);
  EXPECT_EQ(HudImagesBuilt, 0);
  EXPECT_STREQ(DataFolder, "Valtoria\\");
  EXPECT_STREQ(ScenarioDataFile, "datas\\valtoria.xml");
  const int32_t ranges[] = {870, 8560, 8871, 9041};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ObjectNumberRanges[i], ranges[i]) << i;
  EXPECT_EQ(ObjectNumberRanges[kRangeTerrain], 29041);
  for (int i = 0; i < kExtraTerrainCount; ++i) EXPECT_EQ(ExtraTerrainNumbers[i], 29042 + i);
  EXPECT_EQ(platform::fs::WorkingFolder(), "files");
  EXPECT_TRUE(platform::fs::Exists("saves\\temp"));
  EXPECT_STRNE(UnitTypeTable[0].nameEngl, "");  // the scenario data were read
  EXPECT_TRUE(Logged("music Soverine1944.mp3 1000"));
  EXPECT_TRUE(Logged("cover Valtoria\\menues\\StartCover.jpg"));
  EXPECT_TRUE(Logged("reset scene 0"));
  EXPECT_TRUE(Logged("menu graphics"));
  // The cover (twice: shown, then the title's own frame) and the card once.
  EXPECT_EQ(syncs, 3);
}

TEST_F(TitleTest, FirstStartWithSettingsOpensTheMainMenu) {
  UseGameFolders();
  ASSERT_TRUE(SaveSettings());
  platform::fs::ResetFolders();
  space = [] { return true; };
  RunTitleScreen(0);
  EXPECT_EQ(FrontEndState, 1);
}

TEST_F(TitleTest, AnEndStateFromTheSettingsReaderBecomesTheMap) {
  DisplayAccess noModes;
  noModes.listModes = [] { return std::vector<DisplayModeValue>{}; };
  noModes.hasMode = [](const DisplayModeValue&) { return false; };
  noModes.currentMode = [] { return DisplayModeValue{800, 600, 16}; };
  noModes.switchMode = [](const DisplayModeValue&) {};
  SetDisplayAccess(noModes);
  space = [] { return true; };
  RunTitleScreen(0);
  EXPECT_EQ(GameState, 1);
  SetDisplayAccess(EngineDisplayAccess());
}

TEST_F(TitleTest, ReentryOpensTheOptionsWithoutCoverMusicOrCard) {
  UseGameFolders();
  RunTitleScreen(5);
  EXPECT_EQ(FrontEndState, 6);
  EXPECT_EQ(GameState, 1);
  EXPECT_FALSE(Logged("music Soverine1944.mp3 1000"));
  EXPECT_FALSE(Logged("cover Valtoria\\menues\\StartCover.jpg"));
  EXPECT_TRUE(Logged("reset scene 0"));
  EXPECT_TRUE(Logged("colours"));
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(platform::fs::WorkingFolder(), "files");  // not moved again
}

TEST_F(TitleTest, TheWaitsLastEighteenSecondsAndSpaceSkipsEach) {
  // Without space: the card after 3 s, the title ends after 18 s.
  const uint32_t start = clock.Now();
  int32_t cardTime = -1;
  EngineEntries e = Engine();
  e.sync = [&] {
    ++syncs;
    if (syncs == 3) cardTime = static_cast<int32_t>(clock.Now() - start);
  };
  SetEngineEntries(e);
  RunTitleScreen(0);
  EXPECT_GT(cardTime, 3000);
  EXPECT_LT(cardTime, 3100);
  EXPECT_GT(clock.Now() - start, 18000u);
  EXPECT_LT(clock.Now() - start, 18100u);
  EXPECT_EQ(syncs, 3);

  // Space held: each wait ends at once, the card is still shown once.
  syncs = 0;
  space = [] { return true; };
  platform::fs::ResetFolders();
  const uint32_t second = clock.Now();
  RunTitleScreen(0);
  EXPECT_LT(clock.Now() - second, 50u);
  EXPECT_EQ(syncs, 3);
}

TEST_F(TitleTest, AQuitDuringTheTitleWaitEndsRunGame) {
  const uint32_t start = clock.Now();
  running = [&] { return clock.Now() - start < 1000; };
  RunGame();
  // The quit came during the first wait: no card, no strategic pass.
  EXPECT_LT(clock.Now() - start, 1100u);
  EXPECT_EQ(syncs, 2);
  EXPECT_EQ(GameState, 1);
}

}  // namespace
