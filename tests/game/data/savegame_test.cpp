// The savegame: layout, versions, round trips, backups and refused files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "platform/fs.h"

using namespace game::data;

namespace {

// Cannot use ASSERT because it returns a value, so an unreadable file fails the test without
// stopping it and the caller goes on with what is in the vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform::fs::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// A failed write ends only this helper: ASSERT returns from PutFile, and the calling test runs on.
void PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(path, bytes));
}

// Overwrites four bytes in place and does not grow the vector, so at + 4 must not pass its end.
void PutLong(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }

// A game with values in every section, each index inside its table.
void FillGame(int32_t seed) {
  // The seed goes into OrderCounter, one tally, the stocks and the slot numbers. Filling again
  // with another seed lets a test tell values from the file apart from values already in memory.
  datatest::ClearTables();
  ScenarioIndex = 1;
  PlayerNation = 2;
  TurnNation = 3;
  TurnDay = 15;
  TurnMonth = 6;
  TurnYear = 1941;
  PhaseCode = 7;
  SinglePlayerGame = 1;
  CopyField(NetworkGameName, "Lobby \xE4");
  CopyField(DataFolder, "Valtoria\\");
  CopyField(ScenarioDataFile, "datas\\valtoria.xml");
  CopyField(PhaseTitleText, "JUNE 1941");
  MapSceneScale = 0.5f;
  OrderCounter = 12 + seed;
  SelectionState.selectedProvince = 44;
  SelectionState.dragY = 1.25f;
  SelectionState.unitLimitFlag = 1;
  OrderExecutionState.battleProvince = 9;
  OrderExecutionState.tallies[3] = 77 + seed;
  OrderExecutionState.battleResult = 1;
  for (int n = 0; n < kNationCount; ++n) {
    NationTable[n].playerControl = n < 10 ? (n % 3) - 1 : -1;
    NationTable[n].supplyCenters[n % 8] = {n, (n * 7) % 160};
    SideTable[n] = {static_cast<float>(n) - 20.5f, n % 3, 100};
    StockTable[n] = {100 * n + seed, 10 * n};
  }
  for (int n = 0; n < kMajorCount; ++n) {
    ResearchClassTable[n][n % 8] = {"", 2, 5, n * 3, 100, {1, 2, 3, 4}, "", 7, 0};
    RelationTable[n][(n + 1) % 10] = 2;
    NationAdminTable[n].weightSet = n;
    CopyField(NationAdminTable[n].playerName, "PLAYER");
    NationAdminTable[n].scoreSincePick = 1.5f * n;
    NationAdminTable[n].lastOrderNumber = n;
  }
  for (int p = 0; p < kProvinceCount; ++p) {
    ProvinceTable[p].control = p % 40;
    ProvinceTable[p].terrain = p % 10;
    ProvinceTable[p].eventLock = p % 2;
    // One slot per province, with its indexes taken from the province number: province 17 fills
    // [17][1][1] with experience 4.25, which the round trip looks up.
    UnitSlot& s = UnitSlotTable[p][p % 2][p % 16];
    s.nation = p % 40;
    s.unitType = p;
    s.numbers = 3 + seed;
    s.carriedBy = -1;
    s.experience = 0.25f * p;
    s.active = 1;
    ProvinceCityTable[p][p % 3] = p % 150;
  }
  for (int c = 0; c < kCityCount; ++c) {
    CityTable[c].province = c;
    CityTable[c].vp = c % 7;
    CityTable[c].marked = c % 2;
    CityBuildingTable[c] = {c % 4, 0, c % 10};
  }
  for (int i = 0; i < kProductionQueueSize; i += 7) ProductionQueue[i] = {i % 40, i % 250, 2, i % 150, 3};
  for (int t = 0; t < kUnitTypeCount; ++t) UnitTypeTable[t].nationCount[t % 10] = t;
  // Has to come before the two orders below, which would otherwise be reset with the rest.
  ResetAllOrders();
  NationOrderTable[4].moves[10] = {1, 0, 2, -1, 5, 1, 3, -10000, 2, 15, 1, 0, 3, 7};
  NationOrderTable[9].production[99] = {3, 1, 20, 2, 90, 4};
}

constexpr size_t kHeaderBytes = 10 + 16;  // "Version:" CR LF, then four longs

}  // namespace

TEST(SaveGame, BeginsWithTheVersionAndIsAcceptedByItsReader) {
  FillGame(0);
  ASSERT_TRUE(WriteSaveGame(0, 1));
  std::vector<uint8_t> bytes = FileBytes(kTemporarySaveGame);
  ASSERT_GT(bytes.size(), kHeaderBytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), "Version:\r\n");
  int32_t version[4];
  std::memcpy(version, &bytes[10], 16);
  EXPECT_EQ(version[0], 1);
  EXPECT_EQ(version[1], 4);
  EXPECT_EQ(version[2], 0);
  EXPECT_EQ(version[3], 38);
  StockTable[5].pp = -3;
  EXPECT_TRUE(ReadSaveGame(0, 1));
  EXPECT_EQ(StockTable[5].pp, 500);
}

// The tables, unit slots, orders and selection are wiped between write and read, so the values
// looked up must come from the file. The second write goes to another number, and equal bytes show
// that the number leaves no trace in the file.
TEST(SaveGame, WriteReadWriteGivesTheSameBytes) {
  FillGame(1);
  ASSERT_TRUE(WriteSaveGame(2, 0));
  std::vector<uint8_t> first = FileBytes(SaveGamePath(2, 0));
  datatest::ClearTables();
  std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);
  ResetAllOrders();
  SelectionState = {};
  ASSERT_TRUE(ReadSaveGame(2, 0));
  EXPECT_STREQ(NetworkGameName, "Lobby \xE4");
  EXPECT_EQ(SelectionState.selectedProvince, 44);
  EXPECT_FLOAT_EQ(SelectionState.dragY, 1.25f);
  EXPECT_EQ(OrderExecutionState.tallies[3], 78);
  EXPECT_EQ(NationOrderTable[4].moves[10].toCarrierSlot, -10000);
  EXPECT_EQ(NationOrderTable[9].production[99].costPP, 90);
  EXPECT_FLOAT_EQ(UnitSlotTable[17][1][1].experience, 4.25f);
  EXPECT_FLOAT_EQ(NationAdminTable[3].scoreSincePick, 4.5f);
  ASSERT_TRUE(WriteSaveGame(3, 0));
  EXPECT_EQ(FileBytes(SaveGamePath(3, 0)), first);
}

TEST(SaveGame, VersionRule) {
  FillGame(0);
  ASSERT_TRUE(WriteSaveGame(0, 1));
  const std::vector<uint8_t> good = FileBytes(kTemporarySaveGame);
  const struct {
    int32_t major, minor, patch, build;
    bool accepted;
  } cases[] = {
      {1, 3, 2, 40, false}, {1, 3, 2, 38, false}, {1, 2, 9, 40, false}, {0, 9, 9, 40, false},
      {1, 4, 0, 36, false}, {1, 3, 3, 37, true},  {2, 0, 0, 37, true},  {1, 4, 0, 38, true},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    PutLong(bytes, 10, c.major);
    PutLong(bytes, 14, c.minor);
    PutLong(bytes, 18, c.patch);
    PutLong(bytes, 22, c.build);
    PutFile(kTemporarySaveGame, bytes);
    // Nation 1 has 100 in the file; a refused file has to leave the -1 standing.
    StockTable[1].pp = -1;
    EXPECT_EQ(ReadSaveGame(0, 1), c.accepted) << c.major << "." << c.minor << "." << c.patch << " b" << c.build;
    EXPECT_EQ(StockTable[1].pp, c.accepted ? 100 : -1);
    // The version is recorded even when the file is refused, so a caller can still tell which one
    // it met.
    EXPECT_EQ(SaveFileVersion.major, c.major);
    EXPECT_EQ(SaveFileVersion.build, c.build);
  }
  // 1.0.0 and 1.0.1 carry no build: it counts as 1 and the file is refused.
  for (int32_t patch : {0, 1}) {
    std::vector<uint8_t> bytes = good;
    PutLong(bytes, 14, 0);
    PutLong(bytes, 18, patch);
    // Takes out the build long at offset 22, so the first section follows the patch number
    // directly.
    bytes.erase(bytes.begin() + 22, bytes.begin() + 26);
    PutFile(kTemporarySaveGame, bytes);
    EXPECT_FALSE(ReadSaveGame(0, 1));
    EXPECT_EQ(SaveFileVersion.build, 1);
  }
}

// The reader needs only the line end of a tag. The new heading has 18 characters instead of 7,
// which moves everything behind it by 11 bytes, and nation 2 must still get its stock of 100 * 2.
TEST(SaveGame, SectionTagsAreNotCompared) {
  FillGame(0);
  ASSERT_TRUE(WriteSaveGame(0, 1));
  std::vector<uint8_t> bytes = FileBytes(kTemporarySaveGame);
  std::string text(bytes.begin(), bytes.end());
  size_t at = text.find("Stocks:\r\n");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 7, "Some other heading");
  PutFile(kTemporarySaveGame, std::vector<uint8_t>(text.begin(), text.end()));
  StockTable[2].pp = 0;
  EXPECT_TRUE(ReadSaveGame(0, 1));
  EXPECT_EQ(StockTable[2].pp, 200);
}

// Savegame 0 and the temporary savegame must match byte for byte. Number 1 adds ten order blocks
// of 18884 bytes, 188840 in all.
TEST(SaveGame, OnlyNumberedSavegamesAboveZeroCarryOrders) {
  FillGame(0);
  ASSERT_TRUE(WriteSaveGame(0, 1));
  ASSERT_TRUE(WriteSaveGame(0, 0));
  ASSERT_TRUE(WriteSaveGame(1, 0));
  std::vector<uint8_t> temporary = FileBytes(kTemporarySaveGame);
  std::vector<uint8_t> zero = FileBytes(SaveGamePath(0, 0));
  std::vector<uint8_t> one = FileBytes(SaveGamePath(1, 0));
  EXPECT_EQ(zero, temporary);
  EXPECT_EQ(one.size(), zero.size() + 10 * 18884);
  // Savegame 0 ends with "CityBuildings:" CR LF and its 300 longs.
  std::string tail(zero.end() - 1200 - 16, zero.end() - 1200);
  EXPECT_EQ(tail, "CityBuildings:\r\n");
  int32_t lastKind;
  std::memcpy(&lastKind, &zero[zero.size() - 4], 4);
  EXPECT_EQ(lastKind, 149 % 10);
}

// Writing number 3 leaves a copy of the temporary savegame at the backup path, in place of the
// three bytes planted there. The changed stock makes the new game differ from the temporary one,
// so the two cannot be confused.
TEST(SaveGame, NumberedSaveKeepsTheTemporarySavegameAsItsBackup) {
  FillGame(0);
  ASSERT_TRUE(WriteSaveGame(0, 1));
  std::vector<uint8_t> temporary = FileBytes(kTemporarySaveGame);
  PutFile(SaveBackupPath(3), {1, 2, 3});
  StockTable[0].pp = 4242;
  ASSERT_TRUE(WriteSaveGame(3, 0));
  EXPECT_EQ(SaveBackupPath(3), "saves\\temp\\tmp3.sav");
  EXPECT_EQ(FileBytes(SaveBackupPath(3)), temporary);
}

// ReadSavedFlag does not treat nonzero as set: 2 and -1 both give 0. The second half shows the
// same for a flag inside a file.
TEST(SaveGame, FlagsReadBackOnlyFromOne) {
  EXPECT_EQ(ReadSavedFlag(1), 1);
  EXPECT_EQ(ReadSavedFlag(2), 0);
  EXPECT_EQ(ReadSavedFlag(-1), 0);
  FillGame(0);
  ASSERT_TRUE(WriteSaveGame(0, 1));
  std::vector<uint8_t> bytes = FileBytes(kTemporarySaveGame);
  // SinglePlayerGame is the first value after "Propertys:" CR LF.
  ASSERT_EQ(std::string(bytes.begin() + 26, bytes.begin() + 38), "Propertys:\r\n");
  PutLong(bytes, 38, 2);
  PutFile(kTemporarySaveGame, bytes);
  SinglePlayerGame = 1;
  ASSERT_TRUE(ReadSaveGame(0, 1));
  EXPECT_EQ(SinglePlayerGame, 0);
}

// The encoding alone gives the bytes the write puts on disk, with and without the orders.
TEST(SaveGame, EncodingIsWhatTheWriteWrites) {
  FillGame(0);
  for (int32_t temporary : {0, 1}) {
    ASSERT_TRUE(WriteSaveGame(4, temporary));
    EXPECT_EQ(EncodeSaveGame(4, temporary), FileBytes(SaveGamePath(4, temporary))) << temporary;
  }
  EXPECT_GT(EncodeSaveGame(4, 0).size(), EncodeSaveGame(4, 1).size());
}

// The game is refilled with seed 5 before the failing write, so OrderCounter stands at 17 in
// memory. Reading back 12 proves that the earlier file is intact and still readable.
TEST(SaveGame, FailedWriteKeepsThePreviousSavegame) {
  FillGame(0);
  ASSERT_TRUE(WriteSaveGame(4, 0));
  std::vector<uint8_t> before = FileBytes(SaveGamePath(4, 0));
  FillGame(5);
  datatest::ErrorCapture errors;
  platform::fs::InjectReplaceWriteFailure(3);
  EXPECT_FALSE(WriteSaveGame(4, 0));
  platform::fs::InjectReplaceWriteFailure(0);
  EXPECT_EQ(FileBytes(SaveGamePath(4, 0)), before);
  EXPECT_FALSE(errors.errors().empty());
  ASSERT_TRUE(ReadSaveGame(4, 0));
  EXPECT_EQ(OrderCounter, 12);
}

// A refused file must leave memory as it was, however late the damage is found. Memory holds seed
// 3 and the file seed 0, so OrderCounter must stay 15 rather than become 12. The order's
// toProvince does not depend on the seed; it shows that the orders were not cleared either.
TEST(SaveGame, ShortOrCorruptFileChangesNothing) {
  FillGame(0);
  ASSERT_TRUE(WriteSaveGame(1, 0));
  const std::vector<uint8_t> good = FileBytes(SaveGamePath(1, 0));
  std::string text(good.begin(), good.end());
  // Each offset points just behind a tag and its CR LF. The last one also skips the 300 longs of
  // the city buildings and lands on the first order block.
  size_t properties = text.find("Propertys:\r\n") + 12;
  size_t provinces = text.find("Province:\r\n") + 11;
  size_t buildings = text.find("CityBuildings:\r\n") + 16 + 1200;

  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
  auto patched = [&](size_t at, int32_t value) {
    std::vector<uint8_t> bytes = good;
    PutLong(bytes, at, value);
    return bytes;
  };
  // ScenarioIndex is value 22 of "Propertys:"; 4 flags, a text and 16 longs before it.
  size_t scenarioIndex = text.find("\r\n", properties + 16) + 2 + 16 * 4;
  // A province block is 521 longs. Its first unit slot starts at long 9 with the nation, then the
  // unit type, and has the carrier slot four longs in. Nation 40, unit type 250 and carrier slot
  // 16 are refused as out of range.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"inside the version", cut(20)},
      {"inside the properties", cut(properties + 30)},
      {"inside a province block", cut(provinces + 521 * 4 * 3 + 10)},
      {"inside the orders", cut(buildings + 18884 * 4 + 100)},
      {"one value short", cut(good.size() - 4)},
      {"scenario index 3", patched(scenarioIndex, 3)},
      {"slot unit type 250", patched(provinces + (9 + 1) * 4, 250)},
      {"slot nation 40", patched(provinces + 9 * 4, 40)},
      {"carrier slot 16", patched(provinces + (9 + 4) * 4, 16)},
  };
  for (const auto& c : cases) {
    FillGame(3);
    PutFile(SaveGamePath(1, 0), c.bytes);
    datatest::ErrorCapture errors;
    EXPECT_FALSE(ReadSaveGame(1, 0)) << c.name;
    EXPECT_EQ(OrderCounter, 15) << c.name;
    EXPECT_EQ(StockTable[0].pp, 3) << c.name;
    EXPECT_EQ(UnitSlotTable[0][0][0].numbers, 6) << c.name;
    EXPECT_EQ(NationOrderTable[4].moves[10].toProvince, 5) << c.name;
    EXPECT_FALSE(errors.errors().empty()) << c.name;
  }
  // The scenario index sits where the test expects it: the good file holds 1 there.
  int32_t value;
  std::memcpy(&value, &good[scenarioIndex], 4);
  EXPECT_EQ(value, 1);
}

// The write stores the folder as it stands; the refusal comes from the read. The three folders
// climb with two dots, start at the root or name a drive.
TEST(SaveGame, PathsFromTheFileStayInsideTheGamesFolders) {
  for (const char* folder : {"..\\..\\home\\", "\\etc\\", "C:\\Windows\\"}) {
    FillGame(0);
    CopyField(DataFolder, folder);
    ASSERT_TRUE(WriteSaveGame(0, 1));
    FillGame(2);
    datatest::ErrorCapture errors;
    EXPECT_FALSE(ReadSaveGame(0, 1)) << folder;
    EXPECT_STREQ(DataFolder, "Valtoria\\");
    EXPECT_EQ(StockTable[0].pp, 2);
  }
}

// A missing file gives false like a damaged one, but no error is reported.
TEST(SaveGame, MissingFileChangesNothing) {
  FillGame(0);
  datatest::ErrorCapture errors;
  EXPECT_FALSE(ReadSaveGame(47, 0));
  EXPECT_EQ(OrderCounter, 12);
  EXPECT_TRUE(errors.errors().empty());
}
