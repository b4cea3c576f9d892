// The load and save screens as the player uses them: rows, pages, buttons,
// the delete question and what each hands over.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/commands/image.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/order_files.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/load_save_screen.h"
#include "game/map/frontend/saved_games.h"
#include "platform/fs.h"
#include "tests/game/map/saves/saves_fixture.h"

namespace {

using namespace game::map;
namespace gd = game::data;

// Scan codes that KeyFrame and PressKey take beside the letter of the key.
constexpr int32_t kYKey = 21, kJKey = 36, kNKey = 49;

// Drives the list screens by mouse and keyboard, one frame at a time, and reads the outcome from
// SavedGameListState, the front-end globals, the list file and the recorded hook calls. Tests fill
// SavedGamesIndex first, call Store, and then Open a screen.
class ListScreen : public savestest::SavesFixture {
 protected:
  void SetUp() override {
    SavesFixture::SetUp();
    FillSetupTables();
    for (gd::NationRecord& n : gd::NationTable) n.playerControl = -1;  // no orders
  }
  // Writes the rows set in memory to the list file, so both agree before a screen opens. A failed
  // ASSERT here leaves only this helper; the test itself runs on with the failure recorded.
  void Store() { ASSERT_TRUE(WriteSavedGamesIndex()); }
  // The mouse is parked near the lower left corner so that the opening frame does not touch a row
  // or button.
  void Open(int32_t screen) {
    gd::FrontEndState = screen;
    MoveMouse(5, 595);
    Frame();
  }
  // The 700 ms step keeps successive clicks apart in fake time. Tests that measure time must count
  // it.
  void ClickAt(int32_t x, int32_t y) {
    Advance(700);
    ClickFrame(x, y);
  }
  void ClickRow(int32_t i, int32_t dy = 0) { ClickAt(SavedGameColumnX(0), SavedGameLineY(2 + i) + dy); }
  // Column 1 loads or saves, column 3 deletes and column 5 cancels.
  void ClickButton(int32_t column) { ClickAt(SavedGameColumnX(column), SavedGameLineY(13)); }
  void ClickNextPage() { ClickAt(SavedGameColumnX(4), SavedGameLineY(14)); }
  void ClickPreviousPage() { ClickAt(SavedGameColumnX(2), SavedGameLineY(14)); }
  // The key is down for exactly one frame. Its release is seen by the next frame, so a key does
  // not answer two questions in a row.
  void KeyFrame(int32_t vk, int32_t scan) {
    PressKey(vk, scan);
    Frame();
    ReleaseKey(vk, scan);
  }
  int32_t Selected() { return SavedGameListState().selectedRow; }
  bool Called(const std::string& call) const { return std::find(calls_.begin(), calls_.end(), call) != calls_.end(); }
  // Assumes a picture 800 pixels wide and checks no bounds. The mask drops alpha so that colours
  // compare by RGB alone.
  static uint32_t Pixel(const std::vector<uint32_t>& shot, int32_t x, int32_t y) {
    return shot[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF;
  }
  // A used row of scenario 0 with one player, game id 0, save counter 2 and phase 3.
  static SavedGameSlot Single(int32_t month) { return Row(0, 1, 1, month, 1941, 1, 0, 2, 3); }
};

TEST_F(ListScreen, LoadChoosesOnlyUsedRowsSaveAnyRow) {
  SavedGamesIndex[3] = Single(4);
  Store();
  Open(kFrontEndLoad);
  ClickRow(2);
  EXPECT_EQ(Selected(), -1);
  ClickRow(3);
  EXPECT_EQ(Selected(), 3);
  // Resets the list and the hooks by hand, because the load screen was not closed and its selected
  // row 3 would otherwise still be there for the save screen.
  SavedGameListState() = SavedGameListScreen{};
  SetFrontEndHooks({});
  gd::FrontEndState = kFrontEndSave;
  ClickRow(2);
  EXPECT_EQ(Selected(), 2);
}

// Offsets -6 and 22 hit and -7 misses, so the band covers at least 29 pixels. Sideways, 76 pixels
// from the column position is already outside.
TEST_F(ListScreen, HitBandStartsSixPixelsAboveTheLine) {
  SavedGamesIndex[3] = Single(4);
  Store();
  Open(kFrontEndLoad);
  ClickRow(3, -7);
  EXPECT_EQ(Selected(), -1);
  ClickRow(3, -6);
  EXPECT_EQ(Selected(), 3);
  // Clearing the selection makes the next check depend on its own click and not on the one before.
  SavedGameListState().selectedRow = -1;
  ClickRow(3, 22);
  EXPECT_EQ(Selected(), 3);
  SavedGameListState().selectedRow = -1;
  ClickAt(SavedGameColumnX(0) + 76, SavedGameLineY(5));
  EXPECT_EQ(Selected(), -1);
}

TEST_F(ListScreen, SaveWithoutRowDoesNothing) {
  InstallRecordingHooks();
  Open(kFrontEndSave);
  ClickButton(1);
  EXPECT_EQ(gd::FrontEndState, kFrontEndSave);
  EXPECT_TRUE(calls_.empty());
}

// Row 0 holds the last game, and confirming it on the save screen loads that game instead of
// overwriting it.
TEST_F(ListScreen, SaveWithRowZeroLoadsTheLastGame) {
  InstallRecordingHooks();
  SavedGamesIndex[0] = Row(0, 0, 1, 4, 1941, 1, 0, 6, 3);
  Store();
  // Nations 0 and 3 are the only ones not at -1, hence the two order files read below; human and
  // computer nations are treated alike here.
  gd::NationTable[0].playerControl = 1;
  gd::NationTable[3].playerControl = 0;
  Open(kFrontEndSave);
  ClickRow(0);
  ASSERT_EQ(Selected(), 0);
  ClickButton(1);
  const std::vector<std::string> expected = {"load 0", "read order 0", "read order 3", "text style"};
  EXPECT_EQ(calls_, expected);
  EXPECT_EQ(gd::FrontEndState, kFrontEndNone);
  EXPECT_EQ(gd::ChosenSaveSlot, 0);
  EXPECT_EQ(gd::SaveCounter, 6);
  EXPECT_EQ(gd::ComputerOnlyGame, 1);  // no players in the row
  // The scratch words carry the row to the loader in field order: word 3 is the month, 4, and word
  // 7 the save counter, 6.
  EXPECT_EQ(gd::SharedScratch.words[3], 4);
  EXPECT_EQ(gd::SharedScratch.words[7], 6);
  EXPECT_EQ(Selected(), -1);
  EXPECT_EQ(ImageExists(kSavedGameListImage), 0);
}

// Five pages of ten rows make slots 0 to 49, the last being the reserve.
TEST_F(ListScreen, LastPageOffersTheReserveOnlyInANetworkGame) {
  for (uint8_t network : {0, 1}) {
    SavedGameListState() = SavedGameListScreen{};
    gd::NetworkGame = network;
    Open(kFrontEndSave);
    for (int i = 0; i < 4; ++i) ClickNextPage();
    ASSERT_EQ(SavedGameListState().page, 4);
    for (int i = 0; i < 9; ++i) {
      ClickRow(i);
      EXPECT_EQ(Selected(), 40 + i);
    }
    ClickRow(9);
    // Without a network the click on the reserve is ignored, so 48 remains selected from the end
    // of the loop above.
    EXPECT_EQ(Selected(), network ? 49 : 48) << int(network);
    ClickButton(5);  // cancel: the screen closes
  }
}

// Button drawing is checked by comparing one pixel between pages, so the test needs no knowledge
// of the button's colours.
TEST_F(ListScreen, PageButtonsAtTheEndsAreNeitherDrawnNorTaken) {
  Open(kFrontEndLoad);
  ClickPreviousPage();
  EXPECT_EQ(SavedGameListState().page, 0);
  // The extra frame makes sure the picture shows the page as it stands after the click was
  // handled.
  Frame();
  const std::vector<uint32_t> first = Screenshot();
  ClickNextPage();
  ASSERT_EQ(SavedGameListState().page, 1);
  Frame();
  const std::vector<uint32_t> second = Screenshot();
  // The previous-page button exists on page 1 alone.
  const int32_t px = SavedGameColumnX(2), nx = SavedGameColumnX(4), y = SavedGameLineY(14) + 5;
  EXPECT_NE(Pixel(first, px, y), Pixel(second, px, y));
  for (int i = 0; i < 3; ++i) ClickNextPage();
  ASSERT_EQ(SavedGameListState().page, 4);
  // One click more than there are pages must leave the screen on page 4.
  ClickNextPage();
  EXPECT_EQ(SavedGameListState().page, 4);
  Frame();
  const std::vector<uint32_t> last = Screenshot();
  EXPECT_NE(Pixel(last, nx, y), Pixel(second, nx, y));
  EXPECT_EQ(Pixel(last, px, y), Pixel(second, px, y));
}

TEST_F(ListScreen, FailedLoadShowsItsBoxForThreeSecondsWhileUsable) {
  InstallRecordingHooks();
  loadResult_ = false;
  SavedGamesIndex[3] = Single(4);
  SavedGamesIndex[5] = Single(6);
  Store();
  // The id 99 is replaced by the row's 0 even though the load fails, while the chosen slot ends at
  // -1.
  gd::GameId = 99;
  Open(kFrontEndLoad);
  ClickRow(3);
  ClickButton(1);
  const uint32_t failedAt = clock_.Now();
  EXPECT_TRUE(Called("load 3"));
  EXPECT_EQ(gd::FrontEndState, kFrontEndLoad);
  EXPECT_EQ(gd::ChosenSaveSlot, -1);
  EXPECT_EQ(gd::GameId, 0);
  ClickRow(5);  // the screen still takes clicks
  EXPECT_EQ(Selected(), 5);
  const uint32_t yellow = ColourTable[kColourYellow] & 0xFFFFFF;
  // The row click above has already used at least 700 ms, so the rest is counted from failedAt. At
  // 2999 ms the box is still drawn, and one millisecond later it is gone.
  Advance(failedAt + 2999 - clock_.Now());
  Frame();
  // Point (210, 210) belongs to the message box, 190 left of and 90 above the centre of the
  // screen, and is yellow while the box shows.
  EXPECT_EQ(Pixel(Screenshot(), 400 - 190, 300 - 90), yellow);
  Advance(1);
  Frame();
  EXPECT_NE(Pixel(Screenshot(), 400 - 190, 300 - 90), yellow);
}

// FrontEndReturnState names the screen that opened the list and decides which rows it may use: the
// host lobby takes network rows, the single-player set-up takes the others. A refused row stays
// selected and the screen stays open.
TEST_F(ListScreen, RowOfTheWrongKindForItsOpenerIsIgnored) {
  InstallRecordingHooks();
  SavedGamesIndex[3] = Single(4);
  SavedGamesIndex[4] = Row(1, 2, 2, 8, 1942, 3, 77, 5, 9);
  Store();
  gd::FrontEndReturnState = kFrontEndHostLobby;
  Open(kFrontEndLoad);
  ClickRow(3);
  ClickButton(1);
  EXPECT_EQ(gd::FrontEndState, kFrontEndLoad);
  EXPECT_EQ(Selected(), 3);
  // A network row goes to the host lobby, which loads it itself.
  ClickRow(4);
  ClickButton(1);
  EXPECT_EQ(gd::FrontEndState, kFrontEndHostLobby);
  EXPECT_EQ(gd::ChosenSaveSlot, 4);
  EXPECT_EQ(gd::GameId, 77);
  EXPECT_EQ(gd::SaveCounter, 5);
  EXPECT_EQ(gd::ComputerOnlyGame, 0);
  // The host lobby gets only the slot and the row's values; no load hook has run at this point.
  EXPECT_TRUE(calls_.empty());
  // A network row from the single-player set-up is ignored.
  gd::FrontEndReturnState = kFrontEndNewGame;
  Open(kFrontEndLoad);
  ClickRow(4);
  ClickButton(1);
  EXPECT_EQ(gd::FrontEndState, kFrontEndLoad);
}

TEST_F(ListScreen, LoadingANumberedGameRecordsItAsTheLastGame) {
  InstallRecordingHooks();
  SavedGamesIndex[4] = Single(2);
  Store();
  // The hooks load nothing, so these globals play the part of the loaded game. Row 0 must be
  // written from them and not from row 4, which has scenario 0 and month 2.
  gd::ScenarioIndex = 1;
  gd::TurnMonth = 8;
  gd::NationTable[1].playerControl = 1;
  Open(kFrontEndLoad);
  ClickRow(4);
  ClickButton(1);
  EXPECT_TRUE(Called("load 4"));
  EXPECT_EQ(gd::FrontEndState, kFrontEndNone);
  // Emptying the row in memory first proves that the values checked below come from the file.
  SavedGamesIndex[0] = Empty();
  ReadSavedGamesIndex();
  EXPECT_EQ(SavedGamesIndex[0].scenario, 1);
  EXPECT_EQ(SavedGamesIndex[0].month, 8);
  EXPECT_EQ(SavedGamesIndex[0].players, 1);
  // Row 4 holds counter 2, and recording the last game raises it to 3.
  EXPECT_EQ(SavedGamesIndex[0].saveCounter, 3);  // the row's counter, then this save
}

TEST_F(ListScreen, CancelReturnsToTheOpener) {
  InstallRecordingHooks();
  gd::FrontEndReturnState = kFrontEndNewGame;
  Open(kFrontEndLoad);
  ClickButton(5);
  EXPECT_EQ(gd::FrontEndState, kFrontEndNewGame);
  EXPECT_TRUE(calls_.empty());
  // FrontEndReturnState still names the new-game screen, but cancelling a save goes back to the
  // running game and restores its text style.
  Open(kFrontEndSave);
  ClickButton(5);
  EXPECT_EQ(gd::FrontEndState, kFrontEndNone);
  EXPECT_EQ(calls_, std::vector<std::string>{"text style"});
}

TEST_F(ListScreen, DeleteAfterYesEmptiesTheRowAndRewritesTheList) {
  // The unusual phase 33 shows that deleting sets scenario and counter to -1 but leaves the phase
  // as it was.
  SavedGamesIndex[5] = Row(0, 1, 1, 4, 1941, 1, 0, 2, 33);
  SavedGamesIndex[6] = Single(7);
  Store();
  // Any bytes will do, since the test only asks whether the file is gone afterwards.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(SavedGameFile(5), {1, 2, 3}));
  Open(kFrontEndSave);
  ClickRow(5);
  ClickButton(3);
  ASSERT_EQ(SavedGameListState().deletePending, 1);
  Frame();  // the question stays while no key is down
  EXPECT_EQ(SavedGameListState().deletePending, 1);
  KeyFrame('Y', kYKey);
  EXPECT_EQ(SavedGameListState().deletePending, 0);
  EXPECT_EQ(Selected(), -1);
  EXPECT_FALSE(platform::fs::Exists(SavedGameFile(5)));
  ReadSavedGamesIndex();
  EXPECT_EQ(SavedGamesIndex[5].scenario, -1);
  EXPECT_EQ(SavedGamesIndex[5].saveCounter, -1);
  EXPECT_EQ(SavedGamesIndex[5].phase, 33);
  EXPECT_EQ(SavedGamesIndex[6].month, 7);
}

// With Language 1 the Y key leaves the question open, N closes it and keeps the row, and J
// deletes.
TEST_F(ListScreen, GermanDeletesWithJAndNCancels) {
  gd::Language = 1;
  SavedGamesIndex[5] = Single(4);
  Store();
  Open(kFrontEndSave);
  ClickRow(5);
  ClickButton(3);
  KeyFrame('Y', kYKey);
  EXPECT_EQ(SavedGameListState().deletePending, 1);
  KeyFrame('N', kNKey);
  EXPECT_EQ(SavedGameListState().deletePending, 0);
  EXPECT_EQ(SavedGamesIndex[5].scenario, 0);
  // The row is not clicked again, so this also relies on N leaving it selected.
  ClickButton(3);
  KeyFrame('J', kJKey);
  EXPECT_EQ(SavedGamesIndex[5].scenario, -1);
}

TEST_F(ListScreen, LastGameAndReserveCannotBeDeleted) {
  // Slot 49 can be selected only in a network game, so the delete button could not be tried on it
  // otherwise.
  gd::NetworkGame = 1;
  SavedGamesIndex[0] = Single(4);
  SavedGamesIndex[49] = Row(0, 2, 2, 4, 1941, 1, 5, 2, 3);
  Store();
  Open(kFrontEndSave);
  ClickRow(0);
  ClickButton(3);
  EXPECT_EQ(SavedGameListState().deletePending, 0);
  for (int i = 0; i < 4; ++i) ClickNextPage();
  ClickRow(9);
  ASSERT_EQ(Selected(), 49);
  ClickButton(3);
  // Even a Y after the refused request must change nothing, as no question is pending.
  PressKey('Y', kYKey);
  Frame();
  EXPECT_EQ(SavedGameListState().deletePending, 0);
  EXPECT_EQ(SavedGamesIndex[49].scenario, 0);
}

// Gives nations 0 to 3 one case each for the learning files, so that a save shows which are
// written. Only nation 0 meets every condition: computer-controlled, in the scenario and with a
// valid weight set.
class SaveToRow : public ListScreen {
 protected:
  void SetUp() override {
    ListScreen::SetUp();
    // Nation 0 a computer nation of the scenario with weight set 4, nation 1
    // human, nation 2 a computer nation outside its weight sets, nation 3 not
    // offered; the rest give no orders.
    gd::NationTable[0].playerControl = 0;
    gd::NationTable[1].playerControl = 1;
    gd::NationTable[2].playerControl = 0;
    gd::NationTable[3].playerControl = 0;
    for (int n : {0, 1, 2}) gd::PlayableNationTable[0][n] = 1;
    gd::PlayableNationTable[0][3] = 0;
    gd::PlayableNationTable[0][4] = 0;
    gd::NationAdminTable[0].weightSet = 4;
    gd::NationAdminTable[2].weightSet = 100;
    gd::NationAdminTable[3].weightSet = 1;
    gd::SaveCounter = 10;
  }
};

TEST_F(SaveToRow, WritesSavegameOrdersLearningThenTheList) {
  InstallRecordingHooks();
  Open(kFrontEndSave);
  ClickRow(3);
  ClickButton(1);
  // All four nations that give orders get an order file, including 3, which the scenario does not
  // offer. Learning is written for nation 0 alone, with set 4.
  const std::vector<std::string> expected = {"save 3 0",    "order 0", "order 1", "order 2", "order 3",
                                             "learn 0 0 4", "text style"};
  EXPECT_EQ(calls_, expected);
  EXPECT_EQ(gd::FrontEndState, kFrontEndNone);
  SavedGamesIndex[3] = Empty();
  ReadSavedGamesIndex();
  // The counter goes from 10 to 11 with this save, and the row in the file carries the raised
  // value.
  EXPECT_EQ(SavedGamesIndex[3].saveCounter, 11);
  EXPECT_EQ(SavedGamesIndex[3].players, 1);
}

// Runs without recording hooks, so the real writers create the files.
TEST_F(SaveToRow, WritesTheRealFiles) {
  Open(kFrontEndSave);
  ClickRow(3);
  ClickButton(1);
  EXPECT_TRUE(platform::fs::Exists("saves\\games\\gameVLT3.sav"));
  EXPECT_TRUE(platform::fs::Exists(gd::OrderFilePath(1)));
  EXPECT_TRUE(platform::fs::Exists(gd::WeightFilePath(0, 4)));
  // Nation 3 has a usable weight set, 1, but is not in the scenario and so gets no learning file.
  EXPECT_FALSE(platform::fs::Exists(gd::WeightFilePath(3, 1)));
  ReadSavedGamesIndex();
  EXPECT_EQ(SavedGamesIndex[3].scenario, 0);
}

TEST_F(SaveToRow, NetworkSaveIsAnnouncedFirst) {
  InstallRecordingHooks();
  // Each read of the clock moves it by 20 ms, which lets a wait on the fake clock come to an end.
  clock_.SetStepPerRead(20);
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  gd::LocalNation = 1;
  Open(kFrontEndSave);
  ClickRow(3);
  ClickButton(1);
  std::vector<std::string> expected = {"run on"};
  // The announcement is repeated three times, each with its own frame and network tick, and the
  // sending run closes before the savegame is written.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {"record 1007 1 10", "frame", "tick"});
  expected.insert(expected.end(), {"run off", "save 3 0", "order 0", "order 1", "order 2", "order 3", "text style"});
  EXPECT_EQ(calls_, expected);  // a client writes no learning files
}

// The savegame is written first, so when it fails, the counter, the list, the orders and the old
// savegame must all remain as they were.
TEST_F(SaveToRow, FailedSavegameChangesNeitherListNorFiles) {
  SavedGamesIndex[3] = Single(2);
  Store();
  const std::vector<uint8_t> list = ListFile();
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("saves\\games\\gameVLT3.sav", {9, 9, 9}));
  Open(kFrontEndSave);
  ClickRow(3);
  // Armed after the set-up writes and just before the click, so that the failure hits the
  // savegame; it is switched off again before anything else is written.
  platform::fs::InjectReplaceWriteFailure(1);
  ClickButton(1);
  platform::fs::InjectReplaceWriteFailure(0);
  EXPECT_EQ(gd::FrontEndState, kFrontEndSave);
  EXPECT_EQ(gd::SaveCounter, 10);
  EXPECT_EQ(ListFile(), list);
  EXPECT_EQ(SavedGamesIndex[3].month, 2);
  std::vector<uint8_t> old;
  ASSERT_TRUE(platform::fs::ReadWholeFile("saves\\games\\gameVLT3.sav", old));
  EXPECT_EQ(old, (std::vector<uint8_t>{9, 9, 9}));
  EXPECT_FALSE(platform::fs::Exists(gd::OrderFilePath(1)));
  Frame();
  // A failed save puts up its box at the same place as a failed load.
  EXPECT_EQ(Pixel(Screenshot(), 400 - 190, 300 - 90), ColourTable[kColourYellow] & 0xFFFFFF);
}

}  // namespace
