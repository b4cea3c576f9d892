// The saved-game list file and its row operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include <cstring>

#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/frontend/saved_games.h"
#include "platform/fs.h"
#include "tests/game/map/saves/saves_fixture.h"

namespace {

using namespace game::map;
namespace gd = game::data;
using savestest::SavesFixture;

// Compares whole slots byte by byte, so a difference in any one of the nine fields fails the test
// that uses it.
bool SameRow(const SavedGameSlot& a, const SavedGameSlot& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Builds file contents without using the list's own writer, so the reading tests don't depend on
// it. The cast to unsigned comes before the shift so that negative values shift as plain bits.
// 1942 is 0x0796 and becomes the bytes 96 07 00 00.
std::vector<uint8_t> LittleEndian(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values)
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  return out;
}

using SavedGamesList = SavesFixture;

TEST_F(SavedGamesList, ShortFileGivesItsRowsAndEmptyRowsBehind) {
  // Nine values of four bytes make 36 bytes, exactly one row, so rows 1 to 49 have nothing in the
  // file and must come out empty.
  WriteListFile(LittleEndian({2, 3, 2, 11, 1942, 4, 77, 9, 52}));
  ReadSavedGamesIndex();
  EXPECT_TRUE(SameRow(SavedGamesIndex[0], Row(2, 3, 2, 11, 1942, 4, 77, 9, 52)));
  for (int r = 1; r < kSavedGameRows; ++r) EXPECT_TRUE(SameRow(SavedGamesIndex[r], Empty())) << r;
  EXPECT_EQ(ListFile().size(), 36u);  // reading does not rewrite an existing file
}

TEST_F(SavedGamesList, FileEndingInsideAFieldGivesMinusOneThere) {
  std::vector<uint8_t> bytes = LittleEndian({1, 2, 1, 3, 1940, 0, 0, 1, 7, 0});
  // Nine of the ten values fill row 0; the tenth is row 1's scenario, a 0 of which two bytes stay.
  // Padding the cut field with zeros would give 0, so the -1 expected below shows that a partial
  // field is dropped as a whole.
  bytes.resize(bytes.size() - 2);  // the second row's first field is cut
  WriteListFile(bytes);
  ReadSavedGamesIndex();
  EXPECT_EQ(SavedGamesIndex[0].phase, 7);
  EXPECT_EQ(SavedGamesIndex[1].scenario, -1);
}

TEST_F(SavedGamesList, MissingFileGivesEmptyListAndCreatesIt) {
  // A leftover row in memory makes the test prove that reading clears the list even when there is
  // no file to read.
  SavedGamesIndex[3] = Row(0, 1, 1, 5, 1941, 1, 0, 1, 3);
  ReadSavedGamesIndex();
  for (const SavedGameSlot& row : SavedGamesIndex) EXPECT_TRUE(SameRow(row, Empty()));
  const std::vector<uint8_t> file = ListFile();
  ASSERT_EQ(file.size(), 1800u);
  // An empty field is -1, four FF bytes in two's complement, so 50 empty rows of 36 bytes make
  // 1800 bytes of FF.
  EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(SavedGamesList, BytesBeyondTheListAreIgnored) {
  std::vector<uint8_t> bytes(1800, 0);
  // Row 49 starts at byte 36 * 49 = 1764 and phase is its ninth field, at offset 32, so this is
  // byte 1796 of 1800. The 100 bytes added behind it are 7F, a value that would stand out if it
  // reached a row.
  bytes[36 * 49 + 32] = 5;  // row 49's phase
  bytes.resize(1900, 0x7F);
  WriteListFile(bytes);
  ReadSavedGamesIndex();
  EXPECT_EQ(SavedGamesIndex[49].phase, 5);
  EXPECT_EQ(SavedGamesIndex[49].scenario, 0);
  EXPECT_EQ(SavedGamesIndexBytes().size(), 1800u);
}

TEST_F(SavedGamesList, WriteReadWriteIsByteIdentical) {
  // Spreads different values over the fields, with negative phases and counters up to INT32_MAX,
  // to show that the list stores numbers as they are and doesn't limit them to sensible months or
  // years.
  for (int r = 0; r < kSavedGameRows; ++r)
    SavedGamesIndex[r] = Row(r % 3, r, 1 + r % 4, 1 + r % 12, 1939 + r, r % 10, r * 1000, INT32_MAX - r, -r);
  ASSERT_TRUE(WriteSavedGamesIndex());
  const std::vector<uint8_t> first = ListFile();
  ASSERT_EQ(first.size(), 1800u);
  // Row 1's second field, players, is 1. Its low byte comes first at offset 40; in big-endian
  // order this byte would be 0.
  EXPECT_EQ(first[36 + 4], 1);  // row 1, field 1 little-endian
  // Without emptying the rows, the second write would only repeat what memory still held, and the
  // test would pass even if reading did nothing.
  for (SavedGameSlot& row : SavedGamesIndex) row = Empty();
  ReadSavedGamesIndex();
  ASSERT_TRUE(WriteSavedGamesIndex());
  EXPECT_EQ(ListFile(), first);
}

TEST_F(SavedGamesList, FailedWriteKeepsTheOldFileWhole) {
  SavedGamesIndex[4] = Row(1, 2, 2, 6, 1943, 3, 12, 5, 14);
  ASSERT_TRUE(WriteSavedGamesIndex());
  const std::vector<uint8_t> before = ListFile();
  // Memory must differ from the file before the failing write; otherwise a write that did go
  // through would leave the same bytes and go unnoticed.
  SavedGamesIndex[4] = Empty();
  platform::fs::InjectReplaceWriteFailure(1);
  EXPECT_FALSE(WriteSavedGamesIndex());
  platform::fs::InjectReplaceWriteFailure(0);
  EXPECT_EQ(ListFile(), before);
}

using FillSlot = SavesFixture;

TEST_F(FillSlot, StoresTheRunningGame) {
  gd::ScenarioIndex = 2;
  gd::TurnMonth = 7;
  gd::TurnYear = 1944;
  gd::LocalNation = 6;
  gd::GameId = 4711;
  gd::SaveCounter = 8;
  gd::PhaseCode = 52;
  // The counter is raised before it is stored: 8 becomes 9 both in the row and in the global
  // value. Kind is 1 because SetUp leaves only the single-player flag set, and the positive player
  // count 3 is taken as given.
  FillSavedGameSlot(12, 3);
  EXPECT_TRUE(SameRow(SavedGamesIndex[12], Row(2, 3, 1, 7, 1944, 6, 4711, 9, 52)));
  EXPECT_EQ(gd::SaveCounter, 9);
}

// A player count of 0 or below asks the function to count for itself. In a local game it goes by
// the majors' playerControl, here nations 0, 2 and 5, which gives 3. In a network game it goes by
// the player ids, where slots 1 and 4 are set and slot 7 holds 0, which gives 2.
TEST_F(FillSlot, CountsPlayersByKindOfGame) {
  InstallRecordingHooks();
  playerIds_[1] = 5;
  playerIds_[4] = 1;
  playerIds_[7] = 0;
  gd::NationTable[0].playerControl = 1;
  gd::NationTable[2].playerControl = 2;
  gd::NationTable[5].playerControl = 1;
  gd::NationTable[20].playerControl = 1;  // a minor is no player
  FillSavedGameSlot(1, 0);
  EXPECT_EQ(SavedGamesIndex[1].players, 3);
  gd::NetworkGame = 1;
  FillSavedGameSlot(2, -4);
  EXPECT_EQ(SavedGamesIndex[2].players, 2);
}

TEST_F(FillSlot, LaterKindFlagWins) {
  struct Case {
    uint8_t single, network, mail, battle;
    int32_t kind;
  };
  // The flags rank single, network, mail, battle and give kinds 1 to 4. With single and network
  // both set the result is 2, with all four set it is 4.
  const Case cases[] = {
      {1, 0, 0, 0, 1}, {1, 1, 0, 0, 2}, {0, 1, 1, 0, 3}, {1, 1, 1, 1, 4}, {0, 0, 1, 0, 3}, {0, 0, 0, 0, 9},
  };
  for (const Case& c : cases) {
    gd::SinglePlayerGame = c.single;
    gd::NetworkGame = c.network;
    gd::MailGame = c.mail;
    gd::BattleGame = c.battle;
    // Set again on each pass, because the case before has left its own kind in the row.
    SavedGamesIndex[5].kind = 9;  // kept when no flag is set
    FillSavedGameSlot(5, 1);
    EXPECT_EQ(SavedGamesIndex[5].kind, c.kind) << int(c.single) << int(c.network) << int(c.mail) << int(c.battle);
  }
}

// Rows run from 0 to 49, so 50 is the first number past the end. The range check has to come
// before the counter is raised, or a refused call would still turn 4 into 5.
TEST_F(FillSlot, RowsOutsideTheListAreIgnored) {
  gd::SaveCounter = 4;
  FillSavedGameSlot(50, 1);
  FillSavedGameSlot(-1, 1);
  EXPECT_EQ(gd::SaveCounter, 4);
  for (const SavedGameSlot& row : SavedGamesIndex) EXPECT_TRUE(SameRow(row, Empty()));
}

// Adding 1 to INT32_MAX would be signed overflow, which is undefined in C++, so the counter stays
// at its top value in both places.
TEST_F(FillSlot, SaveCounterStopsAtTheTop) {
  gd::SaveCounter = INT32_MAX;
  FillSavedGameSlot(0, 1);
  EXPECT_EQ(SavedGamesIndex[0].saveCounter, INT32_MAX);
  EXPECT_EQ(gd::SaveCounter, INT32_MAX);
}

// The search arguments in Find repeat the values of Offered, so an offered row can only be turned
// down for its nation or lose by its phase. Tests call Store before Find, so that file and memory
// hold the same rows.
class MatchingSave : public SavesFixture {
 protected:
  // A row of the offered game (scenario 1, 2 players, 9/1942, id 300, counter 6).
  static SavedGameSlot Offered(int32_t nation, int32_t phase) { return Row(1, 2, 2, 9, 1942, nation, 300, 6, phase); }
  int32_t Find(int32_t hostNation = 0) { return FindMatchingSavedGame(1, 2, hostNation, 9, 1942, 300, 6); }
  void Store() { ASSERT_TRUE(WriteSavedGamesIndex()); }
};

// Row 3 wins with phase 52 against 14 although row 5 is the higher row. A match also takes effect
// at once: the row's nation becomes the local one, is marked as played, and receives player id 2
// through the hook.
TEST_F(MatchingSave, HighestPhaseWins) {
  InstallRecordingHooks();
  SavedGamesIndex[5] = Offered(3, 14);
  SavedGamesIndex[3] = Offered(3, 52);
  Store();
  EXPECT_EQ(Find(), 3);
  EXPECT_EQ(gd::ChosenSaveSlot, 3);
  EXPECT_EQ(gd::LocalNation, 3);
  EXPECT_EQ(gd::PlayerNation, 3);
  EXPECT_EQ(gd::GameId, 300);
  EXPECT_EQ(gd::NationTable[3].playerControl, 1);
  EXPECT_EQ(playerIds_[3], 2);
}

// With equal phases the row number decides, so 7 is taken over 3.
TEST_F(MatchingSave, EqualPhasesPickTheHigherRow) {
  SavedGamesIndex[3] = Offered(2, 20);
  SavedGamesIndex[7] = Offered(2, 20);
  Store();
  EXPECT_EQ(Find(), 7);
}

TEST_F(MatchingSave, HostsNationAndOtherGamesNeverMatch) {
  struct Case {
    SavedGameSlot row;
    const char* what;
  };
  // Each row departs from the offered game in a single value, so a wrong match points to the one
  // comparison that failed.
  const Case cases[] = {
      {Offered(0, 30), "the host's nation"},
      {Row(1, 2, 1, 9, 1942, 3, 300, 6, 30), "not a network game"},
      {Row(1, 2, 2, 9, 1942, 3, 301, 6, 30), "another game id"},
      {Row(1, 2, 2, 9, 1942, 3, 300, 7, 30), "another save counter"},
      {Row(1, 3, 2, 9, 1942, 3, 300, 6, 30), "other players"},
      {Row(1, 2, 2, 10, 1942, 3, 300, 6, 30), "another month"},
      {Row(0, 2, 2, 9, 1942, 3, 300, 6, 30), "another scenario"},
  };
  for (const Case& c : cases) {
    for (SavedGameSlot& row : SavedGamesIndex) row = Empty();
    SavedGamesIndex[10] = c.row;
    Store();
    // None of the rows carries nation 1, so a search that took over a row's nation without a full
    // match would change this value.
    gd::LocalNation = 1;
    EXPECT_EQ(Find(0), -1) << c.what;
    EXPECT_EQ(gd::LocalNation, 1) << c.what;
    EXPECT_EQ(gd::ChosenSaveSlot, -1) << c.what;
  }
}

TEST_F(MatchingSave, NationOutsideTheMajorsIsIgnoredAndWritesNothing) {
  InstallRecordingHooks();
  // Nation 12 has an entry in NationTable but is no major, and -5 lies before the table, so the
  // check needs both a lower and an upper bound. Their phases would otherwise make them the best
  // matches.
  SavedGamesIndex[8] = Offered(12, 40);
  SavedGamesIndex[9] = Offered(-5, 41);
  Store();
  gd::NationTable[12].playerControl = -1;
  EXPECT_EQ(Find(), -1);
  EXPECT_EQ(gd::NationTable[12].playerControl, -1);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(gd::LocalNation, 1);
}

// Sets up a running network game in June 1942, phase 20, played by nation 4. The two nonzero
// player ids give the two players that its own rows carry.
class PeerSave : public SavesFixture {
 protected:
  void SetUp() override {
    SavesFixture::SetUp();
    // Has to follow the base SetUp, which replaces the hooks with empty ones.
    InstallRecordingHooks();
    gd::NetworkGame = 1;
    gd::ScenarioIndex = 1;
    gd::LocalNation = 4;
    gd::GameId = 55;
    gd::TurnMonth = 6;
    gd::TurnYear = 1942;
    gd::PhaseCode = 20;
    clock_.SetStepPerRead(25);  // the peer save's wait ends on the fake clock
    playerIds_[0] = 1;
    playerIds_[4] = 2;
  }
  // A row of the running game (2 players at nation 4, id 55).
  static SavedGameSlot Own(int32_t month, int32_t year, int32_t counter, int32_t phase) {
    return Row(1, 2, 2, month, year, 4, 55, counter, phase);
  }
  // Differs from the running game in scenario, nation and id. It fills rows that must neither
  // count as empty nor be overwritten.
  static SavedGameSlot Other() { return Row(0, 1, 1, 1, 1940, 0, 0, 1, 1); }
};

// The rules apply in order: a repeat of the same save, the first empty row, an earlier phase of
// the same month, then the oldest save at least two months back. Row 49 is the reserve when none
// fits. With 8 passed in, counters 10 and 12 both count as repeats and the lower row 7 is taken,
// while a stored 8 is no repeat.
TEST_F(PeerSave, TargetRowByItsFourRules) {
  struct Case {
    const char* rule;
    std::vector<std::pair<int32_t, SavedGameSlot>> rows;
    bool allUsed;
    int32_t target;
  };
  const Case cases[] = {
      {"the same save again", {{7, Own(6, 1942, 10, 3)}, {9, Own(6, 1942, 12, 3)}}, false, 7},
      {"the same turn with a lower counter is no repeat", {{7, Own(6, 1942, 8, 3)}}, false, 1},
      {"row 1 empty", {{2, Other()}}, false, 1},
      {"the first empty row", {{1, Other()}, {2, Other()}, {3, Own(5, 1942, 1, 1)}}, false, 4},
      {"an earlier phase, scanning down", {{10, Own(6, 1942, 2, 5)}, {20, Own(6, 1942, 3, 19)}}, true, 20},
      {"a later phase is kept", {{10, Own(6, 1942, 2, 25)}}, true, 49},
      // Each row taken lies two months or more before the last one taken:
      // 3/1942, then 1/1942; 12/1941 is one month before that.
      {"the oldest save two months back, step by step",
       {{30, Own(5, 1942, 4, 1)}, {20, Own(3, 1942, 3, 1)}, {10, Own(1, 1942, 2, 1)}, {5, Own(12, 1941, 1, 1)}},
       true,
       10},
      {"dates are compared across years", {{12, Own(4, 1942, 2, 1)}, {6, Own(12, 1941, 1, 1)}}, true, 6},
      {"one month back is too recent", {{30, Own(5, 1942, 4, 1)}}, true, 49},
      {"all rows other games", {}, true, 49},
  };
  for (const Case& c : cases) {
    for (SavedGameSlot& row : SavedGamesIndex) row = Empty();
    // Row 0 stays empty in every case and yet is never the target, so the search for an empty row
    // begins at row 1.
    if (c.allUsed)
      for (int r = 1; r <= 48; ++r) SavedGamesIndex[r] = Other();
    // Placed after the filling loop, which would otherwise overwrite the case's own rows.
    for (const auto& [r, row] : c.rows) SavedGamesIndex[r] = row;
    EXPECT_EQ(PeerSaveTarget(8, 2), c.target) << c.rule;
  }
}

// Turning INT32_MIN years into months doesn't fit in 32 bits. Row 3 must still count as far in the
// past and be taken, and row 4 as far in the future and be kept.
TEST_F(PeerSave, ExtremeDatesDoNotOverflow) {
  for (int r = 1; r <= 48; ++r) SavedGamesIndex[r] = Other();
  SavedGamesIndex[3] = Own(INT32_MIN, INT32_MIN, 1, 1);
  SavedGamesIndex[4] = Own(INT32_MAX, INT32_MAX, 1, 1);
  EXPECT_EQ(PeerSaveTarget(8, 2), 3);
}

TEST_F(PeerSave, WritesTheReserveRowWhenTheListIsFullOfOtherGames) {
  for (int r = 1; r <= 48; ++r) SavedGamesIndex[r] = Other();
  ASSERT_TRUE(WriteSavedGamesIndex());
  // The counter passed in is the starting point, not the 0 left by SetUp: 8 is raised to 9, which
  // both the global value and the stored row show.
  ASSERT_TRUE(SaveGameForPeer(8));
  EXPECT_NE(std::find(calls_.begin(), calls_.end(), "save 49 0"), calls_.end());
  EXPECT_EQ(gd::SaveCounter, 9);
  // Emptied so that the row compared below can only have come from the file.
  SavedGamesIndex[49] = Empty();
  ReadSavedGamesIndex();
  EXPECT_TRUE(SameRow(SavedGamesIndex[49], Own(6, 1942, 9, 20)));
  EXPECT_TRUE(SameRow(SavedGamesIndex[1], Other()));
}

TEST_F(PeerSave, FailedSavegameLeavesTheListAlone) {
  ASSERT_TRUE(WriteSavedGamesIndex());
  const std::vector<uint8_t> before = ListFile();
  // The list may change only after the savegame itself is written; otherwise a row would name a
  // savegame that doesn't exist. Both the file and row 1, which would have been the target, stay
  // as they were.
  saveResult_ = false;
  EXPECT_FALSE(SaveGameForPeer(8));
  EXPECT_EQ(ListFile(), before);
  EXPECT_TRUE(SameRow(SavedGamesIndex[1], Empty()));
}

}  // namespace
