// Loading a game: the check before anything changes, the backup of the
// temporary savegame, and what each kind of load does after reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "platform/fs.h"

using namespace game::data;

namespace {

std::vector<uint8_t> LoadedFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform::fs::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// Records which of the outside steps a load ran.
struct Steps {
  int startGame = 0, reopen = 0, climate = 0, rebuild = 0, timeMarks = 0;
  int32_t startedScenario = -1;
  // The lambdas keep a pointer to this object. It must outlive the installed services, which is
  // why the tests install empty services before they end.
  void Install() {
    LoadGameServices s;
    s.startGame = [this](int32_t scenario, int32_t) {
      ++startGame;
      startedScenario = scenario;
    };
    s.reopenOrderWindow = [this] { ++reopen; };
    s.selectClimatePeriod = [this](int32_t) { ++climate; };
    s.rebuildMap = [this](const LoadGameFlags&) { ++rebuild; };
    s.setTimeMarks = [this] { ++timeMarks; };
    SetLoadGameServices(s);
  }
};

// Sets up a small running game. The PP of nation 0 serve as its mark: after a load they tell which
// savegame was read.
void SetGame(int32_t pp, int32_t phase) {
  for (auto& n : NationTable) n.playerControl = -1;
  ScenarioIndex = 2;
  PlayerNation = 0;
  TurnNation = 0;
  PhaseCode = phase;
  TurnMonth = 3;
  TurnYear = 1940;
  StockTable[0].pp = pp;
  CopyField(DataFolder, "Valtoria\\");
  CopyField(ScenarioDataFile, "datas\\valtoria.xml");
}

}  // namespace

TEST(LoadGame, NumberedGameRestoresTheTemporarySavegameFromItsBackup) {
  Steps steps;
  steps.Install();
  SetGame(111, 0);
  ASSERT_TRUE(WriteSaveGame(0, 1));                    // the turn of savegame 5
  std::vector<uint8_t> turn = LoadedFileBytes(kTemporarySaveGame);
  SetGame(555, 0);
  ASSERT_TRUE(WriteSaveGame(5, 0));                    // keeps that turn as tmp5.sav
  SetGame(999, 0);
  ASSERT_TRUE(WriteSaveGame(0, 1));                    // a later turn
  // Guards the test itself: if both turns gave the same bytes, the comparison after the load would
  // prove nothing.
  ASSERT_NE(LoadedFileBytes(kTemporarySaveGame), turn);

  EXPECT_TRUE(LoadGame(5, 0, 1, 1, 0, 0, 1));
  // Two files are involved. The temporary savegame goes back to the turn with 111 PP from
  // tmp5.sav, while the running game takes its 555 PP from savegame 5.
  EXPECT_EQ(LoadedFileBytes(kTemporarySaveGame), turn);
  EXPECT_EQ(StockTable[0].pp, 555);
  EXPECT_EQ(steps.startGame, 1);
  EXPECT_EQ(steps.startedScenario, 2);
  EXPECT_EQ(steps.climate, 1);
  // Drops the lambdas that point at the local steps before it goes out of scope.
  SetLoadGameServices({});
}

// A restarted scenario's start may write the temporary savegame itself: the
// load then reads the file as that start left it, not the bytes it checked.
TEST(LoadGame, RestartedScenarioReadsTheSavegameItsStartWrote) {
  Steps steps;
  steps.Install();
  SetGame(111, 0);
  ASSERT_TRUE(WriteSaveGame(0, 1));
  // Starts from the installed services so that the other steps keep counting, and replaces the
  // scenario start alone.
  LoadGameServices s = CurrentLoadGameServices();
  s.startGame = [&steps](int32_t scenario, int32_t) {
    ++steps.startGame;
    // Four amounts keep the sources apart: 111 is in the file when the load checks it, 333 in
    // memory before the load, 777 in the file the start writes and 5 in memory after the start.
    // Only a fresh read of the file can give 777.
    SetGame(777, 0);
    ScenarioIndex = scenario;
    // A failure here leaves the lambda, not the test. The check for 777 then catches it.
    ASSERT_TRUE(WriteSaveGame(0, 1));
    StockTable[0].pp = 5;
  };
  SetLoadGameServices(s);
  SetGame(333, 0);
  EXPECT_TRUE(LoadGame(0, 1, 1, 1, 0, 0, 1));
  EXPECT_EQ(steps.startGame, 1);
  EXPECT_EQ(StockTable[0].pp, 777);
  SetLoadGameServices({});
}

TEST(LoadGame, RefusedOrMissingSavegameChangesNothing) {
  Steps steps;
  steps.Install();
  SetGame(111, 0);
  ASSERT_TRUE(WriteSaveGame(0, 1));
  SetGame(666, 0);
  ASSERT_TRUE(WriteSaveGame(6, 0));  // backup tmp6.sav made from the turn above
  // Savegame 6 of a refused version.
  std::vector<uint8_t> refused = LoadedFileBytes(SaveGamePath(6, 0));
  int32_t patch = 2, minor = 3;
  // Minor and patch number stand at bytes 14 and 18 of the savegame. Writing 3 and 2 takes the
  // version just below 1.3.3.
  std::memcpy(&refused[14], &minor, 4);
  std::memcpy(&refused[18], &patch, 4);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(SaveGamePath(6, 0), refused));
  // Savegame 8 missing, with a backup.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(SaveBackupPath(8), {9, 9, 9, 9}));

  // The temporary savegame now differs from both backups, so restoring one before the check has
  // passed would be noticed.
  SetGame(777, 0);
  ASSERT_TRUE(WriteSaveGame(0, 1));
  std::vector<uint8_t> temporary = LoadedFileBytes(kTemporarySaveGame);
  for (int32_t number : {6, 8}) {
    // Memory gets values that none of the files hold, so that even a partly done load shows.
    SetGame(123, 4);
    EXPECT_FALSE(LoadGame(number, 0, 1, 1, 0, 0, 1)) << number;
    EXPECT_EQ(LoadedFileBytes(kTemporarySaveGame), temporary) << number;
    EXPECT_EQ(StockTable[0].pp, 123) << number;
    EXPECT_EQ(PhaseCode, 4) << number;
    // The counters are not reset between the two numbers, so the sum must still be 0 after the
    // second.
    EXPECT_EQ(steps.startGame + steps.rebuild + steps.climate, 0) << number;
  }
  SetLoadGameServices({});
}

TEST(LoadGame, TurnReloadKeepsOrdersWindowAndClimate) {
  Steps steps;
  steps.Install();
  SetGame(300, 7);
  // Set before the save, so that the loaded game also has nation 1 in play with its order file.
  NationTable[1].playerControl = 0;
  WindowMode = 0;
  ASSERT_TRUE(WriteSaveGame(0, 1));
  ResetNationOrders(1);
  NationOrderTable[1].moves[0].count = 4;
  ASSERT_TRUE(WriteOrderFile(1));
  // The file holds count 4 and memory is reset to -1, so the count shows whether a load read the
  // order file.
  ResetNationOrders(1);

  StockTable[0].pp = 0;
  // The fourth and fifth arguments separate the two loads: 0 and 1 for the turn reload, 1 and 0
  // for the load menu.
  LoadGame(0, 1, 1, 0, 1, 0, 1);
  EXPECT_EQ(StockTable[0].pp, 300);
  EXPECT_EQ(steps.startGame, 0);
  EXPECT_EQ(steps.reopen, 0);
  EXPECT_EQ(steps.climate, 0);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(NationOrderTable[1].moves[0].count, -1) << "no order file read";

  // The load menu's temporary savegame rereads the order files and reopens the window.
  LoadGame(0, 1, 1, 1, 0, 0, 1);
  EXPECT_EQ(NationOrderTable[1].moves[0].count, 4);
  EXPECT_EQ(steps.reopen, 1);
  // The saved phase is 7, whose order window is mode 4.
  EXPECT_EQ(WindowMode, 4);
  EXPECT_EQ(steps.climate, 1);
  SetLoadGameServices({});
}

TEST(LoadGame, OrderWindowOfEachPhase) {
  // Phases 9, 11 and 14 have no order window of their own, so the mode passed in, 77, comes back
  // unchanged.
  const struct {
    int32_t phase, mode;
  } cases[] = {{1, 2}, {2, 3}, {6, 3}, {7, 4}, {8, 5}, {9, 77}, {10, 7}, {11, 77}, {12, 9}, {13, 10}, {14, 77}};
  for (const auto& c : cases) EXPECT_EQ(OrderWindowModeForPhase(c.phase, 77), c.mode) << c.phase;
}

TEST(LoadGame, DeleteMapUnitObjectsRemovesUnitsBuildingsAndTheUnitRange) {
  RecordingMapScene scene;
  SetMapScene(&scene);
  // Numbers 5 to 7 lie outside the unit range and go because a stack or a city names them. 300 and
  // 301 go because of the range alone, and 401 and 900 have neither reason.
  for (int32_t object : {5, 6, 7, 300, 301, 401, 900}) scene.MakeCubeMarker(object, 1, 1.0f, 0, 0, 0);
  UnitSlotTable[3][1][2].unitObject = 5;
  UnitSlotTable[3][1][2].markerObject = 6;
  UnitSlotTable[3][1][2].secondMarkerObject = 8;  // does not exist: skipped
  CityBuildingTable[4].buildingObject = 7;
  // The unit range runs from its own start up to the start of the scenery range, here from 300 to
  // 400.
  ObjectNumberRanges[kRangeUnits] = 300;
  ObjectNumberRanges[kRangeScenery] = 400;
  DeleteMapUnitObjects();
  for (int32_t object : {5, 6, 7, 300, 301}) EXPECT_FALSE(scene.ObjectExists(object)) << object;
  for (int32_t object : {401, 900}) EXPECT_TRUE(scene.ObjectExists(object)) << object;
  // The scene is a local object, so the pointer to it must be dropped before the test ends. The
  // table rows are emptied because no fixture clears them for later tests.
  SetMapScene(nullptr);
  UnitSlotTable[3][1][2] = {};
  CityBuildingTable[4] = {};
}

TEST(LoadGame, NewObjectNumbersForgetEveryOldNumberOfAStack) {
  Steps steps;
  steps.Install();
  SetGame(300, 54);
  // A stack with plate and model, and one with a plate only (its model was missing).
  UnitSlot& both = UnitSlotTable[5][0][0];
  UnitSlot& plateOnly = UnitSlotTable[5][0][1];
  both = {};
  plateOnly = {};
  both.numbers = 2, both.nation = 0, both.markerObject = 870, both.unitObject = 871, both.secondMarkerObject = 873;
  plateOnly.numbers = 3, plateOnly.nation = 0, plateOnly.markerObject = 872;
  ASSERT_TRUE(WriteSaveGame(0, 1));
  // The order matters: the first load must still find the old numbers, and the second then clears
  // them. Both read the same file, so 870, 872 and 873 come back or vanish by the last argument
  // alone.
  for (int32_t fresh : {0, 1}) {
    LoadGame(0, 1, 0, 0, 1, 0, fresh);
    EXPECT_EQ(UnitSlotTable[5][0][0].markerObject, fresh ? 0 : 870);
    EXPECT_EQ(UnitSlotTable[5][0][0].secondMarkerObject, fresh ? 0 : 873);
    EXPECT_EQ(UnitSlotTable[5][0][1].markerObject, fresh ? 0 : 872);
    // Forgetting the object numbers must not lose the stack itself.
    EXPECT_EQ(UnitSlotTable[5][0][1].numbers, 3);
  }
  both = {};
  plateOnly = {};
  SetLoadGameServices({});
}
