// The start of a game on the sample scenario: new, loaded, keeping the turn.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/commands/core.h"
#include "flow_test_support.h"
#include "game/data/calendar.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/map_file.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/save_folders.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/data/turn_bookkeeping.h"
#include "game/data/xml_reader.h"
#include "game/flow/loading_screen.h"
#include "game/flow/start_game.h"
#include "engine/commands/image.h"
#include "platform/fs.h"
#include "tests/game/data/state_test_support.h"

using namespace game::data;
using namespace game::flow;

namespace {

// Puts scenario 0 into the state a start needs, and replaces the map and turn entries with
// functions that write to `log`. A test then calls Start and reads the log together with the
// global tables.
class StartGameTest : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    // Files left by an earlier test would spoil the checks on whether tmp.sav exists.
    std::filesystem::remove_all(platform::fs::OverlayFolder() + "/files");
    statetest::ClearGameTables();
    LoadSampleData();
    ASSERT_TRUE(CreateSaveFolders());
    ScenarioIndex = 0;
    const ScenarioRecord& s = ScenarioTable[0];
    TurnDay = s.turnDay;
    TurnMonth = s.turnMonth;
    TurnYear = s.turnYear;
    PlayerNation = 0;
    TurnNation = 0;
    NetworkGame = 0;
    ComputerOnlyGame = 0;
    for (int32_t n = 0; n < kMajorCount; ++n) {
      // A nation the scenario offers becomes a computer player (0), the others get -1. The weight
      // set of -1 and the score of 5.0 are marks: a test sees from them whether the start wrote
      // the field.
      NationTable[n].playerControl = PlayableNationTable[0][n] >= 1 ? 0 : -1;
      NationAdminTable[n].weightSet = -1;
      NationAdminTable[n].scoreSincePick = 5.0f;
    }
    // Must follow the loop, which has just given nation 0 the value of a computer player or of an
    // unused nation.
    NationTable[0].playerControl = 1;
    // These two settings feed the speed checks of the new game test: 50 gives a pause of 4000, and
    // 8.0 gives a unit speed of 3.0.
    GameSettings.battleSpeed = 50;
    GameSettings.unitMoveSpeed = 8.0f;

    MapEntries m;
    // The scene build reads the map data file as the real one does.
    m.buildMapScene = [this](int32_t, const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t loaded, int32_t, int32_t, int32_t, int32_t, int32_t period,
                             const char* provinceData) {
      log.push_back("scene " + std::string(provinceData) + " " + std::to_string(loaded));
      builtPeriod = period;
      // Fills the province table from the map file, which the weather tests depend on: they look
      // at provinces with a marker object after the start.
      LoadMapXml(provinceData, 0, 15.0f, 15.0f, 0.0f, 0.0f, 1000.0f);
    };
    m.playMusicFile = [this](const char* file, int32_t, int32_t) { log.push_back(std::string("music ") + file); };
    m.readSavedGamesIndex = [this] { log.push_back("read list"); };
    m.fillSavedGameSlot = [this](int32_t slot, int32_t players) {
      log.push_back("fill slot " + std::to_string(slot) + " " + std::to_string(players));
    };
    m.writeSavedGamesIndex = [this] { log.push_back("write list"); };
    m.minimapSize = [](int32_t& w, int32_t& h) { w = 200; h = 100; };
    SetMapEntries(m);
    TurnEntries t;
    t.monthlyUpdate = [this](int32_t loaded) { log.push_back("monthly " + std::to_string(loaded)); };
    SetTurnEntries(t);
  }

  // Starts at -99 because -1 is a real result, the one for a month that no period holds. A value
  // of -99 after a load means the scene was never built.
  int32_t builtPeriod = -99;
  void Start(uint8_t loaded, uint8_t keepTurn) {
    const ScenarioRecord& s = ScenarioTable[0];
    StartGame(0, s.datafile, s.datafileprov, s.folder, s.map1file, s.map2file, loaded, keepTurn);
  }
  bool Logged(const std::string& s) const {
    for (const auto& l : log)
      if (l == s) return true;
    return false;
  }
};

// Checks both sides of the rule: a computer nation that the scenario offers gets a set from 0 to
// 99 and the city value of that moment, while the human nation and those not offered keep -1.
TEST_F(StartGameTest, ANewGameGivesEveryOfferedComputerNationAWeightSet) {
  Start(0, 0);
  int computers = 0;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    const NationAdminRecord& admin = NationAdminTable[n];
    if (NationTable[n].playerControl == 0 && PlayableNationTable[0][n] >= 1) {
      ++computers;
      EXPECT_GE(admin.weightSet, 0) << n;
      EXPECT_LE(admin.weightSet, 99) << n;
      EXPECT_EQ(admin.cityValueAtPick, SumNationCityValue(n)) << n;
    } else {
      EXPECT_EQ(admin.weightSet, -1) << n;
    }
    // Stands outside the branch because the score falls from 5.0 to 0 for every major nation, with
    // or without a weight set.
    EXPECT_EQ(admin.scoreSincePick, 0.0f) << n;
  }
  // Guards the loop above: with no computer nation in the sample data its first branch would pass
  // without testing anything.
  EXPECT_GE(computers, 2);
  EXPECT_TRUE(Logged("sync rate 16"));
  EXPECT_TRUE(Logged("music calvadine.mp3"));  // the loading screen's music
  EXPECT_TRUE(Logged("monthly 0"));
  EXPECT_TRUE(Logged("read list"));
  EXPECT_TRUE(Logged("fill slot 0 0"));
  EXPECT_TRUE(Logged("write list"));
  EXPECT_TRUE(platform::fs::Exists("saves\\temp\\tmp.sav"));
  EXPECT_EQ(SideSwitchPause, 50 * 8000 / 100);
  EXPECT_FLOAT_EQ(UnitMoveSpeed, 8.0f * 25.0f / 100.0f + 1.0f);
  EXPECT_FLOAT_EQ(AverageFps, 16.0f);
  EXPECT_EQ(EventStep, 0);
  // The expected value is the map's width per minimap pixel, times two; the fixture's minimap is
  // 200 wide.
  EXPECT_FLOAT_EQ(HudPosition[0], static_cast<float>(MapWidth) / 200.0f * 2.0f);
  EXPECT_EQ(ImageExists(kLoadingUnitImage), 0);  // released again
}

// The replaced functions make the pick traceable: the band runs from the nation's number to that
// number plus the aggressive flag, and the pick joins both ends. Nation 3 with an aggressiveness
// of 50 has the band 3 to 4 and so gets 3 * 10 + 4 = 34.
TEST_F(StartGameTest, TheComputerPlayersBandAndPickAreUsed) {
  AiEntries ai;
  ai.computeFitnessBand = [](int32_t nation, int32_t aggressive) { return FitnessBand{nation, nation + aggressive}; };
  ai.pickWeightSet = [](int32_t, int32_t low, int32_t high, int32_t) { return low * 10 + high; };
  int selects = 0;
  ai.selectWeightSetFiles = [&](int32_t scenario) {
    ++selects;
    EXPECT_EQ(scenario, 0);
  };
  SetAiEntries(ai);
  Start(0, 0);
  for (int32_t n = 1; n < kMajorCount; ++n) {
    if (NationTable[n].playerControl != 0 || PlayableNationTable[0][n] < 1) continue;
    // The flag turns to 1 at 50 exactly, so 49 still counts as not aggressive.
    const int32_t aggressive = NationAdminTable[n].aggressiveness >= 50 ? 1 : 0;
    EXPECT_EQ(NationAdminTable[n].weightSet, n * 10 + n + aggressive) << n;
  }
  EXPECT_EQ(selects, 1);
}

TEST_F(StartGameTest, ALoadedGameShowsNoLoadingScreenAndWritesNothing) {
  int selects = 0;
  AiEntries ai;
  ai.selectWeightSetFiles = [&](int32_t) { ++selects; };
  SetAiEntries(ai);
  // Stands for a set that came with the savegame; a start that picked again would overwrite the
  // 42.
  NationAdminTable[3].weightSet = 42;
  Start(1, 0);
  EXPECT_FALSE(Logged("music calvadine.mp3"));
  EXPECT_FALSE(Logged("read list"));
  EXPECT_FALSE(Logged("write list"));
  EXPECT_FALSE(platform::fs::Exists("saves\\temp\\tmp.sav"));
  EXPECT_TRUE(Logged("monthly 1"));
  EXPECT_EQ(NationAdminTable[3].weightSet, 42);  // the savegame's set stays
  EXPECT_EQ(selects, 1);                          // the sets are loaded also for a loaded game
  EXPECT_EQ(syncs, 0);
}

// The first start is given both flags and must leave the phase, the dialog province and the order
// counter as set here. The second has the loaded flag alone and must bring the phase to 0 and the
// province to -1.
TEST_F(StartGameTest, KeepTurnLeavesPhaseAndSelection) {
  PhaseCode = 7;
  SelectionState.dialogProvince = 33;
  OrderCounter = 4;
  Start(1, 1);
  EXPECT_EQ(PhaseCode, 7);
  EXPECT_EQ(SelectionState.dialogProvince, 33);
  EXPECT_EQ(OrderCounter, 4);
  EXPECT_FALSE(Logged("monthly 1"));
  // Without keep turn the turn is reset.
  statetest::ClearGameTables();
  LoadSampleData();
  Start(1, 0);
  EXPECT_EQ(PhaseCode, 0);
  EXPECT_EQ(SelectionState.dialogProvince, -1);
}

// The scan goes up the start months and keeps the last one not later than the month: with starts
// 1, 4, 7, 10 and 12, month 9 stops before 10 and gives index 2. When even the first start is
// later, the result is 2 as well.
TEST_F(StartGameTest, TheSeasonIsTheLastPeriodStartedByTheMonth) {
  struct Case {
    int32_t starts[5];
    int32_t month;
    int32_t season;
  };
  const Case cases[] = {
      {{1, 4, 7, 10, 12}, 9, 2}, {{1, 4, 7, 10, 12}, 3, 0}, {{1, 4, 7, 10, 12}, 12, 4},
      {{10, 11, 12, 13, 14}, 9, 2},  // below every start
      {{1, 20, 2, 3, 4}, 9, 0},      // the scan stops at the first later start
      {{1, 4, 7, 10, 12}, 10, 3},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < kClimaCount; ++i) ClimaTable[i].start = c.starts[i];
    EXPECT_EQ(StartSeasonIndex(c.month), c.season) << c.month;
  }
}

// Unlike the season index, this choice also uses the end month, and a period may run over the turn
// of the year: winter from 11 to 2 holds both month 11 and month 1.
TEST_F(StartGameTest, TheMapWearsTheClimatePeriodOfTheStartMonth) {
  // Spring 3-5, summer 6-8, autumn 9-10, winter 11-2 over the turn of the
  // year, and a fifth period that holds no month of its own.
  const int32_t starts[kClimaCount] = {3, 6, 9, 11, 13};
  const int32_t ends[kClimaCount] = {5, 8, 10, 2, 13};
  struct Case {
    int32_t month;
    int32_t period;  // also what the loaded game of that month selects
  };
  const Case cases[] = {{9, 2}, {3, 0}, {8, 1}, {11, 3}, {1, 3}, {10, 2}};
  for (const Case& c : cases) {
    for (int i = 0; i < kClimaCount; ++i) {
      ClimaTable[i].start = starts[i];
      ClimaTable[i].end = ends[i];
    }
    TurnMonth = c.month;
    const ScenarioRecord& s = ScenarioTable[0];
    // Reset for each case, so that a load which builds no scene cannot pass on the period of the
    // case before.
    builtPeriod = -99;
    LoadScenarioMap(0, s.folder, s.map1file, s.map2file, 0, 0, (std::string(DataFolder) + s.datafileprov).c_str());
    EXPECT_EQ(builtPeriod, c.period) << c.month;
    EXPECT_EQ(ClimaPeriodOfMonth(c.month), c.period) << c.month;
  }
  // A month that no period holds keeps the map's own texture.
  for (int i = 0; i < kClimaCount; ++i) ClimaTable[i].start = ClimaTable[i].end = 20;
  const ScenarioRecord& s = ScenarioTable[0];
  LoadScenarioMap(0, s.folder, s.map1file, s.map2file, 0, 0, (std::string(DataFolder) + s.datafileprov).c_str());
  EXPECT_EQ(builtPeriod, -1);
}

// Starts from 20 up lie after any month, so the season falls back to index 2, whose weather is the
// autumn field.
TEST_F(StartGameTest, AStartBelowEveryPeriodTakesAutumnWeather) {
  for (int i = 0; i < kClimaCount; ++i) ClimaTable[i].start = 20 + i;
  Start(0, 0);
  int onMap = 0;
  for (const ProvinceRecord& p : ProvinceTable) {
    // Provinces without a marker object are left out of the check; the count below makes sure that
    // some remain.
    if (p.markerObject <= 0) continue;
    ++onMap;
    EXPECT_EQ(p.weather, p.Weather3Autumn) << p.nameEngl;
  }
  EXPECT_GT(onMap, 0);
}

TEST_F(StartGameTest, TheFifthPeriodLeavesTheWeather) {
  for (int i = 0; i < kClimaCount; ++i) ClimaTable[i].start = 1 + i;  // month 9: period 4
  // The weather the provinces have without any season applied.
  for (int i = 0; i < kClimaCount; ++i) ClimaTable[i].start = 1 + i;
  MapEntries m = Map();
  int32_t before[kProvinceCount] = {};
  // The fixture's function is kept under its own name because the wrapper replaces it in `m`; a
  // call through `m` would then enter the wrapper again without end.
  auto build = m.buildMapScene;
  m.buildMapScene = [&, build](int32_t a, const char* b, const char* c, int32_t d, int32_t e, int32_t f, int32_t g,
                               int32_t h, int32_t i, int32_t j, int32_t k, int32_t l, int32_t mm, int32_t n,
                               int32_t o, int32_t p, int32_t q, const char* r) {
    build(a, b, c, d, e, f, g, h, i, j, k, l, mm, n, o, p, q, r);
    // Taken when the map file has been read but the start has not yet returned, so a weather
    // change by a later step shows as a difference.
    for (int32_t pr = 0; pr < kProvinceCount; ++pr) before[pr] = ProvinceTable[pr].weather;
  };
  SetMapEntries(m);
  Start(0, 0);
  int changed = 0;
  for (int32_t pr = 0; pr < kProvinceCount; ++pr) changed += ProvinceTable[pr].weather != before[pr] ? 1 : 0;
  EXPECT_EQ(changed, 0);
}

// A minimap of size zero cannot serve as a divisor for the HUD position, so the earlier values
// have to survive the start.
TEST_F(StartGameTest, NoMinimapKeepsTheHudPosition) {
  MapEntries m = Map();
  m.minimapSize = [](int32_t& w, int32_t& h) { w = 0; h = 0; };
  SetMapEntries(m);
  HudPosition[0] = 3.5f;
  HudPosition[1] = 4.5f;
  Start(1, 1);
  EXPECT_EQ(HudPosition[0], 3.5f);
  EXPECT_EQ(HudPosition[1], 4.5f);
}

TEST_F(StartGameTest, AMapFileDashBuildsNoScene) {
  LoadScenarioMap(0, "maps\\valtoria\\", "-", "-", 0, 0, "Valtoria\\datas\\valtoria-map.xml");
  EXPECT_TRUE(log.empty());
  // A value other than 0, so that the reset by the load with a real map file can be seen.
  MapPartValue = 5;
  LoadScenarioMap(0, "maps\\valtoria\\", "maps\\valtoria\\valtoria-map.txt", "-", 1, 0, "Valtoria\\x.xml");
  EXPECT_EQ(MapPartValue, 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "scene Valtoria\\x.xml 1");
}

TEST_F(StartGameTest, TheLoaderReachesTheFlowThroughItsServices) {
  LoadGameServices services;
  FillLoadGameServices(services);
  ASSERT_TRUE(services.startGame);
  PhaseCode = 7;
  services.startGame(0, 1);  // after a battle: the turn is kept
  EXPECT_EQ(PhaseCode, 7);
  EXPECT_FALSE(platform::fs::Exists("saves\\temp\\tmp.sav"));
  services.startGame(7, 0);  // no such scenario: nothing
  // Moves the clock on, so that a turn start time taken earlier differs from the one setTimeMarks
  // has to write.
  clock.Advance(5000);
  services.setTimeMarks();
  EXPECT_EQ(TurnStartTime, TimerMilliseconds());
}

}  // namespace
